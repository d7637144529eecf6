/*
 * Tests OrchestrationEngine, which reacts to frame events and signal events published on an
 * EventBus once it is started. For each event that matches a rule, it sends the rule's action
 * frame through the platform. The fixture wires a fresh EventBus to a RecordingPlatform that
 * records each send. Sends and log lines are checked right after publish, so the engine acts
 * within the publish call. The file also tests the static matching helpers, the RuleLogThrottle
 * that limits each rule to one action line per second, and destroying engines while other threads
 * publish.
 */
#include "core/hardware/FrameEvents.h"
#include "core/hardware/RxSignalEvent.h"
#include "core/scripting/OrchestrationEngine.h"
#include "core/scripting/PlatformApi.h"
#include "core/scripting/RuleLogThrottle.h"
#include "drivers/interface/CANMessage.h"
#include "infrastructure/events/EventBus.h"
#include "support/LogCapture.h"
#include "support/RecordingPlatform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <limits>
#include <thread>

using Core::Scripting::OrchestrationEngine;
using Core::Scripting::OrchestrationRule;
using Core::Scripting::PlatformApi;
using Core::Scripting::RuleLogThrottle;
using Infrastructure::Events::EventBus;
using Level = Infrastructure::Logging::LogLevel;
using TestSupport::RecordingPlatform;

namespace {

// Builds a frame-triggered rule whose action defaults to CAN1, id 0x124 and data {1, 2}. Its
// byte-test fields keep their defaults, and the firing tests show that these impose no byte test.
OrchestrationRule frameRule(std::string name, std::string bus, uint32_t id, std::string actionChannel = "CAN1",
                            uint32_t actionId = 0x124, std::vector<uint8_t> actionData = {1, 2})
{
    OrchestrationRule rule;
    rule.name = std::move(name);
    rule.triggerChannel = std::move(bus);
    rule.triggerId = id;
    rule.actionChannel = std::move(actionChannel);
    rule.actionId = actionId;
    rule.actionData = std::move(actionData);
    return rule;
}

// Members are initialized in declaration order, so bus and platform exist before the engine that
// takes them.
class OrchestrationEngineTest : public ::testing::Test {
protected:
    // Setting tx marks the frame as an echo of this side's own transmission.
    void publish(const std::string& busText, uint8_t channel, uint32_t id, std::vector<uint8_t> data = {},
                 bool tx = false)
    {
        auto frame = std::make_shared<Drivers::CANMessage>(id, channel, data, false);
        frame->isTx = tx;
        bus->publish(Core::Hardware::RxFrameEvent(busText, channel, frame));
    }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    std::shared_ptr<RecordingPlatform> platform = std::make_shared<RecordingPlatform>();
    OrchestrationEngine engine{bus, platform};
};

} // namespace

