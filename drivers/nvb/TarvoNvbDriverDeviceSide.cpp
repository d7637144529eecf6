// Device-side periodic transmission, automatic responses, LIN schedule tables and the
// device's stall and drop counters.

#include "drivers/interface/CANMessage.h"
#include "drivers/nvb/TarvoNvbDriver.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>

namespace Drivers {

namespace {

// Copies four bytes through memcpy, so the read works at any alignment inside a byte buffer; the
// bytes are taken in the host's byte order.
uint32_t readU32(const uint8_t* bytes)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

} // namespace

// The stored slot count is reported only while the device is open; otherwise 0, which makes every
// periodic operation below refuse work before it reaches the library.
int32_t TarvoNvbDriver::periodicSlotCount()
{
    return deviceOpen.load() ? periodicSlots.load() : 0;
}

// Same rule as periodicSlotCount: 0 while the device is closed, which blocks every auto-response
// call below.
int32_t TarvoNvbDriver::autoResponseSlotCount()
{
    return deviceOpen.load() ? autoResponseSlots.load() : 0;
}

// Same rule again: 0 while closed, so every LIN schedule call below returns false without touching
// the library.
int32_t TarvoNvbDriver::linScheduleSlotCount()
{
    return deviceOpen.load() ? linScheduleSlots.load() : 0;
}

// True only when the device is open, has at least one schedule slot and deviceRunsSchedule is set.
bool TarvoNvbDriver::runsLinSchedule()
{
    return linScheduleSlotCount() > 0 && deviceRunsSchedule.load();
}

// Reads the 16-byte StallCounters item from the primary channel and splits it into four 32-bit
// counters at byte offsets 0, 4, 8 and 12. The first check skips taking the lock when the device
// is already closed.
bool TarvoNvbDriver::readStallCounters(uint32_t counters[4])
{
    if (!deviceOpen.load())
        return false;
    uint8_t buffer[16];
    bool read = false;
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        // Checked again under deviceMutex, because the device may have been closed between the
        // first check and taking the lock.
        read = deviceOpen.load() && readItem(api, primaryChannel.load(), NvbItem::StallCounters, buffer, sizeof(buffer));
    }
    if (!read)
        return false;
    for (int i = 0; i < 4; ++i)
        counters[i] = readU32(buffer + 4 * i);
    return true;
}

// Returns counter 0 and, when lastStallMs is given, writes counter 1 to it. A failed read returns
// 0 and leaves lastStallMs untouched, so the caller cannot tell it from a true count of zero.
uint32_t TarvoNvbDriver::stallRecoveryCount(uint32_t* lastStallMs)
{
    uint32_t counters[4];
    if (!readStallCounters(counters))
        return 0;
    if (lastStallMs)
        *lastStallMs = counters[1];
    return counters[0];
}

// Counter 2 of the stall item; 0 both on a failed read and on no drops.
uint32_t TarvoNvbDriver::droppedFrameCount()
{
    uint32_t counters[4];
    return readStallCounters(counters) ? counters[2] : 0;
}

// The slot must lie below the reported capacity: with 4 slots, only slots 0 to 3 pass. Only CAN
// frames are taken, and buildCanFrame refuses oversized payloads and pads CAN FD lengths before
// anything reaches the device.
bool TarvoNvbDriver::setPeriodic(uint8_t slot, const BaseMessage& frame, uint32_t periodUs, uint32_t repeatCount)
{
    const int32_t capacity = periodicSlotCount();
    if (capacity <= 0 || slot >= capacity)
        return false;
    const auto* can = dynamic_cast<const CANMessage*>(&frame);
    if (!can) {
        setLastError("Periodic transmission takes CAN frames only");
        return false;
    }
    NvbCanFrame record;
    std::string refusal;
    if (!buildCanFrame(*can, record, refusal)) {
        setLastError(refusal);
        spdlog::warn("[TarvoNvbDriver] periodic set slot{} refused: {}", slot, refusal);
        return false;
    }
    // The driver's channel numbers start at 0, and the library's CAN channels start at
    // kNvbCanChannelBase, so the two are added.
    const uint8_t ch = static_cast<uint8_t>(can->channel + kNvbCanChannelBase);
    uint32_t status = NvbStatus::Ok;
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        status = api.can_periodic_set(ch, slot, &record, periodUs, 0, repeatCount, 1);
    }
    if (status == NvbStatus::Ok)
        return true;
    const std::string text = errorText(status);
    setLastError(text);
    spdlog::warn("[TarvoNvbDriver] periodic set ch{} slot{} failed: {}", ch, slot, text);
    return false;
}

