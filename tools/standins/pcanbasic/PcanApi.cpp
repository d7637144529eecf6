// The PCAN-Basic functions the PEAK CAN driver calls.

#include "PcanBus.h"
#include "PcanStandinTesting.h"
#include "StandinExport.h"
#include "StandinJournal.h"

#include <cstring>
#include <map>
#include <sstream>
#include <string>

using namespace PcanStandin;
using Standin::Call;

namespace {

// The records as PCAN-Basic lays them out.
struct Msg {
    uint32_t id;
    uint8_t msgType;
    // Data length in bytes; CAN_Write refuses more than 8 before the frame reaches the bus.
    uint8_t len;
    uint8_t data[8];
};
struct Timestamp {
    // CAN_Read fills millis with the low 32 bits of the millisecond count, millisOverflow with the
    // bits above them, and micros with the microseconds left over within that millisecond.
    uint32_t millis;
    uint16_t millisOverflow;
    uint16_t micros;
};
struct MsgFd {
    uint32_t id;
    uint8_t msgType;
    // A length code, not a byte count: CAN_WriteFD turns it into a byte count with dlcToLength and
    // allows up to 15 for FD frames, 8 otherwise.
    uint8_t dlc;
    uint8_t data[64];
};
// The host's buffers are copied to and from these records with memcpy, so their sizes must match
// the host's layout exactly.
static_assert(sizeof(Msg) == 16 && sizeof(Timestamp) == 8 && sizeof(MsgFd) == 72, "PCAN-Basic records");

constexpr uint8_t kHwTypeUsb = 5;
constexpr uint8_t kHwTypePci = 4;

bool isUsb(uint16_t handle)
{
    // CAN_Initialize uses this to decide which hardware type a caller may name for the handle.
    return handle >= 0x51 && handle <= 0x58;
}

// The channel for a handle, or the status a call on it answers.
uint32_t usable(Bus& bus, uint16_t handle, Channel*& channel)
{
    // An unknown handle answers IllHw and a known but uninitialised one answers Initialize.
    // Callers treat any nonzero result as the answer to return at once.
    channel = bus.channelLocked(handle);
    if (!channel)
        return Status::IllHw;
    if (!channel->initialised)
        return Status::Initialize;
    return Status::Ok;
}

uint32_t openChannel(uint16_t handle, bool fd)
{
    Bus& bus = Bus::get();
    std::lock_guard<std::mutex> lock(bus.mutex);
    Channel* channel = bus.channelLocked(handle);
    // Absent channels look like missing hardware, while busy ones answer HwInUse as if another
    // program held them.
    if (!channel || channel->state == TarvoPcanAbsent)
        return Status::IllHw;
    if (channel->state == TarvoPcanBusy)
        return Status::HwInUse;
    // As PCAN-Basic answers a second initialisation of a channel.
    if (channel->initialised)
        return Status::Initialize;
    // Everything a previous session left behind is reset here: echo off, no event fd, no pending
    // overrun and an empty receive queue.
    channel->initialised = true;
    channel->fd = fd;
    channel->busStatus = Status::Ok;
    channel->echo = false;
    channel->eventFd = -1;
    channel->overrun = false;
    channel->queue.clear();
    return Status::Ok;
}

// A CAN FD bit-rate string: every field present, numbers in the controller's ranges, and a
// bit time the clock divides into.
bool validFdTiming(const char* text)
{
    if (!text)
        return false;
    std::map<std::string, long long> fields;
    std::stringstream stream(text);
    std::string item;
    // Items are separated by commas and each must be key=value with a non-empty key and a
    // non-empty value, so "f_clock=" or "=5" fails.
    while (std::getline(stream, item, ',')) {
        const size_t equals = item.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 >= item.size())
            return false;
        const std::string value = item.substr(equals + 1);
        // Only plain digits are accepted, so signs and spaces fail. With at most 10 digits the
        // largest value is 9999999999, which stoll converts without overflow.
        if (value.find_first_not_of("0123456789") != std::string::npos || value.size() > 10)
            return false;
        // A repeated key keeps its last value.
        fields[item.substr(0, equals)] = std::stoll(value);
    }
    struct Range {
        const char* key;
        long long low;
        long long high;
    };
    static const Range ranges[] = {{"f_clock", 1, 200000000}, {"nom_brp", 1, 1024},   {"nom_tseg1", 1, 256},
                                   {"nom_tseg2", 1, 128},     {"nom_sjw", 1, 128},    {"data_brp", 1, 1024},
                                   {"data_tseg1", 1, 32},     {"data_tseg2", 1, 16},  {"data_sjw", 1, 16}};
    for (const Range& range : ranges) {
        auto it = fields.find(range.key);
        if (it == fields.end() || it->second < range.low || it->second > range.high)
            return false;
    }
    // All nine keys were found above, so a size other than nine means an unknown key was present.
    // The synchronisation jump width must also not exceed phase segment 2 in both phases, so
    // nom_sjw=5 with nom_tseg2=4 fails.
    return fields.size() == std::size(ranges) && fields["nom_sjw"] <= fields["nom_tseg2"] &&
           fields["data_sjw"] <= fields["data_tseg2"];
}

