#pragma once

#include "drivers/interface/HardwareInterface.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace TestSupport {

// Collects the frames a driver hands to its message callback, with the time each arrived.
// The driver calls back on its own thread: read frames and times under the mutex, or take a
// snapshot.
struct FrameCollector {
    using Frames = std::vector<std::shared_ptr<Drivers::BaseMessage>>;

    std::mutex mutex;
    std::condition_variable arrived;
    Frames frames;
    std::vector<std::chrono::steady_clock::time_point> times;

    Drivers::HardwareInterface::MessageCallback callback()
    {
        return [this](const std::shared_ptr<Drivers::BaseMessage>& m) {
            std::lock_guard<std::mutex> lock(mutex);
            frames.push_back(m);
            times.push_back(std::chrono::steady_clock::now());
            arrived.notify_all();
        };
    }

    // A subscriber that throws something that is no std::exception for its first `failures`
    // frames and collects the rest.
    Drivers::HardwareInterface::MessageCallback callbackFailingFirst(int failures)
    {
        auto calls = std::make_shared<std::atomic<int>>(0);
        return [calls, failures, collect = callback()](const std::shared_ptr<Drivers::BaseMessage>& m) {
            if (calls->fetch_add(1) < failures)
                throw 42;
            collect(m);
        };
    }

    // Waits until `done` holds for the frames collected so far.
    bool waitFor(const std::function<bool(const Frames&)>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(mutex);
        return arrived.wait_for(lock, limit, [&] { return done(frames); });
    }

    Frames snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
};

inline std::size_t countFrames(const FrameCollector::Frames& frames,
                               const std::function<bool(const Drivers::BaseMessage&)>& pick)
{
    std::size_t n = 0;
    for (const auto& f : frames)
        n += pick(*f) ? 1 : 0;
    return n;
}

} // namespace TestSupport
