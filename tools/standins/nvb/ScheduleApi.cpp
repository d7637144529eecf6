// LIN schedule tables the interface runs by itself as LIN master.

#include "Export.h"
#include "Journal.h"
#include "Status.h"
#include "World.h"

#include <algorithm>
#include <cstring>

using namespace NvbStandin;

namespace {

namespace EntryFlag {
// Bits of an entry's second byte, tested by serveSlot.
constexpr uint8_t MasterPublishes = 0x01;
constexpr uint8_t Classic = 0x02;
constexpr uint8_t EventTriggered = 0x04;
constexpr uint8_t CollisionResolution = 0x08;
constexpr uint8_t Sporadic = 0x10;
} // namespace EntryFlag

// A slot served more than this after its planned time counts as late.
constexpr int64_t kLateUs = 1000;

// Returns the master channel's own published data for the 6-bit id, or null. With a null pointer,
// linFrameLocked sends the header with no response.
const std::vector<uint8_t>* masterData(Channel& master, uint8_t id)
{
    auto it = master.publishers.find(id & 0x3F);
    return it == master.publishers.end() ? nullptr : &it->second.data;
}

// Serves the current slot of the table and moves on; returns the next slot's due time.
int64_t serveSlot(uint8_t ch, uint64_t generation, int64_t dueUs, int64_t nowUs)
{
    // Clock callback created by tarvo_device_nvb_lin_sched_start. It takes the world mutex itself.
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    auto found = world.schedules.find(ch);
    // Set, start and stop each bump the generation, so a job from an earlier start returns -1 and
    // the clock drops it.
    if (found == world.schedules.end() || found->second.generation != generation || !found->second.running ||
        !world.openLin(ch))
        return -1;
    Schedule& table = found->second;
    Channel& master = world.channels[ch];
    // Tables are never empty and current is reset to 0 when it reaches count, so index always
    // addresses an entry.
    const size_t count = table.entries.size();
    const size_t index = table.current;
    // Entry layout as used here: byte 0 is the id, byte 1 the flags, byte 3 the sporadic group
    // size, and bytes 4–7 the slot time in µs.
    const auto& entry = table.entries[index];
    const uint8_t id = entry[0] & 0x3F;
    const uint8_t flags = entry[1];
    const bool classic = (flags & EntryFlag::Classic) != 0;
    const uint32_t slotTimeUs = getU32(entry.data() + 4);
    ScheduleCounters& slot = table.perSlot[index];

    // Example: due 10000 and now 11500 give a lateness of 1500, which counts as late and raises
    // maxLateUs to 1500. An early run clamps to 0 and only feeds the maximum.
    const int64_t lateness = nowUs - dueUs;
    if (lateness > kLateUs) {
        ++slot.late;
        ++table.total.late;
    }
    const uint32_t lateUs = static_cast<uint32_t>(std::max<int64_t>(lateness, 0));
    slot.maxLateUs = std::max(slot.maxLateUs, lateUs);
    table.total.maxLateUs = std::max(table.total.maxLateUs, lateUs);

    size_t advance = 1;
    if (flags & EntryFlag::CollisionResolution) {
        // Served only after a collision, which this bus never has: the slot stays silent.
    } else if (flags & EntryFlag::Sporadic) {
        // One slot for the group: the first frame whose data changed since it was last sent.
        advance = std::max<size_t>(1, std::min<size_t>(entry[3], count - index));
        for (size_t member = index; member < index + advance; ++member) {
            const uint8_t memberId = table.entries[member][0] & 0x3F;
            auto publisher = master.publishers.find(memberId);
            // Only the first member whose master data changed is sent, and its updated flag is
            // cleared. If no member changed, nothing is sent and no counter moves.
            if (publisher == master.publishers.end() || !publisher->second.updated)
                continue;
            publisher->second.updated = false;
            world.linFrameLocked(master.device, ch, memberId, World::Responder::Master, &publisher->second.data,
                                 (table.entries[member][1] & EntryFlag::Classic) != 0, nowUs);
            ++slot.headersSent;
            ++table.total.headersSent;
            ++slot.inserted;
            ++table.total.inserted;
            break;
        }
    } else {
        // Unconditional slot: either the master supplies the response from its own publishers, or
        // linFrameLocked looks for a slave to answer.
        const bool masterPublishes = (flags & EntryFlag::MasterPublishes) != 0;
        const bool responded = world.linFrameLocked(
            master.device, ch, id, masterPublishes ? World::Responder::Master : World::Responder::Slave,
            masterPublishes ? masterData(master, id) : nullptr, classic, nowUs);
        ++slot.headersSent;
        ++table.total.headersSent;
        // An event-triggered slot that nobody answers is normal, not a missing response.
        if (!responded && !(flags & EntryFlag::EventTriggered)) {
            ++slot.noResponse;
            ++table.total.noResponse;
        }
    }

    // current skips the whole sporadic group. Wrapping past the end counts one completed cycle.
    table.current = index + advance;
    if (table.current >= count) {
        table.current = 0;
        ++table.cycles;
    }
    const int64_t next = dueUs + slotTimeUs;
    // The grid is kept unless the run is more than one slot time behind. With slot 5000 and due 0,
    // now 8000 gives 5000 (still on the grid, one slot late), while now 12000 gives 12000.
    return next < nowUs - static_cast<int64_t>(slotTimeUs) ? nowUs : next;
}

// The channel must be a valid, open LIN channel configured as master. Any other open LIN channel
// is refused with InvalidParameter.
uint32_t checkMaster(World& world, uint8_t ch)
{
    if (const uint32_t status = world.linStatusLocked(ch))
        return status;
    if (!world.channels[ch].master)
        return Status::InvalidParameter;
    return Status::Ok;
}

} // namespace

