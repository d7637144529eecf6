// Before any Qt object header: the databases have members named "signals", which Qt makes a keyword.
#include "core/projects/Project.h"

#include "gui/widgets/MessageRowTexts.h"

#include "core/databases/DbcFrameSummary.h"
#include "core/databases/J1939Id.h"
#include "core/databases/LdfFrameSummary.h"
#include "core/hardware/CanErrorInfo.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <string>

namespace GUI::Widgets {

using Core::Bus::Message;
using Core::Bus::Protocol;

namespace {

const char kHexDigits[] = "0123456789ABCDEF";
// Signals named in a row's summary; the rest are counted.
constexpr int kSummarySignals = 3;

QString hexByte(uint8_t value)
{
    return QString(QLatin1Char(kHexDigits[value >> 4])) + QLatin1Char(kHexDigits[value & 0x0F]);
}

} // namespace

void MessageRowTexts::setTimeOrigin(int64_t timestamp)
{
    m_origin = timestamp;
    m_originSet = true;
}

QString MessageRowTexts::timeText(int64_t timestamp, int64_t origin)
{
    return QString::fromLatin1(timeUtf8(timestamp, origin).c_str());
}

std::string MessageRowTexts::timeUtf8(int64_t timestamp, int64_t origin)
{
    const int64_t micros = (timestamp - origin) / 10;
    const uint64_t magnitude = micros < 0 ? 0 - static_cast<uint64_t>(micros) : static_cast<uint64_t>(micros);
    char text[32];
    std::snprintf(text, sizeof text, "%s%llu.%06llu", micros < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 1000000),
                  static_cast<unsigned long long>(magnitude % 1000000));
    return text;
}

std::string MessageRowTexts::idUtf8(uint32_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", id);
    return text;
}

std::string MessageRowTexts::typeUtf8(const Message& message)
{
    std::string text = message.extended() ? "Ext" : "Std";
    if (message.remote)
        text += "/RTR";
    if (message.fd) {
        text += "/FD";
        if (message.brs)
            text += "/BRS";
        if (message.esi)
            text += "/ESI";
    }
    if (message.protocol() == Protocol::J1939)
        text += "/TP";
    return text;
}

std::string MessageRowTexts::dataUtf8(const std::vector<uint8_t>& data)
{
    if (data.empty())
        return std::string();
    std::string text(data.size() * 3 - 1, ' ');
    for (std::size_t i = 0; i < data.size(); ++i) {
        text[i * 3] = kHexDigits[data[i] >> 4];
        text[i * 3 + 1] = kHexDigits[data[i] & 0x0F];
    }
    return text;
}

std::string MessageRowTexts::channelUtf8(const Message& message)
{
    return (message.protocol() == Protocol::LIN ? "LIN" : "CAN") + std::to_string(static_cast<int>(message.channel) + 1);
}

QString MessageRowTexts::errorFrameText(const std::vector<uint8_t>& data)
{
    using Core::Hardware::CanErrorInfo;
    const CanErrorInfo info = CanErrorInfo::decode(data);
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
    if (info.countersValid) {
        const QString counters = trMessagePanel("TEC %1 / REC %2").arg(info.txErrorCount).arg(info.rxErrorCount);
        state = state.isEmpty() ? counters : trMessagePanel("%1 (%2)").arg(state, counters);
    }
    if (!state.isEmpty())
        parts << state;
    if (parts.isEmpty())
        return head;
    return trMessagePanel("%1: %2").arg(head, parts.join(QStringLiteral(" \u00B7 ")));
}

