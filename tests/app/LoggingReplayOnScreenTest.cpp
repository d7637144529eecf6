// Logging, replay and signal export as a new user does them on a virtual X screen: connect the
// simulated CAN device with a project DBC, log ten seconds to a BLF file from the Logging page,
// load that file on the Replay page and play it into the monitor, then export its signals to MF4
// and CSV, whose values are those of the logged frames. Every click lands where the program's UI
// test server places the widget, and every step waits for what the program shows; pictures of the
// whole screen at each step go to captures/ in the build folder.

#include "LiveProgram.h"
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

// Two of the simulated CAN device's demo messages, so that the log has signals to export.
const char kSimulationDbc[] = R"(VERSION ""

BU_: Sim

BO_ 256 EngineSpeed: 2 Sim
 SG_ Rpm : 0|16@1+ (1,0) [0|65535] "rpm" Sim

BO_ 512 VehicleSpeed: 2 Sim
 SG_ Speed : 0|16@1+ (0.01,0) [0|655.35] "km/h" Sim
)";

// The signal export dialog's button for the format pressed, the proposed file name taken with
// Return, and the dialog's word that the file was written.
bool exportSignals(AppTest::LiveProgram& live, const QString& button, const QString& file)
{
    return live.click(AppTest::named(button)) && live.waitFor(AppTest::named("fileNameEdit"))
        && live.waitForActiveDialog() && live.input({"key", "Return"})
        && !live.textOnceItHolds("lblStatus", [&](const QString& text) {
                return text.startsWith("Exported ") && text.endsWith("/" + file);
            }).isEmpty();
}

