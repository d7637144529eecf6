#pragma once

#include "core/bus/FrameId.h"
#include "core/bus/Protocol.h"
#include "core/bus/Signal.h"
#include "core/bus/SignalMap.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Core::Bus {

// One named bus message: the frame type of the whole workspace.
//
// Invariants kept by the class itself: the name is never empty, the length never exceeds
// the limit of the protocol, the data always hold exactly `length` bytes, and the frame
// format always agrees with the identifier's extended flag (the format is derived from
// the identifier, so no writer can make the two disagree).
class Message {
public:
    static constexpr int32_t kDirectionRx = 0;
    static constexpr int32_t kDirectionTx = 1;

    static constexpr int32_t kFormatStandard = 0;
    static constexpr int32_t kFormatExtended = 1;

    static constexpr int32_t kFrameOrdinary = 0;
    static constexpr int32_t kFrameLinNoResponse = 1;
    static constexpr int32_t kFrameLinChecksumError = 2;
    static constexpr int32_t kFrameCanError = 3;

    using SignalMap = Core::Bus::SignalMap;

    // Throws std::invalid_argument for an empty name (checked first) or a length above the
    // protocol's limit.
    Message(const FrameId& id, const std::string& name, uint16_t length, Protocol protocol);
    // A message whose bytes are already at hand (a frame read from a log or a driver): the
    // length is data.size(), the bytes are moved in and the timestamp is the one given, so
    // neither the clock nor a second allocation is paid per frame. Throws as the constructor
    // above does (empty name first, then the protocol's length limit).
    Message(const FrameId& id, std::string_view name, Protocol protocol, std::vector<uint8_t>&& data, int64_t time);

    Message(const Message& other);
    Message& operator=(const Message& other);
    Message(Message&& other) noexcept;
    Message& operator=(Message&& other) noexcept;
    ~Message() = default;

    const FrameId& frameId() const noexcept { return m_id; }
    uint32_t id() const noexcept { return m_id.id; }
    bool extended() const noexcept { return m_id.extended; }
    // 0 standard (11-bit), 1 extended (29-bit).
    int32_t frameFormat() const noexcept { return m_id.extended ? kFormatExtended : kFormatStandard; }
    void setFrameId(const FrameId& id) noexcept { m_id = id; }
    // Format 1 makes the identifier extended, any other value standard. Throws
    // "Standard frame ID exceeds 11-bit limit" when the identifier is too large for the
    // standard form; the message is then unchanged.
    void setFrameFormat(int32_t format);

    const std::string& name() const noexcept { return m_name; }
    // Throws "Message name cannot be empty".
    void setName(const std::string& name);

    uint16_t length() const noexcept { return m_length; }
    // Checks the protocol's limit; keeps the leading bytes, pads with zero bytes.
    void setLength(uint16_t length);

    Protocol protocol() const noexcept { return m_protocol; }

    const std::vector<uint8_t>& data() const noexcept { return m_data; }
    // Throws "Data size does not match message data length" unless bytes.size() == length().
    void setData(const std::vector<uint8_t>& bytes);
    // The same check; takes the bytes over instead of copying them.
    void setData(std::vector<uint8_t>&& bytes);

    void touchTimestamp();

    // Wall-clock time now in 100 ns units since 1970-01-01 UTC.
    static int64_t currentTimestamp();

    // Throws the protocol's length error when length is above its limit.
    static void checkLength(Protocol protocol, uint16_t length);

    // Plain attributes: callers read and set these directly. Members are ordered to leave no
    // padding: a long log holds millions of messages, and every byte of each is fresh memory the
    // kernel has to hand out.
    int64_t timestamp = 0;
    SignalMap signalsByName;
    int32_t direction = kDirectionRx;
    int32_t frameKind = kFrameOrdinary;
    uint32_t linBaudRate = 0;
    uint32_t cycleTimeMs = 0;
    uint8_t channel = 0;
    bool remote = false;
    bool fd = false;
    bool brs = false;
    bool esi = false;
    bool enhancedChecksum = true;

private:
    void copyAttributes(const Message& other);
    static SignalMap deepCopy(const SignalMap& source);

    uint16_t m_length = 0;
    Protocol m_protocol = Protocol::CAN;
    FrameId m_id;
    std::string m_name;
    std::vector<uint8_t> m_data;
};

} // namespace Core::Bus
