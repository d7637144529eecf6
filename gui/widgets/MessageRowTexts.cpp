// Before any Qt object header: the databases have members named "signals", which Qt makes a keyword.
#include "core/projects/Project.h"

#include "gui/widgets/MessageRowTexts.h"

#include "core/databases/DbcFrameSummary.h"
#include "core/databases/J1939Id.h"
#include "core/databases/LdfFrameSummary.h"
#include "core/hardware/CanErrorInfo.h"
#include "core/logfiles/TextLineBuilder.h"

#include <QCoreApplication>
#include <QStringList>

#include <array>
#include <charconv>
#include <string>

namespace GUI::Widgets {

using Core::Bus::Message;
using Core::Bus::Protocol;

namespace {

// Indexed by a 4-bit nibble, giving upper-case hexadecimal.
const char kHexDigits[] = "0123456789ABCDEF";
// Signals named in a row's summary; the rest are counted.
constexpr int kSummarySignals = 3;

// Two digits, for example 0x0A gives "0A".
QString hexByte(uint8_t value)
{
    return QString(QLatin1Char(kHexDigits[value >> 4])) + QLatin1Char(kHexDigits[value & 0x0F]);
}

// The row texts are written straight into one buffer: tens of thousands of rows a second pass
// through here.

void appendUnsigned(std::string& out, uint64_t value)
{
    // 20 characters hold the longest uint64_t in decimal.
    char digits[20];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// "0x" and the identifier in upper-case hexadecimal without padding.
void appendId(std::string& out, uint32_t id)
{
    // Digits are collected least significant first, then written in reverse. For example, 0x1AB
    // gives "0x1AB". The do-while makes 0 give "0x0".
    char digits[8];
    int n = 0;
    do {
        digits[n++] = kHexDigits[id & 0x0F];
        id >>= 4;
    } while (id != 0);
    out += "0x";
    while (n > 0)
        out.push_back(digits[--n]);
}

void appendType(std::string& out, const Message& message)
{
    // For example, an extended FD frame with BRS gives "Ext/FD/BRS". A reassembled J1939 transfer
    // adds "/TP".
    out += message.extended() ? "Ext" : "Std";
    if (message.remote)
        out += "/RTR";
    if (message.fd) {
        out += "/FD";
        if (message.brs)
            out += "/BRS";
        if (message.esi)
            out += "/ESI";
    }
    if (message.protocol() == Protocol::J1939)
        out += "/TP";
}

// For example, bytes 1, 162, 255 give "01 A2 FF".
void appendData(std::string& out, const std::vector<uint8_t>& data)
{
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i > 0)
            out.push_back(' ');
        out.push_back(kHexDigits[data[i] >> 4]);
        out.push_back(kHexDigits[data[i] & 0x0F]);
    }
}

void appendText(std::string& out, const QString& text)
{
    // ASCII is copied one char at a time. At the first non-ASCII char, the rest of the string is
    // converted to UTF-8 in one call.
    const QChar* chars = text.constData();
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        if (chars[i].unicode() >= 0x80) {
            const QByteArray rest = QStringView(chars + i, size - i).toUtf8();
            out.append(rest.constData(), static_cast<std::size_t>(rest.size()));
            return;
        }
        out.push_back(static_cast<char>(chars[i].unicode()));
    }
}

} // namespace

// Seconds with six decimals, a minus sign before a time ahead of the origin; written as the text
// logs write their time column, whatever the user's locale.
void MessageRowTexts::appendTime(std::string& out, int64_t timestamp, int64_t origin)
{
    Core::LogFiles::TextLineBuilder line;
    // The difference is divided by 10 before being written with six decimals. Integer division
    // truncates toward zero for negative differences.
    line.decimal((timestamp - origin) / 10, 6, 0);
    out.append(line.data(), line.size());
}

// Once set, buildRow no longer takes the origin from the first row it builds.
void MessageRowTexts::setTimeOrigin(int64_t timestamp)
{
    m_origin = timestamp;
    m_originSet = true;
}

QString MessageRowTexts::timeText(int64_t timestamp, int64_t origin)
{
    std::string text;
    appendTime(text, timestamp, origin);
    // fromLatin1 suits the digits, sign and point appendTime writes.
    return QString::fromLatin1(text.data(), static_cast<int>(text.size()));
}