MessageRow MessageRowTexts::buildRow(const PendingMessage& pending)
{
    const Message& message = pending.message;
    if (!m_originSet)
        setTimeOrigin(message.timestamp);

    // Built straight into UTF-8: tens of thousands of rows a second pass through here.
    MessageCellsUtf8 cells;
    cells[kColumnNo] = std::to_string(pending.sequence);
    cells[kColumnTime] = timeUtf8(message.timestamp, m_origin);
    cells[kColumnId] = idUtf8(message.id());
    cells[kColumnType] = typeUtf8(message);
    cells[kColumnLength] = std::to_string(message.length());
    cells[kColumnData] = dataUtf8(message.data());
    cells[kColumnDirection] = message.direction != 0 ? "Tx" : "Rx";
    cells[kColumnChannel] = channelUtf8(message);

    QString name;
    QString summary;
    QString j1939Text;
    if (m_project)
        decode(pending, name, summary, j1939Text);

    bool error = false;
    if (message.frameKind != Message::kFrameOrdinary) {
        error = true;
        cells[kColumnType] = trMessagePanel("Error").toStdString();
        if (message.frameKind == Message::kFrameCanError) {
            cells[kColumnId] = "\u2014";
            name.clear();
            j1939Text.clear();
            summary = errorFrameText(message.data());
        } else if (message.frameKind == Message::kFrameLinNoResponse) {
            summary = trMessagePanel("No response from slave");
        } else {
            summary = trMessagePanel("Checksum error");
        }
    }
    cells[kColumnName] = name.toStdString();
    cells[kColumnSignals] = summary.toStdString();

    MessageRow row = MessageRow::fromUtf8(cells);
    row.error = error;
    row.j1939Text = j1939Text;
    return row;
}

void MessageRowTexts::decode(const PendingMessage& pending, QString& name, QString& summary, QString& j1939Text) const
{
    using namespace Core::Services;
    const Message& message = pending.message;
    const Core::Models::Project& project = *m_project;
    if (message.protocol() == Protocol::LIN) {
        const uint8_t id = static_cast<uint8_t>(message.id() & 0x3F);
        const QString channel = Core::Models::channelName(true, message.channel);
        const LdfFrame* frame = project.findLdfFrame(id, channel);
        if (frame) {
            name = ldfFrameName(frame);
        } else {
            QString eventFrame;
            frame = project.resolveEventTriggeredFrame(id, message.data(), channel, &eventFrame);
            name = frame ? QStringLiteral("%1 (%2)").arg(eventFrame, ldfFrameName(frame)) : eventFrame;
        }
        if (frame) {
            for (const auto& [path, database] : project.ldfDatabases()) {
                if (database.frameById(frame->id) == frame) {
                    summary = ldfSignalSummary(frame, &database, message.data(), kSummarySignals);
                    break;
                }
            }
        }
        return;
    }

    const QString channel = Core::Models::channelName(false, message.channel);
    // The signal decoder's values when it saw the frame: each frame is decoded once.
    const DbcMessage* dbc = nullptr;
    if (pending.decoded) {
        dbc = pending.decoded->message;
        summary = dbcSignalSummary(dbc, pending.decoded->values, kSummarySignals);
    } else {
        dbc = project.findDbcMessage(message.id(), message.extended(), channel);
        summary = dbcSignalSummary(dbc, message.data(), kSummarySignals);
    }
    name = dbcMessageName(dbc);

    if (!message.extended() || !(dbc ? dbc->isJ1939 : project.hasJ1939ForChannel(channel)))
        return;
    const J1939Id j1939 = decodeJ1939Id(message.id());
    const QString source = hexByte(j1939.sourceAddress);
    const QString pgn = QString::number(j1939.pgn, 16).toUpper().rightJustified(4, QLatin1Char('0'));
    const QString tag = j1939.pgn == 0xEC00 ? QStringLiteral("TP.CM")
        : j1939.pgn == 0xEB00              ? QStringLiteral("TP.DT")
                                           : QStringLiteral("PGN ") + pgn;
    name = QStringLiteral("%1 [SA %2]").arg(dbc ? dbcMessageName(dbc) : tag, source);
    const QString destination =
        j1939.isPdu1 ? QStringLiteral("0x") + hexByte(j1939.destinationAddress) : trMessagePanel("global");
    j1939Text = trMessagePanel("PGN %1 (0x%2) · Priority %3 · Source 0x%4 · Destination %5")
                    .arg(QString::number(j1939.pgn), pgn, QString::number(j1939.priority), source, destination);
    if (message.protocol() == Protocol::J1939)
        j1939Text = trMessagePanel("Multi-packet message, reassembled") + QLatin1Char('\n') + j1939Text;
}

} // namespace GUI::Widgets
