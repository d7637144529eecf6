// Transmit sequences in the real program, driven on a virtual X screen as a new user drives it:
// the simulated CAN device connected, the Transmit page opened from the project explorer, three
// steps added on its Sequence tab, two rounds asked for and started (the status bar counts the six
// Tx frames); the steps and the loop count are saved with the project. Started again, the project
// brings them back: Start runs the same three steps twice without the user adding them anew.
// Every click lands where the program's UI test server places the widget, and every step waits
// for what the program shows; pictures of the whole screen go to captures/.

#include "LiveProgram.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace AppTest;

namespace {

QJsonObject savedTransmit(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value("transmit").toObject();
}

bool rowsShown(LiveProgram& live, int count)
{
    return live.waitForRows("seqTable", [count](const QVector<QJsonObject>& rows) { return rows.size() == count; }).size()
        == count;
}

// Start on the Sequence tab: the status bar counts the six frames of two rounds, and Start is
// free again once the sequence has finished.
bool runTwoRounds(LiveProgram& live)
{
    return live.click(named("seqStartButton")) && live.waitForSentCount(6) && live.waitFor([](const QJsonObject& w) {
               return w.value("name") == "seqStartButton" && w.value("visible").toBool() && w.value("enabled").toBool();
           });
}

} // namespace

TEST(SequencesOnScreen, ThreeStepsRunTwiceAndComeBackWithTheProject)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ProgramRun program;
    ASSERT_NO_FATAL_FAILURE(writeLastProject(program));
    const QString project = program.root() + "/project/bench.tws";
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.start()) << live.errorText().toStdString();
        ASSERT_TRUE(live.connectDeviceByHand("Simulated CAN"));
        ASSERT_TRUE(live.screenshot("sequence_xvfb_connected.png"));
        ASSERT_TRUE(live.openPage("Transmit", "Transmit"));
        ASSERT_TRUE(live.clickTab("tabWidget", "Sequence"));
        ASSERT_TRUE(live.screenshot("sequence_xvfb_tab.png"));
        for (int step = 1; step <= 3; ++step) {
            ASSERT_TRUE(live.click(named("seqAddButton")));
            ASSERT_TRUE(rowsShown(live, step));
        }
        ASSERT_TRUE(live.screenshot("sequence_xvfb_steps.png"));
        // Repeat: 2, then Start.
        ASSERT_TRUE(live.click(named("seqLoopsSpin")));
        ASSERT_TRUE(live.input({"key", "Up"}));
        ASSERT_TRUE(live.waitFor(showing("QSpinBox", "2")));
        ASSERT_TRUE(runTwoRounds(live));
        ASSERT_TRUE(live.screenshot("sequence_xvfb_ran.png"));
        ASSERT_TRUE(live.clickTab("centerTabs", "Messages"));
        const QVector<QJsonObject> shown = live.waitForRows("messageTableView", [](const QVector<QJsonObject>& rows) {
            return std::count_if(rows.begin(), rows.end(), [](const QJsonObject& r) { return r.value("Direction") == "Tx"; }) >= 6;
        });
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const QJsonObject& r) { return r.value("Direction") == "Tx"; }), 6)
            << "the monitor shows the six frames sent";
        ASSERT_TRUE(live.screenshot("sequence_xvfb_monitor.png"));
        ASSERT_TRUE(live.clickTab("centerTabs", "Transmit"));
        ASSERT_TRUE(live.clickMenu("fileButton", {"Save Project"}));
        ASSERT_TRUE(live.waitForTitle("Tarvo Studio - bench.tws")) << "saved: the title loses its mark";
        ASSERT_TRUE(live.screenshot("sequence_xvfb_saved.png"));
        EXPECT_TRUE(live.exitByMenu("sequence_xvfb_closed.png")) << live.errorText().toStdString();
    }
    const QString log = program.logText();
    EXPECT_TRUE(inOrder(log, {"Connected to device: SIM-CAN-1", "Opened tab: Transmit",
                              "Sequence started: 3 step(s), loops 2", "Sequence finished: 6 frame(s)",
                              "Tarvo Studio shutting down..."}))
        << log.toStdString();
    const QJsonObject saved = savedTransmit(project);
    EXPECT_EQ(saved.value("sequence").toArray().size(), 3);
    EXPECT_EQ(saved.value("sequenceLoops").toInt(), 2);
    EXPECT_EQ(saved.value("sequence").toArray()[2].toObject().value("name").toString(), "Step 3");

    // Started again: the device and its channel come back with the project, and so do the steps.
    LiveProgram again(program);
    ASSERT_TRUE(again.start()) << again.errorText().toStdString();
    ASSERT_TRUE(again.pressKey("F5"));
    ASSERT_TRUE(again.isCurrent({{"object", "centerTabs"}, {"text", "Hardware"}}));
    ASSERT_TRUE(again.waitFor([](const QJsonObject& w) {
        return w.value("name") == "channelEnable_0" && w.value("visible").toBool() && w.value("checked").toBool();
    })) << "the project's device with its channel switched on";
    ASSERT_TRUE(again.connectShownDevice({}));
    ASSERT_TRUE(again.openPage("Transmit", "Transmit"));
    ASSERT_TRUE(again.clickTab("tabWidget", "Sequence"));
    ASSERT_TRUE(rowsShown(again, 3)) << "the steps came back";
    EXPECT_TRUE(again.waitFor(showing("QSpinBox", "2"))) << "and the rounds";
    ASSERT_TRUE(again.screenshot("sequence_xvfb_reopened.png"));
    ASSERT_TRUE(runTwoRounds(again));
    ASSERT_TRUE(again.screenshot("sequence_xvfb_reopened_ran.png"));
    ASSERT_TRUE(again.clickMenu("fileButton", {"Save Project"}));
    ASSERT_TRUE(again.waitForTitle("Tarvo Studio - bench.tws"));
    EXPECT_TRUE(again.exitByMenu("sequence_xvfb_reopened_closed.png")) << again.errorText().toStdString();
    const QString bothRuns = program.logText();
    EXPECT_EQ(bothRuns.count("Sequence started: 3 step(s), loops 2"), 2) << bothRuns.toStdString();
    EXPECT_EQ(bothRuns.count("Sequence finished: 6 frame(s)"), 2) << bothRuns.toStdString();
    EXPECT_EQ(savedTransmit(project).value("sequence").toArray().size(), 3);
}
