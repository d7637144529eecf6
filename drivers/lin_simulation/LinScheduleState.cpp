/*
 * Holds a simulated LIN master's schedule: a pending table, the active table, publisher data and
 * statistics. setTable only stores the pending table, and start marks it for switching. The switch
 * happens on the next nextSlot call, which the caller makes once per slot. Each call returns one
 * step: the header to send, its payload, or a silent or empty slot. Slave responses come from a
 * responder the caller passes in.
 */
#include "drivers/lin_simulation/LinScheduleState.h"

#include <algorithm>

namespace Drivers {

bool LinScheduleState::setTable(const std::vector<LinScheduleEntry>& slots)
{
    // An empty table or one longer than kMaxSlots is refused, and the pending table stays as it
    // was.
    if (slots.empty() || slots.size() > kMaxSlots)
        return false;
    // The running schedule is untouched until start and the next nextSlot.
    m_pendingTable = slots;
    return true;
}

bool LinScheduleState::start(uint8_t channel)
{
    if (m_pendingTable.empty())
        return false;
    // Only records the request; the table, channel and statistics take effect at the next
    // nextSlot.
    m_switchPending = true;
    m_scheduleChannel = channel;
    return true;
}

void LinScheduleState::stop()
{
    // The pending table is kept, so start can run it again without another setTable.
    m_scheduleRunning = false;
    m_switchPending = false;
    m_scheduleStats.running = false;
}

bool LinScheduleState::setPublisher(uint8_t id, const std::vector<uint8_t>& data)
{
    // Marking the identifier as updated lets the next sporadic group that contains it carry it.
    if (id > kMaxFrameId || data.empty() || data.size() > kMaxPublisherBytes)
        return false;
    m_publisherData[id] = data;
    m_updatedIds.insert(id);
    return true;
}

bool LinScheduleState::stats(uint8_t slotIndex, LinScheduleStats& out) const
{
    // 0xFF asks for the whole schedule's statistics rather than one slot's.
    if (slotIndex == 0xFF) {
        out = m_scheduleStats;
        return true;
    }
    if (slotIndex >= m_slotStats.size())
        return false;
    out = m_slotStats[slotIndex];
    // Per-slot statistics borrow the schedule-wide running flag and current slot.
    out.running = m_scheduleRunning;
    out.currentSlot = m_scheduleStats.currentSlot;
    return true;
}

void LinScheduleState::clear()
{
    m_pendingTable.clear();
    m_activeTable.clear();
    m_slotStats.clear();
    m_publisherData.clear();
    m_scheduleStats = LinScheduleStats();
    m_scheduleRunning = false;
    m_switchPending = false;
    m_position = 0;
}

LinScheduleStep LinScheduleState::nextSlot(const SlaveResponder& respond)
{
    LinScheduleStep step;
    if (m_switchPending) {
        m_activeTable = m_pendingTable;
        // Statistics restart with every switch, one entry per slot of the new table.
        m_slotStats.assign(m_activeTable.size(), LinScheduleStats());
        m_scheduleStats = LinScheduleStats();
        // Data set before the start does not count as an update of a sporadic frame.
        m_updatedIds.clear();
        m_scheduleRunning = true;
        m_switchPending = false;
        m_position = 0;
        step.switched = true;
    }
    step.channel = m_scheduleChannel;

    const size_t n = m_activeTable.size();
    if (!m_scheduleRunning || n == 0)
        return step;

    auto advance = [this, n](size_t by) {
        // Because the advances never step past the table's end, position and width always land
        // exactly on n when a cycle ends. With n = 3 and position 2, advance(1) returns to 0 and
        // counts one cycle.
        m_position += by;
        if (m_position >= n) {
            m_position = 0;
            ++m_scheduleStats.cycles;
        }
    };

    // The collision-resolving table behind an event-triggered slot is never entered:
    // this master sees no collisions. A table of nothing else still serves a slot.
    for (size_t i = 0; i < n && m_activeTable[m_position].collisionResolution; ++i)
        advance(1);

    const size_t first = m_position;
    step.slotTimeUs = m_activeTable[first].slotTimeUs;
    size_t chosen = first;
    size_t width = 1;
    bool silent = false;

    if (m_activeTable[first].sporadic) {
        // A sporadic group is one slot: it carries the first of its frames whose data was
        // updated, or stays silent.
        silent = true;
        // The group's width is clamped between 1 and the slots left in the table: with n = 5,
        // first = 3 and a group size of 4, the width is 2; a group size of 0 gives 1.
        width = std::max<size_t>(1, std::min<size_t>(n - first, m_activeTable[first].sporadicGroupSize));
        for (size_t i = first; i < first + width; ++i) {
            if (m_updatedIds.count(m_activeTable[i].id)) {
                chosen = i;
                silent = false;
                break;
            }
        }
    }

    if (!silent) {
        const LinScheduleEntry& slot = m_activeTable[chosen];
        // Both counters are incremented before the responder is called, so it receives the
        // schedule's header count including this header.
        ++m_slotStats[chosen].headersSent;
        ++m_scheduleStats.headersSent;
        m_scheduleStats.running = true;
        m_scheduleStats.currentSlot = static_cast<uint8_t>(chosen);

        step.id = slot.id;
        step.masterPublishes = slot.masterPublishes;
        step.classicChecksum = slot.classicChecksum;
        if (slot.masterPublishes) {
            auto it = m_publisherData.find(slot.id);
            // With no stored data the publisher sends slot.length zeros; with a length of 0 the
            // payload is empty and no frame is sent.
            step.payload = it != m_publisherData.end() ? it->second : std::vector<uint8_t>(slot.length, 0);
            m_updatedIds.erase(slot.id);
            step.send = !step.payload.empty();
        } else {
            std::optional<std::vector<uint8_t>> answer;
            if (respond)
                answer = respond(slot.id, m_scheduleStats.headersSent);
            // No responder, no answer and an empty answer all count as no response, and step.send
            // stays false.
            if (!answer || answer->empty()) {
                ++m_slotStats[chosen].noResponseCount;
                ++m_scheduleStats.noResponseCount;
            } else {
                step.payload = std::move(*answer);
                step.send = true;
            }
        }
    }

    // A sporadic group advances past all its slots at once, whether it sent a frame or stayed
    // silent.
    advance(width);
    return step;
}

} // namespace Drivers
