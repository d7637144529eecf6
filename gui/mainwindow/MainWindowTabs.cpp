// The workspace pages: one factory per tab key builds its page, hands it the window's services and
// the project's sections the window holds, and wires it back to the window; keys without a factory
// get the placeholder page. Pages come and go with their tabs; the services they use (filter
// engine, log recorder, hub, queue) are the window's and outlive them.

#include "gui/mainwindow/MainWindow.h"

#pragma push_macro("signals")
#undef signals
#include "core/filters/FilterEngine.h"
#include "core/hardware/HardwareHub.h"
#include "core/hardware/HardwareSession.h"
#include "core/hardware/TransmitQueue.h"
#include "core/logfiles/LogRecorder.h"
#include "core/services/ApplicationService.h"
#pragma pop_macro("signals")
#include "gui/mainwindow/CurrentProject.h"
#include "gui/mainwindow/FloatingTabWindow.h"
#include "gui/mainwindow/HardwareConnection.h"
#include "gui/mainwindow/ReceivedFrames.h"
#include "gui/mainwindow/PageLookup.h"
#include "gui/mainwindow/TabManager.h"
#include "gui/widgets/DatabasesPanel.h"
#include "gui/widgets/DevicePanel.h"
#include "gui/widgets/DiagnosticsPanel.h"
#include "gui/widgets/FiltersPanel.h"
#include "gui/widgets/LoggingPanel.h"
#include "gui/widgets/MessagePanel.h"
#include "gui/widgets/MessageSenderWidget.h"
#include "gui/widgets/NetworkStatsPanel.h"
#include "gui/widgets/ProjectExplorer.h"
#include "gui/widgets/ReplayPanel.h"
#include "gui/widgets/SignalsPanel.h"
#include "infrastructure/logging/LogManager.h"

#include <QCoreApplication>
#include <QScopedValueRollback>
#include <QLabel>
#include <QVBoxLayout>

