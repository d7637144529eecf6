// LIN channels: opening as master or slave, writing, publishers and callbacks.

#include "Export.h"
#include "Journal.h"
#include "Status.h"
#include "World.h"

#include <cstring>

using namespace NvbStandin;

NVB_EXPORT uint32_t tarvo_device_nvb_lin_initialize(uint8_t ch, uint32_t baud, uint8_t master)
{
    if (auto forced = Call("lin_initialize").num(ch).num(baud).num(master).forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    if (world.devices.empty())
        return Status::NoDevice;
    // Every LIN channel belongs to interface 0, and ch - kFirstLin must be below its LIN channel
    // count. With 2 LIN channels, kFirstLin + 2 is refused.
    if (!world.validLin(ch) || ch - kFirstLin >= world.devices[0].linChannels)
        return Status::InvalidChannel;
    Channel& channel = world.channels[ch];
    if (channel.open)
        return Status::AlreadyInitialized;
    // Baud rates from 1000 to 20000 are accepted, both ends included.
    if (baud < 1000 || baud > 20000)
        return Status::InvalidBitrate;
    channel.open = true;
    channel.device = 0;
    channel.baud = baud;
    channel.master = master != 0;
    // Responses published before an earlier close do not carry over into the new session.
    channel.publishers.clear();
    channel.start();
    return Status::Ok;
}

NVB_EXPORT uint32_t tarvo_device_nvb_lin_uninitialize(uint8_t ch)
{
    if (auto forced = Call("lin_uninitialize").num(ch).forced())
        return *forced;
    World& world = World::get();
    if (const uint32_t status = world.linStatus(ch))
        return status;
    // linStatus is used instead of linStatusLocked because the world's lock is not held here, and
    // closeChannel is called without it. A false from closeChannel becomes InvalidParameter.
    return world.closeChannel(ch) ? Status::Ok : Status::InvalidParameter;
}

NVB_EXPORT uint32_t tarvo_device_nvb_lin_write(uint8_t ch, const uint8_t* frame)
{
    if (auto forced = Call("lin_write").num(ch).bytes(frame, kLinFrameSize).forced())
        return *forced;
    if (!frame)
        return Status::InvalidParameter;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    if (const uint32_t status = world.linStatusLocked(ch))
        return status;
    Channel& channel = world.channels[ch];
    // Record layout: identifier in the low 6 bits of byte 0, length in byte 1, data from byte 2,
    // flags in byte 11. The length is checked before any data byte is read.
    const uint8_t id = frame[0] & 0x3F;
    const uint8_t length = frame[1];
    const uint8_t flags = frame[11];
    if (length > 8)
        return Status::InvalidParameter;
    // A slave only stores the data as its publisher for the identifier and puts nothing on the
    // bus.
    if (!channel.master) {
        // A slave answers the next header with this identifier.
        Publisher& publisher = channel.publishers[id];
        publisher.data.assign(frame + 2, frame + 2 + length);
        publisher.updated = true;
        return Status::Ok;
    }
    const bool classic = (flags & LinFlag::Classic) != 0;
    // A header-only frame leaves the answer to a slave, so no data is passed. Otherwise the master
    // sends the data itself.
    if (flags & LinFlag::HeaderOnly) {
        world.linFrameLocked(channel.device, ch, id, World::Responder::Slave, nullptr, classic, world.nowUs());
    } else {
        const std::vector<uint8_t> data(frame + 2, frame + 2 + length);
        world.linFrameLocked(channel.device, ch, id, World::Responder::Master, &data, classic, world.nowUs());
    }
    return Status::Ok;
}

NVB_EXPORT uint32_t tarvo_device_nvb_lin_pub_set(uint8_t ch, uint8_t id, const uint8_t* data, uint8_t length)
{
    if (auto forced = Call("lin_pub_set").num(ch).num(id).bytes(data, length).num(length).forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    if (const uint32_t status = world.linStatusLocked(ch))
        return status;
    // The data must be 1 to 8 bytes, and the identifier must fit in 6 bits (at most 0x3F).
    if (!data || length == 0 || length > 8 || id > 0x3F)
        return Status::InvalidParameter;
    Publisher& publisher = world.channels[ch].publishers[id];
    publisher.data.assign(data, data + length);
    publisher.updated = true;
    return Status::Ok;
}

NVB_EXPORT uint32_t tarvo_device_nvb_lin_register_callback_ex(uint8_t ch, LinCallback callback, void* user)
{
    // The journal records only whether callback and user are null, not their values.
    if (auto forced = Call("lin_register_callback_ex").num(ch).num(callback ? 1 : 0).num(user ? 1 : 0).forced())
        return *forced;
    World& world = World::get();
    if (const uint32_t status = world.linStatus(ch))
        return status;
    if (!callback)
        return Status::InvalidParameter;
    // The world's lock is not held here, since setLinCallback may wait for a running callback that
    // might itself call into the library.
    world.channels[ch].setLinCallback(callback, user);
    return Status::Ok;
}

NVB_EXPORT uint32_t tarvo_device_nvb_lin_unregister_callback(uint8_t ch)
{
    if (auto forced = Call("lin_unregister_callback").num(ch).forced())
        return *forced;
    World& world = World::get();
    // Only the channel number is checked, so unregistering also works on a closed channel.
    if (!world.validLin(ch))
        return Status::InvalidChannel;
    world.channels[ch].setLinCallback(nullptr, nullptr);
    return Status::Ok;
}
