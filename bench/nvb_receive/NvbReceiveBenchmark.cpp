// Frames per second from the device library's own callback threads (both CAN channels of
// the maker's interface delivering at once) through the driver, the hub and the event bus
// to one subscriber. Target: at least 1,000,000 frames/s.

#include "bench/support/SmokeRun.h"
#include "core/hardware/FrameEvents.h"
#include "core/hardware/HardwareHub.h"
#include "drivers/nvb/TarvoNvbDriver.h"
#include "infrastructure/events/EventBus.h"
#include "tests/support/NvbStandin.h"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// Each iteration sends this many frames on each of two channels, so it waits for 200,000 frames in
// all.
constexpr uint32_t kFramesPerChannel = 100000;

void BM_NvbReceivePath(benchmark::State& state)
{
    spdlog::set_level(spdlog::level::warn);
    TestSupport::NvbStandin standin;
    auto bus = std::make_shared<Infrastructure::Events::EventBus>();
    std::atomic<uint64_t> received{0};
    const std::string handler = bus->generateHandlerId();
    // A relaxed increment is enough, because only the total matters and the wait loop below
    // compares only that total.
    bus->subscribe<Core::Hardware::RxFrameEvent>(handler, [&received](const Core::Hardware::RxFrameEvent& e) {
        benchmark::DoNotOptimize(e.message.get());
        received.fetch_add(1, std::memory_order_relaxed);
    });

    Core::Hardware::HardwareHub hub(bus);
    auto driver = std::make_unique<Drivers::TarvoNvbDriver>("bench_nvb", TestSupport::NvbStandin::path());
    Drivers::DeviceConfiguration config;
    config.parameters = {{"channels", "0,1"}};
    // Short-circuit order: initialize, connect, and only then does the hub take ownership; any
    // failure skips the benchmark.
    if (!driver->initialize(config) || !driver->connect() || !hub.connect(std::move(driver))) {
        state.SkipWithError("the driver did not open the stand-in interface");
        return;
    }

    uint64_t frames = 0;
    for (auto _ : state) {
        // Reset before the bursts, so the wait below counts only this iteration's frames.
        received = 0;
        standin.burstCan(1, kFramesPerChannel, 0x100);
        standin.burstCan(2, kFramesPerChannel, 0x200);
        // Polls in 50 us sleeps until both bursts are counted, so the iteration's real time covers
        // delivery of every frame.
        while (received.load(std::memory_order_relaxed) < 2 * kFramesPerChannel)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        frames += 2 * kFramesPerChannel;
    }
    // kIsRate divides by elapsed time: 200,000 frames in 0.2 s reports 1,000,000 frames/s.
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    hub.disconnect();
    bus->unsubscribe(handler);
}

} // namespace

BENCHMARK(BM_NvbReceivePath)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv);
}
