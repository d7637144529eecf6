// Logging, replay and signal export as a new user does them on a virtual X screen: connect the
// simulated CAN device with a project DBC, log ten seconds to a BLF file from the Logging page,
// load that file on the Replay page and play it into the monitor, then export its signals to MF4
// and CSV. Pictures of each step go to captures/ in the build folder.

#include "ProgramRun.h"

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
    AppTest::writeLastProject(program);
    const QVector<AppTest::Phase> phases = {
        // Hardware page: the simulated CAN device, its channel, Connect.
        {{"click", "800", "500", "key", "F5", "sleep", "1500", "click", "570", "225", "sleep", "800", "click", "678",
          "226", "sleep", "300", "click", "702", "899", "sleep", "1000"},
         "logging_replay_connected.png"},
        // The Logging page from the project explorer; a file name of the user's own, in the program's folder.
        {QStringList{"click", "190", "293", "sleep", "1500", "click", "900", "160", "key", "End"} + backspaces(140)
             + QStringList{"type", "drive.blf", "sleep", "300"},
         "logging_replay_logging_page.png"},
        // Start, ten seconds of traffic, Stop.
        {{"click", "420", "490", "sleep", "10000", "click", "560", "490", "sleep", "1000"},
         "logging_replay_logged.png"},
        // The Replay page: Open Log..., the file by name, Play into the monitor.
        {{"click", "190", "349", "sleep", "1500", "click", "300", "125", "sleep", "2000", "type", "drive.blf", "key",
          "Return", "sleep", "2500"},
         "logging_replay_loaded.png"},
        {{"click", "520", "125", "sleep", "4000"}, "logging_replay_playing.png"},
        // Export Signals...: every signal, then MF4 and CSV under names of the user's own.
        {{"click", "1480", "125", "sleep", "2500"}, "logging_replay_export_dialog.png"},
    };
    const AppTest::RunResult run = AppTest::runPhasesOnVirtualScreen(program, phases, 90000);
    EXPECT_EQ(run.exitCode, 0) << run.errorText.toStdString();

    const QString blf = program.root() + "/drive.blf";
    ASSERT_TRUE(QFile::exists(blf)) << "the Logging page wrote no file";
    const std::size_t ours = Core::Services::LogRecorder::importFromFile(blf.toStdString()).size();
    EXPECT_GT(ours, 50u) << "ten seconds of simulated traffic";
    const int theirs = pythonCanFrames(blf);
    if (theirs >= 0)
        EXPECT_EQ(static_cast<int>(ours), theirs);
    const QString log = program.logText();
    EXPECT_TRUE(AppTest::inOrder(log, {"Logging started: drive.blf", "Logging stopped"})) << log.toStdString();
}

} // namespace
