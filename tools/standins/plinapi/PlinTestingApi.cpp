// Test-only entry points (see PlinStandinTesting.h). Not part of the real library.

#include "PlinWorld.h"
#include "StandinExport.h"
#include "StandinJournal.h"

#include <cstring>

using namespace PlinStandin;
using Standin::Journal;

STANDIN_EXPORT void tarvo_standin_plin_reset(uint32_t hardwareCount)
{
    // World::reset takes the world lock itself; the journal is cleared afterwards, outside it.
    World::get().reset(hardwareCount);
    Journal::get().clearAll();
}

STANDIN_EXPORT void tarvo_standin_plin_set_responder(uint8_t id, const uint8_t* data, uint8_t length, uint8_t classic)
{
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    // Zero length, null data or more than eight bytes all remove the responder instead of storing
    // one.
    if (length == 0 || !data || length > 8) {
        // Only the low six bits key the map, so an identifier passed with parity bits maps to the
        // same responder.
        world.responders.erase(id & 0x3F);
        return;
    }
    world.responders[id & 0x3F] = Responder{std::vector<uint8_t>(data, data + length), classic != 0};
}

STANDIN_EXPORT uint32_t tarvo_standin_plin_header(uint8_t id)
{
    // Takes the raw identifier, which frameLocked uses to index the 64-entry frame tables.
    if (id > 63)
        return Error::IllegalFrameId;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    // With no master, only a slave frame table or a responder can answer, and no hardware is
    // reported as the sender's direction.
    world.frameLocked(id, nullptr, nullptr);
    return Error::Ok;
}

STANDIN_EXPORT uint32_t tarvo_standin_plin_inject(uint16_t hardware, uint8_t type, uint8_t frameId,
                                                  const uint8_t* data, uint8_t length, uint8_t direction,
                                                  uint8_t checksumType, uint8_t checksum, uint32_t errorFlags,
                                                  uint64_t timestampUs)
{
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    Hardware* channel = world.hardwareLocked(hardware);
    if (!channel)
        return Error::IllegalHardware;
    RcvMsg message{};
    message.type = type;
    // The identifier is stored unmasked, but deliverLocked filters on its low six bits, so 0xC1
    // and 0x01 pass the same filter bit.
    message.frameId = frameId;
    message.length = length;
    if (data)
        std::memcpy(message.data, data, length > 8 ? 8 : length);
    message.direction = direction;
    message.checksumType = checksumType;
    message.checksum = checksum;
    message.errorFlags = static_cast<int32_t>(errorFlags);
    message.timeStamp = timestampUs == UINT64_MAX ? world.nowUs() : timestampUs;
    message.hardware = hardware;
    // Only clients connected to this one hardware receive the message, whatever its mode.
    world.deliverLocked(*channel, message);
    return Error::Ok;
}

STANDIN_EXPORT uint32_t tarvo_standin_plin_client_count()
{
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    return static_cast<uint32_t>(world.clients.size());
}

STANDIN_EXPORT uint8_t tarvo_standin_plin_hardware_mode(uint16_t hardware, uint16_t* baudRate)
{
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    const Hardware* channel = world.hardwareLocked(hardware);
    // Unknown hardware gives 0, the same as uninitialised, and leaves baudRate untouched.
    if (!channel)
        return 0;
    if (baudRate)
        *baudRate = channel->baud;
    return channel->mode;
}

STANDIN_EXPORT uint32_t tarvo_standin_plin_frame_entry(uint16_t hardware, uint8_t id, void* entry)
{
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    const Hardware* channel = world.hardwareLocked(hardware);
    if (!channel || id > 63 || !entry)
        return 0;
    // Returns the record size so callers can tell a copy from the 0 of a rejected request.
    std::memcpy(entry, &channel->table[id], sizeof(FrameEntry));
    return sizeof(FrameEntry);
}

STANDIN_JOURNAL_EXPORTS(tarvo_standin_plin_)
