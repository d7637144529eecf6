/*
 * Turns the receive-filter ID text typed by the user into ranges, and ranges back into the text
 * the driver configuration carries. parseRxFilterIds splits the text into entries and reads each
 * through hexId. It stops at the first error, keeping a numbered code and the offending entry,
 * which rxFilterErrorText turns into a translated message.
 */
#include "gui/widgets/RxFilterIds.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <optional>

namespace GUI::Widgets {

namespace {

constexpr const char* kRxFilterContext = "GUI::Widgets::DevicePanel";
// Standard IDs are 11 bits and extended IDs 29 bits; these bound the range checks below.
constexpr uint32_t kMaxStandardId = 0x7FF;
constexpr uint32_t kMaxExtendedId = 0x1FFFFFFF;

// An optional "0x" followed by one to eight hex digits.
std::optional<uint32_t> hexId(QString text)
{
    // The prefix is dropped before the length check, so "0x1FFFFFFF" passes with eight digits,
    // while a bare "0x" leaves nothing and fails.
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = text.mid(2);
    if (text.isEmpty() || text.size() > 8)
        return std::nullopt;
    // Each character is checked here, so only plain hex digits pass, whatever toUInt itself would
    // accept.
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return std::nullopt;
    }
    bool ok = false;
    const uint32_t value = text.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return value;
}

RxFilterParseResult failure(int error, const QString& token)
{
    RxFilterParseResult result;
    result.error = error;
    result.token = token;
    return result;
}

} // namespace

RxFilterParseResult parseRxFilterIds(const QString& text, int maxEntries)
{
    // A run of separators counts as one, and SkipEmptyParts drops empty pieces at either end, so "
    // , 100 ;" holds one entry.
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    const QStringList entries = text.split(separators, Qt::SkipEmptyParts);
    if (entries.isEmpty())
        return failure(1, QString());
    // The count is checked before any entry is read, so too many entries give error 6 even when
    // some are malformed.
    if (entries.size() > maxEntries)
        return failure(6, QString());

    RxFilterParseResult result;
    for (const QString& entry : entries) {
        QString body = entry;
        // A trailing "x" marks an extended range, unless it belongs to a bare "0x" prefix.
        const bool marked = (entry.endsWith(QLatin1Char('x'), Qt::CaseInsensitive)) &&
                            entry.compare(QLatin1String("0x"), Qt::CaseInsensitive) != 0 &&
                            !entry.endsWith(QLatin1String("-0x"), Qt::CaseInsensitive);
        // "100x" becomes body "100", one extended ID. "0x" alone and "100-0x" stay unmarked, so
        // their "0x" reaches hexId as a prefix and fails there as error 2.
        if (marked)
            body.chop(1);

        std::optional<uint32_t> first;
        std::optional<uint32_t> last;
        // Only the first dash splits, so in "1-2-3" the end is "2-3", which fails as error 2.
        const int dash = body.indexOf(QLatin1Char('-'));
        if (dash >= 0) {
            first = hexId(body.left(dash));
            last = hexId(body.mid(dash + 1));
            if (!first || !last)
                return failure(2, entry);
            if (*last < *first)
                return failure(3, entry);
        } else {
            first = last = hexId(body);
            if (!first)
                return failure(2, entry);
        }
        if (*last > kMaxExtendedId)
            return failure(5, entry);
        // An unmarked range must stay on one side of 7FF. "700-800" gives error 4, "700-800x" is
        // accepted as extended, and "800-900" is extended without the mark.
        if (!marked && *first <= kMaxStandardId && *last > kMaxStandardId)
            return failure(4, entry);
        // A single unmarked ID such as "100" stays standard.
        result.ranges.append({*first, *last, marked || *first > kMaxStandardId});
    }
    return result;
}

QString rxFilterErrorText(const RxFilterParseResult& result)
{
    switch (result.error) {
    case 1:
        return QCoreApplication::translate(kRxFilterContext, "enter at least one ID");
    case 2:
        return QCoreApplication::translate(kRxFilterContext, "\"%1\" is not a hex ID").arg(result.token);
    case 3:
        return QCoreApplication::translate(kRxFilterContext, "\"%1\": start is greater than end").arg(result.token);
    case 4:
        return QCoreApplication::translate(kRxFilterContext, "\"%1\" crosses 7FF: write standard and extended IDs separately")
            .arg(result.token);
    case 5:
        return QCoreApplication::translate(kRxFilterContext, "\"%1\" is above 1FFFFFFF").arg(result.token);
    case 6:
        return QCoreApplication::translate(kRxFilterContext, "at most 30 entries");
    default:
        return QString();
    }
}

QString rxFilterToolTip()
{
    return QCoreApplication::translate(
        kRxFilterContext,
        "Filter received frames by CAN ID. On devices that support it the filtering is done on the device, so "
        "filtered frames do not use USB bandwidth. Your own transmitted frames are always shown, and diagnostics "
        "keep working. Filtered frames are not recorded either.\nIDs in hex, separated by commas: single IDs or "
        "ranges such as 100-1FF; IDs above 7FF are extended frames; add x for a short extended ID (e.g. 100x). Up "
        "to 30 entries. Takes effect when connecting.");
}

QString rxFilterRangesText(const QVector<RxFilterRange>& ranges)
{
    // Both ends are always written, even for a single ID. {0x100, 0x1FF, standard} and {0x100,
    // 0x100, extended} give "100-1ff;100-100x", and an empty list gives an empty string.
    QStringList parts;
    for (const RxFilterRange& range : ranges) {
        parts << QStringLiteral("%1-%2%3")
                     .arg(range.first, 0, 16)
                     .arg(range.last, 0, 16)
                     .arg(range.extended ? QStringLiteral("x") : QString());
    }
    return parts.join(QLatin1Char(';'));
}

} // namespace GUI::Widgets
