/*
 * Tests the parser that turns typed receive-filter text into ID ranges, its error texts and the
 * range text handed to the driver. Entries may be split by commas, semicolons or whitespace, and a
 * trailing x, with or without a 0x prefix, marks an ID as extended. The parser reports one error
 * code with the token that caused it. The cases expect 1 for no entries, 2 for bad hex, 3 for a
 * reversed range, 4 for a range across 7FF, 5 for a value above 1FFFFFFF and 6 for too many
 * entries.
 */
#include "gui/widgets/RxFilterIds.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using GUI::Widgets::RxFilterRange;
using GUI::Widgets::parseRxFilterIds;

namespace {

// One parser input, the error code and offending token it should give, and the ranges it should
// return (start, end, extended); failing cases expect no ranges.
struct ParseCase {
    const char* text;
    int error;
    const char* token;
    std::vector<RxFilterRange> ranges;
};

TEST(RxFilterIds, ListGrammar)
{
    // IDs above 7FF come out extended without an x, so "800-900" is extended. "7F0-810" fails with
    // 4 because it spans both kinds, while "7F0-810x" passes.
    const ParseCase cases[] = {
        {"100-1FF, 7E8  18DA00F1", 0, "", {{0x100, 0x1FF, false}, {0x7E8, 0x7E8, false}, {0x18DA00F1, 0x18DA00F1, true}}},
        {"100x", 0, "", {{0x100, 0x100, true}}},
        {"0x100x", 0, "", {{0x100, 0x100, true}}},
        {"0X7e8;0x7E9", 0, "", {{0x7E8, 0x7E8, false}, {0x7E9, 0x7E9, false}}},
        {"7F0-810x", 0, "", {{0x7F0, 0x810, true}}},
        {"800-900", 0, "", {{0x800, 0x900, true}}},
        {"1FFFFFFF", 0, "", {{0x1FFFFFFF, 0x1FFFFFFF, true}}},
        {" ,;7E8\t,\n", 0, "", {{0x7E8, 0x7E8, false}}},
        {"", 1, "", {}},
        {" ,; \t", 1, "", {}},
        {"7E8, 7G8", 2, "7G8", {}},
        {"123456789", 2, "123456789", {}},
        {"0x", 2, "0x", {}},
        {"100-0x", 2, "100-0x", {}},
        {"100-", 2, "100-", {}},
        {"-100", 2, "-100", {}},
        {"x", 2, "x", {}},
        {"1FF-100", 3, "1FF-100", {}},
        {"7F0-810", 4, "7F0-810", {}},
        {"100, 20000000", 5, "20000000", {}},
        {"1FFFFFF0-20000000x", 5, "1FFFFFF0-20000000x", {}},
        // The first error ends the parse: the later one is not reported.
        {"1FF-100 zz", 3, "1FF-100", {}},
    };
    for (const ParseCase& c : cases) {
        const auto result = parseRxFilterIds(QString::fromUtf8(c.text), 30);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.token.toStdString(), c.token);
        EXPECT_EQ(std::vector<RxFilterRange>(result.ranges.begin(), result.ranges.end()), c.ranges);
    }
}

// Thirty entries at a limit of 30 pass. A thirty-first entry that is not hex gives 6, not 2, so
// the count is checked before any entry is read.
TEST(RxFilterIds, EntryLimitCountsEntriesBeforeLookingAtThem)
{
    QStringList entries;
    for (int i = 0; i < 30; ++i)
        entries << QString::number(0x100 + i, 16);
    EXPECT_EQ(parseRxFilterIds(entries.join(", "), 30).error, 0);
    EXPECT_EQ(parseRxFilterIds(entries.join(", "), 30).ranges.size(), 30);
    entries << QStringLiteral("not-hex");
    EXPECT_EQ(parseRxFilterIds(entries.join(", "), 30).error, 6);
    EXPECT_EQ(parseRxFilterIds(QStringLiteral("1 2 3"), 2).error, 6);
}

TEST(RxFilterIds, ErrorTexts)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"7E8", ""},
        {"", "enter at least one ID"},
        {"7G8", "\"7G8\" is not a hex ID"},
        {"1FF-100", "\"1FF-100\": start is greater than end"},
        {"7F0-810", "\"7F0-810\" crosses 7FF: write standard and extended IDs separately"},
        {"20000000", "\"20000000\" is above 1FFFFFFF"},
        {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31", "at most 30 entries"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rxFilterErrorText(parseRxFilterIds(QString::fromUtf8(c.text), 30)).toStdString(), c.message);
}

TEST(RxFilterIds, DriverTextIsLowerCaseHexRangesWithExtendedMark)
{
    const auto parsed = parseRxFilterIds(QStringLiteral("100-1FF, 7E8, 18DA00F1"), 30);
    // Ranges are joined by semicolons and written in lower case, a single ID is written as
    // start-end, and extended ranges end in x.
    EXPECT_EQ(GUI::Widgets::rxFilterRangesText(parsed.ranges).toStdString(), "100-1ff;7e8-7e8;18da00f1-18da00f1x");
    EXPECT_EQ(GUI::Widgets::rxFilterRangesText({}).toStdString(), "");
}

} // namespace
