/*
 * Builds the display strings for the database explorer, the signals table, and the report of
 * skipped file lines, from the parsed DBC and LDF records. Each function is pure: record fields go
 * into strings, numbers become text first, and every line is filled in a single arg() call.
 * Explorer identifier lines pass through a case rule that upper-cases the whole line and then
 * makes each X small. Texts shown to users go through the translator under the panel's context.
 */
#include "gui/widgets/DatabaseTexts.h"

#include <QCoreApplication>
#include <QRegularExpression>

// Below this point `signals` is the member of the database records, not Qt's keyword.
#undef signals

namespace GUI::Widgets::DatabaseTexts {

using namespace Core::Services;

namespace {

QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

// The explorer's identifier lines: upper case throughout, then every X back to a small x, so
// the line starts with "0x" and the digits stay capitals.
QString explorerCase(const QString& line)
{
    // The name is upper-cased too, and an X in it also becomes x: "0x1a  Foo" turns into "0x1A
    // FOO".
    QString text = line.toUpper();
    text.replace(QLatin1Char('X'), QLatin1Char('x'));
    return text;
}

QString unitSuffix(const std::string& unit)
{
    // A leading space is added only when there is a unit, so " km/h" follows the previous field
    // and an empty unit leaves nothing behind.
    return unit.empty() ? QString() : QLatin1Char(' ') + fromStd(unit);
}

QString byteOrder(bool littleEndian)
{
    return littleEndian ? QStringLiteral("Intel") : QStringLiteral("Motorola");
}

// Numbers become text first, so that each line is built in one pass of arg(): a name from a file
// that holds "%2" stays as it is.
QString paddedHex(uint32_t value, int digits)
{
    // Lower-case digits, padded on the left and never cut: 26 with 3 digits gives "01a", and a
    // value longer than the digit count keeps all its digits.
    return QString::number(value, 16).rightJustified(digits, QLatin1Char('0'));
}

QString number12(double value)
{
    // Twelve significant digits, so a factor stored as 0.1 prints as "0.1" and not with binary
    // rounding noise.
    return QString::number(value, 'g', 12);
}

} // namespace

QString hexIdentifier(uint32_t id, int digits)
{
    // Upper-case digits behind a small prefix: 26 with 3 digits gives "0x01A".
    return QStringLiteral("0x") + paddedHex(id, digits).toUpper();
}

QString dbcIdentifier(const DbcMessage& message)
{
    // Extended identifiers get 8 digits, standard ones 3.
    return hexIdentifier(message.id, message.isExtended ? 8 : 3);
}

QString explorerMessageText(const DbcMessage& message)
{
    return explorerCase(QStringLiteral("0x%1  %2  (DLC=%3)")
                            .arg(paddedHex(message.id, message.isExtended ? 8 : 3), fromStd(message.name),
                                 QString::number(message.dlc)));
}

QString explorerMessageToolTip(const DbcMessage& message)
{
    // An empty transmitter with a comment leaves the tip starting with the separator.
    QString tip = fromStd(message.transmitter);
    if (!message.comment.empty())
        tip += QStringLiteral(" \u00B7 ") + fromStd(message.comment);
    return tip;
}

QString explorerDbcSignalText(const DbcSignal& signal)
{
    return QStringLiteral("%1  @bit%2  [%3b]  %4%5")
        .arg(fromStd(signal.name), QString::number(signal.startBit), QString::number(signal.bitLength),
             byteOrder(signal.isLittleEndian), unitSuffix(signal.unit));
}

QString explorerLdfNodeText(const LdfNode& node)
{
    return QStringLiteral("\U0001F464 %1 (%2)")
        .arg(fromStd(node.name), node.isMaster ? QStringLiteral("Master") : QStringLiteral("Slave"));
}

QString explorerLdfFrameText(const LdfFrame& frame)
{
    return explorerCase(QStringLiteral("0x%1  %2  (%3 bytes, Pub: %4)")
                            .arg(paddedHex(frame.id, 2), fromStd(frame.name), QString::number(frame.length),
                                 fromStd(frame.publisher)));
}

QString explorerLdfSignalText(const LdfSignalPlacement& placement, const LdfSignal* signal)
{
    // Without the signal's definition, only the placement's name and start bit are known, so
    // length and unit are left out.
    if (!signal)
        return QStringLiteral("%1  @bit%2").arg(fromStd(placement.signalName), QString::number(placement.startBit));
    return QStringLiteral("%1  @bit%2  [%3b]%4")
        .arg(fromStd(placement.signalName), QString::number(placement.startBit), QString::number(signal->length),
             unitSuffix(signal->unit));
}

QStringList databasesSignalRow(const DbcSignal& signal)
{
    QString name = fromStd(signal.name);
    if (!signal.multiplexer.empty())
        name += QStringLiteral(" [") + fromStd(signal.multiplexer) + QLatin1Char(']');

    // valueType 1 and 2 replace the signedness with float and double; any other value keeps signed
    // or unsigned.
    QString type = signal.isSigned ? QCoreApplication::translate("DatabasesPanel", "signed")
                                   : QCoreApplication::translate("DatabasesPanel", "unsigned");
    if (signal.valueType == 1)
        type = QStringLiteral("float");
    else if (signal.valueType == 2)
        type = QStringLiteral("double");

    QString comment = fromStd(signal.comment);
    if (!signal.valueDescriptions.empty()) {
        // The %n form lets translations choose the plural form for the count of value
        // descriptions.
        const QString enums = QCoreApplication::translate("DatabasesPanel", "(%n enum(s))", nullptr,
                                                          static_cast<int>(signal.valueDescriptions.size()));
        comment = comment.isEmpty() ? enums : comment + QStringLiteral("  ") + enums;
    }

    // Twelve columns, in the order the signals table expects them.
    return {name,
            QStringLiteral("@") + QString::number(signal.startBit),
            QString::number(signal.bitLength),
            byteOrder(signal.isLittleEndian),
            type,
            number12(signal.factor),
            number12(signal.offset),
            number12(signal.minimum),
            number12(signal.maximum),
            fromStd(signal.unit),
            fromStd(signal.receivers),
            comment};
}

QString databasesSignalToolTip(const DbcSignal& signal)
{
    QStringList lines;
    // The comment comes first and the value table follows; with neither, the tip is empty.
    if (!signal.comment.empty())
        lines << fromStd(signal.comment);
    if (!signal.valueDescriptions.empty()) {
        lines << QCoreApplication::translate("DatabasesPanel", "Value table:");
        for (const DbcValueDescription& description : signal.valueDescriptions)
            lines << QStringLiteral("  %1 = %2").arg(QString::number(description.value), fromStd(description.description));
    }
    return lines.join(QLatin1Char('\n'));
}

int dbcSignalCount(const DbcMessage& message)
{
    return static_cast<int>(message.signals.size());
}

QString skippedLinesReport(const ParseWarnings& warnings)
{
    // No warnings give an empty string, which callers can use to mean there is nothing to report.
    if (warnings.empty())
        return {};
    const auto tr = [](const char* text, int n = -1) { return QCoreApplication::translate("DatabasesPanel", text, nullptr, n); };
    QStringList lines{tr("%n line(s) skipped or read only in part:", static_cast<int>(warnings.count))};
    // Only the stored first entries are listed; the total count may exceed them.
    for (const ParseWarnings::Entry& entry : warnings.first) {
        // The parsers' texts mostly name their line; the others get it in front.
        const QString text = fromStd(entry.text);
        const QRegularExpression namesLine(QStringLiteral("\\bline %1\\b").arg(entry.line),
                                           QRegularExpression::CaseInsensitiveOption);
        lines << (entry.line <= 0 || text.contains(namesLine) ? text : tr("Line %1: %2").arg(QString::number(entry.line), text));
    }
    if (warnings.count > warnings.first.size())
        lines << tr("… and %n more (see the log)", static_cast<int>(warnings.count - warnings.first.size()));
    return lines.join(QLatin1Char('\n'));
}

} // namespace GUI::Widgets::DatabaseTexts
