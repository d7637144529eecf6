#pragma once

#include "core/hardware/RxSignalEvent.h"
#include "drivers/interface/BaseMessage.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

// The wire format between the script host and a script process (the `vyre` module on the
// other end). Every message, either way: length (uint32 little-endian, the type byte plus the
// payload), type (one byte), payload. Numbers inside payloads are little-endian too.
namespace Core::Scripting::ScriptLink {

enum MessageType : uint8_t {
    // script -> host
    Hello = 1,     // the run's token (ASCII); must be the first message of a connection
    Subscribe = 4, // JSON {"all": bool, "ids": [identifiers], "allSignals": bool, "signals": [names]}:
                   // what to deliver; the first one also says that the script has been read
    Send = 5,      // flags (bit 0 extended), uint32 identifier, name length, channel name, data
    Dropped = 6,   // uint64: frames the script's own queue let go since its last report
    Error = 7,     // JSON {"message": text, "line": script line or 0, "traceback": text}
    // host -> script
    Welcome = 2, // JSON {"channels": [names]}: the token was right
    Frame = 10,  // uint32 identifier, int64 steady-clock ns, channel (0-based), bus, flags, data
    Signal = 11, // double value, uint32 frame identifier, channel, bus, uint16 message name length,
                 // uint16 signal name length, message name, signal name (UTF-8)
    Stop = 14,   // empty: run the on_stop handlers and end
};

// Bus codes of a Frame message.
enum BusCode : uint8_t { OtherBus = 0, CanBus = 1, LinBus = 2 };
// Flag bits of a Frame message.
enum FrameFlag : uint8_t { Extended = 1, Remote = 2, FlexibleDataRate = 4, ErrorFrame = 8 };

// The largest message a script may send (its length field).
constexpr uint32_t kMaxMessageLength = 16u * 1024u * 1024u;
// Before the token has been checked: a Hello is short.
constexpr uint32_t kMaxHandshakeLength = 1024;

QByteArray encode(uint8_t type, const QByteArray& payload);

// Appends one Frame message for a received frame to `out`.
void appendFrameMessage(QByteArray& out, const std::string& bus, const Drivers::BaseMessage& frame);

// Appends one Signal message for a decoded signal to `out`.
void appendSignalMessage(QByteArray& out, const Hardware::RxSignalEvent& signal);

struct SendRequest {
    QString channel;
    uint32_t id = 0;
    bool extended = false;
    std::vector<uint8_t> data;
};
// Nothing for a payload that is cut short or whose name is not UTF-8.
std::optional<SendRequest> decodeSend(const QByteArray& payload);

// What a Subscribe message asks for.
struct Subscription {
    bool allFrames = false;
    std::unordered_set<uint32_t> ids; // each at most 0x1FFFFFFF
    bool allSignals = false;
    std::unordered_set<std::string> signalNames;
};
// Nothing, with the reason in `problem`, for a payload that is not a JSON object, an identifier
// that is not a whole number from 0 to 0x1FFFFFFF, or a signal name that is not a text.
std::optional<Subscription> decodeSubscribe(const QByteArray& payload, QString& problem);

// What an Error message reports.
struct ErrorReport {
    QString message;
    int line = 0;
    QString traceback;
};
// Nothing for a payload that is not a JSON object.
std::optional<ErrorReport> decodeError(const QByteArray& payload);

// Splits the bytes of a stream into messages. Time and memory stay linear in the input: the
// consumed part of the buffer is dropped as the reader goes.
class MessageReader {
public:
    enum class Result {
        Message,  // type and payload filled
        NeedMore, // no complete message buffered
        Invalid,  // a length of 0 or above the limit: the stream cannot be read on
    };

    explicit MessageReader(uint32_t maxLength) : m_maxLength(maxLength) {}
    void setMaxLength(uint32_t maxLength) { m_maxLength = maxLength; }

    void append(const QByteArray& bytes);
    Result next(uint8_t& type, QByteArray& payload);
    // The length field of the message that made next() answer Invalid.
    uint32_t invalidLength() const { return m_invalidLength; }

private:
    QByteArray m_buffer;
    int m_offset = 0;
    uint32_t m_maxLength;
    uint32_t m_invalidLength = 0;
};

} // namespace Core::Scripting::ScriptLink
