#include "bench/support/SmokeRun.h"
#include "infrastructure/events/EventBus.h"
#include "infrastructure/events/Events.h"
#include "infrastructure/logging/LogLevel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace Infrastructure::Events;

namespace {

// A frame-sized event like the ones received frames travel in.
class BenchFrameEvent : public TypedEvent<BenchFrameEvent> {
public:
    explicit BenchFrameEvent(std::uint32_t id) : id(id) {}
    std::uint32_t id;
};

// Publish cost with the given number of no-op handlers on the event's class. With 0 handlers
// the class is absent from the table, which is the cost of an event nobody listens to.
void BM_Publish(benchmark::State& state)
{
    auto bus = std::make_shared<EventBus>();
    const int handlers = static_cast<int>(state.range(0));
    for (int i = 0; i < handlers; ++i) {
        bus->subscribe<BenchFrameEvent>("handler" + std::to_string(i),
                                        [](const BenchFrameEvent& e) { benchmark::DoNotOptimize(e.id); });
    }
    // Other classes with handlers, as in the running application.
    bus->subscribe<ErrorEvent>("errors", [](const ErrorEvent&) {});
    bus->subscribe<LogEvent>("logs", [](const LogEvent&) {});

    const BenchFrameEvent event(0x123);
    for (auto _ : state) {
        bus->publish(event);
    }
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    state.counters["handler calls/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * handlers, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Publish)->Arg(0)->Arg(1)->Arg(4)->Arg(16);

// Several threads publishing on one bus at once (the receive threads of several channels).
void BM_PublishFromThreads(benchmark::State& state)
{
    static std::shared_ptr<EventBus> bus;
    if (state.thread_index() == 0) {
        bus = std::make_shared<EventBus>();
        bus->subscribe<BenchFrameEvent>("monitor", [](const BenchFrameEvent& e) { benchmark::DoNotOptimize(e.id); });
    }
    const BenchFrameEvent event(0x321);
    for (auto _ : state) {
        bus->publish(event);
    }
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    if (state.thread_index() == 0) {
        bus.reset();
    }
}
BENCHMARK(BM_PublishFromThreads)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The bus logs its creation and destruction; Warning keeps those lines out of the figures.
    if (!BenchSupport::useScratchFolder(Infrastructure::Logging::LogLevel::Warning))
        return 1;
    return BenchSupport::runBenchmarks(argc, argv);
}
