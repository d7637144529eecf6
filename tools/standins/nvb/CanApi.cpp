// CAN channels: opening, settings, reading, writing and callbacks.

#include "Export.h"
#include "Journal.h"
#include "Status.h"
#include "World.h"

#include <cstring>

using namespace NvbStandin;

namespace {

// Looks up the device and opens the channel under one hold of the world lock; initialize passes a
// null id and leaves the choice of device to findDevice.
uint32_t openOnDevice(const char* id, uint8_t ch, uint32_t bitrate, bool fd, uint32_t dataBitrate)
{
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    const auto device = world.findDevice(id);
    if (!device)
        return Status::NoDevice;
    // The channel's own open checks and status come from openCanChannel.
    return world.openCanChannel(*device, ch, bitrate, fd, dataBitrate);
}

// Bytes 0-1 are read as a little-endian sample point, byte 2 as the prescaler and byte 5 as the
// second phase segment.
bool validTiming(const uint8_t* timing)
{
    // Segments need a prescaler and a second phase segment; a sample point alone lets the
    // interface derive the segments for it.
    const bool segments = timing[2] != 0 && timing[5] != 0;
    // A timing with byte 2 zero passes only when bytes 0-1 are nonzero; a timing with byte 2
    // nonzero fails when byte 5 is zero.
    const bool samplePointOnly = timing[2] == 0 && getU16(timing) != 0;
    return segments || samplePointOnly;
}

// Above 8, only the fixed FD steps from 12 to 64 pass: 9 and 40 are refused, 48 passes.
bool validFdLength(uint8_t length)
{
    return length <= 8 || length == 12 || length == 16 || length == 20 || length == 24 || length == 32 ||
           length == 48 || length == 64;
}

} // namespace

NVB_EXPORT uint32_t tarvo_device_nvb_initialize(uint8_t ch, uint32_t bitrate)
{
    // The call line is written before any check, so tests also see rejected calls, and a forced
    // status skips all the work that follows.
    if (auto forced = Call("initialize").num(ch).num(bitrate).forced())
        return *forced;
    // Opens a classic CAN channel: fd is off and there is no data bit rate.
    return openOnDevice(nullptr, ch, bitrate, false, 0);
}

NVB_EXPORT uint32_t tarvo_device_nvb_initialize_ex(const char* id, uint8_t ch, uint32_t bitrate)
{
    if (auto forced = Call("initialize_ex").text(id).num(ch).num(bitrate).forced())
        return *forced;
    return openOnDevice(id, ch, bitrate, false, 0);
}

NVB_EXPORT uint32_t tarvo_device_nvb_initialize_ex2(const char* id, uint8_t ch, uint32_t bitrate,
                                                    const uint8_t* timing)
{
    if (auto forced = Call("initialize_ex2").text(id).num(ch).num(bitrate).bytes(timing, kTimingSize).forced())
        return *forced;
    // Unlike initialize_fd, a null timing is refused here with InvalidBitrate.
    if (!timing || !validTiming(timing))
        return Status::InvalidBitrate;
    return openOnDevice(id, ch, bitrate, false, 0);
}

NVB_EXPORT uint32_t tarvo_device_nvb_initialize_fd(const char* id, uint8_t ch, uint32_t bitrate,
                                                   const uint8_t* nominal, uint32_t dataBitrate, const uint8_t* data)
{
    if (auto forced = Call("initialize_fd")
                          .text(id)
                          .num(ch)
                          .num(bitrate)
                          .bytes(nominal, kTimingSize)
                          .num(dataBitrate)
                          .bytes(data, kTimingSize)
                          .forced())
        return *forced;
    // A null or all-zero timing lets the interface derive it from the bit rate.
    const uint8_t zero[kTimingSize] = {};
    if (nominal && std::memcmp(nominal, zero, kTimingSize) != 0 && !validTiming(nominal))
        return Status::InvalidBitrate;
    // Each timing is checked on its own, so an invalid data timing fails even when the nominal
    // timing is valid.
    if (data && std::memcmp(data, zero, kTimingSize) != 0 && !validTiming(data))
        return Status::InvalidBitrate;
    // Opens the channel with FD on and the given data bit rate.
    return openOnDevice(id, ch, bitrate, true, dataBitrate);
}

NVB_EXPORT uint32_t tarvo_device_nvb_uninitialize(uint8_t ch)
{
    if (auto forced = Call("uninitialize").num(ch).forced())
        return *forced;
    World& world = World::get();
    // A channel that fails the CAN status check is not closed and its status is returned; only a
    // close that closeChannel refuses gives InvalidParameter.
    if (const uint32_t status = world.canStatus(ch))
        return status;
    // Closing from the channel's own callback would wait for itself.
    return world.closeChannel(ch) ? Status::Ok : Status::InvalidParameter;
}

