// The PLIN-API functions the PEAK LIN driver calls.

#include "PlinWorld.h"
#include "StandinExport.h"
#include "StandinJournal.h"

#include <cstring>

using namespace PlinStandin;
using Standin::Call;

namespace {

// The only client parameter LIN_GetClientParam answers; every other parameter gives
// WrongParameterType.
constexpr uint16_t kClientParamConnectedHardware = 4;

// The client, and the hardware when it is connected to it, or the error a call answers.
uint32_t connected(World& world, uint8_t clientHandle, uint16_t hardwareHandle, Client*& client, Hardware*& hardware)
{
    // Both out-parameters are written before any check, so on error they may hold null or a
    // hardware record that the client is not connected to.
    client = world.clientLocked(clientHandle);
    if (!client)
        return Error::IllegalClient;
    hardware = world.hardwareLocked(hardwareHandle);
    // Missing hardware and hardware the client never connected to both answer IllegalHardware.
    if (!hardware || !client->hardware.count(hardwareHandle))
        return Error::IllegalHardware;
    return Error::Ok;
}

bool validPid(uint8_t frameId)
{
    // Accepts only a byte whose two parity bits match its six identifier bits. For example, 0xC1
    // passes, but 0x01 fails because its protected form is 0xC1.
    return protectedId(frameId & 0x3F) == frameId;
}

} // namespace

STANDIN_EXPORT uint32_t LIN_RegisterClient(const char* name, uint32_t window, uint8_t* client)
{
    // A status forced for this function name is answered before any argument is checked, so it
    // applies even to null pointers.
    if (auto forced = Call("LIN_RegisterClient").text(name).num(window).out(client).forced())
        return *forced;
    if (!name || !client)
        return Error::WrongParameterValue;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    // The lowest free handle from 1 up is taken, so handle 0 is never given out and a removed
    // handle is reused.
    for (unsigned handle = 1; handle <= 255; ++handle) {
        if (!world.clients.count(static_cast<uint8_t>(handle))) {
            world.clients[static_cast<uint8_t>(handle)].name = name;
            *client = static_cast<uint8_t>(handle);
            return Error::Ok;
        }
    }
    // Reached only when all 255 handles are registered.
    return Error::OutOfResource;
}

