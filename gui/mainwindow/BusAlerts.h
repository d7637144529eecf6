#pragma once

#include "core/hardware/CanBusHealth.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace GUI::MainWindow {

// The status bar's bus-health line over CAN1 to CAN4: one alert per channel that is not error
// active, joined by two spaces; the tool tip holds one explanation a line. Severe (red) when any
// channel sees only acknowledgment errors, is bus off or error passive.
struct BusHealthLine {
    QString text;
    QString toolTip;
    bool severe = false;
};
BusHealthLine busHealthLine(const Core::Hardware::CanBusHealth& health, int64_t nowMs);

// An alert about the device itself: the status text the user sees and the line for the log.
struct DeviceAlert {
    QString statusText;
    std::string logText;
};

// Remembers the device's stall-recovery and dropped-frame counters as last seen, so that each
// change is reported once. A counter that goes back (a new device, a reconnect) is taken as the
// new base without an alert.
class DeviceAlertTracker {
public:
    static constexpr int kAlertTimeoutMs = 30000;

    std::optional<DeviceAlert> stallRecovery(uint32_t count, uint32_t lastStallMs);
    std::optional<DeviceAlert> droppedFrames(uint32_t count);

private:
    uint32_t m_lastStallCount = 0;
    uint32_t m_lastDroppedCount = 0;
};

} // namespace GUI::MainWindow
