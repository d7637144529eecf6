// Batches filled on worker threads reach the caller in order, end where the source ends, and
// carry a worker's exception to the caller after the batches before it (also under
// ThreadSanitizer).

#include "core/logfiles/BatchPipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

using Core::LogFiles::BatchPipeline;

namespace {

using Batch = std::vector<std::size_t>;

// Batch i holds i * 10 .. i * 10 + 9; uneven work makes later batches finish first.
bool fillNumbered(std::size_t index, Batch& batch)
{
    if (index % 3 == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    for (std::size_t k = 0; k < 10; ++k)
        batch.push_back(index * 10 + k);
    return true;
}

} // namespace

TEST(BatchPipeline, WorkersFillOutOfOrderAndTheCallerTakesInOrder)
{
    for (unsigned workers : {1u, 2u, 4u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        constexpr std::size_t kLast = 57;
        BatchPipeline<Batch> pipeline(
            [](std::size_t index, Batch& batch) {
                if (index > kLast)
                    return false; // past the end: no records
                fillNumbered(index, batch);
                return index < kLast;
            },
            4, workers);
        Batch batch;
        std::size_t expected = 0;
        while (pipeline.next(batch)) {
            for (std::size_t value : batch)
                ASSERT_EQ(expected++, value);
        }
        EXPECT_EQ((kLast + 1) * 10, expected);
        EXPECT_FALSE(pipeline.next(batch));
    }
}

TEST(BatchPipeline, AWorkersExceptionComesAfterTheBatchesBeforeIt)
{
    BatchPipeline<Batch> pipeline(
        [](std::size_t index, Batch& batch) {
            if (index == 7)
                throw std::runtime_error("unreadable");
            fillNumbered(index, batch);
            return true;
        },
        3, 4);
    Batch batch;
    std::size_t taken = 0;
    try {
        while (pipeline.next(batch))
            ++taken;
        ADD_FAILURE() << "the exception did not arrive";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("unreadable", e.what());
    }
    EXPECT_EQ(7u, taken);
    EXPECT_FALSE(pipeline.next(batch));
}

TEST(BatchPipeline, StoppingEarlyEndsTheWorkers)
{
    std::atomic<std::size_t> filled {0};
    {
        BatchPipeline<Batch> pipeline(
            [&filled](std::size_t index, Batch& batch) {
                ++filled;
                return fillNumbered(index, batch);
            },
            2, 3);
        Batch batch;
        ASSERT_TRUE(pipeline.next(batch));
        EXPECT_EQ(0u, batch.front());
    }
    // Bounded by the batches that may wait and the workers' current ones.
    EXPECT_LE(filled.load(), 2u + 3u + 1u);
}

// A process confined to a few cores (taskset, a container's CPU set) reads with threads for
// those cores, not for every core of the machine: extra threads would only take turns.
TEST(BatchPipeline, ImportWorkersFollowTheCoresTheProcessMayRunOn)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed))
            cpus.push_back(cpu);
    }

    struct Case {
        std::size_t cores;
        unsigned workers;
    };
    // The cores but one, at least one and at most four.
    for (const Case& c : {Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{6, 4}}) {
        if (c.cores > cpus.size())
            continue;
        SCOPED_TRACE(std::to_string(c.cores) + " cores");
        unsigned workers = 0;
        // Pinned on a thread of its own, so the test's thread keeps its cores.
        std::thread pinned([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (std::size_t k = 0; k < c.cores; ++k)
                CPU_SET(cpus[k], &set);
            if (::sched_setaffinity(0, sizeof set, &set) == 0)
                workers = Core::LogFiles::importWorkers();
        });
        pinned.join();
        EXPECT_EQ(workers, c.workers);
    }
}
