#pragma once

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

    // Joins an earlier thread, then runs `body` on a new one; throws std::system_error when
    // no thread can be started.
    template <typename Body>
    void start(Body&& body)
    {
        join();
        m_thread = std::thread(std::forward<Body>(body));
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
