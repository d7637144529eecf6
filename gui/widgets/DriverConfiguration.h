#pragma once

// What the Hardware page hands a driver on connect: the driver kind for the selected device and
// the configuration whose parameter keys carry the enabled channels' settings. No widget.

#include "drivers/interface/HardwareTypes.h"
#include "gui/widgets/HardwareRecords.h"

#include <QVector>

#include <cstdint>

namespace GUI::Widgets {

// The registry key of the driver for a device: bus (0 CAN, 1 LIN) and device kind.
struct DriverChoice {
    uint8_t busType = 0;
    uint8_t deviceType = Drivers::DeviceKind::Unset;

    bool operator==(const DriverChoice& other) const
    {
        return busType == other.busType && deviceType == other.deviceType;
    }
};

// Copies of the enabled channels, in device order.
QVector<ChannelConfig> enabledChannels(const DeviceInfo& device);

// By vendor key; PEAK and simulated devices follow the first enabled channel's bus. A vendor
// without a driver gets the unset device kind, for which the registry has none.
DriverChoice driverChoiceFor(const DeviceInfo& device);

// The configuration for the device's enabled channels: connection "CAN" or "LIN" as the
// driver choice, the first enabled CAN channel's bit rate (else the first enabled channel's),
// and the parameter keys the drivers read. Receive filters go only to the maker's interface
// and only from lists that parse.
Drivers::DeviceConfiguration buildDriverConfiguration(const DeviceInfo& device);

} // namespace GUI::Widgets
