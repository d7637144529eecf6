// The Transmit page's Auto Response tab in the real program, as a new user meets it on a virtual X
// screen: with the simulated CAN device connected, a rule typed into the table has the device
// answer each 0x100 frame it sends with a 0x321 frame of the user's; the monitor shows the answers.
// The project saved and the program left, started again, the rule is back unchanged, showing it
// is no change of the project, and it answers again once started.

#include "LiveProgram.h"

#include <QJsonDocument>

using namespace AppTest;

namespace {

constexpr int kAutoResponseTab = 4;

// Start on the tab: the device holds the rule, and the monitor shows at least two answers.
void startRulesAndSeeAnswers(LiveProgram& live)
{
    ASSERT_TRUE(live.click(named("autorespStartButton")));
    EXPECT_TRUE(live.waitFor(showing("QLabel", QString::fromUtf8("Running (device replies) · 1 enabled / up to 16"))));
    EXPECT_GE(live.waitForSentFrames("0x321", "DE AD", 2), 2);
}

} // namespace

TEST(AutoResponseOnScreen, ARuleTypedOnTheTabHasTheDeviceAnswerAndComesBackWithTheProject)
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
        ASSERT_TRUE(live.openFromExplorer("Transmit"));
        ASSERT_TRUE(live.showTab(kAutoResponseTab, "tabWidget"));
        ASSERT_TRUE(live.click(named("autorespAddButton")));
        // Rx ID, then Tx ID and Tx Data, from the keyboard; the channel choosers keep CAN1.
        ASSERT_TRUE(live.clickFirstRow("autorespTable"));
        ASSERT_TRUE(live.input({"key", "Home", "key", "Right", "key", "Right", "key", "Right",
                                "key", "F2", "key", "ctrl+a", "type", "100", "key", "Return", "sleep", "200",
                                "key", "Right", "key", "Right", "key", "Right", "key", "Right",
                                "key", "F2", "key", "ctrl+a", "type", "321", "key", "Return", "sleep", "200",
                                "key", "Right", "key", "F2", "key", "ctrl+a", "type", "DE AD", "key", "Return",
                                "sleep", "200"}));
        const QVector<QJsonObject> rules = namedRows(live.request({{"cmd", "cells"}, {"object", "autorespTable"}}));
        ASSERT_EQ(rules.size(), 1);
        EXPECT_EQ(rules[0].value("Rx ID").toString(), "100");
        EXPECT_EQ(rules[0].value("Tx ID").toString(), "321");
        EXPECT_EQ(rules[0].value("Tx Data").toString(), "DE AD");
        live.grab("auto_response_rule_typed.png");
        ASSERT_NO_FATAL_FAILURE(startRulesAndSeeAnswers(live));
        live.grab("auto_response_live_answers.png");
        // Back on the tab, the rule's count follows the device's answers.
        ASSERT_TRUE(live.openFromExplorer("Transmit"));
        const QVector<QJsonObject> counted = live.waitForRows("autorespTable", [](const QVector<QJsonObject>& rows) {
            return rows.size() == 1 && rows[0].value("Count").toString().toInt() >= 2;
        });
        ASSERT_EQ(counted.size(), 1);
        EXPECT_GE(counted[0].value("Count").toString().toInt(), 2);
        live.grab("auto_response_live_counted.png");

        ASSERT_TRUE(live.input({"key", "ctrl+s"}));
        EXPECT_TRUE(live.waitForTitle("Tarvo Studio - bench.tws")) << "saved: the title loses its mark";
        EXPECT_TRUE(live.exitProgram()) << live.errorText().toStdString();
    }
    QFile file(project);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray saved =
        QJsonDocument::fromJson(file.readAll()).object().value("transmit").toObject().value("autoresp").toArray();
    ASSERT_EQ(saved.size(), 1) << "the project file holds the rule";

    LiveProgram again(program);
    ASSERT_TRUE(again.start()) << again.errorText().toStdString();
    ASSERT_TRUE(again.connectSimulatedCan());
    ASSERT_TRUE(again.openFromExplorer("Transmit"));
    ASSERT_TRUE(again.showTab(kAutoResponseTab, "tabWidget"));
    const QVector<QJsonObject> back = namedRows(again.request({{"cmd", "cells"}, {"object", "autorespTable"}}));
    ASSERT_EQ(back.size(), 1) << "the rule came back with the project";
    EXPECT_EQ(back[0].value("Rx ID").toString(), "100");
    EXPECT_EQ(back[0].value("Tx Data").toString(), "DE AD");
    EXPECT_TRUE(again.waitForTitle("Tarvo Studio - bench.tws")) << "the tab showing the project's rule is no change of it";
    ASSERT_NO_FATAL_FAILURE(startRulesAndSeeAnswers(again));
    again.grab("auto_response_live_reopened.png");
    EXPECT_TRUE(again.exitProgram()) << again.errorText().toStdString();
}
