/*
 * Tests the application updater from start to end. The update check runs a maintenance tool as a
 * child process and reports one CheckResult through a callback. The tests also cover the start-up
 * check and the Yes/No prompt that schedules an update for after shutdown. The tool's behaviour is
 * scripted with FakeMaintenanceTool or a check seam, answers are gathered in Results, log lines
 * are matched with LogCapture, and modal questions are answered in advance through onNextModal.
 * Most tests wait for the callback and for runningChecks() to reach zero, then wait a little
 * longer so that a second, late answer would be seen.
 */
#include "gui/util/AppUpdater.h"

#include "gui/support/FakeMaintenanceTool.h"
#include "gui/support/GuiTestApp.h"
#include "support/LogCapture.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace AU = GUI::Util::AppUpdater;

namespace {

using TestSupport::FakeMaintenanceTool;

// Counts the QProcess objects parented directly to the application, which these tests treat as the
// checks still running; a finished or abandoned check must release its process for this count to
// reach zero.
int runningChecks()
{
    return QCoreApplication::instance()->findChildren<QProcess*>(QString(), Qt::FindDirectChildrenOnly).size();
}

bool logged(const TestSupport::LogCapture& log, const std::string& text)
{
    return log.contains(text);
}

// A main window whose closing can be refused, as at a cancelled save question.
class ClosableWindow : public QMainWindow {
public:
    bool refuse = false;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (refuse)
            event->ignore();
        else
            event->accept();
    }
};

// Registers a handler for the next modal widget that clicks the push button with this object name;
// if no such button exists, the modal is left unanswered.
void answerNextQuestion(const char* buttonName)
{
    TestSupport::onNextModal([buttonName](QWidget* modal) {
        if (auto* button = modal->findChild<QPushButton*>(buttonName))
            button->click();
    });
}

// Records every answer in arrival order, so a test can assert that exactly one came. The callback
// captures this, so the Results object must outlive any check it was handed to.
struct Results {
    std::vector<AU::CheckResult> seen;
    std::function<void(AU::CheckResult)> callback()
    {
        return [this](AU::CheckResult result) { seen.push_back(result); };
    }
};

TEST(AppUpdater, WithoutAToolTheCheckFailsAtOnceAndStartsNothing)
{
    TestSupport::guiApp();
    TestSupport::LogCapture log;
    // A test binary has no installer's tool in its parent folder.
    ASSERT_TRUE(AU::maintenanceToolPath().isEmpty());
    QWidget context;
    Results results;
    AU::checkForUpdates(&context, results.callback());
    ASSERT_EQ(results.seen.size(), 1u) << "the callback runs before checkForUpdates returns";
    EXPECT_EQ(results.seen[0], AU::CheckFailed);
    EXPECT_EQ(runningChecks(), 0);
    EXPECT_TRUE(logged(log, "Update check skipped: maintenancetool not found (dev/portable mode)"));
}

TEST(AppUpdater, ToolOutputAndExitCodeGiveTheResult)
{
    TestSupport::guiApp();
    // The answers show several rules. The marker is a lowercase "<update", matched
    // case-sensitively. A non-zero exit code turns a found marker into CheckFailed. No output
    // means NoUpdate. The tool gets --checkupdates as its first argument, because that script
    // prints the marker only then.
    const struct {
        const char* name;
        const char* script;
        AU::CheckResult expected;
        const char* logLine;
    } cases[] = {
        {"marker, exit 0", "echo '<updates><update name=\"x\" version=\"1.8.0\"/></updates>'; exit 0",
         AU::UpdateAvailable, "Update check finished: exit code 0, update available"},
        {"marker, exit 1", "echo '<update version=\"1.8.0\"/>'; exit 1", AU::CheckFailed,
         "Update check finished: exit code 1, update available"},
        {"capital marker only", "echo '<Update version=\"1.8.0\"/>'; exit 0", AU::NoUpdate,
         "Update check finished: exit code 0, no update"},
        {"no output", "exit 0", AU::NoUpdate, "Update check finished: exit code 0, no update"},
        {"argument is passed", "[ \"$1\" = --checkupdates ] && echo '<update '; exit 0", AU::UpdateAvailable,
         "Update check finished: exit code 0, update available"},
        {"killed by a signal", "kill -9 $$", AU::CheckFailed, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::LogCapture log;
        FakeMaintenanceTool tool(c.script);
        QWidget context;
        Results results;
        AU::checkForUpdates(&context, results.callback());
        EXPECT_TRUE(results.seen.empty()) << "a check with a tool answers later";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !results.seen.empty() && runningChecks() == 0; }, 10000));
        // The extra pause gives a duplicate callback time to arrive before the count is checked.
        QTest::qWait(50);
        ASSERT_EQ(results.seen.size(), 1u);
        EXPECT_EQ(results.seen[0], c.expected);
        if (c.logLine != nullptr) {
            EXPECT_TRUE(logged(log, c.logLine));
        }
    }
}

TEST(AppUpdater, ToolThatCannotStartFails)
{
    TestSupport::guiApp();
    TestSupport::LogCapture log;
    // The seam replaces the tool lookup with a path that does not exist, so starting the process
    // fails and the answer is CheckFailed with a start-failure log line.
    AU::setCheckSeam({[] { return QStringLiteral("/nonexistent/maintenancetool"); }, 5000});
    QWidget context;
    Results results;
    AU::checkForUpdates(&context, results.callback());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.seen.empty() && runningChecks() == 0; }, 10000));
    AU::resetCheckSeam();
    ASSERT_EQ(results.seen.size(), 1u);
    EXPECT_EQ(results.seen[0], AU::CheckFailed);
    EXPECT_TRUE(logged(log, "Update check: failed to start maintenancetool"));
}