QString MessageRowTexts::errorFrameText(const std::vector<uint8_t>& data)
{
    using Core::Hardware::CanErrorInfo;
    const CanErrorInfo info = CanErrorInfo::decode(data);
    // A count of 1 or less gives just the plain head.
    const QString head = info.errorFrameCount > 1 ? trMessagePanel("CAN error frame ×%1").arg(info.errorFrameCount)
                                                  : trMessagePanel("CAN error frame");
    QStringList kinds;
    const uint8_t mask = info.errorFlags;
    if (mask & CanErrorInfo::kFlagAck)
        kinds << trMessagePanel("acknowledgment error");
    if (mask & CanErrorInfo::kFlagStuff)
        kinds << trMessagePanel("stuff error");
    if (mask & CanErrorInfo::kFlagForm)
        kinds << trMessagePanel("form error");
    // Both bit-error flags report as one "bit error".
    if (mask & (CanErrorInfo::kFlagBitRecessive | CanErrorInfo::kFlagBitDominant))
        kinds << trMessagePanel("bit error");
    if (mask & CanErrorInfo::kFlagCrc)
        kinds << trMessagePanel("CRC error");
    if (mask & CanErrorInfo::kFlagOther)
        kinds << trMessagePanel("other error");

    QStringList parts;
    if (!kinds.isEmpty())
        parts << kinds.join(trMessagePanel(", "));
    QString state;
    switch (info.errorState) {
    case CanErrorInfo::kStateWarning: state = trMessagePanel("error warning"); break;
    case CanErrorInfo::kStatePassive: state = trMessagePanel("error passive"); break;
    case CanErrorInfo::kStateBusOff: state = trMessagePanel("bus off"); break;
    default: break;
    }
    // The counters are added to the state text, or stand alone when there is no state. For
    // example: "error passive (TEC 128 / REC 0)".
    if (info.countersValid) {
        const QString counters = trMessagePanel("TEC %1 / REC %2").arg(info.txErrorCount).arg(info.rxErrorCount);
        state = state.isEmpty() ? counters : trMessagePanel("%1 (%2)").arg(state, counters);
    }
    if (!state.isEmpty())
        parts << state;
    if (parts.isEmpty())
        return head;
    // For example: "CAN error frame: acknowledgment error, CRC error · error passive (TEC 128 /
    // REC 0)". With no kinds and no state, only the head is returned.
    return trMessagePanel("%1: %2").arg(head, parts.join(QStringLiteral(" \u00B7 ")));
}

// Writes all ten cells into the reused member buffer m_text, noting where each ends, and packs the
// row with fromJoined. m_name and m_summary are reused the same way, so each call overwrites the
// previous row's texts.
MessageRow MessageRowTexts::buildRow(const PendingMessage& pending)
{
    const Message& message = pending.message;
    if (!m_originSet)
        setTimeOrigin(message.timestamp);

    // The name and the Signals text in UTF-8, and the name's tooltip.
    m_name.clear();
    m_summary.clear();
    QString j1939Text;
    // Any frame kind other than ordinary counts as an error: CAN error frames, LIN no-response and
    // checksum errors.
    const bool error = message.frameKind != Message::kFrameOrdinary;
    if (message.frameKind == Message::kFrameCanError) {
        // An error report names no message and carries no signals.
        appendText(m_summary, errorFrameText(message.data()));
    } else {
        if (m_project)
            decode(pending, j1939Text);
        // LIN error frames are still decoded for their name, but the signal summary is replaced by
        // the error text.
        if (error) {
            m_summary.clear();
            appendText(m_summary, message.frameKind == Message::kFrameLinNoResponse
                                      ? trMessagePanel("No response from slave")
                                      : trMessagePanel("Checksum error"));
        }
    }

    std::string& out = m_text;
    out.clear();
    std::array<std::size_t, kMessageColumnCount> ends {};
    const auto endCell = [&](int column) { ends[static_cast<std::size_t>(column)] = out.size(); };
    appendUnsigned(out, pending.sequence);
    endCell(kColumnNo);
    appendTime(out, message.timestamp, m_origin);
    endCell(kColumnTime);
    // An error report has no identifier, so a dash stands in that cell.
    if (message.frameKind == Message::kFrameCanError)
        out += "\u2014";
    else
        appendId(out, message.id());
    endCell(kColumnId);
    if (error)
        appendText(out, trMessagePanel("Error"));
    else
        appendType(out, message);
    endCell(kColumnType);
    appendUnsigned(out, message.length());
    endCell(kColumnLength);
    appendData(out, message.data());
    endCell(kColumnData);
    // Any nonzero direction shows as Tx.
    out += message.direction != 0 ? "Tx" : "Rx";
    endCell(kColumnDirection);
    out += message.protocol() == Protocol::LIN ? "LIN" : "CAN";
    // Channels display from 1, so channel 0 shows as "CAN1" or "LIN1".
    appendUnsigned(out, static_cast<uint64_t>(message.channel) + 1);
    endCell(kColumnChannel);
    out += m_name;
    endCell(kColumnName);
    out += m_summary;
    endCell(kColumnSignals);

    MessageRow row = MessageRow::fromJoined(out, ends);
    row.error = error;
    row.j1939Text = j1939Text;
    return row;
}

