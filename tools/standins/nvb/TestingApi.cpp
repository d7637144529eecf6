// Test-only entry points (see NvbStandinTesting.h). Not part of the real library.

#include "Export.h"
#include "Journal.h"
#include "Status.h"
#include "World.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

using namespace NvbStandin;

// Returns the world to its start state with deviceCount default interfaces (see World::reset). The
// journal is cleared as well.
NVB_EXPORT void tarvo_standin_nvb_reset(uint32_t deviceCount)
{
    World::get().reset(deviceCount);
}

// Appends one interface and returns its index. A null id or serial becomes an empty string.
NVB_EXPORT uint32_t tarvo_standin_nvb_add_device(const char* id, const char* serial, uint8_t canChannels,
                                                 uint8_t linChannels, uint8_t canFd)
{
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    Device device;
    device.id = id ? id : "";
    device.serial = serial ? serial : "";
    device.canChannels = canChannels;
    device.linChannels = linChannels;
    device.canFd = canFd != 0;
    world.devices.push_back(device);
    return static_cast<uint32_t>(world.devices.size() - 1);
}

// An index past the list is ignored. While the flag is set, World::deviceInUse reports the device
// as in use.
NVB_EXPORT void tarvo_standin_nvb_set_device_unavailable(uint32_t index, uint8_t unavailable)
{
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    if (index < world.devices.size())
        world.devices[index].forcedUnavailable = unavailable != 0;
}

// A zero size or null pointer removes the override for this channel and item. Otherwise the bytes
// are copied.
NVB_EXPORT void tarvo_standin_nvb_set_value(uint8_t channel, uint32_t item, const void* bytes, uint32_t size)
{
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    if (size == 0 || !bytes) {
        world.valueOverrides.erase({channel, item});
        return;
    }
    const auto* p = static_cast<const uint8_t*>(bytes);
    world.valueOverrides[{channel, item}] = std::vector<uint8_t>(p, p + size);
}

NVB_EXPORT void tarvo_standin_nvb_set_library_version(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    world.libraryVersion = {a, b, c, d};
}

// Stored per device index, replacing any earlier values for that device.
NVB_EXPORT void tarvo_standin_nvb_set_stalls(uint32_t device, uint32_t recoveries, uint32_t lastStallMs)
{
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    world.stalls[static_cast<int>(device)] = {recoveries, lastStallMs};
}

// A null function name is ignored. Otherwise the forced status is handed to the journal, and the
// next calls of that function return it without running (see the forced() checks in the API
// files).
NVB_EXPORT void tarvo_standin_nvb_force_status(const char* function, uint32_t status, uint32_t skipCalls,
                                               uint32_t times)
{
    if (function)
        Journal::get().force(function, status, skipCalls, times);
}

NVB_EXPORT uint32_t tarvo_standin_nvb_calls(char* text, uint32_t capacity)
{
    return Journal::get().copyCalls(text, capacity);
}

NVB_EXPORT void tarvo_standin_nvb_clear_calls()
{
    Journal::get().clearCalls();
}

NVB_EXPORT uint32_t tarvo_standin_nvb_last_record(const char* function, void* bytes, uint32_t capacity)
{
    return Journal::get().copyLastRecord(function, bytes, capacity);
}

// The frame takes the normal receive path, so the error-report, FD and filter rules apply, and it
// can trigger auto responses. A null timestamp stamps the current time.
NVB_EXPORT uint32_t tarvo_standin_nvb_inject_can(uint8_t channel, const void* frame, const void* timestamp)
{
    if (!frame)
        return Status::InvalidParameter;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    if (const uint32_t status = world.canStatusLocked(channel))
        return status;
    std::array<uint8_t, kCanFrameSize> record{};
    std::memcpy(record.data(), frame, kCanFrameSize);
    std::array<uint8_t, kTimestampSize> time{};
    if (timestamp)
        std::memcpy(time.data(), timestamp, kTimestampSize);
    world.receiveCanLocked(channel, record, world.nowUs(), timestamp ? &time : nullptr);
    return Status::Ok;
}

