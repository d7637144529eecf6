#pragma once

#include "core/logfiles/ReadingThreadHeap.h"
#include "core/logfiles/UsableCores.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace Core::LogFiles {

// Reads records on worker threads while the caller's thread turns them into messages, so a
// long import pays for reading and for building its list at the same time.
//
// Batches are numbered 0, 1, 2, ... and the caller takes them in that order whatever order the
// workers finish them in. A sequential source (one worker, each batch continuing the last) and
// an indexed one (several workers, each batch read on its own, such as one piece of a text file)
// are the same thing here. At most `maxBatches` filled batches wait at once, so memory stays
// bounded whatever the file's length; emptied batches go back to the workers for reuse. What a
// worker throws is thrown again from next(); the destructor stops the workers and waits for
// them. With no workers (a small input, where a thread costs more than it saves), or where no
// thread can be started, next() fills each batch itself.
//
// Batch: default-constructible, movable, with clear() keeping what it has allocated.
template <typename Batch>
class BatchPipeline {
public:
    // fill(index, batch) fills an empty batch with the records of batch `index` and returns
    // false when there is nothing after it (the batch may still hold the last records).
    using Fill = std::function<bool(std::size_t, Batch&)>;

    BatchPipeline(Fill fill, std::size_t maxBatches, unsigned workers = 1)
        : m_fill(std::move(fill)), m_maxBatches(maxBatches < 1 ? 1 : maxBatches)
    {
        for (unsigned i = 0; i < workers; ++i) {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_running;
            try {
                m_workers.emplace_back([this] { run(); });
            } catch (const std::system_error&) {
                --m_running;
                break;
            }
        }
        m_inline = m_workers.empty();
    }

    ~BatchPipeline()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_cancelled = true;
        }
        m_changed.notify_all();
        for (std::thread& worker : m_workers)
            worker.join();
    }

    BatchPipeline(const BatchPipeline&) = delete;
    BatchPipeline& operator=(const BatchPipeline&) = delete;

    // Hands `batch` back (emptied) and moves the next batch into it; false at the end.
    bool next(Batch& batch)
    {
        if (m_inline) {
            batch.clear();
            if (m_nextTake >= m_end)
                return false;
            if (!m_fill(m_nextTake, batch))
                m_end = m_nextTake + 1;
            ++m_nextTake;
            return true;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        batch.clear();
        m_spare.push_back(std::move(batch));
        batch = Batch();
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_nextTake >= m_end || m_filled.count(m_nextTake) != 0 || m_running == 0; });
        if (m_nextTake < m_end) {
            const auto found = m_filled.find(m_nextTake);
            if (found == m_filled.end())
                return false; // every worker has gone: cannot happen while batches are due
            batch = std::move(found->second);
            m_filled.erase(found);
            ++m_nextTake;
            m_changed.notify_all();
            return true;
        }
        if (m_error && m_errorIndex == m_nextTake) {
            std::exception_ptr error = m_error;
            m_error = nullptr;
            std::rethrow_exception(error);
        }
        return false;
    }

private:
    void run()
    {
        // Workers allocate the records' data: their heaps get ready before the first batch.
        prepareReadingThreadHeap();
        try {
            for (;;) {
                Batch batch;
                std::size_t index = 0;
                {
                    std::unique_lock<std::mutex> lock(m_mutex);
                    m_changed.wait(lock, [this] {
                        return m_cancelled || m_nextClaim >= m_end || m_nextClaim < m_nextTake + m_maxBatches;
                    });
                    if (m_cancelled || m_nextClaim >= m_end)
                        break;
                    index = m_nextClaim++;
                    if (!m_spare.empty()) {
                        batch = std::move(m_spare.back());
                        m_spare.pop_back();
                    }
                }
                bool more = true;
                std::exception_ptr failure;
                try {
                    more = m_fill(index, batch);
                } catch (...) {
                    failure = std::current_exception();
                }
                // Handed over after the handler has ended: this thread keeps no hold on the
                // exception, so the caller, who rethrows it, is the one who frees it.
                if (failure) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    if (index < m_end) {
                        m_end = index;
                        m_error = std::move(failure);
                        m_errorIndex = index;
                    }
                    break;
                }
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    if (!more && index + 1 < m_end)
                        m_end = index + 1;
                    if (index < m_end)
                        m_filled.emplace(index, std::move(batch));
                }
                m_changed.notify_all();
            }
        } catch (...) {
            // Only the bookkeeping above can throw here (out of memory): end the read there.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_end = std::min(m_end, m_nextTake);
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_running;
        }
        m_changed.notify_all();
    }

    const Fill m_fill;
    const std::size_t m_maxBatches;
    bool m_inline = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::size_t, Batch> m_filled;
    std::vector<Batch> m_spare;
    std::size_t m_nextClaim = 0; // next batch a worker fills
    std::size_t m_nextTake = 0;  // next batch the caller takes
    std::size_t m_end = SIZE_MAX; // one past the last batch, once known
    unsigned m_running = 0;
    bool m_cancelled = false;
    std::exception_ptr m_error;
    std::size_t m_errorIndex = 0;
    std::vector<std::thread> m_workers; // last: started once everything above exists
};

// Threads an import reads a text file with: the cores the process may run on but one (that one
// builds the messages), at most four.
inline unsigned importWorkers()
{
    const unsigned cores = usableCores();
    return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 4u);
}

// Pieces of a text file read at once, and batches that may wait for the building thread. Every
// batch's memory is fresh until batches come back for reuse, and fresh memory costs a fault per
// page: small pieces, few of them waiting, keep that to a few megabytes whatever the file.
constexpr uint64_t kImportPieceBytes = 256u * 1024;
constexpr std::size_t kImportBatchesWaiting = 8;

// A file smaller than this is read on the caller's thread alone: starting threads would cost
// more than they save (and a fuzzer feeds thousands of small files a second).
constexpr uint64_t kImportThreadsFromBytes = 1u << 20;

// The workers for reading a file of `fileBytes`: `wanted`, or none for a small file.
inline unsigned importWorkers(uint64_t fileBytes, unsigned wanted)
{
    return fileBytes < kImportThreadsFromBytes ? 0 : wanted;
}

} // namespace Core::LogFiles
