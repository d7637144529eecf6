/*
 * Runs keyed jobs on one worker thread in order of due time, counted in microseconds from the
 * epoch given at construction. The first schedule() starts the thread. Each job runs with the lock
 * released and returns its next due time, and a non-negative time puts it back under the same key.
 * schedule() and cancel() flag a running job with their key so that its returned time is thrown
 * away, and cancelAll() waits on m_idle until the running job has finished.
 */
#include "DeviceClock.h"

#include <utility>

namespace NvbStandin {

namespace {

// Keys from uniqueKey() live above every fixed key the world uses.
constexpr uint64_t kUniqueBase = uint64_t{1} << 62;

} // namespace

DeviceClock::~DeviceClock()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

int64_t DeviceClock::nowUs() const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - m_epoch).count();
}

void DeviceClock::schedule(uint64_t key, int64_t dueUs, Job job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping)
            return;
        m_jobs[key] = Entry{dueUs, std::move(job)};
        // If the key's job is running, it is flagged so that its returned due time cannot
        // overwrite the new entry.
        if (m_running && m_runningKey == key)
            m_runningCancelled = true;
        if (!m_thread.joinable())
            m_thread = std::thread(&DeviceClock::loop, this);
    }
    m_wake.notify_all();
}

void DeviceClock::cancel(uint64_t key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_jobs.erase(key);
    if (m_running && m_runningKey == key)
        m_runningCancelled = true;
}

void DeviceClock::cancelAll()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_jobs.clear();
    if (m_running)
        m_runningCancelled = true;
    // Waiting from the clock's own thread would wait for itself forever, so a job that calls
    // cancelAll only clears the map.
    if (std::this_thread::get_id() != m_thread.get_id())
        m_idle.wait(lock, [this] { return !m_running; });
}

uint64_t DeviceClock::uniqueKey()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Keys start at 2^62 + 1 and count up.
    return kUniqueBase + m_nextUnique++;
}

void DeviceClock::loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        if (m_jobs.empty()) {
            m_wake.wait(lock);
            continue;
        }
        auto next = m_jobs.begin();
        // Scans linearly for the earliest due time. Because the comparison is strict, the lowest
        // key wins a tie.
        for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it) {
            if (it->second.dueUs < next->second.dueUs)
                next = it;
        }
        const auto dueAt = m_epoch + std::chrono::microseconds(next->second.dueUs);
        if (std::chrono::steady_clock::now() < dueAt) {
            // After a wake the loop checks again, since schedule() may have added an earlier job
            // or the wait may have ended early.
            m_wake.wait_until(lock, dueAt);
            continue;
        }

        const uint64_t key = next->first;
        Entry entry = std::move(next->second);
        m_jobs.erase(next);
        m_running = true;
        m_runningKey = key;
        m_runningCancelled = false;
        lock.unlock();
        const int64_t nextDue = entry.job(entry.dueUs, nowUs());
        lock.lock();
        m_running = false;
        // A job goes back into the map only if it asked to, was not cancelled or replaced while
        // running, and the clock is not stopping.
        if (nextDue >= 0 && !m_runningCancelled && !m_stopping)
            m_jobs[key] = Entry{nextDue, std::move(entry.job)};
        m_idle.notify_all();
        if (entry.job) {
            // Whatever the finished job captured goes without the lock.
            lock.unlock();
            entry.job = nullptr;
            lock.lock();
        }
    }
}

} // namespace NvbStandin
