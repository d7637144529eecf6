/*
 * Builds the main window and connects its parts. The constructor sets up the widgets, docks, cloud
 * panel, cloud sync, usage counting and transmit queue; initialize() must follow to create the
 * application service, hardware hub, hardware session, scripting and decoding services, and then
 * subscribe to the event bus. Bus events are copied and posted through the shared relay, then
 * numbered, logged, filtered and shown in the message panel. Timers refresh frame counts, device
 * alerts, bus health and logging state. The destructor tears down in a fixed order, with
 * subscribers going before the hub they use.
 */
#include "gui/mainwindow/MainWindow.h"

#pragma push_macro("signals")
#undef signals
#include "core/bus/Device.h"
#include "core/filters/FilterEngine.h"
#include "core/hardware/FrameEvents.h"
#include "core/hardware/HardwareHub.h"
#include "core/hardware/HardwareSession.h"
#include "core/hardware/TransmitQueue.h"
#include "core/logfiles/LogRecorder.h"
#include "core/projects/Project.h"
#include "core/projects/ProjectPaths.h"
#include "core/scripting/OrchestrationEngine.h"
#include "core/scripting/PlatformApi.h"
#include "core/databases/SignalDecoder.h"
#include "core/services/ApplicationService.h"
#include "core/services/MessageService.h"
#pragma pop_macro("signals")
#include "core/projects/DecoderDatabaseFeed.h"
#include "core/projects/ProjectManager.h"
#include "drivers/interface/BaseMessage.h"
#include "gui/dialogs/MessageDialog.h"
#include "gui/mainwindow/CloudProjectSync.h"
#include "gui/mainwindow/HardwareConnection.h"
#include "infrastructure/config/UserSettings.h"
#include "infrastructure/events/EventRelay.h"
#include "gui/mainwindow/ReceivedFrames.h"
#include "gui/mainwindow/ScriptController.h"
#include "gui/mainwindow/TabManager.h"
#include "gui/mainwindow/WindowPlacement.h"
#include "gui/util/GuiLog.h"
#include "gui/util/I18nManager.h"
#include "gui/util/ThemeManager.h"
#include "gui/util/UiScale.h"
#include "gui/util/UsageClickTracker.h"
#include "gui/widgets/CloudProjectsPanel.h"
#include "gui/widgets/CustomTitleBar.h"
#include "gui/widgets/DatabasesPanel.h"
#include "gui/widgets/DevicePanel.h"
#include "gui/widgets/DiagnosticsPanel.h"
#include "gui/widgets/MessageSenderWidget.h"
#include "gui/widgets/ReplayPanel.h"
#include "gui/widgets/FiltersPanel.h"
#include "gui/widgets/MessagePanel.h"
#include "gui/widgets/ProjectExplorer.h"
#include "gui/widgets/StatusBarWidget.h"
#include "infrastructure/cloud/CloudSession.h"
#include "infrastructure/cloud/UsageStats.h"
#include "infrastructure/events/EventBus.h"
#include "infrastructure/events/Events.h"
#include "infrastructure/logging/LogManager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>


