#pragma once

// Firmware and hardware versions of the maker's interface, read through its device library
// while a device is open.

#include <string>

namespace Drivers {

struct NvbDeviceVersions {
    bool valid = false;          // both versions were read
    std::string firmwareVersion; // "major.minor.patch", empty when not valid
    std::string hardwareVersion;
};

// Reads the value items 41 (firmware) and 42 (hardware) of library channel 1, three bytes each.
// The library is the one the driver uses (its absolute path from the environment or beside
// the program); not valid when it cannot be loaded or either read fails.
NvbDeviceVersions readNvbDeviceVersions();

} // namespace Drivers