// Fills m_name and m_summary from the project's databases. For J1939 traffic it also fills the
// tooltip text. LIN frames and CAN frames take separate paths.
void MessageRowTexts::decode(const PendingMessage& pending, QString& j1939Text)
{
    using namespace Core::Services;
    const Message& message = pending.message;
    const Core::Models::Project& project = *m_project;
    if (message.protocol() == Protocol::LIN) {
        // LIN frame identifiers are six bits, 0 to 63.
        const uint8_t id = static_cast<uint8_t>(message.id() & 0x3F);
        const QString channel = Core::Models::channelName(true, message.channel);
        const LdfFrame* frame = project.findLdfFrame(id, channel);
        if (frame) {
            appendText(m_name, ldfFrameName(frame));
        } else {
            QString eventFrame;
            // When no frame matches, the event-triggered lookup is tried. A resolved frame gives
            // "event (frame)". Otherwise only the event name, possibly empty, is used.
            frame = project.resolveEventTriggeredFrame(id, message.data(), channel, &eventFrame);
            appendText(m_name, frame ? QStringLiteral("%1 (%2)").arg(eventFrame, ldfFrameName(frame)) : eventFrame);
        }
        if (frame) {
            // The summary needs the database that owns the frame, found by pointer identity.
            for (const auto& [path, database] : project.ldfDatabases()) {
                if (database.frameById(frame->id) == frame) {
                    appendText(m_summary, ldfSignalSummary(frame, &database, message.data(), kSummarySignals));
                    break;
                }
            }
        }
        return;
    }

    // The signal decoder's values when it saw the frame: each frame is decoded once.
    const DbcMessage* dbc = nullptr;
    // A decoded result already carried on the pending entry is reused instead of decoding the data
    // again.
    if (pending.decoded) {
        dbc = pending.decoded->message;
        appendDbcSignalSummary(m_summary, dbc, pending.decoded->values, kSummarySignals);
    } else {
        dbc = project.findDbcMessage(message.id(), message.extended(),
                                     Core::Models::channelName(false, message.channel));
        appendText(m_summary, dbcSignalSummary(dbc, message.data(), kSummarySignals));
    }
    if (dbc)
        m_name = dbc->name;

    // J1939 naming applies only to extended identifiers, judged by the matched DBC message or,
    // without one, by the channel.
    if (!message.extended()
        || !(dbc ? dbc->isJ1939 : project.hasJ1939ForChannel(Core::Models::channelName(false, message.channel))))
        return;
    const J1939Id j1939 = decodeJ1939Id(message.id());
    const QString source = hexByte(j1939.sourceAddress);
    // Hexadecimal padded to four digits, for example 0x100 gives "0100" and 0xFEF1 gives "FEF1".
    const QString pgn = QString::number(j1939.pgn, 16).toUpper().rightJustified(4, QLatin1Char('0'));
    // PGNs 0xEC00 and 0xEB00 are the J1939 transport protocol's connection management and data
    // transfer frames.
    const QString tag = j1939.pgn == 0xEC00 ? QStringLiteral("TP.CM")
        : j1939.pgn == 0xEB00              ? QStringLiteral("TP.DT")
                                           : QStringLiteral("PGN ") + pgn;
    m_name.clear();
    appendText(m_name, QStringLiteral("%1 [SA %2]").arg(dbc ? dbcMessageName(dbc) : tag, source));
    // PDU1 identifiers carry a destination address. Others are broadcast, shown as "global".
    const QString destination =
        j1939.isPdu1 ? QStringLiteral("0x") + hexByte(j1939.destinationAddress) : trMessagePanel("global");
    j1939Text = trMessagePanel("PGN %1 (0x%2) · Priority %3 · Source 0x%4 · Destination %5")
                    .arg(QString::number(j1939.pgn), pgn, QString::number(j1939.priority), source, destination);
    // Reassembled transfers get an extra first line saying so.
    if (message.protocol() == Protocol::J1939)
        j1939Text = trMessagePanel("Multi-packet message, reassembled") + QLatin1Char('\n') + j1939Text;
}

} // namespace GUI::Widgets