// Bus text must match exactly. A byteIndex of -1 skips the byte test. Otherwise the index must lie
// inside the data and (data[index] & mask) must equal value. For example 0x1F & 0xF0 gives 0x10
// and matches, while 0x20 & 0xF0 gives 0x20 and does not.
TEST(OrchestrationRuleMatching, FrameRulesTestBusIdentifierAndMaskedByte)
{
    struct Case {
        const char* what;
        std::string ruleBus;
        int byteIndex;
        uint8_t mask;
        uint8_t value;
        std::string frameBus;
        uint32_t frameId;
        std::vector<uint8_t> data;
        bool matches;
    };
    const Case cases[] = {
        {"no byte test", "CAN", -1, 0xFF, 0, "CAN", 0x123, {}, true},
        {"other bus", "CAN", -1, 0xFF, 0, "LIN", 0x123, {}, false},
        {"bus text is case-sensitive", "can", -1, 0xFF, 0, "CAN", 0x123, {}, false},
        {"empty bus text", "CAN", -1, 0xFF, 0, "", 0x123, {}, false},
        {"other identifier", "CAN", -1, 0xFF, 0, "CAN", 0x124, {}, false},
        {"masked byte equal", "CAN", 0, 0xF0, 0x10, "CAN", 0x123, {0x1F}, true},
        {"masked byte differs", "CAN", 0, 0xF0, 0x10, "CAN", 0x123, {0x20}, false},
        {"empty data never matches a byte test", "CAN", 0, 0x00, 0x00, "CAN", 0x123, {}, false},
        {"index at the data length", "CAN", 2, 0xFF, 0, "CAN", 0x123, {0, 0}, false},
        {"last byte", "CAN", 1, 0xFF, 0x7E, "CAN", 0x123, {0, 0x7E}, true},
        {"value outside the mask never matches", "CAN", 0, 0x0F, 0x10, "CAN", 0x123, {0x10}, false},
        {"LIN rule", "LIN", -1, 0xFF, 0, "LIN", 0x123, {}, true},
    };
    for (const Case& c : cases) {
        OrchestrationRule rule = frameRule("R", c.ruleBus, 0x123);
        rule.byteIndex = c.byteIndex;
        rule.byteMask = c.mask;
        rule.byteValue = c.value;
        Drivers::CANMessage frame(c.frameId, 0, c.data, false);
        EXPECT_EQ(OrchestrationEngine::frameRuleMatches(rule, c.frameBus, frame), c.matches) << c.what;
    }
    // A rule with a signal name is a signal rule, whatever its frame fields say.
    OrchestrationRule signalRule = frameRule("R", "CAN", 0x123);
    signalRule.signalName = "EngineRPM";
    EXPECT_FALSE(OrchestrationEngine::frameRuleMatches(signalRule, "CAN", Drivers::CANMessage(0x123, 0, {}, false)));
}

// The table fixes the codes as 0 ==, 1 !=, 2 >, 3 <, 4 >=, 5 <=. Any other code, such as 6 or -1,
// never holds.
TEST(OrchestrationRuleMatching, SignalComparisonsOnDoublesWithNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int op;
        double value;
        double threshold;
        bool holds;
    };
    const Case cases[] = {
        {0, 3000, 3000, true},   {0, 3000.5, 3000, false}, {1, 3000, 3000, false}, {1, 1, 3000, true},
        {2, 3000.5, 3000, true}, {2, 4000, 3000, true},    {2, 3000, 3000, false}, {3, 2999, 3000, true},
        {3, 3000, 3000, false},  {4, 3000, 3000, true},    {4, 2999, 3000, false}, {5, 3000, 3000, true},
        {5, 3001, 3000, false},  {6, 3000, 3000, false},   {-1, 3000, 3000, false},
        // Not a number on either side: only "!=" holds.
        {0, nan, 3000, false},   {1, nan, 3000, true},     {2, nan, 3000, false},  {3, nan, 3000, false},
        {4, nan, 3000, false},   {5, nan, 3000, false},    {1, 3000, nan, true},   {4, 3000, nan, false},
        {0, nan, nan, false},    {1, nan, nan, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OrchestrationEngine::signalComparisonHolds(c.op, c.value, c.threshold), c.holds)
            << "op " << c.op << " value " << c.value << " threshold " << c.threshold;

    OrchestrationRule rule;
    rule.signalName = "EngineRPM";
    rule.op = 2;
    rule.threshold = 3000;
    // Signal names match exactly: other case, a name qualified by its message, and an empty rule
    // name all fail.
    EXPECT_TRUE(OrchestrationEngine::signalRuleMatches(rule, "EngineRPM", 3000.5));
    EXPECT_FALSE(OrchestrationEngine::signalRuleMatches(rule, "enginerpm", 3000.5));
    EXPECT_FALSE(OrchestrationEngine::signalRuleMatches(rule, "Engine.EngineRPM", 3000.5));
    rule.signalName.clear();
    EXPECT_FALSE(OrchestrationEngine::signalRuleMatches(rule, "", 3000.5));
}

