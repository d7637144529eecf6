// What the Filters page makes of typed identifiers, quick filters and rule table cells.

#include "gui/widgets/FiltersPanelRules.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using Core::Managers::FilterAction;
using Core::Managers::FilterCondition;
using Core::Managers::FilterOperator;
using Core::Managers::FilterRule;
using Core::Models::FilterRuleConfig;
using GUI::Widgets::FilterRuleCells;

namespace {

// (type, op, field, value) of each condition, comparable and printable.
using ConditionTuple = std::tuple<int, int, std::string, std::string>;

// Enum members are cast to int so that whole vectors compare with one EXPECT_EQ and print a
// readable diff without printers for the enums; order is kept, so expected vectors must list
// conditions in the order the code under test emits them.
std::vector<ConditionTuple> tuples(const std::vector<FilterCondition>& conditions)
{
    std::vector<ConditionTuple> result;
    for (const FilterCondition& c : conditions)
        result.emplace_back(static_cast<int>(c.type), static_cast<int>(c.op), c.field, c.value);
    return result;
}

// Text is always read as hex, with or without a prefix, so "100" gives 0x100 = 256; outer spaces
// are trimmed and the prefix may be either case, while values past 32 bits, empty text, a bare
// prefix, a sign or an inner space all fail.
TEST(FiltersPanelRules, ParsesHexIdentifiersAsTyped)
{
    struct Case {
        const char* text;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"100", true, 0x100},
        {" 0x1ff ", true, 0x1FF},
        {"0X7FF", true, 0x7FF},
        {"1fffffff", true, 0x1FFFFFFF},
        {"FFFFFFFF", true, 0xFFFFFFFF},
        {"100000000", false, 0},  // does not fit 32 bits
        {"", false, 0},
        {"0x", false, 0},
        {"12g", false, 0},
        {"-5", false, 0},
        {"1 2", false, 0},
    };
    for (const Case& c : cases) {
        // The flag starts opposite to the expected result, so each case proves that parseHexValue
        // writes it rather than leaving it as it was.
        bool ok = !c.ok;
        const uint32_t value = GUI::Widgets::parseHexValue(QString::fromLatin1(c.text), &ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        // The returned value is only checked on success; what comes back on failure is left open.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// Digits and prefix are upper case with no zero padding: 511 gives "0X1FF" and zero gives "0X0",
// whatever the width of the identifier.
TEST(FiltersPanelRules, ShowsIdentifiersWithUpperCasePrefix)
{
    EXPECT_EQ(GUI::Widgets::identifierCellText(511), "0X1FF");
    EXPECT_EQ(GUI::Widgets::identifierCellText(0), "0X0");
    EXPECT_EQ(GUI::Widgets::identifierCellText(0x18FEF1AB), "0X18FEF1AB");
}

// Values are emitted in decimal (0x100 gives "256"); a range gives op 4 on the smaller bound and
// op 5 on the larger even when typed reversed, so "1FF-100" gives 256 then 511, and a bound equal
// on both sides still gives two conditions.
TEST(FiltersPanelRules, QuickIdTextBecomesDecimalConditions)
{
    struct Case {
        const char* text;
        std::vector<ConditionTuple> conditions;
    } cases[] = {
        {"100", {{0, 0, "messageId", "256"}}},
        {"1FF-100", {{0, 4, "messageId", "256"}, {0, 5, "messageId", "511"}}},
        {" 0x10 - 0x20 ", {{0, 4, "messageId", "16"}, {0, 5, "messageId", "32"}}},
        {"7ff-7ff", {{0, 4, "messageId", "2047"}, {0, 5, "messageId", "2047"}}},
        // A leading dash is no range: the whole text is read and fails.
        {"-100", {}},
        {"100-", {}},
        {"10-20-30", {}},
        {"zz", {}},
        {"", {}},
    };
    // Every failed parse yields no conditions at all, never a partial list.
    for (const Case& c : cases)
        EXPECT_EQ(tuples(GUI::Widgets::quickIdConditions(QString::fromLatin1(c.text))), c.conditions) << c.text;
}

// A rule comes back only when at least one condition is built: an unreadable id with a bus still
// gives a bus-only rule, while empty or unreadable text with no bus and no direction gives none.
TEST(FiltersPanelRules, QuickRuleOnlyWhenItTestsSomething)
{
    EXPECT_FALSE(GUI::Widgets::quickFilterRule("", "", "").has_value());
    EXPECT_FALSE(GUI::Widgets::quickFilterRule("nonsense", "", "").has_value());

    const auto busOnly = GUI::Widgets::quickFilterRule("-100", "LIN", "");
    ASSERT_TRUE(busOnly.has_value());
    EXPECT_EQ(tuples(busOnly->conditions), (std::vector<ConditionTuple>{{1, 0, "busType", "LIN"}}));

    // 0x123 becomes "291"; the id, bus and direction conditions appear in that order, with type 0,
    // 1 and 7.
    const auto all = GUI::Widgets::quickFilterRule("0x123", "CAN", "Tx");
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->id, "quick");
    EXPECT_EQ(all->name, "Quick Filter");
    EXPECT_TRUE(all->enabled);
    EXPECT_TRUE(all->requireAll);
    EXPECT_EQ(all->action, FilterAction::Pass);
    EXPECT_EQ(tuples(all->conditions), (std::vector<ConditionTuple>{{0, 0, "messageId", "291"},
                                                                     {1, 0, "busType", "CAN"},
                                                                     {7, 0, "direction", "Tx"}}));
}

// A record without a type set becomes a Pass rule, and one without a name gets "Rule <row+1>"; ids
// and priorities come from the row position, not from a count of enabled rows.
TEST(FiltersPanelRules, TableRecordsBecomeRulesByPosition)
{
    FilterRuleConfig block;
    block.type = "block";
    block.idMin = 0x100;
    block.idMax = 0x1FF;
    block.name = "Noise";
    FilterRuleConfig disabled;
    disabled.enabled = false;
    FilterRuleConfig unnamed;
    unnamed.idMin = 0x300;
    unnamed.idMax = 0x3FF;

    const std::vector<FilterRule> rules = GUI::Widgets::tableFilterRules({block, disabled, unnamed});
    // Three records give two rules because the disabled one is dropped.
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].id, "rule_0");
    EXPECT_EQ(rules[0].name, "Noise");
    EXPECT_EQ(rules[0].priority, 1);
    EXPECT_EQ(rules[0].action, FilterAction::Block);
    EXPECT_EQ(tuples(rules[0].conditions),
              (std::vector<ConditionTuple>{{0, 4, "messageId", "256"}, {0, 5, "messageId", "511"}}));
    // The disabled row keeps its place: the next rule is the third row.
    EXPECT_EQ(rules[1].id, "rule_2");
    EXPECT_EQ(rules[1].name, "Rule 3");
    EXPECT_EQ(rules[1].priority, 3);
    EXPECT_EQ(rules[1].action, FilterAction::Pass);
}

