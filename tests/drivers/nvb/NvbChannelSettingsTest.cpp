/*
 * Checks the readers that turn NVB channel settings text into values: single numbers in signed and
 * unsigned 32-bit form, the comma-separated channel index list, the colon-separated LIN and CAN
 * channel pieces, and the terminator and receive-filter lists. Most tests walk a table of input
 * texts with expected fields, so a new grammar case is one more row. applyTerminators and
 * applyRxFilters change the vector that parseCanChannels returns, so they run after it.
 */
#include "drivers/nvb/NvbChannelSettings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace Drivers;
using namespace Drivers::NvbSettings;

namespace {

// Joins the six timing fields with slashes in a fixed order (sample point, prescaler, propagation
// segment, phase 1, phase 2, SJW). One string comparison then checks a whole timing, and a failure
// prints every field; a timing left untouched reads "0/0/0/0/0/0".
std::string timingText(const NvbBitTiming& t)
{
    return std::to_string(t.samplePoint) + "/" + std::to_string(t.prescaler) + "/" + std::to_string(t.propSeg) + "/" +
           std::to_string(t.phaseSeg1) + "/" + std::to_string(t.phaseSeg2) + "/" + std::to_string(t.sjw);
}

} // namespace

TEST(NvbNumberReadingTest, ReadsAsTheStandardConversionsDo)
{
    // An empty optional means that reader rejects the text.
    struct Case {
        std::string text;
        std::optional<int32_t> signedValue;
        std::optional<uint32_t> unsignedValue;
    };
    // Leading spaces and a sign are accepted, and text after the digits is ignored ("  12abc"
    // gives 12). In base 10 a "0x" prefix stops after the 0. Out-of-range values are rejected, not
    // clamped: "2147483648" fails the signed read but fits the unsigned one, and "4294967296"
    // fails both.
    const std::vector<Case> cases = {
        {"0", 0, 0u},
        {"  12abc", 12, 12u},
        {"+7", 7, 7u},
        {"-1", -1, 4294967295u}, // the 32-bit unsigned read wraps a negative value
        {"2147483647", 2147483647, 2147483647u},
        {"2147483648", std::nullopt, 2147483648u},
        {"-2147483648", INT32_MIN, 2147483648u},
        {"4294967295", std::nullopt, 4294967295u},
        {"4294967296", std::nullopt, std::nullopt},
        {"99999999999999999999999", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"- 1", std::nullopt, std::nullopt},
        {"--1", std::nullopt, std::nullopt},
        {"0x10", 0, 0u},
    };
    for (const Case& c : cases) {
        // The quotes in the failure message make empty and space-padded inputs visible.
        EXPECT_EQ(readSigned(c.text), c.signedValue) << '"' << c.text << '"';
        EXPECT_EQ(readUnsigned(c.text), c.unsignedValue) << '"' << c.text << '"';
    }
    // In base 16 an optional "0x" prefix and either letter case are accepted. Nine hex digits
    // overflow 32 bits and are rejected.
    EXPECT_EQ(readUnsigned("7e8", 16), 0x7E8u);
    EXPECT_EQ(readUnsigned("0x7E8", 16), 0x7E8u);
    EXPECT_EQ(readUnsigned("18DA00F1", 16), 0x18DA00F1u);
    EXPECT_EQ(readUnsigned("zz", 16), std::nullopt);
    EXPECT_EQ(readUnsigned("100000000", 16), std::nullopt);
}

