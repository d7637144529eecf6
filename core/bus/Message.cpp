/*
 * Implements Message: both constructors check the name first and the protocol's length limit
 * second, so a bad message is never built, and every writer keeps the data at exactly m_length
 * bytes. Copies give the new message its own Signal objects through deepCopy. Moves hand the
 * signal map over and leave the source with no name, data, length or signals. copyAttributes
 * carries the public plain fields, timestamp included, through every copy and move.
 */
#include "core/bus/Message.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace Core::Bus {

// The timestamp is read from the clock here, and the data are zero-filled to the checked length.
Message::Message(const FrameId& id, const std::string& name, uint16_t length, Protocol protocol)
    : timestamp(currentTimestamp()), m_length(length), m_protocol(protocol), m_id(id), m_name(name)
{
    if (m_name.empty())
        throw std::invalid_argument("Message name cannot be empty");
    checkLength(protocol, length);
    m_data.assign(length, 0);
}

Message::Message(const FrameId& id, std::string_view name, Protocol protocol, std::vector<uint8_t>&& data,
    int64_t time)
    : timestamp(time), m_protocol(protocol), m_id(id), m_name(name)
{
    if (m_name.empty())
        throw std::invalid_argument("Message name cannot be empty");
    // A size beyond 16 bits must not wrap into an accepted length.
    checkLength(protocol, static_cast<uint16_t>(std::min<std::size_t>(data.size(), UINT16_MAX)));
    m_length = static_cast<uint16_t>(data.size());
    m_data = std::move(data);
}

Message::Message(const Message& other)
    : signalsByName(deepCopy(other.signalsByName)),
      m_length(other.m_length),
      m_protocol(other.m_protocol),
      m_id(other.m_id),
      m_name(other.m_name),
      m_data(other.m_data)
{
    copyAttributes(other);
}

Message& Message::operator=(const Message& other)
{
    if (this == &other)
        return *this;
    signalsByName.clear();
    // The signal copy is built into a local and moved in last.
    SignalMap signalsCopy = deepCopy(other.signalsByName);
    m_id = other.m_id;
    m_name = other.m_name;
    m_length = other.m_length;
    m_protocol = other.m_protocol;
    m_data = other.m_data;
    copyAttributes(other);
    signalsByName = std::move(signalsCopy);
    return *this;
}

Message::Message(Message&& other) noexcept
    : signalsByName(std::move(other.signalsByName)),
      m_length(other.m_length),
      m_protocol(other.m_protocol),
      m_id(other.m_id),
      m_name(std::move(other.m_name)),
      m_data(std::move(other.m_data))
{
    // Reads only plain fields of the source, which the moves above leave untouched.
    copyAttributes(other);
    // Leave the source consistent: no name, no data, so also no length.
    other.m_name.clear();
    other.m_data.clear();
    other.m_length = 0;
    other.signalsByName.clear();
}

Message& Message::operator=(Message&& other) noexcept
{
    if (this == &other)
        return *this;
    m_id = other.m_id;
    m_name = std::move(other.m_name);
    m_length = other.m_length;
    m_protocol = other.m_protocol;
    m_data = std::move(other.m_data);
    signalsByName = std::move(other.signalsByName);
    copyAttributes(other);
    other.m_name.clear();
    other.m_data.clear();
    other.m_length = 0;
    other.signalsByName.clear();
    return *this;
}

void Message::copyAttributes(const Message& other)
{
    channel = other.channel;
    direction = other.direction;
    remote = other.remote;
    fd = other.fd;
    brs = other.brs;
    esi = other.esi;
    frameKind = other.frameKind;
    enhancedChecksum = other.enhancedChecksum;
    linBaudRate = other.linBaudRate;
    cycleTimeMs = other.cycleTimeMs;
    timestamp = other.timestamp;
}

Message::SignalMap Message::deepCopy(const SignalMap& source)
{
    SignalMap copy;
    if (source.empty())
        return copy;
    copy.reserve(source.size());
    for (const auto& [signalName, signal] : source)
        copy[signalName] = signal ? std::make_shared<Signal>(*signal) : nullptr;
    return copy;
}

void Message::setFrameFormat(int32_t format)
{
    // Any value other than kFormatExtended selects the standard form; the identifier is checked
    // before the flag is written.
    const bool extendedNow = format == kFormatExtended;
    FrameId::check(m_id.id, extendedNow);
    m_id.extended = extendedNow;
}

void Message::setName(const std::string& name)
{
    if (name.empty())
        throw std::invalid_argument("Message name cannot be empty");
    m_name = name;
}

void Message::setLength(uint16_t length)
{
    checkLength(m_protocol, length);
    m_length = length;
    // Runs only after checkLength has accepted the length: going from 8 to 12 appends four zero
    // bytes, and going from 8 to 4 drops the last four.
    m_data.resize(length, 0);
}

void Message::setData(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() != m_length)
        throw std::invalid_argument("Data size does not match message data length");
    if (&bytes != &m_data)
        m_data = bytes;
}

void Message::setData(std::vector<uint8_t>&& bytes)
{
    if (bytes.size() != m_length)
        throw std::invalid_argument("Data size does not match message data length");
    if (&bytes != &m_data)
        m_data = std::move(bytes);
}

void Message::touchTimestamp()
{
    timestamp = currentTimestamp();
}

int64_t Message::currentTimestamp()
{
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    // One tick is 100 ns, so one second is 10,000,000 ticks.
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void Message::checkLength(Protocol protocol, uint16_t length)
{
    // The limit itself is allowed: a LIN length of 8 passes, and 9 throws.
    if (length <= maxDataLength(protocol))
        return;
    switch (protocol) {
    case Protocol::CAN:
        throw std::invalid_argument("CAN message data length cannot exceed 64 bytes");
    case Protocol::CAN_FD:
        throw std::invalid_argument("CAN FD message data length cannot exceed 64 bytes");
    case Protocol::LIN:
        throw std::invalid_argument("LIN message data length cannot exceed 8 bytes");
    case Protocol::J1939:
        throw std::invalid_argument("J1939 message data length cannot exceed 1785 bytes");
    // MCNET and FLEXRAY land here, with the 64-byte limit from maxDataLength.
    default:
        throw std::invalid_argument("Message data length cannot exceed 64 bytes");
    }
}

} // namespace Core::Bus
