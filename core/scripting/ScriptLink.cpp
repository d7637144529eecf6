/*
 * Encodes and decodes the messages of the link between the script host and a script process.
 * encode and the two append functions build outgoing messages, decodeSend, decodeSubscribe and
 * decodeError parse incoming payloads, and MessageReader cuts a received byte stream into
 * messages. Every message starts with a little-endian uint32 length that counts the type byte plus
 * the payload, so a message takes length + 4 bytes. The append functions grow the output once and
 * write straight into it, so many Frame and Signal messages can be batched in one buffer.
 */
#include "core/scripting/ScriptLink.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace Core::Scripting::ScriptLink {

namespace {

// Frame payload header: identifier 4, timestamp 8, then channel, bus and flags one byte each, 15
// bytes in all; the data bytes follow.
constexpr int kFrameHeaderSize = 4 + 8 + 1 + 1 + 1;
// Send payload header: flags 1, identifier 4, name length 1, 6 bytes; a channel name therefore
// holds at most 255 bytes.
constexpr int kSendHeaderSize = 1 + 4 + 1;
// Signal payload header: value 8, frame identifier 4, channel 1, bus 1, two uint16 name lengths,
// 18 bytes.
constexpr int kSignalHeaderSize = 8 + 4 + 1 + 1 + 2 + 2;

// Only the exact texts "CAN" and "LIN" are recognised (case counts); any other bus name, the empty
// one included, becomes OtherBus.
uint8_t busCode(const std::string& bus)
{
    if (bus == "CAN") {
        return CanBus;
    }
    if (bus == "LIN") {
        return LinBus;
    }
    return OtherBus;
}

} // namespace

QByteArray encode(uint8_t type, const QByteArray& payload)
{
    QByteArray message(4 + 1 + payload.size(), Qt::Uninitialized);
    // The length field counts the type byte, so an empty payload gives a length of 1 and a 5-byte
    // message.
    qToLittleEndian<quint32>(static_cast<quint32>(payload.size()) + 1, message.data());
    message[4] = static_cast<char>(type);
    if (!payload.isEmpty()) {
        std::memcpy(message.data() + 5, payload.constData(), static_cast<size_t>(payload.size()));
    }
    return message;
}

void appendFrameMessage(QByteArray& out, const std::string& bus, const Drivers::BaseMessage& frame)
{
    const int dataSize = static_cast<int>(frame.data.size());
    const int start = out.size();
    // One resize covers the whole message, which is then written through p; for 8 data bytes that
    // is 4 + 1 + 15 + 8 = 28 bytes, with 24 in the length field.
    out.resize(start + 4 + 1 + kFrameHeaderSize + dataSize);
    char* p = out.data() + start;
    qToLittleEndian<quint32>(static_cast<quint32>(1 + kFrameHeaderSize + dataSize), p);
    p[4] = static_cast<char>(Frame);
    p += 5;
    qToLittleEndian<quint32>(frame.id, p);
    qToLittleEndian<qint64>(frame.timestamp, p + 4);
    // The channel takes one byte, so the cast keeps only its low 8 bits.
    p[12] = static_cast<char>(frame.channel);
    p[13] = static_cast<char>(busCode(bus));
    uint8_t flags = 0;
    flags |= frame.isExtended ? Extended : 0;
    flags |= frame.isRemote ? Remote : 0;
    // Only the CanFd frame type sets FlexibleDataRate; the other flags come from the frame's own
    // booleans.
    flags |= frame.type == Drivers::FrameType::CanFd ? FlexibleDataRate : 0;
    flags |= frame.isError ? ErrorFrame : 0;
    p[14] = static_cast<char>(flags);
    if (dataSize > 0) {
        std::memcpy(p + kFrameHeaderSize, frame.data.data(), static_cast<size_t>(dataSize));
    }
}

void appendSignalMessage(QByteArray& out, const Hardware::RxSignalEvent& signal)
{
    // Names longer than a length field holds are cut; no database has such names.
    const int messageLength = static_cast<int>(std::min<size_t>(signal.messageName.size(), 0xFFFF));
    const int signalLength = static_cast<int>(std::min<size_t>(signal.signalName.size(), 0xFFFF));
    // For names "Engine" (6 bytes) and "Rpm" (3), the payload is 18 + 9 = 27 bytes and the message
    // 32.
    const int payloadSize = kSignalHeaderSize + messageLength + signalLength;
    const int start = out.size();
    out.resize(start + 4 + 1 + payloadSize);
    char* p = out.data() + start;
    qToLittleEndian<quint32>(static_cast<quint32>(1 + payloadSize), p);
    p[4] = static_cast<char>(Signal);
    p += 5;
    quint64 bits = 0;
    // The double's raw bits are copied into an integer so they go out little-endian like every
    // other number.
    std::memcpy(&bits, &signal.value, sizeof bits);
    qToLittleEndian<quint64>(bits, p);
    qToLittleEndian<quint32>(signal.frameId, p + 8);
    p[12] = static_cast<char>(signal.channel);
    p[13] = static_cast<char>(busCode(signal.bus));
    qToLittleEndian<quint16>(static_cast<quint16>(messageLength), p + 14);
    qToLittleEndian<quint16>(static_cast<quint16>(signalLength), p + 16);
    std::memcpy(p + kSignalHeaderSize, signal.messageName.data(), static_cast<size_t>(messageLength));
    std::memcpy(p + kSignalHeaderSize + messageLength, signal.signalName.data(), static_cast<size_t>(signalLength));
}

