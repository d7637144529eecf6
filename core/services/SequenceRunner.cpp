/*
 * Runs a sequence on one worker thread and publishes its progress through atomic members that the
 * owner polls. start stops and joins any previous run, resets the counters, and launches run with
 * its own copies of the steps, frames and send function. run builds a SequencePlan and takes
 * cursors from it one at a time; for each it waits on the steady clock, stamps and sends a copied
 * frame, then publishes the step, position and round it just finished. endReason is stored before
 * running turns false, so an owner that sees running false then reads the final reason.
 */
#include "core/services/SequenceRunner.h"

#include "core/replay/PacedWait.h"
#include "core/services/SequencePlan.h"
#include "drivers/interface/BaseMessage.h"
#include "infrastructure/logging/LogManager.h"

#include <chrono>
#include <exception>
#include <system_error>

namespace Core::Services {

namespace {

// Windows needs its timer resolution raised to 1 ms for short sleeps; the steady clock and
// sleep_until need nothing here, so the guard only marks the span where it would matter.
class TimerResolutionGuard {
public:
    TimerResolutionGuard() {}
    ~TimerResolutionGuard() {}
    TimerResolutionGuard(const TimerResolutionGuard&) = delete;
    TimerResolutionGuard& operator=(const TimerResolutionGuard&) = delete;
};

} // namespace

// Stopping joins the worker before the members it writes are destroyed.
SequenceRunner::~SequenceRunner()
{
    stop();
}

void SequenceRunner::joinThread()
{
    if (!thread.joinable())
        return;
    // A join from the worker itself could never return, so that case throws std::system_error with
    // resource_deadlock_would_occur instead.
    if (thread.get_id() == std::this_thread::get_id())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    thread.join();
    thread = std::thread();
}

void SequenceRunner::start(const QVector<Core::Models::SequenceStep>& steps, Frames frames, int loops,
                           SendFunction send)
{
    // Any previous run is asked to stop and joined first, so an old worker cannot overwrite the
    // counters reset below.
    stopRequested = true;
    joinThread();
    running = false;
    stopRequested = false;
    sentCount = 0;
    currentStep = -1;
    currentPosition = 0;
    currentRound = 0;
    endReason = static_cast<int>(SequenceEndReason::None);
    // running is set before the thread exists, so the owner sees no gap between start and the
    // first step; if thread creation throws, it goes back to false and the runner stays idle.
    running = true;
    try {
        thread = std::thread(&SequenceRunner::run, this, steps, std::move(frames), loops, std::move(send));
    } catch (...) {
        running = false;
        throw;
    }
}

void SequenceRunner::stop()
{
    stopRequested = true;
    joinThread();
}

void SequenceRunner::run(QVector<Core::Models::SequenceStep> steps, Frames frames, int loops, SendFunction send)
{
    // Remains Finished only when the plan runs out of steps with no stop, failed send or
    // exception.
    SequenceEndReason reason = SequenceEndReason::Finished;
    {
        TimerResolutionGuard resolution;
        const std::shared_ptr<ReplayClock> clock = ReplayClock::steady();
        clock->prepareSenderThread();
        OversleepEstimate oversleep;
        try {
            SequencePlan plan(steps, loops);
            SequenceCursor cursor;
            bool haveStep = plan.next(cursor);
            bool first = true;
            int64_t previousSendNs = 0;
            int64_t previousElapsedMs = 0;
            while (haveStep) {
                // The copy is made before the wait, so that between the wake-up and the send
                // nothing allocates; it is stamped when it leaves.
                std::shared_ptr<Drivers::BaseMessage> clone;
                // A step without a usable frame (index out of range or null entry, as for a
                // disabled step) still takes its time slot and updates the position counters, but
                // sends nothing and is not counted.
                if (cursor.stepIndex >= 0 && size_t(cursor.stepIndex) < frames.size() && frames[cursor.stepIndex])
                    clone = SequencePlan::cloneFrame(frames[cursor.stepIndex]);
                // The first step leaves at once; each later one waits, and a stop request during
                // that wait ends the run as Stopped.
                if (!first) {
                    // Each deadline is measured from the previous actual send, so lateness is not
                    // carried forward: with steps at 100 and 250 ms and the 100 ms send leaving 3
                    // ms late, the next deadline is that send plus 150 ms.
                    const int64_t deadline = previousSendNs + (cursor.elapsedMs - previousElapsedMs) * 1'000'000;
                    if (!waitUntilOrStopped(deadline, stopRequested, *clock, &oversleep)) {
                        reason = SequenceEndReason::Stopped;
                        break;
                    }
                }
                first = false;
                previousSendNs = clock->nowNs();
                if (clone)
                    clone->timestamp = previousSendNs;
                previousElapsedMs = cursor.elapsedMs;
                if (clone) {
                    // A missing send function counts as a failed send.
                    if (!send || !send(clone)) {
                        reason = SequenceEndReason::SendFailed;
                        break;
                    }
                    ++sentCount;
                }
                currentStep = cursor.stepIndex;
                currentPosition = cursor.position;
                currentRound = cursor.round;
                // The plan advances before the stop check, and the counters already name the step
                // just sent; a stop requested after the last step still reports Stopped.
                haveStep = plan.next(cursor);
                if (stopRequested) {
                    reason = SequenceEndReason::Stopped;
                    break;
                }
            }
        } catch (const std::exception& error) {
            // A standard exception from the plan, clock or send function is logged and ends the
            // run as SendFailed.
            LogManager::getInstance().error(std::string("Sequence send stopped: ") + error.what());
            reason = SequenceEndReason::SendFailed;
        }
    }
    endReason = static_cast<int>(reason);
    running = false;
}

} // namespace Core::Services
