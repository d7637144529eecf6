#pragma once

#include "drivers/interface/BaseMessage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace TestSupport {

// Records the frames a send path hands over, on whatever thread sends, and can hold that thread
// inside the send of one identifier until the test lets it go (to fill a queue behind it, or to
// stop its owner meanwhile). Call record() from the send function or driver.
class SendRecorder {
public:
    // Set before the first send.
    std::optional<uint32_t> holdId;

    void record(const std::shared_ptr<Drivers::BaseMessage>& frame)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (holdId && frame->id == *holdId) {
            m_holding = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_released; });
        }
        m_sent.push_back(frame);
        m_changed.notify_all();
    }

    void waitUntilHolding()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ASSERT_TRUE(m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_holding; }));
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    bool waitForSent(size_t n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_sent.size() >= n; });
    }

    std::vector<std::shared_ptr<Drivers::BaseMessage>> sentFrames()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }
    std::vector<uint32_t> sentIds()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<uint32_t> ids;
        ids.reserve(m_sent.size());
        for (const auto& frame : m_sent) {
            ids.push_back(frame->id);
        }
        return ids;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    bool m_released = false;
    std::vector<std::shared_ptr<Drivers::BaseMessage>> m_sent;
};

} // namespace TestSupport
