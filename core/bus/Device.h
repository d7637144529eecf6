#pragma once

#include "core/bus/Protocol.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Core::Bus {

// Interface family of a bus-model device. A numbering of its own: the driver's device
// kind byte (0 PEAK, 5 simulation, 6 the maker's adapter) is a different type.
enum class DeviceType : int32_t {
    Unknown = 0,
    PeakUsbCan = 1,
    VectorCan = 2,
    KvaserCan = 3,
    EtasBoa = 4,
    IcsNeoVi = 5,
    IxxatVci = 6,
    Mhs = 7,
    Nsi = 8,
    Vscom = 9,
    IView = 10,
    IsolarEveVcan = 11,
    Simulation = 99,
};

enum class DeviceStatus : int32_t {
    Disconnected = 0,
    Connecting = 1,
    Connected = 2,
    Error = 3,
};

std::string deviceTypeName(DeviceType type);
std::string deviceStatusName(DeviceStatus status);

struct DeviceStatistics {
    uint64_t messagesReceived = 0;
    uint64_t messagesSent = 0;
    uint64_t bytesReceived = 0;
    uint64_t bytesSent = 0;
    uint64_t errors = 0;
};

// An entry of the bus core's device registry.
class Device {
public:
    static constexpr std::size_t kMaxNameLength = 255;

    // Throws std::invalid_argument "Device name cannot be empty" or "Device name too long".
    Device(const std::string& name, DeviceType type, Protocol bus);

    const std::string& name() const noexcept { return m_name; }
    DeviceType type() const noexcept { return m_type; }
    Protocol bus() const noexcept { return m_bus; }
    DeviceStatus status() const noexcept { return m_status; }

    // Entering Connected empties the error list; entering Disconnected zeroes the statistics.
    void setStatus(DeviceStatus status);

    std::string deviceTypeName() const { return Core::Bus::deviceTypeName(m_type); }
    std::string deviceStatusName() const { return Core::Bus::deviceStatusName(m_status); }

    // Registry key; set by the creator before registration.
    std::string id;
    std::string description;
    std::string serialNumber;
    int32_t bitrate = 500000;
    bool fdCapable = false;
    bool listenOnly = false;
    bool terminated = false;
    int32_t dataBitrate = 0;
    int32_t channel = -1;
    DeviceStatistics statistics;
    std::unordered_map<std::string, std::shared_ptr<void>> properties;
    std::vector<std::string> errors;

private:
    std::string m_name;
    DeviceType m_type;
    Protocol m_bus;
    DeviceStatus m_status = DeviceStatus::Disconnected;
};

} // namespace Core::Bus
