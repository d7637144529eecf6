#pragma once

// The database headers name members `signals`, which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include "core/databases/DatabaseSnapshot.h"
#pragma pop_macro("signals")
#include "core/filters/FilterExpression.h"
#include "core/hardware/CanBusHealth.h"
#include "core/projects/DiagnosticsConfig.h"
#include "core/projects/ProjectSectionRecords.h"
#include "gui/mainwindow/BusAlerts.h"
#include "gui/mainwindow/FileDialogs.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QDockWidget;
class QScreen;
class QSettings;
class QTabWidget;
class QTimer;
class TransmitQueue;

namespace Drivers {
class BaseMessage;
class DiagBackend;
}
namespace Infrastructure::Cloud {
class CloudSession;
struct CloudError;
}
namespace Core::Assistant {
class ScriptAssistantSession;
}
namespace Core::Diagnostics {
struct FirmwareVersion;
}
namespace Infrastructure::Events {
class EventRelay;
class MessageReceivedEvent;
}
namespace Core::Bus {
class Message;
}
namespace Core::Models {
class Project;
}
namespace Core::Hardware {
class HardwareHub;
class HardwareSession;
struct ConnectedDevice;
}
namespace Core::Managers {
class DecoderDatabaseFeed;
class FilterEngine;
}
namespace Core::Scripting {
class OrchestrationEngine;
class PlatformApi;
class ScriptHost;
class SignalDecoder;
}
namespace Core::Services {
class ApplicationService;
struct DecodedFrame;
class LogRecorder;
class MessageService;
}
namespace GUI::Widgets {
class CloudProjectsPanel;
class CustomTitleBar;
class DevicePanel;
class DiagnosticsPanel;
class FiltersPanel;
class FlashPanel;
class MessagePanel;
class MessageSenderWidget;
class ProjectExplorer;
class ReplayPanel;
class ScriptAssistantPanel;
class ScriptPanel;
class StatusBarWidget;
struct ChannelConfig;
struct DeviceInfo;
}

namespace GUI::MainWindow {

class CloudProjectSync;
class ScriptController;
class TabManager;

// The application shell: title bar, the tab area with the fixed Messages page, the project
// explorer and cloud docks, the status bar, and the workspace services (hardware hub and session,
// transmit queue, platform operations, rule engine, signal decoder, message service).
//
// GUI thread only, except the transmit queue's callbacks (worker thread: the send callback reads
// m_hub, which is set before anything can be queued) and the event-bus handlers, which run on the
// publishing threads and only hand the frame to the EventRelay. The relay is detached when the
// window starts closing and again in its destructor, before the handlers are unsubscribed, so no
// publisher posts to a window that is going away.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void setApplicationService(std::shared_ptr<Core::Services::ApplicationService> service);
    bool initialize();

    // How long a passing status message stays.
    static constexpr int kStatusTimeoutMs = 3000;
    void showStatusMessage(const QString& text, int timeoutMs);
    std::shared_ptr<Drivers::BaseMessage> toBaseMessage(const Core::Bus::Message& message) const;

    Q_INVOKABLE bool openProjectFromPath(const QString& path);
    Q_INVOKABLE bool saveProjectToPath(const QString& path);

public slots:
    // Callable from any thread: shows the hardware error box on the window's thread.
    void onErrorOccurred(std::string error);

private slots:
    void onConnectButtonClicked();
    void onHardwareConfigClicked();
    void onDisconnectButtonClicked();
    void onRefreshDevicesClicked();
    void onSendMessageClicked();
    void onStartReceivingClicked();
    void onStopReceivingClicked();
    void onClearMessagesClicked();
    void applyProjectConfig();
    void saveCurrentConfigToProject();
    bool onSaveProject();
    bool onSaveProjectAs();
    void onRenameProject();
    void onCloseProject();
    void restoreLastSessionOrShowEmptyState();
    void onTitleBarMinimizeRequested();
    void onTitleBarMaximizeRequested();
    void onTitleBarCloseRequested();
    void onTitleBarThemeChanged(const QString& themeName);
    void onUpdateStatus();
    void onUpdateMessageCount();
    void onUpdateMessages();
    void openConfigTab(const QString& tabType);
    void detachTab(const QString& key);
    void redockTab(const QString& key);
    void loadDatabaseFile(const QString& path);
    // Title-bar commands, theme and language; account, crash-report, usage and firmware prompts.
    void onTitleBarMenuActionTriggered(const QString& action);
    // A menu key that names a command (the UI test server refuses others).
    bool hasMenuCommand(const QString& key);
    void onTitleBarLanguageChanged(const QString& langCode);
    void onAboutClicked();
    void onHelpClicked();
    void onAccountClicked();
    void onFirmwareUpdateClicked();
    void checkPendingCrashReports();
    void askUsageStatsConsent();
    void uploadUsageStats();
    void suggestFirmwareUpdate(const QString& deviceFirmware);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class MainWindowTestAccess;

