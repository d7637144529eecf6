/*
 * Drives a ScriptController over a real ScriptHost. The controller keeps the script list as
 * cleaned absolute paths, one entry per path with its run id, state and flags, and a shared output
 * log whose lines are tagged with their path. Some tests feed states into the host by run id with
 * setRunState, which checks the counting without waiting on a process. Others start real Python
 * runs and pump events until the host's reports settle the entries. Each test gets a fresh
 * temporary folder, host and controller, declared in that order, so the controller is destroyed
 * before the host it points to.
 */
#include "gui/mainwindow/ScriptController.h"
#include "support/CoreTestApp.h"
#include "support/FileContents.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using Core::Scripting::ScriptHost;
using GUI::MainWindow::ScriptController;
using GUI::MainWindow::ScriptEntry;

namespace {

// The interpreter the host is set to in SetUp; the test with real runs skips itself when this path
// is not executable here.
const char* const kPython = "/usr/bin/python3";

class ScriptControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every run the controller starts goes through this interpreter, unless a test sets
        // another one on the host.
        host.setConfiguredPython(kPython);
        // Counts filesChanged emissions, so tests can check that there is one per setFiles call,
        // also for an empty list.
        QObject::connect(&controller, &ScriptController::filesChanged, [this] { ++filesChanged; });
    }

    // Writes `text` to a file of that name in the temporary folder and returns its path, for use
    // with setFiles and start.
    QString script(const std::string& name, const std::string& text)
    {
        TestSupport::writeFile(folder.file(name), text);
        return QString::fromStdString(folder.file(name));
    }
    ScriptEntry entry(const QString& path) const
    {
        // A missing entry fails the check at this point but still returns a default ScriptEntry,
        // so the checks after it read zeroed fields instead of dereferencing nothing.
        const auto found = controller.entryFor(path);
        EXPECT_TRUE(found) << path.toStdString();
        return found.value_or(ScriptEntry{});
    }
    bool settled(const QString& path) const
    {
        const auto found = controller.entryFor(path);
        // A run has settled once hasRun is set (it is false on a fresh entry) and isRunning is
        // false again; the state alone would not tell a finished run from one that never started.
        return found && found->hasRun && !controller.isRunning(path);
    }
    std::vector<QString> texts(const QString& path) const
    {
        // Filters the controller's shared output log down to one script's lines, kept in the order
        // they were logged.
        std::vector<QString> out;
        for (const auto& line : controller.outputLines())
            if (line.path == path)
                out.push_back(line.text);
        return out;
    }

    // First: the file watcher needs the application's event dispatcher when it is made.
    QCoreApplication& app = TestSupport::coreApp();
    TestSupport::TemporaryFolder folder;
    // The controller is given the host's address, so the host is declared before it and outlives
    // it.
    ScriptHost host;
    ScriptController controller{&host};
    int filesChanged = 0;
};

} // namespace

TEST_F(ScriptControllerTest, ListHoldsAbsoluteCleanedPathsInTheProjectsOrder)
{
    const QString relative = "scripts/../a.py";
    // The relative path resolves against the current directory and the "scripts/.." part cleans
    // away, giving <cwd>/a.py; "/tmp/x/./b.py" becomes "/tmp/x/b.py", and the duplicate is kept,
    // not merged.
    controller.setFiles({relative, "/tmp/x/./b.py", "/tmp/x/./b.py"});
    const QString a = QDir::cleanPath(QDir::current().absoluteFilePath("a.py"));
    EXPECT_EQ(controller.filePaths(), (QStringList{a, "/tmp/x/b.py", "/tmp/x/b.py"}));
    EXPECT_EQ(filesChanged, 1);
    // Entries are keyed by the cleaned absolute path only, so the raw relative spelling finds
    // nothing.
    EXPECT_FALSE(controller.entryFor(relative));
    const ScriptEntry fresh = entry(a);
    EXPECT_EQ(fresh.runId, 0);
    EXPECT_EQ(fresh.state, ScriptHost::Stopped);
    EXPECT_FALSE(fresh.hasRun);
    EXPECT_TRUE(fresh.startTime.isNull());

    // An empty list still counts as a change, and it leaves nothing running.
    controller.setFiles({});
    EXPECT_TRUE(controller.filePaths().isEmpty());
    EXPECT_EQ(filesChanged, 2);
    EXPECT_EQ(controller.runningCount(), 0);
}