uint32_t readFrame(uint16_t handle, bool fd, Frame& frame)
{
    Bus& bus = Bus::get();
    std::lock_guard<std::mutex> lock(bus.mutex);
    Channel* channel = nullptr;
    if (const uint32_t status = usable(bus, handle, channel))
        return status;
    if (channel->fd != fd)
        return Status::IllOperation;
    // An overrun is reported once, on the first read of an empty queue; the next read answers
    // QrcvEmpty.
    if (channel->queue.empty()) {
        if (channel->overrun) {
            channel->overrun = false;
            return Status::QOverrun;
        }
        return Status::QrcvEmpty;
    }
    frame = channel->queue.front();
    channel->queue.pop_front();
    // The frame's own status becomes the answer. A frame carrying a nonzero status is consumed,
    // but readWith then returns that status without filling the host's record.
    return frame.status;
}

// A read of either kind: `fill` copies the frame into the host's records.
template <typename Fill>
uint32_t readWith(const char* function, uint16_t handle, bool fd, void* message, Fill fill)
{
    // A forced status wins even over a null message pointer, and nothing is dequeued.
    if (auto forced = Standin::Journal::get().forcedOnly(function))
        return *forced;
    if (!message)
        return Status::IllParamVal;
    Frame frame;
    if (const uint32_t status = readFrame(handle, fd, frame))
        return status;
    fill(frame);
    return Status::Ok;
}

// A write of either kind: the record's fields checked, then the frame put on the bus.
uint32_t writeFrame(uint16_t handle, bool fd, uint32_t id, uint8_t msgType, uint8_t allowedTypes, uint8_t dlc,
                    const uint8_t* data, size_t length)
{
    // Type bits outside allowedTypes are refused. An extended frame allows a 29-bit id and a
    // standard one an 11-bit id, so a standard frame with id 0x800 answers IllParamVal.
    if ((msgType & ~allowedTypes) != 0 || id > ((msgType & MsgType::Extended) ? 0x1FFFFFFFu : 0x7FFu))
        return Status::IllParamVal;
    // The frame is built before the bus lock is taken, so bad records are refused without locking.
    Frame frame;
    frame.id = id;
    frame.msgType = msgType;
    frame.dlc = dlc;
    // Callers keep length within the 8 or 64 data bytes of their record.
    std::memcpy(frame.data, data, length);
    Bus& bus = Bus::get();
    std::lock_guard<std::mutex> lock(bus.mutex);
    Channel* channel = nullptr;
    if (const uint32_t status = usable(bus, handle, channel))
        return status;
    if (channel->fd != fd)
        return Status::IllOperation;
    // A channel in bus-off takes no frames, although reads still work.
    if (channel->busStatus == Status::BusOff)
        return Status::BusOff;
    // Stamped under the lock with the bus's clock, the same time base receivers read back.
    frame.timestampUs = bus.nowUs();
    bus.transmitLocked(handle, frame);
    return Status::Ok;
}

} // namespace

STANDIN_EXPORT uint32_t CAN_Initialize(uint16_t channel, uint16_t btr0btr1, uint8_t hwType, uint32_t ioPort,
                                       uint16_t interrupt)
{
    // The call and its arguments are journalled before any check, so even refused calls appear in
    // the journal.
    if (auto forced = Call("CAN_Initialize").num(channel).num(btr0btr1).num(hwType).num(ioPort).num(interrupt).forced())
        return *forced;
    // Plug-and-play channels take no hardware type; a given one must fit the channel.
    if (hwType != 0 && hwType != (isUsb(channel) ? kHwTypeUsb : kHwTypePci))
        return Status::IllParamVal;
    // A classic channel; CAN_Read and CAN_Write on it work, while the FD functions answer
    // IllOperation.
    return openChannel(channel, false);
}

