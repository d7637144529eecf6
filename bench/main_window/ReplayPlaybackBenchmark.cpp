// A long log played into the running window: 1,000,000 frames (100 DBC messages of eight signals
// each on four channels, 100,000 frames per logged second) written as ASC, BLF and TRC, each
// loaded on the Replay page and played at 10x into the workspace with the Messages page, the
// signal decoder and the network statistics page listening. Every replayed frame is published on
// the GUI thread, so the event loop carries all of it.
//
// Reported per format: the load time, frames published per second while playing and the event
// loop's latency while playing (p50, p99, max; a probe posted every 5 ms), from the click on Play
// in a window already drawn with the log shown. Target: p99 below 100 ms. A smoke run
// (--benchmark_min_time below 1) uses 20,000 frames and plays for 1 s.

#include "gui/support/MainWindowAccess.h"

#include "bench/support/BusLoad.h"
#include "bench/support/WindowBench.h"
#include "core/projects/ProjectManager.h"
#include "gui/util/Resources.h"
#include "gui/widgets/ReplayPanel.h"
#include "infrastructure/logging/LogManager.h"

// The database records name members `signals`, which Qt defines as a keyword macro.
#undef signals
#include "core/logfiles/LogRecorder.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Access = GUI::MainWindow::MainWindowTestAccess;

constexpr int kChannels = 4;
constexpr int kMessages = 100;
constexpr int64_t kTicksPerFrame = 100; // 10 us apart in 100 ns ticks: 100,000 frames per second
int g_frames = 1000000;
double g_playSeconds = 10.0;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString logFile(const char* extension)
{
    const QString path = folder().path() + "/replay_bench." + extension;
    if (QFile::exists(path))
        return path;
    std::vector<Core::Bus::Message> messages;
    messages.reserve(static_cast<std::size_t>(g_frames));
    const int64_t start = Core::Bus::Message::currentTimestamp();
    for (int i = 0; i < g_frames; ++i) {
        const int m = i % kMessages;
        Core::Bus::Message message(Core::Bus::FrameId(static_cast<uint32_t>(0x100 + m), false), "m", 8,
                                   Core::Bus::Protocol::CAN);
        message.setData({static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 1, 10, 20, 30,
                         static_cast<uint8_t>(m), 50});
        message.timestamp = start + static_cast<int64_t>(i) * kTicksPerFrame;
        message.channel = static_cast<uint8_t>(m % kChannels);
        messages.push_back(std::move(message));
    }
    Core::Services::LogRecorder::exportToFile(path.toStdString(), messages);
    return path;
}

// Runs the event loop for a moment, so that what is waiting (paints, layouts) is done.
void settle()
{
    const auto until = Clock::now() + std::chrono::milliseconds(200);
    while (Clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void BM_ReplayPlayback(benchmark::State& state, const char* extension)
{
    const QString path = logFile(extension);
    auto& projects = Core::Managers::ProjectManager::instance();
    projects.newProject(QStringLiteral("Bench"));
    GUI::MainWindow::MainWindow window;
    if (!window.initialize()) {
        state.SkipWithError("the window does not initialise");
        return;
    }
    Access::loadDatabase(window, BenchSupport::writeLoadDatabase(folder().path() + "/replay_bench.dbc", kMessages));
    window.show();
    Access::openTab(window, QStringLiteral("NetworkStats"));
    auto* page = qobject_cast<GUI::Widgets::ReplayPanel*>(Access::openTab(window, QStringLiteral("Replay")));
    if (page == nullptr) {
        state.SkipWithError("no Replay page");
        return;
    }
    page->findChild<QComboBox*>(QStringLiteral("rpSpeed"))->setCurrentIndex(4); // 10x

    for (auto _ : state) {
        const auto loadBegin = Clock::now();
        const int loaded = page->loadReplayFile(path);
        const double loadSeconds = std::chrono::duration<double>(Clock::now() - loadBegin).count();
        if (loaded != g_frames) {
            state.SkipWithError("the log did not load whole");
            return;
        }
        // A user clicks Play on a window already drawn, with the loaded log shown: the window's
        // first paint (style, fonts, glyph caches: tens of milliseconds, and the first format run
        // paid them all) and the page's relayout after the load are not part of playing.
        settle();
        BenchSupport::LatencyProbe probe(&window);
        probe.start();
        const auto begin = Clock::now();
        page->findChild<QPushButton*>(QStringLiteral("rpPlayBtn"))->click();
        const auto until = begin + std::chrono::duration<double>(g_playSeconds);
        while (page->isPlaying() && Clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
        const int published = page->position();
        page->findChild<QPushButton*>(QStringLiteral("rpStopBtn"))->click();
        probe.stop();

        state.counters["load_s"] = loadSeconds;
        state.counters["frames_published_per_s"] = published / elapsed;
        state.counters["frames_published"] = published;
        state.counters["latency_p50_ms"] = probe.percentile(0.5);
        state.counters["latency_p99_ms"] = probe.percentile(0.99);
        state.counters["latency_max_ms"] = probe.maximum();
        state.counters["resident_MB"] = BenchSupport::residentKiB() / 1024.0;
    }
    projects.closeProject();
}

BENCHMARK_CAPTURE(BM_ReplayPlayback, asc, "asc")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReplayPlayback, blf, "blf")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReplayPlayback, trc, "trc")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runWindowBenchmarks(argc, argv, [] {
        g_frames = 20000;
        g_playSeconds = 1.0;
    });
}
