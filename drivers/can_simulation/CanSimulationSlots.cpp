/*
 * Holds the emulated periodic and auto-response slots behind two separate mutexes. Periodic slots
 * are keyed by (channel, slot) and move their own schedule forward by whole periods. Auto-response
 * slots are keyed by slot alone: matchReceived queues one pending entry per matching slot, and
 * collectDueResponses looks that slot up again before building the response and updating its
 * counters. Both collect calls return new frames, so the caller delivers them with no lock held.
 */
#include "drivers/can_simulation/CanSimulationSlots.h"

#include <algorithm>
#include <limits>

namespace Drivers {

namespace {

int64_t toNs(std::chrono::steady_clock::time_point t)
{
    // Nanoseconds since the steady clock's epoch, the unit the frame timestamps carry here.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

} // namespace

bool CanSimulationSlots::setPeriodic(uint8_t slot, const BaseMessage& frame, uint32_t periodUs, uint32_t repeatCount,
                                     Clock::time_point now)
{
    // Checks ranges before any work: slots 0 to 31, periods from 1 ms to 60 s, so 999 µs and
    // 60000001 µs both fail.
    if (slot >= kPeriodicSlotCount || periodUs < kMinPeriodUs || periodUs > kMaxPeriodUs)
        return false;

    EmulatedPeriodicSlot entry;
    // A CAN frame is copied whole; any other message fills only the BaseMessage part, leaving the
    // CAN-specific fields at their defaults.
    if (const auto* can = dynamic_cast<const CANMessage*>(&frame))
        entry.frame = *can;
    else
        static_cast<BaseMessage&>(entry.frame) = frame;
    entry.periodUs = periodUs;
    entry.repeatCount = repeatCount;
    // A new slot is due at once, so the next periodic pass sends its first frame.
    entry.nextDue = now;

    std::lock_guard<std::mutex> lock(m_periodicMutex);
    // The key takes its channel from the frame, so the same slot number on another channel is a
    // separate entry; writing an existing key replaces it and restarts its count at 0.
    m_periodic[{frame.channel, slot}] = std::move(entry);
    return true;
}

bool CanSimulationSlots::updatePeriodic(uint8_t channel, uint8_t slot, const std::vector<uint8_t>& data)
{
    std::lock_guard<std::mutex> lock(m_periodicMutex);
    auto it = m_periodic.find({channel, slot});
    if (it == m_periodic.end())
        return false;
    // Only the payload changes; the period, count and schedule stay as they were.
    it->second.frame.data = data;
    return true;
}

void CanSimulationSlots::clearPeriodic(uint8_t channel, uint8_t slot, uint32_t* sentCount)
{
    std::lock_guard<std::mutex> lock(m_periodicMutex);
    auto it = m_periodic.find({channel, slot});
    if (sentCount)
        *sentCount = it == m_periodic.end() ? 0 : it->second.sentCount;
    if (it != m_periodic.end())
        m_periodic.erase(it);
}

bool CanSimulationSlots::periodicStats(uint8_t channel, uint8_t slot, uint32_t* sentCount)
{
    std::lock_guard<std::mutex> lock(m_periodicMutex);
    auto it = m_periodic.find({channel, slot});
    if (it == m_periodic.end())
        return false;
    if (sentCount)
        *sentCount = it->second.sentCount;
    return true;
}

bool CanSimulationSlots::setAutoResponse(uint8_t slot, const AutoResponseSlotConfig& config)
{
    // Match data may be 0 to 8 bytes and needs a mask of the same length; a delay above one second
    // is rejected.
    if (slot >= kAutoResponseSlotCount || config.matchData.size() > kMaxMatchBytes
        || config.matchMask.size() != config.matchData.size() || config.delayUs > kMaxDelayUs)
        return false;

    EmulatedAutoResponseSlot entry;
    entry.config = config;
    std::lock_guard<std::mutex> lock(m_autoResponseMutex);
    // Replacing a slot resets its counters, and responses already pending for it answer with the
    // new set-up.
    m_autoResponses[slot] = std::move(entry);
    return true;
}

void CanSimulationSlots::clearAutoResponse(uint8_t slot)
{
    std::lock_guard<std::mutex> lock(m_autoResponseMutex);
    m_autoResponses.erase(slot);
    // Its pending responses go too: were the slot set again before the next response
    // pass, they would otherwise answer requests matched under the cleared set-up.
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                   [slot](const PendingAutoResponse& p) { return p.slot == slot; }),
                    m_pending.end());
}

