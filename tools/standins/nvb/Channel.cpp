/*
 * Runs one delivery thread per started channel. Producers hand received frames to push, or ask
 * burst for a run of generated frames; both fill shared state under m_queueMutex and wake the
 * thread. loop then drains that state and calls deliver outside that lock. deliver hands each
 * frame to the registered callback under m_callbackMutex, or else appends CAN frames to a bounded
 * read queue that read empties. Frames are taken only after start, and stop joins the thread,
 * drops queued frames and clears the callbacks and the read queue.
 */
#include "Channel.h"

#include "World.h"

#include <algorithm>
#include <utility>

namespace NvbStandin {

std::array<uint8_t, kTimestampSize> Channel::timestamp(int64_t deviceUs)
{
    std::array<uint8_t, kTimestampSize> time{};
    // Negative times clamp to 0. Worked example: 5001234 us gives 5001 ms in bytes 0-3, 0 in bytes
    // 4-5 and 234 in bytes 6-7.
    const uint64_t us = deviceUs < 0 ? 0 : static_cast<uint64_t>(deviceUs);
    const uint64_t ms = us / 1000;
    putU32(time.data(), static_cast<uint32_t>(ms));
    putU16(time.data() + 4, static_cast<uint16_t>(ms >> 32));
    putU16(time.data() + 6, static_cast<uint16_t>(us % 1000));
    return time;
}

void Channel::start()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    // A second start on a running channel does nothing and leaves its queue and burst state
    // untouched.
    if (m_thread.joinable())
        return;
    m_stopping = false;
    m_queue.clear();
    m_burstLeft = 0;
    m_burstSequence = 0;
    m_dropped = 0;
    // The state is reset and the thread created while the queue lock is held, so loop first sees a
    // clean queue.
    m_thread = std::thread(&Channel::loop, this);
    m_threadId = m_thread.get_id();
}

bool Channel::stop()
{
    // Joining from the delivery thread would wait for itself, so a stop from inside a callback is
    // refused with false.
    if (onDeliveryThread())
        return false;
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_stopping = true;
        m_queue.clear();
        m_burstLeft = 0;
        // The thread is moved out under the lock and joined after the lock is released, because
        // loop needs m_queueMutex to wake and see m_stopping.
        worker = std::move(m_thread);
    }
    m_wake.notify_all();
    if (worker.joinable())
        worker.join();
    m_threadId = std::thread::id();
    // Callbacks are cleared only after the join, so no callback of this channel runs once stop
    // returns.
    setCanCallback(nullptr, nullptr);
    setLinCallback(nullptr, nullptr);
    clearReadQueue();
    return true;
}

bool Channel::onDeliveryThread() const
{
    return m_threadId.load() == std::this_thread::get_id();
}

void Channel::push(const RxItem& item)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // Frames pushed before start or while stopping are dropped without notice.
        if (m_stopping || !m_thread.joinable())
            return;
        m_queue.push_back(item);
    }
    m_wake.notify_one();
}

void Channel::burst(uint32_t count, uint32_t id, uint8_t length)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_stopping || !m_thread.joinable())
            return;
        // Counts add up, but id and length come from the last call: after burst(10, 0x100, 8) and
        // burst(5, 0x200, 2), the frames loop has not yet taken use id 0x200 and length 2.
        m_burstLeft += count;
        m_burstId = id;
        m_burstLength = length;
    }
    m_wake.notify_one();
}

void Channel::setCanCallback(CanCallback callback, void* user)
{
    if (onDeliveryThread()) {
        // The delivery thread holds the callback lock while it runs the host's callback.
        m_canCallback = callback;
        m_user = user;
        return;
    }
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_canCallback = callback;
    m_user = user;
}

void Channel::setLinCallback(LinCallback callback, void* user)
{
    if (onDeliveryThread()) {
        m_linCallback = callback;
        m_user = user;
        return;
    }
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_linCallback = callback;
    m_user = user;
}

// Pops the oldest frame, or returns false at once when the queue is empty, without waiting.
bool Channel::read(RxItem& item)
{
    std::lock_guard<std::mutex> lock(m_readMutex);
    if (m_readQueue.empty())
        return false;
    item = m_readQueue.front();
    m_readQueue.pop_front();
    return true;
}

void Channel::clearReadQueue()
{
    std::lock_guard<std::mutex> lock(m_readMutex);
    m_readQueue.clear();
}

bool Channel::idle()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    // m_busy keeps idle false while loop delivers a batch it has already taken off m_queue, so an
    // empty queue alone does not mean delivery is done.
    return m_queue.empty() && m_burstLeft == 0 && !m_busy;
}

void Channel::deliver(const RxItem& item)
{
    {
        // The callback runs with m_callbackMutex held, so a setter on another thread waits until
        // the callback returns.
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        if (item.lin) {
            if (m_linCallback) {
                m_linCallback(number, item.frame.data(), item.time.data(), m_user);
                return;
            }
        } else if (m_canCallback) {
            m_canCallback(number, item.frame.data(), item.time.data(), m_user);
            return;
        }
    }
    if (item.lin)
        return; // LIN frames are only delivered through the callback
    std::lock_guard<std::mutex> lock(m_readMutex);
    // At kReadQueueCapacity new frames are dropped and counted, and the frames already queued are
    // kept.
    if (m_readQueue.size() >= kReadQueueCapacity) {
        ++m_dropped;
        return;
    }
    m_readQueue.push_back(item);
}

void Channel::loop()
{
    std::deque<RxItem> batch;
    RxItem generated;
    while (true) {
        uint32_t burstCount = 0;
        uint32_t burstId = 0;
        uint8_t burstLength = 0;
        uint64_t sequence = 0;
        {
            std::unique_lock<std::mutex> lock(m_queueMutex);
            m_busy = false;
            // Wakes on stop, on queued frames or on a pending burst; m_stopping wins even when
            // frames are still queued.
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty() || m_burstLeft > 0; });
            if (m_stopping)
                return;
            // batch was cleared in the last round, so the swap leaves m_queue empty and frames
            // pushed during delivery start a new batch.
            batch.swap(m_queue);
            // A long burst goes in pieces so frames pushed meanwhile are not held back for long.
            burstCount = std::min<uint32_t>(m_burstLeft, 4096);
            m_burstLeft -= burstCount;
            burstId = m_burstId;
            burstLength = m_burstLength;
            // Each piece reserves its own numbers: a burst of 10000 runs as 4096, 4096 and 1808
            // frames, numbered 0-4095, 4096-8191 and 8192-9999.
            sequence = m_burstSequence;
            m_burstSequence += burstCount;
            m_busy = true;
        }
        for (const RxItem& item : batch)
            deliver(item);
        batch.clear();

        generated.lin = false;
        generated.frame.fill(0);
        // The id is masked to 11 bits, so 0x1234 goes out as 0x234.
        putU32(generated.frame.data(), burstId & 0x7FFu);
        generated.frame[5] = burstLength;
        for (uint32_t i = 0; i < burstCount; ++i) {
            // Data bytes 0-7: the channel's running frame number, little-endian.
            const uint64_t n = sequence + i;
            // The length caps the bytes written: with length 2, frame number 258 writes 02 01.
            // Data bytes past the eighth are never written and stay zero from the fill.
            for (int b = 0; b < 8 && b < burstLength; ++b)
                generated.frame[6 + b] = static_cast<uint8_t>(n >> (8 * b));
            // Each generated frame is stamped with the time at which it is delivered.
            generated.time = timestamp(World::get().nowUs());
            deliver(generated);
        }
    }
}

} // namespace NvbStandin
