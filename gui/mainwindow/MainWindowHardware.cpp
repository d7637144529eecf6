// The main window's hardware connection commands: the Hardware page's driver becomes the
// session's, the pages hear which device and channels are open, frames to send go to the
// transmit queue, and the small receive, clear and keyboard commands.

#include "gui/mainwindow/MainWindow.h"

#pragma push_macro("signals")
#undef signals
#include "core/bus/Message.h"
#include "core/diagnostics/DiagBackendChoice.h"
#include "core/hardware/HardwareHub.h"
#include "core/hardware/HardwareSession.h"
#include "core/hardware/TransmitQueue.h"
#include "core/services/ApplicationService.h"
#pragma pop_macro("signals")
#include "drivers/interface/HardwareInterface.h"
#include "gui/dialogs/MessageDialog.h"
#include "gui/mainwindow/CurrentProject.h"
#include "gui/mainwindow/HardwareConnection.h"
#include "gui/mainwindow/PageLookup.h"
#include "gui/mainwindow/TabManager.h"
#include "gui/widgets/DevicePanel.h"
#include "gui/widgets/DiagnosticsPanel.h"
#include "gui/widgets/MessagePanel.h"
#include "gui/widgets/MessageSenderWidget.h"
#include "gui/widgets/ProjectExplorer.h"
#include "gui/widgets/ReplayPanel.h"
#include "gui/widgets/StatusBarWidget.h"
#include "infrastructure/cloud/UsageStats.h"
#include "infrastructure/events/EventRelay.h"
#include "infrastructure/logging/LogManager.h"

#include <QKeyEvent>
#include <QThread>

#include <exception>
#include <functional>

