// The Transmit page in the real program, driven on a virtual X screen as a new user drives it:
// the simulated CAN device connected, the page opened from the project explorer, a message taken
// from the project's DBC file into the list, a signal changed, the row sent once and then every
// 10 ms, stopped, the project saved; started again, the list is back. Every click lands where the
// program's UI test server places the widget, and every step waits for what the program shows;
// pictures of the whole screen at every step go to captures/.

#include "LiveProgram.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace AppTest;

namespace {

// The picker's first message, EngineStatus, chosen with a click and OK.
bool pickEngineStatus(LiveProgram& live, const QString& picker)
{
    return live.clickCell(picker, 0, 0) && live.isCurrent({{"object", picker}, {"row", 0}, {"col", 0}})
        && live.click(showing("QPushButton", "OK")) && live.waitFor(named(picker), false);
}

} // namespace

TEST(TransmitOnScreen, AListBuiltFromTheDatabaseIsSentAndComesBackWithTheProject)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ProgramRun program;
    ASSERT_NO_FATAL_FAILURE(writeLastProject(program));
    const QString project = program.root() + "/project/bench.tws";
    const QString speed100 = "00 C8 00 00 00 00 00 00"; // Speed 100 km/h at 0.5 km/h per bit
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.start()) << live.errorText().toStdString();
        ASSERT_TRUE(live.connectDeviceByHand("Simulated CAN"));
        ASSERT_TRUE(live.screenshot("transmit_xvfb_connected.png"));
        ASSERT_TRUE(live.openPage("Transmit", "Transmit"));
        ASSERT_TRUE(live.screenshot("transmit_xvfb_page.png"));
        // Select from DBC...: EngineStatus into the form, then Send Once.
        ASSERT_TRUE(live.click(named("txSelectFromDbButton")));
        ASSERT_TRUE(live.waitForActiveDialog());
        ASSERT_TRUE(live.screenshot("transmit_xvfb_picker.png"));
        ASSERT_TRUE(pickEngineStatus(live, "dbcPickerTable"));
        ASSERT_TRUE(live.waitFor(showing("QSpinBox", "0x123"))) << "the form holds EngineStatus' identifier";
        ASSERT_TRUE(live.click(named("sendOnceButton")));
        ASSERT_TRUE(live.waitForSentCount(1)) << "one frame sent";
        ASSERT_TRUE(live.screenshot("transmit_xvfb_sent_once.png"));
        // Add from DBC... on the list: EngineStatus as a row.
        ASSERT_TRUE(live.clickTab("tabWidget", "Message List"));
        ASSERT_TRUE(live.click(named("txAddFromDbcButton")));
        ASSERT_TRUE(live.waitForActiveDialog());
        ASSERT_TRUE(live.screenshot("transmit_xvfb_add_picker.png"));
        ASSERT_TRUE(pickEngineStatus(live, "dbcMultiPickerTable"));
        ASSERT_EQ(live.waitForRows("messageTableWidget", [](const QVector<QJsonObject>& rows) { return rows.size() == 1; }).size(), 1);
        EXPECT_EQ(live.cellText("messageTableWidget", 0, 0), "EngineStatus");
        ASSERT_TRUE(live.screenshot("transmit_xvfb_row_added.png"));
        // The row selected, its Speed signal set to 100 km/h in the signal editor.
        ASSERT_TRUE(live.clickCell("messageTableWidget", 0, 0));
        ASSERT_TRUE(live.waitFor(named("txSigTable")));
        ASSERT_TRUE(live.editCell("txSigTable", 1, 1, "100", "100"));
        ASSERT_TRUE(LiveProgram::waitUntil([&] { return live.cellText("messageTableWidget", 0, 4) == speed100; }))
            << "the row's data follows the signal: " << live.cellText("messageTableWidget", 0, 4).toStdString();
        ASSERT_TRUE(live.screenshot("transmit_xvfb_signal_edited.png"));
        // Every 10 ms on the device, then the monitor.
        ASSERT_TRUE(live.editCell("messageTableWidget", 0, 7, "10", "10"));
        ASSERT_TRUE(live.click(named("startCyclicButton")));
        ASSERT_TRUE(LiveProgram::waitUntil([&] { return live.cellText("messageTableWidget", 0, 8).toInt() >= 100; }))
            << "the row sent " << live.cellText("messageTableWidget", 0, 8).toStdString() << " times";
        ASSERT_TRUE(live.screenshot("transmit_xvfb_cyclic.png"));
        ASSERT_TRUE(live.clickTab("centerTabs", "Messages"));
        EXPECT_GE(live.waitForSentFrames("0x123", speed100, 100), 100) << "the monitor shows the row's frames";
        ASSERT_TRUE(live.screenshot("transmit_xvfb_monitor.png"));
        ASSERT_TRUE(live.clickTab("centerTabs", "Transmit"));
        ASSERT_TRUE(live.click(named("stopCyclicButton")));
        ASSERT_TRUE(live.waitFor([](const QJsonObject& w) {
            return w.value("name") == "startCyclicButton" && w.value("visible").toBool() && w.value("enabled").toBool();
        }));
        const QString sentWhenStopped = live.cellText("messageTableWidget", 0, 8);
        ASSERT_TRUE(live.screenshot("transmit_xvfb_stopped.png"));
        EXPECT_EQ(live.cellText("messageTableWidget", 0, 8), sentWhenStopped) << "stopped: nothing more is sent";
        ASSERT_TRUE(live.clickMenu("fileButton", {"Save Project"}));
        ASSERT_TRUE(live.waitForTitle("Tarvo Studio - bench.tws")) << "saved: the title loses its mark";
        ASSERT_TRUE(live.screenshot("transmit_xvfb_saved.png"));
        EXPECT_TRUE(live.exitByMenu("transmit_xvfb_closed.png")) << live.errorText().toStdString();
    }
    const QString log = program.logText();
    EXPECT_TRUE(inOrder(log, {"Connected to device: SIM-CAN-1", "Opened tab: Transmit",
                              "Selected DBC message: EngineStatus (0x123)",
                              "Added 1 messages from DBC to transmit list", "Tarvo Studio shutting down..."}))
        << log.toStdString();
    const QJsonArray saved = savedTransmitList(project);
    ASSERT_EQ(saved.size(), 1) << "the project file holds the list";
    const QJsonObject row = saved[0].toObject();
    EXPECT_EQ(row.value("name").toString(), "EngineStatus");
    EXPECT_EQ(row.value("canId").toString(), "0X123");
    EXPECT_EQ(row.value("interval").toInt(), 10);
    EXPECT_EQ(row.value("data").toString(), speed100);

    // Started again, the project opens with its list: the row is there to edit and save again.
    LiveProgram again(program);
    ASSERT_TRUE(again.start()) << again.errorText().toStdString();
    ASSERT_TRUE(again.openPage("Transmit", "Transmit"));
    ASSERT_TRUE(again.clickTab("tabWidget", "Message List"));
    ASSERT_TRUE(again.clickCell("messageTableWidget", 0, 0));
    EXPECT_EQ(again.cellText("messageTableWidget", 0, 4), speed100);
    ASSERT_TRUE(again.screenshot("transmit_xvfb_reopened.png"));
    ASSERT_TRUE(again.editCell("messageTableWidget", 0, 7, "20", "20"));
    ASSERT_TRUE(again.clickMenu("fileButton", {"Save Project"}));
    ASSERT_TRUE(again.waitForTitle("Tarvo Studio - bench.tws"));
    ASSERT_TRUE(again.screenshot("transmit_xvfb_reopened_saved.png"));
    EXPECT_TRUE(again.exitByMenu("transmit_xvfb_reopened_closed.png")) << again.errorText().toStdString();
    const QJsonArray resaved = savedTransmitList(project);
    ASSERT_EQ(resaved.size(), 1);
    EXPECT_EQ(resaved[0].toObject().value("name").toString(), "EngineStatus");
    EXPECT_EQ(resaved[0].toObject().value("data").toString(), speed100);
    EXPECT_EQ(resaved[0].toObject().value("interval").toInt(), 20) << "the row came back and took the new period";
}
