#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <typeindex>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Infrastructure::Events {

// Base of every event. Events are plain copyable values built on the publisher's stack; handlers
// that act on another thread copy them.
class Event {
public:
    Event() : timestamp(std::chrono::steady_clock::now()) {}
    Event(const Event&) = default;
    Event& operator=(const Event&) = default;
    Event(Event&&) = default;
    Event& operator=(Event&&) = default;
    virtual ~Event() = default;

    virtual std::string typeName() const = 0;
    virtual std::type_index type() const = 0;

    std::chrono::steady_clock::time_point timestamp;

protected:
    // For events that already know when they happened: reading the clock costs as much as the
    // rest of a delivery on some virtual machines, and received frames come by the hundred thousand.
    explicit Event(std::chrono::steady_clock::time_point at) : timestamp(at) {}
};

// Every event class T derives from TypedEvent<T>, so an event's type is its most-derived class.
template <typename T>
class TypedEvent : public Event {
public:
    TypedEvent() = default;

    std::string typeName() const override { return typeid(T).name(); }
    std::type_index type() const override { return std::type_index(typeid(T)); }

protected:
    explicit TypedEvent(std::chrono::steady_clock::time_point at) : Event(at) {}
};

// One subscription.
class IEventHandler {
public:
    virtual ~IEventHandler() = default;
    virtual std::string getId() const = 0;
    virtual std::type_index eventType() const = 0;
    virtual void handle(const Event& event) = 0;
    virtual bool canHandle(const std::type_info& type) const = 0;
};

template <typename T>
class TypedEventHandler : public IEventHandler {
public:
    TypedEventHandler(std::string id, std::function<void(const T&)> callback)
        : m_id(std::move(id)), m_callback(std::move(callback))
    {
    }

    std::string getId() const override { return m_id; }
    std::type_index eventType() const override { return std::type_index(typeid(T)); }
    bool canHandle(const std::type_info& type) const override { return type == typeid(T); }

    void handle(const Event& event) override
    {
        // Delivery matches the exact class; an event of another class is ignored. The dynamic
        // type is read directly rather than through type(), a second virtual call per handler.
        if (typeid(event) == typeid(T)) {
            m_callback(static_cast<const T&>(event));
        }
    }

private:
    std::string m_id;
    std::function<void(const T&)> m_callback;
};

// In-process publish/subscribe. Handlers run synchronously on the publisher's thread, in
// subscription order, with no lock of the bus held, so they may publish, subscribe and
// unsubscribe themselves; nested deliveries run depth first.
//
// Each event class has an immutable handler list that subscribe and unsubscribe replace as a
// whole (copy on write); publish only takes a reference to the current list, so it allocates
// nothing. Once unsubscribe (or clear) has returned, the handler is never called again: calls of
// it already running on other threads are waited for, while calls on the unsubscribing thread
// itself (a handler removing itself, or removed by a handler it published to) finish normally.
class EventBus {
public:
    EventBus();
    ~EventBus();

    EventBus(const EventBus&) = delete;
    EventBus& operator=(const EventBus&) = delete;

    void publish(const Event& event);

    template <typename T>
    bool subscribe(const std::string& handlerId, std::function<void(const T&)> callback)
    {
        static_assert(std::is_base_of<Event, T>::value, "events derive from Event");
        if (handlerId.empty() || !callback) {
            return false;
        }
        return addHandler(handlerId, std::type_index(typeid(T)),
                          std::make_shared<TypedEventHandler<T>>(handlerId, std::move(callback)));
    }

    std::string generateHandlerId();
    bool unsubscribe(const std::string& handlerId);
    void clear();
    void waitForAsyncEvents();

private:
    struct Subscription {
        explicit Subscription(std::shared_ptr<IEventHandler> h) : handler(std::move(h)) {}
        const std::shared_ptr<IEventHandler> handler;
        std::atomic<bool> active{true};
        std::atomic<int> inFlight{0};
        std::atomic<int> waiters{0};
    };
    using HandlerList = std::vector<std::shared_ptr<Subscription>>;
    using HandlerListPtr = std::shared_ptr<const HandlerList>;

    struct DeliveryFrame;
    class CallGuard;

    bool addHandler(const std::string& handlerId, std::type_index type, std::shared_ptr<IEventHandler> handler);
    void deliver(Subscription& subscription, const Event& event);
    void retire(Subscription& subscription);

    std::shared_mutex m_mutex;
    std::unordered_map<std::type_index, HandlerListPtr> m_handlers;
    std::unordered_map<std::string, std::type_index> m_handlerTypes;
    std::atomic<std::int32_t> m_handlerCounter{0};
    std::atomic<std::int32_t> m_pendingAsyncEvents{0};
    std::mutex m_asyncMutex;
    std::condition_variable m_asyncCondition;

    // Unsubscribers waiting for running calls to end.
    std::mutex m_retireMutex;
    std::condition_variable m_retireCondition;
};

} // namespace Infrastructure::Events
