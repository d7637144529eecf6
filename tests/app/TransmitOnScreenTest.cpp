// The Transmit page in the real program, driven on a virtual X screen as a new user drives it:
// the simulated CAN device connected, the page opened from the project explorer, a message taken
// from the project's DBC file into the list, a signal changed, the row sent once and then every
// 10 ms, stopped, the project saved; started again, the list is back. The places are those of the
// window as it opens centred on this screen; pictures of every step go to captures/.

#include "ProgramRun.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace AppTest;

namespace {

// The transmit list of the saved project file.
QJsonArray savedTransmitList(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value("transmit").toObject().value("messages").toArray();
}

} // namespace

TEST(TransmitOnScreen, AListBuiltFromTheDatabaseIsSentAndComesBackWithTheProject)
{
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    if (!QFileInfo::exists(kXInput))
        GTEST_SKIP() << "tarvo_x_input was not built (no Xlib)";
    ProgramRun program;
    ASSERT_NO_FATAL_FAILURE(writeLastProject(program));
    const QString project = program.root() + "/project/bench.tws";
    // Places on the 1600x1000 screen.
    const QStringList focus = {"click", "800", "500"};
    const QStringList transmitInExplorer = {"click", "200", "293", "sleep", "1500"};
    const QStringList messageListTab = {"click", "566", "142", "sleep", "1000"};
    const QStringList firstListRowPeriod = {"click", "1167", "300", "sleep", "300", "key", "F2", "sleep", "300"};
    const QStringList saveProject = {"click", "172", "66", "sleep", "1500", "click", "210", "198", "sleep", "2000"};
    const QStringList exitProgram = {"click", "172", "66", "sleep", "1500", "click", "182", "389", "sleep", "2000"};
    const QVector<Phase> first = {
        {focus + QStringList{"key", "F5", "sleep", "1500", "click", "570", "225", "sleep", "800", "click", "740", "226",
                             "sleep", "300", "click", "702", "899", "sleep", "1000"},
         "transmit_xvfb_connected.png"},
        {transmitInExplorer, "transmit_xvfb_page.png"},
        // Select from DBC...: EngineStatus into the form, then Send Once.
        {{"click", "1113", "403", "sleep", "1500"}, "transmit_xvfb_picker.png"},
        {{"click", "541", "366", "sleep", "300", "click", "935", "696", "sleep", "800", "click", "449", "462", "sleep",
          "1000"},
         "transmit_xvfb_sent_once.png"},
        // Add from DBC... on the list: EngineStatus as a row.
        {messageListTab + QStringList{"click", "581", "185", "sleep", "1500"}, "transmit_xvfb_add_picker.png"},
        {{"click", "541", "389", "sleep", "300", "click", "935", "696", "sleep", "1000"}, "transmit_xvfb_row_added.png"},
        // The row selected, its Speed signal set to 100 km/h in the signal editor.
        {{"click", "440", "300", "sleep", "800", "click", "668", "707", "sleep", "300", "key", "F2", "sleep", "300",
          "type", "100", "key", "Return", "sleep", "1000"},
         "transmit_xvfb_signal_edited.png"},
        // Every 10 ms on the device, then the monitor.
        {firstListRowPeriod + QStringList{"type", "10", "key", "Return", "sleep", "800", "click", "637", "227",
                                          "sleep", "2000"},
         "transmit_xvfb_cyclic.png"},
        {{"click", "417", "99", "sleep", "2000"}, "transmit_xvfb_monitor.png"},
        {{"click", "623", "99", "sleep", "800", "click", "756", "227", "sleep", "1000"}, "transmit_xvfb_stopped.png"},
        {saveProject, "transmit_xvfb_saved.png"},
        {exitProgram, "transmit_xvfb_closed.png"},
    };
    const RunResult run = runPhasesOnVirtualScreen(program, first, 120000);
    ASSERT_EQ(run.exitStatus, QProcess::NormalExit) << run.errorText.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.errorText.toStdString();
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
    EXPECT_EQ(row.value("data").toString(), "00 C8 00 00 00 00 00 00") << "Speed 100 km/h at 0.5 km/h per bit";

    // Started again, the project opens with its list: the row is there to edit and save again.
    const QVector<Phase> second = {
        // Not connected now, the explorer lists no device: Transmit sits one row higher.
        {focus + QStringList{"click", "200", "265", "sleep", "1500"} + messageListTab + QStringList{"click", "440", "300", "sleep", "1000"},
         "transmit_xvfb_reopened.png"},
        {firstListRowPeriod + QStringList{"type", "20", "key", "Return", "sleep", "800"} + saveProject,
         "transmit_xvfb_reopened_saved.png"},
        {exitProgram, "transmit_xvfb_reopened_closed.png"},
    };
    const RunResult again = runPhasesOnVirtualScreen(program, second, 60000);
    ASSERT_EQ(again.exitStatus, QProcess::NormalExit) << again.errorText.toStdString();
    EXPECT_EQ(again.exitCode, 0) << again.errorText.toStdString();
    const QJsonArray resaved = savedTransmitList(project);
    ASSERT_EQ(resaved.size(), 1);
    EXPECT_EQ(resaved[0].toObject().value("name").toString(), "EngineStatus");
    EXPECT_EQ(resaved[0].toObject().value("data").toString(), "00 C8 00 00 00 00 00 00");
    EXPECT_EQ(resaved[0].toObject().value("interval").toInt(), 20) << "the row came back and took the new period";
}
