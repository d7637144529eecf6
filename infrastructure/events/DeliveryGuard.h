#pragma once

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace Infrastructure::Events {

// What an event-bus handler holds instead of its receiver. The bus calls handlers from a copy of
// its list on the publisher's thread, so a call can be under way while the receiver goes; the
// handler therefore captures a shared pointer to this guard, never the receiver, and reaches the
// receiver only through `deliver`. The receiver's destructor calls `detach` first (it waits for
// deliveries running on other threads; later ones do nothing) and unsubscribes afterwards.
//
// Deliveries share a reader lock, so publishers on several threads do not wait for each other.
// A delivery must not destroy the receiver on its own thread: detach would wait for itself.
template <typename Receiver>
class DeliveryGuard {
public:
    explicit DeliveryGuard(Receiver* receiver) : m_receiver(receiver) {}
    DeliveryGuard(const DeliveryGuard&) = delete;
    DeliveryGuard& operator=(const DeliveryGuard&) = delete;

    // Runs call(receiver) while attached; false once detached.
    template <typename Call>
    bool deliver(Call&& call) const
    {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        if (m_receiver == nullptr)
            return false;
        std::forward<Call>(call)(*m_receiver);
        return true;
    }

    void detach()
    {
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        m_receiver = nullptr;
    }

    bool attached() const
    {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        return m_receiver != nullptr;
    }

private:
    mutable std::shared_mutex m_mutex;
    Receiver* m_receiver;
};

} // namespace Infrastructure::Events
