/*
 * Single-threaded behavior of EventBus: delivery order and exact class matching, logging of
 * handler exceptions, refused subscriptions, the results of unsubscribe and clear, generated ids,
 * and what happens when a handler subscribes, unsubscribes or publishes while a delivery runs on
 * the same thread. Each test builds its own bus, and the LogCapture member collects log lines,
 * which tests reset right before the step they check. Handlers record into locals captured by
 * reference, and the expected call lists trace the order in which publish runs them, nested
 * deliveries included.
 */
#include "infrastructure/events/EventBus.h"
#include "infrastructure/events/Events.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Infrastructure::Events;
using Infrastructure::Logging::LogLevel;

namespace {

class EventBusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestSupport::startLogInTemporaryFolder(); }

    TestSupport::LogCapture log;
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();

    // The id is copied into the handler but calls is borrowed, so the vector must outlive the
    // subscription; the result is subscribe's own.
    bool subscribeRecorder(const std::string& id, std::vector<std::string>& calls)
    {
        return bus->subscribe<SystemStartedEvent>(id, [id, &calls](const SystemStartedEvent&) { calls.push_back(id); });
    }
};

// The kernel thread id of the caller, which generated handler ids end with.
std::string threadIdText()
{
    return std::to_string(static_cast<long long>(::gettid()));
}

TEST_F(EventBusTest, HandlersRunInSubscriptionOrderAndKeepItAfterRemoval)
{
    std::vector<std::string> calls;
    ASSERT_TRUE(subscribeRecorder("a", calls));
    ASSERT_TRUE(subscribeRecorder("b", calls));
    ASSERT_TRUE(subscribeRecorder("c", calls));

    bus->publish(SystemStartedEvent());
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c"}));

    // Removing the middle handler leaves the others in their original order.
    EXPECT_TRUE(bus->unsubscribe("b"));
    calls.clear();
    bus->publish(SystemStartedEvent());
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "c"}));

    // A re-subscribed id joins at the end.
    ASSERT_TRUE(subscribeRecorder("b", calls));
    calls.clear();
    bus->publish(SystemStartedEvent());
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "c", "b"}));
}

// A handler gets only events of the exact class it subscribed for; other classes on the same bus
// pass it by.
TEST_F(EventBusTest, DeliveryMatchesTheExactEventClass)
{
    int logEvents = 0;
    int started = 0;
    int stopping = 0;
    ASSERT_TRUE(bus->subscribe<LogEvent>("log", [&](const LogEvent& e) {
        ++logEvents;
        EXPECT_EQ(e.message, "text");
        EXPECT_EQ(e.level, LogLevel::Warning);
    }));
    ASSERT_TRUE(bus->subscribe<SystemStartedEvent>("started", [&](const SystemStartedEvent&) { ++started; }));
    ASSERT_TRUE(bus->subscribe<SystemShuttingDownEvent>("stopping", [&](const SystemShuttingDownEvent&) { ++stopping; }));

    bus->publish(SystemStartedEvent());
    EXPECT_EQ(started, 1);
    EXPECT_EQ(logEvents, 0);
    EXPECT_EQ(stopping, 0);

    bus->publish(LogEvent(LogLevel::Warning, "text", ""));
    EXPECT_EQ(logEvents, 1);
    EXPECT_EQ(started, 1);

    // The handler object itself ignores an event of another class.
    TypedEventHandler<SystemStartedEvent> handler("direct", [&](const SystemStartedEvent&) { ++started; });
    // Handing the object another class leaves started at 1, so handle() checks the class before
    // calling back.
    handler.handle(SystemShuttingDownEvent());
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(handler.canHandle(typeid(SystemStartedEvent)));
    EXPECT_FALSE(handler.canHandle(typeid(SystemShuttingDownEvent)));
    EXPECT_EQ(handler.getId(), "direct");
    EXPECT_EQ(handler.eventType(), std::type_index(typeid(SystemStartedEvent)));
}

