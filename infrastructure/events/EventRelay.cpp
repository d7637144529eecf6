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
    // A receiver that stays behind never finishes a batch: the calls it has run leave the batch
    // once they are as many as those left, instead of piling up in front of them.
    std::vector<RelayCall>& running = queue->running;
    if (queue->next > 0 && queue->next >= running.size() - queue->next) {
        running.erase(running.begin(), running.begin() + static_cast<std::ptrdiff_t>(queue->next));
        queue->next = 0;
    }
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        if (running.empty()) {
            running.swap(queue->pending);
        } else {
            // Run inside a call of an older batch, or after its slice: its remaining calls come first.
            for (auto& call : queue->pending)
                running.push_back(std::move(call));
            queue->pending.clear();
        }
        queue->wakeUpPosted = false;
    }
    // Each call is moved out before it runs, as a nested run may grow the list meanwhile. Detaching
    // runs on this thread too: once a call has detached the relay, the rest are dropped unrun.
    //
    // A batch that has run for a slice gives the event loop a turn and goes on with a new wake-up:
    // at full bus load the receiver may fall behind, and a batch of many thousand frames run in one
    // go would hold input, painting and timers for as long. Later calls queue behind the rest of
    // the batch, so the order stays that of posting.
    const auto sliceEnd = std::chrono::steady_clock::now() + kSlice;
    unsigned sinceClockRead = 0;
    while (queue->next < running.size()) {
        RelayCall call = std::move(running[queue->next++]);
        call();
        std::lock_guard<std::mutex> lock(queue->mutex);
        if (queue->waker == nullptr)
            break;
        if (++sinceClockRead < kCallsPerClockRead || queue->next >= running.size())
            continue;
        sinceClockRead = 0;
        if (std::chrono::steady_clock::now() < sliceEnd)
            continue;
        if (!queue->wakeUpPosted) {
            queue->wakeUpPosted = true;
            QMetaObject::invokeMethod(this, "runPending", Qt::QueuedConnection);
        }
        return;
    }
    // The room of a long backlog is not kept.
    constexpr std::size_t kKeptCalls = 65536;
    if (running.capacity() > kKeptCalls)
        std::vector<RelayCall>().swap(running);
    else
        running.clear();
    queue->next = 0;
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
