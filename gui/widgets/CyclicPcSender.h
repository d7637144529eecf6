#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Drivers {
class BaseMessage;
}

namespace GUI::Widgets {

// Sends the PC-timed rows of cyclic sending from one thread of its own, each on absolute due times
// (start + k x period), so that the GUI thread's load and the millisecond granularity of its timers
// do not show on the bus. The GUI thread owns every entry's frame: it hands over a finished frame
// (setFrame) whenever the row changes and reads the counts back; the thread only copies the frame
// and sends it through the send function. The thread waits as the replay sender does: it sleeps
// until shortly before the next due time (earlier by what it learnt of late wake-ups) and spins
// the rest on the clock, with exact wake-ups and, where permitted, the lowest real-time priority.
//
// Locking: one mutex guards the entries; the send function is called without it held. start/stop
// and the entry operations are called from the owner's thread; the send function runs on the
// sender thread and must be safe there (the transmit queue's push is). The counts are atomics that
// the owner reads without the mutex: the owner polls them all the time, and a poll that held the
// mutex when its thread lost the processor would hold up the sender's next frame with it. Only
// the owner changes the list of entries, so its own reads of the list need no lock.
class CyclicPcSender {
public:
    using SendFunction = std::function<bool(std::shared_ptr<Drivers::BaseMessage>)>;
    using Clock = std::chrono::steady_clock;

    explicit CyclicPcSender(SendFunction send);
    ~CyclicPcSender();
    CyclicPcSender(const CyclicPcSender&) = delete;
    CyclicPcSender& operator=(const CyclicPcSender&) = delete;

    // A new entry, due at `from` + k x period (k >= 1); `limit` 0 sends until removed. Entries
    // started together share `from`, so rows of one period go out together. Returns its id.
    int add(int periodMs, int limit, int alreadySent, Clock::time_point from = Clock::now());
    // The frame the entry sends from now on; a disabled entry keeps its due times but sends nothing.
    void setFrame(int id, std::shared_ptr<const Drivers::BaseMessage> frame, bool enabled);
    void remove(int id);
    // Frames sent so far, counted from 0 at add (plus `alreadySent`).
    int sent(int id) const;
    // The entry reached its limit, or a send was refused.
    bool finished(int id) const;
    bool refused(int id) const;
    // Ends the thread; entries keep their counts.
    void stop();

private:
    struct Entry {
        int id = 0;
        bool active = true;
        bool enabled = true;
        std::chrono::nanoseconds period{0};
        Clock::time_point due;
        int limit = 0;
        std::atomic<int> sent{0};
        std::atomic<bool> finished{false};
        std::atomic<bool> refused{false};
        std::shared_ptr<const Drivers::BaseMessage> frame;
    };

    class WaitClock;

    void run();
    Entry* find(int id);
    const Entry* find(int id) const;

    SendFunction m_send;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<Entry>> m_entries;
    int m_nextId = 0;
    bool m_stop = false;
    // Set under the mutex when the next due time may have moved earlier (an entry was added) or
    // the thread is to end: it ends the thread's wait. Cleared by the thread.
    std::atomic<bool> m_wake{false};
    std::shared_ptr<WaitClock> m_clock;
    std::thread m_thread;
};

} // namespace GUI::Widgets
