// Frames the interface sends by itself in answer to matching received frames. Matching runs
// where received frames enter the interface (World::receiveCanLocked).

#include "Export.h"
#include "Journal.h"
#include "Status.h"
#include "World.h"

#include <cstring>

using namespace NvbStandin;

// The 104-byte record is read by offset: the request channel is at byte 0, byte 2 must be at most
// 8, the response channel is at byte 24, and the response frame starts at byte 32 in the 72-byte
// CAN frame layout, so its flags are at 36 and its length at 37.
NVB_EXPORT uint32_t tarvo_device_nvb_can_autoresp_set(uint8_t slot, const uint8_t* record)
{
    if (auto forced = Call("can_autoresp_set").num(slot).bytes(record, kAutoResponseSize).forced())
        return *forced;
    // The null check comes after journalling, so a null record still appears in the call line as
    // null.
    if (!record)
        return Status::InvalidParameter;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    const uint8_t requestChannel = record[0];
    const uint8_t responseChannel = record[24];
    // The order of the checks sets which status a test sees: channel numbers first, then the open
    // state, then the slot range.
    if (!world.validCan(requestChannel) || !world.validCan(responseChannel))
        return Status::InvalidChannel;
    if (!world.channels[requestChannel].open || !world.channels[responseChannel].open)
        return Status::NotInitialized;
    if (slot >= kAutoResponseSlots)
        return Status::SlotOutOfRange;
    const uint8_t responseLength = record[32 + 5];
    // The response length may reach 64 only with the Fd flag set in byte 36, otherwise 8, so a
    // classic response of length 12 gives InvalidParameter.
    if (record[2] > 8 || responseLength > ((record[32 + 4] & CanFlag::Fd) ? 64 : 8))
        return Status::InvalidParameter;
    // Slots are keyed by the request channel's device and the slot number; operator[] creates the
    // slot on the first set, and a later set overwrites the record and resets its counters.
    AutoResponseSlot& entry = world.autoResponses[{world.channels[requestChannel].device, slot}];
    std::memcpy(entry.record.data(), record, kAutoResponseSize);
    entry.matched = 0;
    entry.responses = 0;
    entry.maxLatencyUs = 0;
    // generation goes up on every set, even when the record is unchanged.
    ++entry.generation;
    return Status::Ok;
}

NVB_EXPORT uint32_t tarvo_device_nvb_can_autoresp_clear(uint8_t ch, uint8_t slot)
{
    if (auto forced = Call("can_autoresp_clear").num(ch).num(slot).forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    // Any nonzero status from canStatusLocked is returned as it is.
    if (const uint32_t status = world.canStatusLocked(ch))
        return status;
    if (slot >= kAutoResponseSlots)
        return Status::SlotOutOfRange;
    // Answers already planned for the slot see it gone and are not sent.
    world.autoResponses.erase({world.channels[ch].device, slot});
    return Status::Ok;
}

NVB_EXPORT uint32_t tarvo_device_nvb_can_autoresp_get_stats(uint8_t ch, uint8_t slot, uint8_t* stats)
{
    if (auto forced = Call("can_autoresp_get_stats").num(ch).num(slot).out(stats).forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    if (const uint32_t status = world.canStatusLocked(ch))
        return status;
    if (slot >= kAutoResponseSlots)
        return Status::SlotOutOfRange;
    if (!stats)
        return Status::InvalidParameter;
    // All 12 bytes are zeroed first, so a slot that was never set reads as zero matches, zero
    // responses and zero latency, little-endian at offsets 0, 4 and 8.
    std::memset(stats, 0, 12);
    auto it = world.autoResponses.find({world.channels[ch].device, slot});
    if (it != world.autoResponses.end()) {
        putU32(stats, it->second.matched);
        putU32(stats + 4, it->second.responses);
        putU32(stats + 8, it->second.maxLatencyUs);
    }
    return Status::Ok;
}