// Only the two CAN frames with id 0x123 fire, on channels 0 and 1. The LIN frame, the Tx echo, the
// other id and the null frame do nothing. The log shows identifiers in decimal, so 291 is 0x123
// and 292 is 0x124.
TEST_F(OrchestrationEngineTest, FrameRuleFiresOnEveryChannelOfItsBusAndLogsEachAction)
{
    engine.addRule(frameRule("R1", "CAN", 0x123));
    engine.start();
    TestSupport::LogCapture log;
    publish("CAN", 0, 0x123);
    publish("CAN", 1, 0x123);
    publish("LIN", 0, 0x123);
    publish("CAN", 0, 0x123, {}, true); // our own transmission echoed
    publish("CAN", 0, 0x122);
    // An event carrying no frame must be ignored without a crash.
    bus->publish(Core::Hardware::RxFrameEvent("CAN", 0, nullptr));

    const auto sent = platform->sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].channel, "CAN1");
    EXPECT_EQ(sent[0].id, 0x124u);
    EXPECT_EQ(sent[0].data, (std::vector<uint8_t>{1, 2}));
    EXPECT_FALSE(sent[0].extended);
    EXPECT_EQ(engine.firedCount(), 2u);
    // The second action of the rule within a second is counted, not logged.
    EXPECT_EQ(log.texts(Level::Info),
              std::vector<std::string>{"[orch] rule 'R1' CAN id=291 \u2192 CAN1 id=292 OK"});
}

// For EngineRPM, 3000.5 and 4000 pass "> 3000", but 3000, NaN and the wrongly named signals do
// not. A NaN Temp fires only rule op1, so 0x401 is sent. Values are logged with six decimals.
TEST_F(OrchestrationEngineTest, SignalRulesFireOnEveryValueThatCompares)
{
    OrchestrationRule above = frameRule("above", "", 0, "CAN1", 0x300);
    above.signalName = "EngineRPM";
    above.op = 2;
    above.threshold = 3000;
    engine.addRule(above);
    // One rule per comparison on another signal: a NaN fires only "!=".
    for (int op = 0; op <= 5; ++op) {
        OrchestrationRule rule = frameRule("op" + std::to_string(op), "", 0, "CAN2", 0x400 + op);
        rule.signalName = "Temp";
        rule.op = op;
        engine.addRule(rule);
    }
    engine.start();
    TestSupport::LogCapture log;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& [name, value] : std::vector<std::pair<std::string, double>>{
             {"EngineRPM", 3000.5}, {"EngineRPM", 4000}, {"EngineRPM", 3000}, {"enginerpm", 5000},
             {"Engine.EngineRPM", 5000}, {"EngineRPM", nan}, {"Temp", nan}}) {
        // The bus and message name are filled in, but matching goes by signal name alone.
        Core::Hardware::RxSignalEvent event;
        event.bus = "CAN";
        event.messageName = "Engine";
        event.signalName = name;
        event.value = value;
        bus->publish(event);
    }
    std::vector<uint32_t> sentIds;
    for (const auto& s : platform->sent())
        sentIds.push_back(s.id);
    EXPECT_EQ(sentIds, (std::vector<uint32_t>{0x300, 0x300, 0x401}));
    EXPECT_EQ(engine.firedCount(), 3u);
    EXPECT_EQ(log.texts(Level::Info),
              (std::vector<std::string>{"[orch] rule 'above' sig EngineRPM=3000.500000 \u2192 CAN1 id=768 OK",
                                        "[orch] rule 'op1' sig Temp=nan \u2192 CAN2 id=1025 OK"}));

    // The value keeps its point in a locale that writes numbers with a comma.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) {
        OrchestrationRule rule = above;
        rule.name = "german";
        engine.addRule(rule);
        Core::Hardware::RxSignalEvent event;
        event.signalName = "EngineRPM";
        event.value = 3100.25;
        bus->publish(event);
        std::setlocale(LC_NUMERIC, "C");
        EXPECT_TRUE(log.contains(Level::Info, "[orch] rule 'german' sig EngineRPM=3100.250000 \u2192 CAN1 id=768 OK"));
    }

    // Once stopped, the engine ignores events, so the count of sends stays the same.
    engine.stop();
    Core::Hardware::RxSignalEvent late;
    late.signalName = "EngineRPM";
    late.value = 9000;
    const size_t before = platform->sent().size();
    bus->publish(late);
    EXPECT_EQ(platform->sent().size(), before);
}