// The action is trimmed and compared without case, and only "block" blocks, so "drop" or an empty
// cell becomes "pass"; the name is trimmed, and the id comes from the index argument, here 4,
// giving "rule_4".
TEST(FiltersPanelRules, CellsReadBackAsRecords)
{
    struct Case {
        FilterRuleCells cells;
        const char* type;
        uint32_t idMin;
        uint32_t idMax;
        const char* name;
    } cases[] = {
        {{true, "Block", "0X100", "0X1FF", "Noise"}, "block", 0x100, 0x1FF, "Noise"},
        {{true, " BLOCK ", "100", "200", "  padded  "}, "block", 0x100, 0x200, "padded"},
        {{true, "Pass", "0x10", "0x20", ""}, "pass", 0x10, 0x20, ""},
        {{true, "drop", "0", "7FF", ""}, "pass", 0, 0x7FF, ""},
        {{true, "", "", "", ""}, "pass", 0, 0x7FF, ""},
        // Reversed ranges are put in order; cells that do not parse fall back to 0 and 0x7FF.
        {{true, "Pass", "7FF", "100", ""}, "pass", 0x100, 0x7FF, ""},
        {{true, "Pass", "abc-", "xyz", ""}, "pass", 0, 0x7FF, ""},
        {{true, "Pass", "900", "oops", ""}, "pass", 0x7FF, 0x900, ""},
    };
    for (const Case& c : cases) {
        // In the last case "900" parses and "oops" falls back to 0x7FF, so min 0x900 > max 0x7FF
        // and the pair is swapped to 0x7FF..0x900.
        const FilterRuleConfig record = GUI::Widgets::ruleRecordFromCells(c.cells, 4);
        // Action and ID Min text label each failure, since several cases share an expected type.
        const std::string label = c.cells.action.toStdString() + " " + c.cells.idMin.toStdString();
        EXPECT_EQ(record.type, c.type) << label;
        EXPECT_EQ(record.idMin, c.idMin) << label;
        EXPECT_EQ(record.idMax, c.idMax) << label;
        EXPECT_EQ(record.name, c.name) << label;
        EXPECT_EQ(record.id, "rule_4");
        EXPECT_TRUE(record.channels.isEmpty());
        EXPECT_TRUE(record.enabled);
    }
    // A default-constructed cells value is read back as disabled.
    FilterRuleCells unchecked;
    EXPECT_FALSE(GUI::Widgets::ruleRecordFromCells(unchecked, 0).enabled);
}

// The stored type is matched regardless of case ("BLOCK" is shown as "Block"), identifiers are
// shown as identifierCellText gives them, and the tick mirrors enabled.
TEST(FiltersPanelRules, RecordsShowInCellsAndReadBackUnchanged)
{
    FilterRuleConfig record;
    record.id = "rule_1";
    record.type = "BLOCK";
    record.idMin = 511;
    record.idMax = 0x18FEF100;
    record.name = "J1939";
    record.enabled = false;
    const FilterRuleCells cells = GUI::Widgets::cellsFromRuleRecord(record);
    EXPECT_EQ(cells.action, "Block");
    EXPECT_EQ(cells.idMin, "0X1FF");
    EXPECT_EQ(cells.idMax, "0X18FEF100");
    EXPECT_FALSE(cells.checked);

    // Reading the shown cells back gives the lowercased type and the same numbers, including an
    // extended identifier well above 0x7FF.
    const FilterRuleConfig back = GUI::Widgets::ruleRecordFromCells(cells, 1);
    EXPECT_EQ(back.type, "block");
    EXPECT_EQ(back.idMin, record.idMin);
    EXPECT_EQ(back.idMax, record.idMax);
    EXPECT_EQ(back.name, record.name);
    EXPECT_FALSE(back.enabled);
}

} // namespace
