// The Flash page of the real program as a new user drives it on a virtual X screen: a new project,
// the simulated CAN device connected, the page opened from the project explorer, a HEX file chosen
// in the file chooser, the run started, confirmed, unlocked with a typed key and finished with its
// progress shown. The places are those of the window as it opens centred on this screen; pictures
// of every step go to captures/.

#include "ProgramRun.h"

#include "core/diagnostics/SimDiagBackend.h"

using namespace AppTest;

namespace {

TEST(FlashOnScreen, ANewUserProgramsTheSimulatedEcu)
{
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    if (!QFileInfo::exists(kXInput))
        GTEST_SKIP() << "tarvo_x_input was not built (no Xlib)";
    ProgramRun program;
    const auto expected = Drivers::SimDiagBackend::keyForSeed(Drivers::SimDiagBackend::seed());
    QString key;
    for (uint8_t b : expected)
        key += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
    // The chooser opens in the program's folder, where the file lies under a name the input tool
    // can type.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARVO_FIXTURES_DIR "/flash/two_segments.hex"), program.root() + "/app.hex"));
    const QVector<Phase> phases = {
        // Create Project, then F5 for the Hardware page: the simulated CAN device, its channel, Connect.
        {{"click", "800", "500", "click", "170", "387", "sleep", "1000", "key", "F5", "sleep", "1500", "click", "570",
          "225", "sleep", "800", "click", "740", "226", "sleep", "300", "click", "702", "899", "sleep", "1000"},
         "flash_xvfb_connected.png"},
        // Flash in the project explorer.
        {{"click", "200", "489", "sleep", "1500"}, "flash_xvfb_page.png"},
        // Browse… and the file's path typed into the chooser.
        {{"click", "1192", "182", "sleep", "1500"}, "flash_xvfb_chooser.png"},
        {{"type", "app.hex", "sleep", "300", "key", "Return", "sleep", "1200"}, "flash_xvfb_file.png"},
        // Start flashing and the question before the ECU is overwritten.
        {{"click", "1113", "479", "sleep", "1200"}, "flash_xvfb_confirm.png"},
        // Yes, then the key the simulated ECU expects for its seed, typed into the prompt.
        {{"click", "831", "559", "sleep", "1500"}, "flash_xvfb_key.png"},
        {{"type", key, "sleep", "300", "key", "Return", "sleep", "4000"}, "flash_xvfb_done.png"},
    };
    const RunResult run = runPhasesOnVirtualScreen(program, phases, 60000);
    ASSERT_EQ(run.exitStatus, QProcess::NormalExit) << run.errorText.toStdString();
    const QString log = program.logText();
    EXPECT_TRUE(inOrder(log, {"Connected to device: SIM-CAN-1", "Opened tab: Flash",
                              "Flash run ended: Done: 3700 bytes written"}))
        << log.toStdString();
}

} // namespace
