#pragma once

#include "core/replay/ReplayClock.h"
#include "core/replay/ReplayFrame.h"
#include "drivers/interface/CANMessage.h"
#include "drivers/interface/LINMessage.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace TestSupport {

// A replay clock that moves only when the sender waits: a sleep jumps to its deadline (or as much
// later as the oversleep set) and a yield moves on by one microsecond, so every frame goes out
// exactly at its due time unless a sleep woke past it, and a run takes no real time. Past `parkAt`
// the clock stops: each wait step then takes a millisecond of real time and moves nothing, which
// holds the sender inside its wait until the test stops it.
class VirtualReplayClock : public Core::Services::ReplayClock {
public:
    static constexpr int64_t kStart = 1000000000000; // an arbitrary steady-clock reading

    struct Sleep {
        int64_t askedAtNs;
        int64_t untilNs;
    };

    int64_t nowNs() override { return m_now.load(); }
    void sleepUntilNs(int64_t deadlineNs) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sleeps.push_back(Sleep {m_now.load(), deadlineNs});
        }
        moveTo(deadlineNs + m_oversleep.load());
    }
    void yieldNow() override { moveTo(m_now.load() + 1000); }

    // From now on every sleep wakes this long after its deadline, as a busy machine's timer does.
    void setOversleep(int64_t ns) { m_oversleep.store(ns); }
    // The sleeps asked for so far, oldest first.
    std::vector<Sleep> sleeps()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sleeps;
    }

    void parkAt(int64_t timeNs) { m_parkAt.store(timeNs); }
    // Waits (in real time) until the sender is held at the park time.
    bool waitUntilParked()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_parked; });
    }

private:
    void moveTo(int64_t timeNs)
    {
        if (timeNs > m_parkAt.load()) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_parked = true;
            }
            m_changed.notify_all();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return;
        }
        if (timeNs > m_now.load())
            m_now.store(timeNs);
    }

    std::atomic<int64_t> m_now {kStart};
    std::atomic<int64_t> m_oversleep {0};
    std::atomic<int64_t> m_parkAt {std::numeric_limits<int64_t>::max()};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_parked = false;
    std::vector<Sleep> m_sleeps;
};

// The steady clock, remembering its first reading: the moment a run starts, from which its due
// times count.
class StartRecordingClock : public Core::Services::ReplayClock {
public:
    int64_t nowNs() override
    {
        const int64_t now = m_steady->nowNs();
        int64_t unset = 0;
        m_first.compare_exchange_strong(unset, now);
        return now;
    }
    void sleepUntilNs(int64_t deadlineNs) override { m_steady->sleepUntilNs(deadlineNs); }
    void yieldNow() override { m_steady->yieldNow(); }
    void prepareSenderThread() override { m_steady->prepareSenderThread(); }
    int64_t first() const { return m_first.load(); }

private:
    std::shared_ptr<Core::Services::ReplayClock> m_steady = Core::Services::ReplayClock::steady();
    std::atomic<int64_t> m_first {0};
};

inline Core::Services::ReplayFrame canFrame(double timeS, uint32_t id, uint8_t channel = 0,
                                            std::vector<uint8_t> data = {1, 2, 3})
{
    auto message = std::make_shared<Drivers::CANMessage>(id, channel, data, false);
    message->isExtended = id > 0x7FF;
    return Core::Services::ReplayFrame {timeS, message};
}

inline Core::Services::ReplayFrame linFrame(double timeS, uint32_t id, uint8_t channel = 0,
                                            std::vector<uint8_t> data = {1, 2})
{
    return Core::Services::ReplayFrame {timeS, std::make_shared<Drivers::LINMessage>(id, channel, data)};
}

} // namespace TestSupport
