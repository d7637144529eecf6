// The received-frame path of the running window at full bus load: a driver thread delivers
// 100,000 frames/s over four channels (each frame a DBC message of eight signals) to the hardware
// hub, which publishes them on the event bus; the signal decoder decodes them there, the window's
// handler relays them to the GUI thread, which numbers, counts and filters them and hands them to
// the Messages page, which decodes and shows them. 10 s.
//
// Reported: frames shown per second and frames not shown, the event loop's latency (p50, p99,
// max; a probe posted every 5 ms, measured from post to run) and the resident memory at the end.
// Targets: nothing lost, p99 below 100 ms. A smoke run (--benchmark_min_time below 1) lasts 1 s.
//
// The window at full load (BM_WindowFullLoad): the same 100,000 frames/s over four channels with
// DBC decoding and the Messages page, while the window logs every frame live to a BLF file, a
// script's link takes every frame from the platform operations, and signal watchers follow 20
// decoded signals; 60 s. Reported besides the above: processor time per frame (all threads) and
// the resident memory every 10 s. Targets: nothing lost, p99 below 50 ms, memory flat after the
// first 10 s. Pages not built yet are left out and named in the output; they join here as they land.

#include "gui/support/MainWindowAccess.h"

#include "bench/support/BusLoad.h"
#include "bench/support/WindowBench.h"
#include "core/hardware/RxSignalEvent.h"
#include "core/logfiles/LogRecorder.h"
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
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;
using Access = GUI::MainWindow::MainWindowTestAccess;

constexpr int kFramesPerSecond = 100000;
constexpr int kChannels = 4;
constexpr int kMessages = 100;
double g_seconds = 10.0;
double g_fullLoadSeconds = 60.0;

// The driver's receive thread: paces itself in 1 ms slices of 100 frames, each frame delivered on
// its own as a real receive thread does, each a message of the load database.
class LoadSource {
public:
    explicit LoadSource(TestSupport::FakeDriver* device) : m_device(device) {}
    ~LoadSource() { stop(); }

    void start()
    {
        m_thread = std::thread([this] {
            const auto start = Clock::now();
            uint64_t sent = 0;
            uint8_t counter = 0;
            while (!m_stop.load()) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(sent * 1000000 / kFramesPerSecond));
                for (int i = 0; i < kFramesPerSecond / 1000; ++i) {
                    const int m = static_cast<int>(sent % kMessages);
                    auto frame = std::make_shared<Drivers::CANMessage>(
                        0x100 + m, static_cast<uint8_t>(m % kChannels),
                        std::vector<uint8_t>{counter, static_cast<uint8_t>(sent >> 3), static_cast<uint8_t>(sent & 3),
                                             10, 20, 30, static_cast<uint8_t>(m), 50},
                        false);
                    m_device->receive(frame);
                    ++sent;
                    ++counter;
                }
                m_produced.store(sent);
            }
        });
    }
    void stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }
    uint64_t produced() const { return m_produced.load(); }

private:
    TestSupport::FakeDriver* m_device;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_produced{0};
    std::thread m_thread;
};

// Processor time of the whole process, all threads, in seconds.
double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The window of a new project with the load database, shown, and a driver adopted by its hub.
struct BenchWindow {
    QTemporaryDir folder;
    GUI::MainWindow::MainWindow window;
    TestSupport::FakeDriver* device = nullptr;
    bool ready = false;

    BenchWindow()
    {
        Core::Managers::ProjectManager::instance().newProject(QStringLiteral("Bench"));
        if (!window.initialize())
            return;
        Access::loadDatabase(window, BenchSupport::writeLoadDatabase(folder.path() + "/window_bench.dbc", kMessages));
        window.show();
        auto driver = std::make_unique<TestSupport::FakeDriver>("bench");
        device = driver.get();
        Access::hub(window)->connect(std::move(driver));
        ready = true;
    }
    ~BenchWindow()
    {
        if (ready)
            Access::hub(window)->disconnect();
        Core::Managers::ProjectManager::instance().closeProject();
    }
};