namespace GUI::MainWindow {

namespace {

// Where the cloud service is when the settings do not say; a deployment sets "cloud/baseUrl".
const QString kDefaultCloudAddress = QStringLiteral("https://cloud.tarvostudio.com");

// Capacity handed to the transmit queue, and history capacity handed to the platform API.
constexpr size_t kTransmitQueueCapacity = 1024;
constexpr size_t kPlatformHistoryCapacity = 4096;
// Period of onUpdateStatus (bus health line and logging flush).
constexpr int kStatusIntervalMs = 1000;
// Period of onUpdateMessageCount (frame counters and device alerts).
constexpr int kBusHealthIntervalMs = 500;
constexpr int kMessagesIntervalMs = 100;

using GUI::Util::logInfo;

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), m_currentTheme(QStringLiteral("light")), m_currentLanguage(QStringLiteral("en_US")),
      m_relay(std::make_shared<Infrastructure::Events::EventRelay>(this))
{
    setWindowTitle(tr("Tarvo Studio - Professional CAN Bus Analyzer"));
    // Replaces the en_US set in the initializer with the language the I18n manager already holds.
    m_currentLanguage = I18nManager::instance().currentLanguage();

    // Frameless: the custom title bar installed by createWidgets draws the caption and window
    // buttons.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QScreen* screen = QGuiApplication::primaryScreen();
    m_currentScreen = screen;
    // With no primary screen the area is an empty rect, which is what windowMinimumSize and
    // firstWindowGeometry then receive.
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
    setMinimumSize(windowMinimumSize(QSize(GUI::Util::scaled(1200), GUI::Util::scaled(800)), area));
    setGeometry(firstWindowGeometry(area, minimumSize()));

    m_settings = new QSettings(Infrastructure::Config::userSettingsOrganization(),
                               Infrastructure::Config::userSettingsApplication(), this);

    // createWidgets must run first: setupLayout puts m_messagePanel and m_projectExplorer into the
    // tabs and dock, and creates m_explorerDock, which the cloud dock is tabbed with below.
    createWidgets();
    setupLayout();

    // The value comes from the cloud/baseUrl setting, or the built-in default when that key is
    // absent.
    const QString cloudAddress = m_settings->value(QStringLiteral("cloud/baseUrl"), kDefaultCloudAddress).toString();
    logInfo(QStringLiteral("云端地址: ") + cloudAddress);
    m_cloudSession = new Infrastructure::Cloud::CloudSession(cloudAddress, this);
    connectCloudSession();

    auto& usage = Infrastructure::Cloud::UsageStats::instance();
    usage.initialize(QCoreApplication::applicationVersion(), QString());
    usage.setLocale(m_currentLanguage);
    if (QCoreApplication::instance() != nullptr) {
        // Parented to the application object and not stored, so it lives until the application is
        // destroyed.
        new GUI::Util::UsageClickTracker(QCoreApplication::instance());
        // Counts still held in memory are flushed once, as the application is about to quit.
        connect(qApp, &QCoreApplication::aboutToQuit, this,
                [] { Infrastructure::Cloud::UsageStats::instance().flush(); });
    }
    startTelemetryTimers();

    m_cloudProjectsPanel = new GUI::Widgets::CloudProjectsPanel(m_cloudSession, this);
    m_cloudDock = new QDockWidget(tr("Cloud Projects"), this);
    m_cloudDock->setObjectName(QStringLiteral("cloudDock"));
    m_cloudDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    m_cloudDock->setWidget(m_cloudProjectsPanel);
    addDockWidget(Qt::LeftDockWidgetArea, m_cloudDock);
    // The cloud dock shares the explorer's area as a second tab, and the explorer is raised so it
    // is the tab shown first.
    tabifyDockWidget(m_explorerDock, m_cloudDock);
    m_explorerDock->raise();
    // Signing in or out changes which cloud projects the panel can list, so both reload it.
    connect(m_cloudSession, &Infrastructure::Cloud::CloudSession::loggedIn, m_cloudProjectsPanel,
            &GUI::Widgets::CloudProjectsPanel::refresh);
    connect(m_cloudSession, &Infrastructure::Cloud::CloudSession::loggedOut, m_cloudProjectsPanel,
            &GUI::Widgets::CloudProjectsPanel::refresh);

    CloudProjectSync::HostCallbacks host;
    // The cloud saves what the pages hold too, and asks for a file when the project has none.
    host.saveCurrentProject = [this] { return onSaveProject(); };
    host.openProject = [this](const QString& path) { return openProjectFromPath(path); };
    host.showStatus = [this](const QString& text, int timeoutMs) { showStatusMessage(text, timeoutMs); };
    host.showWarning = [this](const QString& title, const QString& text) {
        GUI::Dialogs::MessageDialog::warning(this, title, text);
    };
    host.showInformation = [this](const QString& title, const QString& text) {
        GUI::Dialogs::MessageDialog::information(this, title, text);
    };
    // The sync object gets the panel to reload and this window as the parent of its dialogs.
    m_cloudSync = new CloudProjectSync(m_cloudSession, m_cloudProjectsPanel, this, std::move(host), this);
    connect(m_cloudProjectsPanel, &GUI::Widgets::CloudProjectsPanel::openRequested, m_cloudSync,
            &CloudProjectSync::openCloudProject);
    connect(m_cloudProjectsPanel, &GUI::Widgets::CloudProjectsPanel::uploadRequested, m_cloudSync,
            &CloudProjectSync::uploadCloudProject);
    // The panel's signal carries the client id before the revision, while downloadLatestRevision
    // takes them the other way round; the lambda swaps them.
    connect(m_cloudProjectsPanel, &GUI::Widgets::CloudProjectsPanel::pullUpdateRequested, m_cloudSync,
            [this](qlonglong projectId, const QString& clientProjectId, qlonglong revision) {
                m_cloudSync->downloadLatestRevision(projectId, revision, clientProjectId);
            });
    connect(m_cloudProjectsPanel, &GUI::Widgets::CloudProjectsPanel::keepMineRequested, m_cloudSync,
            &CloudProjectSync::keepMyVersion);
    connect(m_cloudProjectsPanel, &GUI::Widgets::CloudProjectsPanel::renameRequested, m_cloudSync,
            &CloudProjectSync::renameFromPanel);
    connect(m_cloudProjectsPanel, &GUI::Widgets::CloudProjectsPanel::deleteRequested, m_cloudSync,
            &CloudProjectSync::deleteCloudProject);
    connect(m_cloudProjectsPanel, &GUI::Widgets::CloudProjectsPanel::loginRequested, this,
            &MainWindow::onAccountClicked);
    auto& projects = Core::Managers::ProjectManager::instance();
    // The current-project row follows each open, save and close of the project.
    for (auto signal : {&Core::Managers::ProjectManager::projectOpened, &Core::Managers::ProjectManager::projectSaved})
        connect(&projects, signal, m_cloudProjectsPanel, &GUI::Widgets::CloudProjectsPanel::refreshCurrentProjectRow);
    connect(&projects, &Core::Managers::ProjectManager::projectClosed, m_cloudProjectsPanel,
            &GUI::Widgets::CloudProjectsPanel::refreshCurrentProjectRow);
    m_cloudProjectsPanel->refresh();
    setUpAssistant();

    applyTheme(m_settings->value(QStringLiteral("theme"), QStringLiteral("light")).toString());

    // The queue sends through m_hub, which is null until initialize() runs, so frames queued
    // before then report failure. A failure is not handled on the queue's side; the relay posts
    // onTransmitFailed to the window.
    m_transmitQueue = std::make_unique<TransmitQueue>(
        [this](const std::shared_ptr<Drivers::BaseMessage>& frame) { return m_hub && m_hub->transmit(frame); },
        [relay = m_relay, this] { relay->post([this] { onTransmitFailed(); }); }, kTransmitQueueCapacity);
    // Started here, before initialize(), because the hardware session created there is handed this
    // queue.
    m_transmitQueue->start();
    // One recorder for the window's life: every frame the window receives reaches it while logging
    // runs, whether the Logging page is open or not.
    m_logRecorder = std::make_shared<Core::Services::LogRecorder>();
}

MainWindow::~MainWindow()
{
    // Bus callbacks are cut off and the relay detached first, so no posted work reaches members
    // that are about to be destroyed.
    unsubscribeEvents();
    // Docks every floating page while the window still exists, before saveWindowState records the
    // layout.
    if (m_tabManager != nullptr)
        m_tabManager->dockAll();
    // Transmission and timers stop before the services they call are released.
    stopTransmission();
    if (m_statusTimer != nullptr)
        m_statusTimer->stop();
    if (m_busHealthTimer != nullptr)
        m_busHealthTimer->stop();
    saveWindowState();
    if (m_appService)
        m_appService->shutdown();
    // The services that subscribe to the bus go before the hub they may call.
    delete m_scriptController;
    m_scriptController = nullptr;
    delete m_scriptHost;
    m_scriptHost = nullptr;
    // These services were built on m_hub and the bus, so they go before it. The hardware session
    // holds a raw pointer to the transmit queue, so it goes before the queue. The queue's send
    // callback reads m_hub, so the queue goes before the hub.
    m_orchestration.reset();
    m_signalDecoder.reset();
    m_platformApi.reset();
    m_hardwareSession.reset();
    m_transmitQueue.reset();
    m_hub.reset();
}

void MainWindow::setApplicationService(std::shared_ptr<Core::Services::ApplicationService> service)
{
    // A null service is accepted and only logged; everything that needs it checks m_appService
    // first.
    m_appService = std::move(service);
    if (m_appService)
        LogManager::getInstance().info("Application service set for main window");
    else
        LogManager::getInstance().warning("Application service is null");
}

// Returns false when the application service fails to initialize, when the message service fails
// to start, or when any step throws; m_initialized is set only after every step has run.
bool MainWindow::initialize()
{
    auto& log = LogManager::getInstance();
    try {
        log.initialize();
        m_appService = std::make_shared<Core::Services::ApplicationService>();
        // Initialized with an empty configuration path.
        if (!m_appService->initialize(std::string())) {
            log.error("Failed to initialize application service");
            return false;
        }
        const auto bus = m_appService->getEventBus();
        // Every hardware and scripting service below shares this one event bus and hub.
        m_hub = std::make_shared<Core::Hardware::HardwareHub>(bus);
        // Needs m_transmitQueue, which the constructor has already created.
        m_hardwareSession = std::make_unique<Core::Hardware::HardwareSession>(m_hub, m_transmitQueue.get());
        m_hardwareSession->setChangedCallback([this] { onHardwareSessionChanged(); });
        m_platformApi = std::make_shared<Core::Scripting::PlatformApi>(m_hub, bus, kPlatformHistoryCapacity);
        m_orchestration = std::make_shared<Core::Scripting::OrchestrationEngine>(bus, m_platformApi);
        // The decoder asks the feed for the current database on each call, so switching projects
        // needs no restart. The feed is taken as a raw pointer and must outlive m_signalDecoder.
        m_decoderFeed = std::make_unique<Core::Managers::DecoderDatabaseFeed>(
            Core::Managers::ProjectManager::instance());
        m_signalDecoder = std::make_shared<Core::Scripting::SignalDecoder>(
            bus, [feed = m_decoderFeed.get()] { return feed->current(); });
        // Started here, before subscribeEvents, so the decoder is on the bus ahead of the window's
        // frame handler.
        m_signalDecoder->start();
        m_messageService = std::make_shared<Core::Services::MessageService>(bus);
        if (!m_messageService->start()) {
            log.error("Failed to start message service");
            return false;
        }
        // The connections, subscriptions and timers start only once every service they reach
        // exists.
        setUpScripts();
        setupConnections();
        subscribeEvents();
        setupTimers();
        restoreWindowState();
        addDefaultDevices();
        // Runs last, once devices, timers and event subscriptions are in place.
        restoreLastSessionOrShowEmptyState();
        m_initialized = true;
        log.info("Main window initialized successfully");
        return true;
    } catch (const std::exception& e) {
        log.error(std::string("Exception during initialization: ") + e.what());
        return false;
    }
}

void MainWindow::createWidgets()
{
    m_titleBar = new GUI::Widgets::CustomTitleBar(this);
    // Caption text on the custom bar; showWindowTitle replaces it when the project's title
    // changes.
    m_titleBar->setApplicationTitle(QStringLiteral("Tarvo Studio"));
    m_titleBar->setApplicationVersion(QStringLiteral("v") + QCoreApplication::applicationVersion());
    connect(m_titleBar, &GUI::Widgets::CustomTitleBar::minimizeRequested, this,
            &MainWindow::onTitleBarMinimizeRequested);
    connect(m_titleBar, &GUI::Widgets::CustomTitleBar::maximizeRequested, this,
            &MainWindow::onTitleBarMaximizeRequested);
    connect(m_titleBar, &GUI::Widgets::CustomTitleBar::closeRequested, this, &MainWindow::onTitleBarCloseRequested);
    connect(m_titleBar, &GUI::Widgets::CustomTitleBar::themeChanged, this, &MainWindow::onTitleBarThemeChanged);
    connect(m_titleBar, &GUI::Widgets::CustomTitleBar::languageChanged, this, &MainWindow::onTitleBarLanguageChanged);
    connect(m_titleBar, &GUI::Widgets::CustomTitleBar::openRecentProjectRequested, this,
            &MainWindow::onOpenRecentProject);
    // As the menu widget of a frameless window, the title bar sits at the top and serves as the
    // window's caption.
    setMenuWidget(m_titleBar);
    // Called only after the title bar exists.
    setupMenuCommands();

    m_projectExplorer = new GUI::Widgets::ProjectExplorer(this);
    m_messagePanel = new GUI::Widgets::MessagePanel(this);
    m_statusBar = new GUI::Widgets::StatusBarWidget(this);
    LogManager::getInstance().info("All widgets created successfully");
}

void MainWindow::setupLayout()
{
    m_centerTabs = new QTabWidget(this);
    m_centerTabs->setObjectName(QStringLiteral("centerTabs"));
    m_centerTabs->setTabsClosable(true);
    m_centerTabs->setMovable(true);
    m_centerTabs->setDocumentMode(true);
    m_centerTabs->tabBar()->setDrawBase(false);
    // The Messages page is always tab 0 and the only tab added here.
    m_centerTabs->addTab(m_messagePanel, tr("Messages"));
    // Depending on style the close button can sit on either side, so both are removed; this makes
    // tab 0 the one tab the user cannot close, even though tabs are closable.
    for (auto side : {QTabBar::RightSide, QTabBar::LeftSide}) {
        if (QWidget* button = m_centerTabs->tabBar()->tabButton(0, side)) {
            m_centerTabs->tabBar()->setTabButton(0, side, nullptr);
            button->deleteLater();
        }
    }
    setCentralWidget(m_centerTabs);

    m_tabManager = new TabManager(
        m_centerTabs, [this](const QString& key) { return tabTitle(key); }, this);
    m_tabManager->setCloseToolTip(tr("Close"));
    m_tabManager->setFixedTitle(m_messagePanel, tr("Messages"));
    registerTabFactories();
    // Counts each page the user switches to. A page without a tabKey property, such as the
    // Messages panel, counts as "page.messages", and a page keyed "filters" counts as
    // "page.filters". Index -1 (no tabs) gives a null page and counts nothing.
    connect(m_centerTabs, &QTabWidget::currentChanged, this, [this](int index) {
        QWidget* page = m_centerTabs->widget(index);
        if (page == nullptr)
            return;
        QString key = page->property("tabKey").toString();
        if (key.isEmpty())
            key = QStringLiteral("messages");
        Infrastructure::Cloud::UsageStats::instance().increment(QStringLiteral("page.") + key, 1);
    });

    m_explorerDock = new QDockWidget(tr("Project Explorer"), this);
    m_explorerDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    m_explorerDock->setWidget(m_projectExplorer);
    addDockWidget(Qt::LeftDockWidgetArea, m_explorerDock);
    // Initial explorer width in pixels, not scaled by UI scale.
    resizeDocks({m_explorerDock}, {280}, Qt::Horizontal);

    setAttribute(Qt::WA_Hover);
    setStatusBar(m_statusBar);
    LogManager::getInstance().debug("Layout setup completed");
}

void MainWindow::setupConnections()
{
    using GUI::Widgets::ProjectExplorer;
    connect(m_projectExplorer, &ProjectExplorer::openTabRequested, this, &MainWindow::openConfigTab);
    // A script is only shown: opening a project or a script runs nothing.
    connect(m_projectExplorer, &ProjectExplorer::scriptActivated, this, &MainWindow::onScriptActivated);
    connect(m_projectExplorer, &ProjectExplorer::openDatabaseRequested, this, &MainWindow::openDatabase);
    connect(m_projectExplorer, &ProjectExplorer::disconnectHardwareRequested, this,
            &MainWindow::onDisconnectButtonClicked);
    connect(m_projectExplorer, &ProjectExplorer::addDatabaseRequested, this, &MainWindow::onAddDatabase);
    connect(m_projectExplorer, &ProjectExplorer::databaseFileDropped, this, &MainWindow::loadDatabaseFile);
    connect(m_projectExplorer, &ProjectExplorer::removeDatabaseRequested, this, &MainWindow::removeDatabase);
    connect(m_projectExplorer, &ProjectExplorer::createProjectRequested, this, &MainWindow::onNewProject);
    connect(m_projectExplorer, &ProjectExplorer::openProjectRequested, this, &MainWindow::onOpenProject);
    connect(m_messagePanel, &GUI::Widgets::MessagePanel::messageSelected, this, [](uint32_t id) {
        LogManager::getInstance().debug("Message selected: 0x" + QString::number(id, 16).toUpper().toStdString());
    });
    auto& projects = Core::Managers::ProjectManager::instance();
    connect(&projects, &Core::Managers::ProjectManager::windowTitleChanged, this, &MainWindow::showWindowTitle);
    connect(&projects, &Core::Managers::ProjectManager::projectOpened, this, &MainWindow::onProjectOpened);
    connect(&projects, &Core::Managers::ProjectManager::projectClosed, this, &MainWindow::onProjectClosed);
    LogManager::getInstance().debug("Widget connections established");
}

void MainWindow::setupTimers()
{
    // Each timer is parented to the window, stored through the member reference passed in, and
    // started at once.
    auto start = [this](QTimer*& timer, int intervalMs, void (MainWindow::*slot)()) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, slot);
        timer->start(intervalMs);
    };
    start(m_statusTimer, kStatusIntervalMs, &MainWindow::onUpdateStatus);
    start(m_busHealthTimer, kBusHealthIntervalMs, &MainWindow::onUpdateMessageCount);
    start(m_messagesTimer, kMessagesIntervalMs, &MainWindow::onUpdateMessages);
}

