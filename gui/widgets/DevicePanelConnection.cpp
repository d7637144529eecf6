// Connect and Disconnect of the Hardware page.

#include "gui/widgets/DevicePanel.h"

#include "drivers/interface/HardwareInterface.h"
#include "drivers/nvb/NvbDeviceVersions.h"
#include "drivers/registry/HardwareFactory.h"
#include "gui/dialogs/MessageDialog.h"
#include "gui/util/GuiLog.h"
#include "gui/widgets/DriverConfiguration.h"
#include "gui/widgets/RxFilterIds.h"

#include <exception>

namespace GUI::Widgets {

namespace {

using GUI::Dialogs::MessageDialog;

using GUI::Util::logger;

} // namespace

DeviceDetails readDeviceVersions()
{
    const Drivers::NvbDeviceVersions versions = Drivers::readNvbDeviceVersions();
    DeviceDetails details;
    details.valid = versions.valid;
    details.firmwareVersion = QString::fromStdString(versions.firmwareVersion);
    details.hardwareVersion = QString::fromStdString(versions.hardwareVersion);
    return details;
}

// Checks run in order, and each failure shows a warning and returns with nothing changed: a device
// is selected, at least one channel is enabled, and every CAN channel of the maker's device that
// has its receive filter on has a list that parses. Only then is a driver created, initialized and
// connected. A failure at any of those steps drops the driver and leaves the page not connected.
void DevicePanel::onConnectClicked()
{
    if (m_selectedDevice.id.isEmpty()) {
        MessageDialog::warning(this, tr("Warning"), tr("Please select a device first."));
        return;
    }
    const QVector<ChannelConfig> channels = enabledChannels();
    if (channels.isEmpty()) {
        MessageDialog::warning(this, tr("Warning"), tr("Please enable at least one channel."));
        return;
    }
    // An exact, case-sensitive match on the vendor string; it also decides below whether the
    // versions are read after connecting.
    const bool makersDevice = m_selectedDevice.vendor == QLatin1String("TARVO");
    if (makersDevice) {
        // Only CAN channels with the filter switched on are parsed, with the same entry limit the
        // row field checks against, so a bad list on a channel whose filter is off never blocks
        // Connect. The first failing channel stops the loop.
        for (const ChannelConfig& channel : channels) {
            if (channel.busType != QLatin1String("CAN") || !channel.rxFilterOn)
                continue;
            const RxFilterParseResult parsed = parseRxFilterIds(channel.rxFilterIds, kMaxRxFilterEntries);
            if (parsed.error != 0) {
                MessageDialog::warning(this, tr("Warning"),
                                       tr("%1 receive filter: %2")
                                           .arg(channelDisplayName(channel.name), rxFilterErrorText(parsed)));
                return;
            }
        }
    }

    // Copied once, so the log lines, m_connectedDeviceId and the m_deviceDetails key all use the
    // same id, even after the connected() handlers have run.
    const QString deviceId = m_selectedDevice.id;
    logger().info("Connect requested for device: " + deviceId.toStdString());
    try {
        // Any exception from here on, whether from driver choice, the factory, configuration or
        // the version read, lands in the catch handlers below.
        const DriverChoice choice = driverChoiceFor(m_selectedDevice);
        logger().debug("Creating driver for vendor: " + m_selectedDevice.vendor.toStdString());
        // A driver still held here is live: it is closed before another takes the device.
        if (m_activeDriver)
            m_activeDriver->disconnect();
        // The old driver is destroyed before the factory builds the new one, so the two never
        // exist at once.
        m_activeDriver.reset();
        // The instance name is "hw_" followed by the device id; an id of "3" gives "hw_3".
        m_activeDriver = HardwareFactory::getInstance()->createDriver(choice.busType, choice.deviceType,
                                                                      "hw_" + deviceId.toStdString());
        // A null driver means the factory had nothing for this bus and device type; m_isConnected
        // is still untouched here.
        if (!m_activeDriver) {
            MessageDialog::critical(this, tr("Error"),
                                    tr("Failed to create hardware driver for %1").arg(m_selectedDevice.name));
            return;
        }
        const Drivers::DeviceConfiguration configuration = buildDriverConfiguration(m_selectedDevice);
        logger().debug("Initializing driver with baudRate: " + std::to_string(configuration.bitrate));
        if (!m_activeDriver->initialize(configuration)) {
            // The error text is read before reset() because the driver that holds it is destroyed
            // by the reset.
            const QString reason = QString::fromStdString(m_activeDriver->getLastError());
            m_activeDriver.reset();
            MessageDialog::critical(this, tr("Error"), tr("Failed to initialize hardware driver.\n%1").arg(reason));
            return;
        }
        logger().debug("Connecting to device...");
        if (!m_activeDriver->connect()) {
            // Same order as for initialize: the reason is taken first, then the driver is dropped.
            const QString reason = QString::fromStdString(m_activeDriver->getLastError());
            m_activeDriver.reset();
            MessageDialog::critical(this, tr("Error"), tr("Failed to connect to device.\n%1").arg(reason));
            return;
        }

        // Only set once connect() has succeeded. Only enabled channels are marked connected;
        // disabled ones keep their flag.
        m_isConnected = true;
        m_connectedDeviceId = deviceId;
        for (ChannelConfig& channel : m_selectedDevice.channels) {
            if (channel.enabled)
                channel.connected = true;
        }
        // Rows are locked and the buttons updated before connected() is emitted, so handlers see
        // the page already in its connected state.
        updateChannelRowsState();
        updateButtonStates();
        logger().info("Connected to device: " + deviceId.toStdString());

        // The main window takes the driver while handling this signal.
        emit connected(m_selectedDevice, channels);

        if (makersDevice) {
            // By now the main window may hold the driver. If this read throws,
            // abandonFailedConnect finds no driver here and the page stays connected.
            const DeviceDetails details = readDeviceVersions();
            // A later read for the same device id replaces the earlier details.
            m_deviceDetails.insert(deviceId, details);
            updateDeviceInfoLabel();
            // The firmware signal is emitted only when the read reported valid versions; the
            // details are stored either way.
            if (details.valid)
                emit nvbFirmwareVersionRead(details.firmwareVersion);
        }
    } catch (const std::exception& e) {
        // Both handlers log first, then clean up, and only then show the modal dialog.
        logger().error(std::string("Exception during connect: ") + e.what());
        abandonFailedConnect();
        MessageDialog::critical(this, tr("Error"), tr("Connection failed: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        logger().error("Unknown exception during connect");
        abandonFailedConnect();
        MessageDialog::critical(this, tr("Error"), tr("Connection failed: Unknown error"));
    }
}

// applyConfig may not manage to select the requested device, for example when enumeration no
// longer finds it; then the page is left as applyConfig left it. Unlike Connect, every channel's
// connected flag is set to its enabled flag, so disabled channels are cleared.
void DevicePanel::showConnection(const QString& deviceId, const QVector<ChannelConfig>& channels)
{
    applyConfig(deviceId, channels);
    if (m_selectedDevice.id != deviceId)
        return;
    m_isConnected = true;
    m_connectedDeviceId = deviceId;
    for (ChannelConfig& channel : m_selectedDevice.channels)
        channel.connected = channel.enabled;
    updateChannelRowsState();
    updateButtonStates();
}

void DevicePanel::abandonFailedConnect()
{
    // Once the main window has taken the driver the connection is the session's: the page
    // keeps showing it. A driver still here is one nobody else knows about, so it goes, and
    // the page must not claim a connection it no longer has.
    if (!m_activeDriver)
        return;
    // An exception from disconnect() is swallowed here, because the caller is already handling an
    // error.
    try {
        m_activeDriver->disconnect();
    } catch (...) {
        // Already failing: the driver goes either way.
    }
    m_activeDriver.reset();
    // m_isConnected can only be true here when the failure came after the state was set while the
    // page still held the driver. It is then announced, which logs and emits disconnected().
    if (m_isConnected)
        resetToDisconnected(true);
}

// All channels lose their connected flag, enabled or not, and updateChannelRowsState unlocks the
// rows again.
void DevicePanel::resetToDisconnected(bool announce)
{
    m_isConnected = false;
    m_connectedDeviceId.clear();
    for (ChannelConfig& channel : m_selectedDevice.channels)
        channel.connected = false;
    updateChannelRowsState();
    updateButtonStates();
    if (announce) {
        logger().info("Disconnected successfully");
        emit disconnected();
    }
}

// With no driver held, for example after the main window took it or when the page only shows a
// connection, this just resets and announces. If disconnect() throws, the driver is still dropped
// and the page still resets, but without the log line and disconnected().
void DevicePanel::onDisconnectClicked()
{
    logger().info("Disconnect requested");
    bool failed = false;
    if (m_activeDriver) {
        logger().debug("Disconnecting from device...");
        try {
            m_activeDriver->disconnect();
        } catch (const std::exception& e) {
            logger().error(std::string("Exception during disconnect: ") + e.what());
            failed = true;
        } catch (...) {
            logger().error("Exception during disconnect: unknown exception");
            failed = true;
        }
        m_activeDriver.reset();
    }
    resetToDisconnected(!failed);
}

} // namespace GUI::Widgets
