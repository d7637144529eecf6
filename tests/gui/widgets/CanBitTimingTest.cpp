/*
 * Checks the CAN bit-timing helpers: the solver that searches for an exact prescaler and segment
 * split, the fixed nominal rule, the editor ranges, the start values offered for nominal and data
 * phases, and the summary labels. Timings are compared as brp/tseg1/tseg2/sjw. The bit length in
 * time quanta is 1 + tseg1 + tseg2. The expected values imply a 42 MHz clock for the nominal phase
 * without FD, and an 80 MHz clock with FD and for the data phase.
 */
#include "gui/widgets/CanBitTiming.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

using GUI::Widgets::BitTiming;

namespace GUI::Widgets {
// gtest finds this by argument-dependent lookup, which is why it sits in the namespace of
// BitTiming; failed comparisons then print a timing as brp/tseg1/tseg2/sjw instead of raw bytes.
void PrintTo(const BitTiming& t, std::ostream* os)
{
    *os << t.brp << "/" << t.tseg1 << "/" << t.tseg2 << "/" << t.sjw;
}
} // namespace GUI::Widgets

namespace {

// One solver input and its expected result; nullopt means no exact timing exists and the solver
// must return false.
struct SolverCase {
    uint32_t clock;
    uint32_t rate;
    std::optional<BitTiming> expected;
};

// Every rate of the bit-rate lists, at the nominal clock without FD and at the 80 MHz clock.
TEST(CanBitTiming, SolverFindsTheFirstExactTimingOrNone)
{
    // The solved timings give tseg2 about a quarter of the quanta, rounded down, with SJW equal to
    // tseg2, so the sample point sits near 75 %. For 80 MHz at 1 Mbit/s, BRP 2 gives 80e6 / (2 ×
    // 1e6) = 40 tq, split 1 + 29 + 10. At 80 MHz no BRP makes 3 Mbit/s exact, because 80 / (3 ×
    // BRP) is never whole.
    const SolverCase cases[] = {
        {80000000, 1000000, BitTiming{2, 29, 10, 10}}, {80000000, 2000000, BitTiming{1, 29, 10, 10}},
        {80000000, 4000000, BitTiming{1, 14, 5, 5}},   {80000000, 5000000, BitTiming{1, 11, 4, 4}},
        {80000000, 800000, BitTiming{4, 18, 6, 6}},    {80000000, 500000, BitTiming{4, 29, 10, 10}},
        {80000000, 250000, BitTiming{8, 29, 10, 10}},  {80000000, 125000, BitTiming{16, 29, 10, 10}},
        {80000000, 100000, BitTiming{20, 29, 10, 10}}, {80000000, 3000000, std::nullopt},
        {80000000, 50000, std::nullopt},               {80000000, 20000, std::nullopt},
        {80000000, 10000, std::nullopt},               {80000000, 0, std::nullopt},
        {42000000, 1000000, BitTiming{1, 31, 10, 10}}, {42000000, 2000000, BitTiming{1, 15, 5, 5}},
        {42000000, 500000, BitTiming{2, 31, 10, 10}},  {42000000, 250000, BitTiming{4, 31, 10, 10}},
        // 48 quanta at BRP 7 would put TSEG1 above 32.
        {42000000, 125000, BitTiming{8, 31, 10, 10}},  {42000000, 100000, BitTiming{10, 31, 10, 10}},
        {42000000, 50000, BitTiming{20, 31, 10, 10}},  {42000000, 4000000, std::nullopt},
        {42000000, 5000000, std::nullopt},             {42000000, 800000, std::nullopt},
        {42000000, 20000, std::nullopt},               {42000000, 10000, std::nullopt},
    };
    for (const SolverCase& c : cases) {
        // Every field starts at -1, a value the solver never produces, so the second check proves
        // that an unsolved call leaves its outputs untouched.
        BitTiming t{-1, -1, -1, -1};
        const bool solved = GUI::Widgets::solveBitTiming(c.clock, c.rate, t.brp, t.tseg1, t.tseg2, t.sjw);
        // The trace tags any failure below with the clock and rate of the case.
        SCOPED_TRACE(std::to_string(c.clock) + " Hz, " + std::to_string(c.rate) + " bit/s");
        EXPECT_EQ(solved, c.expected.has_value());
        // Without a solution the outputs stay as they were.
        EXPECT_EQ(t, c.expected.value_or(BitTiming{-1, -1, -1, -1}));
    }
}

// One input of the fixed rule, with or without FD, and its expected timing; nullopt means the rule
// gives none.
struct FixedCase {
    bool fd;
    uint32_t rate;
    std::optional<BitTiming> expected;
};

TEST(CanBitTiming, FixedNominalRuleAppliesOnlyWhereThePrescalerFitsEightBits)
{
    // Without FD the rule is 14 tq at 42 MHz, so BRP = 42e6 / (14 × rate), for example 3 at 1
    // Mbit/s. With FD it is 16 tq at 80 MHz, for example 80e6 / (16 × 500k) = 10. At 800 kbit/s
    // the prescaler would be 3.75 or 6.25, so there is no whole BRP, and rate 0 has no timing at
    // all.
    const FixedCase cases[] = {
        {false, 1000000, BitTiming{3, 11, 2, 1}},  {false, 500000, BitTiming{6, 11, 2, 1}},
        {false, 125000, BitTiming{24, 11, 2, 1}},  {false, 20000, BitTiming{150, 11, 2, 1}},
        // 42 MHz / (14 x 10 kbit/s) = 300: stored in 8 bits it would become 44.
        {false, 10000, std::nullopt},              {false, 800000, std::nullopt},
        {false, 0, std::nullopt},                  {true, 500000, BitTiming{10, 13, 2, 1}},
        {true, 1000000, BitTiming{5, 13, 2, 1}},   {true, 20000, BitTiming{250, 13, 2, 1}},
        {true, 10000, std::nullopt},               {true, 800000, std::nullopt},
    };
    for (const FixedCase& c : cases) {
        SCOPED_TRACE(std::string(c.fd ? "FD " : "") + std::to_string(c.rate));
        EXPECT_EQ(GUI::Widgets::fixedNominalTiming(c.fd, c.rate), c.expected);
    }
}

TEST(CanBitTiming, NominalPrescalerRangeStopsAt255WithAndWithoutFd)
{
    // The BRP limit of 255 matches the eight-bit bound of the fixed rule, so FD at 20 kbit/s, with
    // BRP 250, stays within the editor's range.
    EXPECT_EQ(GUI::Widgets::nominalTimingRanges(false).brp.maximum, 255);
    EXPECT_EQ(GUI::Widgets::nominalTimingRanges(true).brp.maximum, 255);
    EXPECT_EQ(GUI::Widgets::nominalTimingRanges(false).tseg1.maximum, 16);
    EXPECT_EQ(GUI::Widgets::nominalTimingRanges(true).tseg1.maximum, 255);
}

TEST(CanBitTiming, StartValuesComeFromTheChannelOrGive500kOrTheSolver)
{
    using GUI::Widgets::dataStartTiming;
    using GUI::Widgets::nominalStartTiming;
    // With every channel field zero, the start values are the fixed rule's 500 kbit/s timing for
    // each mode.
    EXPECT_EQ(nominalStartTiming(false, 0, 0, 0, 0, 0), (BitTiming{6, 11, 2, 1}));
    EXPECT_EQ(nominalStartTiming(true, 0, 0, 0, 0, 0), (BitTiming{10, 13, 2, 1}));
    // TSEG1 shows propagation and phase segment 1 together; an unset SJW starts at 1.
    EXPECT_EQ(nominalStartTiming(false, 4, 1, 10, 3, 0), (BitTiming{4, 11, 3, 1}));
    // With no stored fields, data start values come from the solver at 80 MHz. Where it finds
    // nothing, as at 3 Mbit/s, they fall back to the 40 tq split that gives 2 Mbit/s.
    EXPECT_EQ(dataStartTiming(4000000, 0, 0, 0, 0), (BitTiming{1, 14, 5, 5}));
    EXPECT_EQ(dataStartTiming(3000000, 0, 0, 0, 0), (BitTiming{1, 29, 10, 10}));
    // Stored data fields are taken as they are, except that an SJW of 0 becomes 1.
    EXPECT_EQ(dataStartTiming(2000000, 2, 15, 4, 0), (BitTiming{2, 15, 4, 1}));
}

// clock and custom are used only by the nominal summary; red is the expected rateDiffers flag and
// also selects the expected style sheet.
struct LabelCase {
    BitTiming timing;
    uint32_t clock;
    bool custom;
    uint32_t baud;
    const char* text;
    bool red;
};

TEST(CanBitTiming, NominalLabelShowsSamplePointQuantaRateAndMismatch)
{
    // Rate = clock / (BRP × tq) and sample point = (1 + TSEG1) / tq. So 42e6 / (6 × 14) = 500
    // kbit/s at 12 / 14 = 85.7 %, and BRP 7 gives 428.6 kbit/s. A warning needs custom timing, a
    // non-zero baud and a gap above 1 %: 428.6 k is within 1 % of 425 k but not of 424 k.
    const LabelCase cases[] = {
        {{6, 11, 2, 1}, 42000000, false, 500000, "Sample point 85.7% · 14 tq · actual 500.0 kbit/s", false},
        {{10, 13, 2, 1}, 80000000, true, 500000, "Sample point 87.5% · 16 tq · actual 500.0 kbit/s", false},
        {{7, 11, 2, 1}, 42000000, true, 500000,
         "Sample point 85.7% · 14 tq · actual 428.6 kbit/s  ⚠ ≠ baud 500k", true},
        // The same values without custom timing: the device times the bus itself.
        {{7, 11, 2, 1}, 42000000, false, 500000, "Sample point 85.7% · 14 tq · actual 428.6 kbit/s", false},
        // 1 % is still tolerated, just above it is not.
        {{7, 11, 2, 1}, 42000000, true, 425000, "Sample point 85.7% · 14 tq · actual 428.6 kbit/s", false},
        {{7, 11, 2, 1}, 42000000, true, 424000,
         "Sample point 85.7% · 14 tq · actual 428.6 kbit/s  ⚠ ≠ baud 424k", true},
        // A 10 kbit/s channel that the fixed rule could not time keeps 500 kbit/s values.
        {{6, 11, 2, 1}, 42000000, true, 10000,
         "Sample point 85.7% · 14 tq · actual 500.0 kbit/s  ⚠ ≠ baud 10k", true},
        {{6, 11, 2, 1}, 42000000, true, 0, "Sample point 85.7% · 14 tq · actual 500.0 kbit/s", false},
    };
    for (const LabelCase& c : cases) {
        const auto summary = GUI::Widgets::nominalTimingSummary(c.timing, c.clock, c.custom, c.baud);
        EXPECT_EQ(summary.text.toStdString(), c.text);
        EXPECT_EQ(summary.rateDiffers, c.red) << c.text;
        EXPECT_EQ(summary.styleSheet.toStdString(),
                  c.red ? "color:#e74c3c;font-weight:bold;" : "color:#7f8c8d;")
            << c.text;
    }
}

TEST(CanBitTiming, DataLabelWarnsWheneverTheDataRateIsOff)
{
    // The data summary takes no clock. Its rates match 80 MHz, for example 80e6 / (1 × 40 tq) =
    // 2000 kbit/s, and it warns on any mismatch without a custom flag.
    const LabelCase cases[] = {
        {{1, 29, 10, 10}, 0, false, 2000000,
         "Data phase: sample point 75.0% · 40 tq · actual 2000.0 kbit/s", false},
        {{1, 14, 5, 5}, 0, false, 4000000, "Data phase: sample point 75.0% · 20 tq · actual 4000.0 kbit/s",
         false},
        {{1, 29, 10, 10}, 0, false, 4000000,
         "Data phase: sample point 75.0% · 40 tq · actual 2000.0 kbit/s  ⚠ ≠ data 4000k", true},
    };
    for (const LabelCase& c : cases) {
        const auto summary = GUI::Widgets::dataTimingSummary(c.timing, c.baud);
        EXPECT_EQ(summary.text.toStdString(), c.text);
        EXPECT_EQ(summary.rateDiffers, c.red) << c.text;
    }
}

} // namespace
