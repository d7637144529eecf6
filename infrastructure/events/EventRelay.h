#pragma once

#include "infrastructure/events/Backlog.h"
#include "infrastructure/events/RelayCall.h"

#include <QObject>

#include <cstddef>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Infrastructure::Events {

namespace Detail {

// What the publishers and the receiver's thread share: the calls waiting to run and whether a
// wake-up is on its way. Guarded by its mutex.
struct RelayQueue {
    std::mutex mutex;
    std::vector<RelayCall> pending;
    std::vector<RelayCall> afterBatch;
    bool wakeUpPosted = false;
    QObject* waker = nullptr; // null once detached
    // The batch being run; only the receiver's thread touches it. A call that runs an event loop
    // of its own (a modal box) lets a newer wake-up run in it: that one first finishes this
    // batch, so calls still run in posting order.
    Backlog<RelayCall> running;
};

// Lives on the receiver's thread as the receiver's child and runs the waiting calls there.
class RelayWaker : public QObject {
    Q_OBJECT

public:
    RelayWaker(std::shared_ptr<RelayQueue> queue, QObject* parent);

public slots:
    void runPending();
    void runAfterBatch();

private:
    // How long one wake-up runs calls before the event loop gets a turn, and how many calls run
    // between two looks at the clock.
    static constexpr std::chrono::milliseconds kSlice{8};
    static constexpr unsigned kCallsPerClockRead = 32;

    std::shared_ptr<RelayQueue> m_queue;
};

} // namespace Detail

// Hands calls from event-bus publisher threads (driver receive threads, a replay) to one
// receiver object's thread. The event bus outlives the receiver and keeps publishing, so
// handlers post through this relay, which the receiver detaches before it goes: after detach has
// returned no call is accepted any more and the waiting ones are dropped unrun.
//
// Calls wait in a queue under the relay's mutex, held only to append or take them; the first
// call after a drain posts one wake-up to the receiver's thread, which then runs every waiting
// call in posting order. A burst of frames thus costs the event loop one event, not one a frame.
// Construct and detach on the receiver's thread; post from any thread.
class EventRelay {
public:
    explicit EventRelay(QObject* receiver);
    EventRelay(const EventRelay&) = delete;
    EventRelay& operator=(const EventRelay&) = delete;

    template <typename Call>
    void post(Call&& call)
    {
        std::lock_guard<std::mutex> lock(m_queue->mutex);
        if (m_queue->waker == nullptr)
            return;
        m_queue->pending.emplace_back(std::forward<Call>(call));
        if (!m_queue->wakeUpPosted) {
            m_queue->wakeUpPosted = true;
            wakeUp();
        }
    }

    // From a call the relay runs, on the receiver's thread: `call` runs once the batch of calls
    // around it has run and control is back in the event loop. What opens a modal box goes this
    // way, so that its event loop never runs inside a batch of frames.
    template <typename Call>
    void postAfterBatch(Call&& call)
    {
        std::lock_guard<std::mutex> lock(m_queue->mutex);
        if (m_queue->waker == nullptr)
            return;
        m_queue->afterBatch.emplace_back(std::forward<Call>(call));
        wakeUpAfterBatch();
    }

    // Waits for a post under way on another thread; afterwards nothing is posted or run.
    void detach();
    bool attached() const;

private:
    void wakeUp();
    void wakeUpAfterBatch();

    std::shared_ptr<Detail::RelayQueue> m_queue;
};

} // namespace Infrastructure::Events