// Runs the event loop for `seconds` under the load, then sets `stop`, stops the load, the probe
// and whatever `onStop` ends, lets the frames still on their way arrive and has the Messages page
// show them. Returns the seconds from the start to the last row; `produced` is what the load sent.
template <typename OnStop>
double runUnderLoad(GUI::MainWindow::MainWindow& window, LoadSource& source, BenchSupport::LatencyProbe& probe,
                    double seconds, std::atomic<bool>& stop, OnStop onStop, uint64_t& produced)
{
    QTimer::singleShot(static_cast<int>(seconds * 1000), [&] { stop.store(true); });
    const auto begin = Clock::now();
    while (!stop.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    source.stop();
    probe.stop();
    onStop();
    produced = source.produced();
    const auto drainUntil = Clock::now() + std::chrono::seconds(5);
    while (Access::totalFrames(window) < produced && Clock::now() < drainUntil)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    Access::panel(window).flushNow();
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

void BM_WindowReceivePath(benchmark::State& state)
{
    BenchWindow bench;
    if (!bench.ready) {
        state.SkipWithError("the window does not initialise");
        return;
    }
    GUI::MainWindow::MainWindow& window = bench.window;
    TestSupport::FakeDriver* device = bench.device;
    auto& panel = Access::panel(window);

    for (auto _ : state) {
        std::atomic<bool> stop{false};
        const uint64_t shownBefore = panel.receivedCount();
        LoadSource source(device);
        source.start();
        BenchSupport::LatencyProbe probe(&window);
        probe.start();

        uint64_t produced = 0;
        const double elapsed = runUnderLoad(window, source, probe, g_seconds, stop, [] {}, produced);

        const uint64_t shown = panel.receivedCount() - shownBefore;
        state.counters["frames_shown_per_s"] = static_cast<double>(shown) / elapsed;
        state.counters["frames_not_shown"] = static_cast<double>(produced - std::min(produced, shown));
        state.counters["latency_p50_ms"] = probe.percentile(0.5);
        state.counters["latency_p99_ms"] = probe.percentile(0.99);
        state.counters["latency_max_ms"] = probe.maximum();
        state.counters["resident_MB"] = BenchSupport::residentKiB() / 1024.0;
        state.counters["rows"] = panel.model()->rowCount();
    }
}

BENCHMARK(BM_WindowReceivePath)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Follows 20 decoded signals on the receive threads, as the signal watch and graph do: the
// latest value and a count per signal, handed to the GUI thread every 50 ms.
class SignalWatchers {
public:
    SignalWatchers(const std::shared_ptr<Infrastructure::Events::EventBus>& bus, QObject* gui) : m_bus(bus)
    {
        for (int m = 0; m < 4; ++m) {
            for (const char* name : {"Counter_", "Speed_", "Mode_", "Value0_", "Value1_"})
                m_watched.emplace(name + std::to_string(m), Point{});
        }
        m_id = bus->generateHandlerId();
        bus->subscribe<Core::Hardware::RxSignalEvent>(m_id, [this](const Core::Hardware::RxSignalEvent& e) {
            const auto it = m_watched.find(e.signalName);
            if (it == m_watched.end())
                return;
            std::lock_guard<std::mutex> lock(m_mutex);
            it->second.value = e.value;
            ++it->second.count;
        });
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, gui, [this] {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto& [name, point] : m_watched) {
                m_shown += point.count;
                point.count = 0;
            }
        });
        m_timer.start();
    }
    ~SignalWatchers() { m_bus->unsubscribe(m_id); }
    uint64_t valuesShown() const { return m_shown; }
    std::size_t watched() const { return m_watched.size(); }

private:
    struct Point {
        double value = 0;
        uint64_t count = 0;
    };
    std::shared_ptr<Infrastructure::Events::EventBus> m_bus;
    std::string m_id;
    std::map<std::string, Point> m_watched; // the keys never change after construction
    std::mutex m_mutex;
    QTimer m_timer;
    uint64_t m_shown = 0;
};

