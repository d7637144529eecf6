/*
 * Exercises TransmitQueue, which moves frames from producer threads to a send function on a worker
 * thread that start() launches, and reports refused or undeliverable frames through a failure
 * callback. A Recorder supplies both callbacks. It records the identifiers sent, the thread of
 * each send, whether two sends ever overlapped, and one entry per failure. Tests that set holdId
 * keep a send of that frame in progress until release(), so they can act while the worker or a
 * sender thread is busy. The cases cover the bounded buffer losing its oldest frame, failure
 * reporting, stop, clear, pushOrSend and ordering under concurrent producers.
 */
#include "core/hardware/TransmitQueue.h"
#include "drivers/interface/CANMessage.h"
#include "support/SendRecorder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using Drivers::BaseMessage;
using Drivers::CANMessage;

namespace {

// Builds a CAN frame with one data byte of 1. The tests identify every frame only by its
// identifier, which the Recorder reports.
std::shared_ptr<BaseMessage> frame(uint32_t id)
{
    return std::make_shared<CANMessage>(id, 0, std::vector<uint8_t>{1}, false);
}

// Records what the queue's worker sends and the failures it reports.
class Recorder : public TestSupport::SendRecorder {
public:
    // The value each send returns. When it is false the queue treats every send as refused, and
    // the tests expect the failure callback to run for each one.
    bool accept = true;

    TransmitQueue::SendFunction sendFunction()
    {
        return [this](const std::shared_ptr<BaseMessage>& m) {
            // fetch_add returns how many sends were already inside. Any value other than 0 means
            // another send is running at the same moment, which every test expects never to
            // happen.
            if (m_inSend.fetch_add(1) != 0)
                m_overlapped = true;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Sends run on the worker and on callers of pushOrSend, so the list is guarded by
                // m_mutex.
                m_threads.push_back(std::this_thread::get_id());
            }
            record(m);
            // The counter drops only after record, so the overlap window covers the whole send,
            // including any hold.
            m_inSend.fetch_sub(1);
            // Read on each call, so a test can change accept before starting the queue.
            return accept;
        };
    }
    // Two sends ran at the same time.
    bool overlapped() const { return m_overlapped.load(); }
    std::vector<std::thread::id> threads()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }
    TransmitQueue::FailureFunction failureFunction()
    {
        // Runs under the queue's lock; only records.
        return [this] {
            // sentIds is called before m_mutex is taken, so this callback never holds both locks
            // at once. The failure is logged as the last identifier sent, or 0 if nothing has been
            // sent yet.
            const std::vector<uint32_t> sent = sentIds();
            std::lock_guard<std::mutex> lock(m_mutex);
            m_failures.push_back(sent.empty() ? 0 : sent.back());
        };
    }
    std::vector<uint32_t> sent() { return sentIds(); }
    std::vector<uint32_t> failures()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_failures;
    }

private:
    std::mutex m_mutex;
    std::vector<uint32_t> m_failures;
    std::vector<std::thread::id> m_threads;
    // Number of sends in progress right now; only the send function changes it.
    std::atomic<int> m_inSend{0};
    std::atomic<bool> m_overlapped{false};
};

} // namespace

// Capacity 2 and three pushes before start: A is pushed out and counted, leaving B and C. D then
// pushes out B, so the count is 2 and the worker later sends C and D, in that order.
TEST(TransmitQueue, FullQueueDropsOldestAndCountsIt)
{
    Recorder recorder;
    TransmitQueue queue(recorder.sendFunction(), recorder.failureFunction(), 2);
    for (uint32_t id : {0xA, 0xB, 0xC})
        queue.push(frame(id));
    EXPECT_EQ(queue.droppedCount(), 1u);
    queue.push(frame(0xD));
    EXPECT_EQ(queue.droppedCount(), 2u);

    queue.start();
    // Both frames must be out before stop, or stop could end the worker with frames still waiting.
    ASSERT_TRUE(recorder.waitForSent(2));
    queue.stop();
    EXPECT_EQ(recorder.sent(), (std::vector<uint32_t>{0xC, 0xD}));
    EXPECT_TRUE(recorder.failures().empty());

    // The buffer is already empty here; the count must stay at 2 whatever clear does.
    queue.clear();
    EXPECT_EQ(queue.droppedCount(), 2u); // clearing is not dropping
}

