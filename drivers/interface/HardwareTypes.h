#pragma once

#include "drivers/interface/CANMessage.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Drivers {

// Usable both as Drivers::HD_CONNECTED and Drivers::HardwareStatus::HD_CONNECTED.
enum HardwareStatus : uint8_t {
    HD_DISCONNECTED = 0,
    HD_CONNECTING = 1,
    HD_CONNECTED = 2,
    HD_ERROR = 3,
};

// Device kind byte of configurations, device records and drivers.
namespace DeviceKind {
constexpr uint8_t Peak = 0;
constexpr uint8_t Simulation = 5;
constexpr uint8_t TarvoAdapter = 6;
constexpr uint8_t Unset = 255;
} // namespace DeviceKind

// What a driver is configured with; copied by value into the driver.
struct DeviceConfiguration {
    std::string deviceName;
    std::string connectionType;
    std::string reservedText1;
    std::string reservedText2;
    uint8_t deviceType = DeviceKind::Unset;
    int32_t bitrate = 500000;
    bool enabledFlag = true;
    uint8_t protocol = FrameType::Can20A;
    std::map<std::string, std::string> parameters;

    std::string getParameter(const std::string& key, const std::string& defaultValue = std::string()) const
    {
        auto it = parameters.find(key);
        return it == parameters.end() ? defaultValue : it->second;
    }
};

struct HardwareStatistics {
    uint64_t txCount = 0;
    uint64_t rxCount = 0;
    uint64_t errorCount = 0;
    uint64_t byteCount = 0;
    std::chrono::steady_clock::time_point startTime = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastActivity = startTime;
};

struct HardwareError {
    std::string code;
    std::string message;
    std::string details;
    int64_t timestamp = steadyNowNs();
    bool linDriverFlag = false;
    std::string source;
    int32_t category = 0;
};

// One device found by refreshDeviceList.
struct AvailableDevice {
    std::string deviceId;
    std::string deviceName;
    std::string serialNumber;
    std::string extraText;
    uint8_t deviceType = DeviceKind::Unset;
    uint8_t spareByte = 255;
    std::vector<uint8_t> supportedProtocols;
    uint8_t canChannelCount = 0;
    uint8_t linChannelCount = 0;
    bool infoFlag = false;
    uint8_t infoCode = 0;
};

// A received frame matches when channel, identifier and identifier width are equal, it
// carries at least matchData.size() bytes, and every byte agrees under matchMask.
struct AutoResponseSlotConfig {
    uint8_t requestChannel = 0;
    uint32_t requestId = 0;
    bool requestExtended = false;
    std::vector<uint8_t> matchData;
    std::vector<uint8_t> matchMask;
    uint8_t responseChannel = 0;
    uint32_t delayUs = 0;
    CANMessage response;
};

// One slot of a LIN schedule table, in table order.
struct LinScheduleEntry {
    uint8_t id = 0;
    bool masterPublishes = false;
    bool classicChecksum = false;
    uint8_t length = 0;
    uint32_t slotTimeUs = 0;
    bool eventTriggered = false;
    bool collisionResolution = false;
    bool sporadic = false;
    uint8_t sporadicGroupSize = 0;
};

struct LinScheduleStats {
    bool running = false;
    uint8_t currentSlot = 255;
    uint32_t cycles = 0;
    uint32_t headersSent = 0;
    uint32_t late = 0;
    uint32_t maxLateUs = 0;
    uint32_t noResponseCount = 0;
    uint32_t inserted = 0;
    uint32_t collisions = 0;
};

} // namespace Drivers