TEST_F(ScriptControllerTest, ChannelsReachTheHostEveryTime)
{
    controller.setChannels({"CAN1", "LIN1"});
    EXPECT_EQ(host.channels(), (QStringList{"CAN1", "LIN1"}));
    // The host's list is emptied behind the controller's back; setting the same list again must
    // still reach the host, so the controller passes the list on even when it equals its own.
    host.setChannels({});
    controller.setChannels({"CAN1", "LIN1"});
    EXPECT_EQ(host.channels(), (QStringList{"CAN1", "LIN1"}));
    EXPECT_EQ(controller.channels(), (QStringList{"CAN1", "LIN1"}));
}

TEST_F(ScriptControllerTest, RunningCountFollowsTheHostsStates)
{
    const QString a = script("a.py", "");
    const QString b = script("b.py", "");
    controller.setFiles({a, b});
    ASSERT_TRUE(controller.start(a));
    ASSERT_TRUE(controller.start(b));
    EXPECT_FALSE(controller.start(a)); // already running
    const int runA = entry(a).runId;
    const int runB = entry(b).runId;
    EXPECT_NE(runA, runB);
    struct Step {
        ScriptHost::State a;
        ScriptHost::State b;
        int running;
    };
    // Starting, Running and Stopping each count as running, while Stopped and Failed do not. For
    // example, Stopped with Running gives 1, and Stopped with Failed gives 0.
    const Step steps[] = {
        {ScriptHost::Starting, ScriptHost::Starting, 2}, {ScriptHost::Running, ScriptHost::Starting, 2},
        {ScriptHost::Stopping, ScriptHost::Running, 2},  {ScriptHost::Stopped, ScriptHost::Running, 1},
        {ScriptHost::Stopped, ScriptHost::Failed, 0},
    };
    for (const Step& s : steps) {
        // States arrive by run id, as the host would report them; the two distinct ids keep each
        // step's pair apart.
        host.setRunState(runA, s.a, QString());
        host.setRunState(runB, s.b, QString());
        EXPECT_EQ(controller.runningCount(), s.running);
        EXPECT_EQ(controller.isRunning(a), s.a != ScriptHost::Stopped);
    }
    // Nothing runs now: stopping all requests nothing.
    controller.stopAll();
    EXPECT_FALSE(entry(a).stopRequested);
    EXPECT_FALSE(entry(b).stopRequested);
    // States of runs the list does not know are ignored.
    host.setRunState(runB + 100, ScriptHost::Running, QString());
    EXPECT_EQ(controller.runningCount(), 0);
}

