#pragma once

#include <QString>

#include <functional>

class QWidget;

// Self-update through the installer's maintenance tool, which lies in the parent folder of the
// program's folder. A copy that was not installed (a build run from its build folder, as on Linux)
// has no such tool and skips all of this.
//
// Everything runs on the GUI thread: the tool's process signals, the timers and the callbacks are
// delivered by the Qt event loop. Each check keeps its own state; several may run at once.
namespace GUI::Util::AppUpdater {

enum CheckResult { NoUpdate = 0, UpdateAvailable = 1, CheckFailed = 2 };

constexpr int kStartupCheckDelayMs = 30000;
constexpr int kCheckTimeoutMs = 60000;

// The tool's path in native separators, or an empty string when there is no tool.
QString maintenanceToolPath();

// Starts a check and returns. The callback runs on the GUI thread, at most once and only while the
// context widget still exists; without a tool it runs before this returns, with CheckFailed.
void checkForUpdates(QWidget* context, std::function<void(CheckResult)> callback);

// Asks whether to update now. On Yes queues the shutdown (close the main window, then quit) and
// returns true; the update then waits as pending until launchPendingUpdate.
bool promptAndScheduleUpdate(QWidget* parent);

// Called once after the event loop has ended: starts the tool when an update is pending.
void launchPendingUpdate();

bool updatePending();

// The start-up's background check: after delayMs (bound to the main window) it logs the skip when
// there is no tool, or checks and, only when an update exists, asks the user.
void scheduleStartupCheck(QWidget* mainWindow, int delayMs = kStartupCheckDelayMs);

// What a check depends on besides the user, replaceable so that tests drive a fake tool with a short
// time-out. An empty toolPath function means the installer's place beside the program.
struct CheckSeam {
    std::function<QString()> toolPath;
    int timeoutMs = kCheckTimeoutMs;
};
void setCheckSeam(CheckSeam seam);
void resetCheckSeam();

} // namespace GUI::Util::AppUpdater
