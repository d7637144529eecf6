#pragma once

// The interface's own time line: jobs (periodic frames, delayed automatic responses, LIN
// schedule slots) run on one thread at their due time in device microseconds.
//
// A job runs without the clock's lock held and returns its next due time, or a negative value
// when it is done. Jobs take the world's lock themselves; the clock's lock is never held while
// the world's is wanted, so the order is world before clock.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace NvbStandin {

class DeviceClock {
public:
    using Job = std::function<int64_t(int64_t dueUs, int64_t nowUs)>;

    explicit DeviceClock(std::chrono::steady_clock::time_point epoch) : m_epoch(epoch) {}
    ~DeviceClock();
    DeviceClock(const DeviceClock&) = delete;
    DeviceClock& operator=(const DeviceClock&) = delete;

    int64_t nowUs() const;
    // Adds the job under the key, replacing a waiting job with the same key.
    void schedule(uint64_t key, int64_t dueUs, Job job);
    void cancel(uint64_t key);
    // Drops every job and waits for a running one (unless called from a job).
    void cancelAll();
    // A key no other job uses.
    uint64_t uniqueKey();

private:
    struct Entry {
        int64_t dueUs = 0;
        Job job;
    };

    void loop();

    const std::chrono::steady_clock::time_point m_epoch;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::map<uint64_t, Entry> m_jobs;
    std::thread m_thread;
    bool m_stopping = false;
    bool m_running = false;          // a job is running
    uint64_t m_runningKey = 0;
    bool m_runningCancelled = false; // the running job's key was cancelled or replaced
    uint64_t m_nextUnique = 1;
};

} // namespace NvbStandin