namespace GUI::MainWindow {

namespace {

// At most one "Failed to send message" box in this time: a cyclic send to a dead bus fails
// many times a second.
constexpr qint64 kSendFailureBoxIntervalMs = 2000;

} // namespace

// --- connect and disconnect ---------------------------------------------------------------------

void MainWindow::onDeviceConnected(GUI::Widgets::DevicePanel* page, const GUI::Widgets::DeviceInfo& device,
                                   const QVector<GUI::Widgets::ChannelConfig>& channels)
{
    auto& log = LogManager::getInstance();
    log.info("Hardware connected from DevicePanel: " + device.id.toStdString());

    // Counting happens before the session check, so a connection is counted even when no session
    // adopts it. There is one count for the vendor and one for each word busKindWords returns for
    // the channels.
    auto& usage = Infrastructure::Cloud::UsageStats::instance();
    usage.increment(QStringLiteral("device.") + device.vendor, 1);
    for (const QString& word : busKindWords(channels))
        usage.increment(QStringLiteral("bus.") + word, 1);

    // Without a session the page keeps its driver and shows connected; nothing is recorded.
    if (!m_hardwareSession)
        return;
    const QString displayName = GUI::Widgets::DevicePanel::deviceDisplayName(device.name);
    Core::Hardware::ConnectedDevice info = connectedDeviceFrom(device, channels);
    // m_hardwareConfig is filled before adoption and cleared again if the session refuses the
    // driver, so it stays set only while a connection is held.
    m_hardwareConfig = buildHardwareConnections(device, channels);

    // With no page, the driver stays null and is handed to the session as it is.
    std::unique_ptr<Drivers::HardwareInterface> driver;
    if (page != nullptr)
        driver = page->releaseActiveDriver();
    // The driver's ownership moves from the page into the session here; after releaseActiveDriver
    // the page no longer holds it.
    const Core::Hardware::AdoptResult result = m_hardwareSession->adoptDriver(std::move(driver), std::move(info));
    if (!result.adopted()) {
        m_hardwareConfig.clear();
        return;
    }
    // Only an adopted connection becomes m_lastHardware; a refused one leaves the previous
    // configuration in place.
    m_lastHardware = m_hardwareConfig;
    // An adopted driver that could not start receiving still counts as connected; this case only
    // logs a warning with the driver's error.
    if (!result.receiving())
        log.warning("Connected, but receiving did not start: " + result.driverError);
    showStatusMessage(tr("Connected to %1").arg(displayName), kStatusTimeoutMs);
}

// Always returns exactly one connection, with id conn0 and autoConnect off. It holds every given
// channel in the given order, each converted by projectChannelFrom.
QVector<Core::Models::HardwareConnectionConfig> MainWindow::buildHardwareConnections(
    const GUI::Widgets::DeviceInfo& device, const QVector<GUI::Widgets::ChannelConfig>& channels)
{
    Core::Models::HardwareConnectionConfig connection;
    connection.id = QStringLiteral("conn0");
    connection.vendor = device.vendor;
    connection.deviceId = device.id;
    connection.deviceName = device.name;
    connection.autoConnect = false;
    for (const GUI::Widgets::ChannelConfig& channel : channels)
        connection.channels.append(projectChannelFrom(channel));
    return {connection};
}

void MainWindow::onHardwarePageEdited(const GUI::Widgets::DevicePanel& page)
{
    // Edits are ignored while m_applyingProject is set, while the page is connected
    // (onDeviceConnected records the configuration then) and while no device is selected.
    if (m_applyingProject || page.isConnected() || page.selectedDevice().id.isEmpty())
        return;
    m_lastHardware = buildHardwareConnections(page.selectedDevice(), page.enabledChannels());
    Core::Models::Project* project = projects().currentProject();
    // The project is written only when its hardware differs, so an unchanged page leaves the
    // project untouched.
    if (project != nullptr && project->hardware() != m_lastHardware)
        project->setHardware(m_lastHardware);
}

void MainWindow::showHardwareInExplorer()
{
    if (m_projectExplorer == nullptr)
        return;
    // No session, or a session without an open connection, removes the hardware entry from the
    // explorer.
    if (!m_hardwareSession || !m_hardwareSession->isConnected()) {
        m_projectExplorer->clearHardware();
        return;
    }
    const Core::Hardware::ConnectedDevice info = connectedDevice();
    m_projectExplorer->setHardwareStatus(GUI::Widgets::DevicePanel::deviceDisplayName(info.deviceName), true,
                                         channelNames(info.channels));
}

void MainWindow::onHardwareSessionChanged()
{
    const bool connected = m_hardwareSession && m_hardwareSession->isConnected();
    const Core::Hardware::ConnectedDevice info = connectedDevice();

    showHardwareInExplorer();
    if (!connected)
        m_hardwareConfig.clear();
    // An empty vendor key when disconnected makes the first argument of chooseDiagBackend false,
    // so no hardware backend is chosen.
    updateDiagnosticsBackend(connected ? info.vendorKey : QString());
    applyHardwareStateToPages();
    updateScriptChannels();

    if (!connected) {
        // A disconnect that did not start on the Hardware page leaves it showing connected.
        auto* page = pageOf<GUI::Widgets::DevicePanel>(m_tabManager, "Hardware");
        if (page != nullptr && page->isConnected())
            page->onDisconnectClicked();
    }
}

void MainWindow::applyHardwareStateToPages()
{
    const bool connected = m_hardwareSession && m_hardwareSession->isConnected();
    if (m_statusBar != nullptr)
        m_statusBar->setConnectionStatus(connected, connectedDevice().deviceId);
    // A new connection starts with unknown bus states.
    m_busHealth = Core::Hardware::CanBusHealth::initial();
    updateBusHealthStatus();
    if (auto* transmit = pageOf<GUI::Widgets::MessageSenderWidget>(m_tabManager, "Transmit"))
        applyHardwareState(transmit);
    if (auto* replay = pageOf<GUI::Widgets::ReplayPanel>(m_tabManager, "Replay"))
        applyHardwareState(replay);
}

// When there is no connected session, this returns a value-initialised ConnectedDevice. Callers
// can then read its id and channels without checking the session themselves.
Core::Hardware::ConnectedDevice MainWindow::connectedDevice() const
{
    return m_hardwareSession && m_hardwareSession->isConnected() ? m_hardwareSession->device()
                                                                 : Core::Hardware::ConnectedDevice{};
}

void MainWindow::applyHardwareState(GUI::Widgets::MessageSenderWidget* page) const
{
    const Core::Hardware::ConnectedDevice info = connectedDevice();
    // The Transmit page's connected flag comes from the hub, not the session. This is the same
    // test onMessageSendRequested makes before queueing a frame.
    page->setHardwareConnected(m_hub && m_hub->isConnected());
    page->setAvailableChannels(info.channels);
    page->setLinChannelRoles(info.linSlaveChannels);
}

void MainWindow::applyHardwareState(GUI::Widgets::ReplayPanel* page) const
{
    page->setOpenCanChannels(connectedDevice().channels);
}

void MainWindow::updateDiagnosticsBackend(const QString& vendorKey)
{
    m_diagBackend.reset();
    // The choice depends on whether a vendor key is given, the key itself and whether the session
    // has a CAN channel. Its hint becomes the text that pages show when no backend is available.
    Core::Diagnostics::DiagBackendChoice choice = Core::Diagnostics::chooseDiagBackend(
        !vendorKey.isEmpty(), vendorKey, m_hardwareSession && m_hardwareSession->hasCanChannel());
    m_diagBackend = std::move(choice.backend);
    m_diagUnavailableText = choice.hint;
    pushDiagnosticsBackend();
}

// Both the Diagnostics page, when it is open, and the Flash page get the same backend and hint
// from here.
void MainWindow::pushDiagnosticsBackend()
{
    if (auto* page = pageOf<GUI::Widgets::DiagnosticsPanel>(m_tabManager, "Diagnostics"))
        pushDiagnosticsBackend(page);
    pushFlashBackend();
}

void MainWindow::pushDiagnosticsBackend(GUI::Widgets::DiagnosticsPanel* page) const
{
    // Only the CAN channel indices of the connected device are passed; with nothing connected they
    // come from an empty channel list.
    page->setBackend(m_diagBackend, Core::Hardware::canChannelIndices(connectedDevice().channels), m_diagUnavailableText);
}

void MainWindow::onDeviceDisconnected()
{
    LogManager::getInstance().info("Hardware disconnected from DevicePanel");
    if (m_hardwareSession)
        m_hardwareSession->disconnect();
    showStatusMessage(tr("Disconnected"), kStatusTimeoutMs);
}

void MainWindow::onDisconnectButtonClicked()
{
    // An exception from the session's disconnect is logged and shown in a warning box rather than
    // leaving the handler, and the Disconnected status is then not shown.
    try {
        if (m_hardwareSession)
            m_hardwareSession->disconnect();
        showStatusMessage(tr("Disconnected from device"), kStatusTimeoutMs);
        LogManager::getInstance().info("Disconnected from hardware");
    } catch (const std::exception& e) {
        LogManager::getInstance().error(std::string("Exception during disconnection: ") + e.what());
        GUI::Dialogs::MessageDialog::warning(this, tr("Error"),
                                             tr("Exception during disconnection: %1").arg(QString::fromUtf8(e.what())));
    }
}

void MainWindow::onConnectButtonClicked()
{
    openConfigTab(QStringLiteral("Hardware"));
}

void MainWindow::onHardwareConfigClicked()
{
    openConfigTab(QStringLiteral("Hardware"));
}

// --- sending ------------------------------------------------------------------------------------

void MainWindow::onMessageSendRequested(const Core::Bus::Message& message)
{
    // Frames go to the queue only when the hub reports connected. Otherwise the sending page's
    // cyclic send is stopped so that it does not fail again on each cycle.
    if (m_hub && m_hub->isConnected()) {
        sendToQueue(toBaseMessage(message));
        return;
    }
    // sender() is a MessageSenderWidget only when this slot runs from that page's signal; a direct
    // call finds no page and stops nothing.
    if (auto* page = qobject_cast<GUI::Widgets::MessageSenderWidget*>(sender()))
        page->stopCyclic();
    GUI::Dialogs::MessageDialog::warning(this, tr("Error"),
                                         tr("No hardware connected. Please connect to a device first."));
}

// Returns false only when there is no transmit queue; the push itself reports no result back.
bool MainWindow::sendToQueue(const std::shared_ptr<Drivers::BaseMessage>& frame)
{
    if (!m_transmitQueue)
        return false;
    m_transmitQueue->push(frame);
    return true;
}

// Called from a sender thread as well as the GUI thread; the thread test below picks the queue
// call.
bool MainWindow::sendFromSenderThread(const std::shared_ptr<Drivers::BaseMessage>& frame)
{
    if (!m_transmitQueue)
        return false;
    // The pages also send single frames through it from the GUI thread, which must never wait
    // for a driver.
    if (QThread::currentThread() == thread())
        m_transmitQueue->push(frame);
    else
        m_transmitQueue->pushOrSend(frame);
    return true;
}

void MainWindow::onTransmitFailed()
{
    // Every failed send stops Transmit's cyclic sends and aborts Replay's bus output, even when
    // the box below is skipped.
    if (auto* transmit = pageOf<GUI::Widgets::MessageSenderWidget>(m_tabManager, "Transmit"))
        transmit->stopCyclic();
    if (auto* replay = pageOf<GUI::Widgets::ReplayPanel>(m_tabManager, "Replay"))
        replay->abortSendToBus(QString());

    const qint64 now = m_nowMs();
    const qint64 sinceLastBox = now - m_lastSendFailureMs;
    // A clock that runs backwards gives a negative gap, which also skips the box. Example: with
    // the last box at 10000 ms, failures at 11500 and 12000 ms stay silent (gaps 1500 and 2000).
    // One at 12001 ms shows the box and becomes the new mark.
    if (sinceLastBox < 0 || sinceLastBox <= kSendFailureBoxIntervalMs)
        return;
    m_lastSendFailureMs = now;
    // Not inside the batch of relayed calls: the box's event loop would deliver newer frames
    // before the rest of that batch.
    m_relay->postAfterBatch([this] { GUI::Dialogs::MessageDialog::warning(this, tr("Error"), tr("Failed to send message")); });
}

void MainWindow::onErrorOccurred(std::string error)
{
    // Through the relay: nothing reaches a window that has started to close.
    m_relay->post([this, text = std::move(error)] {
        LogManager::getInstance().error("Hardware error: " + text);
        // The log line is written at once. The box waits until after the batch, for the same
        // reason given in onTransmitFailed.
        m_relay->postAfterBatch([this, text] {
            GUI::Dialogs::MessageDialog::warning(this, tr("Hardware Error"), QString::fromStdString(text));
        });
    });
}

// --- small commands -----------------------------------------------------------------------------

void MainWindow::onRefreshDevicesClicked()
{
    addDefaultDevices();
    LogManager::getInstance().info("Device list refreshed");
    showStatusMessage(tr("Device list refreshed"), kStatusTimeoutMs);
}

void MainWindow::onClearMessagesClicked()
{
    if (m_messagePanel != nullptr)
        m_messagePanel->clear();
    LogManager::getInstance().info("Message list cleared");
    showStatusMessage(tr("Messages cleared"), kStatusTimeoutMs);
}

void MainWindow::onSendMessageClicked()
{
    showSendHint();
}

void MainWindow::showSendHint()
{
    GUI::Dialogs::MessageDialog::information(
        this, tr("Transmit"), tr("Message transmit will be available through Project Explorer -> Transmit configuration."));
}

namespace {

// Start and stop receiving differ only in the call and the words of their reports.
struct ReceiveCommand {
    // Pointer to the ApplicationService call to run; its bool result chooses between the done
    // report and the failed report.
    bool (Core::Services::ApplicationService::*call)();
    // The done text goes to both the log and the status bar. The failed text goes to the log and a
    // warning box. The exception text is put before what() of a thrown std::exception.
    const char* done;
    const char* failed;
    const char* exception;
};

void runReceiveCommand(QWidget* window, Core::Services::ApplicationService* service,
                              const ReceiveCommand& command, const std::function<void(const QString&)>& showStatus)
{
    auto& log = LogManager::getInstance();
    try {
        // A null service counts as a failure, so the failed warning appears instead of nothing.
        if (service != nullptr && (service->*command.call)()) {
            log.info(command.done);
            showStatus(QString::fromLatin1(command.done));
            return;
        }
        log.error(command.failed);
        GUI::Dialogs::MessageDialog::warning(window, QStringLiteral("Receive Error"),
                                             QString::fromLatin1(command.failed));
    } catch (const std::exception& e) {
        const std::string line = std::string(command.exception) + e.what();
        log.error(line);
        GUI::Dialogs::MessageDialog::warning(window, QStringLiteral("Error"), QString::fromStdString(line));
    }
}

} // namespace

void MainWindow::onStartReceivingClicked()
{
    // The lambda carries the window's status timeout into the free helper, which has no access to
    // showStatusMessage itself.
    runReceiveCommand(this, m_appService.get(),
                      {&Core::Services::ApplicationService::startReceiving, "Started receiving messages",
                       "Failed to start receiving messages", "Exception during start receiving: "},
                      [this](const QString& text) { showStatusMessage(text, kStatusTimeoutMs); });
}

void MainWindow::onStopReceivingClicked()
{
    runReceiveCommand(this, m_appService.get(),
                      {&Core::Services::ApplicationService::stopReceiving, "Stopped receiving messages",
                       "Failed to stop receiving messages", "Exception during stop receiving: "},
                      [this](const QString& text) { showStatusMessage(text, kStatusTimeoutMs); });
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // Delete clears the message list, F5 opens the Hardware page, F6 disconnects and F7 shows the
    // send hint. Any other key goes to QMainWindow, so its normal handling still applies.
    switch (event->key()) {
    case Qt::Key_Delete:
        onClearMessagesClicked();
        break;
    case Qt::Key_F5:
        openConfigTab(QStringLiteral("Hardware"));
        break;
    case Qt::Key_F6:
        onDisconnectButtonClicked();
        break;
    case Qt::Key_F7:
        showSendHint();
        break;
    default:
        QMainWindow::keyPressEvent(event);
    }
}

} // namespace GUI::MainWindow