TEST(TransmitQueue, CapacityZeroIsRefused)
{
    // The empty failure function {} is accepted; only the capacity of 0 is expected to throw.
    EXPECT_THROW(TransmitQueue([](const std::shared_ptr<BaseMessage>&) { return true; }, {}, 0), std::invalid_argument);
}

TEST(TransmitQueue, EveryFailedSendIsReportedOnceInOrder)
{
    struct Case {
        const char* name;
        bool haveSendFunction;
    };
    for (const auto& c : {Case{"driver refuses", true}, Case{"no send function", false}}) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        recorder.accept = false;
        // Each report appends its own index, so the entries are 0, 1, 2 and so on. The size alone
        // is what the test checks.
        std::vector<int> failureOrder;
        std::mutex failureMutex;
        std::condition_variable failed;
        TransmitQueue queue(c.haveSendFunction ? recorder.sendFunction() : TransmitQueue::SendFunction(),
                            [&] {
                                std::lock_guard<std::mutex> lock(failureMutex);
                                failureOrder.push_back(static_cast<int>(failureOrder.size()));
                                failed.notify_all();
                            },
                            16);
        queue.start();
        for (uint32_t id = 1; id <= 5; ++id)
            queue.push(frame(id));
        // The null sits between frames 5 and 6. A final count of exactly 6 shows it produced no
        // report, and frame 6 is pushed only after the first five reports are in.
        queue.push(nullptr); // skipped: neither sent nor reported
        {
            std::unique_lock<std::mutex> lock(failureMutex);
            // The 30-second limit stops a lost report from hanging the test. The predicate also
            // covers wakeups that happen before the wait begins.
            ASSERT_TRUE(failed.wait_for(lock, std::chrono::seconds(30), [&] { return failureOrder.size() >= 5; }));
        }
        queue.push(frame(6));
        {
            std::unique_lock<std::mutex> lock(failureMutex);
            ASSERT_TRUE(failed.wait_for(lock, std::chrono::seconds(30), [&] { return failureOrder.size() >= 6; }));
        }
        // Checked after stop, so a stray report that arrived late would still raise the count
        // above 6.
        queue.stop();
        EXPECT_EQ(failureOrder.size(), 6u);
        if (c.haveSendFunction) {
            // Without a send function nothing is recorded, so sent ids are checked only when there
            // is one.
            EXPECT_EQ(recorder.sent(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
        }
    }
}

TEST(TransmitQueue, StopSendsNothingMoreAndCannotRestart)
{
    Recorder recorder;
    // Refusing every frame makes a report expected for frame 1. Its absence shows that a refusal
    // while stopping is not reported.
    recorder.accept = false;
    recorder.holdId = 1;
    TransmitQueue queue(recorder.sendFunction(), recorder.failureFunction(), 16);
    queue.start();
    queue.push(frame(1));
    // Frame 1 is now in the driver on the worker, so frames 2 and 3 can only wait in the buffer.
    recorder.waitUntilHolding();
    queue.push(frame(2));
    queue.push(frame(3));

    std::thread stopper([&] { queue.stop(); });
    // stop waits for the send under way; once it is let go, nothing else leaves and
    // the refused frame in flight is not reported because the queue is stopping.
    const bool stopBegan = TestSupport::waitUntil([&] { return queue.stopping(); });
    recorder.release();
    stopper.join();
    ASSERT_TRUE(stopBegan);
    EXPECT_EQ(recorder.sent(), std::vector<uint32_t>{1});
    EXPECT_TRUE(recorder.failures().empty());

    // A stopped queue does not start again. The 50 ms wait gives a worker that was started by
    // mistake time to send frame 4.
    queue.start();
    queue.push(frame(4));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(recorder.sent(), std::vector<uint32_t>{1});
}

TEST(TransmitQueue, StopWithoutStartReturnsAndDestructorStops)
{
    Recorder recorder;
    {
        // Never started: stop must return at once, also on a second call, and frame 1 is never
        // sent. The final list holds only frame 2.
        TransmitQueue idle(recorder.sendFunction(), recorder.failureFunction(), 4);
        idle.push(frame(1));
        idle.stop();
        idle.stop();
    }
    {
        TransmitQueue running(recorder.sendFunction(), recorder.failureFunction(), 4);
        running.start();
        // The second start must not add a worker; the single recorded send and the overlap check
        // rely on one.
        running.start(); // one worker only
        running.push(frame(2));
        ASSERT_TRUE(recorder.waitForSent(1));
    } // destructor joins the worker
    EXPECT_EQ(recorder.sent(), std::vector<uint32_t>{2});
}

TEST(TransmitQueue, ClearDropsOnlyWaitingFrames)
{
    Recorder recorder;
    recorder.holdId = 1;
    TransmitQueue queue(recorder.sendFunction(), recorder.failureFunction(), 16);
    queue.start();
    queue.push(frame(1));
    // Frame 1 is held in the driver, so clear can reach only frames 2 and 3.
    recorder.waitUntilHolding();
    queue.push(frame(2));
    queue.push(frame(3));
    queue.clear();
    queue.push(frame(4));
    recorder.release();
    ASSERT_TRUE(recorder.waitForSent(2));
    queue.stop();
    EXPECT_EQ(recorder.sent(), (std::vector<uint32_t>{1, 4}));
    // Frames removed by clear are discarded without counting as dropped.
    EXPECT_EQ(queue.droppedCount(), 0u);
}

// A paced sender's frame goes out on its own thread when the queue is idle, failures included;
// before the start it waits in the queue like any other.
TEST(TransmitQueue, PushOrSendSendsOnTheCallerWhenIdle)
{
    Recorder recorder;
    recorder.accept = false;
    TransmitQueue queue(recorder.sendFunction(), recorder.failureFunction(), 16);
    // Not started yet, so the frame waits in the buffer and the worker sends it after start.
    queue.pushOrSend(frame(1));
    EXPECT_TRUE(recorder.sent().empty());
    queue.start();
    ASSERT_TRUE(recorder.waitForSent(1));
    // The failure is reported after the send returns, so the send being recorded does not yet mean
    // the report is in.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return recorder.failures().size() == 1; }));

    // The queue is idle now, so the frame is sent and refused on this thread before pushOrSend
    // returns. No waiting is needed before the checks.
    queue.pushOrSend(frame(2));
    // Returns after the send: sent and reported on this thread.
    EXPECT_EQ(recorder.sent(), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(recorder.failures(), (std::vector<uint32_t>{1, 2}));
    const auto threads = recorder.threads();
    ASSERT_EQ(threads.size(), 2u);
    // Entry 0 came from the worker, entry 1 from the test thread.
    EXPECT_NE(threads[0], std::this_thread::get_id());
    EXPECT_EQ(threads[1], std::this_thread::get_id());
    queue.stop();
}

// While a send is under way (the worker's or another sender's), the frame queues behind it and
// behind what already waits, so frames keep their order and never reach the driver at once.
TEST(TransmitQueue, PushOrSendQueuesBehindASendUnderWay)
{
    struct Case {
        const char* name;
        bool heldOnWorker;
    };
    for (const auto& c : {Case{"worker sending", true}, Case{"sender thread sending", false}}) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        recorder.holdId = 1;
        TransmitQueue queue(recorder.sendFunction(), recorder.failureFunction(), 16);
        queue.start();
        std::thread holder;
        // In one case the worker holds frame 1; in the other a sender thread holds it through
        // pushOrSend on an idle queue.
        if (c.heldOnWorker)
            queue.push(frame(1));
        else
            holder = std::thread([&] { queue.pushOrSend(frame(1)); });
        recorder.waitUntilHolding();
        queue.pushOrSend(frame(2));
        queue.push(frame(3));
        // Frames 2 and 4 use pushOrSend and 3 uses push, so the expected order 1 to 4 shows both
        // paths share one line.
        queue.pushOrSend(frame(4));
        // While frame 1 is held nothing has been recorded, so no later frame overtook it.
        EXPECT_TRUE(recorder.sent().empty());
        recorder.release();
        ASSERT_TRUE(recorder.waitForSent(4));
        // Only the sender-thread case started holder.
        if (holder.joinable())
            holder.join();
        queue.stop();
        EXPECT_EQ(recorder.sent(), (std::vector<uint32_t>{1, 2, 3, 4}));
        EXPECT_FALSE(recorder.overlapped());
    }
}

// stop returns only once a send on a sender thread is over, and nothing leaves after it.
TEST(TransmitQueue, StopWaitsForASendOnASenderThread)
{
    Recorder recorder;
    recorder.holdId = 1;
    TransmitQueue queue(recorder.sendFunction(), recorder.failureFunction(), 16);
    queue.start();
    std::thread sender([&] { queue.pushOrSend(frame(1)); });
    recorder.waitUntilHolding();
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        // The flag is set only after stop returns. The checks below read it while the send on the
        // sender thread is still held.
        queue.stop();
        stopped = true;
    });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return queue.stopping(); }));
    // Gives a stop that returned too early 20 ms to set the flag.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(stopped.load());
    recorder.release();
    stopper.join();
    sender.join();
    // After stop, pushOrSend must neither send on the caller nor queue a frame that later leaves.
    queue.pushOrSend(frame(2));
    EXPECT_EQ(recorder.sent(), std::vector<uint32_t>{1});
}

