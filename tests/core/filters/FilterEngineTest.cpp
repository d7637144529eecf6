/*
 * Exercises FilterEngine, which decides whether a bus message is shown by running it through
 * filter rules. A rule holds conditions joined by all or any, an enabled flag and a pass or block
 * action. The engine must be initialized before it accepts rules or filters, and it keeps counts
 * of messages, passes and rule evaluations. The helpers build messages, conditions and rules
 * compactly, and readyEngine returns an initialized engine. The tests cover condition parsing and
 * comparison, how rule sets combine, short-circuit evaluation, statistics, lifecycle log lines, a
 * one-time regex error report and concurrent calls.
 */
#include "core/filters/FilterEngine.h"

#include "infrastructure/events/EventBus.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

using Core::Bus::FrameId;
using Core::Bus::Message;
using Core::Bus::Protocol;
using Core::Managers::FilterAction;
using Core::Managers::FilterCondition;
using Core::Managers::FilterEngine;
using Core::Managers::FilterOperator;
using Core::Managers::FilterRule;
using Core::Managers::FilterType;
using TestSupport::LogCapture;
using Level = LogCapture::Level;

namespace {

// Identifiers above 0x7FF become extended frame ids, so 2047 is the largest standard id and 2048
// the smallest extended one. The Direction condition reads direction 0 as Rx and 1 as Tx.
Message frame(uint32_t id, size_t length = 8, Protocol protocol = Protocol::CAN, int32_t direction = 0)
{
    Message m(FrameId(id, id > 0x7FF), "F", static_cast<uint16_t>(length), protocol);
    m.direction = direction;
    return m;
}

FilterCondition condition(FilterType type, FilterOperator op, std::string value)
{
    return FilterCondition(type, op, "", std::move(value));
}

// Takes plain integers so that tests can pass type and operator codes outside the named
// enumerators.
FilterCondition condition(int type, int op, std::string value)
{
    return condition(static_cast<FilterType>(type), static_cast<FilterOperator>(op), std::move(value));
}

FilterRule rule(std::string id, FilterAction action, std::vector<FilterCondition> conditions,
                bool requireAll = true, bool enabled = true)
{
    FilterRule r(id, "Rule " + id);
    r.action = action;
    r.conditions = std::move(conditions);
    r.requireAll = requireAll;
    r.enabled = enabled;
    return r;
}

// Both bounds are inclusive, so setting low equal to high matches exactly one identifier.
FilterRule idRange(std::string id, FilterAction action, uint32_t low, uint32_t high)
{
    return rule(std::move(id), action,
                {condition(FilterType::MessageId, FilterOperator::GreaterOrEqual, std::to_string(low)),
                 condition(FilterType::MessageId, FilterOperator::LessOrEqual, std::to_string(high))});
}

// The initialize result is checked here, so every test that uses readyEngine also asserts that
// initialization succeeded.
std::unique_ptr<FilterEngine> readyEngine(std::shared_ptr<Infrastructure::Events::EventBus> bus = nullptr)
{
    auto engine = std::make_unique<FilterEngine>(std::move(bus));
    EXPECT_TRUE(engine->initialize());
    return engine;
}

class FilterEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestSupport::startLogInTemporaryFolder(); }
};

}  // namespace

