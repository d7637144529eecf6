// The main window's frame and state: the native frame and its caption test, language and
// window-state changes, the screen it is on, its size, place, maximised state and theme in the
// user's settings, and closing in order: the save question, scripts, floating pages, every
// transmission, the window state, then the services.

#include "gui/mainwindow/MainWindow.h"

#pragma push_macro("signals")
#undef signals
#include "core/hardware/HardwareHub.h"
#include "core/hardware/TransmitQueue.h"
#include "core/services/ApplicationService.h"
#include "core/services/MessageService.h"
#pragma pop_macro("signals")
#include "core/projects/ProjectManager.h"
#include "gui/dialogs/MessageDialog.h"
#include "gui/mainwindow/ScriptController.h"
#include "gui/mainwindow/PageLookup.h"
#include "gui/mainwindow/TabManager.h"
#include "gui/mainwindow/WindowPlacement.h"
#include "gui/util/native_frame/NativeFrame.h"
#include "gui/widgets/CustomTitleBar.h"
#include "gui/widgets/MessagePanel.h"
#include "gui/widgets/MessageSenderWidget.h"
#include "gui/widgets/ReplayPanel.h"
#include "infrastructure/logging/LogManager.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QThread>
#include <QTimer>

namespace GUI::MainWindow {

namespace {

// Closing waits this long for scripts to end after asking them to stop.
constexpr qint64 kScriptStopWaitMs = 4000;

QList<QRect> screenAreas()
{
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

} // namespace

// --- frame --------------------------------------------------------------------------------------

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    GUI::Util::enableNativeFrame(this, true, true, [this](const QPoint& point) { return isCaptionAt(point); });
}

bool MainWindow::nativeEvent(const QByteArray& eventType, void* message, long* result)
{
    if (GUI::Util::handleNativeFrameEvent(this, message, result,
                                          [this](const QPoint& point) { return isCaptionAt(point); }))
        return true;
    return QMainWindow::nativeEvent(eventType, message, result);
}

bool MainWindow::isCaptionAt(const QPoint& point) const
{
    if (m_titleBar == nullptr)
        return false;
    const QPoint inBar = m_titleBar->mapFrom(this, point);
    if (!m_titleBar->rect().contains(inBar))
        return false;
    QWidget* child = m_titleBar->childAt(inBar);
    return child == nullptr || qobject_cast<QLabel*>(child) != nullptr;
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        if (m_tabManager != nullptr) {
            m_tabManager->setFixedTitle(m_messagePanel, tr("Messages"));
            m_tabManager->retranslate(tr("Close"));
        }
        if (m_explorerDock != nullptr)
            m_explorerDock->setWindowTitle(tr("Project Explorer"));
        if (m_cloudDock != nullptr)
            m_cloudDock->setWindowTitle(tr("Cloud Projects"));
        if (m_assistantDock != nullptr)
            m_assistantDock->setWindowTitle(tr("AI Assistant"));
        if (m_projectExplorer != nullptr) {
            retranslateProjectName();
            showHardwareInExplorer();
        }
        // The title bar builds its menus anew after this window's own texts; their shortcuts join
        // once it has.
        QTimer::singleShot(0, this, [this] { joinMenuShortcuts(); });
    } else if (event->type() == QEvent::WindowStateChange) {
        if (m_titleBar != nullptr)
            m_titleBar->updateMaximizeButton(isMaximized() || isFullScreen());
        setContentsMargins(GUI::Util::nativeFrameMargins(this));
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const Qt::WindowStates before = change->oldState();
        auto& log = LogManager::getInstance();
        if (bool(before & Qt::WindowMaximized) != isMaximized()) {
            if (isMaximized()) {
                if (QScreen* screen = QGuiApplication::screenAt(geometry().center())) {
                    m_currentScreen = screen;
                    log.debug("Window maximized on screen: " + screen->name().toStdString());
                }
            } else {
                log.debug("Window restored from maximized state");
            }
        }
        if (bool(before & Qt::WindowFullScreen) != isFullScreen())
            log.debug(isFullScreen() ? "Window entered fullscreen mode" : "Window exited fullscreen mode");
    }
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (isMaximized())
        return;
    QScreen* screen = QGuiApplication::screenAt(geometry().center());
    if (screen != nullptr && screen != m_currentScreen) {
        m_currentScreen = screen;
        LogManager::getInstance().debug("Window moved to screen: " + screen->name().toStdString());
    }
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (m_settings != nullptr)
        m_settings->setValue(QStringLiteral("windowSize"), size());
    setContentsMargins(GUI::Util::nativeFrameMargins(this));
}

