#pragma once

#include <QSet>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <string>

class TransmitQueue;

namespace Drivers {
class HardwareInterface;
} // namespace Drivers

namespace Core::Hardware {

class HardwareHub;

// One opened channel of the connected device.
struct ChannelRef {
    QString busType;      // "CAN" or "LIN"
    int channelIndex = 0; // one-based
};

// The numbers of the CAN channels among `channels`, in their order.
QVector<int> canChannelIndices(const QVector<ChannelRef>& channels);

// The connected device as the hardware page described it.
struct ConnectedDevice {
    QString deviceId;
    QString deviceName;
    QString vendorKey; // "TARVO", "PEAK", "SIMULATION"
    QVector<ChannelRef> channels;
    QSet<int> linSlaveChannels;
};

// What became of a driver handed to the session.
struct AdoptResult {
    enum class Status {
        Rejected,        // no driver or no hub: nothing adopted
        Receiving,       // adopted and receiving
        ReceptionFailed, // adopted (a disconnect releases it) but reception did not start
    };

    Status status = Status::Rejected;
    // The driver's last error when reception did not start, for the user to see.
    std::string driverError;

    bool adopted() const noexcept { return status != Status::Rejected; }
    bool receiving() const noexcept { return status == Status::Receiving; }
};

// The main window's record of the current hardware connection: it hands an opened driver to
// the hub, remembers the device and reports every change through one callback.
class HardwareSession {
public:
    HardwareSession(std::shared_ptr<HardwareHub> hub, TransmitQueue* transmitQueue);
    HardwareSession(const HardwareSession&) = delete;
    HardwareSession& operator=(const HardwareSession&) = delete;

    void setChangedCallback(std::function<void()> callback);

    AdoptResult adoptDriver(std::unique_ptr<Drivers::HardwareInterface> driver, ConnectedDevice device);
    // Empties the transmit queue, releases the hub's driver and forgets the device.
    void disconnect();

    void setDeviceInfo(ConnectedDevice device);
    bool hasCanChannel() const;

    bool isConnected() const noexcept { return m_connected; }
    const ConnectedDevice& device() const noexcept { return m_device; }
    const std::shared_ptr<HardwareHub>& hub() const noexcept { return m_hub; }

private:
    std::shared_ptr<HardwareHub> m_hub;
    TransmitQueue* m_transmitQueue = nullptr;
    std::function<void()> m_changedCallback;
    bool m_connected = false;
    ConnectedDevice m_device;
};

} // namespace Core::Hardware
