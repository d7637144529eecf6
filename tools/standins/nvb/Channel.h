#pragma once

// One library channel: its settings (guarded by the world's lock) and its delivery path to the
// host (guarded by its own locks). While open, a delivery thread of the library hands every
// received frame to the registered callback, or queues it for can_read when none is
// registered.
//
// Locks: the world's lock may be held while frames are pushed (queue lock inside it); the
// delivery thread holds the callback lock while the host's callback runs and never takes the
// world's lock, so a callback may call back into the library. Changing the callback waits for a
// running one, except on the delivery thread itself.

#include "Bytes.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace NvbStandin {

using CanCallback = void (*)(uint8_t channel, const void* frame, const void* timestamp, void* user);
using LinCallback = void (*)(uint8_t channel, const void* frame, const void* timestamp, void* user);

// A frame on its way to the host. The records are aligned as the host's C structures are, since
// the host reads them in place.
struct RxItem {
    alignas(8) std::array<uint8_t, kCanFrameSize> frame{};
    alignas(8) std::array<uint8_t, kTimestampSize> time{};
    bool lin = false;
};

struct FilterRange {
    uint32_t first = 0;
    uint32_t last = 0;
    bool extended = false;
};

struct Publisher {
    std::vector<uint8_t> data;
    bool updated = false; // changed since the schedule last sent it (sporadic slots)
};

class Channel {
public:
    static constexpr size_t kReadQueueCapacity = 65536;

    // Settings, under the world's lock.
    uint8_t number = 0;
    bool open = false;
    int device = -1;
    uint32_t bitrate = 0;
    bool fd = false;
    uint32_t dataBitrate = 0;
    bool terminator = false;
    uint8_t filterMode = 0;
    std::vector<FilterRange> filter;
    bool txEcho = false;
    bool errorReport = false;
    bool master = true;
    uint32_t baud = 0;
    std::map<uint8_t, Publisher> publishers;

    // Delivery.
    void start();
    // Ends the delivery thread and drops what it had not delivered; false when called on
    // that thread.
    bool stop();
    void push(const RxItem& item);
    // The delivery thread generates `count` CAN frames back to back.
    void burst(uint32_t count, uint32_t id, uint8_t length);
    // Replace the host's callback; both wait for a running call to return.
    void setCanCallback(CanCallback callback, void* user);
    void setLinCallback(LinCallback callback, void* user);
    // Polling: the oldest queued CAN frame; false when none waits.
    bool read(RxItem& item);
    void clearReadQueue();
    // Frames lost because the read queue was full, since the channel opened.
    uint32_t dropped() const { return m_dropped.load(); }
    // Nothing waits for delivery and nothing is being delivered.
    bool idle();
    bool onDeliveryThread() const;

    // Device microseconds as the library's timestamp record.
    static std::array<uint8_t, kTimestampSize> timestamp(int64_t deviceUs);

private:
    void loop();
    void deliver(const RxItem& item);

    std::mutex m_queueMutex;
    std::condition_variable m_wake;
    std::deque<RxItem> m_queue;
    uint32_t m_burstLeft = 0;
    uint32_t m_burstId = 0;
    uint8_t m_burstLength = 0;
    uint64_t m_burstSequence = 0;
    bool m_stopping = false;
    bool m_busy = false;
    std::thread m_thread;
    std::atomic<std::thread::id> m_threadId{};

    std::mutex m_callbackMutex;
    CanCallback m_canCallback = nullptr;
    LinCallback m_linCallback = nullptr;
    void* m_user = nullptr;

    std::mutex m_readMutex;
    std::deque<RxItem> m_readQueue;
    std::atomic<uint32_t> m_dropped{0};
};

} // namespace NvbStandin
