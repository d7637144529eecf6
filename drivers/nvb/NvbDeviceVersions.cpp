#include "drivers/nvb/NvbDeviceVersions.h"

#include "drivers/loader/SharedLibrary.h"
#include "drivers/nvb/NvbLibrary.h"

#include <cstdint>

namespace Drivers {

namespace {

constexpr uint8_t kVersionChannel = kNvbCanChannelBase;
constexpr uint32_t kFirmwareItem = 41;
constexpr uint32_t kHardwareItem = 42;

bool readVersion(const NvbApi& api, uint32_t item, std::string& text)
{
    uint8_t bytes[3] = {0, 0, 0};
    if (api.get_value(kVersionChannel, item, bytes, sizeof(bytes)) != NvbStatus::Ok)
        return false;
    text = std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]);
    return true;
}

} // namespace

NvbDeviceVersions readNvbDeviceVersions()
{
    // The library is loaded already while the driver holds it open; this takes one more
    // reference to the same instance for the two reads.
    SharedLibrary library;
    NvbApi api;
    NvbDeviceVersions versions;
    if (!library.open(defaultNvbLibraryPath()) || !api.resolve(library))
        return versions;
    std::string firmware;
    std::string hardware;
    if (readVersion(api, kFirmwareItem, firmware) && readVersion(api, kHardwareItem, hardware)) {
        versions.valid = true;
        versions.firmwareVersion = firmware;
        versions.hardwareVersion = hardware;
    }
    return versions;
}

} // namespace Drivers
