#include "infrastructure/events/EventRelay.h"

#include <QMetaObject>

namespace Infrastructure::Events {

namespace Detail {

RelayWaker::RelayWaker(std::shared_ptr<RelayQueue> queue, QObject* parent) : QObject(parent), m_queue(std::move(queue))
{
}

void RelayWaker::runPending()
{
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard<std::mutex> lock(m_queue->mutex);
        calls.swap(m_queue->pending);
        m_queue->wakeUpPosted = false;
    }
    // Detaching runs on this thread too, so it cannot come between taking the calls and running them.
    for (auto& call : calls)
        call();
}

} // namespace Detail

EventRelay::EventRelay(QObject* receiver) : m_queue(std::make_shared<Detail::RelayQueue>())
{
    m_queue->waker = new Detail::RelayWaker(m_queue, receiver);
}

void EventRelay::detach()
{
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_queue->mutex);
        m_queue->waker = nullptr;
        dropped.swap(m_queue->pending);
    }
}

bool EventRelay::attached() const
{
    std::lock_guard<std::mutex> lock(m_queue->mutex);
    return m_queue->waker != nullptr;
}

// The wake-up names its slot instead of carrying a functor, so nothing of ours crosses threads
// inside Qt's event: the calls travel only through the queue above.
void EventRelay::wakeUp()
{
    QMetaObject::invokeMethod(m_queue->waker, "runPending", Qt::QueuedConnection);
}

} // namespace Infrastructure::Events
