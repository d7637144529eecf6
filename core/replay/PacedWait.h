#pragma once

#include "core/replay/OversleepEstimate.h"
#include "core/replay/ReplayClock.h"

#include <atomic>
#include <cstdint>

namespace Core::Services {

// The wait of the paced sender threads (replay, sequences, PC-timed cyclic rows).
//
// Waits on `clock` until `deadlineNs`, in sleeps of at most 50 ms that end 2 ms early, then one
// sleep that ends 200 us early and yields for the rest, testing the stop flag before every step.
// Those bounds lie a fiftieth of the whole wait (at most 2 ms) before the deadline, so that the
// rare sleep that wakes late does not make a frame late at long spacings. With `oversleep`, the
// wait measures how late each sleep wakes and moves the bounds earlier by the estimate where that
// is more, but by no more than half of the whole wait. True when the deadline was reached, false
// when the flag was (or already is) set. The form without a clock waits on the steady clock with
// an estimate of the calling thread's own.
bool waitUntilOrStopped(int64_t deadlineNs, const std::atomic<bool>& stopFlag, ReplayClock& clock,
                        OversleepEstimate* oversleep = nullptr);
bool waitUntilOrStopped(int64_t deadlineNs, const std::atomic<bool>& stopFlag);

} // namespace Core::Services