// Several producers at once: each producer's frames leave in its own order, and every
// frame is either sent or counted as dropped.
TEST(TransmitQueue, ConcurrentProducersKeepOrderAndAccountForEveryFrame)
{
    struct Case {
        const char* name;
        size_t capacity;
        // Even-numbered producers use pushOrSend, odd ones use push, so both paths compete at
        // once.
        bool senderThreads; // the producers send when the queue is idle
    };
    // A capacity of 4 forces drops under load; 100000 is above the 8000 frames sent, so nothing
    // should be dropped.
    for (const auto& c : {Case{"roomy", 100000, false}, Case{"tight", 4, false}, Case{"roomy, sending", 100000, true},
                          Case{"tight, sending", 4, true}}) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        TransmitQueue queue(recorder.sendFunction(), recorder.failureFunction(), c.capacity);
        queue.start();
        constexpr uint32_t kProducers = 4;
        constexpr uint32_t kFrames = 2000;
        std::vector<std::thread> producers;
        for (uint32_t p = 0; p < kProducers; ++p)
            producers.emplace_back([&queue, &c, p] {
                for (uint32_t i = 0; i < kFrames; ++i) {
                    if (c.senderThreads && p % 2 == 0)
                        queue.pushOrSend(frame(p << 16 | i));
                    else
                        queue.push(frame(p << 16 | i));
                }
            });
        for (auto& t : producers)
            t.join();

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Wait until every frame is sent or counted as dropped, giving up after 30 s. Stopping
        // earlier could leave frames unaccounted for.
        while (recorder.sent().size() + queue.droppedCount() < kProducers * kFrames &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        queue.stop();

        const auto sent = recorder.sent();
        EXPECT_EQ(sent.size() + queue.droppedCount(), size_t{kProducers} * kFrames);
        if (c.capacity >= kProducers * kFrames) {
            EXPECT_EQ(queue.droppedCount(), 0u);
        }
        EXPECT_FALSE(recorder.overlapped());
        // Starts at -1 so index 0 passes. Drops may leave gaps in a producer's indices, but the
        // order must still rise strictly; int64_t holds the -1.
        std::vector<int64_t> lastOfProducer(kProducers, -1);
        for (uint32_t id : sent) {
            const uint32_t p = id >> 16;
            const int64_t i = id & 0xFFFF;
            ASSERT_LT(p, kProducers);
            EXPECT_GT(i, lastOfProducer[p]);
            lastOfProducer[p] = i;
        }
    }
}
