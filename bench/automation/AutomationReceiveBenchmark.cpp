// What automation adds to every received frame on the driver's thread: the platform
// operations' history and the rule engine's frame rules, each behind the event bus.

#include "bench/support/SmokeRun.h"
#include "core/hardware/FrameEvents.h"
#include "core/scripting/OrchestrationEngine.h"
#include "core/scripting/PlatformApi.h"
#include "drivers/interface/CANMessage.h"
#include "infrastructure/events/EventBus.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using Core::Scripting::OrchestrationEngine;
using Core::Scripting::OrchestrationRule;
using Core::Scripting::PlatformApi;

std::shared_ptr<Drivers::BaseMessage> frame(uint32_t id)
{
    return std::make_shared<Drivers::CANMessage>(id, 0, std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}, false);
}

void BM_PlatformHistory(benchmark::State& state)
{
    auto bus = std::make_shared<Infrastructure::Events::EventBus>();
    PlatformApi platform(nullptr, bus, 4096);
    const auto received = frame(0x123);
    for (auto _ : state) {
        bus->publish(Core::Hardware::RxFrameEvent("CAN", 0, received));
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Rules on identifiers the traffic does not carry (the usual case), and one that matches and
// fires on every frame (its send is refused without a hub; its log line is throttled).
void BM_FrameRules(benchmark::State& state)
{
    auto bus = std::make_shared<Infrastructure::Events::EventBus>();
    auto platform = std::make_shared<PlatformApi>(nullptr, nullptr, 1);
    OrchestrationEngine engine(bus, platform);
    const int64_t rules = state.range(0);
    for (int64_t i = 0; i < rules; ++i) {
        OrchestrationRule rule;
        rule.name = "R" + std::to_string(i);
        rule.triggerChannel = "CAN";
        rule.triggerId = 0x400 + static_cast<uint32_t>(i);
        rule.byteIndex = 0;
        rule.byteMask = 0xF0;
        rule.byteValue = 0x00;
        rule.actionChannel = "CAN1";
        rule.actionId = 0x500;
        rule.actionData = {1, 2};
        engine.addRule(rule);
    }
    const bool matching = state.range(1) != 0;
    const auto received = frame(matching ? 0x400 : 0x123);
    engine.start();
    for (auto _ : state) {
        bus->publish(Core::Hardware::RxFrameEvent("CAN", 0, received));
    }
    engine.stop();
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_PlatformHistory);
BENCHMARK(BM_FrameRules)->Args({10, 0})->Args({100, 0})->Args({10, 1})->ArgNames({"rules", "matching"});

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv);
}
