/*
 * Gives tests and benchmarks reach into a main window's members and handlers. Each static function
 * either returns a reference or shared pointer to one of the window's parts, or calls one of its
 * handlers as the menu, title bar or start-up would. Several setters replace the window's seams:
 * the clock, the file choosers, the firmware finder, the filter engine, the script controller and
 * the log recorder. The functions keep no state of their own, so every reference they return is
 * valid only while the window and that part exist.
 */
#pragma once

#include <QObject>

// The database headers name members `signals`, which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include "core/filters/FilterEngine.h"
#include "core/hardware/FrameEvents.h"
#include "core/hardware/HardwareHub.h"
#include "core/hardware/HardwareSession.h"
#include "core/hardware/TransmitQueue.h"
#include "core/logfiles/LogRecorder.h"
#include "core/scripting/PlatformApi.h"
#include "core/services/ApplicationService.h"
#pragma pop_macro("signals")

#include "core/diagnostics/FirmwarePackage.h"
#include "gui/mainwindow/MainWindow.h"
#include "gui/mainwindow/ScriptController.h"
#include "gui/mainwindow/TabManager.h"
#include "gui/widgets/CustomTitleBar.h"
#include "gui/widgets/MessagePanel.h"
#include "gui/widgets/ProjectExplorer.h"
#include "gui/widgets/ScriptAssistantPanel.h"
#include "gui/widgets/StatusBarWidget.h"
#include "infrastructure/events/EventBus.h"

#include <QDockWidget>
#include <QTabWidget>

#include <QStringList>

#include <functional>
#include <memory>

