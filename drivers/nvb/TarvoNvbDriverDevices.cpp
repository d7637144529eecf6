// Device list with the process-wide capability cache, identity, presets, self test and the
// statistics and error accessors.

#include "drivers/nvb/TarvoNvbDriver.h"

#include <spdlog/spdlog.h>

#include <cstring>
#include <map>

namespace Drivers {

namespace {

// Age limit for the cached device list, in nanoseconds (5 s): getAvailableDevices returns the
// cached copy until this much time has passed since the last full scan.
constexpr int64_t kDeviceListLifetimeNs = 5000000000LL;
// Presets and accepted rates come from this one list. getDefaultConfigurations makes one preset
// per entry, and validateConfiguration accepts only an exact match, so 500000 passes and 500001
// fails.
constexpr int32_t kPresetBitrates[] = {1000000, 800000, 500000, 250000, 125000, 100000, 50000, 20000, 10000};

// What a successful query reported for one interface: its CAN and LIN channel counts and whether
// it supports CAN FD.
struct Capabilities {
    uint8_t canChannels = 0;
    uint8_t linChannels = 0;
    bool canFd = false;
};

// Shared by every driver of this kind in the process, so an interface is queried (opened and
// closed) at most once per run while it keeps answering.
struct CapabilityCache {
    std::mutex mutex;
    // Keyed by serial number text. Only queries that succeed and report at least one channel are
    // stored, so an interface that answered with no channels is queried again on the next scan.
    std::map<std::string, Capabilities> bySerial;
};

// A function-local static, built on the first call and then shared by every driver instance in the
// process.
CapabilityCache& capabilityCache()
{
    static CapabilityCache cache;
    return cache;
}

// A NUL-terminated text from a fixed-size field that the library might leave unterminated.
std::string fieldText(const char* field, size_t size)
{
    // strnlen stops at size when no NUL occurs, so at most size bytes are copied and the string
    // never reads past the field.
    return std::string(field, strnlen(field, size));
}

} // namespace

std::string TarvoNvbDriver::getName()
{
    return "Tarvo MZR-NVB";
}

bool TarvoNvbDriver::isLinDriver()
{
    return false;
}

uint8_t TarvoNvbDriver::getDeviceType()
{
    return DeviceKind::TarvoAdapter;
}

std::string TarvoNvbDriver::getVersion()
{
    const NvbApi* lib = library();
    uint8_t version[4] = {};
    if (!lib || lib->get_version(version) != NvbStatus::Ok)
        return "Unknown";
    // Only the first three version bytes are shown: {2, 1, 7, x} gives "2.1.7".
    return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." + std::to_string(version[2]);
}

std::vector<DeviceConfiguration> TarvoNvbDriver::getDefaultConfigurations()
{
    std::vector<DeviceConfiguration> presets;
    for (int32_t rate : kPresetBitrates) {
        DeviceConfiguration preset;
        preset.deviceName = "MZR-NVB";
        preset.connectionType = "CAN";
        preset.deviceType = DeviceKind::TarvoAdapter;
        preset.bitrate = rate;
        preset.enabledFlag = true;
        preset.protocol = FrameType::Can20A;
        presets.push_back(preset);
    }
    return presets;
}

bool TarvoNvbDriver::validateConfiguration(const DeviceConfiguration& configuration)
{
    for (int32_t rate : kPresetBitrates) {
        if (configuration.bitrate == rate)
            return true;
    }
    return false;
}

HardwareStatistics TarvoNvbDriver::getStatistics()
{
    return baseStatistics();
}

void TarvoNvbDriver::resetStatistics()
{
    baseResetStatistics();
}

std::vector<HardwareError> TarvoNvbDriver::getErrorHistory(size_t count)
{
    return baseErrorHistory(count);
}

// Time base for the list age. It uses the steady clock, so wall-clock changes neither shorten nor
// extend the lifetime.
int64_t TarvoNvbDriver::deviceListClockNs()
{
    return steadyNowNs();
}

std::vector<AvailableDevice> TarvoNvbDriver::getAvailableDevices()
{
    std::lock_guard<std::mutex> lock(deviceListMutex);
    const int64_t now = deviceListClockNs();
    // Worked example: after a scan at 10 s, a call at 13 s returns the cached list and a call at
    // 15 s scans again. refreshDeviceList zeroes lastRefreshNs to force a scan.
    if (now - lastRefreshNs < kDeviceListLifetimeNs)
        return availableDevices;

    // The list is cleared before the library is consulted. A missing library or a failed or zero
    // count therefore returns an empty list, and because lastRefreshNs is left unchanged, the next
    // call scans again.
    availableDevices.clear();
    const NvbApi* lib = library();
    uint32_t count = 0;
    if (!lib || lib->get_device_count(&count) != NvbStatus::Ok || count == 0)
        return availableDevices;

    for (uint32_t index = 0; index < count; ++index) {
        NvbDeviceInfo info;
        // An index whose info cannot be read is skipped, so the list can be shorter than count.
        if (lib->get_device_info(index, &info) != NvbStatus::Ok)
            continue;
        AvailableDevice device;
        device.deviceId = fieldText(info.deviceId, sizeof(info.deviceId));
        device.deviceName = "MZR-NVB";
        device.serialNumber = fieldText(info.serialNumber, sizeof(info.serialNumber));
        device.deviceType = DeviceKind::TarvoAdapter;
        device.spareByte = 0;
        device.supportedProtocols = {FrameType::Can20A, FrameType::Can20B};
        device.canChannelCount = info.canChannels;
        device.linChannelCount = info.linChannels;
        // infoFlag is set and infoCode is 4 for an interface that reports itself unavailable; both
        // are false and 0 otherwise.
        device.infoFlag = info.available == 0;
        device.infoCode = info.available == 0 ? 4 : 0;

        CapabilityCache& cache = capabilityCache();
        // The cache lock is taken inside deviceListMutex, once per device. Any other code holding
        // both locks must take them in this order.
        std::lock_guard<std::mutex> cacheLock(cache.mutex);
        auto entry = cache.bySerial.find(device.serialNumber);
        // An interface that another program (or another driver here) has open reports itself
        // unavailable and is not queried: the query ends with close_device, which would close it.
        if (entry == cache.bySerial.end() && info.available != 0) {
            uint8_t details[36] = {};
            uint64_t features = 0;
            const uint32_t status = lib->query_device(device.deviceId.c_str(), details, &features);
            lib->close_device(device.deviceId.c_str());
            // The channel counts sit at positions 32 and 33 of the query result. details starts
            // zeroed, so a query that fills nothing reads as zero channels.
            const uint8_t can = details[32];
            const uint8_t lin = details[33];
            // A failed query, or one reporting no channels, is not cached. The device then keeps
            // the counts from get_device_info.
            if (status == NvbStatus::Ok && (can != 0 || lin != 0)) {
                const Capabilities capabilities{can, lin, (features & 0x08) != 0};
                entry = cache.bySerial.emplace(device.serialNumber, capabilities).first;
                spdlog::info("[TarvoNvbDriver] Device {} capabilities: CAN={}, LIN={}, FD={}", device.serialNumber,
                             can, lin, capabilities.canFd ? 1 : 0);
            }
        }
        // A cached entry replaces the counts from the device info and adds CAN FD when the query
        // found it. This also holds for an interface that now reports itself unavailable, as long
        // as it was cached earlier.
        if (entry != cache.bySerial.end()) {
            device.canChannelCount = entry->second.canChannels;
            device.linChannelCount = entry->second.linChannels;
            if (entry->second.canFd)
                device.supportedProtocols.push_back(FrameType::CanFd);
        }
        availableDevices.push_back(device);
    }
    // Stamped only after a full pass, so the early return above leaves the list due for another
    // scan.
    lastRefreshNs = now;
    return availableDevices;
}

bool TarvoNvbDriver::refreshDeviceList()
{
    {
        std::lock_guard<std::mutex> lock(deviceListMutex);
        // With the timestamp zeroed, the age check in getAvailableDevices treats the list as
        // expired.
        lastRefreshNs = 0;
    }
    getAvailableDevices();
    // Returns true whatever the scan found, including when the library is unavailable.
    return true;
}

bool TarvoNvbDriver::selfTest()
{
    const NvbApi* lib = library();
    if (!lib)
        return false;
    // With a device open, the status of the primary channel is read under deviceMutex. Otherwise
    // the only check is that the library can count devices.
    if (deviceOpen.load()) {
        std::lock_guard<std::mutex> lock(deviceMutex);
        return lib->get_status(primaryChannel.load()) == NvbStatus::Ok;
    }
    uint32_t count = 0;
    return lib->get_device_count(&count) == NvbStatus::Ok;
}

std::string TarvoNvbDriver::getCapabilities()
{
    // Fixed text that does not depend on what the scan found or on the cached capabilities.
    return "CAN 2.0A, CAN 2.0B, 2 CAN channels, 1 LIN channel, USB connectivity";
}

} // namespace Drivers
