#pragma once

// The receive-filter ID lists of the Hardware page: the grammar the user types, its error
// texts and help text, and the form the driver configuration carries. No widget.

#include <QString>
#include <QVector>

#include <cstdint>

namespace GUI::Widgets {

constexpr int kMaxRxFilterEntries = 30;

struct RxFilterRange {
    uint32_t first = 0;
    uint32_t last = 0;
    bool extended = false;

    bool operator==(const RxFilterRange& other) const
    {
        return first == other.first && last == other.last && extended == other.extended;
    }
};

struct RxFilterParseResult {
    // 0 none; 1 empty list; 2 not a hex ID; 3 start above end; 4 crosses 7FF without the
    // extended mark; 5 above 1FFFFFFF; 6 too many entries.
    int error = 0;
    QString token; // the offending entry as typed, for errors 2 to 5
    QVector<RxFilterRange> ranges;
};

// Entries are separated by commas, semicolons or white space; each is a hex ID or a range
// "first-last", optionally ending in "x" for extended identifiers. The first error ends the parse.
RxFilterParseResult parseRxFilterIds(const QString& text, int maxEntries);

// The translated text of the result's error; empty without one.
QString rxFilterErrorText(const RxFilterParseResult& result);

// The translated help text of the receive-filter box and the ID field.
QString rxFilterToolTip();

// The ranges as the driver configuration writes them: "first-last" in lower-case hex, with
// "x" after an extended range, joined by ";".
QString rxFilterRangesText(const QVector<RxFilterRange>& ranges);

} // namespace GUI::Widgets