// An identifier above 0x7FF, such as 0x18FF0001, is sent as extended. An unknown or empty channel
// still reaches the platform but logs TXFAIL. Data too long for a frame is reported once, when the
// rule is added, and the action is never attempted.
TEST_F(OrchestrationEngineTest, ActionsLogOkOrTxfailAndOnlyAcceptedOnesCount)
{
    struct Case {
        std::string name;
        std::string channel;
        uint32_t actionId;
        size_t dataBytes;
        bool reachesSend; // the platform operations are asked at all
        const char* line;  // at the firing; null: none
    };
    const Case cases[] = {
        {"ok", "CAN2", 0x7FF, 8, true, "[orch] rule 'ok' CAN id=16 \u2192 CAN2 id=2047 OK"},
        {"ext", "CAN1", 0x18FF0001, 0, true, "[orch] rule 'ext' CAN id=16 \u2192 CAN1 id=419364865 OK"},
        {"badChannel", "CANX", 0x200, 2, true, "[orch] rule 'badChannel' CAN id=16 \u2192 CANX id=512 TXFAIL"},
        // Longer than a frame carries: never sent, neither cut (300 would wrap to 44 bytes) nor
        // failed again at each firing; said once, when the rule is added.
        {"nine", "CAN1", 0x201, 9, false, nullptr},
        {"300", "LIN1", 0x202, 300, false, nullptr},
        {"", "", 0, 0, true, "[orch] rule '' CAN id=16 \u2192  id=0 TXFAIL"},
    };
    // The capture is created before the rules are added so the warnings about oversized data are
    // recorded.
    TestSupport::LogCapture added;
    for (const Case& c : cases)
        engine.addRule(frameRule(c.name, "CAN", 0x10, c.channel, c.actionId, std::vector<uint8_t>(c.dataBytes, 0x5A)));
    EXPECT_EQ(added.texts(Level::Warning),
              (std::vector<std::string>{"[orch] rule 'nine' never fires: its 9 data bytes do not fit one frame on CAN1",
                                        "[orch] rule '300' never fires: its 300 data bytes do not fit one frame on LIN1"}));
    engine.start();
    TestSupport::LogCapture log;
    publish("CAN", 0, 0x10);

    std::vector<std::string> expectedLines;
    std::vector<std::string> expectedSends;
    for (const Case& c : cases) {
        if (c.line != nullptr)
            expectedLines.push_back(c.line);
        if (c.reachesSend)
            expectedSends.push_back(c.channel);
    }
    // Every matching rule fires, in list order, each with its own line; the rules that do not fit
    // say nothing more.
    EXPECT_EQ(log.texts(Level::Info), expectedLines);
    EXPECT_TRUE(log.texts(Level::Warning).empty());
    std::vector<std::string> sends;
    for (const auto& s : platform->sent())
        sends.push_back(s.channel);
    EXPECT_EQ(sends, expectedSends);
    // Only accepted actions count, so "ok" and "ext" give 2.
    EXPECT_EQ(engine.firedCount(), 2u);
    // Sends happen in rule order and the oversized rules never reach the platform, so index 1 is
    // the "ext" action.
    EXPECT_TRUE(platform->sent()[1].extended);
}