    void createWidgets();
    void setupLayout();
    void registerTabFactories();
    QString tabTitle(const QString& key) const;
    void setupConnections();
    void subscribeEvents();
    void unsubscribeEvents();
    void setupTimers();
    void restoreWindowState();
    void saveWindowState();
    bool isCaptionAt(const QPoint& point) const;
    bool confirmStopRunningScripts();
    void stopScriptsAndWait();
    void stopTransmission();
    void addDefaultDevices();
    void applyTheme(const QString& theme);
    void onProjectOpened();
    void onProjectClosed();
    // The open project's name in the explorer and the window title, in the current language.
    void retranslateProjectName();
    void showWindowTitle(const QString& title);
    // The connected device and its channels under Hardware in the explorer, or nothing.
    void showHardwareInExplorer();
    void onNewProject();
    void onOpenProject();
    void onOpenRecentProject(const QString& path);
    // The menu's commands by their untranslated keys, and their shortcuts on the window.
    void setupMenuCommands();
    void onMenuAction(const QString& key);
    // Whether `key` names a command; runs it when `run` is set.
    bool menuCommand(const QString& key, bool run);
    // The save question before a command that leaves the project; true when the command goes on.
    bool askToSaveChanges(const QString& text);
    // The error boxes of a failed open or save: what failed, then why and what became of the file.
    // A failed open at start-up says the same in the status bar instead of a box.
    void reportOpenFailure(const QString& path, bool inBox = true);
    void reportSaveFailure(const QString& path);
    void showError(const QString& text, const QString& reason);
    // The project written to `path` (the current file, or the one a Save As chose).
    bool saveProjectFile(const QString& path, bool saveAs);
    void collectConfigInto(Core::Models::Project& project, const QString& projectPath);
    QVector<Core::Models::DatabaseRef> databaseRefs(const Core::Models::Project& project, const QString& projectPath,
                                                    const QString& droppedPath = QString()) const;
    // After the user added, removed or re-assigned a database: the project's list follows, which
    // marks it modified.
    void recordDatabaseList(const QString& droppedPath = QString());
    void removeDatabase(const QString& path);
    void onFiltersChanged(GUI::Widgets::FiltersPanel* page);
    // After a page's edit: the open project takes the sections that now differ from it, which marks
    // it modified, so closing or replacing it asks to save instead of dropping the edit.
    void keepPageEditsInProject();
    // True while a project's sections are spread over the pages: what they report then is the
    // project's own, in part still the previous project's.
    bool m_applyingProject = false;
    void onAddDatabase();
    void openDatabase(const QString& path);
    void refreshDatabasesPage();
    void refreshTransmitPage();
    void compileFilterExpression(const QString& text);
    // The window's filter engine, made on first use; pages only edit it.
    const std::shared_ptr<Core::Managers::FilterEngine>& filterEngine();
    void applyFiltersToEngine(const Core::Models::FilterConfig& filters);
    void onTransmitFailed();

