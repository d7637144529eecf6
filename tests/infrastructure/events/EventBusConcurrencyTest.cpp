/*
 * Stress tests for EventBus under concurrency: several threads publish ErrorEvents through the
 * Publishers helper while other threads subscribe, unsubscribe, clear or ask for ids. The tests
 * check that a handler left subscribed sees every completed publish, that unsubscribe and clear
 * return only after calls running on other threads have ended, that a handler may remove itself
 * while others publish without a deadlock, and that ids asked for at the same time never repeat.
 * Each test gets a fresh bus from the fixture, and a Publishers object must be stopped or
 * destroyed before anything its threads touch goes away.
 */
#include "infrastructure/events/EventBus.h"
#include "infrastructure/events/Events.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Infrastructure::Events;

namespace {

class EventBusConcurrencyTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, before the first fixture and its bus are built.
    static void SetUpTestSuite() { TestSupport::startLogInTemporaryFolder(); }

    // A new bus per test, so no handler or id of an earlier test is left on it.
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
};

// Publishes ErrorEvents from several threads until told to stop.
class Publishers {
public:
    // All threads start at once; each publishes and counts until m_stop is set, so published()
    // keeps rising while the test works.
    Publishers(EventBus& bus, int threads)
    {
        for (int t = 0; t < threads; ++t) {
            m_threads.emplace_back([this, &bus] {
                // The counter is bumped only after publish returns, so it counts completed
                // deliveries, never one still in progress.
                while (!m_stop.load()) {
                    bus.publish(ErrorEvent("frame", "test", 0));
                    m_published.fetch_add(1);
                }
            });
        }
    }
    // Joining here keeps any thread from outliving the captured this or the referenced bus, even
    // when an ASSERT ends the test early.
    ~Publishers() { stop(); }

    // After the joins no publish is in flight, so the returned count is final; a second call finds
    // no joinable thread and returns the same count.
    std::int64_t stop()
    {
        m_stop.store(true);
        for (auto& thread : m_threads) {
            if (thread.joinable()) {
                thread.join();
            }
        }
        return m_published.load();
    }