// --- saved state --------------------------------------------------------------------------------

void MainWindow::restoreWindowState()
{
    if (m_settings == nullptr)
        return;
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect primaryArea = primary != nullptr ? primary->availableGeometry() : QRect();
    if (m_settings->value(QStringLiteral("windowMaximized"), false).toBool()) {
        resize(firstWindowGeometry(primaryArea, minimumSize()).size());
        QTimer::singleShot(100, this, [this] {
            showMaximized();
            if (m_titleBar != nullptr)
                m_titleBar->updateMaximizeButton(true);
        });
    } else {
        bool tooLarge = false;
        // A rectangle no screen shows enough of (its screen is gone) keeps the centred place: a
        // frameless window there could not be reached.
        const std::optional<QRect> rect = restoredWindowGeometry(
            m_settings->value(QStringLiteral("geometry")).toRect(), primaryArea, screenAreas(), &tooLarge);
        if (tooLarge)
            LogManager::getInstance().debug("Saved geometry too large, using default size");
        if (rect)
            setGeometry(*rect);
    }
    applyTheme(m_settings->value(QStringLiteral("theme"), QStringLiteral("light")).toString());
}

void MainWindow::saveWindowState()
{
    if (m_settings == nullptr)
        return;
    m_settings->setValue(QStringLiteral("windowMaximized"), isMaximized());
    if (!isMaximized())
        m_settings->setValue(QStringLiteral("geometry"), geometry());
    m_settings->setValue(QStringLiteral("theme"), m_currentTheme);
}

// --- closing ------------------------------------------------------------------------------------

bool MainWindow::confirmStopRunningScripts()
{
    if (m_scriptController == nullptr || m_scriptController->runningCount() == 0)
        return true;
    using GUI::Dialogs::MessageDialog;
    const int running = m_scriptController->runningCount();
    return MessageDialog::question(
               this, tr("Scripts Running"),
               tr("%n script(s) are running. Continuing stops them first (each script's on_stop runs).", "", running),
               MessageDialog::Ok | MessageDialog::Cancel, MessageDialog::Cancel, MessageDialog::Question)
           == MessageDialog::Ok;
}

void MainWindow::stopScriptsAndWait()
{
    if (m_scriptController == nullptr || m_scriptController->runningCount() == 0)
        return;
    m_scriptController->stopAll();
    QElapsedTimer waited;
    waited.start();
    while (m_scriptController->runningCount() > 0) {
        if (waited.elapsed() >= kScriptStopWaitMs)
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

// Everything that sends stops before the hub lets the driver go: cyclic sending and sequences,
// a replay of either kind (a replay to the view publishes on the bus the services are about to
// shut down), then the queue.
void MainWindow::stopTransmission()
{
    if (auto* transmit = pageOf<GUI::Widgets::MessageSenderWidget>(m_tabManager, "Transmit")) {
        transmit->stopCyclic();
        transmit->stopSequence();
    }
    if (auto* replay = pageOf<GUI::Widgets::ReplayPanel>(m_tabManager, "Replay")) {
        replay->abortSendToBus(QString());
        replay->stopReplay();
    }
    if (m_transmitQueue)
        m_transmitQueue->stop();
    if (m_hub)
        m_hub->disconnect();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    auto& projects = Core::Managers::ProjectManager::instance();
    if (projects.hasProject() && projects.isModified()) {
        using GUI::Dialogs::MessageDialog;
        const int answer = MessageDialog::question(
            this, tr("Save Changes?"),
            tr("The current project has unsaved changes. Do you want to save before exiting?"),
            MessageDialog::Save | MessageDialog::Discard | MessageDialog::Cancel, MessageDialog::NoButton,
            MessageDialog::Question);
        // Save asks for a file when the project has none, and a failed save has said why.
        if (answer == MessageDialog::Cancel || (answer == MessageDialog::Save && !onSaveProject())
            || (answer != MessageDialog::Save && answer != MessageDialog::Discard)) {
            event->ignore();
            return;
        }
    }
    if (!confirmStopRunningScripts()) {
        event->ignore();
        return;
    }
    stopScriptsAndWait();
    // From here on the window closes: publishers stop reaching it before anything is torn down.
    unsubscribeEvents();
    if (m_tabManager != nullptr)
        m_tabManager->dockAll();
    stopTransmission();
    saveWindowState();
    if (m_messageService)
        m_messageService->stop();
    if (m_appService)
        m_appService->shutdown();
    event->accept();
}

} // namespace GUI::MainWindow