    // Hardware connection: the Hardware page's driver becomes the session's, and every page
    // that cares hears which device and channels are open.
    void onDeviceConnected(GUI::Widgets::DevicePanel* page, const GUI::Widgets::DeviceInfo& device,
                           const QVector<GUI::Widgets::ChannelConfig>& channels);
    void onDeviceDisconnected();
    // A user's edit on the Hardware page while nothing is connected: the page's device and enabled
    // channels become what a save writes, and the project has a change.
    void onHardwarePageEdited(const GUI::Widgets::DevicePanel& page);
    void onHardwareSessionChanged();
    void applyHardwareStateToPages();
    // What a Transmit or Replay page is told of the connection, when it is created and on
    // every change.
    void applyHardwareState(GUI::Widgets::MessageSenderWidget* page) const;
    void applyHardwareState(GUI::Widgets::ReplayPanel* page) const;
    // The session's device while connected, else an empty record.
    Core::Hardware::ConnectedDevice connectedDevice() const;
    void updateDiagnosticsBackend(const QString& vendorKey);
    void pushDiagnosticsBackend();
    void pushDiagnosticsBackend(GUI::Widgets::DiagnosticsPanel* page) const;
    static QVector<Core::Models::HardwareConnectionConfig> buildHardwareConnections(
        const GUI::Widgets::DeviceInfo& device, const QVector<GUI::Widgets::ChannelConfig>& channels);
    void onMessageSendRequested(const Core::Bus::Message& message);
    bool sendToQueue(const std::shared_ptr<Drivers::BaseMessage>& frame);
    // For the paced sender threads (cyclic rows, sequences, replay): sends at once on that
    // thread when the queue is idle, so a due frame does not wait for the queue's worker. From
    // the GUI thread it queues, as sendToQueue does.
    bool sendFromSenderThread(const std::shared_ptr<Drivers::BaseMessage>& frame);
    void showSendHint();

    void handleHardwareFrame(const std::shared_ptr<Drivers::BaseMessage>& frame,
                             std::shared_ptr<const Core::Services::DecodedFrame> decoded = nullptr);
    void handleReceivedMessage(const Infrastructure::Events::MessageReceivedEvent& event);
    void showFrame(Core::Bus::Message&& message,
                   std::shared_ptr<const Core::Services::DecodedFrame> decoded = nullptr);
    void updateBusHealthStatus();

    // Title bar, theme, language and the cloud, crash-report, usage and firmware prompts.
    // The menus' shortcuts belong to the window, so that they work while no menu is open, also
    // from a page's own window; the title bar builds its menus anew on every language change, so
    // they join again then.
    void joinMenuShortcuts();
    void loadWindowStyleSheet(const QString& theme);
    void connectCloudSession();
    void startTelemetryTimers();
    void uploadProjectToCloud();
    void downloadProjectFromCloud();
    void copySelectedMessages();
    void selectAllMessages();
    void clearMessagesFromMenu();
    void toggleFullScreen();
    void hideLeftDock();
    void showAllDocks();
    void openFeedback();
    void openUsageStats();
    void onCloudLoggedIn();
    void onCloudLoggedOut();
    void onLogoutAllFinished(const Infrastructure::Cloud::CloudError& error);

    // Scripts and Orchestration pages (window side in MainWindowScripts.cpp): the script host and
    // controller, the project's script list between project and controller, the explorer's
    // Scripts category, and the channels scripts may send on.
    void setUpScripts();
    void setUpAssistant();
    void openAssistant();
    void refreshAssistantCredits();
    void sendAssistantRequest(const QString& request,
                              const std::function<void(const QString&, const QString&, const QJsonValue&)>& answer);
    bool reviewAssistantProposal(const QString& code);
    void applyProjectScripts();
    void clearProjectScripts();
    void recordScriptList();
    // The orchestration engine's rules are the project's: replaced when a project is applied
    // (none for nullptr) and written back when the user edits them.
    void applyProjectRules(const Core::Models::Project* project);
    void recordRules();
    // The controller's scripts as the project file at projectPath stores them.
    QStringList scriptRefs(const QString& projectPath) const;
    void refreshExplorerScripts();
    void updateScriptChannels();
    void onScriptActivated(const QString& path);
    GUI::Widgets::ScriptPanel* openScriptPage();
    QWidget* createScriptPage();
    QWidget* createOrchestrationPage();