void MainWindow::addDefaultDevices()
{
    // Without the application service there is nowhere to add the devices, so none are added.
    if (!m_appService)
        return;
    struct DefaultDevice {
        const char* name;
        const char* id;
    };
    static const DefaultDevice defaults[] = {{"PEAK USB-CAN1", "PCAN_USB_1"},
                                             {"PEAK USB-CAN2", "PCAN_USB_2"},
                                             {"PEAK PCI-CAN1", "PCAN_PCI_1"},
                                             {"PEAK PCI-CAN2", "PCAN_PCI_2"}};
    // An exception stops the loop and is only logged as a warning; devices added before it remain.
    try {
        for (const DefaultDevice& entry : defaults) {
            auto device = std::make_shared<Core::Bus::Device>(entry.name, Core::Bus::DeviceType::PeakUsbCan,
                                                              Core::Bus::Protocol::CAN);
            // The id is set after construction, overriding whatever id the constructor assigned.
            device->id = entry.id;
            m_appService->addDevice(device);
        }
        LogManager::getInstance().info("Default devices added to BusCore");
    } catch (const std::exception& e) {
        LogManager::getInstance().warning(std::string("Failed to add default devices: ") + e.what());
    }
}

void MainWindow::showWindowTitle(const QString& title)
{
    // Both are set: the system title (task bar) and the custom title bar, since the frameless
    // window draws no system caption.
    setWindowTitle(title);
    if (m_titleBar != nullptr)
        m_titleBar->setApplicationTitle(title);
}