// At most 8 bytes are sent, and the rest of the buffer stays zero. For example, 3 bytes of data
// pass length 3, and 12 bytes are cut to their first 8. The slot is not checked here, so the
// library's status decides whether it is valid.
bool TarvoNvbDriver::updatePeriodic(uint8_t channel, uint8_t slot, const std::vector<uint8_t>& data)
{
    if (periodicSlotCount() <= 0)
        return false;
    uint8_t buffer[8] = {};
    const size_t length = std::min<size_t>(data.size(), sizeof(buffer));
    std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length), buffer);
    const uint8_t ch = static_cast<uint8_t>(channel + kNvbCanChannelBase);
    uint32_t status = NvbStatus::Ok;
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        status = api.can_periodic_update(ch, slot, buffer, static_cast<uint8_t>(length));
    }
    if (status == NvbStatus::Ok)
        return true;
    const std::string text = errorText(status);
    setLastError(text);
    spdlog::warn("[TarvoNvbDriver] periodic update ch{} slot{} failed: {}", ch, slot, text);
    return false;
}

// The stats buffer is passed only when the caller wants the sent count, which is read from bytes 4
// to 7. A failed clear returns false without setting lastError, unlike setPeriodic.
bool TarvoNvbDriver::clearPeriodic(uint8_t channel, uint8_t slot, uint32_t* sentCount)
{
    if (periodicSlotCount() <= 0)
        return false;
    uint8_t stats[16] = {};
    uint32_t status = NvbStatus::Ok;
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        status = api.can_periodic_clear_ex(static_cast<uint8_t>(channel + kNvbCanChannelBase), slot,
                                           sentCount ? stats : nullptr);
    }
    if (status != NvbStatus::Ok)
        return false;
    if (sentCount)
        *sentCount = readU32(stats + 4);
    return true;
}

// Uses the same 16-byte stats layout as clearPeriodic, with the sent count at bytes 4 to 7. A
// failed read leaves sentCount unchanged.
bool TarvoNvbDriver::periodicStats(uint8_t channel, uint8_t slot, uint32_t* sentCount)
{
    if (periodicSlotCount() <= 0)
        return false;
    uint8_t stats[16] = {};
    uint32_t status = NvbStatus::Ok;
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        status = api.can_periodic_get_stats(static_cast<uint8_t>(channel + kNvbCanChannelBase), slot, stats);
    }
    if (status != NvbStatus::Ok)
        return false;
    if (sentCount)
        *sentCount = readU32(stats + 4);
    return true;
}

// The match data may be 0 to 8 bytes, and the mask must have exactly its length. These checks
// return false without setting lastError. An extended request id sets flag bit 0x02.
bool TarvoNvbDriver::setAutoResponse(uint8_t slot, const AutoResponseSlotConfig& config)
{
    const int32_t capacity = autoResponseSlotCount();
    if (capacity <= 0 || slot >= capacity || config.matchData.size() > 8 ||
        config.matchMask.size() != config.matchData.size())
        return false;

    NvbAutoResponseRecord record;
    record.requestChannel = static_cast<uint8_t>(config.requestChannel + kNvbCanChannelBase);
    record.flags = config.requestExtended ? 0x02 : 0;
    record.matchLength = static_cast<uint8_t>(config.matchData.size());
    record.one = 1;
    record.requestId = config.requestId;
    std::copy(config.matchMask.begin(), config.matchMask.end(), record.matchMask);
    std::copy(config.matchData.begin(), config.matchData.end(), record.matchData);
    record.responseChannel = static_cast<uint8_t>(config.responseChannel + kNvbCanChannelBase);
    record.delayUs = config.delayUs;
    std::string refusal;
    // The response frame goes through the same size checks and CAN FD padding as a periodic frame.
    if (!buildCanFrame(config.response, record.response, refusal)) {
        setLastError(refusal);
        spdlog::warn("[TarvoNvbDriver] autoresp set slot{} refused: {}", slot, refusal);
        return false;
    }

    uint32_t status = NvbStatus::Ok;
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        status = api.can_autoresp_set(slot, &record);
    }
    if (status == NvbStatus::Ok)
        return true;
    const std::string text = errorText(status);
    setLastError(text);
    spdlog::warn("[TarvoNvbDriver] autoresp set slot{} failed: {}", slot, text);
    return false;
}

// The slot is addressed through the first entry of canChannels, mapped to its library number. With
// no CAN channels configured the call returns false without reaching the library.
bool TarvoNvbDriver::clearAutoResponse(uint8_t slot)
{
    if (autoResponseSlotCount() <= 0)
        return false;
    std::lock_guard<std::mutex> lock(deviceMutex);
    if (canChannels.empty())
        return false;
    return api.can_autoresp_clear(static_cast<uint8_t>(canChannels.front() + kNvbCanChannelBase), slot) ==
           NvbStatus::Ok;
}

