// The program killed (kill -9) while the Logging page records the simulated CAN device's traffic to
// an ASC file: the file left behind holds every frame the page counted three seconds before the kill,
// for our reader and for python-can alike. A picture of the page recording goes to captures/ in
// the build folder.

#include "LiveProgram.h"

// The database records name members `signals`, which Qt defines as a keyword macro.
#undef signals
#include "core/logfiles/LogRecorder.h"

#include <QFile>

#include <csignal>

#include <gtest/gtest.h>

namespace {

int shownNumber(AppTest::LiveProgram& live, const QString& label)
{
    return AppTest::firstWidget(live.dump(), AppTest::named(label)).value("text").toString().toInt();
}

} // namespace

TEST(KilledWhileLoggingOnScreen, TheLogKeepsTheFramesCountedBeforeTheKill)
{
    using namespace AppTest;
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ProgramRun program;
    program.env().insert("HOME", program.root());
    LiveProgram live(program);
    ASSERT_TRUE(live.start()) << live.errorText().toStdString();
    ASSERT_TRUE(live.newProjectConnectedByHand("Simulated CAN"));
    ASSERT_TRUE(live.openPage("Logging", "Logging"));
    ASSERT_TRUE(live.typeInto(named("filePathEdit"), {"type", "killed.asc"}));
    ASSERT_TRUE(live.waitFor(showing("QLineEdit", "killed.asc")));
    ASSERT_TRUE(live.click(named("startButton")));
    ASSERT_FALSE(live.textOnceItHolds("stateValueLabel", [](const QString& text) { return text == "Recording"; }).isEmpty());
    ASSERT_FALSE(live.textOnceItHolds("durationValueLabel", [](const QString& text) { return text >= "00:00:02"; }).isEmpty());
    const int counted = shownNumber(live, "framesValueLabel");
    ASSERT_GT(counted, 0) << "traffic is being logged";
    // Three more seconds of traffic, of which the file may not hold the last.
    ASSERT_FALSE(live.textOnceItHolds("durationValueLabel", [](const QString& text) { return text >= "00:00:05"; }).isEmpty());
    ASSERT_TRUE(live.screenshot("killed_while_logging_recording.png"));
    ASSERT_TRUE(signalProgram(program, SIGKILL));

    const QString file = program.root() + "/killed.asc";
    ASSERT_TRUE(QFile::exists(file));
    const std::size_t ours = Core::Services::LogRecorder::importFromFile(file.toStdString()).size();
    EXPECT_GE(ours, static_cast<std::size_t>(counted)) << "frames logged seconds before the kill are lost";
    const int theirs = pythonCanFrames(file, "ASCReader");
    if (theirs >= 0) {
        EXPECT_EQ(static_cast<int>(ours), theirs);
    }
}
