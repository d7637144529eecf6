#pragma once

#include "drivers/interface/BaseMessage.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Bounded queue of frames to send with one worker thread, so producers (pages, sequence
// and replay senders) never wait for the driver. Frames go out in push order, one send at a
// time; when the queue is full the oldest waiting frame is dropped and counted. Once stopped,
// the queue sends nothing more, not even frames still waiting.
class TransmitQueue {
public:
    using SendFunction = std::function<bool(const std::shared_ptr<Drivers::BaseMessage>&)>;
    using FailureFunction = std::function<void()>;

    // Throws std::invalid_argument when capacity is 0.
    TransmitQueue(SendFunction send, FailureFunction onSendFailed, size_t capacity);
    ~TransmitQueue();

    TransmitQueue(const TransmitQueue&) = delete;
    TransmitQueue& operator=(const TransmitQueue&) = delete;

    // Starts the worker once; does nothing after stop.
    void start();
    // Never blocks on the driver and never refuses.
    void push(std::shared_ptr<Drivers::BaseMessage> frame);
    // For the paced sender threads (cyclic rows, sequences, replay), whose frames are due at a
    // set time: when the queue is started, nothing waits and no send is under way, the frame is
    // sent at once on the calling thread, which then waits for the driver; otherwise it is
    // queued as push does. Waking the worker would add a thread hand-over, tens to hundreds of
    // microseconds on a busy processor, between the due time and the bus. A failed send is
    // reported through the failure function on the calling thread. Never from the GUI thread,
    // nor from a received-frame subscriber (it runs under the driver's callback lock).
    void pushOrSend(std::shared_ptr<Drivers::BaseMessage> frame);
    // Drops the waiting frames (not counted as dropped); a frame being sent still goes.
    void clear();
    // Ends the worker after the frame it is sending and waits for a send under way on a
    // sender thread. Must not be called from the send or failure function.
    void stop();

    // Frames dropped because the queue was full.
    uint64_t droppedCount() const;
    // True once stop has begun: from then on no frame leaves, even while stop still waits
    // for a send under way.
    bool stopping() const;

private:
    void workerLoop();
    void queueLocked(std::shared_ptr<Drivers::BaseMessage> frame);
    // Sends one frame taken while m_sending was set, then clears it; reports a failure.
    void sendTaken(const std::shared_ptr<Drivers::BaseMessage>& frame);

    SendFunction m_send;
    // Runs on the sending thread with the queue's lock held: it must return quickly and must not
    // call push, clear or stop.
    FailureFunction m_onSendFailed;
    const size_t m_capacity;
    std::thread m_worker;
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    std::deque<std::shared_ptr<Drivers::BaseMessage>> m_frames;
    bool m_started = false;
    bool m_stopping = false;
    // A send is under way (on the worker or a sender thread): the next one waits for it.
    bool m_sending = false;
    uint64_t m_droppedCount = 0;
    // Serialises start and stop so the worker is started and joined at most once.
    std::mutex m_lifecycleMutex;
};
