// The window's cloud commands against the stand-in service: a project that was never saved is
// saved through the window's own save command, which asks for a file, before it is uploaded.

#include "gui/mainwindow/ProjectWindowFixture.h"

#include "core/assistant/ScriptAssistantSession.h"
#include "gui/support/BoxAnswers.h"
#include "gui/widgets/ScriptAssistantPanel.h"
#include "infrastructure/cloud/CloudSession.h"
#include "infrastructure/cloud/CloudWorkspace.h"
#include "support/FakeCloudService.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using GUI::MainWindow::MainWindowTestAccess;
using TestSupport::projects;

// Sets up a project window whose cloud session talks to a fake service on this machine, with the
// cloud workspace and cloud settings file placed under the test's own path().
class WindowCloudCommands : public TestSupport::ProjectWindowTest {
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        // If the service did not start, SetUp stops here, so no test runs against a dead address.
        ASSERT_TRUE(service.isRunning());
        // Replaces the base URL that the user settings hold with the fake service's address.
        TestSupport::IsolatedSettings::user().setValue("cloud/baseUrl", service.baseUrl());
        // Both variables are set before any test calls startWindow, so the window's cloud code
        // only sees folders made for this test.
        qputenv("TARVO_CLOUD_WORKSPACE_ROOT", path("workspace").toLocal8Bit());
        qputenv("TARVO_CLOUD_SETTINGS_FILE", path("cloud.ini").toLocal8Bit());
    }

    void TearDown() override
    {
        // The window is torn down first; then the variables are removed so that later suites do
        // not inherit this test's folders.
        ProjectWindowTest::TearDown();
        qunsetenv("TARVO_CLOUD_WORKSPACE_ROOT");
        qunsetenv("TARVO_CLOUD_SETTINGS_FILE");
    }

    TestSupport::FakeCloudService service;
};

TEST_F(WindowCloudCommands, UploadOfANeverSavedProjectAsksForAFileFirst)
{
    startWindow();
    auto& session = MainWindowTestAccess::cloudSession(*window);
    bool signedIn = false;
    session.login("alice@example.com", "correct horse", [&](const auto&) { signedIn = true; });
    // login answers through its callback, so events are pumped until the callback has set the
    // flag.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return signedIn; }));
    ASSERT_TRUE(session.isLoggedIn());
    MainWindowTestAccess::menu(*window, "New Project");
    // An untitled project has no file yet, so the upload command has to take the save-as path.
    ASSERT_TRUE(projects().isUntitled());

    // Cancelled at the file chooser: nothing is saved and nothing goes out.
    {
        // No box answers and no chosen path are queued, so the file chooser returns empty and the
        // upload stops there.
        TestSupport::BoxAnswers boxes({});
        MainWindowTestAccess::menu(*window, "Upload Project to Cloud");
        EXPECT_EQ(*fileCaptions, QStringList{"Save Project As"});
        EXPECT_TRUE(boxes.seen.isEmpty());
    }
    EXPECT_TRUE(projects().isUntitled());
    EXPECT_TRUE(service.state().value("projects").toArray().isEmpty());

    // Given a file: saved there, moved into the cloud workspace and uploaded as revision 1.
    fileCaptions->clear();
    *chosenPaths << path("fresh.tws");
    // A single OK is queued for the one box that a successful upload is expected to show.
    TestSupport::BoxAnswers boxes({{"messageButtonOk"}});
    MainWindowTestAccess::menu(*window, "Upload Project to Cloud");
    EXPECT_EQ(*fileCaptions, QStringList{"Save Project As"});
    EXPECT_TRUE(QFileInfo::exists(path("fresh.tws")));
    // The upload is asynchronous: the test waits until the service holds exactly one project with
    // exactly one sha256 entry, which is one revision.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] {
        const QJsonArray inCloud = service.state().value("projects").toArray();
        return inCloud.size() == 1 && inCloud[0].toObject().value("sha256").toArray().size() == 1;
    }));
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_TRUE(boxes.seen[0].text.startsWith("This project is now managed in your cloud workspace"));
    // The workspace maps the project's new path (after the move) to a client id, whose sync record
    // must reach revision 1.
    const QString clientId =
        Infrastructure::Cloud::CloudWorkspace::projectIdForPath(projects().currentProjectPath());
    ASSERT_FALSE(clientId.isEmpty());
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] { return Infrastructure::Cloud::CloudWorkspace::readSyncInfo(clientId).syncedRevision == 1; }));
}