STANDIN_EXPORT uint32_t CAN_InitializeFD(uint16_t channel, const char* bitrateFd)
{
    if (auto forced = Call("CAN_InitializeFD").num(channel).text(bitrateFd).forced())
        return *forced;
    // A bad timing string leaves the channel untouched.
    if (!validFdTiming(bitrateFd))
        return Status::IllParamVal;
    return openChannel(channel, true);
}

STANDIN_EXPORT uint32_t CAN_Uninitialize(uint16_t channel)
{
    if (auto forced = Call("CAN_Uninitialize").num(channel).forced())
        return *forced;
    Bus& bus = Bus::get();
    std::lock_guard<std::mutex> lock(bus.mutex);
    Channel* record = nullptr;
    if (const uint32_t status = usable(bus, channel, record))
        return status;
    // Echo and fd mode are left as they are; openChannel resets them at the next initialisation.
    // An uninitialised or unknown channel answers Initialize or IllHw.
    record->initialised = false;
    record->eventFd = -1;
    record->queue.clear();
    return Status::Ok;
}

STANDIN_EXPORT uint32_t CAN_GetStatus(uint16_t channel)
{
    if (auto forced = Call("CAN_GetStatus").num(channel).forced())
        return *forced;
    Bus& bus = Bus::get();
    std::lock_guard<std::mutex> lock(bus.mutex);
    Channel* record = nullptr;
    if (const uint32_t status = usable(bus, channel, record))
        return status;
    // The bus status a test set, Ok by default after initialisation.
    return record->busStatus;
}

// Reads are not journalled (the driver polls); a forced status still applies.
STANDIN_EXPORT uint32_t CAN_Read(uint16_t channel, void* message, void* timestamp)
{
    // The lambda captures the host's pointers by reference and runs only after a frame was taken
    // off the queue.
    return readWith("CAN_Read", channel, false, message, [&](const Frame& frame) {
        Msg msg{};
        msg.id = frame.id;
        msg.msgType = frame.msgType;
        msg.len = frame.dlc;
        std::memcpy(msg.data, frame.data, sizeof(msg.data));
        std::memcpy(message, &msg, sizeof(msg));
        if (timestamp) {
            Timestamp time{};
            // For example, 4294967297500 µs gives 4294967297 ms, which is millis 1 and
            // millisOverflow 1, with micros 500.
            const uint64_t millis = frame.timestampUs / 1000;
            time.millis = static_cast<uint32_t>(millis);
            time.millisOverflow = static_cast<uint16_t>(millis >> 32);
            time.micros = static_cast<uint16_t>(frame.timestampUs % 1000);
            std::memcpy(timestamp, &time, sizeof(time));
        }
    });
}

STANDIN_EXPORT uint32_t CAN_ReadFD(uint16_t channel, void* message, uint64_t* timestamp)
{
    return readWith("CAN_ReadFD", channel, true, message, [&](const Frame& frame) {
        MsgFd msg{};
        msg.id = frame.id;
        msg.msgType = frame.msgType;
        msg.dlc = frame.dlc;
        // All 64 bytes are copied whatever the length, and bytes past the frame's length come from
        // the queued frame.
        std::memcpy(msg.data, frame.data, sizeof(msg.data));
        std::memcpy(message, &msg, sizeof(msg));
        // FD reads give the timestamp as plain microseconds, with no split.
        if (timestamp)
            *timestamp = frame.timestampUs;
    });
}

STANDIN_EXPORT uint32_t CAN_Write(uint16_t channel, const void* message)
{
    // The whole 16-byte record is journalled, or nothing for a null pointer.
    if (auto forced = Call("CAN_Write").num(channel).bytes(message, message ? sizeof(Msg) : 0).forced())
        return *forced;
    if (!message)
        return Status::IllParamVal;
    Msg msg;
    std::memcpy(&msg, message, sizeof(msg));
    if (msg.len > 8)
        return Status::IllParamVal;
    // Only the RTR and extended bits may be set on a classic write.
    return writeFrame(channel, false, msg.id, msg.msgType, MsgType::Rtr | MsgType::Extended, msg.len, msg.data,
                      msg.len);
}

STANDIN_EXPORT uint32_t CAN_WriteFD(uint16_t channel, const void* message)
{
    if (auto forced = Call("CAN_WriteFD").num(channel).bytes(message, message ? sizeof(MsgFd) : 0).forced())
        return *forced;
    if (!message)
        return Status::IllParamVal;
    MsgFd msg;
    std::memcpy(&msg, message, sizeof(msg));
    const bool fdFrame = msg.msgType & MsgType::Fd;
    if (msg.dlc > (fdFrame ? 15 : 8))
        return Status::IllParamVal;
    // FD frames may carry the FD and bit-rate-switch bits but not RTR; classic frames sent through
    // the FD record may be RTR. Both may be extended.
    const uint8_t allowed = MsgType::Extended | (fdFrame ? (MsgType::Fd | MsgType::Brs) : MsgType::Rtr);
    return writeFrame(channel, true, msg.id, msg.msgType, allowed, msg.dlc, msg.data, dlcToLength(msg.dlc));
}

