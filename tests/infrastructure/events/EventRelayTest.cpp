/*
 * Tests EventRelay, which runs calls posted from any thread on the receiver's thread through the
 * Qt event loop. The tests check thread and order of the posted calls, that a detached relay drops
 * calls, that a receiver may be deleted while a thread keeps publishing to a bus whose handler
 * posts through the relay, and that a long batch lets other queued events run between its calls.
 * TestSupport::coreApp() sets up the application each test needs, and processEventsUntil drives
 * the loop until a condition holds.
 */
#include "infrastructure/events/EventBus.h"
#include "infrastructure/events/EventRelay.h"
#include "support/CoreTestApp.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using Infrastructure::Events::EventBus;
using Infrastructure::Events::EventRelay;
using Infrastructure::Events::TypedEvent;

namespace {

struct Tick : TypedEvent<Tick> {
    explicit Tick(int n) : number(n) {}
    int number;
};

// A receiver whose state a late call would write after it was freed.
struct Receiver : QObject {
    // Written only by calls the relay runs on the receiver's thread.
    std::vector<int> received;
};

} // namespace

TEST(EventRelay, CallsFromAnotherThreadRunOnTheReceiverThreadInOrder)
{
    TestSupport::coreApp();
    Receiver receiver;
    auto relay = std::make_shared<EventRelay>(&receiver);
    const auto guiThread = std::this_thread::get_id();
    std::atomic<int> wrongThread{0};
    std::thread publisher([&] {
        for (int i = 1; i <= 500; ++i) {
            relay->post([&receiver, &wrongThread, guiThread, i] {
                if (std::this_thread::get_id() != guiThread)
                    ++wrongThread;
                receiver.received.push_back(i);
            });
        }
    });
    // Joined before any event is processed, so all 500 calls are queued before the first one runs.
    publisher.join();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return receiver.received.size() == 500; }));
    EXPECT_EQ(wrongThread.load(), 0);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(receiver.received[i], i + 1);
}

// The window's shape: an event-bus handler posts through the relay while a driver thread keeps
// publishing; the receiver detaches, unsubscribes and is destroyed in the middle of it.
TEST(EventRelay, DetachedReceiverIsDestroyedWhileAThreadKeepsPublishing)
{
    TestSupport::coreApp();
    auto bus = std::make_shared<EventBus>();
    auto* receiver = new Receiver;
    auto relay = std::make_shared<EventRelay>(receiver);
    const std::string handlerId = bus->generateHandlerId();
    // The handler keeps the relay alive through its shared_ptr copy and hands each call its own
    // copy of the tick number.
    bus->subscribe<Tick>(handlerId, [relay, receiver](const Tick& tick) {
        relay->post([receiver, n = tick.number] { receiver->received.push_back(n); });
    });

    std::atomic<bool> stop{false};
    std::atomic<int> published{0};
    std::thread publisher([&] {
        while (!stop.load()) {
            bus->publish(Tick(published.load() + 1));
            ++published;
        }
    });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return receiver->received.size() >= 200; }));

    // Detach first, then unsubscribe, then delete: calls still queued must not reach the freed
    // receiver.
    relay->detach();
    EXPECT_FALSE(relay->attached());
    bus->unsubscribe(handlerId);
    delete receiver; // pending calls go with it
    const int atDestruction = published.load();
    // Over 1000 further publishes the loop keeps running, giving any call queued before detach a
    // chance to run, which must not touch the freed receiver.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return published.load() > atDestruction + 1000; }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    stop = true;
    publisher.join();
}

TEST(EventRelay, PostAfterDetachDoesNothing)
{
    TestSupport::coreApp();
    Receiver receiver;
    EventRelay relay(&receiver);
    // Detached before posting, so the call is dropped and received stays empty.
    relay.detach();
    relay.post([&receiver] { receiver.received.push_back(1); });
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(receiver.received.empty());
}

TEST(EventRelay, ALongBatchGivesTheEventLoopTurnsAndKeepsItsOrder)
{
    TestSupport::coreApp();
    Receiver receiver;
    EventRelay relay(&receiver);
    const auto busy = [](std::chrono::microseconds length) {
        const auto end = std::chrono::steady_clock::now() + length;
        while (std::chrono::steady_clock::now() < end) {
        }
    };
    constexpr int kCalls = 400;
    relay.post([&] { receiver.received.push_back(0); });
    // Queued after the relay's wake-up, before the rest of the batch.
    std::size_t ranBeforeIt = kCalls;
    // ranBeforeIt starts at kCalls, so a queued event that never ran fails the checks below.
    QMetaObject::invokeMethod(&receiver, [&] { ranBeforeIt = receiver.received.size(); }, Qt::QueuedConnection);
    for (int i = 1; i < kCalls; ++i) {
        relay.post([&, i] {
            busy(std::chrono::microseconds(500));
            receiver.received.push_back(i);
        });
    }
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return receiver.received.size() == kCalls; }));
    // Above 0 shows the batch had started; below 400 shows the event ran before all 399 busy
    // calls, about 200 ms of work, had finished.
    EXPECT_GT(ranBeforeIt, 0u);
    EXPECT_LT(ranBeforeIt, static_cast<std::size_t>(kCalls)) << "the queued event waited for the whole batch";
    for (int i = 0; i < kCalls; ++i)
        ASSERT_EQ(i, receiver.received[static_cast<std::size_t>(i)]);
}
