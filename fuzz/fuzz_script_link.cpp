// The bytes a script process sends to the host: the message stream and the payloads inside it
// (send requests, subscriptions and error reports in JSON). The stream splits into the same
// messages however the bytes arrive, never yields a message above its length limit, and every
// payload decodes or is refused, all in time linear in the input. A decoded subscription holds
// only valid identifiers; a decoded send holds no more bytes than its payload.
//
// Input: one byte that picks the length limit (handshake or running link), then the stream.

#include "core/scripting/ScriptLink.h"
#include "fuzz/FuzzSupport.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace {

namespace Link = Core::Scripting::ScriptLink;
using Message = std::pair<uint8_t, QByteArray>;

// Takes every complete message out of `reader`; true when it stopped at a length it cannot accept.
bool drain(Link::MessageReader& reader, std::vector<Message>& messages)
{
    for (;;) {
        uint8_t type = 0;
        QByteArray payload;
        const Link::MessageReader::Result result = reader.next(type, payload);
        if (result != Link::MessageReader::Result::Message)
            return result == Link::MessageReader::Result::Invalid;
        messages.emplace_back(type, payload);
    }
}

// The messages of `stream`, handed over at once or in pieces of 1, 2, 3, ... bytes; `invalid`
// tells whether the reader stopped at a length it cannot accept.
std::vector<Message> readAll(const QByteArray& stream, uint32_t limit, bool piecewise, bool& invalid)
{
    Link::MessageReader reader(limit);
    std::vector<Message> messages;
    if (!piecewise) {
        reader.append(stream);
        invalid = drain(reader, messages);
        return messages;
    }
    invalid = false;
    for (int offset = 0, piece = 1; offset < stream.size() && !invalid; offset += piece, ++piece) {
        reader.append(stream.mid(offset, piece));
        invalid = drain(reader, messages);
    }
    return messages;
}

void checkPayload(uint8_t type, const QByteArray& payload)
{
    switch (type) {
    case Link::Send:
        if (const auto request = Link::decodeSend(payload)) {
            if (request->data.size() > static_cast<size_t>(payload.size()))
                Fuzz::fail("a send request with more bytes than its payload");
        }
        break;
    case Link::Subscribe: {
        QString problem;
        const auto subscription = Link::decodeSubscribe(payload, problem);
        if (!subscription && problem.isEmpty())
            Fuzz::fail("a subscription refused without a reason");
        if (subscription) {
            for (uint32_t id : subscription->ids) {
                if (id > 0x1FFFFFFF)
                    Fuzz::fail("a subscription to identifier " + std::to_string(id));
            }
        }
        break;
    }
    case Link::Error:
        Link::decodeError(payload);
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint32_t limit = data[0] & 1 ? Link::kMaxMessageLength : Link::kMaxHandshakeLength;
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    bool invalid = false;
    std::vector<Message> messages;
    Fuzz::withinLinearTime(size, "script link stream", [&] {
        messages = readAll(stream, limit, false, invalid);
        for (const Message& message : messages)
            checkPayload(message.first, message.second);
    });
    bool invalidInPieces = false;
    if (size <= 4096 && (readAll(stream, limit, true, invalidInPieces) != messages || invalidInPieces != invalid))
        Fuzz::fail("the stream splits into other messages when it arrives in pieces");
    for (const Message& message : messages) {
        if (static_cast<uint32_t>(message.second.size()) + 1 > limit)
            Fuzz::fail("a message above the length limit");
        // A message read back from its own encoding is the same message.
        bool again = false;
        const std::vector<Message> echo = readAll(Link::encode(message.first, message.second), limit, false, again);
        if (echo.size() != 1 || echo[0] != message || again)
            Fuzz::fail("a message does not read back from its own encoding");
    }
    return 0;
}