TEST(NvbChannelListTest, SkipsEmptyAndUnreadablePiecesAndKeepsTheLowByte)
{
    // Empty and non-numeric pieces are dropped without error, and the readable ones keep their
    // order.
    EXPECT_EQ(parseChannelList("0,,x,1"), (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(parseChannelList(""), std::vector<uint8_t>{});
    // Indices are not checked against the byte range: 256 keeps its low byte 0, -1 becomes 255,
    // and duplicates stay.
    EXPECT_EQ(parseChannelList("256,-1,1,1"), (std::vector<uint8_t>{0, 255, 1, 1}));
}

TEST(NvbLinChannelTest, PieceGrammar)
{
    struct Case {
        std::string piece;
        bool readable;
        uint8_t index;
        bool master;
        uint32_t baud;
        bool showNoResponse;
    };
    // The piece is index[:role[:baud[:flag...]]], with defaults of master and 19200 baud. s, S and
    // slave give a slave; m, master, any other text and an empty role leave master. An empty or
    // non-numeric baud rejects the whole piece, but text after the baud digits is ignored ("9600n"
    // gives 9600 without the flag). An "n" in a later field sets the no-response flag, and unknown
    // fields such as "z" are skipped.
    const std::vector<Case> cases = {
        {"0", true, 0, true, 19200, false},
        {"0:S", true, 0, false, 19200, false},
        {"0:m:19200", true, 0, true, 19200, false},
        {"1:s:9600:n", true, 1, false, 9600, true},
        {"1:slave:9600", true, 1, false, 9600, false},
        {"1:master:10417", true, 1, true, 10417, false},
        {"1:x:9600", true, 1, true, 9600, false},
        {"0:", true, 0, true, 19200, false},
        {"0:s:9600n", true, 0, false, 9600, false},
        {"0:s:9600:z:n", true, 0, false, 9600, true},
        {"1:s:n", false, 0, false, 0, false}, // the baud text is not a number
        {"0:s:", false, 0, false, 0, false},
        {"0:s::n", false, 0, false, 0, false},
        {"x:s", false, 0, false, 0, false},
        {":s:9600", false, 0, false, 0, false},
    };
    for (const Case& c : cases) {
        const auto config = parseLinChannel(c.piece);
        // ASSERT ends the test at the first row with the wrong readability, because the field
        // checks below would otherwise read an empty optional.
        ASSERT_EQ(config.has_value(), c.readable) << c.piece;
        if (!config)
            continue;
        EXPECT_EQ(config->index, c.index) << c.piece;
        EXPECT_EQ(config->master, c.master) << c.piece;
        EXPECT_EQ(config->baud, c.baud) << c.piece;
        EXPECT_EQ(config->showNoResponse, c.showNoResponse) << c.piece;
    }
    // The list keeps only readable pieces. The empty piece and "1:s:n" are dropped, which leaves
    // the index-0 master and the index-1 slave that has the no-response flag.
    const auto list = parseLinChannels("0:m:19200,,1:s:n,1:s:9600:n");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].master);
    EXPECT_TRUE(list[1].showNoResponse);
}

TEST(NvbCanChannelTest, PieceGrammar)
{
    struct Case {
        std::string piece;
        bool readable;
        uint8_t index;
        uint32_t bitrate;
        bool custom;
        std::string nominal;
        bool fd;
        uint32_t dataBitrate;
        std::string data;
    };
    // Expected text for a timing that was never given.
    const std::string zero = "0/0/0/0/0/0";
    // The fields are index:bitrate, six nominal timing fields, the FD flag, the data bitrate, then
    // six data timing fields. Defaults are 500000 and 2000000, and a zero data bitrate keeps
    // 2000000. A nonzero nominal field sets custom timing. The sample point keeps its low 16 bits:
    // 70000 - 65536 = 4464. Fields after the data timing are ignored ("99:zz"). A non-numeric
    // field that is read rejects the piece ("0:500000:0:q").
    const std::vector<Case> cases = {
        {"1:250000", true, 1, 250000, false, zero, false, 2000000, zero},
        {"0", true, 0, 500000, false, zero, false, 2000000, zero},
        {"0::", true, 0, 500000, false, zero, false, 2000000, zero},
        {"0:500000:0:0:0:0:0:0:1", true, 0, 500000, false, zero, true, 2000000, zero},
        // The hardware page's custom timing: BRP, TSEG1, TSEG2, SJW with sample point and
        // propagation segment 0, recognised by the prescaler.
        {"0:500000:0:4:0:13:2:1", true, 0, 500000, true, "0/4/0/13/2/1", false, 2000000, zero},
        {"0:500000:875:0", true, 0, 500000, true, "875/0/0/0/0/0", false, 2000000, zero},
        {"0:500000:70000", true, 0, 500000, true, "4464/0/0/0/0/0", false, 2000000, zero},
        {"0:500000:0:0:0:0:0:0:1:0", true, 0, 500000, false, zero, true, 2000000, zero},
        {"0:500000:0:2:0:15:4:4:1:4000000:0:1:0:7:2:2", true, 0, 500000, true, "0/2/0/15/4/4", true, 4000000,
         "0/1/0/7/2/2"},
        {"0:500000:0:2:0:15:4:4:1:4000000:0:1:0:7:2:2:99:zz", true, 0, 500000, true, "0/2/0/15/4/4", true, 4000000,
         "0/1/0/7/2/2"},
        // Data-phase fields are read only for a CAN FD channel.
        {"0:500000:0:0:0:0:0:0:0:zz", true, 0, 500000, false, zero, false, 2000000, zero},
        {"0:500000:0:0:0:0:0:0:1:zz", false, 0, 0, false, zero, false, 0, zero},
        {"0:abc", false, 0, 0, false, zero, false, 0, zero},
        {"x:500000", false, 0, 0, false, zero, false, 0, zero},
        {"0:500000:0:q", false, 0, 0, false, zero, false, 0, zero},
    };
    for (const Case& c : cases) {
        const auto config = parseCanChannel(c.piece);
        ASSERT_EQ(config.has_value(), c.readable) << c.piece;
        if (!config)
            continue;
        EXPECT_EQ(config->index, c.index) << c.piece;
        EXPECT_EQ(config->bitrate, c.bitrate) << c.piece;
        EXPECT_EQ(config->customTiming, c.custom) << c.piece;
        EXPECT_EQ(timingText(config->nominalTiming), c.nominal) << c.piece;
        EXPECT_EQ(config->fd, c.fd) << c.piece;
        EXPECT_EQ(config->dataBitrate, c.dataBitrate) << c.piece;
        EXPECT_EQ(timingText(config->dataTiming), c.data) << c.piece;
        // The piece text never sets the terminator or a filter; those come only from
        // applyTerminators and applyRxFilters.
        EXPECT_FALSE(config->terminator);
        EXPECT_EQ(config->filterMode, 0);
    }
}

