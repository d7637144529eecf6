// LIN schedule tables in the real program, driven on a virtual X screen as a new user drives it:
// an LDF file added to the project on the Databases page, the simulated LIN device connected as
// master, a row of the message list giving the master's data, a schedule table picked on the
// Transmit page's LIN Schedule tab and run by the device (its statistics counting), the row's
// bytes edited while it runs, the monitor's traffic saved to a file, the table stopped and the
// project saved. Started again, the project brings the chosen table back and the device runs it
// at once. Every click lands where the program's UI test server places the widget, and every step
// waits for what the program shows; pictures of the whole screen at every step go to captures/.

#include "LiveProgram.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace AppTest;

namespace {

// Times (s) of the frames a saved ASC file holds with that LIN line, in file order.
QVector<double> ascLinFrameTimes(const QString& path, const QString& frame)
{
    QVector<double> times;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return times;
    const QRegularExpression line("^\\s*(\\d+\\.\\d+) " + QRegularExpression::escape(frame));
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QRegularExpressionMatch match = line.match(in.readLine());
        if (match.hasMatch())
            times << match.captured(1).toDouble();
    }
    return times;
}

// The Sent count of the schedule table's slot for the frame, as the LIN Schedule tab shows it.
int slotSent(LiveProgram& live, const QString& frame)
{
    const QVector<QJsonObject> found = rowsWhere(live.request({{"cmd", "cells"}, {"object", "tblSlots"}}), "Frame", frame);
    return found.isEmpty() ? -1 : found[0].value("Sent").toString().toInt();
}

bool enabled(LiveProgram& live, const QString& button, bool on = true)
{
    return live.waitFor([button, on](const QJsonObject& w) {
        return w.value("name") == button && w.value("visible").toBool() && w.value("enabled").toBool() == on;
    });
}

// The LIN Schedule tab's Start pressed: the device runs the table, its MasterReq slot counting.
bool startTable(LiveProgram& live)
{
    return live.click(named("btnStart")) && enabled(live, "btnStop")
        && LiveProgram::waitUntil([&] { return slotSent(live, "MasterReq") > 0; });
}

// The monitor's Tx frames 0x3C with the data, once it shows at least `count` of them.
int masterReqShown(LiveProgram& live, const QString& data, int count)
{
    int shown = 0;
    live.waitForRows("messageTableView", [&](const QVector<QJsonObject>& rows) {
        shown = int(std::count_if(rows.begin(), rows.end(), [&](const QJsonObject& r) {
            return r.value("ID") == "0x3C" && r.value("Direction") == "Tx" && r.value("Data") == data;
        }));
        return shown >= count;
    });
    return shown;
}

} // namespace

