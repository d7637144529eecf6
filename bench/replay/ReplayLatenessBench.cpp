// Lateness of the replay sender on the steady clock: 10,000 frames 1 ms and 10 ms apart, each
// measured from its due time (the run's start plus its offset) to the moment it is sent, and the
// processor time the sender thread spent on the run (how much the pacing spins). Sent is either
// where the send callback takes the frame, or, as in the window, where the simulated CAN driver
// sends it after the callback handed it to the transmit queue (sent on the sender thread when the
// queue is idle); that stamp is the time stamp the driver gives its echo of the sent frame. Beside
// them, a bare thread that only sleeps to the same due times shows what the machine itself allows,
// and one that only reads the clock shows the gaps in which its processor did not run it at all.
// The sender's figures also give the first frame's lateness (what a cold start costs), how many
// frames were a millisecond or more late (as the bare sleeper counts its late wake-ups) and the
// sender thread's page faults between its first and last send (memory it touched for the first time
// mid-run). A smoke run replays 200 frames.

#include "bench/support/BareSleeper.h"
#include "bench/support/SimulatedCanHub.h"
#include "bench/support/SmokeRun.h"
#include "core/hardware/FrameEvents.h"
#include "core/hardware/TransmitQueue.h"
#include "core/replay/ReplayEngine.h"
#include "drivers/interface/CANMessage.h"
#include "tests/core/replay/ReplayTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/resource.h>

using namespace Core::Services;

namespace {

int g_frames = 10000;

int64_t threadCpuNs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

long threadPageFaults()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

void BM_ReplayLateness(benchmark::State& state)
{
    const int spacingMs = static_cast<int>(state.range(0));
    const bool throughDriver = state.range(1) != 0;
    std::vector<ReplayFrame> frames;
    for (int i = 0; i < g_frames; ++i) {
        frames.push_back(ReplayFrame {i * spacingMs / 1000.0,
                                      std::make_shared<Drivers::CANMessage>(0x100, 0, std::vector<uint8_t>(8, 0x55), false)});
    }
    std::mutex mutex;
    std::vector<int64_t> sentAt;
    // Touched once here, so that noting a stamp on the sender thread never takes a page fault.
    sentAt.resize(frames.size());
    sentAt.clear();
    std::unique_ptr<BenchSupport::SimulatedCanHub> simulated;
    std::unique_ptr<TransmitQueue> queue;
    if (throughDriver) {
        simulated = std::make_unique<BenchSupport::SimulatedCanHub>();
        simulated->bus->subscribe<Core::Hardware::RxFrameEvent>(
            simulated->bus->generateHandlerId(), [&](const Core::Hardware::RxFrameEvent& e) {
                if (!e.message->isTx || e.message->id != 0x100)
                    return;
                std::lock_guard<std::mutex> lock(mutex);
                sentAt.push_back(e.message->timestamp);
            });
        auto hub = simulated->hub;
        queue = std::make_unique<TransmitQueue>(
            [hub](const std::shared_ptr<Drivers::BaseMessage>& m) { return hub->transmit(m); }, [] {}, 1024);
        queue->start();
    }
    std::vector<int64_t> latenessNs;
    int64_t senderCpuNs = 0;
    int64_t runNs = 0;
    long senderFaults = 0;
    double firstLateUs = 0.0;
    for (auto _ : state) {
        auto clock = std::make_shared<TestSupport::StartRecordingClock>();
        {
            std::lock_guard<std::mutex> lock(mutex);
            sentAt.clear();
        }
        std::size_t handed = 0;
        int64_t firstCpuNs = 0;
        int64_t lastCpuNs = 0;
        long firstFaults = 0;
        long lastFaults = 0;
        ReplayEngine engine(clock);
        ReplaySendFilter filter;
        filter.channelMap = {{0, 0}};
        engine.start(&frames, 0, {}, filter, [&](std::shared_ptr<Drivers::BaseMessage> frame) {
            if (queue) {
                queue->pushOrSend(std::move(frame));
            } else {
                const int64_t now = Drivers::steadyNowNs();
                std::lock_guard<std::mutex> lock(mutex);
                sentAt.push_back(now);
            }
            // Read after the send so the reading does not add to the lateness.
            if (++handed == 1) {
                firstCpuNs = threadCpuNs();
                firstFaults = threadPageFaults();
            } else if (handed == frames.size()) {
                lastCpuNs = threadCpuNs();
                lastFaults = threadPageFaults();
            }
            return true;
        });
        while (engine.running())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        engine.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard<std::mutex> lock(mutex);
        if (sentAt.size() > 1) {
            senderCpuNs += lastCpuNs - firstCpuNs;
            runNs += sentAt.back() - sentAt.front();
            senderFaults += lastFaults - firstFaults;
        }
        if (!sentAt.empty() && latenessNs.empty())
            firstLateUs = static_cast<double>(sentAt.front() - clock->first()) / 1000.0;
        for (std::size_t i = 0; i < sentAt.size(); ++i)
            latenessNs.push_back(sentAt[i] - (clock->first() + static_cast<int64_t>(i) * spacingMs * 1000000));
    }
    if (queue)
        queue->stop();
    if (simulated)
        simulated->hub->disconnect();
    if (latenessNs.empty()) {
        state.SkipWithError("no frames sent");
        return;
    }
    std::sort(latenessNs.begin(), latenessNs.end());
    auto at = [&](double q) {
        const std::size_t i = std::min(latenessNs.size() - 1, static_cast<std::size_t>(q * static_cast<double>(latenessNs.size())));
        return static_cast<double>(latenessNs[i]) / 1000.0;
    };
    state.counters["frames"] = static_cast<double>(latenessNs.size());
    state.counters["p50_late_us"] = at(0.50);
    state.counters["p99_late_us"] = at(0.99);
    state.counters["max_late_us"] = static_cast<double>(latenessNs.back()) / 1000.0;
    state.counters["first_late_us"] = firstLateUs;
    state.counters["late_1ms_or_more"] = static_cast<double>(
        latenessNs.end() - std::lower_bound(latenessNs.begin(), latenessNs.end(), int64_t {1000000}));
    state.counters["sender_page_faults"] = static_cast<double>(senderFaults);
    // Between the first and the last send: the sender's processor time and its share of the run.
    state.counters["sender_cpu_ms"] = static_cast<double>(senderCpuNs) / 1e6;
    state.counters["sender_cpu_pct"] =
        runNs > 0 ? 100.0 * static_cast<double>(senderCpuNs) / static_cast<double>(runNs) : 0.0;
}
BENCHMARK(BM_ReplayLateness)
    ->ArgNames({"spacing_ms", "through_driver"})
    ->ArgsProduct({{1, 10}, {0, 1}})
    ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The machine's floor, taken the same way: a bare thread waking at the same spacing as often.
void BM_BareSleeper(benchmark::State& state)
{
    for (auto _ : state)
        BenchSupport::setBareSleeperCounters(state, BenchSupport::bareSleeperLatenessUs(state.range(0) * 1000000, g_frames));
}
BENCHMARK(BM_BareSleeper)->ArgNames({"spacing_ms"})->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The floor under the maximum: a thread that never sleeps, only reads the clock for as long as a
// 1 ms run lasts, and counts the gaps in which it did not run at all.
void BM_SpinnerClockGaps(benchmark::State& state)
{
    for (auto _ : state)
        BenchSupport::setSpinnerGapCounters(state, BenchSupport::spinnerClockGapsUs(g_frames / 1000.0, 20000));
}
BENCHMARK(BM_SpinnerClockGaps)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv, [] { g_frames = 200; });
}
