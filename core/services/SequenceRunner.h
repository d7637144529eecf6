#pragma once

#include "core/projects/SequenceStep.h"

#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace Drivers {
class BaseMessage;
}

namespace Core::Services {

enum class SequenceEndReason : int { None = 0, Finished = 1, Stopped = 2, SendFailed = 3 };

// Sends prepared frames step after step on a thread of its own, paced on the steady clock.
// Threads: start and stop belong to one owning thread (the GUI thread); the sender thread only
// writes the atomic counters below, which the owner polls. The send function runs on the sender
// thread and must be safe there. The thread owns its copies of steps, frames and send function.
class SequenceRunner {
public:
    using SendFunction = std::function<bool(std::shared_ptr<Drivers::BaseMessage>)>;
    using Frames = std::vector<std::shared_ptr<Drivers::BaseMessage>>;

    SequenceRunner() = default;
    ~SequenceRunner();
    SequenceRunner(const SequenceRunner&) = delete;
    SequenceRunner& operator=(const SequenceRunner&) = delete;

    // One frame entry per step of the full list (empty for disabled steps). Throws
    // std::system_error when the thread cannot be created; the runner is then idle.
    void start(const QVector<Core::Models::SequenceStep>& steps, Frames frames, int loops, SendFunction send);
    // Asks the thread to stop and joins it; also joins a thread that ended by itself.
    void stop();

    std::atomic<bool> stopRequested{false};
    std::atomic<bool> running{false};
    std::atomic<int> sentCount{0};
    std::atomic<int> currentStep{-1};
    std::atomic<int> currentPosition{0};
    std::atomic<int> currentRound{0};
    std::atomic<int> endReason{0};

    SequenceEndReason reason() const { return static_cast<SequenceEndReason>(endReason.load()); }

private:
    void run(QVector<Core::Models::SequenceStep> steps, Frames frames, int loops, SendFunction send);
    void joinThread();

    std::thread thread;
};

} // namespace Core::Services
