// Transmit sequences in the real program, driven on a virtual X screen as a new user drives it:
// the simulated CAN device connected, the Transmit page opened from the project explorer, three
// steps added on its Sequence tab, two rounds asked for and started (the status bar counts the six
// Tx frames); the steps and the loop count are saved with the project. Started again, the project
// brings them back: Start runs the same three steps twice without the user adding them anew. The
// places are those of the window as it opens centred on this screen; pictures go to captures/.

#include "ProgramRun.h"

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

} // namespace

TEST(SequencesOnScreen, ThreeStepsRunTwiceAndComeBackWithTheProject)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ProgramRun program;
    ASSERT_NO_FATAL_FAILURE(writeLastProject(program));
    const QString project = program.root() + "/project/bench.tws";
    // Places on the 1600x1000 screen.
    const QStringList focus = {"click", "800", "500"};
    const QStringList sequenceTab = {"click", "655", "142", "sleep", "1000"};
    const QStringList addStep = {"click", "442", "185", "sleep", "400"};
    const QVector<Phase> first = {
        {focus + QStringList{"key", "F5", "sleep", "1500", "click", "570", "225", "sleep", "800", "click", "740", "226",
                             "sleep", "300", "click", "702", "899", "sleep", "1000"},
         "sequence_xvfb_connected.png"},
        {QStringList{"click", "200", "293", "sleep", "1500"} + sequenceTab, "sequence_xvfb_tab.png"},
        {addStep + addStep + addStep, "sequence_xvfb_steps.png"},
        // Repeat: 2, then Start.
        {{"click", "495", "892", "sleep", "300", "key", "Up", "sleep", "300", "click", "662", "892", "sleep", "2500"},
         "sequence_xvfb_ran.png"},
        {{"click", "417", "99", "sleep", "2000"}, "sequence_xvfb_monitor.png"},
        {QStringList{"click", "623", "99", "sleep", "800"} + kSaveProjectSteps, "sequence_xvfb_saved.png"},
        {kExitProgramSteps, "sequence_xvfb_closed.png"},
    };
    const RunResult run = runPhasesOnVirtualScreen(program, first, 120000);
    ASSERT_EQ(run.exitStatus, QProcess::NormalExit) << run.errorText.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.errorText.toStdString();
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
    const QVector<Phase> second = {
        {focus + QStringList{"key", "F5", "sleep", "1500", "click", "702", "899", "sleep", "1500", "click", "200", "293",
                             "sleep", "1500"}
             + sequenceTab,
         "sequence_xvfb_reopened.png"},
        {{"click", "662", "892", "sleep", "2500"}, "sequence_xvfb_reopened_ran.png"},
        {kSaveProjectSteps + kExitProgramSteps, "sequence_xvfb_reopened_closed.png"},
    };
    const RunResult again = runPhasesOnVirtualScreen(program, second, 90000);
    ASSERT_EQ(again.exitStatus, QProcess::NormalExit) << again.errorText.toStdString();
    EXPECT_EQ(again.exitCode, 0) << again.errorText.toStdString();
    const QString bothRuns = program.logText();
    EXPECT_EQ(bothRuns.count("Sequence started: 3 step(s), loops 2"), 2) << bothRuns.toStdString();
    EXPECT_EQ(bothRuns.count("Sequence finished: 6 frame(s)"), 2) << bothRuns.toStdString();
    EXPECT_EQ(savedTransmit(project).value("sequence").toArray().size(), 3);
}