// The 12-byte stats record holds the response count at bytes 4 to 7 and the maximum latency at
// bytes 8 to 11. The early return inside the block still releases deviceMutex through the
// lock_guard.
bool TarvoNvbDriver::autoResponseStats(uint8_t slot, uint32_t* responses, uint32_t* maxLatencyUs)
{
    if (autoResponseSlotCount() <= 0)
        return false;
    uint8_t stats[12] = {};
    uint32_t status = NvbStatus::Ok;
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        if (canChannels.empty())
            return false;
        status = api.can_autoresp_get_stats(static_cast<uint8_t>(canChannels.front() + kNvbCanChannelBase), slot, stats);
    }
    if (status != NvbStatus::Ok)
        return false;
    if (responses)
        *responses = readU32(stats + 4);
    if (maxLatencyUs)
        *maxLatencyUs = readU32(stats + 8);
    return true;
}

// The table must have between 1 and capacity entries. Each entry's booleans are packed into flag
// bits: masterPublishes 0x01, classicChecksum 0x02, eventTriggered 0x04, collisionResolution 0x08
// and sporadic 0x10. A master-published entry with a classic checksum therefore gives 0x03. The
// table is built before locking, so deviceMutex is held only for the library call.
bool TarvoNvbDriver::setLinSchedule(uint8_t channel, const std::vector<LinScheduleEntry>& entries)
{
    const int32_t capacity = linScheduleSlotCount();
    if (capacity <= 0 || entries.empty() || entries.size() > static_cast<size_t>(capacity))
        return false;
    std::vector<NvbScheduleEntry> table;
    table.reserve(entries.size());
    for (const LinScheduleEntry& entry : entries) {
        NvbScheduleEntry record;
        record.id = entry.id;
        record.flags = static_cast<uint8_t>((entry.masterPublishes ? 0x01 : 0) | (entry.classicChecksum ? 0x02 : 0) |
                                            (entry.eventTriggered ? 0x04 : 0) |
                                            (entry.collisionResolution ? 0x08 : 0) | (entry.sporadic ? 0x10 : 0));
        record.length = entry.length;
        record.sporadicGroupSize = entry.sporadicGroupSize;
        record.slotTimeUs = entry.slotTimeUs;
        table.push_back(record);
    }
    uint32_t status = NvbStatus::Ok;
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        status = api.lin_sched_set(static_cast<uint8_t>(channel + kNvbLinChannelBase), table.data(),
                                   static_cast<uint32_t>(table.size()));
    }
    if (status == NvbStatus::Ok)
        return true;
    const std::string text = errorText(status);
    setLastError(text);
    spdlog::warn("[TarvoNvbDriver] LIN schedule set failed: {}", text);
    return false;
}

// LIN channels are offset by kNvbLinChannelBase, as CAN channels are offset by kNvbCanChannelBase.
bool TarvoNvbDriver::startLinSchedule(uint8_t channel)
{
    if (linScheduleSlotCount() <= 0)
        return false;
    uint32_t status = NvbStatus::Ok;
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        status = api.lin_sched_start(static_cast<uint8_t>(channel + kNvbLinChannelBase));
    }
    if (status == NvbStatus::Ok)
        return true;
    const std::string text = errorText(status);
    setLastError(text);
    spdlog::warn("[TarvoNvbDriver] LIN schedule start failed: {}", text);
    return false;
}

// Returns only whether the library answered Ok; no lastError is set and nothing is logged on
// failure.
bool TarvoNvbDriver::stopLinSchedule(uint8_t channel)
{
    if (linScheduleSlotCount() <= 0)
        return false;
    std::lock_guard<std::mutex> lock(deviceMutex);
    return api.lin_sched_stop(static_cast<uint8_t>(channel + kNvbLinChannelBase)) == NvbStatus::Ok;
}

// The publisher data must be 1 to 8 bytes; empty or longer data is refused before locking.
bool TarvoNvbDriver::setLinPublisher(uint8_t channel, uint8_t id, const std::vector<uint8_t>& data)
{
    if (linScheduleSlotCount() <= 0 || data.empty() || data.size() > 8)
        return false;
    std::lock_guard<std::mutex> lock(deviceMutex);
    return api.lin_pub_set(static_cast<uint8_t>(channel + kNvbLinChannelBase), id, data.data(),
                           static_cast<uint8_t>(data.size())) == NvbStatus::Ok;
}

// Copies the library's schedule record into out, treating any non-zero running value as true. On
// failure out is left as the caller passed it.
bool TarvoNvbDriver::linScheduleStats(uint8_t channel, uint8_t slotIndex, LinScheduleStats& out)
{
    if (linScheduleSlotCount() <= 0)
        return false;
    NvbScheduleStats record;
    uint32_t status = NvbStatus::Ok;
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        status = api.lin_sched_get_stats(static_cast<uint8_t>(channel + kNvbLinChannelBase), slotIndex, &record);
    }
    if (status != NvbStatus::Ok)
        return false;
    out.running = record.running != 0;
    out.currentSlot = record.currentSlot;
    out.cycles = record.cycles;
    out.headersSent = record.headersSent;
    out.late = record.late;
    out.maxLateUs = record.maxLateUs;
    out.noResponseCount = record.noResponse;
    out.inserted = record.inserted;
    out.collisions = record.collisions;
    return true;
}

} // namespace Drivers