namespace GUI::MainWindow {

namespace {

// A page that lives as long as a project is open follows the project manager; the connections
// end with the page.
template <typename Page>
void followCurrentProject(Page* page)
{
    // Reads the manager once, so the page and both connections refer to the same manager instance.
    auto& manager = projects();
    // The page gets the project that is open now, or null if none is, because a projectOpened
    // signal fired before the page existed will not reach it.
    page->setProject(manager.currentProject());
    // The lambda asks the manager again rather than capturing a pointer, since each opened project
    // is a different object.
    QObject::connect(&manager, &Core::Managers::ProjectManager::projectOpened, page,
                     [page] { page->setProject(projects().currentProject()); });
    // On close the page gets nullptr, so every Page type used here must accept a null project.
    QObject::connect(&manager, &Core::Managers::ProjectManager::projectClosed, page,
                     [page] { page->setProject(nullptr); });
}

} // namespace

// Maps a tab key to its shown title through a static table of key, translation context and source
// text. QT_TRANSLATE_NOOP only marks the text for extraction; the lookup translates at call time,
// so after a language change the same call returns the new language. For example, "NetworkStats"
// gives translate("GUI::MainWindow::MainWindow", "Network Statistics"). "Databases" uses the
// ProjectExplorer context, so it shares that widget's translation.
QString MainWindow::tabTitle(const QString& key) const
{
    struct Title {
        const char* key;
        const char* context;
        const char* text;
    };
    // Built once on first call; the key must match exactly what the factories are registered
    // under.
    static const Title titles[] = {
        {"Hardware", "GUI::MainWindow::MainWindow", QT_TRANSLATE_NOOP("GUI::MainWindow::MainWindow", "Hardware")},
        {"Databases", "GUI::Widgets::ProjectExplorer", QT_TRANSLATE_NOOP("GUI::Widgets::ProjectExplorer", "Databases")},
        {"Filters", "GUI::MainWindow::MainWindow", QT_TRANSLATE_NOOP("GUI::MainWindow::MainWindow", "Filters")},
        {"Transmit", "GUI::MainWindow::MainWindow", QT_TRANSLATE_NOOP("GUI::MainWindow::MainWindow", "Transmit")},
        {"Logging", "GUI::MainWindow::MainWindow", QT_TRANSLATE_NOOP("GUI::MainWindow::MainWindow", "Logging")},
        {"Diagnostics", "GUI::MainWindow::MainWindow", QT_TRANSLATE_NOOP("GUI::MainWindow::MainWindow", "Diagnostics")},
        {"Orchestration", "GUI::MainWindow::MainWindow",
         QT_TRANSLATE_NOOP("GUI::MainWindow::MainWindow", "Orchestration")},
        {"Scripts", "GUI::MainWindow::MainWindow", QT_TRANSLATE_NOOP("GUI::MainWindow::MainWindow", "Scripts")},
        {"Flash", "GUI::MainWindow::MainWindow", QT_TRANSLATE_NOOP("GUI::MainWindow::MainWindow", "Flash")},
        {"Signals", "GUI::MainWindow::MainWindow", QT_TRANSLATE_NOOP("GUI::MainWindow::MainWindow", "Signals")},
        {"Replay", "GUI::MainWindow::MainWindow", QT_TRANSLATE_NOOP("GUI::MainWindow::MainWindow", "Replay")},
        {"NetworkStats", "GUI::MainWindow::MainWindow",
         QT_TRANSLATE_NOOP("GUI::MainWindow::MainWindow", "Network Statistics")},
    };
    // A linear, case-sensitive search; "hardware" matches nothing and falls through.
    for (const Title& title : titles) {
        if (key == QLatin1String(title.key))
            return QCoreApplication::translate(title.context, title.text);
    }
    // Keys not in the table, such as "Messages" or any key without an entry, come back unchanged
    // as their own title.
    return key;
}

// Registers one factory per key with the tab manager, which calls it whenever it needs a page for
// that key. m_tabManager is used without a check, so it must exist before this runs and before any
// tab is opened.
void MainWindow::registerTabFactories()
{
    m_tabManager->registerFactory(QStringLiteral("Hardware"), [this] {
        auto* page = new GUI::Widgets::DevicePanel(this);
        // Direct: the window takes the driver while the page is still inside its connect.
        connect(
            page, &GUI::Widgets::DevicePanel::connected, this,
            [this, page](const GUI::Widgets::DeviceInfo& device, const QVector<GUI::Widgets::ChannelConfig>& channels) {
                // The page is passed along so the window knows which Hardware page reported the
                // connection.
                onDeviceConnected(page, device, channels);
            },
            Qt::DirectConnection);
        connect(page, &GUI::Widgets::DevicePanel::disconnected, this, &MainWindow::onDeviceDisconnected,
                Qt::DirectConnection);
        // This one uses the default connection type, unlike the two above.
        connect(page, &GUI::Widgets::DevicePanel::nvbFirmwareVersionRead, this, &MainWindow::suggestFirmwareUpdate);
        // A live connection is what the page shows; otherwise the first connection a save would write.
        const bool live = m_hardwareSession && m_hardwareSession->isConnected() && !m_hardwareConfig.isEmpty();
        // The reference binds to a window member, so nothing is copied. For example, a connected
        // session with a non-empty m_hardwareConfig shows that config; otherwise m_lastHardware is
        // used.
        const QVector<Core::Models::HardwareConnectionConfig>& source = live ? m_hardwareConfig : m_lastHardware;
        // With both vectors empty the page keeps its own defaults.
        if (!source.isEmpty()) {
            // Only the first connection config is shown; any later entries are not passed to the
            // page.
            const Core::Models::HardwareConnectionConfig& saved = source.first();
            QVector<GUI::Widgets::ChannelConfig> channels;
            for (const Core::Models::ProjectChannelConfig& channel : saved.channels)
                channels.append(pageChannelFrom(channel));
            // A live connection is shown as it is; a saved one is applied as an editable
            // configuration.
            if (live)
                page->showConnection(saved.deviceId, channels);
            else
                page->applyConfig(saved.deviceId, channels);
        }
        // Only after the page was filled: filling it is no edit.
        connect(page, &GUI::Widgets::DevicePanel::configurationChanged, this,
                [this, page] { onHardwarePageEdited(*page); });
        return page;
    });
    m_tabManager->registerFactory(QStringLiteral("Databases"), [this] {
        auto* page = new GUI::Widgets::DatabasesPanel(this);
        // Set once here; later project changes reach an open page only through
        // refreshDatabasesPage.
        page->setProject(projects().currentProject());
        connect(page, &GUI::Widgets::DatabasesPanel::addRequested, this, &MainWindow::onAddDatabase);
        connect(page, &GUI::Widgets::DatabasesPanel::removeRequested, this, &MainWindow::removeDatabase);
        connect(page, &GUI::Widgets::DatabasesPanel::channelsChanged, this,
                [this](const QString& path, const QStringList& channels) {
                    // A channel edit made while no project is open is dropped.
                    if (auto* project = projects().currentProject()) {
                        project->setDatabaseChannels(path, channels);
                        // The channels are stored first, so the list recorded next already
                        // includes them.
                        recordDatabaseList();
                    }
                });
        return page;
    });
    m_tabManager->registerFactory(QStringLiteral("Filters"), [this] {
        auto* page = new GUI::Widgets::FiltersPanel(this);
        // The engine is the window's: frames stay filtered after the page is closed.
        page->setFilterEngine(filterEngine());
        // The handler receives the page so it can read the page's current filters.
        connect(page, &GUI::Widgets::FiltersPanel::filtersChanged, this, [this, page] { onFiltersChanged(page); });
        // The expression is compiled and stored in the window's config before the project is
        // updated, so the project gets the same text the engine now uses.
        connect(page, &GUI::Widgets::FiltersPanel::advancedExpressionChanged, this, [this](const QString& text) {
            compileFilterExpression(text);
            m_filterConfig.advancedExpr = text;
            keepPageEditsInProject();
        });
        // The page starts from what the window filters with now; filling it rebuilds the same rules.
        // Each part it is given passes through a state that lacks the parts still to come, which
        // is no edit of the project.
        const QScopedValueRollback<bool> filling(m_applyingProject, true);
        // A copy is taken because filling the page can fire its change handlers, which overwrite
        // m_filterConfig; reading the member during filling would see the half-filled state.
        const Core::Models::FilterConfig current = m_filterConfig;
        // The quick filter is set if any one of its three fields is non-empty; when all are empty
        // the page keeps its own defaults.
        if (!current.quickId.isEmpty() || !current.quickBus.isEmpty() || !current.quickDir.isEmpty())
            page->setQuickFilter(current.quickId, current.quickBus, current.quickDir);
        if (!current.advancedExpr.isEmpty())
            page->setAdvancedExpression(current.advancedExpr);
        if (!current.rules.isEmpty())
            page->setRules(current.rules);
        return page;
    });
    m_tabManager->registerFactory(QStringLiteral("Transmit"), [this] {
        auto* page = new GUI::Widgets::MessageSenderWidget(this);
        // The page is put into the current hardware state before it gets the hub and event bus.
        applyHardwareState(page);
        page->setHardwareHub(m_hub);
        if (m_appService)
            page->setEventBus(m_appService->getEventBus());
        // Whichever signal fires, all five parts are copied from the page, so one edit rewrites
        // the whole transmit config.
        const auto keepPageEdits = [this, page] {
            m_transmitConfig.messages = page->messages();
            m_transmitConfig.linSchedule = page->linSchedule();
            m_transmitConfig.sequence = page->sequence();
            m_transmitConfig.sequenceLoops = page->sequenceLoops();
            m_transmitConfig.autoresp = page->autoResponseRules();
            keepPageEditsInProject();
        };
        connect(page, &GUI::Widgets::MessageSenderWidget::messagesChanged, this, keepPageEdits);
        connect(page, &GUI::Widgets::MessageSenderWidget::autoResponseRulesChanged, this, keepPageEdits);
        // The page starts from what the window holds now: the project's settings with the edits of
        // a Transmit page closed since. Filling it in parts is no edit of the project.
        {
            // On leaving the block, m_applyingProject returns to its previous value, even if that
            // was already true.
            const QScopedValueRollback<bool> filling(m_applyingProject, true);
            // Copied because any change signal the setters emit runs keepPageEdits against a page
            // that is still half filled and overwrites m_transmitConfig.
            const Core::Models::TransmitConfig current = m_transmitConfig;
            page->setAutoResponseRules(current.autoresp);
            page->setLinSchedule(current.linSchedule);
            // Messages and sequence are set together and only if either one has content; otherwise
            // the page keeps its defaults.
            if (!current.messages.isEmpty() || !current.sequence.isEmpty()) {
                page->setMessages(current.messages);
                page->setSequence(current.sequence, current.sequenceLoops);
            }
            // Writes back the state from before filling, undoing whatever keepPageEdits stored
            // from the half-filled page.
            m_transmitConfig = current;
        }
        // Done after filling, so the project the page gets is applied to an already filled page.
        followCurrentProject(page);
        connect(page, &GUI::Widgets::MessageSenderWidget::messageSendRequested, this,
                &MainWindow::onMessageSendRequested);
        // The first callback converts a bus message to a driver frame; the second sends that
        // frame.
        page->setSequenceSender([this](const Core::Bus::Message& message) { return toBaseMessage(message); },
                                [this](std::shared_ptr<Drivers::BaseMessage> frame) { return sendFromSenderThread(frame); });
        return page;
    });
    m_tabManager->registerFactory(QStringLiteral("Logging"), [this] {
        auto* page = new GUI::Widgets::LoggingPanel(this);
        // The recorder is created with the first Logging page and then kept by the window, so a
        // reopened page reuses it and a recording survives closing the page.
        if (!m_logRecorder)
            m_logRecorder = std::make_shared<Core::Services::LogRecorder>();
        page->setLogRecorder(m_logRecorder);
        // Resynchronised from the recorder, since a recording may have started or stopped while no
        // page existed.
        m_loggingActive = m_logRecorder->isLogging();
        connect(page, &GUI::Widgets::LoggingPanel::loggingStateChanged, this,
                [this](bool active) { m_loggingActive = active; });
        // Applied before configChanged is connected, so filling the page is not recorded as an
        // edit.
        page->applyConfig(m_loggingConfig);
        connect(page, &GUI::Widgets::LoggingPanel::configChanged, this,
                [this](const Core::Models::LoggingConfig& config) {
                    m_loggingConfig = config;
                    keepPageEditsInProject();
                });
        followCurrentProject(page);
        return page;
    });
    m_tabManager->registerFactory(QStringLiteral("Diagnostics"), [this] {
        auto* page = new GUI::Widgets::DiagnosticsPanel(this);
        // As with Logging, the config is applied before the change signal is connected.
        page->applyConfig(m_diagnosticsConfig);
        connect(page, &GUI::Widgets::DiagnosticsPanel::configChanged, this,
                [this](const Core::Models::DiagnosticsConfig& config) {
                    m_diagnosticsConfig = config;
                    keepPageEditsInProject();
                });
        // The page starts with the back-end of the connection there is now.
        pushDiagnosticsBackend(page);
        return page;
    });
    m_tabManager->registerFactory(QStringLiteral("Flash"), [this] { return createFlashPage(); });
    m_tabManager->registerFactory(QStringLiteral("Signals"), [this] {
        auto* page = new GUI::Widgets::SignalsPanel(this);
        if (m_appService)
            page->setEventBus(m_appService->getEventBus());
        return page;
    });
    m_tabManager->registerFactory(QStringLiteral("Replay"), [this] {
        auto* page = new GUI::Widgets::ReplayPanel(this);
        if (m_appService)
            page->setEventBus(m_appService->getEventBus());
        // The file's time zero arrives in steady-clock nanoseconds and is converted to the message
        // panel's time base.
        connect(page, &GUI::Widgets::ReplayPanel::fileTimeZeroChanged, this, [this](qlonglong steadyNs) {
            if (m_messagePanel != nullptr)
                m_messagePanel->setTimeZero(steadyToMessageTime(steadyNs));
        });
        page->setSendFunction(
            [this](std::shared_ptr<Drivers::BaseMessage> frame) { return sendFromSenderThread(frame); });
        // Reports zero dropped frames when there is no transmit queue.
        page->setDroppedFrameCounter(
            [this]() -> uint64_t { return m_transmitQueue ? m_transmitQueue->droppedCount() : 0; });
        applyHardwareState(page);
        return page;
    });
    m_tabManager->registerFactory(QStringLiteral("NetworkStats"), [this] {
        auto* page = new GUI::Widgets::NetworkStatsPanel(this);
        if (m_appService)
            page->setEventBus(m_appService->getEventBus());
        return page;
    });
    m_tabManager->registerFactory(QStringLiteral("Scripts"), [this] { return createScriptPage(); });
    m_tabManager->registerFactory(QStringLiteral("Orchestration"), [this] { return createOrchestrationPage(); });
    // Used for any key without a registered factory, such as a key added to the explorer before it
    // has a page.
    m_tabManager->setFallbackFactory([this](const QString& key) {
        auto* page = new QWidget(this);
        auto* layout = new QVBoxLayout(page);
        // The title comes from tabTitle, so an unknown key shows as the raw key.
        auto* label = new QLabel(tr("Configuration page for: %1\n\nComing soon...").arg(tabTitle(key)), page);
        label->setObjectName(QStringLiteral("placeholderLabel"));
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
        // The stretch takes the spare height below the label.
        layout->addStretch();
        return page;
    });
}

// Does nothing when there is no tab manager.
void MainWindow::openConfigTab(const QString& tabType)
{
    if (m_tabManager == nullptr)
        return;
    // Logs only when openTab returns a page.
    if (m_tabManager->openTab(tabType) != nullptr)
        LogManager::getInstance().debug("Opened tab: " + tabType.toStdString());
}

namespace {

// "Messages" is the fixed message panel, which is not looked up through findTab; any other key
// goes to findTab, which may return null.
QWidget* pageForKey(const TabManager* tabs, QWidget* messages, const QString& key)
{
    return key == QLatin1String("Messages") ? messages : tabs->findTab(key);
}

} // namespace

void MainWindow::detachTab(const QString& key)
{
    if (m_tabManager == nullptr)
        return;
    // A key with no page does nothing.
    if (QWidget* page = pageForKey(m_tabManager, m_messagePanel, key))
        m_tabManager->floatTab(page, QPoint());
}

void MainWindow::redockTab(const QString& key)
{
    if (m_tabManager == nullptr)
        return;
    QWidget* page = pageForKey(m_tabManager, m_messagePanel, key);
    if (page == nullptr)
        return;
    // Only a floating page has a window; a page already docked does nothing.
    if (FloatingTabWindow* window = m_tabManager->floatingWindowFor(page))
        m_tabManager->dockTab(window);
}

void MainWindow::openDatabase(const QString& path)
{
    // Opening the tab may create the page through the Databases factory, which already sets the
    // project.
    openConfigTab(QStringLiteral("Databases"));
    // Needed when the page already existed, so it sees the current project before a database is
    // selected.
    refreshDatabasesPage();
    // The explorer's error for this path is shown with it; m_projectExplorer is used unchecked
    // here.
    if (auto* page = pageOf<GUI::Widgets::DatabasesPanel>(m_tabManager, "Databases"))
        page->setCurrentDatabase(path, m_projectExplorer->databaseError(path));
}

void MainWindow::refreshDatabasesPage()
{
    // Does nothing when no Databases page is open.
    if (auto* page = pageOf<GUI::Widgets::DatabasesPanel>(m_tabManager, "Databases"))
        page->setProject(projects().currentProject());
}

void MainWindow::refreshTransmitPage()
{
    // Does nothing when no Transmit page is open; an open page gets the current project again,
    // which may be null.
    if (auto* page = pageOf<GUI::Widgets::MessageSenderWidget>(m_tabManager, "Transmit"))
        page->setProject(projects().currentProject());
}

} // namespace GUI::MainWindow