// The assistant's page follows the account: signed out, a request only says to sign in; signed in,
// no sign-in offer, the service's credits, and a request's reply or error in the transcript;
// signed out again, the offer is back and the credits are gone.
TEST_F(WindowCloudCommands, AssistantPageFollowsTheAccount)
{
    using GUI::Widgets::AssistantMessage;
    startWindow();
    auto& session = MainWindowTestAccess::cloudSession(*window);
    auto& panel = MainWindowTestAccess::assistantPanel(*window);
    auto* signIn = panel.findChild<QPushButton*>("signInButton");
    auto* credits = panel.findChild<QLabel*>("creditsLabel");
    const auto send = [&](const QString& text) {
        panel.findChild<QPlainTextEdit*>("requestEdit")->setPlainText(text);
        panel.findChild<QPushButton*>("sendButton")->click();
    };
    // Takes from the service's request log only the bodies sent to the script endpoint, so that
    // login and credit calls are not counted.
    const auto scriptRequests = [&] {
        QStringList bodies;
        for (const QJsonValue& request : service.requests()) {
            if (request.toObject().value("path").toString() == "/api/v1/ai/script")
                bodies << request.toObject().value("body").toString();
        }
        return bodies;
    };

    MainWindowTestAccess::menu(*window, "AI Assistant");
    send("hello");
    // While signed out, the panel answers locally and sends nothing to the service.
    EXPECT_EQ(panel.messages().last().text, "Sign in to use the script assistant.");
    EXPECT_FALSE(signIn->isHidden());
    EXPECT_TRUE(credits->text().isEmpty());

    session.login("alice@example.com", "correct horse");
    // The credits label is filled from the service after login; the wait ends once the text
    // matches.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return credits->text() == "42 credits left"; }));
    EXPECT_TRUE(signIn->isHidden());

    send("a frame every second");
    ASSERT_TRUE(
        TestSupport::processEventsUntil([&] { return panel.messages().last().kind == AssistantMessage::Proposal; }));
    EXPECT_EQ(panel.messages().last().code, "from vyre import studio\n\nstudio.send(\"CAN1\", 0x123, [1, 2, 3])\n");
    // One script reply lowers the credit count by one, from 42 to 41.
    EXPECT_EQ(credits->text(), "41 credits left");
    ASSERT_EQ(scriptRequests().size(), 1);
    // With database access off, the body carries only the request text.
    EXPECT_EQ(QJsonDocument::fromJson(scriptRequests()[0].toUtf8()).object(),
              (QJsonObject{{"request", "a frame every second"}}));

    // Let read, the loaded databases go with the request: messages and their signal names.
    ASSERT_TRUE(projects().newProject("Bench"));
    ASSERT_TRUE(projects().currentProject()->loadDbc(TARVO_FIXTURES_DIR "/dbc/monitor.dbc"));
    // Ticking this box lets the next request carry the loaded database's messages and their signal
    // names.
    panel.findChild<QCheckBox*>("databaseAccessCheck")->setChecked(true);
    send("log the gear");
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return scriptRequests().size() == 2; }));
    const QJsonArray files = QJsonDocument::fromJson(scriptRequests()[1].toUtf8()).object().value("databases").toArray();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].toObject().value("file").toString(), "monitor.dbc");
    const QJsonObject first = files[0].toObject().value("messages").toArray().at(0).toObject();
    EXPECT_EQ(first, (QJsonObject{{"id", 291}, {"extended", false}, {"name", "EngineStatus"},
                                  {"signals", QJsonArray{"Gear", "Speed", "Temp", "Counter", "Checksum"}}}));
    // The test waits for this reply before the failing request, so that its proposal is not read
    // as the answer to "again".
    ASSERT_TRUE(
        TestSupport::processEventsUntil([&] { return panel.messages().last().kind == AssistantMessage::Proposal; }));

    // The next script request fails with HTTP 503 and this message, which the panel must show as
    // an error entry.
    service.fail("POST", "/api/v1/ai/script", 503, "AI-5030", 1, "The assistant is busy");
    send("again");
    ASSERT_TRUE(
        TestSupport::processEventsUntil([&] { return panel.messages().last().text == "The assistant is busy"; }));
    EXPECT_EQ(panel.messages().last().status, "error");

    session.logout();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !signIn->isHidden(); }));
    EXPECT_TRUE(credits->text().isEmpty());
}

// "Review and apply" makes one new script from a proposal: cancelled, the offer stays; done, the
// proposal says so and a second review makes no second script.
TEST_F(WindowCloudCommands, AProposalIsReviewedOnce)
{
    startWindow();
    ASSERT_TRUE(projects().newProject("Bench"));
    ASSERT_TRUE(projects().saveProjectAs(path("bench.tws")));
    auto& panel = MainWindowTestAccess::assistantPanel(*window);
    // The proposal is emitted straight from the assistant session, so no service call is needed to
    // put one in the transcript.
    emit MainWindowTestAccess::assistantSession(*window).proposal("print(1)\n", "Prints one", "r1", QJsonObject());
    {
        TestSupport::BoxAnswers boxes({{"inputButtonCancel"}});
        panel.activateLink("review:last");
        EXPECT_EQ(boxes.seen.size(), 1);
    }
    // A cancelled review leaves the status empty and the review link in the transcript.
    EXPECT_TRUE(panel.messages().last().status.isEmpty());
    EXPECT_TRUE(panel.transcriptHtml().contains("review:"));

    TestSupport::BoxAnswers boxes({{"inputButtonOk"}});
    panel.activateLink("review:last");
    EXPECT_EQ(panel.messages().last().status, "applied");
    // After "applied", a second activation shows no box (the count stays at 1) and adds no second
    // script file.
    panel.activateLink("review:last");
    EXPECT_EQ(boxes.seen.size(), 1);
    EXPECT_EQ(MainWindowTestAccess::scriptController(*window)->filePaths(), QStringList({path("script.py")}));
}

} // namespace
