// The Orchestration page in the real program, as a new user meets it on a virtual X screen while
// the simulated CAN device sends: a rule that answers every 0x400 frame with a 0x350 frame is
// written in the editor and started; its frames go out (the monitor shows them as sent, and the
// Network Statistics page counts each once, as the status bar does); the project saved and the
// program left, started again, the rule is back and answers again once started.

#include "LiveProgram.h"

#include <QJsonDocument>
#include <QRegularExpression>

using namespace AppTest;

namespace {

// The rule is started from its page and answers at least twice in the monitor.
void startAndSeeAnswers(LiveProgram& live)
{
    ASSERT_TRUE(live.openFromExplorer("Orchestration"));
    ASSERT_TRUE(live.click(showing("QPushButton", "Start")));
    ASSERT_TRUE(live.waitFor(showing("QPushButton", "Stop")));
    EXPECT_GE(live.waitForSentFrames("0x350", "AB", 2), 2);
}

} // namespace

TEST(OrchestrationOnScreen, ARuleAnswersLiveFramesIsCountedOnceAndComesBackWithTheProject)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ProgramRun program;
    ASSERT_NO_FATAL_FAILURE(writeLastProject(program));
    const QString project = program.root() + "/project/bench.tws";
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.start()) << live.errorText().toStdString();
        ASSERT_TRUE(live.connectSimulatedCan());
        ASSERT_TRUE(live.openFromExplorer("Orchestration"));
        ASSERT_TRUE(live.typeInto(named("triggerIdEdit"), {"type", "400"}));
        ASSERT_TRUE(live.typeInto(named("actionIdEdit"), {"type", "350"}));
        ASSERT_TRUE(live.typeInto(named("actionDataEdit"), {"type", "ab"}));
        ASSERT_TRUE(live.click(named("addRuleButton")));
        const QVector<QJsonObject> rules = namedRows(live.request({{"cmd", "cells"}, {"object", "rulesTable"}}));
        ASSERT_EQ(rules.size(), 1);
        EXPECT_EQ(rules[0].value("Trigger").toString(), "CAN 0X400");
        ASSERT_NO_FATAL_FAILURE(startAndSeeAnswers(live));

        // Network Statistics: every answer once, as many as the 0x400 frames that caused them
        // (one may be on its way), and the channel's Tx count is theirs.
        ASSERT_TRUE(live.openFromExplorer("Network Statistics"));
        const auto countOf = [](const QVector<QJsonObject>& rows, const char* id) {
            for (const QJsonObject& row : rows) {
                if (row.value("ID") == id)
                    return row.value("Count").toString().toInt();
            }
            return -1;
        };
        const QVector<QJsonObject> messages = live.waitForRows("nsMsgTable", [&](const QVector<QJsonObject>& rows) {
            return countOf(rows, "0x350") >= 3;
        });
        const int answers = countOf(messages, "0x350");
        EXPECT_GE(answers, 3);
        EXPECT_LE(std::abs(answers - countOf(messages, "0x400")), 1);
        const QVector<QJsonObject> channels = namedRows(live.request({{"cmd", "cells"}, {"object", "nsChanTable"}}));
        ASSERT_EQ(channels.size(), 1);
        EXPECT_LE(std::abs(channels[0].value("Tx").toString().toInt() - answers), 1);

        ASSERT_TRUE(live.input({"key", "ctrl+s"}));
        EXPECT_TRUE(live.waitForTitle("Tarvo Studio - bench.tws")) << "saved: the title loses its mark";
        EXPECT_TRUE(live.exitProgram()) << live.errorText().toStdString();
    }
    QFile file(project);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray saved =
        QJsonDocument::fromJson(file.readAll()).object().value("orchestration").toObject().value("rules").toArray();
    ASSERT_EQ(saved.size(), 1) << "the project file holds the rule";
    EXPECT_EQ(saved[0].toObject().value("triggerId").toInt(), 0x400);
    EXPECT_EQ(saved[0].toObject().value("actionId").toInt(), 0x350);
    EXPECT_EQ(saved[0].toObject().value("actionChannel").toString(), "CAN1");
    EXPECT_EQ(saved[0].toObject().value("actionData").toString(), "AB");

    LiveProgram again(program);
    ASSERT_TRUE(again.start()) << again.errorText().toStdString();
    ASSERT_TRUE(again.connectSimulatedCan());
    ASSERT_TRUE(again.openFromExplorer("Orchestration"));
    const QVector<QJsonObject> back = namedRows(again.request({{"cmd", "cells"}, {"object", "rulesTable"}}));
    ASSERT_EQ(back.size(), 1) << "the rule came back with the project";
    EXPECT_EQ(back[0].value("Act ID").toString(), "0X350");
    ASSERT_NO_FATAL_FAILURE(startAndSeeAnswers(again));
    EXPECT_TRUE(again.exitProgram()) << again.errorText().toStdString();
}