void MainWindow::showStatusMessage(const QString& text, int timeoutMs)
{
    // The text is logged even when there is no status bar.
    if (m_statusBar != nullptr)
        m_statusBar->showStatusMessage(text, timeoutMs);
    logInfo(QStringLiteral("Status: ") + text);
}

std::shared_ptr<Drivers::BaseMessage> MainWindow::toBaseMessage(const Core::Bus::Message& message) const
{
    // The conversion takes the currently open project into account, which may be null when no
    // project is open.
    return driverFrameFromMessage(message, Core::Managers::ProjectManager::instance().currentProject());
}

// --- received frames ----------------------------------------------------------------------------

void MainWindow::subscribeEvents()
{
    // With no service or bus nothing is subscribed; the handler ids stay empty, and
    // unsubscribeEvents skips them.
    if (!m_appService || !m_appService->getEventBus())
        return;
    const auto bus = m_appService->getEventBus();
    // The ids are kept so unsubscribeEvents can remove exactly these handlers.
    m_messageReceivedHandlerId = bus->generateHandlerId();
    bus->subscribe<Infrastructure::Events::MessageReceivedEvent>(
        m_messageReceivedHandlerId,
        [relay = m_relay, this](const Infrastructure::Events::MessageReceivedEvent& event) {
            // The handler gets the event by reference, but the posted work runs later, so the
            // lambda keeps a copy of the whole event.
            relay->post([this, copy = event] { handleReceivedMessage(copy); });
        });
    m_rxFrameHandlerId = bus->generateHandlerId();
    bus->subscribe<Core::Hardware::RxFrameEvent>(
        m_rxFrameHandlerId, [relay = m_relay, this](const Core::Hardware::RxFrameEvent& event) {
            // The signal decoder, subscribed earlier, has left its values on the event.
            relay->post([this, frame = event.message, decoded = event.decoded] {
                handleHardwareFrame(frame, decoded);
            });
        });
}