namespace GUI::MainWindow {

// What tests and benchmarks look at and put inside the main window.
class MainWindowTestAccess {
public:
    // The bus is fetched through the application service, so m_appService must be set. The
    // returned shared pointer keeps the bus alive for as long as the test holds it.
    static std::shared_ptr<Infrastructure::Events::EventBus> bus(MainWindow& window)
    {
        return window.m_appService->getEventBus();
    }
    static std::shared_ptr<Core::Hardware::HardwareHub> hub(MainWindow& window) { return window.m_hub; }
    // Accessors like this dereference the window's member pointer without a check, so the part
    // must already be built when they are called.
    static GUI::Widgets::MessagePanel& panel(MainWindow& window) { return *window.m_messagePanel; }
    static QTabWidget& tabs(MainWindow& window) { return *window.m_centerTabs; }
    static uint64_t totalFrames(const MainWindow& window) { return window.m_totalFrames; }
    static uint64_t txFrames(const MainWindow& window) { return window.m_txFrames; }
    static const Core::Hardware::CanBusHealth& health(const MainWindow& window) { return window.m_busHealth; }
    static void loadDatabase(MainWindow& window, const QString& path) { window.loadDatabaseFile(path); }
    static QWidget* openTab(MainWindow& window, const QString& key) { return window.m_tabManager->openTab(key); }
    static std::shared_ptr<Core::Managers::FilterEngine> filterEngine(const MainWindow& window)
    {
        return window.m_filterEngine;
    }
    static void setFilterEngine(MainWindow& window, std::shared_ptr<Core::Managers::FilterEngine> engine)
    {
        // The engine is moved in, so the window drops its previous engine here; anyone still
        // holding a copy of the old one keeps it alive.
        window.m_filterEngine = std::move(engine);
    }
    static Core::Hardware::HardwareSession& session(MainWindow& window) { return *window.m_hardwareSession; }
    static GUI::Widgets::ProjectExplorer& explorer(MainWindow& window) { return *window.m_projectExplorer; }
    static GUI::Widgets::StatusBarWidget& statusBar(MainWindow& window) { return *window.m_statusBar; }
    static const QVector<Core::Models::HardwareConnectionConfig>& hardwareConfig(const MainWindow& window)
    {
        return window.m_hardwareConfig;
    }
    static QWidget* findTab(MainWindow& window, const QString& key) { return window.m_tabManager->findTab(key); }
    static void closeTab(MainWindow& window, const QString& key)
    {
        QTabWidget& tabs = *window.m_centerTabs;
        // Emits the tab widget's close request for the tab's index rather than removing the tab.
        // The close then runs through whatever is connected to tabCloseRequested, as it does when
        // the tab's close button is clicked.
        emit tabs.tabCloseRequested(tabs.indexOf(window.m_tabManager->findTab(key)));
    }
    // The clock the send-failure box is throttled by.
    static void setClock(MainWindow& window, std::function<qint64()> nowMs) { window.m_nowMs = std::move(nowMs); }
    static void queueFrame(MainWindow& window, std::shared_ptr<Drivers::BaseMessage> frame)
    {
        // Pushes straight onto the transmit queue, so the window's own send handlers are not
        // involved; the queue shares ownership of the frame.
        window.m_transmitQueue->push(std::move(frame));
    }
    static void newProject(MainWindow& window) { window.onNewProject(); }
    // The project commands as the menu runs them, by their keys ("Save Project", ...).
    static void menu(MainWindow& window, const QString& key) { window.onTitleBarMenuActionTriggered(key); }
    static void openRecent(MainWindow& window, const QString& path) { window.onOpenRecentProject(path); }
    // What the window does at start-up with the project open at the last exit.
    static void reopenLastProject(MainWindow& window) { window.restoreLastSessionOrShowEmptyState(); }
    // Every file chooser answers with the next path of the list (empty: cancelled) and notes its caption.
    static void answerFileDialogs(MainWindow& window, std::shared_ptr<QStringList> paths,
                                  std::shared_ptr<QStringList> captions)
    {
        // Both choosers share this one lambda and the same two lists, so open and save dialogs
        // consume paths and append captions in call order. Example: with paths {a, b} and three
        // dialogs, the answers are a, b and then an empty string, and captions ends with three
        // entries.
        auto choose = [paths, captions](QWidget*, const QString& caption, const QString&, const QString&) {
            captions->append(caption);
            return paths->isEmpty() ? QString() : paths->takeFirst();
        };
        window.m_fileDialogs.openFile = choose;
        window.m_fileDialogs.saveFile = choose;
    }
    static const Core::Models::FilterConfig& filterConfig(const MainWindow& window) { return window.m_filterConfig; }
    static void removeDatabase(MainWindow& window, const QString& path) { window.removeDatabase(path); }
    static QString tabTitle(const MainWindow& window, const QString& key) { return window.tabTitle(key); }
    static void detach(MainWindow& window, const QString& key) { window.detachTab(key); }
    static void redock(MainWindow& window, const QString& key) { window.redockTab(key); }
    static TabManager& tabManager(MainWindow& window) { return *window.m_tabManager; }
    static void stopTransmission(MainWindow& window) { window.stopTransmission(); }
    static void restoreWindowState(MainWindow& window) { window.restoreWindowState(); }
    static void saveWindowState(MainWindow& window) { window.saveWindowState(); }
    static bool isCaptionAt(const MainWindow& window, const QPoint& point) { return window.isCaptionAt(point); }
    static GUI::Widgets::CustomTitleBar& titleBar(MainWindow& window) { return *window.m_titleBar; }
    static void setScriptController(MainWindow& window, ScriptController* controller)
    {
        // Stores the raw pointer without taking ownership, so the test must keep the controller
        // alive while the window can still reach it.
        window.m_scriptController = controller;
    }
    static ScriptController* scriptController(MainWindow& window) { return window.m_scriptController; }
    static QDockWidget& explorerDock(MainWindow& window) { return *window.m_explorerDock; }
    static TransmitQueue& transmitQueue(MainWindow& window) { return *window.m_transmitQueue; }
    // Title bar, theme, language and prompts.
    static void applyTheme(MainWindow& window, const QString& name) { window.applyTheme(name); }
    static QString currentTheme(const MainWindow& window) { return window.m_currentTheme; }
    static QString currentLanguage(const MainWindow& window) { return window.m_currentLanguage; }
    static void chooseLanguage(MainWindow& window, const QString& code) { window.onTitleBarLanguageChanged(code); }
    static void maximizeButton(MainWindow& window) { window.onTitleBarMaximizeRequested(); }
    static void minimizeButton(MainWindow& window) { window.onTitleBarMinimizeRequested(); }
    static QDockWidget& cloudDock(MainWindow& window) { return *window.m_cloudDock; }
    static QDockWidget& assistantDock(MainWindow& window) { return *window.m_assistantDock; }
    static void openAssistant(MainWindow& window) { window.openAssistant(); }
    static GUI::Widgets::ScriptAssistantPanel& assistantPanel(MainWindow& window)
    {
        return *window.m_assistantPanel;
    }
    static Infrastructure::Cloud::CloudSession& cloudSession(MainWindow& window) { return *window.m_cloudSession; }
    static Core::Assistant::ScriptAssistantSession& assistantSession(MainWindow& window)
    {
        return *window.m_assistantSession;
    }
    static void checkCrashReports(MainWindow& window) { window.checkPendingCrashReports(); }
    static void askUsageConsent(MainWindow& window) { window.askUsageStatsConsent(); }
    static void uploadUsage(MainWindow& window) { window.uploadUsageStats(); }
    static void suggestFirmware(MainWindow& window, const QString& version) { window.suggestFirmwareUpdate(version); }
    // Firmware packages are looked for in this folder instead of the one beside the program.
    static void useFirmwareFolder(MainWindow& window, const QString& folder)
    {
        // The folder is copied into the lambda, so it outlives the caller's argument. The path and
        // version out-parameters are filled by findNewestFirmwarePackage for that folder.
        window.m_findBundledFirmware = [folder](QString* path, Core::Diagnostics::FirmwareVersion* version) {
            return Core::Diagnostics::findNewestFirmwarePackage(folder, path, version);
        };
    }
    static std::shared_ptr<Core::Scripting::PlatformApi> platformApi(MainWindow& window) { return window.m_platformApi; }
    static void setRecorder(MainWindow& window, std::shared_ptr<Core::Services::LogRecorder> recorder)
    {
        // Sets m_loggingActive together with the recorder, so the window is in its logging state
        // without the test having to start logging through the window.
        window.m_logRecorder = std::move(recorder);
        window.m_loggingActive = true;
    }
};

} // namespace GUI::MainWindow