STANDIN_EXPORT uint32_t LIN_RemoveClient(uint8_t client)
{
    if (auto forced = Call("LIN_RemoveClient").num(client).forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    // The erase count tells whether the client existed.
    return world.clients.erase(client) ? Error::Ok : Error::IllegalClient;
}

STANDIN_EXPORT uint32_t LIN_ConnectClient(uint8_t client, uint16_t hardware)
{
    if (auto forced = Call("LIN_ConnectClient").num(client).num(hardware).forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    Client* record = world.clientLocked(client);
    if (!record)
        return Error::IllegalClient;
    if (!world.hardwareLocked(hardware))
        return Error::IllegalHardware;
    // Connections form a set, so connecting the same hardware twice has no further effect.
    record->hardware.insert(hardware);
    return Error::Ok;
}

STANDIN_EXPORT uint32_t LIN_ResetClient(uint8_t client)
{
    if (auto forced = Call("LIN_ResetClient").num(client).forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    Client* record = world.clientLocked(client);
    if (!record)
        return Error::IllegalClient;
    // Only pending messages are dropped; the filter and the connections stay.
    record->queue.clear();
    return Error::Ok;
}

STANDIN_EXPORT uint32_t LIN_GetAvailableHardware(uint16_t* buffer, uint16_t size, int32_t* count)
{
    if (auto forced = Call("LIN_GetAvailableHardware").out(buffer).num(size).out(count).forced())
        return *forced;
    if (!buffer || !count)
        return Error::WrongParameterValue;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    *count = static_cast<int32_t>(world.hardware.size());
    // The size is compared as a byte count. For example, three hardware handles need a size of at
    // least 6.
    if (size < world.hardware.size() * sizeof(uint16_t))
        return Error::BufferInsufficient;
    for (size_t i = 0; i < world.hardware.size(); ++i)
        buffer[i] = world.hardware[i].handle;
    return Error::Ok;
}

STANDIN_EXPORT uint32_t LIN_GetClientParam(uint8_t client, uint16_t parameter, void* buffer, uint16_t size)
{
    if (auto forced = Call("LIN_GetClientParam").num(client).num(parameter).out(buffer).num(size).forced())
        return *forced;
    if (!buffer)
        return Error::WrongParameterValue;
    if (parameter != kClientParamConnectedHardware)
        return Error::WrongParameterType;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    Client* record = world.clientLocked(client);
    if (!record)
        return Error::IllegalClient;
    // The record starts with the number of connected handles, followed by the handles themselves.
    // For example, a client connected to 1 and 2 yields {2, 1, 2}, which needs 6 bytes.
    std::vector<uint16_t> words{static_cast<uint16_t>(record->hardware.size())};
    words.insert(words.end(), record->hardware.begin(), record->hardware.end());
    if (size < words.size() * sizeof(uint16_t))
        return Error::BufferInsufficient;
    std::memcpy(buffer, words.data(), words.size() * sizeof(uint16_t));
    return Error::Ok;
}

STANDIN_EXPORT uint32_t LIN_InitializeHardware(uint8_t client, uint16_t hardware, uint8_t mode, uint16_t baud)
{
    if (auto forced = Call("LIN_InitializeHardware").num(client).num(hardware).num(mode).num(baud).forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    Client* record = nullptr;
    Hardware* channel = nullptr;
    if (const uint32_t error = connected(world, client, hardware, record, channel))
        return error;
    // Only slave or master mode is accepted, so initialisation can never put the hardware back to
    // mode 0.
    if (mode != kModeSlave && mode != kModeMaster)
        return Error::WrongParameterValue;
    // The bounds are inclusive, so 1000 and 20000 both pass.
    if (baud < 1000 || baud > 20000)
        return Error::IllegalBaudrate;
    // Mode and baud belong to the hardware, not the client, so any connected client that
    // initialises it again overwrites them for all.
    channel->mode = mode;
    channel->baud = baud;
    return Error::Ok;
}

STANDIN_EXPORT uint32_t LIN_SetClientFilter(uint8_t client, uint16_t hardware, uint64_t mask)
{
    if (auto forced = Call("LIN_SetClientFilter").num(client).num(hardware).num(mask).forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    Client* record = nullptr;
    Hardware* channel = nullptr;
    if (const uint32_t error = connected(world, client, hardware, record, channel))
        return error;
    // Bit n of the mask admits raw identifier n; deliverLocked tests it for each message.
    record->filter = mask;
    return Error::Ok;
}

STANDIN_EXPORT uint32_t LIN_SetFrameEntry(uint8_t client, uint16_t hardware, const FrameEntry* entry)
{
    if (auto forced = Call("LIN_SetFrameEntry").num(client).num(hardware).bytes(entry, entry ? sizeof(FrameEntry) : 0).forced())
        return *forced;
    if (!entry)
        return Error::WrongParameterValue;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    Client* record = nullptr;
    Hardware* channel = nullptr;
    if (const uint32_t error = connected(world, client, hardware, record, channel))
        return error;
    // Frame-table entries take the raw identifier from 0 to 63, not the protected one.
    if (entry->frameId > 63)
        return Error::IllegalFrameId;
    if (entry->length < 1 || entry->length > 8)
        return Error::IllegalLength;
    if (entry->direction < Direction::Disabled || entry->direction > Direction::SubscriberAutoLength)
        return Error::IllegalDirection;
    if (entry->checksumType < ChecksumType::Classic || entry->checksumType > ChecksumType::Automatic)
        return Error::IllegalChecksumType;
    // The copy is stored under its identifier; frameLocked reads it when this hardware is a slave
    // answering a header.
    channel->table[entry->frameId] = *entry;
    return Error::Ok;
}

// Reads are not journalled (the driver polls); a forced status still applies.
STANDIN_EXPORT uint32_t LIN_Read(uint8_t client, RcvMsg* message)
{
    if (auto forced = Standin::Journal::get().forcedOnly("LIN_Read"))
        return *forced;
    if (!message)
        return Error::WrongParameterValue;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    Client* record = world.clientLocked(client);
    if (!record)
        return Error::IllegalClient;
    // The queue is first in, first out; an empty queue answers RcvQueueEmpty and leaves message
    // untouched.
    if (record->queue.empty())
        return Error::RcvQueueEmpty;
    *message = record->queue.front();
    record->queue.pop_front();
    return Error::Ok;
}

STANDIN_EXPORT uint32_t LIN_Write(uint8_t client, uint16_t hardware, Msg* message)
{
    if (auto forced = Call("LIN_Write").num(client).num(hardware).bytes(message, message ? sizeof(Msg) : 0).forced())
        return *forced;
    if (!message)
        return Error::WrongParameterValue;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    Client* record = nullptr;
    Hardware* channel = nullptr;
    if (const uint32_t error = connected(world, client, hardware, record, channel))
        return error;
    // Only hardware initialised as master may write, so a slave or uninitialised hardware gives
    // NotMaster.
    if (channel->mode != kModeMaster)
        return Error::NotMaster;
    // Unlike LIN_SetFrameEntry, the identifier here must be the protected form with correct
    // parity.
    if (!validPid(message->frameId))
        return Error::IllegalFrameId;
    // A subscriber header may have length 0, but a publisher must carry at least one byte. No
    // message may carry more than eight.
    if (message->length > 8 || (message->direction == Direction::Publisher && message->length == 0))
        return Error::IllegalLength;
    if (message->direction < Direction::Publisher || message->direction > Direction::SubscriberAutoLength)
        return Error::IllegalDirection;
    // The header goes out under the raw identifier, with this hardware as master and the message
    // deciding who publishes.
    world.frameLocked(message->frameId & 0x3F, channel, message);
    return Error::Ok;
}

STANDIN_EXPORT uint32_t LIN_CalculateChecksum(Msg* message)
{
    if (auto forced = Call("LIN_CalculateChecksum").bytes(message, message ? sizeof(Msg) : 0).forced())
        return *forced;
    if (!message)
        return Error::WrongParameterValue;
    // Automatic is refused here because the checksum needs a definite type; the result is written
    // back into the message.
    if (message->length < 1 || message->length > 8)
        return Error::IllegalLength;
    if (message->checksumType != ChecksumType::Classic && message->checksumType != ChecksumType::Enhanced)
        return Error::IllegalChecksumType;
    // The enhanced sum uses frameId exactly as given, so the caller must pass the protected
    // identifier.
    message->checksum = checksum(message->checksumType == ChecksumType::Enhanced, message->frameId, message->data,
                                 message->length);
    return Error::Ok;
}

STANDIN_EXPORT uint32_t LIN_GetPID(uint8_t* frameId)
{
    // A null pointer is journalled as 255 and then rejected below.
    if (auto forced = Call("LIN_GetPID").num(frameId ? *frameId : 255).forced())
        return *forced;
    // Conversion is in place: for example, 1 becomes 0xC1, and anything above 63 is refused.
    if (!frameId || *frameId > 63)
        return Error::IllegalFrameId;
    *frameId = protectedId(*frameId);
    return Error::Ok;
}

STANDIN_EXPORT uint32_t LIN_GetErrorText(uint32_t code, uint8_t language, char* buffer, uint16_t size)
{
    if (auto forced = Standin::Journal::get().forcedOnly("LIN_GetErrorText"))
        return *forced;
    (void)language; // every language gets the English text here
    // Codes with no text, as well as a null buffer, answer WrongParameterValue.
    const char* text = errorText(code);
    if (!text || !buffer)
        return Error::WrongParameterValue;
    // The size must include the terminator, so a text of 8 characters needs a size of 9.
    if (std::strlen(text) + 1 > size)
        return Error::BufferInsufficient;
    std::strcpy(buffer, text);
    return Error::Ok;
}

STANDIN_EXPORT uint32_t LIN_GetVersion(Version* version)
{
    if (auto forced = Standin::Journal::get().forcedOnly("LIN_GetVersion"))
        return *forced;
    if (!version)
        return Error::WrongParameterValue;
    *version = Version{2, 10, 1, 55};
    return Error::Ok;
}
