/*
 * Gathers the frames a driver delivers through its message callback so a test can block until a
 * condition over them holds. The lambda from callback() captures this, appends each frame under
 * the mutex and wakes every waiter. waitFor checks its predicate under that same lock, and
 * snapshot returns a copy. The collector therefore has to outlive any driver still holding the
 * callback.
 */
#pragma once

#include "drivers/interface/HardwareInterface.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Collects the frames a driver hands to its message callback.
struct SimulationCollector {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::shared_ptr<Drivers::BaseMessage>> frames;

    Drivers::HardwareInterface::MessageCallback callback()
    {
        return [this](const std::shared_ptr<Drivers::BaseMessage>& m) {
            std::lock_guard<std::mutex> lock(mutex);
            frames.push_back(m);
            arrived.notify_all();
        };
    }

    // Waits until `done` holds for the frames collected so far.
    bool waitFor(const std::function<bool(const std::vector<std::shared_ptr<Drivers::BaseMessage>>&)>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(mutex);
        // wait_for with a predicate returns the predicate's final value, so false means the limit
        // ran out while done was still false.
        return arrived.wait_for(lock, limit, [&] { return done(frames); });
    }

    std::vector<std::shared_ptr<Drivers::BaseMessage>> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
};

// Dereferences each frame and counts those for which pick returns true.
inline size_t countFrames(const std::vector<std::shared_ptr<Drivers::BaseMessage>>& frames,
                          const std::function<bool(const Drivers::BaseMessage&)>& pick)
{
    size_t n = 0;
    for (const auto& f : frames)
        n += pick(*f) ? 1 : 0;
    return n;
}