TEST(LoggingReplayOnScreen, LogReplayAndExportAsANewUser)
{
    using namespace AppTest;
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ProgramRun program;
    // The documents folder (the default log folder) lies in the run's own folder.
    program.env().insert("HOME", program.root());
    const QString dbc = program.root() + "/simulation.dbc";
    {
        QFile file(dbc);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kSimulationDbc);
    }
    writeLastProject(program, dbc);
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.start()) << live.errorText().toStdString();
        // Hardware page: the simulated CAN device, its channel, Connect.
        ASSERT_TRUE(live.connectDeviceByHand("Simulated CAN"));
        ASSERT_TRUE(live.screenshot("logging_replay_connected.png"));
        // The Logging page from the project explorer; a file name of the user's own, in the
        // program's folder.
        ASSERT_TRUE(live.openPage("Logging", "Logging"));
        ASSERT_TRUE(live.typeInto(named("filePathEdit"), {"type", "drive.blf"}));
        ASSERT_TRUE(live.waitFor(showing("QLineEdit", "drive.blf")));
        ASSERT_TRUE(live.screenshot("logging_replay_logging_page.png"));
        // Start, ten seconds of traffic as the page counts them, Stop.
        ASSERT_TRUE(live.click(named("startButton")));
        ASSERT_FALSE(live.textOnceItHolds("stateValueLabel", [](const QString& text) { return text == "Recording"; }).isEmpty());
        ASSERT_FALSE(live.textOnceItHolds("durationValueLabel", [](const QString& text) { return text >= "00:00:10"; }).isEmpty())
            << "ten seconds logged";
        ASSERT_TRUE(live.click(named("stopButton")));
        ASSERT_FALSE(live.textOnceItHolds("stateValueLabel", [](const QString& text) { return text == "Stopped"; }).isEmpty());
        const QString logged = firstWidget(live.dump(), named("framesValueLabel")).value("text").toString();
        ASSERT_GT(logged.toInt(), 50) << "ten seconds of simulated traffic";
        ASSERT_TRUE(live.screenshot("logging_replay_logged.png"));
        // The Replay page: Open Log..., the file by name.
        ASSERT_TRUE(live.openPage("Replay", "Replay"));
        ASSERT_TRUE(live.openDialog(named("rpOpenBtn"), "fileNameEdit"));
        ASSERT_TRUE(live.input({"type", "drive.blf", "key", "Return"}));
        ASSERT_FALSE(live.textOnceItHolds("rpStatus", [&](const QString& text) {
                         return text == QStringLiteral("Stopped \u00b7 0 / %1 frames").arg(logged);
                     }).isEmpty())
            << "the page holds every frame logged";
        ASSERT_TRUE(live.screenshot("logging_replay_loaded.png"));
        // Play, then the Messages page while the log plays into it.
        ASSERT_TRUE(live.click(named("rpPlayBtn")));
        ASSERT_TRUE(live.clickTab("centerTabs", "Messages"));
        ASSERT_TRUE(live.screenshot("logging_replay_monitor.png"));
        // Back on the Replay page once the whole log has played; Export Signals...: Select All,
        // then MF4 and CSV under the proposed names.
        ASSERT_TRUE(live.clickTab("centerTabs", "Replay"));
        ASSERT_FALSE(live.textOnceItHolds("rpStatus", [&](const QString& text) {
                         return text == QStringLiteral("Stopped \u00b7 %1 / %1 frames").arg(logged);
                     }).isEmpty())
            << "the whole log played";
        ASSERT_TRUE(live.click(named("rpExportSignalsBtn")));
        ASSERT_TRUE(live.waitFor(showing("QLabel", QStringLiteral("drive.blf \u00b7 %1 frames").arg(logged))));
        ASSERT_TRUE(live.click(named("btnSelectAll")));
        ASSERT_TRUE(live.waitFor(showing("QLabel", "2 of 2 signals selected")));
        ASSERT_TRUE(live.screenshot("logging_replay_export_dialog.png"));
        ASSERT_TRUE(exportSignals(live, "btnExportMf4", "drive_signals.mf4"));
        ASSERT_TRUE(live.screenshot("logging_replay_exported_mf4.png"));
        ASSERT_TRUE(exportSignals(live, "btnExport", "drive_signals.csv"));
        ASSERT_TRUE(live.screenshot("logging_replay_exported_csv.png"));
        ASSERT_TRUE(live.click(named("btnClose")));
        ASSERT_TRUE(live.waitFor(named("SignalExportDialog"), false));
        ASSERT_TRUE(live.screenshot("logging_replay_done.png"));
        // The project's changes are left unsaved.
        EXPECT_TRUE(live.closeWindow(true)) << live.errorText().toStdString();
    }

    const QString blf = program.root() + "/drive.blf";
    ASSERT_TRUE(QFile::exists(blf)) << "the Logging page wrote no file";
    const std::size_t ours = Core::Services::LogRecorder::importFromFile(blf.toStdString()).size();
    EXPECT_GT(ours, 50u) << "ten seconds of simulated traffic";
    const int theirs = pythonCanFrames(blf, "BLFReader");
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
    // each with the frame's value at its time from the log's start, which the header states.
    TestSupport::Mf4FileChecker mf4;
    ASSERT_TRUE(mf4.load((program.root() + "/drive_signals.mf4").toStdString())) << mf4.problem();
    const Core::LogFiles::LogImport read = Core::Services::LogRecorder::importLog(blf.toStdString());
    ASSERT_TRUE(read.hasStartTime);
    EXPECT_EQ(static_cast<uint64_t>(read.timeBase) * 100, mf4.startTimeNs());
    const double firstFrame = (frames.front().timestamp - read.timeBase) / 1e7;
    bool found = false;
    for (const auto& group : mf4.groups()) {
        for (std::size_t c = 1; c < group.channels.size(); ++c) {
            if (group.channels[c].name != "Rpm")
                continue;
            found = true;
            ASSERT_EQ(group.cycleCount, rpm.size());
            for (std::size_t r = 0; r < rpm.size(); ++r) {
                EXPECT_EQ(group.value(r, c), rpm[r].second) << "record " << r;
                EXPECT_NEAR(group.value(r, 0), firstFrame + rpm[r].first, 2e-6) << "record " << r;
            }
        }
    }
    EXPECT_TRUE(found) << "no Rpm channel in the MF4 file";
}

} // namespace
