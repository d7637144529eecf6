// Decoded frames per second end to end, all on one thread: a driver builds each frame and hands
// it to dispatchMessage, the hub publishes it as RxFrameEvent, the signal decoder decodes it with
// the largest sample DBC (taken from the current database snapshot) and publishes one
// RxSignalEvent per signal to one no-op subscriber. The frames cycle through every message of the
// database with random payloads of each message's length.

#include "bench/support/Samples.h"
#include "bench/support/SmokeRun.h"
#include "core/databases/DatabaseSnapshot.h"
#include "core/databases/DbcParser.h"
#include "core/databases/SignalDecoder.h"
#include "core/hardware/HardwareHub.h"
#include "core/hardware/RxSignalEvent.h"
#include "drivers/interface/CANMessage.h"
#include "infrastructure/events/EventBus.h"
#include "infrastructure/logging/LogLevel.h"
#include "tests/drivers/interface/FakeDriver.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>

using namespace Core::Services;

namespace {

struct BenchFrame {
    uint32_t id;
    bool extended;
    bool fd;
    std::vector<uint8_t> data;
};

void BM_DecodeEndToEnd(benchmark::State& state)
{
    const std::string path = BenchSupport::largestSample("dbc");
    auto parser = std::make_unique<DbcParser>();
    if (path.empty() || !parser->parseFile(path)) {
        state.SkipWithError("no sample DBC files");
        return;
    }
    auto database = std::make_shared<const DbcDatabase>(parser->database());
    parser.reset();

    std::mt19937 rng(7);
    std::vector<BenchFrame> frames;
    for (const DbcMessage& m : database->messages) {
        const size_t length = std::min<size_t>(m.dlc, 64);
        BenchFrame f{m.id, m.isExtended, length > 8, std::vector<uint8_t>(length)};
        for (uint8_t& b : f.data) b = static_cast<uint8_t>(rng());
        frames.push_back(std::move(f));
    }

    auto bus = std::make_shared<Infrastructure::Events::EventBus>();
    auto store = std::make_shared<DatabaseSnapshotStore>();
    store->publish(std::make_shared<const DatabaseSnapshot>(std::vector<AssignedDbcDatabase>{{database, {}}}));
    Core::Scripting::SignalDecoder decoder(bus, [store] { return store->current(); });
    decoder.start();
    int64_t signals = 0;
    bus->subscribe<Core::Hardware::RxSignalEvent>(bus->generateHandlerId(), [&signals](const Core::Hardware::RxSignalEvent& e) {
        benchmark::DoNotOptimize(e.value);
        ++signals;
    });

    Core::Hardware::HardwareHub hub(bus);
    auto driver = std::make_unique<TestSupport::FakeDriver>("bench");
    TestSupport::FakeDriver* receiver = driver.get();
    hub.connect(std::move(driver));

    size_t next = 0;
    for (auto _ : state) {
        // A driver builds one frame per received frame, as the real receive threads do.
        const BenchFrame& f = frames[next];
        next = next + 1 == frames.size() ? 0 : next + 1;
        auto frame = std::make_shared<Drivers::CANMessage>(f.id, 0, f.data, f.fd);
        frame->isExtended = f.extended;
        receiver->receive(frame);
    }
    state.SetLabel(std::filesystem::path(path).filename().string());
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["signals/s"] = benchmark::Counter(static_cast<double>(signals), benchmark::Counter::kIsRate);
    state.counters["signals/frame"] = static_cast<double>(signals) / static_cast<double>(state.iterations());
    hub.disconnect();
}

} // namespace

BENCHMARK(BM_DecodeEndToEnd);

int main(int argc, char** argv)
{
    // Parse warnings of the sample file would flood the console before the figures.
    if (!BenchSupport::useScratchFolder(Infrastructure::Logging::LogLevel::Error))
        return 1;
    return BenchSupport::runBenchmarks(argc, argv);
}
