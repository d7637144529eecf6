#pragma once

#include "infrastructure/events/Backlog.h"
#include "infrastructure/events/EventRelay.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace GUI::Widgets {

// Records from bus handlers on other threads (driver receive threads, the transmit worker),
// carried to one receiver's thread in batches. A handler appends a small record under the
// relay's lock; the first record after a take wakes the receiver's thread through an event
// relay, where the batch runs in arrival order in slices of a few milliseconds so that input and
// painting keep their turns. `taken` runs under the lock at each take (to move the texts that
// came with the records), `each` once per record and `sliceEnd` after each slice that ran one.
//
// While records keep coming, the receiver's thread comes back for them on a short timer of its
// own and the handlers post nothing: a wake-up from another thread costs the publisher a system
// call, and at full load one after every take would be thousands a second.
//
// The owner detaches the relay before the handlers' targets go; after `detach` no record is
// accepted or run.
template <typename Record>
class BatchRelay {
public:
    struct Handlers {
        std::function<void()> taken;
        std::function<void(const Record&)> each;
        std::function<void()> sliceEnd;
    };

    BatchRelay(QObject* receiver, Handlers handlers) : m_handlers(std::move(handlers)), m_relay(receiver)
    {
        m_pace.setSingleShot(true);
        m_pace.setInterval(static_cast<int>(kPace.count()));
        QObject::connect(&m_pace, &QTimer::timeout, receiver, [this] { run(); });
    }
    BatchRelay(const BatchRelay&) = delete;
    BatchRelay& operator=(const BatchRelay&) = delete;

    // From any thread: `add` runs under the lock with the waiting records (and whatever else the
    // lock guards for the owner) and appends.
    template <typename Add>
    void add(Add&& add)
    {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            add(m_waiting);
            wake = !m_runPosted;
            m_runPosted = true;
        }
        // The call runs on the receiver's thread only while the relay is attached.
        if (wake)
            m_relay.post([this] { run(); });
    }

    void detach()
    {
        m_relay.detach();
        m_pace.stop();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_waiting.clear();
    }

private:
    // How long one run may keep the receiver's thread, and how many records run between two
    // looks at the clock.
    static constexpr std::chrono::milliseconds kRunSlice{4};
    static constexpr std::size_t kRecordsPerClockRead = 256;
    // How soon the receiver's thread looks for more records after a run that found some.
    static constexpr std::chrono::milliseconds kPace{2};

    void run()
    {
        if (!m_relay.attached())
            return;
        Infrastructure::Events::WorkSlice slice(kRunSlice, kRecordsPerClockRead);
        bool ran = false;
        for (;;) {
            if (m_running.done()) {
                m_running.release();
                std::lock_guard<std::mutex> lock(m_mutex);
                // The emptied room goes back to the publishers: the two take turns, no allocation.
                m_running.append(m_waiting);
                if (m_handlers.taken)
                    m_handlers.taken();
                if (m_running.done()) {
                    // Records went by in this run: more will follow shortly, and the timer
                    // fetches them; after a run that found none, the next record wakes this
                    // thread again.
                    m_runPosted = ran;
                    if (ran)
                        m_pace.start();
                    break;
                }
            }
            const Record& record = m_running.front();
            m_running.pop();
            m_handlers.each(record);
            ran = true;
            if (slice.spent()) {
                // Still marked as posted: this thread comes back for the rest, and for what
                // arrived meanwhile.
                if (!m_running.done())
                    m_relay.post([this] { run(); });
                else
                    m_pace.start();
                break;
            }
        }
        if (ran && m_handlers.sliceEnd)
            m_handlers.sliceEnd();
    }

    Handlers m_handlers;
    std::mutex m_mutex;
    std::vector<Record> m_waiting; // under the mutex
    bool m_runPosted = false;      // under the mutex
    // The receiver's thread only: the batch being run.
    Infrastructure::Events::Backlog<Record> m_running;
    Infrastructure::Events::EventRelay m_relay;
    QTimer m_pace; // the receiver's thread
};

} // namespace GUI::Widgets
