// The simulated CAN device's emulated device-side slots: the driver operations the pages
// reach through the hub, and the two passes the worker runs after each pass's demo frames.

#include "drivers/can_simulation/CanSimulationDriver.h"

namespace Drivers {

// Reports zero slots while disconnected, the same gate the set operations apply.
int32_t CanSimulationDriver::periodicSlotCount()
{
    return isConnected() ? CanSimulationSlots::kPeriodicSlotCount : 0;
}

bool CanSimulationDriver::setPeriodic(uint8_t slot, const BaseMessage& frame, uint32_t periodUs, uint32_t repeatCount)
{
    if (!isConnected())
        return false;
    // The slot's first frame falls due at once, because its schedule starts at now.
    return m_slots.setPeriodic(slot, frame, periodUs, repeatCount, std::chrono::steady_clock::now());
}

// Update, stats and clear skip the connection check, so they still reach slots left from a
// connected period until stopped reception clears them.
bool CanSimulationDriver::updatePeriodic(uint8_t channel, uint8_t slot, const std::vector<uint8_t>& data)
{
    return m_slots.updatePeriodic(channel, slot, data);
}

bool CanSimulationDriver::clearPeriodic(uint8_t channel, uint8_t slot, uint32_t* sentCount)
{
    // Reports success even when no such slot existed; the sent count is 0 in that case.
    m_slots.clearPeriodic(channel, slot, sentCount);
    return true;
}

bool CanSimulationDriver::periodicStats(uint8_t channel, uint8_t slot, uint32_t* sentCount)
{
    return m_slots.periodicStats(channel, slot, sentCount);
}

int32_t CanSimulationDriver::autoResponseSlotCount()
{
    return isConnected() ? CanSimulationSlots::kAutoResponseSlotCount : 0;
}

bool CanSimulationDriver::setAutoResponse(uint8_t slot, const AutoResponseSlotConfig& config)
{
    if (!isConnected())
        return false;
    return m_slots.setAutoResponse(slot, config);
}

bool CanSimulationDriver::clearAutoResponse(uint8_t slot)
{
    // Also always true; the slot's pending responses are dropped with it.
    m_slots.clearAutoResponse(slot);
    return true;
}

bool CanSimulationDriver::autoResponseStats(uint8_t slot, uint32_t* responseCount, uint32_t* maxLatencyUs)
{
    return m_slots.autoResponseStats(slot, responseCount, maxLatencyUs);
}

void CanSimulationDriver::addSlotFrames(std::vector<std::shared_ptr<BaseMessage>>& frames)
{
    // Periodic frames are collected before responses, and the caller's stable sort keeps that
    // order among equal timestamps.
    for (auto& frame : m_slots.collectDuePeriodic(std::chrono::steady_clock::now()))
        frames.push_back(std::move(frame));
    for (auto& frame : m_slots.collectDueResponses(std::chrono::steady_clock::now()))
        frames.push_back(std::move(frame));
}

} // namespace Drivers
