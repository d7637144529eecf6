#include "LiveProgram.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace AppTest;

namespace {

// A project with one script beside it, saved as the program's last project.
void writeProjectWithScript(ProgramRun& program, const QString& name, const QByteArray& text)
{
    const QString folder = program.root() + "/project";
    QDir().mkpath(folder);
    QFile script(folder + "/" + name);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(text);
    script.close();
    QFile project(folder + "/scripted.tws");
    ASSERT_TRUE(project.open(QIODevice::WriteOnly));
    project.write(R"({"version": "1.0", "name": "Scripted", "scripts": {"files": [{"path": ")" + name.toUtf8() + R"("}]}})");
    project.close();
    QDir().mkpath(program.dataFolder());
    QFile recent(program.dataFolder() + "/settings.ini");
    ASSERT_TRUE(recent.open(QIODevice::WriteOnly));
    recent.write(("[General]\nlastOpenProjectPath=" + folder + "/scripted.tws\n").toUtf8());
}

// The script answers the simulated device's 0x100 frames with 0x223 on CAN1 and says so once.
void writeScriptProject(ProgramRun& program)
{
    writeProjectWithScript(program, "answer.py",
                           "from vyre import studio, on_message, on_stop\n"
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
}

} // namespace

// What a test that runs a script on the virtual screen lacks; empty when nothing.
QString scriptRunMissing()
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        return missing;
    return QStandardPaths::findExecutable("python3").isEmpty() ? QStringLiteral("no Python interpreter") : QString();
}

// The console once it shows the text.
bool consoleShows(LiveProgram& live, const QString& text)
{
    return live.waitFor([&](const QJsonObject& w) {
        return w.value("name") == "console" && w.value("visible").toBool() && w.value("plainText").toString().contains(text);
    });
}

// The program as a user runs a project's script: connect the simulated CAN device, open the script
// from the Scripts category of the explorer, run it, see its output in the console and its answers
// in the monitor, stop it. Every click lands where the program's UI test server places the widget,
// and every step waits for what the program shows.
TEST(ScriptsOnScreen, RunAProjectScriptAgainstTheSimulatedDevice)
{
    if (const QString missing = scriptRunMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ProgramRun program;
    ASSERT_NO_FATAL_FAILURE(writeScriptProject(program));
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.start()) << live.errorText().toStdString();
        ASSERT_TRUE(live.connectDeviceByHand("Simulated CAN"));
        ASSERT_TRUE(live.screenshot("scripts_xvfb_connected.png"));
        // The Scripts category opened with a click on its arrow, left of its text, then the script.
        const QJsonObject scripts = live.place({{"object", "projectTree"}, {"text", "Scripts"}});
        ASSERT_FALSE(scripts.isEmpty()) << live.lastError().toStdString();
        ASSERT_TRUE(live.clickAt(scripts.value("x").toInt() - 10, scripts.value("y").toInt() + scripts.value("h").toInt() / 2));
        ASSERT_TRUE(live.clickItem("projectTree", "answer.py"));
        ASSERT_TRUE(live.isCurrent({{"object", "centerTabs"}, {"text", "Scripts"}}));
        ASSERT_TRUE(live.screenshot("scripts_xvfb_page.png"));
        ASSERT_TRUE(live.click(named("runButton")));
        ASSERT_TRUE(consoleShows(live, "answered 0x100 with 0x223")) << "the script answered";
        ASSERT_TRUE(live.screenshot("scripts_xvfb_running.png"));
        ASSERT_TRUE(live.clickTab("centerTabs", "Messages"));
        EXPECT_FALSE(live.waitForRows("messageTableView", [](const QVector<QJsonObject>& rows) {
                             return std::any_of(rows.begin(), rows.end(), [](const QJsonObject& r) {
                                 return r.value("ID") == "0x223" && r.value("Direction") == "Tx";
                             });
                         }).isEmpty())
            << "the monitor shows the answers";
        ASSERT_TRUE(live.screenshot("scripts_xvfb_monitor.png"));
        ASSERT_TRUE(live.clickTab("centerTabs", "Scripts"));
        ASSERT_TRUE(live.click(named("stopButton")));
        ASSERT_TRUE(consoleShows(live, "stopping after")) << "the script's stop handler ran";
        ASSERT_TRUE(live.screenshot("scripts_xvfb_stopped.png"));
        // The connection is a change of the project, which is left unsaved.
        EXPECT_TRUE(live.closeWindow(true)) << live.errorText().toStdString();
    }
    const QString log = program.logText();
    EXPECT_TRUE(inOrder(log, {"Connected to device: SIM-CAN-1", "Opened tab: Scripts", "[script] run 1: ",
                              "answer.py with ", "[script] run 1 ended: stopped", "Tarvo Studio shutting down..."}))
        << log.toStdString();
}

// A script that loops in its main code and never looks for the stop, as many scripts that send on
// their own do: Stop ends it the ordinary way, with its on_stop run, not as a failure.
TEST(ScriptsOnScreen, StopEndsAScriptLoopingInItsMainCode)
{
    if (const QString missing = scriptRunMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ProgramRun program;
    ASSERT_NO_FATAL_FAILURE(writeProjectWithScript(program, "busy.py",
                                                   "from vyre import on_stop\n"
                                                   "\n"
                                                   "@on_stop\n"
                                                   "def done():\n"
                                                   "    print('on_stop ran')\n"
                                                   "\n"
                                                   "count = 0\n"
                                                   "while True:\n"
                                                   "    count += 1\n"
                                                   "    if count == 1000:\n"
                                                   "        print('looping')\n"));
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.start()) << live.errorText().toStdString();
        ASSERT_TRUE(live.openFromExplorer("busy.py"));
        ASSERT_TRUE(live.isCurrent({{"object", "centerTabs"}, {"text", "Scripts"}}));
        ASSERT_TRUE(live.click(named("runButton")));
        ASSERT_TRUE(consoleShows(live, "looping"));
        ASSERT_TRUE(live.screenshot("scripts_xvfb_busy.png"));
        ASSERT_TRUE(live.click(named("stopButton")));
        ASSERT_TRUE(consoleShows(live, "on_stop ran"));
        ASSERT_TRUE(live.waitFor([](const QJsonObject& w) {
            return w.value("name") == "runStatusLabel" && w.value("visible").toBool() && w.value("text") == "Stopped";
        })) << "stopped, not failed";
        ASSERT_TRUE(live.screenshot("scripts_xvfb_busy_stopped.png"));
        EXPECT_TRUE(live.closeWindow()) << live.errorText().toStdString();
    }
    EXPECT_TRUE(inOrder(program.logText(), {"[script] run 1: ", "busy.py with ", "[script] run 1 ended: stopped"}))
        << program.logText().toStdString();
}