NVB_EXPORT uint32_t tarvo_device_nvb_flush_tx(uint8_t ch)
{
    if (auto forced = Call("flush_tx").num(ch).forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    // Frames are on the bus once can_write returns: nothing is left to flush.
    return world.openCan(ch) ? Status::Ok : Status::NotInitialized;
}

NVB_EXPORT uint32_t tarvo_device_nvb_can_set_terminator(uint8_t ch, uint8_t on)
{
    if (auto forced = Call("can_set_terminator").num(ch).num(on).forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    if (const uint32_t status = world.canStatusLocked(ch))
        return status;
    // Any nonzero value of on counts as on.
    world.channels[ch].terminator = on != 0;
    return Status::Ok;
}

NVB_EXPORT uint32_t tarvo_device_nvb_can_set_rx_filter(uint8_t ch, uint8_t mode, const uint8_t* ranges,
                                                       uint32_t count)
{
    if (auto forced = Call("can_set_rx_filter")
                          .num(ch)
                          .num(mode)
                          .bytes(ranges, static_cast<size_t>(count) * kFilterRangeSize)
                          .num(count)
                          .forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    if (const uint32_t status = world.canStatusLocked(ch))
        return status;
    // A mode above 2 is refused; count 0 with a null ranges pointer is accepted and leaves an
    // empty filter list.
    if (mode > 2 || (count > 0 && !ranges))
        return Status::InvalidParameter;
    std::vector<FilterRange> filter;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = ranges + static_cast<size_t>(i) * kFilterRangeSize;
        // Each 12-byte range is read as two little-endian 32-bit values at offsets 0 and 4 and a
        // flag at byte 8, where any nonzero value gives true.
        filter.push_back(FilterRange{getU32(r), getU32(r + 4), r[8] != 0});
    }
    world.channels[ch].filterMode = mode;
    // Replaces the whole filter; ranges from an earlier call are not kept.
    world.channels[ch].filter = std::move(filter);
    return Status::Ok;
}

NVB_EXPORT uint32_t tarvo_device_nvb_can_set_tx_echo(uint8_t ch, uint8_t on)
{
    if (auto forced = Call("can_set_tx_echo").num(ch).num(on).forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    // Only the open state is checked here, through openCan, and not the full CAN status check that
    // set_terminator uses.
    if (!world.openCan(ch))
        return Status::NotInitialized;
    world.channels[ch].txEcho = on != 0;
    return Status::Ok;
}

NVB_EXPORT uint32_t tarvo_device_nvb_can_set_error_report(uint8_t ch, uint8_t on, uint8_t reserved)
{
    if (auto forced = Call("can_set_error_report").num(ch).num(on).num(reserved).forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    if (!world.openCan(ch))
        return Status::NotInitialized;
    world.channels[ch].errorReport = on != 0;
    return Status::Ok;
}

// Not journalled: a polling host calls it back to back.
NVB_EXPORT uint32_t tarvo_device_nvb_can_read(uint8_t ch, uint8_t* frame, uint8_t* timestamp)
{
    // A test can still force a status on can_read; the skip and times counts advance on every
    // poll, even though no line is written.
    if (auto forced = Journal::get().forcedOnly("can_read"))
        return *forced;
    World& world = World::get();
    {
        std::lock_guard<std::mutex> lock(world.mutex);
        // A valid LIN channel number passes this check as well as a CAN one.
        if (!world.validCan(ch) && !world.validLin(ch))
            return Status::InvalidChannel;
        if (!world.channels[ch].open)
            return Status::NotInitialized;
    }
    if (!frame)
        return Status::InvalidParameter;
    RxItem item;
    if (!world.channels[ch].read(item))
        return Status::RxEmpty;
    std::memcpy(frame, item.frame.data(), kCanFrameSize);
    // The timestamp is optional; a null pointer just skips that copy.
    if (timestamp)
        std::memcpy(timestamp, item.time.data(), kTimestampSize);
    return Status::Ok;
}

NVB_EXPORT uint32_t tarvo_device_nvb_can_write(uint8_t ch, const uint8_t* frame)
{
    if (auto forced = Call("can_write").num(ch).bytes(frame, kCanFrameSize).forced())
        return *forced;
    if (!frame)
        return Status::InvalidParameter;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    if (const uint32_t status = world.canStatusLocked(ch))
        return status;
    const Channel& channel = world.channels[ch];
    const bool fd = (frame[4] & CanFlag::Fd) != 0;
    const uint8_t length = frame[5];
    // Refused: an FD frame on a channel not opened for FD, an FD length outside the allowed steps,
    // a classic length above 8, or a frame with the Echo or Error flag set. For example, length 12
    // fails as a classic frame but passes as an FD frame on an FD channel.
    if ((fd && !channel.fd) || (fd ? !validFdLength(length) : length > 8) || (frame[4] & (CanFlag::Echo | CanFlag::Error)))
        return Status::InvalidParameter;
    std::array<uint8_t, kCanFrameSize> copy{};
    std::memcpy(copy.data(), frame, kCanFrameSize);
    // A local copy of the frame is sent, stamped with the time from nowUs.
    world.transmitCanLocked(ch, copy, world.nowUs());
    return Status::Ok;
}

NVB_EXPORT uint32_t tarvo_device_nvb_can_register_callback(uint8_t ch, CanCallback callback, void* user)
{
    // Only whether callback and user are null is journalled, as 1 or 0, so the line does not
    // depend on pointer values.
    if (auto forced = Call("can_register_callback").num(ch).num(callback ? 1 : 0).num(user ? 1 : 0).forced())
        return *forced;
    World& world = World::get();
    if (const uint32_t status = world.canStatus(ch))
        return status;
    if (!callback)
        return Status::InvalidParameter;
    // Replaces any earlier callback; from then on, deliver hands CAN frames to the callback
    // instead of the read queue.
    world.channels[ch].setCanCallback(callback, user);
    return Status::Ok;
}

NVB_EXPORT uint32_t tarvo_device_nvb_can_unregister_callback(uint8_t ch)
{
    if (auto forced = Call("can_unregister_callback").num(ch).forced())
        return *forced;
    World& world = World::get();
    // Only the channel number is checked, so unregistering on a closed channel still succeeds.
    if (!world.validCan(ch))
        return Status::InvalidChannel;
    // Returns once a callback already running on the channel's thread has returned.
    world.channels[ch].setCanCallback(nullptr, nullptr);
    return Status::Ok;
}
