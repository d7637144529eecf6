#include "core/hardware/TransmitQueue.h"

#include <stdexcept>
#include <utility>

TransmitQueue::TransmitQueue(SendFunction send, FailureFunction onSendFailed, size_t capacity)
    : m_send(std::move(send)), m_onSendFailed(std::move(onSendFailed)), m_capacity(capacity)
{
    if (m_capacity == 0)
        throw std::invalid_argument("TransmitQueue capacity must be at least 1");
}

TransmitQueue::~TransmitQueue()
{
    stop();
}

void TransmitQueue::start()
{
    std::lock_guard<std::mutex> lifecycle(m_lifecycleMutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping)
            return;
    }
    if (m_worker.joinable())
        return;
    m_worker = std::thread(&TransmitQueue::workerLoop, this);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_started = true;
}

void TransmitQueue::queueLocked(std::shared_ptr<Drivers::BaseMessage> frame)
{
    if (m_frames.size() >= m_capacity) {
        m_frames.pop_front();
        ++m_droppedCount;
    }
    m_frames.push_back(std::move(frame));
}

void TransmitQueue::push(std::shared_ptr<Drivers::BaseMessage> frame)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        queueLocked(std::move(frame));
    }
    m_condition.notify_one();
}

void TransmitQueue::pushOrSend(std::shared_ptr<Drivers::BaseMessage> frame)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started || m_stopping || m_sending || !m_frames.empty() || !frame) {
            queueLocked(std::move(frame));
            m_condition.notify_one();
            return;
        }
        m_sending = true;
    }
    sendTaken(frame);
}

void TransmitQueue::clear()
{
    std::deque<std::shared_ptr<Drivers::BaseMessage>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dropped.swap(m_frames);
    }
    // The frames are released outside the lock.
}

void TransmitQueue::stop()
{
    std::lock_guard<std::mutex> lifecycle(m_lifecycleMutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_condition.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_condition.wait(lock, [this] { return !m_sending; });
}

uint64_t TransmitQueue::droppedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_droppedCount;
}

bool TransmitQueue::stopping() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopping;
}

void TransmitQueue::sendTaken(const std::shared_ptr<Drivers::BaseMessage>& frame)
{
    const bool sent = m_send && m_send(frame);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sending = false;
    if (!sent && !m_stopping && m_onSendFailed)
        m_onSendFailed();
    // Wakes the worker for frames queued meanwhile, and a stop waiting for this send; nobody
    // else waits for a send to end. An idle queue wakes nobody: a paced sender thread sends
    // every frame itself, and waking the idle worker each time would cost a system call and put
    // a second thread on the processors, and on the queue's lock, just as the next frame is due.
    if (!m_frames.empty() || m_stopping)
        m_condition.notify_all();
}

void TransmitQueue::workerLoop()
{
    for (;;) {
        std::shared_ptr<Drivers::BaseMessage> frame;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Stopping wins over waiting frames: they are not sent.
            m_condition.wait(lock, [this] { return m_stopping || (!m_frames.empty() && !m_sending); });
            if (m_stopping)
                return;
            frame = std::move(m_frames.front());
            m_frames.pop_front();
            if (!frame)
                continue;
            m_sending = true;
        }
        sendTaken(frame);
    }
}