TEST(NvbCanChannelTest, TerminatorsApplyToListedEntriesOnly)
{
    // Index 1 appears twice, and both entries get the terminator, so the list matches by channel
    // index, not by position. Index 5 matches no entry, and the empty and unreadable pieces are
    // skipped without error.
    auto configs = parseCanChannels("0:500000,1:500000,1:250000");
    applyTerminators("1,5,,x", configs);
    ASSERT_EQ(configs.size(), 3u);
    EXPECT_FALSE(configs[0].terminator);
    EXPECT_TRUE(configs[1].terminator);
    EXPECT_TRUE(configs[2].terminator);
}

TEST(NvbRxFilterTest, GroupGrammar)
{
    struct Range {
        uint32_t first;
        uint32_t last;
        // 1 for a range marked extended.
        uint8_t extended;
    };
    struct Case {
        std::string value;
        uint8_t mode0; // filter of the entry with index 0
        std::vector<Range> ranges0;
        // Groups that applyRxFilters returns as unreadable, in their original text.
        std::vector<std::string> dropped;
    };
    // Groups are index/mode/list, separated by "|". The list holds hex ranges "first" or
    // "first-last" separated by ";", and a trailing x marks the range extended. A single
    // unreadable range drops its whole group, which is returned verbatim and leaves the entry
    // unfiltered. A group with no list, or with an index that no entry has, is ignored and not
    // returned. Empty groups and empty ranges are skipped.
    const std::vector<Case> cases = {
        {"0/1/7E8", 1, {{0x7E8, 0x7E8, 0}}, {}},
        {"0/2/18DA00F1x", 2, {{0x18DA00F1, 0x18DA00F1, 1}}, {}},
        {"0/1/7e0-7efx;100-1ff", 1, {{0x7E0, 0x7EF, 1}, {0x100, 0x1FF, 0}}, {}},
        {"0/1/;;100;", 1, {{0x100, 0x100, 0}}, {}},
        {"0/1/", 1, {}, {}},
        {"0/1", 0, {}, {}},          // no list: ignored without a word
        {"|0/1/100|", 1, {{0x100, 0x100, 0}}, {}},
        {"0/1/7E8;zz", 0, {}, {"0/1/7E8;zz"}},
        {"a/1/100|0/2/200", 2, {{0x200, 0x200, 0}}, {"a/1/100"}},
        {"0/1/100|0/2/200", 2, {{0x200, 0x200, 0}}, {}}, // a later group replaces an earlier one
        {"3/1/100", 0, {}, {}},                         // no entry with that index
        {"0/1/100-zz", 0, {}, {"0/1/100-zz"}},
    };
    for (const Case& c : cases) {
        // Fresh configs for each row keep one row's filter out of the next. Entry 1 confirms that
        // a group for index 0 touches nothing else.
        auto configs = parseCanChannels("0:500000,1:500000");
        EXPECT_EQ(applyRxFilters(c.value, configs), c.dropped) << c.value;
        EXPECT_EQ(configs[0].filterMode, c.mode0) << c.value;
        ASSERT_EQ(configs[0].filterRanges.size(), c.ranges0.size()) << c.value;
        for (size_t i = 0; i < c.ranges0.size(); ++i) {
            EXPECT_EQ(configs[0].filterRanges[i].first, c.ranges0[i].first) << c.value;
            EXPECT_EQ(configs[0].filterRanges[i].last, c.ranges0[i].last) << c.value;
            EXPECT_EQ(configs[0].filterRanges[i].extended, c.ranges0[i].extended) << c.value;
        }
        EXPECT_EQ(configs[1].filterMode, 0) << c.value;
    }
}