TEST_F(OrchestrationEngineTest, StartsOnceStopsQuietlyAndEditsRulesByIndex)
{
    // An engine without a bus does not start, and stopping it does nothing.
    OrchestrationEngine busless(nullptr, platform);
    TestSupport::LogCapture log;
    busless.start();
    EXPECT_FALSE(busless.isRunning());
    busless.stop();

    engine.addRule(frameRule("R1", "CAN", 1));
    engine.addRule(frameRule("R2", "CAN", 2));
    engine.addRule(frameRule("R3", "CAN", 3));
    engine.stop();
    EXPECT_FALSE(engine.isRunning());
    // A second start neither logs again nor subscribes again, so one event gives one send.
    engine.start();
    engine.start();
    EXPECT_TRUE(engine.isRunning());
    EXPECT_EQ(log.count("OrchestrationEngine started, rules=3"), 1u);
    EXPECT_EQ(log.texts(Level::Info).size(), 1u);
    publish("CAN", 0, 1);
    EXPECT_EQ(platform->sent().size(), 1u); // one subscription, one action

    // Indices outside the list are ignored. Removing index 1 takes out R2, so an id of 2 no longer
    // fires until R4 is added.
    engine.removeRule(-1);
    engine.removeRule(3);
    EXPECT_EQ(engine.ruleCount(), 3);
    engine.removeRule(1);
    ASSERT_EQ(engine.ruleCount(), 2);
    EXPECT_EQ(engine.rules()[1].name, "R3");
    publish("CAN", 0, 2);
    EXPECT_EQ(platform->sent().size(), 1u);
    // Rules added while running take part at the next event.
    engine.addRule(frameRule("R4", "CAN", 2));
    publish("CAN", 0, 2);
    EXPECT_EQ(platform->sent().size(), 2u);

    engine.stop();
    EXPECT_FALSE(engine.isRunning());
    publish("CAN", 0, 1);
    EXPECT_EQ(platform->sent().size(), 2u);
    EXPECT_EQ(engine.firedCount(), 2u);
}

// Each of the three rules matches all 100 events. firedCount is 200 because only "fast" and
// "removed" succeed, and the 100 actions of "failing" go to CANX and end in TXFAIL.
TEST_F(OrchestrationEngineTest, ARuleAtBusSpeedLogsOneLineAndCountsTheRest)
{
    engine.addRule(frameRule("fast", "CAN", 0x10));
    engine.addRule(frameRule("failing", "CAN", 0x10, "CANX"));
    engine.addRule(frameRule("removed", "CAN", 0x10));
    engine.start();
    TestSupport::LogCapture log;
    for (int i = 0; i < 100; ++i)
        publish("CAN", 0, 0x10);
    EXPECT_EQ(engine.firedCount(), 200u);
    EXPECT_EQ(log.countFragment("[orch] rule 'fast'"), 1u);
    EXPECT_EQ(log.countFragment("[orch] rule 'failing'"), 1u);

    // What was held back is said when the rule goes or the engine stops.
    engine.removeRule(2);
    EXPECT_TRUE(log.contains(Level::Info, "[orch] rule 'removed' (99 more since the previous line: 99 OK, 0 TXFAIL)"));
    engine.stop();
    EXPECT_TRUE(log.contains(Level::Info, "[orch] rule 'fast' (99 more since the previous line: 99 OK, 0 TXFAIL)"));
    EXPECT_TRUE(
        log.contains(Level::Info, "[orch] rule 'failing' (99 more since the previous line: 0 OK, 99 TXFAIL)"));
    // The log has three first lines plus three held-back summaries, one for the removal and two at
    // stop.
    EXPECT_EQ(log.texts(Level::Info).size(), 6u);
}

