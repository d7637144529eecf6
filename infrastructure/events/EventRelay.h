#pragma once

#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <utility>

namespace Infrastructure::Events {

// Hands calls from event-bus publisher threads (driver receive threads, a replay) to one
// receiver object on its own thread. The event bus outlives the window and keeps publishing, so
// the window's handlers post through this relay, which the window detaches before it goes:
// after detach has returned no call is posted any more, and calls posted earlier are dropped by
// Qt together with the receiver's other pending events when it is destroyed.
//
// One mutex guards the receiver pointer; it is held while a call is posted, which is a short
// allocation and a queue insertion, never the call itself.
class EventRelay {
public:
    explicit EventRelay(QObject* receiver) : m_receiver(receiver) {}
    EventRelay(const EventRelay&) = delete;
    EventRelay& operator=(const EventRelay&) = delete;

    // Posts call to the receiver's thread; does nothing once detached. Any thread.
    template <typename Call>
    void post(Call&& call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_receiver != nullptr)
            QMetaObject::invokeMethod(m_receiver, std::forward<Call>(call), Qt::QueuedConnection);
    }

    // Waits for a post under way on another thread, then posts nothing more.
    void detach()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_receiver = nullptr;
    }

    bool attached() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_receiver != nullptr;
    }

private:
    mutable std::mutex m_mutex;
    QObject* m_receiver;
};

} // namespace Infrastructure::Events
