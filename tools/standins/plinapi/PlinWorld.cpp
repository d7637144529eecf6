/*
 * Implements the emulated LIN bus: one World instance holds the hardware list, the registered
 * clients and the external responders under one mutex, and methods named ...Locked expect that
 * mutex to be held. frameLocked plays out one header slot. It picks who answers: a host master
 * that publishes; otherwise the first slave hardware with an enabled publisher entry; otherwise a
 * responder. It then builds the resulting message for each initialised hardware. deliverLocked
 * hands that message to every client connected to the hardware whose filter admits the identifier.
 * The parity, checksum and error-text helpers hold no state.
 */
#include "PlinWorld.h"

#include <chrono>
#include <cstring>

namespace PlinStandin {

const char* errorText(uint32_t code)
{
    switch (code) {
    case Error::Ok: return "No error";
    case Error::RcvQueueEmpty: return "The receive queue is empty";
    case Error::IllegalChecksumType: return "Illegal checksum type";
    case Error::IllegalHardware: return "Unknown hardware handle";
    case Error::IllegalClient: return "Unknown client handle";
    case Error::WrongParameterType: return "Wrong parameter type";
    case Error::WrongParameterValue: return "Wrong parameter value";
    case Error::IllegalDirection: return "Illegal direction";
    case Error::IllegalLength: return "Illegal data length";
    case Error::IllegalBaudrate: return "Illegal baud rate";
    case Error::IllegalFrameId: return "Illegal frame identifier";
    case Error::BufferInsufficient: return "Buffer too small";
    case Error::NotMaster: return "The hardware is not initialised as master";
    case Error::OutOfResource: return "Out of resources";
    // Unknown codes give null, which LIN_GetErrorText answers as WrongParameterValue.
    default: return nullptr;
    }
}

uint8_t protectedId(uint8_t id)
{
    // For example, id 0x01 sets p0 and p1 and gives 0xC1, while id 0x3C sets neither and stays
    // 0x3C.
    const auto bit = [id](int n) { return (id >> n) & 1; };
    const int p0 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4);
    const int p1 = !(bit(1) ^ bit(3) ^ bit(4) ^ bit(5));
    return static_cast<uint8_t>((id & 0x3F) | (p0 << 6) | (p1 << 7));
}

uint8_t checksum(bool enhanced, uint8_t pid, const uint8_t* data, uint8_t length)
{
    // The classic sum covers only the data, while the enhanced sum starts from the protected
    // identifier.
    unsigned sum = enhanced ? pid : 0;
    for (uint8_t i = 0; i < length; ++i) {
        sum += data[i];
        // Subtracting 0xFF folds the carry back in. For example, data {0xFF, 0x02} sums to 0x101,
        // folds to 0x02, and gives checksum 0xFD.
        if (sum > 0xFF)
            sum -= 0xFF;
    }
    return static_cast<uint8_t>(~sum & 0xFF);
}

World& World::get()
{
    static World world;
    return world;
}

void World::reset(uint32_t hardwareCount)
{
    std::lock_guard<std::mutex> lock(mutex);
    hardware.clear();
    clients.clear();
    responders.clear();
    // Handles run from 1 to the count. Each hardware starts in mode 0, so it receives nothing
    // until initialised.
    for (uint32_t i = 0; i < hardwareCount; ++i) {
        Hardware channel;
        channel.handle = static_cast<uint16_t>(i + 1);
        hardware.push_back(channel);
    }
}

Hardware* World::hardwareLocked(uint16_t handle)
{
    // A linear search by handle, since handles are not list positions once compared with what
    // callers pass.
    for (Hardware& channel : hardware) {
        if (channel.handle == handle)
            return &channel;
    }
    return nullptr;
}

Client* World::clientLocked(uint8_t handle)
{
    auto it = clients.find(handle);
    return it == clients.end() ? nullptr : &it->second;
}