NVB_EXPORT uint32_t tarvo_device_nvb_lin_sched_set(uint8_t ch, const uint8_t* entries, uint32_t count)
{
    if (auto forced = Call("lin_sched_set")
                          .num(ch)
                          .bytes(entries, static_cast<size_t>(count) * kScheduleEntrySize)
                          .num(count)
                          .forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    if (const uint32_t status = checkMaster(world, ch))
        return status;
    if (!entries || count == 0)
        return Status::InvalidParameter;
    if (count > kLargestSchedule)
        return Status::SlotOutOfRange;
    Schedule& table = world.schedules[ch];
    // Any entry with a slot time of 0 rejects the whole table and erases this channel's schedule,
    // including a table that was stored before.
    table.entries.assign(count, {});
    for (uint32_t i = 0; i < count; ++i) {
        std::memcpy(table.entries[i].data(), entries + static_cast<size_t>(i) * kScheduleEntrySize, kScheduleEntrySize);
        if (getU32(table.entries[i].data() + 4) == 0) {
            world.schedules.erase(ch);
            return Status::InvalidParameter;
        }
    }
    // A new table stops the one running; it runs once started.
    table.running = false;
    // The bump makes a pending serveSlot of the old table return -1, and the cancel removes its
    // clock job.
    ++table.generation;
    world.clock.cancel(scheduleKey(ch));
    return Status::Ok;
}

NVB_EXPORT uint32_t tarvo_device_nvb_lin_sched_start(uint8_t ch)
{
    if (auto forced = Call("lin_sched_start").num(ch).forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    if (const uint32_t status = checkMaster(world, ch))
        return status;
    auto found = world.schedules.find(ch);
    if (found == world.schedules.end())
        return Status::InvalidParameter;
    Schedule& table = found->second;
    // Start resets the position, cycle count and all counters, and sizes perSlot to the table. The
    // first slot is served at the current time.
    table.running = true;
    table.current = 0;
    table.cycles = 0;
    table.total = ScheduleCounters();
    table.perSlot.assign(table.entries.size(), ScheduleCounters());
    const uint64_t generation = ++table.generation;
    world.clock.schedule(scheduleKey(ch), world.nowUs(), [ch, generation](int64_t due, int64_t now) {
        return serveSlot(ch, generation, due, now);
    });
    return Status::Ok;
}

NVB_EXPORT uint32_t tarvo_device_nvb_lin_sched_stop(uint8_t ch)
{
    if (auto forced = Call("lin_sched_stop").num(ch).forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    if (const uint32_t status = checkMaster(world, ch))
        return status;
    auto found = world.schedules.find(ch);
    if (found != world.schedules.end()) {
        // Stop keeps the table and its counters, so stats stay readable and a later start can
        // reuse the table.
        found->second.running = false;
        ++found->second.generation;
    }
    world.clock.cancel(scheduleKey(ch));
    return Status::Ok;
}

NVB_EXPORT uint32_t tarvo_device_nvb_lin_sched_get_stats(uint8_t ch, uint8_t slotIndex, uint8_t* stats)
{
    if (auto forced = Call("lin_sched_get_stats").num(ch).num(slotIndex).out(stats).forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    if (const uint32_t status = checkMaster(world, ch))
        return status;
    if (!stats)
        return Status::InvalidParameter;
    // Layout: byte 0 is running, byte 1 is the current slot (255 when not running), bytes 2–3 are
    // zero, then u32 values at 4 (cycles), 8 (headers sent), 12 (late), 16 (max lateness µs), 20
    // (no response) and 24 (inserted).
    std::memset(stats, 0, kScheduleStatsSize);
    stats[1] = 255;
    auto found = world.schedules.find(ch);
    if (found == world.schedules.end())
        return slotIndex == 255 ? Status::Ok : Status::SlotOutOfRange;
    const Schedule& table = found->second;
    if (slotIndex != 255 && slotIndex >= table.entries.size())
        return Status::SlotOutOfRange;
    const ScheduleCounters& counters =
        slotIndex == 255 || table.perSlot.empty() ? table.total : table.perSlot[slotIndex];
    stats[0] = table.running ? 1 : 0;
    stats[1] = table.running ? static_cast<uint8_t>(table.current) : 255;
    putU32(stats + 4, table.cycles);
    putU32(stats + 8, counters.headersSent);
    putU32(stats + 12, counters.late);
    putU32(stats + 16, counters.maxLateUs);
    putU32(stats + 20, counters.noResponse);
    putU32(stats + 24, counters.inserted);
    return Status::Ok;
}