void BM_WindowFullLoad(benchmark::State& state)
{
    BenchWindow bench;
    if (!bench.ready) {
        state.SkipWithError("the window does not initialise");
        return;
    }
    GUI::MainWindow::MainWindow& window = bench.window;
    TestSupport::FakeDriver* device = bench.device;
    auto& panel = Access::panel(window);

    auto recorder = std::make_shared<Core::Services::LogRecorder>();
    const std::string logPath = bench.folder.path().toStdString() + "/full_load.blf";
    if (!recorder->startLogging(logPath)) {
        state.SkipWithError("live BLF logging does not start");
        return;
    }
    Access::setRecorder(window, recorder);
    SignalWatchers watchers(Access::bus(window), &window);
    const auto platform = Access::platformApi(window);

    for (auto _ : state) {
        std::atomic<bool> stop{false};
        const uint64_t shownBefore = panel.receivedCount();
        const double cpuBefore = processCpuSeconds();
        LoadSource source(device);
        // A script polls the platform operations for what arrived, as the script link does.
        std::atomic<uint64_t> scriptFrames{0};
        std::thread script([&] {
            while (!stop.load()) {
                scriptFrames += platform ? platform->receivedFrames(1000, "").size() : 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        source.start();
        BenchSupport::LatencyProbe probe(&window);
        probe.start();

        std::vector<double> residentMB;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] { residentMB.push_back(BenchSupport::residentKiB() / 1024.0); });
        sampler.start(std::min(10000, static_cast<int>(g_fullLoadSeconds * 1000 / 2)));
        uint64_t produced = 0;
        const double elapsed = runUnderLoad(window, source, probe, g_fullLoadSeconds, stop, [&] {
            script.join();
            sampler.stop();
        }, produced);
        const double cpu = processCpuSeconds() - cpuBefore;

        const uint64_t shown = panel.receivedCount() - shownBefore;
        state.counters["frames_shown_per_s"] = static_cast<double>(shown) / elapsed;
        state.counters["frames_lost"] = static_cast<double>(produced - std::min(produced, shown));
        state.counters["latency_p50_ms"] = probe.percentile(0.5);
        state.counters["latency_p99_ms"] = probe.percentile(0.99);
        state.counters["latency_max_ms"] = probe.maximum();
        state.counters["cpu_us_per_frame"] = produced > 0 ? cpu * 1e6 / static_cast<double>(produced) : 0;
        state.counters["resident_MB"] = BenchSupport::residentKiB() / 1024.0;
        state.counters["logged"] = static_cast<double>(recorder->messageCount());
        state.counters["signal_values"] = static_cast<double>(watchers.valuesShown());

        std::string memory;
        for (std::size_t i = 0; i < residentMB.size(); ++i)
            memory += (i ? ", " : "") + std::to_string(static_cast<int>(residentMB[i] + 0.5));
        std::printf("full load: %llu frames sent, %llu shown, %llu logged, %llu taken by the script, "
                    "%zu signals followed\nresident MB every %d s: %s\n"
                    "not yet in the window, so not in the load: the Signals page's plot, the statistics page\n",
                    static_cast<unsigned long long>(produced), static_cast<unsigned long long>(shown),
                    static_cast<unsigned long long>(recorder->messageCount()),
                    static_cast<unsigned long long>(scriptFrames.load()), watchers.watched(),
                    std::min(10, static_cast<int>(g_fullLoadSeconds / 2)), memory.c_str());
    }
    recorder->stopLogging();
}

BENCHMARK(BM_WindowFullLoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runWindowBenchmarks(argc, argv, [] {
        g_seconds = 1.0;
        g_fullLoadSeconds = 2.0;
    });
}