// Unlike inject_can, the frame goes straight into the receive queue with no filtering. The caller
// must supply kLinFrameSize bytes.
NVB_EXPORT uint32_t tarvo_standin_nvb_inject_lin(uint8_t channel, const void* frame, const void* timestamp)
{
    if (!frame)
        return Status::InvalidParameter;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    if (const uint32_t status = world.linStatusLocked(channel))
        return status;
    RxItem item;
    item.lin = true;
    std::memcpy(item.frame.data(), frame, kLinFrameSize);
    if (timestamp)
        std::memcpy(item.time.data(), timestamp, kTimestampSize);
    else
        item.time = Channel::timestamp(world.nowUs());
    world.channels[channel].push(item);
    return Status::Ok;
}

// The length is limited to 8 bytes. count, id and length are passed to the channel unchecked
// beyond that.
NVB_EXPORT uint32_t tarvo_standin_nvb_burst_can(uint8_t channel, uint32_t count, uint32_t id, uint8_t length)
{
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    if (const uint32_t status = world.canStatusLocked(channel))
        return status;
    if (length > 8)
        return Status::InvalidParameter;
    world.channels[channel].burst(count, id, length);
    return Status::Ok;
}

// The answer is stored on the device owning the channel if that channel is an open LIN channel,
// otherwise on device 0. The id is masked to 6 bits, so 0x45 is stored as 0x05, and data is capped
// at 8 bytes. linFrameLocked uses these answers only when no open slave channel publishes the id.
NVB_EXPORT void tarvo_standin_nvb_set_lin_slave_response(uint8_t channel, uint8_t id, const uint8_t* data,
                                                         uint8_t length)
{
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    if (world.devices.empty())
        return;
    const int device = world.openLin(channel) ? world.channels[channel].device : 0;
    auto& answers = world.devices[static_cast<size_t>(device)].slaveResponses;
    if (length == 0 || !data)
        answers.erase(id & 0x3F);
    else
        answers[id & 0x3F] = std::vector<uint8_t>(data, data + std::min<uint8_t>(length, 8));
}

// Polls every 200 µs without taking the world mutex. It returns 1 as soon as every channel is idle
// and 0 after the timeout. A timeout of 0 still makes one check.
NVB_EXPORT uint8_t tarvo_standin_nvb_wait_idle(uint32_t timeoutMs)
{
    World& world = World::get();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        bool idle = true;
        for (Channel& channel : world.channels)
            idle = idle && channel.idle();
        if (idle)
            return 1;
        if (std::chrono::steady_clock::now() >= deadline)
            return 0;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Returns the keep-alive interval in ms, or 0 when none is set for the channel.
NVB_EXPORT uint32_t tarvo_standin_nvb_tester_present(uint8_t channel)
{
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    auto it = world.testerPresentMs.find(channel);
    return it == world.testerPresentMs.end() ? 0 : it->second;
}

// Replies are consumed first in, first out by tarvo_device_nvb_uds_request ahead of its built-in
// answers. A null bytes pointer queues an empty reply, and pendingMs makes that request wait
// before it returns.
NVB_EXPORT void tarvo_standin_nvb_queue_uds_reply_pending(uint8_t channel, const uint8_t* bytes, uint32_t length,
                                                          uint32_t status, uint32_t pendingMs)
{
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    UdsReply reply;
    if (bytes)
        reply.bytes.assign(bytes, bytes + length);
    reply.status = status;
    reply.pendingMs = pendingMs;
    world.udsReplies[channel].push_back(std::move(reply));
}

NVB_EXPORT void tarvo_standin_nvb_queue_uds_reply(uint8_t channel, const uint8_t* bytes, uint32_t length,
                                                  uint32_t status)
{
    tarvo_standin_nvb_queue_uds_reply_pending(channel, bytes, length, status, 0);
}

// A null pointer or zero size removes the override. Otherwise exactly size bytes are stored,
// embedded zeros included.
NVB_EXPORT void tarvo_standin_nvb_set_error_text(uint32_t status, const char* bytes, uint32_t size)
{
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    if (!bytes || size == 0)
        world.errorTextOverrides.erase(status);
    else
        world.errorTextOverrides[status] = std::string(bytes, size);
}
