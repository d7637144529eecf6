// The Messages page at full bus load: a producer thread hands the page 100,000 frames/s over four
// channels (each frame a DBC message of eight signals) through queued calls, 100 frames a call,
// for 10 s in scrolling and then in overwrite mode. Reported per mode: frames shown per
// second, the event loop's latency (p50, p99, max; a probe posted every 5 ms, measured from post
// to run) and the resident memory at the end (scrolling mode is then at its 200,000-row cap).
//
// Targets: every frame shown, p99 below 100 ms, below 100 MB resident at the cap.
// A run with --benchmark_min_time below 1 (the test command's smoke run) lasts 1 s per mode.

// Before any Qt object header: the databases have members named "signals", which Qt makes a keyword.
#include "core/projects/Project.h"

#include "bench/support/BusLoad.h"
#include "bench/support/ScratchFolder.h"
#include "gui/util/Resources.h"
#include "gui/widgets/MessagePanel.h"
#include "gui/widgets/MessageTableModel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Core::Bus::FrameId;
using Core::Bus::Message;
using Core::Bus::Protocol;
using GUI::Widgets::MessagePanel;

constexpr int kFramesPerSecond = 100000;
constexpr int kChannels = 4;
constexpr int kMessagesPerChannel = 25;
double g_seconds = 10.0;

// One database of 100 messages (25 per channel).
QString writeDatabase(const QString& folder)
{
    return BenchSupport::writeLoadDatabase(folder + QStringLiteral("/monitor_bench.dbc"), kChannels * kMessagesPerChannel);
}

struct RunFigures {
    double shownPerSecond = 0;
    uint64_t produced = 0;
    uint64_t shown = 0;
    double p50 = 0, p99 = 0, max = 0;
    double residentMB = 0;
    int rows = 0;
};

RunFigures runMode(MessagePanel& panel, bool overwrite)
{
    panel.widgets().overwriteButton->setChecked(overwrite);
    panel.clear();

    std::atomic<bool> stop {false};
    std::atomic<uint64_t> produced {0};

    // The producer paces itself in 1 ms slices of 100 frames and hands each slice over in one
    // queued call, as a receive path that batches its frames would.
    std::thread producer([&] {
        uint8_t counter = 0;
        const auto start = Clock::now();
        uint64_t sent = 0;
        while (!stop.load()) {
            const auto due = start + std::chrono::microseconds(sent * 1000000 / kFramesPerSecond);
            std::this_thread::sleep_until(due);
            auto batch = std::make_shared<std::vector<Message>>();
            batch->reserve(kFramesPerSecond / 1000);
            for (int i = 0; i < kFramesPerSecond / 1000; ++i) {
                const int m = static_cast<int>(sent % (kChannels * kMessagesPerChannel));
                std::vector<uint8_t> data {counter, static_cast<uint8_t>(sent >> 3), static_cast<uint8_t>(sent & 3), 10,
                                           20, 30, static_cast<uint8_t>(m), 50};
                Message frame(FrameId(0x100 + m, false), "CAN_Frame", Protocol::CAN, std::move(data),
                              Message::currentTimestamp());
                frame.channel = static_cast<uint8_t>(m % kChannels);
                batch->push_back(std::move(frame));
                ++sent;
                ++counter;
            }
            QMetaObject::invokeMethod(
                &panel,
                [&panel, batch] {
                    for (const Message& frame : *batch)
                        panel.addMessage(frame, panel.nextSequenceNumber());
                },
                Qt::QueuedConnection);
            produced.store(sent);
        }
    });
    // The probe measures how long a posted call waits for the GUI thread.
    BenchSupport::LatencyProbe probe(&panel);
    probe.start();

    QTimer::singleShot(static_cast<int>(g_seconds * 1000), [&] { stop.store(true); });
    const auto begin = Clock::now();
    while (!stop.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    producer.join();
    probe.stop();
    // Drain what is still queued, then one flush shows it.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    panel.flushNow();
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();

    RunFigures figures;
    figures.produced = produced.load();
    figures.shown = panel.receivedCount();
    figures.shownPerSecond = static_cast<double>(figures.shown) / elapsed;
    figures.rows = panel.model()->rowCount();
    figures.p50 = probe.percentile(0.5);
    figures.p99 = probe.percentile(0.99);
    figures.max = probe.maximum();
    figures.residentMB = BenchSupport::residentKiB() / 1024.0;
    return figures;
}

void report(benchmark::State& state, const RunFigures& f)
{
    state.counters["frames_shown_per_s"] = f.shownPerSecond;
    state.counters["frames_not_shown"] = static_cast<double>(f.produced - std::min(f.produced, f.shown));
    state.counters["latency_p50_ms"] = f.p50;
    state.counters["latency_p99_ms"] = f.p99;
    state.counters["latency_max_ms"] = f.max;
    state.counters["resident_MB"] = f.residentMB;
    state.counters["rows"] = f.rows;
}

struct Fixture {
    QTemporaryDir folder;
    Core::Models::Project project;
    MessagePanel* panel = nullptr;

    Fixture()
    {
        const QString path = writeDatabase(folder.path());
        project.loadDbc(path);
        panel = new MessagePanel;
        panel->setProject(&project);
        panel->resize(1400, 900);
        panel->show();
    }
    ~Fixture() { delete panel; }
};

Fixture& fixture()
{
    static Fixture* f = new Fixture;
    return *f;
}

void BM_MonitorScrolling(benchmark::State& state)
{
    for (auto _ : state)
        report(state, runMode(*fixture().panel, false));
}

void BM_MonitorOverwrite(benchmark::State& state)
{
    for (auto _ : state)
        report(state, runMode(*fixture().panel, true));
}

BENCHMARK(BM_MonitorScrolling)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_MonitorOverwrite)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* prefix = "--benchmark_min_time=";
        if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0 && std::atof(argv[i] + std::strlen(prefix)) < 1.0)
            g_seconds = 1.0;
    }
    if (!BenchSupport::useScratchFolder())
        return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    // The page writes its display settings; they go to the run's scratch folder, not the user's.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
        QString::fromStdString(BenchSupport::scratchFolder() + "/config"));
    GUI::Util::initResources();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    delete &fixture();
    return 0;
}
