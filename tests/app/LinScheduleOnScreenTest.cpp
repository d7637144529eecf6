// LIN schedule tables in the real program, driven on a virtual X screen as a new user drives it:
// an LDF file added to the project on the Databases page, the simulated LIN device connected as
// master, a row of the message list giving the master's data, a schedule table picked on the
// Transmit page's LIN Schedule tab and run by the device (its statistics counting), the row's
// bytes edited while it runs, the monitor's traffic saved to a file, the table stopped and the
// project saved. Started again, the project brings the chosen table back and the device runs it
// at once. The places are those of the window as it opens centred on this screen; pictures of
// every step go to captures/.

#include "ProgramRun.h"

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

    // Places on the 1600x1000 screen.
    const QStringList focus = {"click", "800", "500"};
    const QStringList connectLin = {"click", "800", "600", "key", "F5", "sleep", "1500", // Hardware page
                                    "click", "570", "202", "sleep", "800",               // Simulated LIN Device
                                    "click", "740", "226", "sleep", "300",               // its channel, as master
                                    "click", "702", "899", "sleep", "1500"};             // Connect
    // With the device connected the explorer lists it: Transmit is one row lower.
    const QStringList transmitPage = {"click", "200", "321", "sleep", "1500"};
    const QStringList messageListTab = {"click", "566", "142", "sleep", "1000"};
    const QStringList linScheduleTab = {"click", "760", "143", "sleep", "1000"};
    // The first row's data cell of the message list, edited to the given bytes.
    const auto firstRowData = [](const QString& bytes) {
        return QStringList{"click", "828", "302", "sleep", "300", "key", "F2", "sleep", "300", "key", "ctrl+a",
                           "type", bytes, "key", "Return", "sleep", "800"};
    };
    const QStringList startTable = {"click", "962", "186", "sleep", "3000"};
    const QVector<Phase> first = {
        // Databases, Add Database...: the LDF file by its path from the program's folder.
        {focus + QStringList{"click", "207", "181", "sleep", "1500", "click", "458", "144", "sleep", "2000", "type",
                             "project/schedules.ldf", "key", "Return", "sleep", "1500"},
         "lin_schedule_xvfb_ldf_added.png"},
        {connectLin, "lin_schedule_xvfb_connected.png"},
        // Message List, Add Message: a LIN row on the connected channel; identifier 0x3C with
        // bytes of the user's, the data the master publishes in the MasterReq slot.
        {transmitPage + messageListTab
             + QStringList{"click", "420", "186", "sleep", "1000", "click", "517", "302", "sleep", "300", "key", "F2",
                           "sleep", "300", "key", "ctrl+a", "type", "0x3c", "key", "Return", "sleep", "500"}
             + firstRowData("11 22 33 44 55 66 77 88"),
         "lin_schedule_xvfb_list_row.png"},
        {linScheduleTab, "lin_schedule_xvfb_tab.png"},
        // The second table of the list, "Run", then Start: the statistics count.
        {QStringList{"click", "600", "186", "sleep", "800", "key", "Down", "sleep", "200", "key", "Return", "sleep",
                     "800"}
             + startTable,
         "lin_schedule_xvfb_running.png"},
        // The row's bytes changed while the table runs: the device publishes them from then on.
        {messageListTab + firstRowData("01 02 03 04 05 06 07 08") + QStringList{"sleep", "1000"},
         "lin_schedule_xvfb_list_edited.png"},
        {{"click", "390", "99", "sleep", "2000"}, "lin_schedule_xvfb_monitor.png"},
        // The monitor's Save, under a name of the user's.
        {{"click", "544", "882", "sleep", "2000", "key", "ctrl+a", "type", "schedule.asc", "key", "Return", "sleep",
          "2500"},
         "lin_schedule_xvfb_monitor_saved.png"},
        // The box saying how many were saved closed; back to the Transmit page, Stop: the final
        // counts stay in the table.
        {QStringList{"key", "Return", "sleep", "800", "click", "719", "99", "sleep", "1000"} + linScheduleTab
             + QStringList{"click", "1082", "186", "sleep", "1500"},
         "lin_schedule_xvfb_stopped.png"},
        {kSaveProjectSteps, "lin_schedule_xvfb_saved.png"},
        {kExitProgramSteps, "lin_schedule_xvfb_closed.png"},
    };
    const RunResult run = runPhasesOnVirtualScreen(program, first, 150000);
    ASSERT_EQ(run.exitStatus, QProcess::NormalExit) << run.errorText.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.errorText.toStdString();
    const QString log = program.logText();
    EXPECT_TRUE(inOrder(log, {"Connected to device: SIM-LIN-1", "Opened tab: Transmit",
                              "[LinSchedulePanel] schedule started: " + selection, "Tarvo Studio shutting down..."}))
        << log.toStdString();

    // The monitor showed the table's one master-published slot, MasterReq, with the classic
    // checksum once per pass of 2 + 10 + 10 ms: first with the list row's bytes, after the edit
    // with the new ones, never with the slot's own eight zero bytes. The slaves the simulated
    // device plays do not answer 0x21 and 0x3D, and its own traffic has no 0x3C.
    const QString savedTraffic = program.root() + "/schedule.asc";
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
    QFile saved(project);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QJsonObject savedProject = QJsonDocument::fromJson(saved.readAll()).object();
    EXPECT_EQ(savedProject.value("transmit").toObject().value("linSchedule").toString(), selection);
    EXPECT_TRUE(QJsonDocument(savedProject).toJson().contains("schedules.ldf"));
    const QJsonArray rows = savedProject.value("transmit").toObject().value("messages").toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject().value("data").toString(), "01 02 03 04 05 06 07 08");

    // Started again: the device and its channel come back with the project; Start runs "Run"
    // without the user choosing it again.
    const QVector<Phase> second = {
        {focus + QStringList{"click", "800", "600", "key", "F5", "sleep", "1500", "click", "702", "899", "sleep",
                             "1500"}
             + transmitPage + linScheduleTab,
         "lin_schedule_xvfb_reopened.png"},
        {startTable, "lin_schedule_xvfb_reopened_running.png"},
        {kSaveProjectSteps + kExitProgramSteps, "lin_schedule_xvfb_reopened_closed.png"},
    };
    const RunResult again = runPhasesOnVirtualScreen(program, second, 90000);
    ASSERT_EQ(again.exitStatus, QProcess::NormalExit) << again.errorText.toStdString();
    EXPECT_EQ(again.exitCode, 0) << again.errorText.toStdString();
    EXPECT_EQ(program.logText().count("[LinSchedulePanel] schedule started: " + selection), 2)
        << program.logText().toStdString();
}