bool CanSimulationSlots::autoResponseStats(uint8_t slot, uint32_t* responseCount, uint32_t* maxLatencyUs)
{
    std::lock_guard<std::mutex> lock(m_autoResponseMutex);
    auto it = m_autoResponses.find(slot);
    if (it == m_autoResponses.end())
        return false;
    if (responseCount)
        *responseCount = it->second.responseCount;
    if (maxLatencyUs)
        *maxLatencyUs = it->second.maxLatencyUs;
    return true;
}

bool CanSimulationSlots::matches(const AutoResponseSlotConfig& config, const BaseMessage& frame)
{
    // The frame must carry at least as many bytes as the match data, and extra bytes are ignored;
    // empty match data matches on channel, id and width alone.
    if (config.requestChannel != frame.channel || config.requestId != frame.id
        || config.requestExtended != frame.isExtended || frame.data.size() < config.matchData.size())
        return false;
    for (size_t i = 0; i < config.matchData.size(); ++i) {
        // Mask bits choose which bits are compared: mask 0xF0 with match 0x10 accepts data byte
        // 0x1A but not 0x2A. A mask shorter than the match data compares the remaining bytes
        // whole.
        const uint8_t mask = i < config.matchMask.size() ? config.matchMask[i] : 0xFF;
        if ((frame.data[i] & mask) != (config.matchData[i] & mask))
            return false;
    }
    return true;
}

void CanSimulationSlots::matchReceived(const BaseMessage& frame, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_autoResponseMutex);
    // Every matching slot queues its own response, so one request can trigger several.
    for (const auto& [slot, entry] : m_autoResponses) {
        if (!matches(entry.config, frame))
            continue;
        PendingAutoResponse pending;
        pending.slot = slot;
        pending.matchTime = now;
        // A delay of 0 makes the response due at the match time itself.
        pending.dueTime = now + std::chrono::microseconds(entry.config.delayUs);
        m_pending.push_back(pending);
    }
}

CanSimulationSlots::Frames CanSimulationSlots::collectDuePeriodic(Clock::time_point now)
{
    Frames due;
    std::lock_guard<std::mutex> lock(m_periodicMutex);
    for (auto& [key, slot] : m_periodic) {
        // Every frame that fell due since the last pass leaves now, each stamped with the
        // time it was planned for, so a stalled worker still yields the right count.
        while (now >= slot.nextDue) {
            // A finite slot stops sending once sentCount reaches repeatCount but stays in the map,
            // so its stats remain readable until it is cleared.
            if (slot.repeatCount != 0 && slot.sentCount >= slot.repeatCount)
                break;
            auto frame = std::make_shared<CANMessage>(slot.frame);
            // Marked as transmitted, so delivery treats it as the device's own send.
            frame->isTx = true;
            frame->timestamp = toNs(slot.nextDue);
            due.push_back(std::move(frame));
            ++slot.sentCount;
            slot.nextDue += std::chrono::microseconds(slot.periodUs);
        }
    }
    return due;
}

CanSimulationSlots::Frames CanSimulationSlots::collectDueResponses(Clock::time_point now)
{
    Frames due;
    std::lock_guard<std::mutex> lock(m_autoResponseMutex);
    // Compacts m_pending in place: entries not yet due move forward to index `kept`, while sent
    // and orphaned entries drop out, and matching order is kept.
    size_t kept = 0;
    for (size_t i = 0; i < m_pending.size(); ++i) {
        const PendingAutoResponse pending = m_pending[i];
        auto it = m_autoResponses.find(pending.slot);
        if (it == m_autoResponses.end())
            continue; // the slot was cleared: the response is dropped
        if (now < pending.dueTime) {
            m_pending[kept++] = pending;
            continue;
        }
        EmulatedAutoResponseSlot& slot = it->second;
        auto frame = std::make_shared<CANMessage>(slot.config.response);
        frame->channel = slot.config.responseChannel;
        frame->isTx = true;
        // Responses carry the collect time rather than their due time, unlike periodic frames.
        frame->timestamp = toNs(now);
        due.push_back(std::move(frame));

        ++slot.responseCount;
        // Latency runs from the match to this collect, so it includes the configured delay plus
        // the wait for the pass; values beyond the 32-bit range are capped at its maximum.
        const auto latencyUs = std::chrono::duration_cast<std::chrono::microseconds>(now - pending.matchTime).count();
        const auto clamped = static_cast<uint32_t>(
            latencyUs > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : latencyUs);
        if (clamped > slot.maxLatencyUs)
            slot.maxLatencyUs = clamped;
    }
    m_pending.resize(kept);
    return due;
}

void CanSimulationSlots::clear()
{
    {
        std::lock_guard<std::mutex> lock(m_periodicMutex);
        m_periodic.clear();
    }
    std::lock_guard<std::mutex> lock(m_autoResponseMutex);
    m_autoResponses.clear();
    m_pending.clear();
}

} // namespace Drivers
