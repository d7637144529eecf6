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

QString dbcSignalText(const DbcSignal& signal, const std::vector<uint8_t>& data) {
    const QString name = QString::fromStdString(signal.name);
    // A DBC keys value descriptions by raw value: with a factor other than 1 the physical value
    // would pick the wrong text.
    int64_t raw = 0;
    if (!signal.valueDescriptions.empty() && decodeRawInteger(signal, data, raw)) {
        for (const DbcValueDescription& d : signal.valueDescriptions) {
            if (d.value == raw) return name + QLatin1Char('=') + QString::fromStdString(d.description);
        }
    }
    QString text = name + QLatin1Char('=') + QString::number(decodeSignal(signal, data), 'g', 4);
    if (!signal.unit.empty()) text += QLatin1Char(' ') + QString::fromStdString(signal.unit);
    return text;
}

QString dbcSignalSummary(const DbcMessage* message, const std::vector<uint8_t>& data, int maxSignals) {
    if (!message || message->signals.empty() || maxSignals <= 0) return QString();
    // Only the signals the frame carries: the other pages of a multiplexed message would decode
    // the same bits into values that mean nothing.
    thread_local std::vector<uint8_t> active;
    const size_t total = activeSignals(message->signals, data, active);
    const size_t shown = std::min(static_cast<size_t>(maxSignals), total);
    QStringList parts;
    parts.reserve(static_cast<int>(shown) + 1);
    for (size_t i = 0; i < message->signals.size() && static_cast<size_t>(parts.size()) < shown; ++i) {
        if (active[i]) parts << dbcSignalText(message->signals[i], data);
    }
    if (shown < total) parts << QString(QChar(0x2026)) + QStringLiteral("(+%1)").arg(total - shown);
    return parts.join(QStringLiteral("; "));
}

}  // namespace Core::Services
