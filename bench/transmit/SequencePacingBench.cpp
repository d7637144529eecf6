// How punctually a transmit sequence goes out: 1,000 steps with 1 ms and with 10 ms waits sent by
// the sequence sender thread through the transmit queue to the simulated CAN device (sent on the
// sender thread when the queue is idle, as the window does), each frame stamped where the driver
// sends it (the time stamp the driver gives its echo of a sent frame). Lateness of a step is counted
// from the previous frame plus its wait, as the sender paces; the drift is how far the last frame
// is behind the first plus all the waits (the sender does not catch up). Also the process CPU time
// during the run (the sender spins in the last moments before each step) and how long a stop takes
// during a long wait. A bare thread that only sleeps as often shows what the machine itself
// allows. Run pinned to one core for figures.

#include "bench/support/BareSleeper.h"
#include "bench/support/SimulatedCanHub.h"
#include "bench/support/SmokeRun.h"
#include "core/hardware/FrameEvents.h"
#include "core/hardware/HardwareHub.h"
#include "core/hardware/TransmitQueue.h"
#include "core/services/SequenceRunner.h"
#include "drivers/can_simulation/CanSimulationDriver.h"
#include "drivers/interface/CANMessage.h"
#include "infrastructure/events/EventBus.h"
#include "infrastructure/logging/LogLevel.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int g_steps = 1000;

void BM_SequenceSteps(benchmark::State& state)
{
    const int waitMs = static_cast<int>(state.range(0));
    BenchSupport::SimulatedCanHub simulated;
    const auto& bus = simulated.bus;
    const auto& hub = simulated.hub;
    std::mutex mutex;
    std::vector<Clock::time_point> stamps;
    // Touched once here, so that noting a stamp on the sender thread never takes a page fault.
    stamps.resize(static_cast<size_t>(g_steps) + 16);
    stamps.clear();
    bus->subscribe<Core::Hardware::RxFrameEvent>(bus->generateHandlerId(), [&](const Core::Hardware::RxFrameEvent& e) {
        if (!e.message->isTx || e.message->id < 0x100 || e.message->id >= 0x100 + 0x400)
            return;
        std::lock_guard<std::mutex> lock(mutex);
        stamps.push_back(Clock::time_point(std::chrono::nanoseconds(e.message->timestamp)));
    });
    TransmitQueue queue(
        [hub](const std::shared_ptr<Drivers::BaseMessage>& m) { return hub->transmit(m); }, [] {}, 1024);
    queue.start();

    QVector<Core::Models::SequenceStep> steps;
    Core::Services::SequenceRunner::Frames frames;
    for (int i = 0; i < g_steps; ++i) {
        Core::Models::SequenceStep step;
        step.delayMs = waitMs;
        steps << step;
        frames.push_back(std::make_shared<Drivers::CANMessage>(0x100 + (i % 0x400), 0,
                                                               std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}, false));
    }
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stamps.clear();
        }
        Core::Services::SequenceRunner runner;
        const double cpuBefore = BenchSupport::processCpuMs();
        const auto t0 = Clock::now();
        runner.start(steps, frames, 1, [&queue](std::shared_ptr<Drivers::BaseMessage> frame) {
            queue.pushOrSend(std::move(frame));
            return true;
        });
        while (runner.running)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        runner.stop();
        const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        const double cpuMs = BenchSupport::processCpuMs() - cpuBefore;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

        std::vector<double> lateUs;
        double driftMs = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (size_t i = 1; i < stamps.size(); ++i)
                lateUs.push_back(std::chrono::duration<double, std::micro>(stamps[i] - stamps[i - 1]).count()
                                 - waitMs * 1000.0);
            if (!stamps.empty())
                driftMs = std::chrono::duration<double, std::milli>(stamps.back() - stamps.front()).count()
                    - double(waitMs) * double(stamps.size() - 1);
            state.counters["frames"] = static_cast<double>(stamps.size());
        }
        std::sort(lateUs.begin(), lateUs.end());
        auto pct = [&](double p) {
            return lateUs.empty() ? 0.0 : lateUs[std::min(lateUs.size() - 1, static_cast<size_t>(p * lateUs.size()))];
        };
        state.counters["late_p50_us"] = pct(0.5);
        state.counters["late_p99_us"] = pct(0.99);
        state.counters["late_max_us"] = lateUs.empty() ? 0.0 : lateUs.back();
        state.counters["drift_ms"] = driftMs;
        state.counters["cpu_ms"] = cpuMs;
        state.counters["cpu_share"] = wallMs > 0 ? cpuMs / wallMs : 0.0;
    }
    queue.stop();
    hub->disconnect();
}

// How long stop takes while the sender waits out a 10-minute step.
void BM_SequenceStopLatency(benchmark::State& state)
{
    for (auto _ : state) {
        Core::Services::SequenceRunner runner;
        Core::Models::SequenceStep step;
        step.delayMs = 600000;
        runner.start({step}, {std::make_shared<Drivers::CANMessage>(0x100, 0, std::vector<uint8_t>{1}, false)}, 0,
                     [](std::shared_ptr<Drivers::BaseMessage>) { return true; });
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        const auto before = Clock::now();
        runner.stop();
        state.counters["stop_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
    }
}

BENCHMARK(BM_SequenceSteps)->ArgNames({"wait_ms"})->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SequenceStopLatency)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The machine's floor: a bare thread waking as often at the same interval.
void BM_BareSleeper(benchmark::State& state)
{
    for (auto _ : state)
        BenchSupport::setBareSleeperCounters(state, BenchSupport::bareSleeperLatenessUs(state.range(0) * 1000000, g_steps));
}
BENCHMARK(BM_BareSleeper)->ArgNames({"wait_ms"})->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (!BenchSupport::useScratchFolder(Infrastructure::Logging::LogLevel::Warning))
        return 1;
    return BenchSupport::runBenchmarks(argc, argv, [] { g_steps = 50; });
}
