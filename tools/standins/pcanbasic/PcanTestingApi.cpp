// Test-only entry points (see PcanStandinTesting.h). Not part of the real library.

#include "PcanBus.h"
#include "PcanStandinTesting.h"
#include "StandinExport.h"
#include "StandinJournal.h"

#include <cstring>

using namespace PcanStandin;
using Standin::Journal;

STANDIN_EXPORT void tarvo_standin_pcan_reset(uint32_t usbChannels)
{
    // Bus::reset takes the bus lock itself, so none is held here. The journal is cleared
    // afterwards, outside that lock.
    Bus::get().reset(usbChannels);
    Journal::get().clearAll();
}

STANDIN_EXPORT void tarvo_standin_pcan_set_channel(uint16_t handle, uint8_t state, const char* name)
{
    Bus& bus = Bus::get();
    std::lock_guard<std::mutex> lock(bus.mutex);
    // An unknown handle is silently ignored.
    if (Channel* channel = bus.channelLocked(handle)) {
        channel->state = state;
        // A null name is stored as an empty string, so both read back the same way.
        channel->name = name ? name : "";
    }
}

STANDIN_EXPORT uint32_t tarvo_standin_pcan_inject(uint16_t handle, uint32_t id, uint8_t msgType, uint8_t dlc,
                                                  const uint8_t* data, uint64_t timestampUs)
{
    Bus& bus = Bus::get();
    std::lock_guard<std::mutex> lock(bus.mutex);
    Channel* channel = bus.channelLocked(handle);
    // An unknown handle is reported before the initialised check, so an absent channel never
    // answers Initialize.
    if (!channel)
        return Status::IllHw;
    if (!channel->initialised)
        return Status::Initialize;
    Frame frame;
    frame.id = id;
    frame.msgType = msgType;
    // Only four bits of the length code are kept. For example, dlc 0x1F becomes 15 and copies 64
    // bytes from data.
    frame.dlc = static_cast<uint8_t>(dlc & 0x0F);
    // Without data the payload stays zero-filled.
    if (data)
        std::memcpy(frame.data, data, dlcToLength(frame.dlc));
    // UINT64_MAX selects the bus clock, so injected and transmitted frames share one time base.
    frame.timestampUs = timestampUs == UINT64_MAX ? bus.nowUs() : timestampUs;
    bus.pushLocked(*channel, frame);
    return Status::Ok;
}

STANDIN_EXPORT void tarvo_standin_pcan_queue_status(uint16_t handle, uint32_t status)
{
    Bus& bus = Bus::get();
    std::lock_guard<std::mutex> lock(bus.mutex);
    if (Channel* channel = bus.channelLocked(handle)) {
        // A status-only entry has id, dlc and payload zero and sits in the queue in order behind
        // the frames already there.
        Frame frame;
        frame.status = status;
        bus.pushLocked(*channel, frame);
    }
}

STANDIN_EXPORT void tarvo_standin_pcan_set_bus_status(uint16_t handle, uint32_t status)
{
    Bus& bus = Bus::get();
    std::lock_guard<std::mutex> lock(bus.mutex);
    if (Channel* channel = bus.channelLocked(handle))
        channel->busStatus = status;
}

STANDIN_EXPORT void tarvo_standin_pcan_refuse_parameter(uint8_t parameter, uint32_t status)
{
    Bus& bus = Bus::get();
    std::lock_guard<std::mutex> lock(bus.mutex);
    // Status 0 erases the entry, so the map only ever holds parameters that are currently refused.
    if (status == 0)
        bus.refusedParameters.erase(parameter);
    else
        bus.refusedParameters[parameter] = status;
}

STANDIN_JOURNAL_EXPORTS(tarvo_standin_pcan_)

STANDIN_EXPORT uint32_t tarvo_standin_pcan_pending(uint16_t handle)
{
    Bus& bus = Bus::get();
    std::lock_guard<std::mutex> lock(bus.mutex);
    Channel* channel = bus.channelLocked(handle);
    // An unknown handle reports 0, the same as an empty queue.
    return channel ? static_cast<uint32_t>(channel->queue.size()) : 0;
}

STANDIN_EXPORT int32_t tarvo_standin_pcan_receive_event(uint16_t handle)
{
    Bus& bus = Bus::get();
    std::lock_guard<std::mutex> lock(bus.mutex);
    Channel* channel = bus.channelLocked(handle);
    return channel ? channel->eventFd : -1;
}
