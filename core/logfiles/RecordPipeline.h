#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace Core::LogFiles {

// Reads records on a worker thread while the caller's thread turns them into messages, so a
// long import pays for reading and for building its list at the same time.
//
// The worker fills batches in file order and the caller takes them in the same order; at most
// `maxBatches` filled batches wait at once, so memory stays bounded whatever the file's length.
// Emptied batches go back to the worker with their capacity. What the worker throws is thrown
// again from next(); the destructor stops the worker and waits for it. Where no thread can be
// started, next() fills each batch itself.
template <typename Record>
class RecordPipeline {
public:
    using Batch = std::vector<Record>;

    // fill(Batch&) appends records to an empty batch and returns false once the source has no
    // more (the batch may still hold the last records).
    RecordPipeline(std::function<bool(Batch&)> fill, std::size_t maxBatches)
        : m_fill(std::move(fill)), m_maxBatches(maxBatches < 1 ? 1 : maxBatches)
    {
        try {
            m_worker = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            m_inline = true;
        }
    }

    ~RecordPipeline()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_cancelled = true;
        }
        m_changed.notify_all();
        if (m_worker.joinable())
            m_worker.join();
    }

    RecordPipeline(const RecordPipeline&) = delete;
    RecordPipeline& operator=(const RecordPipeline&) = delete;

    // Hands `batch` back (emptied) and moves the next filled batch into it; false at the end.
    bool next(Batch& batch)
    {
        if (m_inline) {
            batch.clear();
            if (m_finished)
                return false;
            m_finished = !m_fill(batch);
            return !batch.empty() || !m_finished;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        if (batch.capacity() != 0) {
            batch.clear();
            m_spare.push_back(std::move(batch));
            batch = Batch();
        }
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_filled.empty() || m_finished; });
        if (!m_filled.empty()) {
            batch = std::move(m_filled.front());
            m_filled.pop_front();
            m_changed.notify_all();
            return true;
        }
        if (m_error) {
            std::exception_ptr error = m_error;
            m_error = nullptr;
            std::rethrow_exception(error);
        }
        return false;
    }

private:
    void run()
    {
        try {
            for (;;) {
                Batch batch;
                {
                    std::unique_lock<std::mutex> lock(m_mutex);
                    m_changed.wait(lock, [this] { return m_filled.size() < m_maxBatches || m_cancelled; });
                    if (m_cancelled)
                        break;
                    if (!m_spare.empty()) {
                        batch = std::move(m_spare.back());
                        m_spare.pop_back();
                    }
                }
                const bool more = m_fill(batch);
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    if (!batch.empty())
                        m_filled.push_back(std::move(batch));
                }
                m_changed.notify_all();
                if (!more)
                    break;
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_changed.notify_all();
    }

    const std::function<bool(Batch&)> m_fill;
    const std::size_t m_maxBatches;
    bool m_inline = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_filled;
    std::vector<Batch> m_spare;
    bool m_finished = false;
    bool m_cancelled = false;
    std::exception_ptr m_error;
    std::thread m_worker; // last: started once everything above exists
};

} // namespace Core::LogFiles
