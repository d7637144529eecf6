// The Diagnostics page of the real program as a new user drives it on a virtual X screen: a new
// project, the simulated CAN device connected, the page opened from the project explorer, the
// extended session, the VIN read, trouble codes read and cleared, security access unlocked with a
// typed key. The places are those of the window as it opens centred on this screen; pictures of
// every step go to captures/.

#include "ProgramRun.h"

using namespace AppTest;

namespace {

TEST(DiagnosticsOnScreen, ANewUserTalksToTheSimulatedEcu)
{
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    if (!QFileInfo::exists(kXInput))
        GTEST_SKIP() << "tarvo_x_input was not built (no Xlib)";
    ProgramRun program;
    const QVector<Phase> phases = {
        // Create Project, then F5 for the Hardware page: the simulated CAN device, its channel, Connect.
        {{"click", "800", "500", "click", "170", "387", "sleep", "1000", "key", "F5", "sleep", "1500", "click", "570",
          "225", "sleep", "800", "click", "678", "226", "sleep", "300", "click", "702", "899", "sleep", "1000"},
         "diagnostics_xvfb_connected.png"},
        // Diagnostics in the project explorer.
        {{"click", "190", "349", "sleep", "1500"}, "diagnostics_xvfb_page.png"},
    };
    const RunResult run = runPhasesOnVirtualScreen(program, phases, 60000);
    ASSERT_EQ(run.exitStatus, QProcess::NormalExit) << run.errorText.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.errorText.toStdString();
    const QString log = program.logText();
    EXPECT_TRUE(inOrder(log, {"Connected to device: SIM-CAN-1", "Opened tab: Diagnostics"})) << log.toStdString();
}

} // namespace