TEST(LinScheduleOnScreen, TheDeviceRunsAnLdfTableAsMasterAndTheChoiceComesBackWithTheProject)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ProgramRun program;
    ASSERT_NO_FATAL_FAILURE(writeLastProject(program));
    // The user's LDF file lies beside the project; its tables "Configure" (node configuration
    // commands) and "Run": MirrorStatus (slave, 2 ms), MasterReq (8 bytes from the master, 10 ms),
    // SlaveResp (10 ms).
    const QString ldf = program.root() + "/project/schedules.ldf";
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARVO_FIXTURES_DIR "/ldf/schedule_commands.ldf"), ldf));
    const QString project = program.root() + "/project/bench.tws";
    const QString selection = ldf + "|Run";
    const QString runTable = QStringLiteral("schedules.ldf \u00b7 Run");
    const QString savedTraffic = program.root() + "/schedule.asc";
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.start()) << live.errorText().toStdString();
        // Databases, Add Database...: the LDF file by its path from the program's folder.
        ASSERT_TRUE(live.openPage("Databases", "Databases"));
        ASSERT_TRUE(live.click(showing("QPushButton", QStringLiteral("Add Database\u2026"))));
        ASSERT_TRUE(live.typeInto(named("fileNameEdit"), {"type", "project/schedules.ldf", "key", "Return"}));
        ASSERT_FALSE(live.place({{"object", "projectTree"}, {"text", "schedules.ldf"}}).isEmpty())
            << "the explorer lists the LDF file";
        ASSERT_TRUE(live.screenshot("lin_schedule_xvfb_ldf_added.png"));

        // The simulated LIN device's channel, as master (the role a new channel has).
        ASSERT_TRUE(live.connectDeviceByHand("Simulated LIN"));
        EXPECT_EQ(firstWidget(live.dump(), named("linRole_0")).value("current").toString(), "Master");
        ASSERT_TRUE(live.screenshot("lin_schedule_xvfb_connected.png"));

        // Message List, Add Message: a LIN row on the connected channel; identifier 0x3C with
        // bytes of the user's, the data the master publishes in the MasterReq slot.
        ASSERT_TRUE(live.openPage("Transmit", "Transmit"));
        ASSERT_TRUE(live.clickTab("tabWidget", "Message List"));
        ASSERT_TRUE(live.click(named("addMessageButton")));
        ASSERT_TRUE(live.editCell("messageTableWidget", 0, 1, "0x3c", "0X3C"));
        ASSERT_TRUE(live.editCell("messageTableWidget", 0, 4, "11 22 33 44 55 66 77 88", "11 22 33 44 55 66 77 88"));
        const QVector<QJsonObject> listed = namedRows(live.request({{"cmd", "cells"}, {"object", "messageTableWidget"}}));
        ASSERT_EQ(listed.size(), 1);
        EXPECT_EQ(listed[0].value("Bus").toString(), "LIN");
        ASSERT_TRUE(live.screenshot("lin_schedule_xvfb_list_row.png"));

        // The LIN Schedule tab: Start waits for a table that the device can run.
        ASSERT_TRUE(live.clickTab("tabWidget", "LIN Schedule"));
        EXPECT_TRUE(enabled(live, "btnStart", false)) << "the first table, Configure, holds no frame the device knows";
        ASSERT_TRUE(live.screenshot("lin_schedule_xvfb_tab.png"));
        // The second table of the list, "Run", then Start: the statistics count.
        ASSERT_TRUE(live.choose("cmbSchedule", runTable));
        ASSERT_TRUE(startTable(live)) << "the device ran the table";
        // Enough passes with the row's first bytes for the saved traffic to show them.
        EXPECT_TRUE(LiveProgram::waitUntil([&] { return slotSent(live, "MasterReq") >= 25; }))
            << "MasterReq sent " << slotSent(live, "MasterReq") << " times";
        ASSERT_TRUE(live.screenshot("lin_schedule_xvfb_running.png"));

        // The row's bytes changed while the table runs: the device publishes them from then on.
        ASSERT_TRUE(live.clickTab("tabWidget", "Message List"));
        ASSERT_TRUE(live.editCell("messageTableWidget", 0, 4, "01 02 03 04 05 06 07 08", "01 02 03 04 05 06 07 08"));
        ASSERT_TRUE(live.screenshot("lin_schedule_xvfb_list_edited.png"));
        ASSERT_TRUE(live.clickTab("centerTabs", "Messages"));
        EXPECT_GE(masterReqShown(live, "01 02 03 04 05 06 07 08", 25), 25) << "the monitor shows the edited bytes";
        ASSERT_TRUE(live.screenshot("lin_schedule_xvfb_monitor.png"));

        // The monitor's Save, under a name of the user's; the box says how many were saved.
        ASSERT_TRUE(live.click(named("saveButton")));
        ASSERT_TRUE(live.typeInto(named("fileNameEdit"), {"type", "schedule.asc", "key", "Return"}));
        const QString savedText = live.messageBoxText();
        ASSERT_TRUE(savedText.startsWith("Saved ")) << savedText.toStdString();
        ASSERT_TRUE(live.screenshot("lin_schedule_xvfb_monitor_saved.png"));
        EXPECT_EQ(savedText, QString("Saved %1 messages.").arg(ascLinFrameTimes(savedTraffic, "L1 ").size()))
            << "the count names the frames in the file";

        // The box closed with Return; back to the Transmit page, Stop: the final counts stay in
        // the table.
        ASSERT_TRUE(live.waitForActiveDialog());
        ASSERT_TRUE(live.input({"key", "Return"}));
        ASSERT_TRUE(live.waitFor(named("messageButtonOk"), false));
        ASSERT_TRUE(live.clickTab("centerTabs", "Transmit"));
        ASSERT_TRUE(live.clickTab("tabWidget", "LIN Schedule"));
        ASSERT_TRUE(live.click(named("btnStop")));
        ASSERT_TRUE(enabled(live, "btnStart"));
        const int finalCount = slotSent(live, "MasterReq");
        EXPECT_GE(finalCount, 50);
        ASSERT_TRUE(live.screenshot("lin_schedule_xvfb_stopped.png"));
        EXPECT_EQ(slotSent(live, "MasterReq"), finalCount) << "stopped: the count stays";

        ASSERT_TRUE(live.clickMenu("fileButton", {"Save Project"}));
        ASSERT_TRUE(live.waitForTitle("Tarvo Studio - bench.tws")) << "saved: the title loses its mark";
        ASSERT_TRUE(live.screenshot("lin_schedule_xvfb_saved.png"));
        // File > Exit; the picture shows the menu as Exit is clicked.
        EXPECT_TRUE(live.exitByMenu("lin_schedule_xvfb_closed.png")) << live.errorText().toStdString();
    }
    const QString log = program.logText();
    EXPECT_TRUE(inOrder(log, {"Connected to device: SIM-LIN-1", "Opened tab: Transmit",
                              "[LinSchedulePanel] schedule started: " + selection, "Tarvo Studio shutting down..."}))
        << log.toStdString();

    // The monitor showed the table's one master-published slot, MasterReq, with the classic
    // checksum once per pass of 2 + 10 + 10 ms: first with the list row's bytes, after the edit
    // with the new ones, never with the slot's own eight zero bytes. The slaves the simulated
    // device plays do not answer 0x21 and 0x3D, and its own traffic has no 0x3C.
    const QVector<double> before = ascLinFrameTimes(savedTraffic, "L1 3c Tx 8 11 22 33 44 55 66 77 88 ");
    const QVector<double> after = ascLinFrameTimes(savedTraffic, "L1 3c Tx 8 01 02 03 04 05 06 07 08 ");
    const QVector<double> all = ascLinFrameTimes(savedTraffic, "L1 3c ");
    ASSERT_GE(before.size(), 20) << "the monitor held no MasterReq frames with the list's data";
    ASSERT_GE(after.size(), 20) << "the edited bytes were not published";
    EXPECT_LT(before.last(), after.first());
    EXPECT_EQ(all.size(), before.size() + after.size());
    const double meanGapMs = (all.last() - all.first()) * 1000.0 / (all.size() - 1);
    EXPECT_GT(meanGapMs, 18.0);
    EXPECT_LT(meanGapMs, 30.0);
    QFile asc(savedTraffic);
    ASSERT_TRUE(asc.open(QIODevice::ReadOnly));
    const QString ascText = QString::fromUtf8(asc.readAll());
    EXPECT_FALSE(ascText.contains(" L1 3d ")) << "no slave answered SlaveResp";
    const QRegularExpression masterReqLine(" L1 3c Tx 8 .*CSM = (\\w+)");
    EXPECT_EQ(masterReqLine.match(ascText).captured(1), "classic");

    // The project keeps the LDF file, the chosen table and the list row.
    const QJsonObject savedProject = program.projectFile("project/bench.tws");
    EXPECT_EQ(savedProject.value("transmit").toObject().value("linSchedule").toString(), selection);
    EXPECT_TRUE(QJsonDocument(savedProject).toJson().contains("schedules.ldf"));
    const QJsonArray rows = savedProject.value("transmit").toObject().value("messages").toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject().value("data").toString(), "01 02 03 04 05 06 07 08");

    // Started again: the device and its channel come back with the project; Start runs "Run"
    // without the user choosing it again.
    LiveProgram again(program);
    ASSERT_TRUE(again.start()) << again.errorText().toStdString();
    ASSERT_TRUE(again.pressKey("F5"));
    ASSERT_TRUE(again.isCurrent({{"object", "centerTabs"}, {"text", "Hardware"}}));
    ASSERT_TRUE(again.waitFor([](const QJsonObject& w) {
        return w.value("name") == "channelEnable_0" && w.value("visible").toBool() && w.value("checked").toBool()
            && w.value("text") == "Simulated LIN Channel 1";
    })) << "the project's device with its channel switched on";
    ASSERT_TRUE(again.connectShownDevice({}));
    ASSERT_TRUE(again.openPage("Transmit", "Transmit"));
    ASSERT_TRUE(again.clickTab("tabWidget", "LIN Schedule"));
    EXPECT_EQ(firstWidget(again.dump(), named("cmbSchedule")).value("current").toString(), runTable);
    ASSERT_TRUE(again.screenshot("lin_schedule_xvfb_reopened.png"));
    ASSERT_TRUE(startTable(again)) << "the device ran the table the project chose";
    ASSERT_TRUE(again.screenshot("lin_schedule_xvfb_reopened_running.png"));
    ASSERT_TRUE(again.clickMenu("fileButton", {"Save Project"}));
    ASSERT_TRUE(again.waitForTitle("Tarvo Studio - bench.tws"));
    EXPECT_TRUE(again.exitByMenu("lin_schedule_xvfb_reopened_closed.png")) << again.errorText().toStdString();
    EXPECT_EQ(program.logText().count("[LinSchedulePanel] schedule started: " + selection), 2)
        << program.logText().toStdString();
}
