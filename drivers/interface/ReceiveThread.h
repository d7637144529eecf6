#pragma once

#include <atomic>
#include <thread>
#include <utility>

namespace Drivers {

// A driver's receive thread. It is joined on every stop, before a new one starts and by its
// owner's destructor, also when it ended by itself: a joinable thread object that is destroyed
// ends the process.
class ReceiveThread {
public:
    ReceiveThread() = default;
    ReceiveThread(const ReceiveThread&) = delete;
    ReceiveThread& operator=(const ReceiveThread&) = delete;
    ~ReceiveThread() { join(); }

    // Starts `body` with `running` set. A thread that ended by itself clears `running` on its
    // way out and may still be leaving: it is joined before the flag is set again, so it cannot
    // clear the flag of the new thread. Throws std::system_error, with the flag cleared again,
    // when no thread can be started.
    template <typename Body>
    void start(std::atomic<bool>& running, Body&& body)
    {
        join();
        running = true;
        try {
            m_thread = std::thread(std::forward<Body>(body));
        } catch (...) {
            running = false;
            throw;
        }
    }

    // Clears `running` and waits for the thread; says whether it was running.
    bool stop(std::atomic<bool>& running)
    {
        const bool wasRunning = running.exchange(false);
        join();
        return wasRunning;
    }

    // Waits for the thread to end. The thread itself (a callback that stops reception) cannot
    // wait for itself: it leaves at the top of its loop and is joined by the next start or the
    // owner's destructor.
    void join()
    {
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

} // namespace Drivers
