// Logging, replay and signal export as a new user does them on a virtual X screen: connect the
// simulated CAN device with a project DBC, log ten seconds to a BLF file from the Logging page,
// load that file on the Replay page and play it into the monitor, then export its signals to MF4
// and CSV. Pictures of each step go to captures/ in the build folder.

#include "ProgramRun.h"

// The database records name members `signals`, which Qt defines as a keyword macro.
#undef signals
#include "core/logfiles/LogRecorder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Frames python-can reads from a BLF file; -1 when it cannot.
int pythonCanFrames(const QString& path)
{
    QProcess python;
    python.start("/usr/bin/python3", {"-c", "import can,sys\nprint(sum(1 for _ in can.BLFReader(sys.argv[1])))", path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return -1;
    bool ok = false;
    const int count = python.readAllStandardOutput().trimmed().toInt(&ok);
    return ok ? count : -1;
}

// Two of the simulated CAN device's demo messages, so that the log has signals to export.
const char kSimulationDbc[] = R"(VERSION ""

BU_: Sim

BO_ 256 EngineSpeed: 2 Sim
 SG_ Rpm : 0|16@1+ (1,0) [0|65535] "rpm" Sim

BO_ 512 VehicleSpeed: 2 Sim
 SG_ Speed : 0|16@1+ (0.01,0) [0|655.35] "km/h" Sim
)";

QStringList backspaces(int count)
{
    QStringList steps;
    for (int i = 0; i < count; ++i)
        steps << "key" << "BackSpace";
    return steps;
}

TEST(LoggingReplayOnScreen, LogReplayAndExportAsANewUser)
{
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    if (!QFile::exists(AppTest::kXInput))
        GTEST_SKIP() << "tarvo_x_input was not built (no Xlib)";
    AppTest::ProgramRun program;
    // The documents folder (the default log folder) lies in the run's own folder.
    program.env().insert("HOME", program.root());
    const QString dbc = program.root() + "/simulation.dbc";
    {
        QFile file(dbc);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kSimulationDbc);
    }
    AppTest::writeLastProject(program, dbc);
    const QVector<AppTest::Phase> phases = {
        // Hardware page: the simulated CAN device, its channel, Connect.
        {{"click", "800", "500", "key", "F5", "sleep", "1500", "click", "570", "225", "sleep", "800", "click", "740",
          "226", "sleep", "300", "click", "702", "899", "sleep", "1000"},
         "logging_replay_connected.png"},
        // The Logging page from the project explorer; a file name of the user's own, in the program's folder.
        {QStringList{"click", "197", "321", "sleep", "1500", "click", "899", "182", "key", "End"} + backspaces(100)
             + QStringList{"type", "drive.blf", "sleep", "300"},
         "logging_replay_logging_page.png"},
        // Start, ten seconds of traffic, Stop.
        {{"click", "449", "507", "sleep", "10000", "click", "597", "507", "sleep", "1000"}, "logging_replay_logged.png"},
        // The Replay page: Open Log..., the file by name.
        {{"click", "191", "461", "sleep", "1500", "click", "434", "144", "sleep", "2000", "type", "drive.blf", "key",
          "Return", "sleep", "2000"},
         "logging_replay_loaded.png"},
        // Play, then the Messages page while the log plays into it.
        {{"click", "874", "144", "sleep", "1500", "click", "417", "99", "sleep", "2000"}, "logging_replay_monitor.png"},
        // Export Signals...: Select All, then MF4 and CSV under the proposed names.
        {{"click", "722", "99", "sleep", "1000", "click", "1420", "144", "sleep", "2000", "click", "937", "276", "sleep",
          "500"},
         "logging_replay_export_dialog.png"},
        {{"click", "918", "778", "sleep", "2000", "key", "Return", "sleep", "2500"}, "logging_replay_exported_mf4.png"},
        {{"click", "1048", "778", "sleep", "2000", "key", "Return", "sleep", "2500"}, "logging_replay_exported_csv.png"},
        {{"click", "796", "778", "sleep", "1000"}, "logging_replay_done.png"},
    };
    const AppTest::RunResult run = AppTest::runPhasesOnVirtualScreen(program, phases, 120000);
    EXPECT_EQ(run.exitCode, 0) << run.errorText.toStdString();

    const QString blf = program.root() + "/drive.blf";
    ASSERT_TRUE(QFile::exists(blf)) << "the Logging page wrote no file";
    const std::size_t ours = Core::Services::LogRecorder::importFromFile(blf.toStdString()).size();
    EXPECT_GT(ours, 50u) << "ten seconds of simulated traffic";
    const int theirs = pythonCanFrames(blf);
    if (theirs >= 0) {
        EXPECT_EQ(static_cast<int>(ours), theirs);
    }
    const QString log = program.logText();
    EXPECT_TRUE(AppTest::inOrder(log, {"Logging started: drive.blf", "Logging stopped", "Signal export: ",
                                       "Signal export: "}))
        << log.toStdString();
    EXPECT_TRUE(QFile::exists(program.root() + "/drive_signals.mf4"));
    QFile csv(program.root() + "/drive_signals.csv");
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray header = csv.readLine();
    EXPECT_TRUE(header.contains("Rpm") && header.contains("Speed")) << header.toStdString();
}

} // namespace
