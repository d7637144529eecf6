#pragma once

#include "core/hardware/CanErrorInfo.h"

#include <array>
#include <cstdint>

namespace Core::Hardware {

struct CanChannelHealth {
    uint8_t errorState = CanErrorInfo::kStateUnknown;
    uint8_t txErrorCount = 0;
    uint8_t rxErrorCount = 0;
    int64_t lastAckErrorMs = -1;   // report whose only error kind was an acknowledgment error
    int64_t lastOtherErrorMs = -1; // report with any other error kind
    int64_t lastFrameMs = -1;      // frame received from another node
    uint32_t busOffCount = 0;      // entries into bus off
};

struct ChannelHealthSnapshot {
    uint8_t errorState = CanErrorInfo::kStateUnknown;
    uint8_t txErrorCount = 0;
    uint8_t rxErrorCount = 0;
    // Within the window the channel saw acknowledgment errors and nothing else: no other
    // node acknowledges.
    bool onlyAckErrors = false;
    uint32_t busOffCount = 0;
};

// Per-channel CAN health of the first four channels, fed with decoded error reports and
// received frames. Times are steady-clock milliseconds.
class CanBusHealth {
public:
    static constexpr uint8_t kChannelCount = 4;
    static constexpr int64_t kRecentWindowMs = 2000;

    static CanBusHealth initial() { return CanBusHealth(); }

    // Only reports whose state the device itself reported are taken.
    void applyErrorInfo(uint8_t channel, const CanErrorInfo& info, int64_t timeMs);
    void noteFrame(uint8_t channel, int64_t timeMs);
    ChannelHealthSnapshot channelHealth(uint8_t channel, int64_t nowMs) const;

    const CanChannelHealth& entry(uint8_t channel) const { return m_channels.at(channel); }

private:
    std::array<CanChannelHealth, kChannelCount> m_channels{};
};

} // namespace Core::Hardware