TEST(AppUpdater, HangingToolIsKilledAtTheTimeOutAndAnswersOnce)
{
    TestSupport::guiApp();
    TestSupport::LogCapture log;
    // The script replaces its shell with a 30-second sleep, so the tool ends only when it is
    // killed; the check must answer well inside the 10-second wait.
    FakeMaintenanceTool tool("exec sleep 30", 300);
    QWidget context;
    Results results;
    QElapsedTimer clock;
    clock.start();
    AU::checkForUpdates(&context, results.callback());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.seen.empty() && runningChecks() == 0; }, 10000));
    EXPECT_LT(clock.elapsed(), 10000);
    QTest::qWait(200); // a late finished signal of the killed tool must not answer again
    ASSERT_EQ(results.seen.size(), 1u);
    EXPECT_EQ(results.seen[0], AU::CheckFailed);
    EXPECT_TRUE(logged(log, "Update check timed out"));
}

TEST(AppUpdater, ContextDestroyedFirstGetsNoAnswerAndTheProcessIsReleased)
{
    TestSupport::guiApp();
    FakeMaintenanceTool tool("sleep 0.3; echo '<update '; exit 0");
    Results results;
    {
        // The context is destroyed while the scripted tool is still sleeping, so the check
        // outlives it.
        QWidget context;
        AU::checkForUpdates(&context, results.callback());
        EXPECT_EQ(runningChecks(), 1);
    }
    // The process must still be released after the tool ends, and the marker it prints must never
    // reach the callback.
    ASSERT_TRUE(QTest::qWaitFor([] { return runningChecks() == 0; }, 10000));
    QTest::qWait(100);
    EXPECT_TRUE(results.seen.empty());
}

TEST(AppUpdater, NoInThePromptLeavesNoUpdatePending)
{
    TestSupport::guiApp();
    QMainWindow window;
    window.show();
    QString question;
    // Captures the question text and answers No. Both widgets are found by object name, so a
    // renamed label or button leaves question empty and the dialog unanswered.
    TestSupport::onNextModal([&question](QWidget* modal) {
        if (auto* text = modal->findChild<QLabel*>("tarvoMessageText"))
            question = text->text();
        if (auto* no = modal->findChild<QPushButton*>("messageButtonNo"))
            no->click();
    });
    EXPECT_FALSE(AU::promptAndScheduleUpdate(&window));
    EXPECT_TRUE(question.startsWith("A new version is available.")) << question.toStdString();
    QTest::qWait(50);
    EXPECT_FALSE(AU::updatePending());
    EXPECT_TRUE(window.isVisible());
}

TEST(AppUpdater, StartupCheckLogsTheSkipWithoutATool)
{
    TestSupport::guiApp();
    TestSupport::LogCapture log;
    QWidget window;
    // The skip must be logged only after this call returns, from the event loop, with the start-up
    // wording; the plain check's wording must not appear.
    AU::scheduleStartupCheck(&window, 20);
    EXPECT_FALSE(logged(log, "Auto update check skipped: maintenancetool not found (dev/portable mode)"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return logged(log, "Auto update check skipped: maintenancetool not found (dev/portable mode)"); }, 5000));
    EXPECT_FALSE(logged(log, "Update check skipped: maintenancetool not found (dev/portable mode)"))
        << "the start-up does not run a check without a tool";
}

TEST(AppUpdater, YesClosesTheMainWindowUnlessItRefuses)
{
    TestSupport::guiApp();
    const struct {
        bool refuse;
        bool pendingAfter;
        const char* logLine;
    } cases[] = {
        // The refusal first: once the shutdown has asked the application to quit, no later modal
        // question of this process would wait for an answer.
        {true, false, "Update: closing the main window was cancelled, update not started"},
        {false, true, "Update: main window closed, update tool will start after shutdown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refuse ? "window refuses to close" : "window closes");
        TestSupport::LogCapture log;
        ClosableWindow window;
        window.refuse = c.refuse;
        window.show();
        answerNextQuestion("messageButtonYes");
        // Yes returns true at once, but closing the window happens later from the event loop, so
        // updatePending is still false at this point.
        EXPECT_TRUE(AU::promptAndScheduleUpdate(&window));
        EXPECT_FALSE(AU::updatePending()) << "the shutdown waits until the caller has returned";
        // Waiting for the case's log line waits for the close attempt. A refused close leaves
        // nothing pending and the window shown; an accepted close sets the pending update and
        // hides the window.
        ASSERT_TRUE(QTest::qWaitFor([&] { return logged(log, c.logLine); }, 5000));
        EXPECT_EQ(AU::updatePending(), c.pendingAfter);
        EXPECT_EQ(window.isVisible(), c.refuse);

        // At shutdown a pending update needs the tool, which this build does not have.
        AU::launchPendingUpdate();
        // launchPendingUpdate clears the pending flag in both cases, and logs the missing-tool
        // error only when an update was pending.
        EXPECT_FALSE(AU::updatePending());
        EXPECT_EQ(log.contains(TestSupport::LogCapture::Level::Error,
                               "Update: maintenancetool not found at shutdown, update not started"),
                  c.pendingAfter);
    }
}

} // namespace
