#pragma once

#include "drivers/interface/CANMessage.h"
#include "drivers/interface/HardwareTypes.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Drivers {

// A device-side periodic transmit slot as the simulated CAN device runs it.
struct EmulatedPeriodicSlot {
    CANMessage frame;
    uint32_t periodUs = 0;
    uint32_t repeatCount = 0; // 0: without end
    uint32_t sentCount = 0;
    std::chrono::steady_clock::time_point nextDue;
};

// A device-side automatic-response slot with the counters the auto-response page reads.
struct EmulatedAutoResponseSlot {
    AutoResponseSlotConfig config;
    uint32_t responseCount = 0;
    uint32_t maxLatencyUs = 0;
};

// A matched request waiting for its response. The slot is looked up again when the
// response leaves, so a slot replaced meanwhile answers with its new frame and a cleared
// slot does not answer at all.
struct PendingAutoResponse {
    uint8_t slot = 0;
    std::chrono::steady_clock::time_point matchTime;
    std::chrono::steady_clock::time_point dueTime;
};

// The emulated periodic and auto-response slots of the simulated CAN device.
//
// The caller's thread sets, reads and clears slots; the worker offers every received
// frame and collects the due frames once per pass. Each collect call returns the frames
// to deliver, so the worker hands them to the message callback with no lock of this
// class held. Times are passed in so the slot logic does not depend on the worker's pace.
// The two mutexes are never held together.
class CanSimulationSlots {
public:
    using Clock = std::chrono::steady_clock;
    using Frames = std::vector<std::shared_ptr<BaseMessage>>;

    static constexpr uint8_t kPeriodicSlotCount = 32;
    static constexpr uint8_t kAutoResponseSlotCount = 16;
    static constexpr uint32_t kMinPeriodUs = 1000;
    static constexpr uint32_t kMaxPeriodUs = 60000000;
    static constexpr size_t kMaxMatchBytes = 8;
    static constexpr uint32_t kMaxDelayUs = 1000000;

    // The argument checks of the slot operations; the connection check is the driver's.
    bool setPeriodic(uint8_t slot, const BaseMessage& frame, uint32_t periodUs, uint32_t repeatCount,
                     Clock::time_point now);
    bool updatePeriodic(uint8_t channel, uint8_t slot, const std::vector<uint8_t>& data);
    // Hands back the slot's count (0 when absent) and removes it.
    void clearPeriodic(uint8_t channel, uint8_t slot, uint32_t* sentCount);
    bool periodicStats(uint8_t channel, uint8_t slot, uint32_t* sentCount);

    bool setAutoResponse(uint8_t slot, const AutoResponseSlotConfig& config);
    void clearAutoResponse(uint8_t slot);
    bool autoResponseStats(uint8_t slot, uint32_t* responseCount, uint32_t* maxLatencyUs);

    // Queues a response for every slot the received frame matches, in slot order.
    void matchReceived(const BaseMessage& frame, Clock::time_point now);
    // Every periodic frame due at `now`, slots in (channel, slot) order; after a stall
    // each missed frame comes with its own planned time.
    Frames collectDuePeriodic(Clock::time_point now);
    // Every pending response due at `now`, in the order of matching.
    Frames collectDueResponses(Clock::time_point now);

    // Drops every slot and every pending response (reception ended).
    void clear();

    static bool matches(const AutoResponseSlotConfig& config, const BaseMessage& frame);

private:
    std::mutex m_periodicMutex;
    std::map<std::pair<uint8_t, uint8_t>, EmulatedPeriodicSlot> m_periodic; // key: (channel, slot)

    std::mutex m_autoResponseMutex; // guards the slots and the pending list together
    std::map<uint8_t, EmulatedAutoResponseSlot> m_autoResponses;
    std::vector<PendingAutoResponse> m_pending;
};

} // namespace Drivers
