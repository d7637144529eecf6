/*
 * Builds the monitor's texts for a LIN frame: its name, and one line listing its signals in
 * placement order. Each signal is found with the database's signalByName and decoded with
 * decodeSignal. The list stops at a limit and ends with a count of the placements it does not
 * show.
 */
#include "core/databases/LdfFrameSummary.h"

#include <QStringList>

namespace Core::Services {

QString ldfFrameName(const LdfFrame* frame) {
    if (!frame) return QString();
    return QString::fromStdString(frame->name);
}

QString ldfSignalSummary(const LdfFrame* frame, const LdfDatabase* database, const std::vector<uint8_t>& data,
                         int maxSignals) {
    if (!frame || frame->signals.empty() || maxSignals <= 0) return QString();
    QStringList texts;
    LdfSignalValue value;
    std::string unit;
    for (const LdfSignalPlacement& placement : frame->signals) {
        if (texts.size() >= maxSignals) break;
        const LdfSignal* signal = database ? database->signalByName(placement.signalName) : nullptr;
        if (!signal || !database->decodeSignal(*frame, *signal, data, value, &unit)) continue;
        const QString name = QString::fromStdString(placement.signalName);
        if (const std::string* text = std::get_if<std::string>(&value)) {
            texts << QStringLiteral("%1=%2").arg(name, QString::fromStdString(*text));
        } else {
            const QString suffix = unit.empty() ? QString() : QLatin1Char(' ') + QString::fromStdString(unit);
            // A value that is not text is taken as a double and printed with 4 significant digits,
            // so 3.14159 shows as "3.142", followed by the unit when decodeSignal gave one.
            texts << QStringLiteral("%1=%2%3").arg(name, QString::number(std::get<double>(value), 'g', 4), suffix);
        }
    }
    QString summary = texts.join(QStringLiteral("; "));
    // Counts placements rather than signals shown: with 6 placements of which 3 are shown, the
    // text ends "…(+3)", whether the other three were past the limit or failed to decode.
    const int hidden = static_cast<int>(frame->signals.size()) - texts.size();
    if (hidden > 0) summary += QString(QChar(0x2026)) + QStringLiteral("(+%1)").arg(hidden);
    return summary;
}

}  // namespace Core::Services
