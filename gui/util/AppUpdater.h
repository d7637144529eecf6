#pragma once

#include <QString>

#include <functional>

class QWidget;

// Self-update through the installer's maintenance tool. On Linux there is no such tool: the
// maintenance tool downloads and runs code that nothing here checks, so its path is always empty
// and the start-up skips the check (and says so in the log).
namespace AppUpdater {

enum CheckResult { NoUpdate = 0, UpdateAvailable = 1, CheckFailed = 2 };

QString maintenanceToolPath();

// Reports the result once, on the GUI thread, and only while parent still exists. Without a
// maintenance tool the check fails.
void checkForUpdates(QWidget* parent, std::function<void(CheckResult)> callback);

// Asks the user whether to update now; on consent marks an update as pending and closes the main
// window (the window may refuse, which clears the mark again).
bool promptAndScheduleUpdate(QWidget* parent);

// Starts a pending update after shutdown; does nothing without one.
void launchPendingUpdate();

bool updatePending();

} // namespace AppUpdater