    std::int64_t published() const { return m_published.load(); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<std::int64_t> m_published{0};
    std::vector<std::thread> m_threads;
};

// Four publishers and two churner threads run together; the stable handler must be called exactly
// once per counted publish, and every churn step must succeed.
TEST_F(EventBusConcurrencyTest, PublishersAndSubscriptionChurnLoseNoEventOfAStableHandler)
{
    std::atomic<std::int64_t> stableCalls{0};
    ASSERT_TRUE(bus->subscribe<ErrorEvent>("stable", [&](const ErrorEvent&) { stableCalls.fetch_add(1); }));

    std::atomic<std::int64_t> churnCalls{0};
    std::atomic<bool> stopChurn{false};
    std::atomic<int> failedChurnSteps{0};
    std::vector<std::thread> churners;
    {
        Publishers publishers(*bus, 4);
        for (int c = 0; c < 2; ++c) {
            churners.emplace_back([&] {
                while (!stopChurn.load()) {
                    // Two fresh ids per step, one on ErrorEvent beside the stable handler and one
                    // on another class, so churn changes both the list being delivered and a
                    // different one.
                    const std::string id = bus->generateHandlerId();
                    const std::string other = bus->generateHandlerId();
                    bool ok = bus->subscribe<ErrorEvent>(id, [&](const ErrorEvent&) { churnCalls.fetch_add(1); });
                    ok = bus->subscribe<LogEvent>(other, [](const LogEvent&) {}) && ok;
                    // Each call comes before the && ok, so every call still runs after an earlier
                    // one in the same step failed.
                    ok = bus->unsubscribe(id) && ok;
                    ok = bus->unsubscribe(other) && ok;
                    if (!ok) {
                        failedChurnSteps.fetch_add(1);
                    }
                }
            });
        }
        // Polling every 1 ms until 20000 publishes have completed makes the churn overlap a real
        // amount of traffic.
        while (publishers.published() < 20000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Churners stop first, so publishing goes on for the whole churn period.
        stopChurn.store(true);
        for (auto& thread : churners) {
            thread.join();
        }
        const std::int64_t published = publishers.stop();
        // Compared only once stop() has joined the publishers, when each counted publish has
        // already reached the stable handler.
        EXPECT_EQ(stableCalls.load(), published);
    }
    // Read after the Publishers scope, when every thread has been joined.
    EXPECT_EQ(failedChurnSteps.load(), 0);
}

// A subscriber that frees itself right after unsubscribing, as the workspace's components do.
// Its handler uses the object (caught by the sanitizers once freed) and also reports, through
// state that outlives the object, any call still running after unsubscribe returned.
class SelfDestroyingSubscriber {
public:
    // Kept alive by the handler's copy of the shared_ptr, so the gone flag stays readable after
    // the subscriber is freed; lateCalls refers to the test's counter, which outlives every
    // subscriber.
    struct Shared {
        explicit Shared(std::atomic<int>& counter) : lateCalls(counter) {}
        std::atomic<bool> gone{false};
        std::atomic<int>& lateCalls;
    };

    SelfDestroyingSubscriber(EventBus& bus, std::atomic<int>& lateCalls)
        : m_bus(bus), m_shared(std::make_shared<Shared>(lateCalls)), m_id(bus.generateHandlerId())
    {
        // gone is checked before and after onError: a call starting after unsubscribe returned, or
        // one still running past that point, both count as late.
        m_bus.subscribe<ErrorEvent>(m_id, [this, shared = m_shared](const ErrorEvent& e) {
            if (shared->gone.load()) {
                shared->lateCalls.fetch_add(1);
                return;
            }
            onError(e);
            if (shared->gone.load()) {
                shared->lateCalls.fetch_add(1);
            }
        });
    }

    // gone is set only once unsubscribe has returned, so a handler that sees it true was still
    // running after that return.
    void unsubscribe()
    {
        m_bus.unsubscribe(m_id);
        m_shared->gone.store(true);
    }

    bool hasReceived() const { return m_received.load() > 0; }

private:
    void onError(const ErrorEvent& e)
    {
        // Stay in the call a while so that unsubscribe usually meets a call in progress.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
        while (std::chrono::steady_clock::now() < until) {
            // Writes a member on every spin, so a call that reached a freed object would keep
            // touching its memory.
            m_scratch.fetch_add(e.code + 1, std::memory_order_relaxed);
        }
        m_received.fetch_add(1);
    }

    EventBus& m_bus;
    std::shared_ptr<Shared> m_shared;
    std::string m_id;
    std::atomic<int> m_received{0};
    std::atomic<long> m_scratch{0};
};

// Three publishers run while 300 subscribers in turn are created, wait for a first call,
// unsubscribe and are destroyed at once; no call may run after an unsubscribe returned.
TEST_F(EventBusConcurrencyTest, SubscriberFreedRightAfterUnsubscribeIsNeverCalled)
{
    std::atomic<int> lateCalls{0};
    Publishers publishers(*bus, 3);
    for (int round = 0; round < 300; ++round) {
        auto subscriber = std::make_unique<SelfDestroyingSubscriber>(*bus, lateCalls);
        // Waiting for a first call means events are flowing, so unsubscribe often meets a call in
        // progress.
        while (!subscriber->hasReceived()) {
            std::this_thread::yield();
        }
        subscriber->unsubscribe();
        subscriber.reset();
    }
    publishers.stop();
    EXPECT_EQ(lateCalls.load(), 0);
}

TEST_F(EventBusConcurrencyTest, HandlersRemovingThemselvesWhileOthersPublishDoNotDeadlock)
{
    Publishers publishers(*bus, 3);
    for (int round = 0; round < 200; ++round) {
        const std::string id = bus->generateHandlerId();
        std::atomic<int> callsAfterRemoval{0};
        std::atomic<bool> removed{false};
        // id is copied into the handler and everything else is borrowed from this round's locals,
        // which the next round replaces.
        ASSERT_TRUE(bus->subscribe<ErrorEvent>(id, [&, id](const ErrorEvent&) {
            if (removed.load()) {
                callsAfterRemoval.fetch_add(1);
                return;
            }
            // Several threads may get here at once; only one removal succeeds, and each
            // returns without waiting for the others' calls of this same handler forever.
            if (bus->unsubscribe(id)) {
                removed.store(true);
            }
        }));
        // Only the one call whose unsubscribe returned true sets removed, so this loop ends once
        // the handler is off the bus.
        while (!removed.load()) {
            std::this_thread::yield();
        }
        // Every call still holding a reference to the captured locals has ended by now:
        // the removing call waited for the calls on other threads.
        EXPECT_EQ(callsAfterRemoval.load(), 0);
    }
}

// clear() must wait like unsubscribe: the flag is set false and freed right after clear returns,
// so a call that sees false, or runs after the reset, is a late one.
TEST_F(EventBusConcurrencyTest, ClearWaitsForCallsRunningOnOtherThreads)
{
    std::atomic<int> lateCalls{0};
    Publishers publishers(*bus, 3);
    for (int round = 0; round < 100; ++round) {
        auto alive = std::make_unique<std::atomic<bool>>(true);
        std::atomic<bool>* flag = alive.get();
        std::atomic<int> received{0};
        // The flag is captured as a raw pointer, so a call after alive.reset() would read freed
        // memory.
        ASSERT_TRUE(bus->subscribe<ErrorEvent>("h" + std::to_string(round), [flag, &lateCalls, &received](const ErrorEvent&) {
            if (!flag->load()) {
                lateCalls.fetch_add(1);
            }
            received.fetch_add(1);
        }));
        while (received.load() == 0) {
            std::this_thread::yield();
        }
        bus->clear();
        flag->store(false);
        alive.reset();
    }
    publishers.stop();
    EXPECT_EQ(lateCalls.load(), 0);
}

// Unsubscribing on one thread waits for the call running on another, however deeply that call
// is nested in deliveries on its thread (shallow calls and very deep ones are kept apart).
TEST_F(EventBusConcurrencyTest, UnsubscribeWaitsForACallRunningAtAnyNestingDepth)
{
    // With depth 1 the blocking call runs directly under the outer publish; with 3, 70 and 150 it
    // sits under 2, 69 and 149 nested publishes.
    for (const int depth : {1, 3, 70, 150}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        std::atomic<bool> running{false};
        std::atomic<bool> release{false};
        std::atomic<bool> finished{false};
        // Only the publisher thread touches level, since every nested publish runs on the thread
        // that made it.
        int level = 0;
        ASSERT_TRUE(bus->subscribe<ErrorEvent>("deep", [&](const ErrorEvent&) {
            if (++level < depth) {
                bus->publish(ErrorEvent("nested", "test", level));
            } else {
                running.store(true);
                // The 10 s limit keeps a broken unsubscribe from hanging the test; release
                // normally ends the wait long before.
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!release.load() && std::chrono::steady_clock::now() < giveUp) {
                    std::this_thread::yield();
                }
                finished.store(true);
            }
            --level;
        }));
        std::thread publisher([&] { bus->publish(ErrorEvent("outer", "test", 0)); });
        while (!running.load()) {
            std::this_thread::yield();
        }
        std::atomic<bool> removed{false};
        bool finishedWhenRemoved = false;
        std::thread remover([&] {
            EXPECT_TRUE(bus->unsubscribe("deep"));
            finishedWhenRemoved = finished.load();
            removed.store(true);
        });
        // For these 30 ms unsubscribe must still be blocked on the innermost call.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(removed.load());
        release.store(true);
        remover.join();
        publisher.join();
        // finished was read the moment unsubscribe returned, so true shows it waited for the
        // innermost call to end.
        EXPECT_TRUE(finishedWhenRemoved);
    }
}

TEST_F(EventBusConcurrencyTest, IdsStayUniqueWhenManyThreadsAskAtOnce)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 500;
    std::vector<std::vector<std::string>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                ids[t].push_back(bus->generateHandlerId());
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // 8 threads times 500 ids gives 4000 numbers counted from 1; index 0 stays unused and each
    // number in 1..4000 must appear exactly once.
    std::vector<bool> seen(kThreads * kPerThread + 1, false);
    for (const auto& list : ids) {
        for (const auto& id : list) {
            const auto first = id.find('_');
            const auto second = id.find('_', first + 1);
            // The number sits between the first two underscores: for "handler_12_345", first is 7,
            // second is 10, and substr(8, 2) yields "12".
            const int n = std::stoi(id.substr(first + 1, second - first - 1));
            ASSERT_GE(n, 1);
            ASSERT_LE(n, kThreads * kPerThread);
            EXPECT_FALSE(seen[n]) << id;
            seen[n] = true;
        }
    }
}

} // namespace
