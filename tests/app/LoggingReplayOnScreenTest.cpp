// Logging, replay and signal export as a new user does them on a virtual X screen: connect the
// simulated CAN device with a project DBC, log ten seconds to a BLF file from the Logging page,
// load that file on the Replay page and play it into the monitor, then export its signals to MF4
// and CSV, whose values are those of the logged frames. Pictures of each step go to captures/ in
// the build folder.

#include "ProgramRun.h"
#include "../core/export/Mf4FileChecker.h"

// The database records name members `signals`, which Qt defines as a keyword macro.
#undef signals
#include "core/logfiles/LogRecorder.h"

#include <QDir>
#include <QList>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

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
    // Every EngineSpeed frame of the log (Rpm: its two bytes, little-endian), at its time from the
    // log's first frame in seconds.
    const std::vector<Core::Bus::Message> frames = Core::Services::LogRecorder::importFromFile(blf.toStdString());
    ASSERT_FALSE(frames.empty());
    std::vector<std::pair<double, double>> rpm;
    for (const Core::Bus::Message& frame : frames) {
        if (frame.frameId().id == 0x100 && frame.direction == Core::Bus::Message::kDirectionRx && frame.data().size() == 2)
            rpm.emplace_back((frame.timestamp - frames.front().timestamp) / 1e7, frame.data()[0] + 256.0 * frame.data()[1]);
    }
    ASSERT_GT(rpm.size(), 20u);

    // The CSV file: a row at each of those times with that value.
    QFile csv(program.root() + "/drive_signals.csv");
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> header = csv.readLine().trimmed().split(',');
    const int rpmColumn = header.indexOf("EngineSpeed.Rpm [rpm]");
    ASSERT_GT(rpmColumn, 0) << header.join(',').toStdString();
    EXPECT_TRUE(header.contains("VehicleSpeed.Speed [km/h]")) << header.join(',').toStdString();
    std::vector<std::pair<double, double>> rows;
    while (!csv.atEnd()) {
        const QList<QByteArray> cells = csv.readLine().trimmed().split(',');
        if (cells.size() > rpmColumn && !cells[rpmColumn].isEmpty())
            rows.emplace_back(cells[0].toDouble(), cells[rpmColumn].toDouble());
    }
    for (const auto& [time, value] : rpm) {
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const std::pair<double, double>& row) {
            return std::abs(row.first - time) < 2e-6 && row.second == value;
        })) << "no CSV row with Rpm " << value << " at " << time << " s";
    }

    // The MF4 file, read by the tests' own reader: EngineSpeed's group holds one record per frame,
    // each with the frame's value.
    TestSupport::Mf4FileChecker mf4;
    ASSERT_TRUE(mf4.load((program.root() + "/drive_signals.mf4").toStdString())) << mf4.problem();
    bool found = false;
    for (const auto& group : mf4.groups()) {
        for (std::size_t c = 1; c < group.channels.size(); ++c) {
            if (group.channels[c].name != "Rpm")
                continue;
            found = true;
            ASSERT_EQ(group.cycleCount, rpm.size());
            for (std::size_t r = 0; r < rpm.size(); ++r)
                EXPECT_EQ(group.value(r, c), rpm[r].second) << "record " << r;
        }
    }
    EXPECT_TRUE(found) << "no Rpm channel in the MF4 file";
}

} // namespace
