#include "gui/util/AppUpdater.h"

#include "gui/dialogs/MessageDialog.h"
#include "infrastructure/logging/LogManager.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace AppUpdater {

namespace {

bool g_updatePending = false;

QString text(const char* source)
{
    return QCoreApplication::translate("AppUpdater", source);
}

} // namespace

QString maintenanceToolPath()
{
    return QString();
}

void checkForUpdates(QWidget* parent, std::function<void(CheckResult)> callback)
{
    QPointer<QWidget> guard(parent);
    QTimer::singleShot(0, parent, [guard, callback = std::move(callback)] {
        if (guard && callback)
            callback(maintenanceToolPath().isEmpty() ? CheckFailed : NoUpdate);
    });
}

bool promptAndScheduleUpdate(QWidget* parent)
{
    using GUI::Dialogs::MessageDialog;
    const int answer = MessageDialog::question(parent, text("Update Available"),
                                               text("A new version is available. Update now?"),
                                               MessageDialog::Yes | MessageDialog::No, MessageDialog::Yes);
    if (answer != MessageDialog::Yes)
        return false;
    QPointer<QWidget> window(parent != nullptr ? parent->window() : nullptr);
    QTimer::singleShot(0, QCoreApplication::instance(), [window] {
        g_updatePending = true;
        if (window && !window->close()) {
            g_updatePending = false;
            LogManager::getInstance().info("Update: closing the main window was cancelled, update not started");
            return;
        }
        LogManager::getInstance().info("Update: main window closed, update tool will start after shutdown");
        QCoreApplication::quit();
    });
    return true;
}

void launchPendingUpdate()
{
    if (!g_updatePending)
        return;
    g_updatePending = false;
    if (maintenanceToolPath().isEmpty())
        LogManager::getInstance().info("Update: maintenance tool not found, update not started");
}

bool updatePending()
{
    return g_updatePending;
}

} // namespace AppUpdater