// Each condition alone in a pass rule: the frame passes exactly when the condition holds.
TEST_F(FilterEngineTest, Conditions)
{
    const Message can100 = frame(0x100);
    const Message id2047 = frame(2047);
    const Message id2048 = frame(2048);
    const Message fd64 = frame(0x123, 64, Protocol::CAN_FD);
    const Message lin = frame(0x21, 2, Protocol::LIN);
    const Message j1939 = frame(0x18FEF100, 8, Protocol::J1939);
    const Message empty = frame(0x100, 0);
    const Message tx = frame(0x100, 8, Protocol::CAN, 1);

    // Bus type names are compared with case, and Regex must match the whole text. Type code 1
    // takes the string path, so operators 8 and 11 are reported as unsupported string operators,
    // while types 4, 5, 6 and 8 are refused for messages. DataLength reads base 10, so 0x8 becomes
    // 0, and it counts payload bytes, which is 64 for the FD frame. Always holds for any operator
    // and value. Direction compares Rx or Tx exactly.
    struct Case {
        FilterCondition condition;
        const Message* message;
        bool holds;
        std::string logged;  // a line that must appear, empty for none
    };
    using T = FilterType;
    using O = FilterOperator;
    // Message ids choose their base from the prefix: 0x or 0X means hex, and a leading 0 means
    // octal (04000 is 2048). Leading spaces, a sign and trailing text are accepted. -1 and
    // 0xFFFFFFFF parse but match nothing here. abc, the empty string and 4294967296 (one past the
    // 32-bit range) log a conversion error. The log messages show the operator codes: GreaterThan
    // is 2, Contains 6 and Regex 10.
    const Case cases[] = {
        {condition(T::MessageId, O::Equals, "0x7FF"), &id2047, true, ""},
        {condition(T::MessageId, O::Equals, "0X7ff"), &id2047, true, ""},
        {condition(T::MessageId, O::Equals, "2047"), &id2047, true, ""},
        {condition(T::MessageId, O::Equals, "04000"), &id2048, true, ""},  // octal
        {condition(T::MessageId, O::Equals, " 256 and more"), &can100, true, ""},
        {condition(T::MessageId, O::Equals, "+256"), &can100, true, ""},
        {condition(T::MessageId, O::Equals, "-1"), &can100, false, ""},
        {condition(T::MessageId, O::NotEquals, "256"), &can100, false, ""},
        {condition(T::MessageId, O::NotEquals, "257"), &can100, true, ""},
        {condition(T::MessageId, O::GreaterThan, "255"), &can100, true, ""},
        {condition(T::MessageId, O::GreaterThan, "256"), &can100, false, ""},
        {condition(T::MessageId, O::LessThan, "257"), &can100, true, ""},
        {condition(T::MessageId, O::LessThan, "256"), &can100, false, ""},
        {condition(T::MessageId, O::GreaterOrEqual, "256"), &can100, true, ""},
        {condition(T::MessageId, O::LessOrEqual, "255"), &can100, false, ""},
        {condition(T::MessageId, O::Equals, "0x18FEF100"), &j1939, true, ""},
        {condition(T::MessageId, O::Equals, "0xFFFFFFFF"), &can100, false, ""},
        {condition(T::MessageId, O::Equals, "abc"), &can100, false, "Error evaluating message ID condition: "},
        {condition(T::MessageId, O::Equals, ""), &can100, false, "Error evaluating message ID condition: "},
        {condition(T::MessageId, O::Equals, "4294967296"), &can100, false, "Error evaluating message ID condition: "},
        {condition(T::MessageId, O::Contains, "256"), &can100, false, "Unsupported number operator: 6"},
        {condition(T::MessageId, O::Regex, "256"), &can100, false, "Unsupported number operator: 10"},
        {condition(T::BusType, O::Equals, "CAN"), &can100, true, ""},
        {condition(T::BusType, O::Equals, "CAN"), &fd64, false, ""},
        {condition(T::BusType, O::Contains, "CAN"), &fd64, true, ""},
        {condition(T::BusType, O::Contains, "CAN"), &can100, true, ""},
        {condition(T::BusType, O::Contains, ""), &lin, true, ""},
        {condition(T::BusType, O::NotContains, "FD"), &fd64, false, ""},
        {condition(T::BusType, O::NotEquals, "LIN"), &can100, true, ""},
        {condition(T::BusType, O::Equals, "LIN"), &lin, true, ""},
        {condition(T::BusType, O::Equals, "J1939"), &j1939, true, ""},
        {condition(T::BusType, O::Equals, "can"), &can100, false, ""},
        {condition(T::BusType, O::Regex, "CAN.*"), &fd64, true, ""},
        {condition(T::BusType, O::Regex, "AN"), &can100, false, ""},  // a full match, not a search
        {condition(T::BusType, O::Regex, "CAN|LIN"), &can100, true, ""},  // the alternation is anchored whole
        {condition(T::BusType, O::Regex, "CAN|LIN"), &fd64, false, ""},
        {condition(T::BusType, O::Regex, "("), &can100, false, "Invalid regex pattern: ( - "},
        {condition(T::BusType, O::GreaterThan, "CAN"), &can100, false, "Unsupported string operator: 2"},
        {condition(8, 0, "CAN"), &can100, false, "Unsupported filter type for message: 8"},
        {condition(1, 8, "CAN"), &can100, false, "Unsupported string operator: 8"},
        {condition(1, 11, "CAN"), &can100, false, "Unsupported string operator: 11"},
        {condition(T::DataLength, O::Equals, "8"), &can100, true, ""},
        {condition(T::DataLength, O::Equals, "0x8"), &can100, false, ""},  // base 10: reads 0
        {condition(T::DataLength, O::Equals, "0x8"), &empty, true, ""},
        {condition(T::DataLength, O::GreaterThan, "8"), &fd64, true, ""},  // bytes, not the DLC code
        {condition(T::DataLength, O::Equals, "64"), &fd64, true, ""},
        {condition(T::DataLength, O::Equals, "x"), &can100, false, "Error evaluating data length condition: "},
        {condition(T::Always, O::Equals, ""), &lin, true, ""},
        {condition(T::Always, O::Regex, "("), &lin, true, ""},
        {condition(T::Direction, O::Equals, "Tx"), &tx, true, ""},
        {condition(T::Direction, O::Equals, "tx"), &tx, false, ""},
        {condition(T::Direction, O::Equals, "Rx"), &can100, true, ""},
        {condition(T::Direction, O::Equals, "Tx"), &can100, false, ""},
        {condition(T::Direction, O::Regex, "[RT]x"), &tx, true, ""},
        {condition(4, 0, "x"), &can100, false, "Unsupported filter type for message: 4"},
        {condition(5, 0, "x"), &can100, false, "Unsupported filter type for message: 5"},
        {condition(6, 0, "x"), &can100, false, "Unsupported filter type for message: 6"},
    };
    // A fresh LogCapture and engine for each case mean that a listed fragment must appear exactly
    // once for that case alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.condition.type)) + " " +
                     std::to_string(static_cast<int>(c.condition.op)) + " '" + c.condition.value + "'");
        LogCapture log;
        auto engine = readyEngine();
        // A lone pass rule turns the engine into a whitelist, so the result equals whether the
        // condition holds.
        ASSERT_TRUE(engine->addRule(rule("r", FilterAction::Pass, {c.condition})));
        EXPECT_EQ(engine->filterMessage(*c.message), c.holds);
        if (!c.logged.empty()) {
            EXPECT_EQ(log.countFragment(c.logged), 1u);
        }
    }
}

