/*
 * Converts the project's "transmit" section between JSON and its structs: the whole section, its
 * transmit messages, auto-response rules and sequence steps. Each reader starts from a
 * default-built struct and passes its field as the fallback to the JsonFields helpers, so a
 * missing key keeps the struct's default. The records and toArray helpers map the arrays element
 * by element through the per-record functions below. The section writer leaves out empty optional
 * parts, and reading them back then yields the defaults.
 */
#include "core/projects/TransmitSection.h"

#include "core/projects/JsonFields.h"

#include <QJsonArray>

#include <algorithm>

namespace Core::Models {

using namespace JsonFields;

namespace {

// The upper bound for a step's delay when it is read: 600000 ms is ten minutes.
constexpr int32_t kMaxStepDelayMs = 600000;

// Lists written by older versions carry no "extended" key: an identifier beyond the 11-bit range
// can only have been a 29-bit one.
bool extendedFromIdentifierText(const QString& canId)
{
    // Examples: "0x18DAF110" gives 0x18DAF110, which is above 0x7FF, so the result is true. "7DF"
    // gives 0x7DF, which is not above it, so the result is false. Text that does not parse also
    // gives false.
    QString digits = canId.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        digits = digits.mid(2);
    }
    bool ok = false;
    const uint32_t value = digits.toUInt(&ok, 16);
    return ok && value > 0x7FF;
}

} // namespace

TransmitConfig transmitFromJson(const QJsonObject& json)
{
    TransmitConfig t;
    t.messages = records<TransmitMessageConfig>(array(json, "messages"), transmitMessageFromJson);
    t.autoresp = records<AutoResponseRule>(array(json, "autoresp"), autoResponseRuleFromJson);
    t.linSchedule = text(json, "linSchedule");
    t.linScheduleCustom = object(json, "linScheduleCustom");
    t.sequence = records<SequenceStep>(array(json, "sequence"), sequenceStepFromJson);
    // A negative loop count reads as 0. A missing key keeps the default of TransmitConfig.
    t.sequenceLoops = std::max(0, integer(json, "sequenceLoops", t.sequenceLoops));
    return t;
}

QJsonObject transmitToJson(const TransmitConfig& t)
{
    // "messages" is always written, even when empty. Every other part is written only when it is
    // non-empty.
    QJsonObject json{{"messages", toArray(t.messages, transmitMessageToJson)}};
    if (!t.autoresp.isEmpty()) {
        json.insert("autoresp", toArray(t.autoresp, autoResponseRuleToJson));
    }
    if (!t.linSchedule.isEmpty()) {
        json.insert("linSchedule", t.linSchedule);
    }
    if (!t.linScheduleCustom.isEmpty()) {
        json.insert("linScheduleCustom", t.linScheduleCustom);
    }
    if (!t.sequence.isEmpty()) {
        json.insert("sequence", toArray(t.sequence, sequenceStepToJson));
        // The loop count is stored only together with steps. Without a sequence it is dropped, and
        // a later read falls back to the default.
        json.insert("sequenceLoops", t.sequenceLoops);
    }
    return json;
}

TransmitMessageConfig transmitMessageFromJson(const QJsonObject& json)
{
    TransmitMessageConfig m;
    m.id = text(json, "id");
    m.name = text(json, "name");
    m.canId = text(json, "canId");
    m.data = text(json, "data");
    m.channel = text(json, "channel");
    m.cyclic = flag(json, "cyclic", m.cyclic);
    m.interval = integer(json, "interval", m.interval);
    m.remote = flag(json, "remote", m.remote);
    // The presence of the key decides the value, not its content. So an older list with an
    // identifier above 0x7FF still loads as a 29-bit frame.
    m.extended = json.contains("extended") ? flag(json, "extended", false) : extendedFromIdentifierText(m.canId);
    m.canFd = flag(json, "canFd", m.canFd);
    // BRS is kept only with CAN FD, which mirrors the writer: it stores "canFd" and "brs" only
    // when canFd is set.
    m.brs = m.canFd && flag(json, "brs", false);
    return m;
}

QJsonObject transmitMessageToJson(const TransmitMessageConfig& m)
{
    QJsonObject json{{"id", m.id},         {"name", m.name},         {"canId", m.canId},
                     {"data", m.data},     {"channel", m.channel},   {"cyclic", m.cyclic},
                     {"interval", m.interval}, {"remote", m.remote}, {"extended", m.extended}};
    if (m.canFd) {
        json.insert("canFd", true);
        json.insert("brs", m.brs);
    }
    return json;
}

AutoResponseRule autoResponseRuleFromJson(const QJsonObject& json)
{
    AutoResponseRule r;
    r.name = text(json, "name");
    r.enabled = flag(json, "enabled", r.enabled);
    // Both channels fall back to the rule's own defaults when absent. The identifiers, match and
    // data read as empty text.
    r.rxChannel = text(json, "rxChannel", r.rxChannel);
    r.rxId = text(json, "rxId");
    r.rxExtended = flag(json, "rxExtended", r.rxExtended);
    r.match = text(json, "match");
    r.txChannel = text(json, "txChannel", r.txChannel);
    r.txId = text(json, "txId");
    r.txExtended = flag(json, "txExtended", r.txExtended);
    r.txData = text(json, "txData");
    r.delayMs = integer(json, "delayMs", r.delayMs);
    return r;
}

QJsonObject autoResponseRuleToJson(const AutoResponseRule& r)
{
    return {{"name", r.name},           {"enabled", r.enabled},   {"rxChannel", r.rxChannel},
            {"rxId", r.rxId},           {"rxExtended", r.rxExtended}, {"match", r.match},
            {"txChannel", r.txChannel}, {"txId", r.txId},         {"txExtended", r.txExtended},
            {"txData", r.txData},       {"delayMs", r.delayMs}};
}

SequenceStep sequenceStepFromJson(const QJsonObject& json)
{
    SequenceStep s;
    s.enabled = flag(json, "enabled", s.enabled);
    s.name = text(json, "name");
    s.channel = text(json, "channel", s.channel);
    s.canId = text(json, "canId", s.canId);
    s.extended = flag(json, "extended", s.extended);
    s.remote = flag(json, "remote", s.remote);
    s.canFd = flag(json, "canFd", s.canFd);
    // Unlike a transmit message, a step's brs is read whatever canFd says.
    s.brs = flag(json, "brs", s.brs);
    s.data = text(json, "data");
    // Out-of-range delays are clamped: -5 becomes 0, and 900000 becomes 600000. The writer stores
    // delayMs unclamped, so the bound applies only on reading.
    s.delayMs = std::clamp(integer(json, "delayMs", s.delayMs), 0, kMaxStepDelayMs);
    return s;
}

QJsonObject sequenceStepToJson(const SequenceStep& s)
{
    return {{"enabled", s.enabled}, {"name", s.name},         {"channel", s.channel}, {"canId", s.canId},
            {"extended", s.extended}, {"remote", s.remote},   {"canFd", s.canFd},     {"brs", s.brs},
            {"data", s.data},       {"delayMs", s.delayMs}};
}

} // namespace Core::Models
