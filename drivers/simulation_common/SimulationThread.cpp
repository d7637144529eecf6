#include "drivers/simulation_common/SimulationThread.h"

#include <utility>

namespace Drivers {

SimulationThread::~SimulationThread()
{
    stop();
}

bool SimulationThread::start(std::function<void()> body)
{
    if (m_running.exchange(true))
        return false;
    if (m_thread.joinable())
        m_thread.join(); // a thread from an earlier run that has already ended
    m_thread = std::thread(std::move(body));
    return true;
}

bool SimulationThread::stop()
{
    if (!m_running.exchange(false))
        return false;
    {
        // Taking the wake lock orders the cleared flag before the thread's next check, so
        // the notification cannot fall between its check and its wait.
        std::lock_guard<std::mutex> lock(m_wakeMutex);
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    return true;
}

void SimulationThread::pauseUntil(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    m_wake.wait_until(lock, deadline, [this] { return !m_running; });
}

} // namespace Drivers
