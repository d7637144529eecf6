#include "core/databases/DbcFrameSummary.h"

#include "core/databases/DbcActiveSignals.h"
#include "core/databases/SignalCodec.h"

#include <QStringList>

#include <algorithm>

namespace Core::Services {

QString dbcMessageName(const DbcMessage* message) {
    if (!message) return QString();
    return QString::fromStdString(message->name);
}

QString dbcSignalText(const DbcSignal& signal, const DecodedSignalValue& decoded) {
    const QString name = QString::fromStdString(signal.name);
    // A DBC keys value descriptions by raw value: with a factor other than 1 the physical value
    // would pick the wrong text.
    if (!signal.valueDescriptions.empty() && decoded.hasRaw) {
        for (const DbcValueDescription& d : signal.valueDescriptions) {
            if (d.value == decoded.raw) return name + QLatin1Char('=') + QString::fromStdString(d.description);
        }
    }
    QString text = name + QLatin1Char('=') + QString::number(decoded.value, 'g', 4);
    if (!signal.unit.empty()) text += QLatin1Char(' ') + QString::fromStdString(signal.unit);
    return text;
}

QString dbcSignalText(const DbcSignal& signal, const std::vector<uint8_t>& data) {
    DecodedSignalValue decoded;
    decoded.value = decodeSignal(signal, data);
    if (!signal.valueDescriptions.empty()) decoded.hasRaw = decodeRawInteger(signal, data, decoded.raw);
    return dbcSignalText(signal, decoded);
}

namespace {

// The summary of the carried signals; `carried(i)` tells whether the frame carries signal i and
// `text(i)` gives its text.
template <typename Carried, typename Text>
QString summaryOf(const DbcMessage& message, size_t total, int maxSignals, Carried carried, Text text) {
    const size_t shown = std::min(static_cast<size_t>(maxSignals), total);
    QStringList parts;
    parts.reserve(static_cast<int>(shown) + 1);
    for (size_t i = 0; i < message.signals.size() && static_cast<size_t>(parts.size()) < shown; ++i) {
        if (carried(i)) parts << text(i);
    }
    if (shown < total) parts << QString(QChar(0x2026)) + QStringLiteral("(+%1)").arg(total - shown);
    return parts.join(QStringLiteral("; "));
}

}  // namespace

QString dbcSignalSummary(const DbcMessage* message, const std::vector<uint8_t>& data, int maxSignals) {
    if (!message || message->signals.empty() || maxSignals <= 0) return QString();
    // Only the signals the frame carries: the other pages of a multiplexed message would decode
    // the same bits into values that mean nothing.
    thread_local std::vector<uint8_t> active;
    const size_t total = activeSignals(message->signals, data, active);
    return summaryOf(
        *message, total, maxSignals, [&](size_t i) { return active[i] != 0; },
        [&](size_t i) { return dbcSignalText(message->signals[i], data); });
}

QString dbcSignalSummary(const DbcMessage* message, const DecodedValues& values, int maxSignals) {
    if (!message || message->signals.empty() || maxSignals <= 0 || values.size() != message->signals.size())
        return QString();
    const size_t total = static_cast<size_t>(
        std::count_if(values.begin(), values.end(), [](const DecodedSignalValue& v) { return v.carried; }));
    return summaryOf(
        *message, total, maxSignals, [&](size_t i) { return values[i].carried; },
        [&](size_t i) { return dbcSignalText(message->signals[i], values[i]); });
}

}  // namespace Core::Services
