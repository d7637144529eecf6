#include "gui/util/AppUpdater.h"

#include "gui/dialogs/MessageDialog.h"
#include "gui/util/GuiLog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace GUI::Util::AppUpdater {

namespace {

bool g_updatePending = false;
CheckSeam g_seam;

QString text(const char* source)
{
    return QCoreApplication::translate("AppUpdater", source);
}

using GUI::Util::logError;
using GUI::Util::logInfo;

QString installerToolPath()
{
    const QString path = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../maintenancetool.exe");
    return QFile::exists(path) ? QDir::toNativeSeparators(path) : QString();
}

// Closes the visible main window and quits, leaving the update pending for launchPendingUpdate;
// a window that refuses to close (the user cancelled at its save question) keeps the program running.
void shutDownForUpdate()
{
    QMainWindow* mainWindow = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* candidate = qobject_cast<QMainWindow*>(widget);
        if (candidate != nullptr && candidate->isVisible()) {
            mainWindow = candidate;
            break;
        }
    }
    g_updatePending = true;
    if (mainWindow != nullptr && !mainWindow->close()) {
        g_updatePending = false;
        logInfo("Update: closing the main window was cancelled, update not started");
        return;
    }
    logInfo("Update: main window closed, update tool will start after shutdown");
    QCoreApplication::quit();
}

} // namespace

QString maintenanceToolPath()
{
    return g_seam.toolPath ? g_seam.toolPath() : installerToolPath();
}

void checkForUpdates(QWidget* context, std::function<void(CheckResult)> callback)
{
    const QString tool = maintenanceToolPath();
    if (tool.isEmpty()) {
        logInfo("Update check skipped: maintenancetool not found (dev/portable mode)");
        if (callback)
            callback(CheckFailed);
        return;
    }

    auto* process = new QProcess(QCoreApplication::instance());
    const QPointer<QWidget> guard(context);
    const auto finished = std::make_shared<bool>(false);
    // The first result wins; the process is released exactly once, whether or not the caller is
    // still there to hear the result.
    const auto finish = [process, guard, finished, callback = std::move(callback)](CheckResult result) {
        if (*finished)
            return;
        *finished = true;
        process->deleteLater();
        if (guard && callback)
            callback(result);
    };

    // Every handler is bound to the process, so none runs once it has been deleted.
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
                     [process, finish](int exitCode, QProcess::ExitStatus status) {
                         const bool found = QString::fromUtf8(process->readAllStandardOutput())
                                                .contains(QLatin1String("<update "));
                         logInfo(QStringLiteral("Update check finished: exit code %1, %2")
                                     .arg(exitCode)
                                     .arg(found ? QStringLiteral("update available") : QStringLiteral("no update")));
                         if (status == QProcess::NormalExit && exitCode == 0)
                             finish(found ? UpdateAvailable : NoUpdate);
                         else
                             finish(CheckFailed);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [finish](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        logInfo("Update check: failed to start maintenancetool");
        finish(CheckFailed);
    });
    QTimer::singleShot(g_seam.timeoutMs, process, [process, finish] {
        logInfo("Update check timed out");
        finish(CheckFailed);
        process->kill();
    });
    process->start(tool, {QStringLiteral("--checkupdates")}, QIODevice::ReadWrite);
}

bool promptAndScheduleUpdate(QWidget* parent)
{
    using GUI::Dialogs::MessageDialog;
    const int answer = MessageDialog::question(
        parent, text("Update Available"),
        text("A new version is available.\nTarvoStudio needs to close while updating and will reopen when the "
             "update tool is closed.\n\nUpdate now?"),
        MessageDialog::Yes | MessageDialog::No, MessageDialog::Yes, MessageDialog::Question);
    if (answer != MessageDialog::Yes)
        return false;
    // After the question has closed and the caller has returned.
    QTimer::singleShot(0, QCoreApplication::instance(), shutDownForUpdate);
    return true;
}

void launchPendingUpdate()
{
    if (!g_updatePending)
        return;
    g_updatePending = false;
    if (maintenanceToolPath().isEmpty()) {
        logError("Update: maintenancetool not found at shutdown, update not started");
        return;
    }
    // The installer's update mode is relaunched through the Windows command interpreter, which
    // waits for the tool and starts the program again. No other system has that tool, so the
    // update cannot be started here.
    logError("Update: failed to start the update tool");
}

bool updatePending()
{
    return g_updatePending;
}

void scheduleStartupCheck(QWidget* mainWindow, int delayMs)
{
    const QPointer<QWidget> window(mainWindow);
    QTimer::singleShot(delayMs, mainWindow, [window] {
        if (maintenanceToolPath().isEmpty()) {
            logInfo("Auto update check skipped: maintenancetool not found (dev/portable mode)");
            return;
        }
        checkForUpdates(window, [window](CheckResult result) {
            if (result == UpdateAvailable && window)
                promptAndScheduleUpdate(window);
        });
    });
}

void setCheckSeam(CheckSeam seam)
{
    g_seam = std::move(seam);
}

void resetCheckSeam()
{
    g_seam = CheckSeam();
}

} // namespace GUI::Util::AppUpdater