void MainWindow::unsubscribeEvents()
{
    // Runs even when there is no bus, so the relay is detached in every case.
    m_relay->detach();
    const auto bus = m_appService ? m_appService->getEventBus() : nullptr;
    if (!bus)
        return;
    // Each id is cleared after use, so a later call unsubscribes nothing twice.
    for (std::string* id : {&m_messageReceivedHandlerId, &m_rxFrameHandlerId}) {
        if (!id->empty())
            bus->unsubscribe(*id);
        id->clear();
    }
}

void MainWindow::handleHardwareFrame(const std::shared_ptr<Drivers::BaseMessage>& frame,
                                     std::shared_ptr<const Core::Services::DecodedFrame> decoded)
{
    if (!frame || m_messagePanel == nullptr)
        return;
    try {
        // The conversion also updates m_busHealth. An empty result is neither counted nor shown.
        std::optional<Core::Bus::Message> message = messageFromHardwareFrame(*frame, m_busHealth);
        if (!message)
            return;
        // Transmitted frames add to both counters; onUpdateMessageCount derives the received count
        // from the difference.
        ++m_totalFrames;
        if (frame->isTx)
            ++m_txFrames;
        // An error report replaced by its own message carries none of the frame's signals.
        if (message->frameKind != Core::Bus::Message::kFrameOrdinary)
            decoded.reset();
        showFrame(std::move(*message), std::move(decoded));
    } catch (const std::exception& e) {
        LogManager::getInstance().error(std::string("Error processing hardware message: ") + e.what());
    }
}

