#include "core/databases/DbcActiveSignals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Core::Services;

namespace {

DbcSignal sig(const std::string& name, uint16_t start, uint16_t length, const std::string& mark = "",
              const std::string& switchName = "", std::vector<DbcMultiplexRange> ranges = {}) {
    DbcSignal s;
    s.name = name;
    s.startBit = start;
    s.bitLength = length;
    s.multiplexer = mark;
    s.multiplexorSwitch = switchName;
    s.multiplexRanges = std::move(ranges);
    return s;
}

// The present signals' names, by both entry points, which must agree.
template <typename SignalList>
std::string presentNames(const SignalList& signals, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> active{9, 9, 9};  // leftovers of an earlier frame must not survive
    const size_t count = activeSignals(signals, data, active);
    EXPECT_EQ(active.size(), signals.size());
    std::string names;
    size_t present = 0;
    for (size_t i = 0; i < signals.size(); ++i) {
        EXPECT_EQ(active[i] == 1, isSignalActive(signals, i, data)) << signals[i].name;
        EXPECT_TRUE(active[i] == 0 || active[i] == 1);
        if (!active[i]) continue;
        ++present;
        names += (names.empty() ? "" : " ") + signals[i].name;
    }
    EXPECT_EQ(count, present);
    return names;
}

}  // namespace

