#pragma once

#include "drivers/interface/HardwareTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace Drivers {

// What the schedule runner does with one slot of the table.
struct LinScheduleStep {
    bool switched = false;   // a new table was taken: the runner restarts its time line
    uint32_t slotTimeUs = 0; // 0: nothing runs (or a slot without time); the runner idles
    bool send = false;       // a frame leaves for this slot
    uint8_t channel = 0;
    uint8_t id = 0;
    bool masterPublishes = false;
    bool classicChecksum = false;
    std::vector<uint8_t> payload;
};

// The schedule table state of the simulated LIN master: the loaded and the running table,
// publisher data, statistics, and the choice of what each slot sends. It holds no lock and
// no clock; the driver guards it with its schedule mutex and its runner does the timing.
class LinScheduleState {
public:
    static constexpr size_t kMaxSlots = 64;
    static constexpr uint8_t kMaxFrameId = 63;
    static constexpr size_t kMaxPublisherBytes = 8;

    // A slave's answer to a header: the response bytes, or nothing when no node has the
    // frame. The argument is the summary's headersSent after counting this header.
    using SlaveResponder = std::function<std::optional<std::vector<uint8_t>>(uint8_t id, uint32_t headersSent)>;

    // Loads the table to run at the next start; a running table is not changed.
    bool setTable(const std::vector<LinScheduleEntry>& slots);
    // Asks the runner to take the loaded table at its next wake-up; false without one.
    bool start(uint8_t channel);
    void stop();
    bool setPublisher(uint8_t id, const std::vector<uint8_t>& data);
    bool stats(uint8_t slotIndex, LinScheduleStats& out) const;
    // Forgets tables, publisher data and statistics.
    void clear();

    // One wake-up of the runner: takes a pending table, then serves the next slot.
    LinScheduleStep nextSlot(const SlaveResponder& respond);

private:
    std::vector<LinScheduleEntry> m_pendingTable;
    std::vector<LinScheduleEntry> m_activeTable;
    std::vector<LinScheduleStats> m_slotStats;
    LinScheduleStats m_scheduleStats;
    std::map<uint8_t, std::vector<uint8_t>> m_publisherData;
    std::set<uint8_t> m_updatedIds; // publisher data set since the last switch and not yet sent
    bool m_scheduleRunning = false;
    bool m_switchPending = false;
    uint8_t m_scheduleChannel = 0;
    size_t m_position = 0;
};

} // namespace Drivers
