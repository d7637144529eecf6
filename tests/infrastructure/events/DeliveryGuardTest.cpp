#include "infrastructure/events/DeliveryGuard.h"
#include "infrastructure/events/EventBus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using Infrastructure::Events::DeliveryGuard;
using Infrastructure::Events::EventBus;
using Infrastructure::Events::TypedEvent;

namespace {

struct Sample : TypedEvent<Sample> {
    explicit Sample(int n) : number(n) {}
    int number;
};

// A page's shape: the handler writes into the receiver on the publisher's thread (as a page's
// delivery reads its flags and posts to its queue); a write after the receiver is freed shows
// under AddressSanitizer, an unordered one under ThreadSanitizer.
struct GuardedReceiver {
    std::atomic<int> seenOnPublisher{0};
    std::mutex mutex;
    std::vector<int> values;

    void take(int value)
    {
        ++seenOnPublisher;
        std::lock_guard<std::mutex> lock(mutex);
        values.push_back(value);
    }
};

// The receiver subscribed the way the pages do: the handler holds the guard, not the receiver.
struct Subscribed {
    Subscribed(const std::shared_ptr<EventBus>& eventBus) : bus(eventBus)
    {
        id = bus->generateHandlerId();
        auto shared = guard;
        bus->subscribe<Sample>(id, [shared](const Sample& s) {
            shared->deliver([&s](GuardedReceiver& r) { r.take(s.number); });
        });
    }
    ~Subscribed()
    {
        guard->detach();
        bus->unsubscribe(id);
    }

    std::shared_ptr<EventBus> bus;
    GuardedReceiver receiver;
    std::shared_ptr<DeliveryGuard<GuardedReceiver>> guard = std::make_shared<DeliveryGuard<GuardedReceiver>>(&receiver);
    std::string id;
};

} // namespace

TEST(DeliveryGuard, DeliversWhileAttachedAndNothingAfterDetach)
{
    int calls = 0;
    DeliveryGuard<int> guard(&calls);
    EXPECT_TRUE(guard.attached());
    EXPECT_TRUE(guard.deliver([](int& c) { ++c; }));
    guard.detach();
    EXPECT_FALSE(guard.attached());
    EXPECT_FALSE(guard.deliver([](int& c) { ++c; }));
    EXPECT_EQ(calls, 1);
}

// Receivers are destroyed one after another while a thread publishes without pause; a delivery
// that reached a freed receiver shows under AddressSanitizer, an unordered one under
// ThreadSanitizer.
TEST(DeliveryGuard, ReceiverDestroyedWhileAThreadKeepsPublishing)
{
    auto bus = std::make_shared<EventBus>();
    std::atomic<bool> stop{false};
    std::atomic<int> published{0};
    std::thread publisher([&] {
        int n = 0;
        while (!stop.load()) {
            bus->publish(Sample(++n));
            published.store(n);
        }
    });
    for (int round = 0; round < 50; ++round) {
        auto page = std::make_unique<Subscribed>(bus);
        const int before = published.load();
        while (published.load() < before + 20 && page->receiver.seenOnPublisher.load() < 5)
            std::this_thread::yield();
        page.reset();
    }
    stop.store(true);
    publisher.join();
}
