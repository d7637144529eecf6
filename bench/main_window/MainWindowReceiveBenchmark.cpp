// The received-frame path of the running window at full bus load: a driver thread delivers
// 100,000 frames/s over four channels (each frame a DBC message of eight signals) to the hardware
// hub, which publishes them on the event bus; the signal decoder decodes them there, the window's
// handler relays them to the GUI thread, which numbers, counts and filters them and hands them to
// the Messages page, which decodes and shows them. 10 s.
//
// Reported: frames shown per second and frames not shown, the event loop's latency (p50, p99,
// max; a probe posted every 5 ms, measured from post to run) and the resident memory at the end.
// Targets: nothing lost, p99 below 100 ms. A smoke run (--benchmark_min_time below 1) lasts 1 s.

#include "gui/support/MainWindowAccess.h"

#include "bench/support/BusLoad.h"
#include "bench/support/WindowBench.h"
#include "core/projects/ProjectManager.h"
#include "drivers/interface/CANMessage.h"
#include "tests/drivers/interface/FakeDriver.h"
#include "gui/util/Resources.h"
#include "gui/widgets/MessageTableModel.h"
#include "infrastructure/logging/LogManager.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Access = GUI::MainWindow::MainWindowTestAccess;

constexpr int kFramesPerSecond = 100000;
constexpr int kChannels = 4;
constexpr int kMessages = 100;
double g_seconds = 10.0;

void BM_WindowReceivePath(benchmark::State& state)
{
    QTemporaryDir folder;
    auto& projects = Core::Managers::ProjectManager::instance();
    projects.newProject(QStringLiteral("Bench"));
    GUI::MainWindow::MainWindow window;
    if (!window.initialize()) {
        state.SkipWithError("the window does not initialise");
        return;
    }
    Access::loadDatabase(window, BenchSupport::writeLoadDatabase(folder.path() + "/window_bench.dbc", kMessages));
    window.show();

    auto driver = std::make_unique<TestSupport::FakeDriver>("bench");
    TestSupport::FakeDriver* device = driver.get();
    Access::hub(window)->connect(std::move(driver));
    auto& panel = Access::panel(window);

    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<uint64_t> produced{0};
        const uint64_t shownBefore = panel.receivedCount();

        // The driver paces itself in 1 ms slices of 100 frames, each frame delivered on its own
        // as a receive thread does.
        std::thread receiveThread([&] {
            const auto start = Clock::now();
            uint64_t sent = 0;
            uint8_t counter = 0;
            while (!stop.load()) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(sent * 1000000 / kFramesPerSecond));
                for (int i = 0; i < kFramesPerSecond / 1000; ++i) {
                    const int m = static_cast<int>(sent % kMessages);
                    auto frame = std::make_shared<Drivers::CANMessage>(
                        0x100 + m, static_cast<uint8_t>(m % kChannels),
                        std::vector<uint8_t>{counter, static_cast<uint8_t>(sent >> 3), static_cast<uint8_t>(sent & 3),
                                             10, 20, 30, static_cast<uint8_t>(m), 50},
                        false);
                    device->receive(frame);
                    ++sent;
                    ++counter;
                }
                produced.store(sent);
            }
        });
        BenchSupport::LatencyProbe probe(&window);
        probe.start();

        QTimer::singleShot(static_cast<int>(g_seconds * 1000), [&] { stop.store(true); });
        const auto begin = Clock::now();
        while (!stop.load())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        receiveThread.join();
        probe.stop();
        // What is still on its way arrives, then one flush shows it.
        const auto drainUntil = Clock::now() + std::chrono::seconds(5);
        while (Access::totalFrames(window) < produced.load() && Clock::now() < drainUntil)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        panel.flushNow();
        const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();

        const uint64_t shown = panel.receivedCount() - shownBefore;
        state.counters["frames_shown_per_s"] = static_cast<double>(shown) / elapsed;
        state.counters["frames_not_shown"] = static_cast<double>(produced.load() - std::min(produced.load(), shown));
        state.counters["latency_p50_ms"] = probe.percentile(0.5);
        state.counters["latency_p99_ms"] = probe.percentile(0.99);
        state.counters["latency_max_ms"] = probe.maximum();
        state.counters["resident_MB"] = BenchSupport::residentKiB() / 1024.0;
        state.counters["rows"] = panel.model()->rowCount();
    }
    Access::hub(window)->disconnect();
    projects.closeProject();
}

BENCHMARK(BM_WindowReceivePath)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runWindowBenchmarks(argc, argv, [] { g_seconds = 1.0; });
}
