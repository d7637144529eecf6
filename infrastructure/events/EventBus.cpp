#include "infrastructure/events/EventBus.h"

#include "infrastructure/logging/LogManager.h"

#include <algorithm>
#include <exception>
#include <unistd.h>

namespace Infrastructure::Events {

// The calls of handlers running on this thread, innermost first. Lets unsubscribe tell its own
// thread's calls (which must not be waited for) from other threads' calls.
struct EventBus::DeliveryFrame {
    const Subscription* subscription;
    const DeliveryFrame* outer;
};

namespace {
thread_local const void* t_innermostDelivery = nullptr;
} // namespace

// Marks one call of a handler as running for its whole duration, also when it throws.
class EventBus::CallGuard {
public:
    CallGuard(EventBus& bus, Subscription& subscription)
        : m_bus(bus), m_subscription(subscription),
          m_frame{&subscription, static_cast<const DeliveryFrame*>(t_innermostDelivery)}
    {
        t_innermostDelivery = &m_frame;
    }

    ~CallGuard()
    {
        t_innermostDelivery = m_frame.outer;
        if (m_subscription.inFlight.fetch_sub(1) == 1 && m_subscription.waiters.load() > 0) {
            std::lock_guard<std::mutex> lock(m_bus.m_retireMutex);
            m_bus.m_retireCondition.notify_all();
        }
    }

    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;

private:
    EventBus& m_bus;
    Subscription& m_subscription;
    DeliveryFrame m_frame;
};

EventBus::EventBus()
{
    LogManager::getInstance().info("EventBus initialized");
}

EventBus::~EventBus()
{
    waitForAsyncEvents();
    clear();
    LogManager::getInstance().info("EventBus destroyed");
}

void EventBus::publish(const Event& event)
{
    HandlerListPtr handlers;
    {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        const auto it = m_handlers.find(event.type());
        if (it == m_handlers.end()) {
            return;
        }
        handlers = it->second;
    }
    for (const auto& subscription : *handlers) {
        deliver(*subscription, event);
    }
}

void EventBus::deliver(Subscription& subscription, const Event& event)
{
    // Announce the call before looking at the flag; unsubscribe clears the flag before looking at
    // the count. Sequentially consistent order makes at least one side see the other.
    subscription.inFlight.fetch_add(1);
    CallGuard guard(*this, subscription);
    if (!subscription.active.load()) {
        return;
    }
    try {
        subscription.handler->handle(event);
    } catch (const std::exception& e) {
        LogManager::getInstance().error("Error handling event in handler " + subscription.handler->getId() + ": " +
                                        e.what());
    } catch (...) {
        LogManager::getInstance().error("Unknown error handling event in handler " +
                                        subscription.handler->getId());
    }
}

void EventBus::retire(Subscription& subscription)
{
    subscription.active.store(false);
    int ownCalls = 0;
    for (auto frame = static_cast<const DeliveryFrame*>(t_innermostDelivery); frame; frame = frame->outer) {
        if (frame->subscription == &subscription) {
            ++ownCalls;
        }
    }
    if (subscription.inFlight.load() <= ownCalls) {
        return;
    }
    subscription.waiters.fetch_add(1);
    {
        std::unique_lock<std::mutex> lock(m_retireMutex);
        // The timeout only guards against a missed wake-up; the condition is what counts.
        while (subscription.inFlight.load() > ownCalls) {
            m_retireCondition.wait_for(lock, std::chrono::milliseconds(1));
        }
    }
    subscription.waiters.fetch_sub(1);
}

bool EventBus::addHandler(const std::string& handlerId, std::type_index type, std::shared_ptr<IEventHandler> handler)
{
    auto subscription = std::make_shared<Subscription>(std::move(handler));
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    if (m_handlerTypes.count(handlerId) != 0) {
        return false;
    }
    auto updated = std::make_shared<HandlerList>();
    const auto it = m_handlers.find(type);
    if (it != m_handlers.end()) {
        updated->reserve(it->second->size() + 1);
        *updated = *it->second;
    }
    updated->push_back(std::move(subscription));
    m_handlers[type] = std::move(updated);
    m_handlerTypes.emplace(handlerId, type);
    return true;
}

std::string EventBus::generateHandlerId()
{
    const std::int32_t n = ++m_handlerCounter;
    return "handler_" + std::to_string(n) + "_" + std::to_string(static_cast<long long>(::gettid()));
}

bool EventBus::unsubscribe(const std::string& handlerId)
{
    if (handlerId.empty()) {
        return false;
    }
    std::shared_ptr<Subscription> removed;
    {
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        const auto typeIt = m_handlerTypes.find(handlerId);
        if (typeIt == m_handlerTypes.end()) {
            return false;
        }
        const auto listIt = m_handlers.find(typeIt->second);
        if (listIt == m_handlers.end()) {
            return false;
        }
        const HandlerList& current = *listIt->second;
        const auto found = std::find_if(current.begin(), current.end(), [&](const std::shared_ptr<Subscription>& s) {
            return s->handler->getId() == handlerId;
        });
        if (found == current.end()) {
            return false;
        }
        removed = *found;
        if (current.size() == 1) {
            m_handlers.erase(listIt);
        } else {
            auto updated = std::make_shared<HandlerList>();
            updated->reserve(current.size() - 1);
            for (const auto& s : current) {
                if (s != removed) {
                    updated->push_back(s);
                }
            }
            listIt->second = std::move(updated);
        }
        m_handlerTypes.erase(typeIt);
    }
    retire(*removed);
    LogManager::getInstance().debug("Unsubscribed handler: " + handlerId);
    return true;
}

void EventBus::clear()
{
    std::vector<HandlerListPtr> lists;
    std::size_t count = 0;
    {
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        lists.reserve(m_handlers.size());
        for (auto& entry : m_handlers) {
            count += entry.second->size();
            lists.push_back(std::move(entry.second));
        }
        m_handlers.clear();
        m_handlerTypes.clear();
    }
    for (const auto& list : lists) {
        for (const auto& subscription : *list) {
            retire(*subscription);
        }
    }
    LogManager::getInstance().info("Cleared " + std::to_string(count) + " event handlers");
}

void EventBus::waitForAsyncEvents()
{
    std::unique_lock<std::mutex> lock(m_asyncMutex);
    const bool drained = m_asyncCondition.wait_for(lock, std::chrono::milliseconds(1000),
                                                   [this] { return m_pendingAsyncEvents.load() == 0; });
    if (!drained) {
        const std::int32_t pending = m_pendingAsyncEvents.exchange(0);
        lock.unlock();
        LogManager::getInstance().warning("EventBus destruction timed out waiting for async events. Pending: " +
                                          std::to_string(pending));
    }
}

} // namespace Infrastructure::Events