STANDIN_EXPORT uint32_t CAN_FilterMessages(uint16_t channel, uint32_t fromId, uint32_t toId, uint8_t mode)
{
    if (auto forced = Call("CAN_FilterMessages").num(channel).num(fromId).num(toId).num(mode).forced())
        return *forced;
    Bus& bus = Bus::get();
    std::lock_guard<std::mutex> lock(bus.mutex);
    Channel* record = nullptr;
    if (const uint32_t status = usable(bus, channel, record))
        return status;
    // Nothing is stored: the range and the mode are only checked, so frames are not filtered.
    return fromId <= toId && mode <= 2 ? Status::Ok : Status::IllParamVal;
}

STANDIN_EXPORT uint32_t CAN_SetValue(uint16_t channel, uint8_t parameter, const void* buffer, uint32_t length)
{
    // Read before the forced check so the journal records the value; a short or null buffer
    // journals 0.
    uint32_t value = 0;
    if (buffer && length >= sizeof(value))
        std::memcpy(&value, buffer, sizeof(value));
    if (auto forced = Call("CAN_SetValue").num(channel).num(parameter).num(value).num(length).forced())
        return *forced;
    if (!buffer || length < sizeof(value))
        return Status::IllParamVal;
    Bus& bus = Bus::get();
    std::lock_guard<std::mutex> lock(bus.mutex);
    // A refusal set by a test answers before the channel is checked, even for an uninitialised
    // handle.
    auto refused = bus.refusedParameters.find(parameter);
    if (refused != bus.refusedParameters.end())
        return refused->second;
    Channel* record = nullptr;
    if (const uint32_t status = usable(bus, channel, record))
        return status;
    switch (parameter) {
    case Parameter::ReceiveEvent:
        // The host's eventfd, 0 to withdraw it (the null handle of the Windows library).
        record->eventFd = value == 0 ? -1 : static_cast<int>(value);
        // Frames already queued are signalled at once, so a host that registers late still wakes.
        if (!record->queue.empty())
            Bus::notifyLocked(*record);
        return Status::Ok;
    case Parameter::AllowEchoFrames:
        record->echo = value != 0;
        return Status::Ok;
    // Accepted with no effect.
    case Parameter::AllowErrorFrames:
    case Parameter::HardwareName:
        return Status::Ok;
    default:
        return Status::IllParamType;
    }
}

STANDIN_EXPORT uint32_t CAN_GetValue(uint16_t channel, uint8_t parameter, void* buffer, uint32_t length)
{
    if (auto forced = Call("CAN_GetValue").num(channel).num(parameter).out(buffer).num(length).forced())
        return *forced;
    if (!buffer || length == 0)
        return Status::IllParamVal;
    std::string text;
    // The API version is answered only for channel 0; on any other channel this parameter answers
    // IllParamType.
    if (channel == 0 && parameter == Parameter::ApiVersion) {
        text = "4.8.0.0";
    } else if (parameter == Parameter::HardwareName) {
        Bus& bus = Bus::get();
        std::lock_guard<std::mutex> lock(bus.mutex);
        Channel* record = bus.channelLocked(channel);
        // The name can be read whether or not the channel is initialised.
        if (!record || record->state == TarvoPcanAbsent)
            return Status::IllHw;
        if (record->name.empty())
            return Status::IllParamType;
        text = record->name;
    } else {
        return Status::IllParamType;
    }
    // The buffer must hold the text and its NUL: "abc" needs length 4.
    if (text.size() + 1 > length)
        return Status::IllParamVal;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return Status::Ok;
}

STANDIN_EXPORT uint32_t CAN_GetErrorText(uint32_t error, uint16_t language, char* buffer)
{
    if (auto forced = Standin::Journal::get().forcedOnly("CAN_GetErrorText"))
        return *forced;
    (void)language; // every language gets the English text here
    // Unknown codes give no text and answer IllParamVal.
    const char* text = statusText(error);
    if (!buffer || !text)
        return Status::IllParamVal;
    // The buffer is taken as 256 bytes: at most 255 characters are copied, and the last byte is
    // always set to NUL, so longer texts are cut off.
    std::strncpy(buffer, text, 255);
    buffer[255] = '\0';
    return Status::Ok;
}