TEST_F(ScriptControllerTest, RealRunsStopEndAndFail)
{
    if (!QFileInfo(kPython).isExecutable())
        GTEST_SKIP() << kPython << " is not installed";
    const char* const waiting = "from vyre import every, on_stop\n@every(0.05)\ndef t(): pass\n"
                                "@on_stop\ndef s(): print('on_stop')\n";
    const QString one = script("one.py", waiting);
    const QString two = script("two.py", waiting);
    const QString brief = script("brief.py", "print('done')\n");
    const QString broken = script("broken.py", "import vyre\n\nraise ValueError('boom')\n");
    controller.setFiles({one, two, brief, broken});
    for (const QString& path : {one, two, brief, broken})
        ASSERT_TRUE(controller.start(path));

    // Waits until both waiting scripts report Running and the two short ones have settled, so the
    // count below is exactly the waiting pair.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] {
        return entry(one).state == ScriptHost::Running && entry(two).state == ScriptHost::Running &&
            settled(brief) && settled(broken);
    }));
    EXPECT_EQ(controller.runningCount(), 2);

    // The file changes under a running script: said once.
    TestSupport::writeFile(one.toStdString(), std::string(waiting) + "# edited\n");
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return entry(one).modified; }));
    // A second edit must not add a second notice; the count of that line further down checks this.
    TestSupport::writeFile(one.toStdString(), std::string(waiting) + "# edited again\n");

    // stopAll only asks for a stop: stopRequested is set at once, but the states, and so the
    // count, change only as the host's reports arrive while events are processed.
    controller.stopAll();
    EXPECT_TRUE(entry(one).stopRequested);
    EXPECT_TRUE(entry(two).stopRequested);
    EXPECT_EQ(controller.runningCount(), 2); // the states follow the host's reports
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return controller.runningCount() == 0; }));

    for (const QString& path : {one, two}) {
        const ScriptEntry e = entry(path);
        EXPECT_EQ(e.state, ScriptHost::Stopped);
        // These runs were stopped on request, so endedByItself stays false, unlike the brief
        // script's run.
        EXPECT_FALSE(e.endedByItself);
        EXPECT_TRUE(e.hasRun);
        EXPECT_FALSE(e.startTime.isNull());
        const auto lines = texts(path);
        EXPECT_EQ(lines.front(), "Started");
        EXPECT_EQ(lines.back(), "Stopped");
        EXPECT_NE(std::find(lines.begin(), lines.end(), "on_stop"), lines.end());
    }
    const auto oneLines = texts(one);
    EXPECT_EQ(std::count(oneLines.begin(), oneLines.end(), "one.py changed after it started; run it again to apply"),
              1);

    EXPECT_TRUE(entry(brief).endedByItself);
    // What the script prints while it is read may come before or after "Started".
    auto briefLines = texts(brief);
    ASSERT_EQ(briefLines.size(), 3u);
    EXPECT_EQ(briefLines.back(), "Stopped (the script ended)");
    // Only the line before the last is sorted, because "done" and "Started" can come in either
    // order, while the closing line was already checked in place.
    std::sort(briefLines.begin(), briefLines.end() - 1);
    EXPECT_EQ(briefLines, (std::vector<QString>{"Started", "done", "Stopped (the script ended)"}));

    const ScriptEntry failed = entry(broken);
    EXPECT_EQ(failed.state, ScriptHost::Failed);
    EXPECT_EQ(failed.errorLine, 3);
    EXPECT_EQ(failed.errorText, "Line 3: ValueError: boom");
    const auto& all = controller.outputLines();
    // Searches from the back for the broken script's final line, which carries level 2 and the
    // line number taken from its error.
    const auto last = std::find_if(all.rbegin(), all.rend(), [&](const auto& l) { return l.path == broken; });
    ASSERT_NE(last, all.rend());
    EXPECT_EQ(last->text, "Line 3: ValueError: boom. The script has stopped.");
    EXPECT_EQ(last->level, 2);
    EXPECT_EQ(last->line, 3);

    int cleared = 0;
    QObject::connect(&controller, &ScriptController::outputCleared, [&] { ++cleared; });
    // clearOutput empties the whole log for every script and emits outputCleared once.
    controller.clearOutput();
    EXPECT_TRUE(controller.outputLines().empty());
    EXPECT_EQ(cleared, 1);
}

TEST_F(ScriptControllerTest, AnInterpreterThatDoesNotStartFailsTheRunInOneSentence)
{
    // Nothing is written under this name in the folder, so the interpreter cannot start and the
    // run fails without any Python involved.
    const QString missing = QString::fromStdString(folder.file("no-python"));
    host.setConfiguredPython(missing);
    const QString path = script("a.py", "print('a')\n");
    controller.setFiles({path});
    ASSERT_TRUE(controller.start(path));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return settled(path); }));
    EXPECT_EQ(entry(path).state, ScriptHost::Failed);
    // The message names the configured path and ends with the same closing sentence as a script
    // error.
    EXPECT_EQ(texts(path).back(), "Cannot start Python (" + missing +
                                      "). Check the Python interpreter setting. The script has stopped.");
}