TEST_F(FilterEngineTest, RuleSets)
{
    // The ranges overlap: the block range 0x100..0x1FF contains the single pass id 0x150.
    const FilterRule blockRange = idRange("block", FilterAction::Block, 0x100, 0x1FF);
    const FilterRule passOne = idRange("pass", FilterAction::Pass, 0x150, 0x150);
    // This rule is disabled, so its condition is never used even though it would block.
    FilterRule disabledBlockAll = rule("off", FilterAction::Block, {condition(3, 0, "")}, true, false);
    const FilterRule passNoConditions = rule("none", FilterAction::Pass, {});
    const FilterRule anyOf = rule("any", FilterAction::Pass,
                                  {condition(FilterType::MessageId, FilterOperator::Equals, "0x10"),
                                   condition(FilterType::BusType, FilterOperator::Equals, "LIN")},
                                  false);
    // Code 5 is not a named action, and the engine treats any action other than Block as pass.
    FilterRule oddAction = idRange("odd", FilterAction::Pass, 0x300, 0x300);
    oddAction.action = static_cast<FilterAction>(5);  // anything but Block passes
    // This rule shares the id block with blockRange, so adding it replaces that rule. 0x150 then
    // shows and 0x350 is blocked.
    FilterRule replaced = idRange("block", FilterAction::Block, 0x300, 0x3FF);

    struct Case {
        std::string name;
        std::vector<FilterRule> rules;
        std::vector<std::pair<uint32_t, bool>> frames;  // identifier, shown
    };
    // With no enabled rules, every frame shows, and block rules hide what they match. Once any
    // pass rule exists, only frames that match a pass rule and no block rule show, which is why
    // 0x300 and 0x1FF are hidden next to passOne. A pass rule with no conditions matches nothing,
    // so it hides everything.
    const Case cases[] = {
        {"no rules", {}, {{0x100, true}, {0x7FF, true}}},
        {"only disabled rules", {disabledBlockAll}, {{0x100, true}}},
        {"a block range alone", {blockRange}, {{0x150, false}, {0x200, true}, {0xFF, true}}},
        {"block wins over pass, and pass rules whitelist", {blockRange, passOne},
         {{0x150, false}, {0x300, false}, {0x1FF, false}}},
        {"a pass rule", {passOne}, {{0x150, true}, {0x151, false}}},
        {"a pass rule without conditions drops everything", {passNoConditions}, {{0x100, false}}},
        {"any one condition", {anyOf}, {{0x10, true}, {0x11, false}}},
        {"an action other than block passes", {oddAction}, {{0x300, true}, {0x301, false}}},
        {"the later rule of one id replaces the earlier", {blockRange, replaced},
         {{0x150, true}, {0x350, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = readyEngine();
        for (const FilterRule& r : c.rules) ASSERT_TRUE(engine->addRule(r));
        for (const auto& [id, shown] : c.frames) {
            EXPECT_EQ(engine->filterMessage(frame(id)), shown) << std::hex << id;
        }
    }
}

TEST_F(FilterEngineTest, RequireAllStopsAtTheFirstFailingCondition)
{
    // The second condition would log its conversion error if it were evaluated.
    LogCapture log;
    auto engine = readyEngine();
    engine->addRule(rule("all", FilterAction::Pass,
                         {condition(FilterType::MessageId, FilterOperator::Equals, "1"),
                          condition(FilterType::MessageId, FilterOperator::Equals, "bad")}));
    engine->addRule(rule("any", FilterAction::Pass,
                         {condition(FilterType::MessageId, FilterOperator::Equals, "2"),
                          condition(FilterType::MessageId, FilterOperator::Equals, "bad")},
                         false));
    // For frame 3, the all rule stops after 1 fails and skips bad. The any rule tries 2 and then
    // bad, which logs once. No pass rule matched, so the frame is hidden.
    EXPECT_FALSE(engine->filterMessage(frame(3)));
    EXPECT_EQ(log.countFragment("Error evaluating message ID condition"), 1u);  // "any" tried both
    log.reset();
    // For frame 2, the all rule fails at 1 again. The any rule succeeds on its first condition and
    // stops, so nothing is logged.
    EXPECT_TRUE(engine->filterMessage(frame(2)));
    EXPECT_EQ(log.countFragment("Error evaluating message ID condition"), 0u);
}

TEST_F(FilterEngineTest, Statistics)
{
    auto engine = readyEngine();
    const auto before = engine->getStatistics();
    EXPECT_EQ(before.totalMessages, 0u);

    EXPECT_TRUE(engine->filterMessage(frame(0x100)));  // no rules: counted, no rule evaluated
    auto s = engine->getStatistics();
    EXPECT_EQ(s.totalMessages, 1u);
    EXPECT_EQ(s.passedMessages, 1u);
    EXPECT_EQ(s.rulesEvaluated, 0u);
    EXPECT_GE(s.lastUpdate, before.lastUpdate);

    engine->addRule(idRange("block", FilterAction::Block, 0x100, 0x1FF));
    engine->addRule(idRange("pass", FilterAction::Pass, 0x300, 0x300));
    // This rule is disabled and comes last, so it never adds to rulesEvaluated.
    engine->addRule(rule("off", FilterAction::Pass, {condition(3, 0, "")}, true, false));
    struct Step { uint32_t id; bool shown; uint32_t rulesAdded; };
    // rulesAdded is the number of enabled rules each frame was checked against, since evaluation
    // stops at the first matching rule. 0x400 runs through both rules without a match and is
    // hidden because a pass rule exists.
    const Step steps[] = {
        {0x150, false, 1},  // the block rule matched; the pass rule never looked at
        {0x300, true, 2},   // block rule, then pass rule
        {0x400, false, 2},
    };
    // The running totals start from the one frame filtered before any rules were added.
    uint32_t total = 1, passed = 1, rules = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.id);
        EXPECT_EQ(engine->filterMessage(frame(step.id)), step.shown);
        total += 1;
        passed += step.shown ? 1 : 0;
        rules += step.rulesAdded;
        s = engine->getStatistics();
        EXPECT_EQ(s.totalMessages, total);
        EXPECT_EQ(s.passedMessages, passed);
        EXPECT_EQ(s.rulesEvaluated, rules);
        EXPECT_GE(s.averageProcessingMs, 0.0);
    }

    // A second initialize keeps everything; refused calls count nothing.
    EXPECT_TRUE(engine->initialize());
    EXPECT_EQ(engine->getStatistics().totalMessages, total);
    // 0x150 is still blocked, which shows that the rules also survived the second initialize.
    EXPECT_FALSE(engine->filterMessage(frame(0x150)));
}

TEST_F(FilterEngineTest, LifecycleAndLogLines)
{
    auto bus = std::make_shared<Infrastructure::Events::EventBus>();
    LogCapture log;
    {
        // The engine is constructed but not initialized, so filtering and adding a rule both
        // return false and each logs the same error.
        FilterEngine engine(bus);
        EXPECT_TRUE(log.contains(Level::Debug, "FilterEngine constructor called"));

        EXPECT_FALSE(engine.filterMessage(frame(1)));
        EXPECT_FALSE(engine.addRule(idRange("r", FilterAction::Pass, 1, 1)));
        EXPECT_EQ(log.count("FilterEngine not initialized"), 2u);
        EXPECT_TRUE(log.contains(Level::Error, "FilterEngine not initialized"));
        engine.clearRules();  // works in any state
        EXPECT_TRUE(log.contains(Level::Info, "All filter rules cleared"));

        EXPECT_TRUE(engine.initialize());
        EXPECT_TRUE(log.contains(Level::Info, "FilterEngine initialized successfully"));
        // A second initialize only warns and still returns true.
        EXPECT_TRUE(engine.initialize());
        EXPECT_TRUE(log.contains(Level::Warning, "FilterEngine already initialized"));

        // A rule with an empty id is refused even after initialization.
        EXPECT_FALSE(engine.addRule(idRange("", FilterAction::Pass, 1, 1)));
        EXPECT_TRUE(log.contains(Level::Error, "Filter rule ID cannot be empty"));

        FilterRule quick = idRange("quick", FilterAction::Pass, 5, 5);
        quick.name = "Quick Filter";
        EXPECT_TRUE(engine.addRule(quick));
        // The event line appears only because an event bus was passed in, as the check below
        // without a bus shows.
        EXPECT_TRUE(log.contains(Level::Info, "Filter rule added: Quick Filter (ID: quick)"));
        EXPECT_TRUE(log.contains(Level::Debug, "Filter event: rule_added - quick - success"));
        EXPECT_TRUE(engine.filterMessage(frame(5)));
        engine.clearRules();
        // With the rules cleared there are no pass rules, so frame 6 shows again although it
        // matches none.
        EXPECT_TRUE(engine.filterMessage(frame(6)));
    }
    // Leaving the block destroys the initialized engine, which writes both the shutdown line and
    // the destructor line.
    EXPECT_TRUE(log.contains(Level::Info, "FilterEngine shutdown completed"));
    EXPECT_TRUE(log.contains(Level::Debug, "FilterEngine destructor called"));

    // Without an event bus no filter event is logged; never initialized, no shutdown line.
    log.reset();
    {
        auto engine = readyEngine();
        engine->addRule(idRange("x", FilterAction::Pass, 1, 1));
    }
    EXPECT_EQ(log.countFragment("Filter event:"), 0u);
    log.reset();
    { FilterEngine idle(nullptr); }
    EXPECT_FALSE(log.contains("FilterEngine shutdown completed"));
}

TEST_F(FilterEngineTest, InvalidPatternIsReportedOnceWhenTheRuleIsAdded)
{
    LogCapture log;
    auto engine = readyEngine();
    engine->addRule(rule("re", FilterAction::Pass, {condition(FilterType::BusType, FilterOperator::Regex, "(")}));
    // One hundred evaluations with the broken pattern still produce exactly one report, so the
    // error is not logged again for each message.
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(engine->filterMessage(frame(1)));
    EXPECT_EQ(log.countFragment("Invalid regex pattern: ( - "), 1u);
}

TEST_F(FilterEngineTest, CallsFromSeveralThreadsAreSerialised)
{
    auto engine = readyEngine();
    std::vector<std::thread> threads;
    // Four threads filter 500 frames each, while thread 0 clears and re-adds the block rule every
    // 50 frames. The total of 2000 shows that no filtered message was lost from the count.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&engine, t] {
            for (int i = 0; i < 500; ++i) {
                if (t == 0 && i % 50 == 0) {
                    engine->clearRules();
                    engine->addRule(idRange("block", FilterAction::Block, 0x100, 0x1FF));
                }
                engine->filterMessage(frame(static_cast<uint32_t>(i)));
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(engine->getStatistics().totalMessages, 2000u);
}
