#include "ProgramRun.h"

#include <gtest/gtest.h>

using namespace AppTest;

namespace {

// A project with one script beside it, saved as the program's last project. The script answers
// the simulated device's 0x100 frames with 0x223 on CAN1 and says so once.
void writeScriptProject(ProgramRun& program)
{
    const QString folder = program.root() + "/project";
    QDir().mkpath(folder);
    QFile script(folder + "/answer.py");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("from vyre import studio, on_message, on_stop\n"
                 "\n"
                 "answered = 0\n"
                 "\n"
                 "@on_message(0x100)\n"
                 "def answer(msg):\n"
                 "    global answered\n"
                 "    studio.send('CAN1', 0x223, msg.data)\n"
                 "    answered += 1\n"
                 "    if answered == 1:\n"
                 "        print('answered 0x100 with 0x223')\n"
                 "\n"
                 "@on_stop\n"
                 "def done():\n"
                 "    print('stopping after', answered, 'answers')\n");
    script.close();
    QFile project(folder + "/scripted.tws");
    ASSERT_TRUE(project.open(QIODevice::WriteOnly));
    project.write(R"({"version": "1.0", "name": "Scripted", "scripts": {"files": [{"path": "answer.py"}]}})");
    project.close();
    QDir().mkpath(program.dataFolder());
    QFile recent(program.dataFolder() + "/settings.ini");
    ASSERT_TRUE(recent.open(QIODevice::WriteOnly));
    recent.write(("[General]\nlastOpenProjectPath=" + folder + "/scripted.tws\n").toUtf8());
}

} // namespace

// The program as a user runs a project's script: connect the simulated CAN device, open the script
// from the Scripts category of the explorer, run it, see its output in the console and its answers
// in the monitor, stop it. The places are those of the window as it opens centred on this screen.
TEST(ScriptsOnScreen, RunAProjectScriptAgainstTheSimulatedDevice)
{
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    if (!QFileInfo::exists(kXInput))
        GTEST_SKIP() << "tarvo_x_input was not built (no Xlib)";
    if (QStandardPaths::findExecutable("python3").isEmpty())
        GTEST_SKIP() << "no Python interpreter";
    ProgramRun program;
    ASSERT_NO_FATAL_FAILURE(writeScriptProject(program));
    const QVector<Phase> phases = {
        {{"click", "800", "500", "key", "F5", "sleep", "1500", "click", "570", "225", "sleep", "800", "click", "740",
          "226", "sleep", "300", "click", "702", "899", "sleep", "1000"},
         "scripts_xvfb_connected.png"},
        {{"click", "123", "377", "sleep", "800", "click", "207", "405", "sleep", "2000"}, "scripts_xvfb_page.png"},
        {{"click", "785", "143", "sleep", "5000"}, "scripts_xvfb_running.png"},
        {{"click", "417", "99", "sleep", "1500"}, "scripts_xvfb_monitor.png"},
        {{"click", "617", "99", "sleep", "1000", "click", "902", "143", "sleep", "4000"}, "scripts_xvfb_stopped.png"},
    };
    const RunResult run = runPhasesOnVirtualScreen(program, phases, 60000);
    ASSERT_EQ(run.exitStatus, QProcess::NormalExit) << run.errorText.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.errorText.toStdString();
    const QString log = program.logText();
    EXPECT_TRUE(inOrder(log, {"Connected to device: SIM-CAN-1", "Opened tab: Scripts", "[script] run 1: ",
                              "answer.py with ", "[script] run 1 ended: stopped", "Tarvo Studio shutting down..."}))
        << log.toStdString();
    for (const char* picture : {"scripts_xvfb_page.png", "scripts_xvfb_running.png", "scripts_xvfb_stopped.png"})
        EXPECT_GT(QFileInfo(QStringLiteral(TARVO_BINARY_DIR "/captures/") + picture).size(), 10000) << picture;
}