void MainWindow::handleReceivedMessage(const Infrastructure::Events::MessageReceivedEvent& event)
{
    try {
        std::vector<uint8_t> data = event.data;
        // Data is capped at 0xFFFF bytes, so 70000 bytes of payload become 65535; anything shorter
        // passes unchanged.
        if (data.size() > 0xFFFF)
            data.resize(0xFFFF);
        // The timestamp is taken now, not from the event, and the frame is always shown as CAN.
        Core::Bus::Message message(Core::Bus::FrameId(event.messageId, false), "Received Message",
                                   Core::Bus::Protocol::CAN, std::move(data), Core::Bus::Message::currentTimestamp());
        showFrame(std::move(message));
    } catch (const std::exception& e) {
        LogManager::getInstance().error(std::string("Exception in message received handler: ") + e.what());
    }
}

// Numbering, logging and filtering of one message, in that order: frames the filters drop leave
// gaps in the numbering and are still logged.
void MainWindow::showFrame(Core::Bus::Message&& message, std::shared_ptr<const Core::Services::DecodedFrame> decoded)
{
    // The number is taken before filtering. For example, if frames 1 to 3 arrive and 2 is filtered
    // out, the panel shows 1 and 3.
    const uint64_t sequence = m_messagePanel->nextSequenceNumber();
    // Only while logging is on; onUpdateStatus turns m_loggingActive off once the recorder stops
    // by itself.
    if (m_loggingActive && m_logRecorder)
        m_logRecorder->logMessage(message);
    // The engine is optional, but when set it must accept the frame, and the expression must match
    // as well.
    if (m_filterEngine && !m_filterEngine->filterMessage(message))
        return;
    if (!m_filterExpression.matches(message))
        return;
    m_messagePanel->addMessage(std::move(message), sequence, std::move(decoded));
}