TEST_F(EventBusTest, EventsReportTheirOwnClassAndCarryTheirFields)
{
    const BusStatusChangedEvent status("main", BusStatus::Idle, BusStatus::Receiving);
    const Event& asBase = status;
    // Through a base reference, type() and typeName() still report the derived class.
    EXPECT_EQ(asBase.type(), std::type_index(typeid(BusStatusChangedEvent)));
    EXPECT_EQ(asBase.typeName(), typeid(BusStatusChangedEvent).name());
    EXPECT_EQ(status.busId, "main");
    EXPECT_EQ(status.oldStatus, BusStatus::Idle);
    EXPECT_EQ(status.newStatus, BusStatus::Receiving);

    const MessageReceivedEvent message(0x1ABCDEF0u, {1, 2, 3}, "CAN");
    const MessageReceivedEvent copy = message;
    EXPECT_EQ(copy.messageId, 0x1ABCDEF0u);
    EXPECT_EQ(copy.data, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(copy.protocol, "CAN");
    // The copy keeps the original's timestamp instead of taking a new one.
    EXPECT_EQ(copy.timestamp, message.timestamp);
    EXPECT_LE(message.timestamp, std::chrono::steady_clock::now());

    // Pins the numeric values of two BusStatus members, so reordering the enum fails here.
    EXPECT_EQ(static_cast<int>(BusStatus::Idle), 0);
    EXPECT_EQ(static_cast<int>(BusStatus::Uninitialized), 4);
}

TEST_F(EventBusTest, HandlerExceptionsAreLoggedWithTheHandlerIdAndDeliveryGoesOn)
{
    struct Case {
        const char* name;
        std::function<void()> thrower;
        std::string expectedLine;
    };
    // A std::exception adds its what() text to the line; any other thrown type gets a generic line
    // without details.
    const std::vector<Case> cases = {
        {"standard exception", [] { throw std::runtime_error("x"); }, "Error handling event in handler thrower: x"},
        {"other type", [] { throw 42; }, "Unknown error handling event in handler thrower"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh bus per case, so "thrower" and "second" can be subscribed again.
        auto freshBus = std::make_shared<EventBus>();
        int secondCalls = 0;
        ASSERT_TRUE(freshBus->subscribe<ErrorEvent>("thrower", [&](const ErrorEvent&) { c.thrower(); }));
        ASSERT_TRUE(freshBus->subscribe<ErrorEvent>("second", [&](const ErrorEvent&) { ++secondCalls; }));
        log.reset();

        // The exception stays inside publish, and "second", subscribed after the thrower, is still
        // called.
        EXPECT_NO_THROW(freshBus->publish(ErrorEvent("failure", "BusCore", 7)));
        EXPECT_EQ(secondCalls, 1);
        EXPECT_TRUE(log.contains(LogLevel::Error, c.expectedLine)) << ::testing::PrintToString(log.texts());

        // The throwing handler stays subscribed and keeps getting events.
        EXPECT_NO_THROW(freshBus->publish(ErrorEvent("failure", "BusCore", 7)));
        EXPECT_EQ(secondCalls, 2);
    }
}

TEST_F(EventBusTest, RefusedSubscriptionsStoreNothing)
{
    int firstCalls = 0;
    ASSERT_TRUE(bus->subscribe<ErrorEvent>("taken", [&](const ErrorEvent&) { ++firstCalls; }));

    int refusedCalls = 0;
    struct Case {
        const char* name;
        std::string id;
        bool withCallback;
    };
    // "taken" belongs to an ErrorEvent handler, so ids are unique across event classes, not per
    // class.
    const std::vector<Case> cases = {
        {"empty id", "", true},
        {"empty callback", "fresh", false},
        {"id used by another class", "taken", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Left empty when withCallback is false, which must be refused like an empty id.
        std::function<void(const SystemStartedEvent&)> callback;
        if (c.withCallback) {
            callback = [&](const SystemStartedEvent&) { ++refusedCalls; };
        }
        EXPECT_FALSE(bus->subscribe<SystemStartedEvent>(c.id, callback));
    }
    // Same id on the same class is refused as well.
    EXPECT_FALSE(bus->subscribe<ErrorEvent>("taken", [&](const ErrorEvent&) { ++refusedCalls; }));

    // None of the refused callbacks runs, and firstCalls at 1 shows the original "taken" handler
    // was kept.
    bus->publish(SystemStartedEvent());
    bus->publish(ErrorEvent("e", "s", 1));
    EXPECT_EQ(refusedCalls, 0);
    EXPECT_EQ(firstCalls, 1);
    // "fresh" was never stored, so there is nothing to remove.
    EXPECT_FALSE(bus->unsubscribe("fresh"));
}

TEST_F(EventBusTest, UnsubscribeReportsWhetherItRemovedSomething)
{
    int calls = 0;
    ASSERT_TRUE(bus->subscribe<ErrorEvent>("only", [&](const ErrorEvent&) { ++calls; }));
    // Empty and unknown ids both give false rather than an error.
    EXPECT_FALSE(bus->unsubscribe(""));
    EXPECT_FALSE(bus->unsubscribe("unknown"));

    log.reset();
    EXPECT_TRUE(bus->unsubscribe("only"));
    // Success logs a debug line naming the id.
    EXPECT_TRUE(log.contains(LogLevel::Debug, "Unsubscribed handler: only"));
    bus->publish(ErrorEvent("e", "s", 1));
    EXPECT_EQ(calls, 0);
    // A second removal of the same id finds nothing.
    EXPECT_FALSE(bus->unsubscribe("only"));

    // The id is free again, also for another class.
    EXPECT_TRUE(bus->subscribe<LogEvent>("only", [&](const LogEvent&) { ++calls; }));
}

TEST_F(EventBusTest, PublishingWithoutHandlersLogsNothing)
{
    log.reset();
    bus->publish(SystemShuttingDownEvent());
    // Publishing to no handlers writes no log line at all.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(EventBusTest, GeneratedIdsCountPerBusAndNameTheCallingThread)
{
    // The counter starts at 1 on each bus; the id reads handler_<count>_<caller's thread id>.
    EXPECT_EQ(bus->generateHandlerId(), "handler_1_" + threadIdText());

    std::string fromOtherThread;
    std::string otherThreadId;
    std::thread([&] {
        fromOtherThread = bus->generateHandlerId();
        otherThreadId = threadIdText();
    }).join();
    // One counter is shared by all threads of a bus: the other thread got 2 and the main thread
    // then gets 3.
    EXPECT_EQ(fromOtherThread, "handler_2_" + otherThreadId);
    EXPECT_NE(otherThreadId, threadIdText());

    EXPECT_EQ(bus->generateHandlerId(), "handler_3_" + threadIdText());

    // A second bus counts on its own from 1.
    EventBus second;
    EXPECT_EQ(second.generateHandlerId(), "handler_1_" + threadIdText());
}

TEST_F(EventBusTest, HandlerRemovingItselfFinishesItsCallAndIsNotCalledAgain)
{
    std::vector<std::string> calls;
    // Unsubscribing itself returns true inside its own call and does not wait for that call, which
    // still reaches "self-after".
    ASSERT_TRUE(bus->subscribe<SystemStartedEvent>("self", [&](const SystemStartedEvent&) {
        calls.push_back("self-before");
        EXPECT_TRUE(bus->unsubscribe("self"));
        calls.push_back("self-after");
    }));
    ASSERT_TRUE(subscribeRecorder("next", calls));

    bus->publish(SystemStartedEvent());
    bus->publish(SystemStartedEvent());
    // The second publish runs only "next": the handler was removed after its first call.
    EXPECT_EQ(calls, (std::vector<std::string>{"self-before", "self-after", "next", "next"}));
}

TEST_F(EventBusTest, HandlerRemovedFromANestedDeliveryOnItsOwnThreadFinishesItsCall)
{
    // "outer" is running when a handler of a nested event removes it; waiting for outer's call
    // to end would wait for this very thread.
    std::vector<std::string> calls;
    ASSERT_TRUE(bus->subscribe<SystemStartedEvent>("outer", [&](const SystemStartedEvent&) {
        calls.push_back("outer-before");
        bus->publish(SystemShuttingDownEvent());
        calls.push_back("outer-after");
    }));
    ASSERT_TRUE(bus->subscribe<SystemShuttingDownEvent>("remover", [&](const SystemShuttingDownEvent&) {
        calls.push_back("remover");
        EXPECT_TRUE(bus->unsubscribe("outer"));
    }));

    bus->publish(SystemStartedEvent());
    bus->publish(SystemStartedEvent());
    // The second publish finds no SystemStartedEvent handler left, so the list is unchanged.
    EXPECT_EQ(calls, (std::vector<std::string>{"outer-before", "remover", "outer-after"}));
}

// The innermost call removes the handler while depth minus one of its calls are still open on this
// thread's stack.
TEST_F(EventBusTest, HandlerRemovingItselfDeepInNestedDeliveriesFinishesEveryCall)
{
    // Calls of the handler are running on this thread at every level, shallow and very deep.
    for (const int depth : {2, 70, 150}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        int level = 0;
        int finished = 0;
        int calls = 0;
        ASSERT_TRUE(bus->subscribe<SystemStartedEvent>("nest", [&](const SystemStartedEvent&) {
            ++calls;
            if (++level < depth) {
                bus->publish(SystemStartedEvent());
            } else {
                EXPECT_TRUE(bus->unsubscribe("nest"));
            }
            --level;
            ++finished;
        }));
        // With depth 2, call one publishes, call two unsubscribes, both then finish; the second
        // publish finds nothing, so calls and finished stay at depth.
        bus->publish(SystemStartedEvent());
        bus->publish(SystemStartedEvent());
        EXPECT_EQ(calls, depth);
        EXPECT_EQ(finished, depth);
    }
}

TEST_F(EventBusTest, HandlerRemovedEarlierInTheSameDeliveryIsNotCalled)
{
    // A subscriber may go away right after its unsubscribe returns, whichever thread asked.
    std::vector<std::string> calls;
    ASSERT_TRUE(bus->subscribe<SystemStartedEvent>("first", [&](const SystemStartedEvent&) {
        calls.push_back("first");
        // "second" is later in the list being delivered, yet once removed it is skipped in that
        // same delivery.
        bus->unsubscribe("second");
    }));
    ASSERT_TRUE(subscribeRecorder("second", calls));
    ASSERT_TRUE(subscribeRecorder("third", calls));

    bus->publish(SystemStartedEvent());
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
}

TEST_F(EventBusTest, HandlerAddedDuringADeliveryStartsWithTheNextEvent)
{
    std::vector<std::string> calls;
    ASSERT_TRUE(bus->subscribe<SystemStartedEvent>("adder", [&](const SystemStartedEvent&) {
        calls.push_back("adder");
        // On the second delivery this subscribe is refused, as "late" is already taken, so only
        // one "late" handler is ever stored.
        bus->subscribe<SystemStartedEvent>("late", [&](const SystemStartedEvent&) { calls.push_back("late"); });
    }));
    bus->publish(SystemStartedEvent());
    EXPECT_EQ(calls, (std::vector<std::string>{"adder"}));
    bus->publish(SystemStartedEvent());
    EXPECT_EQ(calls, (std::vector<std::string>{"adder", "adder", "late"}));
}

TEST_F(EventBusTest, NestedPublishCompletesDepthFirst)
{
    std::vector<std::string> calls;
    ASSERT_TRUE(bus->subscribe<SystemStartedEvent>("outer-1", [&](const SystemStartedEvent&) {
        calls.push_back("outer-1 begin");
        bus->publish(ErrorEvent("nested", "test", 1));
        calls.push_back("outer-1 end");
    }));
    ASSERT_TRUE(bus->subscribe<SystemStartedEvent>("outer-2", [&](const SystemStartedEvent&) { calls.push_back("outer-2"); }));
    ASSERT_TRUE(bus->subscribe<ErrorEvent>("inner-1", [&](const ErrorEvent&) { calls.push_back("inner-1"); }));
    ASSERT_TRUE(bus->subscribe<ErrorEvent>("inner-2", [&](const ErrorEvent&) { calls.push_back("inner-2"); }));

    bus->publish(SystemStartedEvent());
    // The nested ErrorEvent is delivered to all its handlers before outer-1 resumes, and outer-2
    // runs only afterward.
    EXPECT_EQ(calls, (std::vector<std::string>{"outer-1 begin", "inner-1", "inner-2", "outer-1 end", "outer-2"}));
}

TEST_F(EventBusTest, LogLinesOfTheBusMayBePublishedOnTheSameBus)
{
    // The application turns every log line into a LogEvent on the bus; the bus's own lines
    // (here: from unsubscribe and from a throwing handler) must not meet a held lock.
    std::vector<std::string> logged;
    // Every log line is republished as a LogEvent on the same bus.
    LogManager::getInstance().setLogCallback([&](LogLevel level, const std::string& text) {
        bus->publish(LogEvent(level, text, ""));
    });
    // Resets the callback when the test leaves, even through a failed ASSERT, so no later log line
    // publishes to this freed bus.
    struct RestoreCallback {
        ~RestoreCallback() { LogManager::getInstance().setLogCallback(nullptr); }
    } restore;
    ASSERT_TRUE(bus->subscribe<LogEvent>("logs", [&](const LogEvent& e) { logged.push_back(e.message); }));
    ASSERT_TRUE(bus->subscribe<ErrorEvent>("thrower", [&](const ErrorEvent&) { throw std::runtime_error("boom"); }));
    ASSERT_TRUE(bus->subscribe<ErrorEvent>("gone", [&](const ErrorEvent&) {}));

    bus->publish(ErrorEvent("e", "s", 1));
    EXPECT_TRUE(bus->unsubscribe("gone"));
    // Exactly these two lines, in this order: the thrower's error during publish, then the
    // unsubscribe line.
    EXPECT_EQ(logged, (std::vector<std::string>{"Error handling event in handler thrower: boom",
                                                "Unsubscribed handler: gone"}));
}

TEST_F(EventBusTest, ClearAndDestructionReportTheHandlerCount)
{
    auto freshBus = std::make_shared<EventBus>();
    log.reset();
    freshBus->clear();
    // Clearing an empty bus still logs, with a count of 0.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"Cleared 0 event handlers"}));

    int calls = 0;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(freshBus->subscribe<ErrorEvent>("h" + std::to_string(i), [&](const ErrorEvent&) { ++calls; }));
    }
    log.reset();
    const auto started = std::chrono::steady_clock::now();
    freshBus.reset();
    // Destroying a bus with no running calls must not wait; 500 ms is a generous limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    // Destruction clears the five handlers first and then logs its own line.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"Cleared 5 event handlers", "EventBus destroyed"}));
}

TEST_F(EventBusTest, ClearRemovesEveryHandlerAndFreesTheirIds)
{
    int calls = 0;
    ASSERT_TRUE(bus->subscribe<ErrorEvent>("a", [&](const ErrorEvent&) { ++calls; }));
    ASSERT_TRUE(bus->subscribe<LogEvent>("b", [&](const LogEvent&) { ++calls; }));
    bus->clear();
    bus->publish(ErrorEvent("e", "s", 1));
    bus->publish(LogEvent(LogLevel::Info, "m", ""));
    EXPECT_EQ(calls, 0);
    // Cleared handlers can no longer be removed, and their ids are free for any class.
    EXPECT_FALSE(bus->unsubscribe("a"));
    EXPECT_TRUE(bus->subscribe<LogEvent>("a", [&](const LogEvent&) { ++calls; }));
}

TEST_F(EventBusTest, HandlerIsReleasedOnceUnsubscribed)
{
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    ASSERT_TRUE(bus->subscribe<ErrorEvent>("holder", [token](const ErrorEvent&) {}));
    token.reset();
    // The stored handler still holds its copy of token after the test let go of its own.
    EXPECT_FALSE(watch.expired());
    EXPECT_TRUE(bus->unsubscribe("holder"));
    // Unsubscribing drops the stored callable at once, releasing its last copy of token.
    EXPECT_TRUE(watch.expired());
}

} // namespace