TEST(DbcActiveSignals, Table) {
    const std::vector<DbcSignal> plain = {sig("A", 0, 8), sig("B", 8, 8)};
    // Simple multiplexing: one multiplexor, pages chosen by the value in the mark.
    const std::vector<DbcSignal> simple = {sig("Sel", 0, 8, "M"), sig("Page0", 8, 16, "m0"),
                                           sig("Page1", 8, 16, "m1"), sig("Page12", 8, 8, "m12"),
                                           sig("Always", 56, 8)};
    // The multiplexor is big-endian over two bytes: a one-byte frame cannot hold its value.
    const std::vector<DbcSignal> wideSwitch = {sig("Sel", 7, 12, "M"), sig("Page0", 16, 8, "m0"),
                                               sig("Whole", 24, 8)};
    // A combined mark alone is no plain multiplexor: the multiplexed signals are always there.
    const std::vector<DbcSignal> onlyCombined = {sig("Sub", 0, 4, "m2M"), sig("Val", 4, 4, "m3")};
    // Extended multiplexing with value ranges, and a signal whose switch is a chained one.
    const std::vector<DbcSignal> extended = {
        sig("Top", 0, 4, "M"),
        sig("Low", 8, 8, "m0", "Top", {{0, 0}, {3, 5}}),
        sig("Sub", 4, 4, "m1M", "Top", {{1, 1}}),
        sig("Leaf", 16, 8, "m3", "Sub", {{3, 3}}),
        sig("Leaf2", 16, 8, "m2", "Sub", {{2, 2}, {9, 15}}),
        sig("Always", 24, 8)};
    // As some writers save it: the chained switch marked "M" with its line, listed before the
    // multiplexor at the top, which the pages of the mark alone then follow.
    const std::vector<DbcSignal> switchMarkedM = {sig("Sub", 8, 8, "M", "Top", {{2, 2}}),
                                                  sig("SubPage1", 24, 8, "m1", "Sub", {{1, 1}}),
                                                  sig("TopPage1", 16, 8, "m1"), sig("Top", 0, 8, "M")};
    // Switches naming each other select nothing.
    const std::vector<DbcSignal> loop = {sig("A", 0, 4, "m1M", "B", {{0, 15}}), sig("B", 4, 4, "m1M", "A", {{0, 15}}),
                                         sig("C", 8, 8)};
    // A signed multiplexor with a negative value selects no page; a switch name that names no
    // signal of the message leaves the mark to decide.
    std::vector<DbcSignal> signedSwitch = {sig("Sel", 0, 4, "M"), sig("Page0", 8, 8, "m0"),
                                           sig("Page7", 8, 8, "m7", "Nowhere", {{0, 0}})};
    signedSwitch[0].isSigned = true;

    struct Case {
        const char* what;
        const std::vector<DbcSignal>* signals;
        std::vector<uint8_t> data;
        const char* present;
    };
    const Case cases[] = {
        {"no multiplexing", &plain, {1, 2}, "A B"},
        {"no multiplexing, empty frame", &plain, {}, "A B"},
        {"page 0", &simple, {0, 0, 0, 0, 0, 0, 0, 0}, "Sel Page0 Always"},
        {"page 1", &simple, {1, 0, 0, 0, 0, 0, 0, 0}, "Sel Page1 Always"},
        {"page 12", &simple, {12, 0, 0, 0, 0, 0, 0, 0}, "Sel Page12 Always"},
        {"a value no page has", &simple, {2, 0, 0, 0, 0, 0, 0, 0}, "Sel Always"},
        {"frame shorter than the signals, not than the multiplexor", &simple, {1}, "Sel Page1 Always"},
        {"empty frame: no multiplexor value", &simple, {}, "Sel Always"},
        {"frame shorter than a two-byte multiplexor", &wideSwitch, {0}, "Sel Whole"},
        {"two-byte multiplexor read whole", &wideSwitch, {0, 0xF0, 0, 0}, "Sel Whole"},
        {"two-byte multiplexor at 0", &wideSwitch, {0, 0x00, 0, 0}, "Sel Page0 Whole"},
        {"only a combined mark", &onlyCombined, {0}, "Sub Val"},
        {"single-value range 0", &extended, {0x00, 0, 0, 0}, "Top Low Always"},
        {"no range holds 2", &extended, {0x02, 0, 0, 0}, "Top Always"},
        {"range 3-5 holds its low end", &extended, {0x03, 0, 0, 0}, "Top Low Always"},
        {"range 3-5 holds its high end", &extended, {0x05, 0, 0, 0}, "Top Low Always"},
        {"no range holds 6", &extended, {0x06, 0, 0, 0}, "Top Always"},
        {"chained: Top 1 selects Sub, Sub 3 selects Leaf", &extended, {0x31, 0, 0, 0}, "Top Sub Leaf Always"},
        {"chained: Sub 2 selects Leaf2", &extended, {0x21, 0, 0, 0}, "Top Sub Leaf2 Always"},
        {"chained: second range of Leaf2", &extended, {0xC1, 0, 0, 0}, "Top Sub Leaf2 Always"},
        {"chained: Sub 3 but Top 2, so Sub and what it selects are absent", &extended, {0x32, 0, 0, 0}, "Top Always"},
        {"chained: frame too short for Top", &extended, {}, "Top Always"},
        {"switch marked M, selected", &switchMarkedM, {2, 1, 0, 0}, "Sub SubPage1 Top"},
        {"switch marked M, not selected: absent with its pages", &switchMarkedM, {1, 1, 0, 0}, "TopPage1 Top"},
        {"switches in a loop", &loop, {0xFF, 0}, "C"},
        {"signed multiplexor 0", &signedSwitch, {0x00, 0}, "Sel Page0"},
        {"signed multiplexor -1 selects nothing", &signedSwitch, {0x0F, 0}, "Sel"},
        {"unknown switch name: the mark decides", &signedSwitch, {0x07, 0}, "Sel Page7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(presentNames(*c.signals, c.data), c.present);
    }
}

TEST(DbcActiveSignals, LongChainsAndDerivedRecords) {
    // Forty switches, each selecting the next: the chain spills past the short buffer and every
    // link is read; one link with the wrong value cuts off everything below it.
    std::vector<DbcSignal> chain = {sig("S0", 0, 1, "M")};
    for (int i = 1; i < 40; ++i) {
        chain.push_back(sig("S" + std::to_string(i), uint16_t(i), 1, "m1M", "S" + std::to_string(i - 1), {{1, 1}}));
    }
    std::vector<uint8_t> data(5, 0xFF);
    std::vector<uint8_t> active;
    EXPECT_EQ(activeSignals(chain, data, active), 40u);
    data[2] = 0xFE;  // S16 reads 0
    EXPECT_EQ(activeSignals(chain, data, active), 17u);  // S0 to S16 present
    for (size_t i = 0; i < chain.size(); ++i) EXPECT_EQ(active[i] == 1, isSignalActive(chain, i, data)) << i;

    // Layouts keep their own records derived from the signal record.
    struct Derived : DbcSignal {
        int extra = 0;
    };
    std::vector<Derived> derived(3);
    static_cast<DbcSignal&>(derived[0]) = sig("Sel", 0, 8, "M");
    static_cast<DbcSignal&>(derived[1]) = sig("Page0", 8, 8, "m0");
    static_cast<DbcSignal&>(derived[2]) = sig("Page1", 8, 8, "m1");
    EXPECT_EQ(presentNames(derived, {1, 0}), "Sel Page1");
    EXPECT_TRUE(hasMultiplexedSignals(derived));
}
