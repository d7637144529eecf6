#pragma once

// The floor under every pacing figure: a bare thread, tuned as the paced senders tune theirs
// (exact wake-ups, the lowest real-time priority where permitted), that only sleeps to absolute
// due times a period apart and notes how late it woke. It sends nothing, spins never and learns
// nothing, so what it shows is the machine's own: timer wake-ups, and on a virtual machine the
// moments the host does not run this processor. A sender that is late about as often and as far
// as this thread is late for reasons outside the program.

#include "core/replay/ReplayClock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace BenchSupport {

// The processor time the whole process has used so far, in milliseconds: over a pacing run, what
// the senders' busy waits cost.
inline double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Sorted lateness in microseconds of `count` wake-ups `periodNs` apart.
inline std::vector<double> bareSleeperLatenessUs(int64_t periodNs, int64_t count)
{
    std::vector<double> lateUs;
    lateUs.reserve(static_cast<size_t>(std::max<int64_t>(count, 0)));
    std::thread sleeper([&] {
        const std::shared_ptr<Core::Services::ReplayClock> clock = Core::Services::ReplayClock::steady();
        clock->prepareSenderThread();
        const int64_t start = clock->nowNs();
        for (int64_t k = 1; k <= count; ++k) {
            const int64_t due = start + k * periodNs;
            clock->sleepUntilNs(due);
            lateUs.push_back(static_cast<double>(clock->nowNs() - due) / 1000.0);
        }
    });
    sleeper.join();
    std::sort(lateUs.begin(), lateUs.end());
    return lateUs;
}

// The counters of a bare sleeper's run: wake-ups, p50, p99 and max lateness, and how many woke
// a millisecond or more late.
inline void setBareSleeperCounters(benchmark::State& state, const std::vector<double>& sortedLateUs)
{
    if (sortedLateUs.empty())
        return;
    auto at = [&](double q) {
        return sortedLateUs[std::min(sortedLateUs.size() - 1, static_cast<size_t>(q * static_cast<double>(sortedLateUs.size())))];
    };
    state.counters["wakeups"] = static_cast<double>(sortedLateUs.size());
    state.counters["late_p50_us"] = at(0.50);
    state.counters["late_p99_us"] = at(0.99);
    state.counters["late_max_us"] = sortedLateUs.back();
    state.counters["late_1ms_or_more"] = static_cast<double>(
        sortedLateUs.end() - std::lower_bound(sortedLateUs.begin(), sortedLateUs.end(), 1000.0));
}

// A thread tuned the same way that does not sleep: for `seconds` it only reads the clock, and notes
// every gap between two readings of `minGapNs` or more. Nothing of the program runs, so a gap is
// time the processor did not run this thread at all (on a virtual machine, the host running
// something else); no sender can be more punctual than these gaps let it be. It spins in
// stretches of half a second with a tenth of a second's sleep between them (not counted): a
// real-time thread that spins for more than 95 % of a second is stopped by the kernel for the
// rest, which would show as gaps of the kernel's making. The gaps in microseconds, sorted.
inline std::vector<double> spinnerClockGapsUs(double seconds, int64_t minGapNs)
{
    constexpr int64_t kStretchNs = 500000000;
    constexpr int64_t kPauseNs = 100000000;
    std::vector<double> gapsUs;
    gapsUs.reserve(100000);
    std::thread spinner([&] {
        const std::shared_ptr<Core::Services::ReplayClock> clock = Core::Services::ReplayClock::steady();
        clock->prepareSenderThread();
        for (int64_t spun = 0; spun < static_cast<int64_t>(seconds * 1e9); spun += kStretchNs) {
            const int64_t start = clock->nowNs();
            int64_t previous = start;
            while (previous - start < kStretchNs) {
                const int64_t now = clock->nowNs();
                if (now - previous >= minGapNs && gapsUs.size() < gapsUs.capacity())
                    gapsUs.push_back(static_cast<double>(now - previous) / 1000.0);
                previous = now;
            }
            clock->sleepUntilNs(previous + kPauseNs);
        }
    });
    spinner.join();
    std::sort(gapsUs.begin(), gapsUs.end());
    return gapsUs;
}

// The counters of a spinner's run: how many gaps of 100 us and of 1 ms or more, and the longest.
inline void setSpinnerGapCounters(benchmark::State& state, const std::vector<double>& sortedGapsUs)
{
    state.counters["gaps_100us_or_more"] = static_cast<double>(
        sortedGapsUs.end() - std::lower_bound(sortedGapsUs.begin(), sortedGapsUs.end(), 100.0));
    state.counters["gaps_1ms_or_more"] = static_cast<double>(
        sortedGapsUs.end() - std::lower_bound(sortedGapsUs.begin(), sortedGapsUs.end(), 1000.0));
    state.counters["gap_max_us"] = sortedGapsUs.empty() ? 0.0 : sortedGapsUs.back();
}

} // namespace BenchSupport