std::optional<SendRequest> decodeSend(const QByteArray& payload)
{
    if (payload.size() < kSendHeaderSize) {
        return std::nullopt;
    }
    const auto* p = reinterpret_cast<const uchar*>(payload.constData());
    // The name length sits in the last header byte; whatever follows the name is the frame's data,
    // which may be empty.
    const int nameLength = p[5];
    if (payload.size() < kSendHeaderSize + nameLength) {
        return std::nullopt;
    }
    SendRequest request;
    request.extended = (p[0] & Extended) != 0;
    request.id = qFromLittleEndian<quint32>(p + 1);
    const QByteArray name = payload.mid(kSendHeaderSize, nameLength);
    request.channel = QString::fromUtf8(name);
    // fromUtf8 replaces malformed bytes, so a name that does not survive the round trip unchanged
    // was not UTF-8 and the request is refused.
    if (request.channel.toUtf8() != name) {
        return std::nullopt;
    }
    request.data.assign(p + kSendHeaderSize + nameLength, p + payload.size());
    return request;
}

void MessageReader::append(const QByteArray& bytes)
{
    // Drop what has been read once it is the larger part, so the buffer never holds more
    // than twice the unread bytes.
    if (m_offset > 0 && m_offset >= m_buffer.size() - m_offset) {
        // Buffer 100 bytes with offset 60: 60 >= 40, so the 60 read bytes go before new ones are
        // appended.
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    m_buffer.append(bytes);
}

MessageReader::Result MessageReader::next(uint8_t& type, QByteArray& payload)
{
    const int available = m_buffer.size() - m_offset;
    // Fewer than 4 bytes: not even the length is known yet.
    if (available < 4) {
        return Result::NeedMore;
    }
    const quint32 length = qFromLittleEndian<quint32>(m_buffer.constData() + m_offset);
    // Every message has at least its type byte, so 0 is refused. The offset is left in place, so
    // each later call answers Invalid again; the stream cannot be resynchronised.
    if (length == 0 || length > m_maxLength) {
        m_invalidLength = length;
        return Result::Invalid;
    }
    // available - 4 is not negative here, so the unsigned comparison is exact.
    if (static_cast<quint32>(available - 4) < length) {
        return Result::NeedMore;
    }
    type = static_cast<uint8_t>(m_buffer.at(m_offset + 4));
    // The payload excludes the type byte: a length of 1 yields an empty payload.
    payload = m_buffer.mid(m_offset + 5, static_cast<int>(length) - 1);
    m_offset += 4 + static_cast<int>(length);
    // Once everything has been read the buffer is emptied, so the next append starts from the
    // beginning.
    if (m_offset == m_buffer.size()) {
        m_buffer.clear();
        m_offset = 0;
    }
    return Result::Message;
}

std::optional<Subscription> decodeSubscribe(const QByteArray& payload, QString& problem)
{
    // 0x1FFFFFFF is the largest 29-bit extended CAN identifier.
    constexpr uint32_t kMaxIdentifier = 0x1FFFFFFF;
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    if (!document.isObject()) {
        problem = QStringLiteral("a subscription that is not a JSON object");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    Subscription subscription;
    for (const QJsonValue& value : object.value(QStringLiteral("ids")).toArray()) {
        // A value that is not a number reads as -1 and fails the range check below; a missing
        // "ids" key yields an empty array and so no identifiers.
        const double number = value.toDouble(-1);
        // Range first: converting a double beyond 32 bits to an integer is undefined.
        if (!(number >= 0 && number <= kMaxIdentifier) || number != static_cast<double>(static_cast<uint32_t>(number))) {
            // The second test refuses fractions: 2.5 converts to 2, which differs from 2.5.
            problem = QStringLiteral("a subscription with an identifier out of range");
            return std::nullopt;
        }
        subscription.ids.insert(static_cast<uint32_t>(number));
    }
    for (const QJsonValue& value : object.value(QStringLiteral("signals")).toArray()) {
        if (!value.isString()) {
            problem = QStringLiteral("a subscription with a signal name that is not a text");
            return std::nullopt;
        }
        // The set keeps each name once, however often the script lists it.
        subscription.signalNames.insert(value.toString().toStdString());
    }
    // A missing or non-boolean "all" or "allSignals" counts as false.
    subscription.allFrames = object.value(QStringLiteral("all")).toBool(false);
    subscription.allSignals = object.value(QStringLiteral("allSignals")).toBool(false);
    return subscription;
}

std::optional<ErrorReport> decodeError(const QByteArray& payload)
{
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    ErrorReport report;
    report.message = object.value(QStringLiteral("message")).toString();
    report.line = object.value(QStringLiteral("line")).toInt(0);
    report.traceback = object.value(QStringLiteral("traceback")).toString();
    return report;
}

} // namespace Core::Scripting::ScriptLink
