#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace Drivers {

// A thread that runs while its flag is set, with a wake condition that cuts its pauses
// short once it is told to end. The owner serialises start and stop under a mutex of its
// own; running and pauseUntil may be called from any thread.
class SimulationThread {
public:
    SimulationThread() = default;
    SimulationThread(const SimulationThread&) = delete;
    SimulationThread& operator=(const SimulationThread&) = delete;
    ~SimulationThread();

    // Runs `body` on a new thread, which loops while running() holds; false, and nothing
    // started, when a thread is running already.
    bool start(std::function<void()> body);
    // Clears the flag, wakes the thread's pause and waits for the thread to end; false
    // when none was running.
    bool stop();
    bool running() const { return m_running.load(); }
    // Waits until `deadline`, or less once stop has been called.
    void pauseUntil(std::chrono::steady_clock::time_point deadline);

private:
    std::atomic<bool> m_running{false};
    std::thread m_thread;
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
};

} // namespace Drivers