void MainWindow::onUpdateMessages() {}

// --- bus health and device alerts -------------------------------------------------------------

void MainWindow::onUpdateMessageCount()
{
    // Received is total minus transmitted: 100 frames with 30 sent shows 30 transmitted and 70
    // received. Counts update even before the hub exists.
    if (m_statusBar != nullptr)
        m_statusBar->setMessageCounts(m_totalFrames, m_totalFrames - m_txFrames, m_txFrames);
    if (!m_hub)
        return;
    uint32_t lastStallMs = 0;
    // The hub returns the number of stall recoveries and writes the time of the last one into
    // lastStallMs.
    const uint32_t stalls = m_hub->stallRecoveryCount(&lastStallMs);
    for (const auto& alert : {m_deviceAlerts.stallRecovery(stalls, lastStallMs),
                              m_deviceAlerts.droppedFrames(m_hub->droppedFrameCount())}) {
        // An empty result from the tracker means no new alert this tick; each non-empty one is
        // logged and shown for the tracker's timeout.
        if (!alert)
            continue;
        LogManager::getInstance().warning(alert->logText);
        showStatusMessage(alert->statusText, DeviceAlertTracker::kAlertTimeoutMs);
    }
}

void MainWindow::onUpdateStatus()
{
    updateBusHealthStatus();
    if (m_logRecorder && m_loggingActive) {
        m_logRecorder->flush();
        m_logRecorder->checkTriggerTimeout(Core::Bus::Message::currentTimestamp());
        // Rereads the state after the trigger check, so a recording that ended on its own stops
        // further logging in showFrame.
        m_loggingActive = m_logRecorder->isLogging();
    }
}

void MainWindow::updateBusHealthStatus()
{
    if (m_statusBar == nullptr)
        return;
    // Steady clock nanoseconds become milliseconds: 5,000,000,000 ns gives 5000 ms.
    const BusHealthLine line = busHealthLine(m_busHealth, Drivers::steadyNowNs() / 1000000);
    m_statusBar->setBusStatus(line.text, line.toolTip, line.severe);
}

} // namespace GUI::MainWindow
