#pragma once

#include "drivers/interface/BaseMessage.h"

#include <atomic>
#include <cstdint>
#include <limits>

namespace Drivers {

// Maps an interface's microsecond time stamps onto the steady clock: the first frame after
// reset() carries the time of its conversion, later frames keep the spacing the interface
// measured. Several threads may convert at once; the offset the first one installs wins.
class DeviceClock {
public:
    void reset() { m_offsetUs.store(kUnset); }

    // Steady-clock nanoseconds of a device time stamp in microseconds.
    int64_t toSteadyNs(uint64_t deviceMicros)
    {
        int64_t offset = m_offsetUs.load();
        if (offset == kUnset) {
            const int64_t candidate = steadyNowNs() / 1000 - static_cast<int64_t>(deviceMicros);
            // On failure `offset` receives the value another thread installed first.
            if (m_offsetUs.compare_exchange_strong(offset, candidate))
                offset = candidate;
        }
        return (static_cast<int64_t>(deviceMicros) + offset) * 1000;
    }

private:
    static constexpr int64_t kUnset = std::numeric_limits<int64_t>::min();
    std::atomic<int64_t> m_offsetUs{kUnset};
};

} // namespace Drivers
