// Frames the interface sends by itself at a fixed period.

#include "Export.h"
#include "Journal.h"
#include "Status.h"
#include "World.h"

#include <cstring>

using namespace NvbStandin;

namespace {

// The slot's frame goes on the bus at its due time; returns the next due time, or -1 when the
// slot has sent its count or was cleared or replaced meanwhile.
int64_t sendPeriodic(uint8_t ch, uint8_t slotIndex, uint64_t generation, int64_t dueUs, int64_t nowUs)
{
    // Runs as the clock callback set up by tarvo_device_nvb_can_periodic_set and takes the world
    // mutex itself, so it must not be called with that mutex held.
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    // Returning -1 ends the clock job. Each set call bumps the slot's generation and clear_ex
    // erases the slot, so a callback captured for an earlier configuration finds a mismatch or no
    // slot and stops. Closing the channel stops it too.
    auto it = world.periodic.find({ch, slotIndex});
    if (it == world.periodic.end() || it->second.generation != generation || !it->second.active ||
        !world.openCan(ch))
        return -1;
    PeriodicSlot& slot = it->second;
    // sent is counted before the transmit so the repeat test below includes this frame.
    ++slot.sent;
    world.transmitCanLocked(ch, slot.frame, nowUs);
    // A repeatCount of 0 means no limit. With repeatCount 3, the third send makes sent 3, marks
    // the slot inactive and ends the job.
    if (slot.repeatCount != 0 && slot.sent >= slot.repeatCount) {
        slot.active = false;
        return -1;
    }
    // Planned times stay on the period's grid; after a hold-up the next frame goes at once
    // rather than a burst of the missed ones.
    const int64_t next = dueUs + slot.periodUs;
    // Example with period 500: due 1000 and now 1200 gives next 1500; due 1000 and now 1600 gives
    // 1500, which is already past, so the frame is due at 1600.
    return next < nowUs ? nowUs : next;
}

// Fills 16 bytes: active flag at 0, sent count at 4, period at 8, and zero at 12. The caller's
// buffer must hold 16 bytes.
void writeStats(uint8_t* stats, const PeriodicSlot& slot)
{
    std::memset(stats, 0, 16);
    putU32(stats, slot.active ? 1 : 0);
    putU32(stats + 4, slot.sent);
    putU32(stats + 8, slot.periodUs);
}

// Checks the channel first (InvalidChannel, then NotInitialized) and the slot index second. It
// uses canStatusLocked, so the caller must already hold the world mutex.
uint32_t checkSlot(World& world, uint8_t ch, uint8_t slot)
{
    if (const uint32_t status = world.canStatusLocked(ch))
        return status;
    if (slot >= kPeriodicSlotsPerChannel)
        return Status::SlotOutOfRange;
    return Status::Ok;
}

} // namespace

NVB_EXPORT uint32_t tarvo_device_nvb_can_periodic_set(uint8_t ch, uint8_t slot, const uint8_t* frame,
                                                      uint32_t periodUs, uint32_t startDelayUs, uint32_t repeatCount,
                                                      uint8_t enable)
{
    // A status forced for this function is returned before the lock is taken and before any
    // argument is checked, and the slot is left untouched.
    if (auto forced = Call("can_periodic_set")
                          .num(ch)
                          .num(slot)
                          .bytes(frame, kCanFrameSize)
                          .num(periodUs)
                          .num(startDelayUs)
                          .num(repeatCount)
                          .num(enable)
                          .forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    if (const uint32_t status = checkSlot(world, ch, slot))
        return status;
    // frame[5] is the data length and frame[4] holds the flags: up to 64 bytes with the FD flag
    // and 8 without. For example, a classic frame with length 12 is rejected, as is any period
    // below 100 µs.
    if (!frame || periodUs < 100 || frame[5] > ((frame[4] & CanFlag::Fd) ? 64 : 8))
        return Status::InvalidParameter;
    // operator[] creates the slot on first use. A slot that is only reconfigured keeps its
    // generation counter, so the counter keeps growing across set calls.
    PeriodicSlot& entry = world.periodic[{ch, slot}];
    std::memcpy(entry.frame.data(), frame, kCanFrameSize);
    entry.periodUs = periodUs;
    entry.repeatCount = repeatCount;
    entry.sent = 0;
    entry.active = enable != 0;
    // The new generation is captured by the callback below, and any job still pending for this
    // slot's previous configuration ends at its next run.
    const uint64_t generation = ++entry.generation;
    if (!entry.active) {
        world.clock.cancel(periodicKey(ch, slot));
        return Status::Ok;
    }
    // The first frame goes out after startDelayUs. Later times come from the value sendPeriodic
    // returns.
    world.clock.schedule(periodicKey(ch, slot), world.nowUs() + startDelayUs,
                         [ch, slot, generation](int64_t due, int64_t now) {
                             return sendPeriodic(ch, slot, generation, due, now);
                         });
    return Status::Ok;
}

NVB_EXPORT uint32_t tarvo_device_nvb_can_periodic_update(uint8_t ch, uint8_t slot, const uint8_t* data, uint8_t length)
{
    if (auto forced = Call("can_periodic_update").num(ch).num(slot).bytes(data, length).num(length).forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    if (const uint32_t status = checkSlot(world, ch, slot))
        return status;
    auto it = world.periodic.find({ch, slot});
    // Only an active slot can be updated. A missing slot, or one disabled or finished by its
    // repeat count, reports SlotOutOfRange.
    if (it == world.periodic.end() || !it->second.active)
        return Status::SlotOutOfRange;
    // At most 8 bytes per update, even for a CAN FD frame.
    if ((length > 0 && !data) || length > 8)
        return Status::InvalidParameter;
    auto& frame = it->second.frame;
    // New bytes overwrite the data area from byte 6 onward. Bytes beyond length keep their old
    // values.
    if (length > 0)
        std::memcpy(frame.data() + 6, data, length);
    // A CAN FD frame keeps its longer length; a classic one takes the new one.
    if (!(frame[4] & CanFlag::Fd) || length > frame[5])
        frame[5] = length;
    return Status::Ok;
}

NVB_EXPORT uint32_t tarvo_device_nvb_can_periodic_clear_ex(uint8_t ch, uint8_t slot, uint8_t* stats)
{
    if (auto forced = Call("can_periodic_clear_ex").num(ch).num(slot).out(stats).forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    if (const uint32_t status = checkSlot(world, ch, slot))
        return status;
    auto it = world.periodic.find({ch, slot});
    // The slot is copied before it is erased so its sent count can still be reported. A missing
    // slot reports default values.
    PeriodicSlot cleared = it == world.periodic.end() ? PeriodicSlot() : it->second;
    cleared.active = false;
    if (stats)
        writeStats(stats, cleared);
    if (it != world.periodic.end())
        world.periodic.erase(it);
    // The clock job is cancelled even when no slot was stored.
    world.clock.cancel(periodicKey(ch, slot));
    return Status::Ok;
}

NVB_EXPORT uint32_t tarvo_device_nvb_can_periodic_get_stats(uint8_t ch, uint8_t slot, uint8_t* stats)
{
    if (auto forced = Call("can_periodic_get_stats").num(ch).num(slot).out(stats).forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    if (const uint32_t status = checkSlot(world, ch, slot))
        return status;
    // Here stats is required, while clear_ex treats it as optional.
    if (!stats)
        return Status::InvalidParameter;
    auto it = world.periodic.find({ch, slot});
    // A slot that was never set, or was cleared, reports the default PeriodicSlot values.
    writeStats(stats, it == world.periodic.end() ? PeriodicSlot() : it->second);
    return Status::Ok;
}