void World::frameLocked(uint8_t id, const Hardware* master, const Msg* masterMsg)
{
    const uint8_t pid = protectedId(id);
    // Identifiers 60 to 63 always carry the classic checksum.
    const auto enhancedFor = [id](int32_t type) { return id < 60 && type != ChecksumType::Classic; };

    const Hardware* publisher = nullptr;
    bool answered = false;
    bool enhanced = false;
    uint8_t length = 0;
    uint8_t data[8] = {};
    uint8_t sent = 0; // the checksum byte on the bus
    // A host master that publishes supplies its own checksum, which is not recomputed, so a wrong
    // byte in the message reaches the bus as sent.
    if (masterMsg && masterMsg->direction == Direction::Publisher) {
        publisher = master;
        answered = true;
        enhanced = masterMsg->checksumType == ChecksumType::Enhanced;
        length = masterMsg->length;
        std::memcpy(data, masterMsg->data, length);
        sent = masterMsg->checksum;
    } else {
        // The first slave in list order with an enabled publisher entry answers; later ones are
        // ignored.
        for (const Hardware& slave : hardware) {
            const FrameEntry& entry = slave.table[id];
            if (slave.mode == kModeSlave && entry.direction == Direction::Publisher && (entry.flags & kResponseEnabled)) {
                publisher = &slave;
                answered = true;
                enhanced = enhancedFor(entry.checksumType);
                length = entry.length;
                std::memcpy(data, entry.initialData, length);
                sent = checksum(enhanced, pid, data, length);
                break;
            }
        }
        auto responder = responders.find(id);
        // A responder answers only when no slave hardware did.
        if (!answered && responder != responders.end()) {
            answered = true;
            enhanced = enhancedFor(responder->second.classic ? ChecksumType::Classic : ChecksumType::Enhanced);
            length = static_cast<uint8_t>(responder->second.data.size());
            std::memcpy(data, responder->second.data.data(), length);
            sent = checksum(enhanced, pid, data, length);
        }
    }
    // Only a host-published frame can be wrong here, because slave and responder answers are
    // computed with the same function.
    const bool checksumWrong = answered && sent != checksum(enhanced, pid, data, length);

    for (const Hardware& channel : hardware) {
        // Hardware in mode 0 sees no traffic at all.
        if (channel.mode == 0)
            continue;
        RcvMsg message{};
        message.type = 0;
        message.frameId = pid;
        message.length = answered ? length : 0;
        message.checksumType = enhanced ? ChecksumType::Enhanced : ChecksumType::Classic;
        if (answered)
            std::memcpy(message.data, data, length);
        message.checksum = answered ? sent : 0;
        // The publisher sees the frame as Publisher, and the host master sees the direction of its
        // own message. Every other hardware sees its table direction, with Disabled and Publisher
        // reported as Subscriber.
        if (&channel == publisher) {
            message.direction = Direction::Publisher;
        } else if (&channel == master && masterMsg) {
            message.direction = masterMsg->direction;
        } else {
            const int32_t own = channel.table[id].direction;
            message.direction = own == Direction::Disabled || own == Direction::Publisher ? Direction::Subscriber : own;
        }
        // An unanswered header arrives with length 0 and SlaveNotResponding. A checksum error is
        // flagged on every hardware except the publisher.
        if (!answered)
            message.errorFlags = ErrorFlag::SlaveNotResponding;
        else if (checksumWrong && &channel != publisher)
            message.errorFlags = ErrorFlag::Checksum;
        message.timeStamp = nowUs();
        message.hardware = channel.handle;
        deliverLocked(channel, message);
    }
}

void World::deliverLocked(const Hardware& channel, const RcvMsg& message)
{
    for (auto& [handle, client] : clients) {
        // Bit n of the client filter must be set for raw identifier n; for example, PID 0xC1 needs
        // bit 1.
        if (client.hardware.count(channel.handle) && ((client.filter >> (message.frameId & 0x3F)) & 1))
            client.queue.push_back(message);
    }
}

uint64_t World::nowUs() const
{
    // A monotonic clock from its own epoch; used for frames built here and for injected messages
    // that ask for the current time.
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace PlinStandin
