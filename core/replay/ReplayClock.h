#pragma once

#include <cstdint>
#include <memory>

namespace Core::Services {

// The clock the replay sender paces by: nanoseconds on a monotonic clock, a sleep to an absolute
// time and a yield for the last stretch before a due time. The steady clock is the real one; a
// test gives the sender a clock of its own so that pacing becomes deterministic.
class ReplayClock {
public:
    virtual ~ReplayClock() = default;
    virtual int64_t nowNs() = 0;
    virtual void sleepUntilNs(int64_t deadlineNs) = 0;
    virtual void yieldNow() = 0;
    // Called once on the sender thread before its first wait, to tune that thread for waking on
    // time. Nothing by default: a clock of a test needs no tuning.
    virtual void prepareSenderThread() {}

    // std::chrono::steady_clock (the monotonic clock), absolute sleeps on it and a spin that
    // keeps the processor for the last stretch. Linux sleeps with sub-millisecond resolution as it is, so no
    // timer-resolution call is needed around a run; how late its sleeps wake on a busy or
    // virtual machine the pacing wait learns by itself. Its sender thread asks for exact
    // wake-ups and, where the system permits it, the lowest real-time priority.
    static std::shared_ptr<ReplayClock> steady();
};

} // namespace Core::Services