    QJsonObject m_flashConfig;
    GUI::Widgets::CustomTitleBar* m_titleBar = nullptr;
    Infrastructure::Cloud::CloudSession* m_cloudSession = nullptr;
    GUI::Widgets::ProjectExplorer* m_projectExplorer = nullptr;
    GUI::Widgets::CloudProjectsPanel* m_cloudProjectsPanel = nullptr;
    GUI::Widgets::MessagePanel* m_messagePanel = nullptr;
    GUI::Widgets::StatusBarWidget* m_statusBar = nullptr;
    std::shared_ptr<Core::Services::ApplicationService> m_appService;
    std::shared_ptr<Core::Services::MessageService> m_messageService;
    std::shared_ptr<Core::Managers::FilterEngine> m_filterEngine;
    std::shared_ptr<Core::Services::LogRecorder> m_logRecorder;
    Core::Hardware::CanBusHealth m_busHealth = Core::Hardware::CanBusHealth::initial();
    bool m_loggingActive = false;
    QTimer* m_statusTimer = nullptr;
    QTimer* m_busHealthTimer = nullptr;
    QTimer* m_messagesTimer = nullptr;
    bool m_initialized = false;
    Core::Models::DiagnosticsConfig m_diagnosticsConfig;
    Core::Models::LoggingConfig m_loggingConfig;
    uint64_t m_totalFrames = 0;
    uint64_t m_txFrames = 0;
    std::shared_ptr<Core::Hardware::HardwareHub> m_hub;
    DeviceAlertTracker m_deviceAlerts;
    std::shared_ptr<Core::Scripting::PlatformApi> m_platformApi;
    std::shared_ptr<Core::Scripting::OrchestrationEngine> m_orchestration;
    std::shared_ptr<Core::Scripting::SignalDecoder> m_signalDecoder;
    ScriptController* m_scriptController = nullptr;
    std::unique_ptr<TransmitQueue> m_transmitQueue;
    int64_t m_lastSendFailureMs = 0;
    // The clock of the send-failure throttle; tests put their own in its place.
    std::function<qint64()> m_nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    std::shared_ptr<Drivers::DiagBackend> m_diagBackend;
    QString m_diagUnavailableText;
    std::unique_ptr<Core::Hardware::HardwareSession> m_hardwareSession;
    QVector<Core::Models::HardwareConnectionConfig> m_hardwareConfig;
    // What a save writes and a new Hardware page shows while nothing is connected: the last
    // connection made or page edit since the project was applied, else the project's own section.
    QVector<Core::Models::HardwareConnectionConfig> m_lastHardware;
    Core::Models::FilterConfig m_filterConfig;
    Core::Models::FilterConfig m_projectFilters;
    Core::Models::TransmitConfig m_transmitConfig;
    Core::Models::TransmitConfig m_projectTransmit;
    FilterExpression m_filterExpression;
    QScreen* m_currentScreen = nullptr;
    QSettings* m_settings = nullptr;
    QString m_currentTheme;
    QString m_currentLanguage;
    QDockWidget* m_explorerDock = nullptr;
    QDockWidget* m_assistantDock = nullptr;
    bool m_assistantPlaced = false;  // the assistant was opened once, floating, and is now where the user keeps it
    GUI::Widgets::ScriptAssistantPanel* m_assistantPanel = nullptr;
    Core::Assistant::ScriptAssistantSession* m_assistantSession = nullptr;
    QDockWidget* m_cloudDock = nullptr;
    QTabWidget* m_centerTabs = nullptr;
    CloudProjectSync* m_cloudSync = nullptr;
    TabManager* m_tabManager = nullptr;

    FileDialogs m_fileDialogs;
    // The project's DBC databases as the signal decoder reads them on the receive threads.
    std::unique_ptr<Core::Managers::DecoderDatabaseFeed> m_decoderFeed;
    std::shared_ptr<Infrastructure::Events::EventRelay> m_relay;
    std::string m_messageReceivedHandlerId;
    std::string m_rxFrameHandlerId;

    // Title bar, theme, language and prompts: where the program's firmware packages are looked
    // for (the firmware dialog's own search when empty; tests give a folder of their own).
    std::function<bool(QString*, Core::Diagnostics::FirmwareVersion*)> m_findBundledFirmware;

    // Scripts page: the host of the script processes; the controller above is its model.
    Core::Scripting::ScriptHost* m_scriptHost = nullptr;

    // Flash page: made by its tab factory, handed the diagnostics back-end with the Diagnostics
    // page and the project's flash section when a project is applied.
    QWidget* createFlashPage();
    void pushFlashBackend() const;
    void applyFlashConfig() const;
};

} // namespace GUI::MainWindow
