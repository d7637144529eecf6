/*
 * Keeps the window's record of the connection beside the hub. adoptDriver hands the driver to the
 * hub and records the device. disconnect empties the transmit queue and releases the hub's driver
 * before it forgets the device. The changed callback runs after each of these that changes the
 * record.
 */
#include "core/hardware/HardwareSession.h"

#include "core/hardware/HardwareHub.h"
#include "core/hardware/TransmitQueue.h"
#include "drivers/interface/HardwareInterface.h"
#include "infrastructure/logging/LogManager.h"

#include <utility>

namespace Core::Hardware {

HardwareSession::HardwareSession(std::shared_ptr<HardwareHub> hub, TransmitQueue* transmitQueue)
    : m_hub(std::move(hub)), m_transmitQueue(transmitQueue)
{
}

void HardwareSession::setChangedCallback(std::function<void()> callback)
{
    m_changedCallback = std::move(callback);
}

AdoptResult HardwareSession::adoptDriver(std::unique_ptr<Drivers::HardwareInterface> driver, ConnectedDevice device)
{
    AdoptResult result;
    if (!driver || !m_hub)
        return result; // the driver, if any, is destroyed here

    const bool receiving = m_hub->connect(std::move(driver));
    if (receiving) {
        LogManager::getInstance().info("Driver adopted by HardwareHub, receiving started");
        result.status = AdoptResult::Status::Receiving;
    } else {
        LogManager::getInstance().info("HardwareHub adopted driver but startReceiving failed");
        result.status = AdoptResult::Status::ReceptionFailed;
        // Through the hub: the driver is its own now and may be released on another thread.
        result.driverError = m_hub->getLastError();
    }

    // Marked connected even when reception failed, since the hub keeps the driver either way; the
    // callback runs once per adoption.
    m_connected = true;
    m_device = std::move(device);
    if (m_changedCallback)
        m_changedCallback();
    return result;
}

void HardwareSession::disconnect()
{
    // Frames still waiting were meant for this device, not for the next one.
    if (m_transmitQueue)
        m_transmitQueue->clear();
    // The queue and the hub are emptied even when the session was not marked connected; only the
    // record reset and the callback depend on m_connected.
    if (m_hub)
        m_hub->disconnect();
    if (!m_connected)
        return;
    m_connected = false;
    m_device = ConnectedDevice{};
    LogManager::getInstance().info("Hardware disconnected");
    if (m_changedCallback)
        m_changedCallback();
}

void HardwareSession::setDeviceInfo(ConnectedDevice device)
{
    // Changes the device without running the changed callback.
    m_device = std::move(device);
}

bool HardwareSession::hasCanChannel() const
{
    return !canChannelIndices(m_device.channels).isEmpty();
}

QVector<int> canChannelIndices(const QVector<ChannelRef>& channels)
{
    QVector<int> numbers;
    for (const ChannelRef& channel : channels) {
        // An exact, case-sensitive match on "CAN"; duplicates are kept.
        if (channel.busType == QLatin1String("CAN"))
            numbers.append(channel.channelIndex);
    }
    return numbers;
}

} // namespace Core::Hardware
