// Lateness of the simulated devices' timed frames: a 10 ms slot of a LIN schedule table
// and a 1 ms emulated periodic CAN slot. Each run serves a fixed number of periods, so a
// smoke run stays short.

#include "bench/support/SmokeRun.h"
#include "drivers/can_simulation/CanSimulationDriver.h"
#include "drivers/interface/CANMessage.h"
#include "drivers/lin_simulation/LinSimulationDriver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

using namespace Drivers;

namespace {

using Clock = std::chrono::steady_clock;

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Records, for each frame the driver delivers, its planned time and its arrival time.
struct Recorder {
    std::mutex mutex;
    std::condition_variable full;
    std::vector<int64_t> planned;
    std::vector<int64_t> arrived;
    size_t wanted = 0;

    HardwareInterface::MessageCallback callback(uint32_t id)
    {
        return [this, id](const std::shared_ptr<BaseMessage>& m) {
            const int64_t t = nowNs();
            if (m->id != id)
                return;
            std::lock_guard<std::mutex> lock(mutex);
            if (arrived.size() >= wanted)
                return;
            planned.push_back(m->timestamp);
            arrived.push_back(t);
            if (arrived.size() >= wanted)
                full.notify_all();
        };
    }

    bool wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return full.wait_for(lock, std::chrono::seconds(30), [this] { return arrived.size() >= wanted; });
    }
};

void reportLateness(benchmark::State& state, std::vector<int64_t> latenessNs)
{
    if (latenessNs.empty()) {
        state.SkipWithError("no frames");
        return;
    }
    std::sort(latenessNs.begin(), latenessNs.end());
    auto at = [&](double q) {
        const size_t i = std::min(latenessNs.size() - 1, static_cast<size_t>(q * static_cast<double>(latenessNs.size())));
        return static_cast<double>(latenessNs[i]) / 1000.0;
    };
    state.counters["p50_late_us"] = at(0.50);
    state.counters["p99_late_us"] = at(0.99);
    state.counters["max_late_us"] = static_cast<double>(latenessNs.back()) / 1000.0;
    state.counters["frames"] = static_cast<double>(latenessNs.size());
}

// Slot starts lie on an absolute 10 ms time line that starts at an unknown moment; the
// earliest start it allows (the smallest arrival minus its offset on the line) is taken
// as the line's origin, so every lateness is measured against the best case.
void BM_LinScheduleTenMillisecondSlot(benchmark::State& state)
{
    const size_t periods = static_cast<size_t>(state.range(0));
    constexpr int64_t kPeriodNs = 10000000;
    std::vector<int64_t> lateness;
    for (auto _ : state) {
        LinSimulationDriver driver("bench-lin");
        driver.initialize(DeviceConfiguration());
        driver.connect();
        Recorder recorder;
        recorder.wanted = periods;
        driver.setMessageCallback(recorder.callback(0x20));
        LinScheduleEntry entry;
        entry.id = 0x20;
        entry.slotTimeUs = 10000;
        driver.setLinSchedule(0, {entry});
        driver.startLinSchedule(0);
        if (!recorder.wait()) {
            state.SkipWithError("the schedule sent too few frames");
            return;
        }
        driver.setMessageCallback(nullptr);
        driver.disconnect();

        int64_t origin = recorder.arrived[0];
        for (size_t k = 0; k < recorder.arrived.size(); ++k)
            origin = std::min(origin, recorder.arrived[k] - static_cast<int64_t>(k) * kPeriodNs);
        for (size_t k = 0; k < recorder.arrived.size(); ++k)
            lateness.push_back(recorder.arrived[k] - (origin + static_cast<int64_t>(k) * kPeriodNs));
    }
    reportLateness(state, lateness);
}

// Emulated periodic frames carry their planned time, so lateness is exact: arrival at the
// callback minus the planned time. The worker runs every 20 ms and sends what fell due in
// between, which this figure shows.
void BM_CanPeriodicOneMillisecondSlot(benchmark::State& state)
{
    const size_t periods = static_cast<size_t>(state.range(0));
    std::vector<int64_t> lateness;
    for (auto _ : state) {
        CanSimulationDriver driver("bench-can");
        driver.initialize(DeviceConfiguration());
        driver.connect();
        Recorder recorder;
        recorder.wanted = periods;
        driver.setMessageCallback(recorder.callback(0x5A0));
        driver.startReceiving();
        driver.setPeriodic(0, CANMessage(0x5A0, 0, {1, 2, 3, 4}, false), 1000, 0);
        if (!recorder.wait()) {
            state.SkipWithError("the slot sent too few frames");
            return;
        }
        driver.setMessageCallback(nullptr);
        driver.disconnect();
        for (size_t k = 0; k < recorder.arrived.size(); ++k)
            lateness.push_back(recorder.arrived[k] - recorder.planned[k]);
    }
    reportLateness(state, lateness);
}

} // namespace

BENCHMARK(BM_LinScheduleTenMillisecondSlot)->Arg(30)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CanPeriodicOneMillisecondSlot)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv);
}
