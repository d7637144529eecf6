// The script assistant in the real program against the stand-in cloud service, as a new user meets
// it: the Scripts page's "Write with AI" opens the assistant's side page, signing in from it shows
// the credits, a request brings back a proposed script, and "Review and apply" puts that script
// into the Scripts editor as a new script that runs nothing until the user saves and starts it.

#include "LiveProgram.h"

#include "support/FakeCloudService.h"

#include <QJsonDocument>

using namespace AppTest;

namespace {

// A visible widget of that name whose text or plain text satisfies the test.
WidgetTest namedWith(const QString& name, const std::function<bool(const QString&)>& text)
{
    return [name, text](const QJsonObject& w) {
        return w.value("name").toString() == name && w.value("visible").toBool()
            && text(w.contains("plainText") ? w.value("plainText").toString() : w.value("text").toString());
    };
}

const QString kProposal = QStringLiteral("from vyre import studio\n\nstudio.send(\"CAN1\", 0x123, [1, 2, 3])\n");

} // namespace

TEST(AssistantOnScreen, ARequestBringsAProposalThatReviewPutsIntoTheScriptsEditor)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    TestSupport::FakeCloudService service;
    ASSERT_TRUE(service.isRunning());
    ProgramRun program;
    program.useCloudService(service.baseUrl());
    ASSERT_NO_FATAL_FAILURE(writeLastProject(program));

    LiveProgram live(program);
    ASSERT_TRUE(live.start()) << live.errorText().toStdString();
    ASSERT_TRUE(live.openFromExplorer("Scripts"));
    ASSERT_TRUE(live.click(named("aiWriteButton")));
    ASSERT_TRUE(live.waitFor(named("scriptAssistantPanel")));

    // Signed out, the page shows no credits; signing in from it does.
    ASSERT_TRUE(live.click(named("signInButton")));
    ASSERT_TRUE(live.typeInto(named("loginEmail"), {"type", "alice", "key", "shift+2", "type", "example.com"}));
    ASSERT_TRUE(live.typeInto(named("loginPassword"), {"type", "correct horse", "key", "Return"}));
    EXPECT_TRUE(live.waitFor(showing("QLabel", "42 credits left")));

    ASSERT_TRUE(live.click(named("requestEdit")));
    ASSERT_TRUE(live.input({"type", "Send 0x123 once"}));
    ASSERT_TRUE(live.click(named("sendButton")));
    EXPECT_TRUE(live.waitFor(namedWith("transcript", [](const QString& text) {
        return text.contains("Proposed script") && text.contains("Sends 0x123 once.");
    })));
    EXPECT_TRUE(live.waitFor(showing("QLabel", "41 credits left")));
    live.grab("assistant_xvfb_proposal.png");

    // The review asks for the new script's name; the editor then holds the proposal unsaved.
    ASSERT_TRUE(live.request({{"cmd", "invoke"}, {"object", "scriptAssistantPanel"}, {"method", "activateLink"},
                              {"arg", "review:last"}})
                    .value("ok")
                    .toBool());
    ASSERT_TRUE(live.typeInto(named("inputText"), {"type", "assistant"}));
    ASSERT_TRUE(live.click(named("inputButtonOk")));
    EXPECT_TRUE(live.waitFor(namedWith("codeEditor", [](const QString& text) { return text == kProposal; })));
    EXPECT_TRUE(live.waitFor(showing("QLabel", "· modified")));
    live.grab("assistant_xvfb_review.png");

    const QString script = program.root() + "/project/assistant.py";
    QFile blank(script);
    ASSERT_TRUE(blank.open(QIODevice::ReadOnly));
    EXPECT_FALSE(blank.readAll().contains("studio.send")) << "the proposal reaches the file only when saved";
    blank.close();
    ASSERT_TRUE(live.click(named("saveButton")));
    EXPECT_TRUE(live.waitFor(showing("QLabel", "· saved")));
    ASSERT_TRUE(blank.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(blank.readAll()), kProposal);

    // The request went with the user's text, through the signed-in session.
    QJsonObject sent;
    for (const QJsonValue& request : service.requests()) {
        if (request.toObject().value("path").toString() == "/api/v1/ai/script")
            sent = request.toObject();
    }
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent.value("headers").toObject().value("Authorization").toString().startsWith("Bearer at-"));
    EXPECT_EQ(QJsonDocument::fromJson(sent.value("body").toString().toUtf8()).object().value("request").toString(),
              "Send 0x123 once");
}
