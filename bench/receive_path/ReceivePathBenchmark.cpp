// Frames per second along the receive path: a driver builds a frame and hands it to
// dispatchMessage, the hub publishes it as RxFrameEvent, the event bus calls no-op
// subscribers, all on one thread.

#include "bench/support/SmokeRun.h"
#include "core/hardware/FrameEvents.h"
#include "core/hardware/HardwareHub.h"
#include "drivers/interface/CANMessage.h"
#include "infrastructure/events/EventBus.h"
#include "tests/drivers/interface/FakeDriver.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void BM_ReceivePath(benchmark::State& state)
{
    auto bus = std::make_shared<Infrastructure::Events::EventBus>();
    const auto subscribers = state.range(0);
    for (int64_t i = 0; i < subscribers; ++i)
        bus->subscribe<Core::Hardware::RxFrameEvent>(bus->generateHandlerId(), [](const Core::Hardware::RxFrameEvent& e) {
            benchmark::DoNotOptimize(e.message.get());
        });

    Core::Hardware::HardwareHub hub(bus);
    auto driver = std::make_unique<TestSupport::FakeDriver>("bench");
    TestSupport::FakeDriver* receiver = driver.get();
    hub.connect(std::move(driver));

    const std::vector<uint8_t> payload = {1, 2, 3, 4, 5, 6, 7, 8};
    uint32_t id = 0;
    for (auto _ : state) {
        // A driver builds one frame per received frame, as the real receive threads do.
        auto frame = std::make_shared<Drivers::CANMessage>(id++ & 0x7FF, 0, payload, false);
        receiver->receive(frame);
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    hub.disconnect();
}

} // namespace

BENCHMARK(BM_ReceivePath)->Arg(1)->Arg(4)->ArgName("subscribers");

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv);
}