// admit returns an empty string to log a plain line, nullopt to hold the action back, or a suffix
// with the held-back counts. A line is allowed again once a full second has passed since the
// rule's last line. For example, rule 1 logs at 0 ms, holds at 10 and 999 ms, and at exactly 1000
// ms logs with "2 more: 1 OK, 1 TXFAIL".
TEST(RuleLogThrottle, OneLinePerRulePerSecondWithTheHeldBackCount)
{
    using namespace std::chrono_literals;
    const RuleLogThrottle::Clock::time_point t0{};
    struct Step {
        uint64_t rule;
        bool ok;
        std::chrono::milliseconds at;
        std::optional<std::string> result;
    };
    const Step steps[] = {
        {1, true, 0ms, ""},
        {1, true, 10ms, std::nullopt},
        {2, false, 20ms, ""}, // another rule has its own second
        {1, false, 999ms, std::nullopt},
        {1, true, 1000ms, " (2 more since the previous line: 1 OK, 1 TXFAIL)"},
        {1, true, 1500ms, std::nullopt},
        {1, true, 3000ms, " (1 more since the previous line: 1 OK, 0 TXFAIL)"},
        {1, true, 5000ms, ""},
        {2, false, 5000ms, ""},
    };
    RuleLogThrottle throttle;
    for (const Step& s : steps)
        EXPECT_EQ(throttle.admit(s.rule, s.ok, t0 + s.at), s.result) << "rule " << s.rule << " at " << s.at.count();

    // Within a second of the 5000 ms lines, these three actions are held: one failure for rule 1
    // and two OK for rule 2.
    throttle.admit(1, false, t0 + 5100ms);
    throttle.admit(2, true, t0 + 5100ms);
    throttle.admit(2, true, t0 + 5200ms);
    // release returns the held counts and clears them, so a second release reports 0.
    const RuleLogThrottle::Counts one = throttle.release(1);
    EXPECT_EQ(one.ok, 0u);
    EXPECT_EQ(one.failed, 1u);
    EXPECT_EQ(throttle.release(1).total(), 0u);
    // A released rule starts afresh.
    EXPECT_EQ(throttle.admit(1, true, t0 + 5300ms), std::optional<std::string>(""));
    // Rule 1 holds nothing after its fresh line, so only rule 2, with its two held OK actions, is
    // listed.
    const auto rest = throttle.releaseAll();
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].first, 2u);
    EXPECT_EQ(rest[0].second.ok, 2u);
}

// The engine goes while driver threads publish matching frames: no trigger may run on the
// destroyed engine (ThreadSanitizer and AddressSanitizer builds run this).
TEST(OrchestrationEngineLifetime, DestroyedWhileFramesArePublished)
{
    auto bus = std::make_shared<EventBus>();
    auto platform = std::make_shared<RecordingPlatform>();
    std::atomic<bool> done{false};
    std::vector<std::thread> publishers;
    // Three threads publish matching frames on channels 0 to 2 until done is set. They capture bus
    // and done by reference, so those must outlive the threads.
    for (uint8_t channel = 0; channel < 3; ++channel) {
        publishers.emplace_back([&bus, &done, channel] {
            auto frame = std::make_shared<Drivers::CANMessage>(0x10, channel, std::vector<uint8_t>{0x1F}, false);
            while (!done.load())
                bus->publish(Core::Hardware::RxFrameEvent("CAN", channel, frame));
        });
    }
    // The last round waits for a trigger before the engine goes, so the test shows the engines
    // really ran while frames arrived, however the threads were scheduled.
    constexpr int kRounds = 50;
    for (int round = 0; round < kRounds; ++round) {
        auto engine = std::make_shared<OrchestrationEngine>(bus, platform);
        OrchestrationRule rule = frameRule("R" + std::to_string(round), "CAN", 0x10, "CAN1", 0x11, {});
        // 0x1F & 0xF0 gives 0x10, so every published frame passes the byte test.
        rule.byteIndex = 0;
        rule.byteMask = 0xF0;
        rule.byteValue = 0x10;
        engine->addRule(rule);
        engine->start();
        std::this_thread::yield();
        if (round == kRounds - 1) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (platform->sent().empty() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Even rounds stop the engine before dropping it. Odd rounds, including the last one,
        // destroy the engine while it is running.
        if (round % 2 == 0)
            engine->stop();
        // Dropping the only reference destroys the engine while publishers may be delivering to
        // it.
        engine.reset();
    }
    // done is set only after every engine is gone, and joining the threads ends all publishing
    // before the check.
    done = true;
    for (auto& t : publishers)
        t.join();
    // At least one recorded send shows that the engines really fired during the run.
    EXPECT_FALSE(platform->sent().empty());
}
