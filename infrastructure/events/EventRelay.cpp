#include "infrastructure/events/EventRelay.h"

#include <QMetaObject>

namespace Infrastructure::Events {

namespace Detail {

RelayWaker::RelayWaker(std::shared_ptr<RelayQueue> queue, QObject* parent) : QObject(parent), m_queue(std::move(queue))
{
}

void RelayWaker::runPending()
{
    // The queue outlives this waker, which goes with its receiver, perhaps inside a call.
    const std::shared_ptr<RelayQueue> queue = m_queue;
    Backlog<RelayCall>& running = queue->running;
    running.dropConsumed();
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        // Run inside a call of an older batch, or after its slice: its remaining calls come first.
        running.append(queue->pending);
        queue->wakeUpPosted = false;
    }
    // Each call is moved out before it runs, as a nested run may grow the backlog meanwhile.
    // Detaching runs on this thread too: once a call has detached the relay, the rest are dropped
    // unrun.
    //
    // A batch that has run for a slice gives the event loop a turn and goes on with a new
    // wake-up. Later calls queue behind the rest of the batch, so the order stays that of posting.
    WorkSlice slice(kSlice, kCallsPerClockRead);
    while (!running.done()) {
        RelayCall call = running.take();
        call();
        std::lock_guard<std::mutex> lock(queue->mutex);
        if (queue->waker == nullptr)
            break;
        if (!slice.spent() || running.done())
            continue;
        if (!queue->wakeUpPosted) {
            queue->wakeUpPosted = true;
            QMetaObject::invokeMethod(this, "runPending", Qt::QueuedConnection);
        }
        return;
    }
    running.release();
}

void RelayWaker::runAfterBatch()
{
    std::vector<RelayCall> calls;
    {
        std::lock_guard<std::mutex> lock(m_queue->mutex);
        calls.swap(m_queue->afterBatch);
    }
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
    std::vector<RelayCall> dropped;
    {
        std::lock_guard<std::mutex> lock(m_queue->mutex);
        m_queue->waker = nullptr;
        dropped.swap(m_queue->pending);
        for (auto& call : m_queue->afterBatch)
            dropped.push_back(std::move(call));
        m_queue->afterBatch.clear();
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

void EventRelay::wakeUpAfterBatch()
{
    QMetaObject::invokeMethod(m_queue->waker, "runAfterBatch", Qt::QueuedConnection);
}

} // namespace Infrastructure::Events
