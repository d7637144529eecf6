#include "infrastructure/events/EventBus.h"

#include "infrastructure/logging/LogManager.h"

#include <algorithm>
#include <exception>

#include <unistd.h>
#ifdef __linux__
#include <linux/membarrier.h>
#include <sys/syscall.h>
#endif

namespace Infrastructure::Events {

// The calls of handlers running on this thread, innermost first, for the calls that are counted
// in their subscription (see deliverCounted). Lets unsubscribe tell its own thread's calls (which
// must not be waited for) from other threads' calls.
struct EventBus::DeliveryFrame {
    const Subscription* subscription;
    const DeliveryFrame* outer;
};

namespace {

thread_local const void* t_innermostDelivery = nullptr;

// The subscriptions whose handlers one thread is calling right now, one slot per nesting level.
// Only the thread itself writes its slots; unsubscribe reads every thread's. Marking a call in a
// slot of the caller's own costs no locked instruction, which a shared counter per subscription
// would cost twice per handler and frame.
constexpr int kTrackedLevels = 64;

struct ThreadCalls {
    std::atomic<const void*> calling[kTrackedLevels] = {};
    int depth = 0; // the thread's own
};

// Every thread's record, for unsubscribe to look through. Never destroyed: threads may deliver
// while the program's statics are being torn down.
std::mutex& callingThreadsMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::vector<ThreadCalls*>& callingThreads()
{
    static auto* list = new std::vector<ThreadCalls*>;
    return *list;
}

thread_local ThreadCalls* t_calls = nullptr;
// Set once the thread's record is gone (the thread is ending): calls are then counted instead.
thread_local bool t_callsGone = false;

struct ThreadCallsOwner {
    ~ThreadCallsOwner()
    {
        ThreadCalls* calls = t_calls;
        t_callsGone = true;
        t_calls = nullptr;
        if (!calls) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(callingThreadsMutex());
            auto& list = callingThreads();
            list.erase(std::remove(list.begin(), list.end(), calls), list.end());
        }
        delete calls;
    }
};

ThreadCalls* threadCalls()
{
    if (t_calls || t_callsGone) {
        return t_calls;
    }
    static thread_local ThreadCallsOwner owner;
    (void)owner;
    auto* calls = new ThreadCalls;
    {
        std::lock_guard<std::mutex> lock(callingThreadsMutex());
        callingThreads().push_back(calls);
    }
    t_calls = calls;
    return calls;
}

// A call marks its slot and then reads the subscription's flag; unsubscribe clears the flag and
// then reads the slots. One of them must see the other's write. Where the system offers it, the
// full barrier that takes is paid by the rare unsubscribe alone: it makes every running thread of
// the process execute one (membarrier), so a call needs only to keep the compiler from swapping
// its write and read. Elsewhere both sides use sequentially consistent operations.
bool unsubscribeFencesEveryThread()
{
#ifdef __linux__
    static const bool available = [] {
        const long commands = ::syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
        return commands > 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0
            && (commands & MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) != 0
            && ::syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    }();
    return available;
#else
    return false;
#endif
}

void fenceEveryThread()
{
#ifdef __linux__
    (void)::syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
#endif
}

// Set before the first handler can run (the bus constructor asks), read on every call.
std::atomic<bool> g_lightCalls{false};

} // namespace

// Marks one counted call of a handler as running for its whole duration, also when it throws.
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

    // Deliveries nested deeper than a thread's slots reach, and those of a thread that is
    // ending, count their calls in the subscription.
    static void deliverCounted(EventBus& bus, Subscription& subscription, const Event& event)
    {
        // Announce the call before looking at the flag; unsubscribe clears the flag before
        // looking at the count. Sequentially consistent order makes at least one side see the other.
        subscription.inFlight.fetch_add(1);
        CallGuard guard(bus, subscription);
        if (subscription.active.load()) {
            callHandler(subscription, event);
        }
    }

    static void callHandler(Subscription& subscription, const Event& event)
    {
        try {
            subscription.handler->handle(event);
        } catch (const std::exception& e) {
            LogManager::getInstance().error("Error handling event in handler " + subscription.handler->getId() +
                                            ": " + e.what());
        } catch (...) {
            LogManager::getInstance().error("Unknown error handling event in handler " +
                                            subscription.handler->getId());
        }
    }

private:
    EventBus& m_bus;
    Subscription& m_subscription;
    DeliveryFrame m_frame;
};

EventBus::EventBus()
{
    if (unsubscribeFencesEveryThread()) {
        g_lightCalls.store(true, std::memory_order_relaxed);
    }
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
    ThreadCalls* calls = threadCalls();
    if (!calls || calls->depth >= kTrackedLevels) {
        CallGuard::deliverCounted(*this, subscription, event);
        return;
    }
    const int level = calls->depth++;
    std::atomic<const void*>& slot = calls->calling[level];
    // The call is announced before the flag is read (see unsubscribeFencesEveryThread).
    bool active = false;
    if (g_lightCalls.load(std::memory_order_relaxed)) {
        slot.store(&subscription, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        active = subscription.active.load(std::memory_order_relaxed);
    } else {
        slot.store(&subscription);
        active = subscription.active.load();
    }
    // Ends the call, also when the handler throws: what it did happens before an unsubscribe
    // that sees the slot empty returns.
    struct EndCall {
        ThreadCalls& calls;
        std::atomic<const void*>& slot;
        ~EndCall()
        {
            slot.store(nullptr, std::memory_order_release);
            --calls.depth;
        }
    } endCall{*calls, slot};
    if (active) {
        CallGuard::callHandler(subscription, event);
    }
}

namespace {

// Whether a thread other than this one is calling the handler of `subscription` in a tracked call.
bool calledOnAnotherThread(const void* subscription)
{
    const ThreadCalls* own = t_calls;
    std::lock_guard<std::mutex> lock(callingThreadsMutex());
    for (const ThreadCalls* calls : callingThreads()) {
        if (calls == own) {
            continue;
        }
        for (const auto& slot : calls->calling) {
            if (slot.load(std::memory_order_acquire) == subscription) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

void EventBus::retire(Subscription& subscription)
{
    subscription.active.store(false);
    if (g_lightCalls.load(std::memory_order_relaxed)) {
        fenceEveryThread();
    }
    // This thread's own counted calls of the handler (a handler removing itself, or removed by a
    // handler it published to) finish normally; its tracked ones are skipped by the look above.
    int ownCounted = 0;
    for (auto frame = static_cast<const DeliveryFrame*>(t_innermostDelivery); frame; frame = frame->outer) {
        if (frame->subscription == &subscription) {
            ++ownCounted;
        }
    }
    auto busy = [&] {
        return subscription.inFlight.load() > ownCounted || calledOnAnotherThread(&subscription);
    };
    if (!busy()) {
        return;
    }
    subscription.waiters.fetch_add(1);
    {
        std::unique_lock<std::mutex> lock(m_retireMutex);
        // Counted calls wake this wait when they end; tracked ones are looked for again shortly.
        while (busy()) {
            m_retireCondition.wait_for(lock, std::chrono::microseconds(200));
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
