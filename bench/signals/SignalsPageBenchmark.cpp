// The Signals page under live decoding: a driver thread publishes 20 signals at 1 kHz each
// (20,000 values/s, one burst of 20 per millisecond) for 60 s into the page, offscreen at
// 1280 x 720, with all 20 signals plotted and the watch on screen. The graph is drawn at its size
// every 200 ms as its repaint timer asks (its view is behind the watch, so the benchmark draws it
// into an image and times that).
//
// Reported: values stored per second and values lost (published minus stored), repaint time of
// the graph (p50, p99), the event loop's p99 lateness from a 16 ms heartbeat timer, and the
// resident memory at 10 s, 30 s and the end. Targets: nothing lost, repaint p99 < 20 ms,
// event-loop p99 < 50 ms, memory flat after the first 10 s.
//
// Also: the repaint time of the plot with 1, 8, 32 and 64 series of 4,000 points each.
// A smoke run (--benchmark_min_time below 1) lasts 2 s.

#include "bench/support/BusLoad.h"
#include "bench/support/SmokeRun.h"
#include "core/hardware/RxSignalEvent.h"
#include "gui/util/Resources.h"
#include "gui/widgets/SignalGraphPanel.h"
#include "gui/widgets/SignalPlot.h"
#include "gui/widgets/SignalWatchPanel.h"
#include "gui/widgets/SignalsPanel.h"
#include "infrastructure/events/EventBus.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSignals = 20;
constexpr int kRateHz = 1000;
double g_seconds = 60.0;

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(static_cast<double>(values.size()) * fraction))];
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_SignalsPageLive(benchmark::State& state)
{
    auto bus = std::make_shared<Infrastructure::Events::EventBus>();
    GUI::Widgets::SignalsPanel page;
    page.resize(1280, 720);
    page.setEventBus(bus);
    page.show();
    // The graph's view laid out once at the page's size, then the watch in front again.
    page.findChild<QPushButton*>(QStringLiteral("sigViewGraphBtn"))->click();
    QCoreApplication::processEvents();
    page.findChild<QPushButton*>(QStringLiteral("sigViewDataBtn"))->click();
    QCoreApplication::processEvents();
    GUI::Widgets::SignalGraphPanel* graph = page.graph();
    GUI::Widgets::SignalWatchPanel* watch = page.watch();

    // What reaches the GUI thread is what the graph stores.
    uint64_t stored = 0;
    QObject::connect(graph, &GUI::Widgets::SignalGraphPanel::decoded, graph, [&stored] { ++stored; });

    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<uint64_t> published{0};
        std::thread driver([&] {
            Core::Hardware::RxSignalEvent event;
            event.bus = "CAN";
            event.messageName = "Bench";
            std::vector<std::string> names;
            for (int s = 0; s < kSignals; ++s)
                names.push_back("Signal" + std::to_string(s));
            const auto start = Clock::now();
            uint64_t tick = 0;
            while (!stop.load()) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(tick * 1000000 / kRateHz));
                for (int s = 0; s < kSignals; ++s) {
                    event.signalName = names[s];
                    event.value = std::sin(static_cast<double>(tick) / 200.0 + s) * (s + 1) * 10.0;
                    bus->publish(event);
                }
                ++tick;
                published.store(tick * kSignals);
            }
        });

        std::vector<double> repaintMs;
        std::vector<double> heartbeatLateMs;
        std::vector<double> residentMB;
        QTimer plotAll;
        plotAll.setInterval(100);
        QObject::connect(&plotAll, &QTimer::timeout, [&] {
            QTableWidget* table = watch->table();
            for (int row = 0; row < table->rowCount(); ++row) {
                if (table->item(row, 0)->checkState() != Qt::Checked)
                    table->item(row, 0)->setCheckState(Qt::Checked);
            }
        });
        plotAll.start();
        QTimer repaint;
        repaint.setInterval(200);
        QImage canvas(graph->plot()->size(), QImage::Format_ARGB32_Premultiplied);
        QObject::connect(&repaint, &QTimer::timeout, [&] {
            if (canvas.size() != graph->plot()->size())
                canvas = QImage(graph->plot()->size(), QImage::Format_ARGB32_Premultiplied);
            const auto begin = Clock::now();
            graph->plot()->render(&canvas);
            repaintMs.push_back(millisecondsSince(begin));
        });
        repaint.start();
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        heartbeat.setInterval(16);
        auto last = Clock::now();
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            heartbeatLateMs.push_back(std::max(0.0, std::chrono::duration<double, std::milli>(now - last).count() - 16.0));
            last = now;
        });
        heartbeat.start();
        QTimer memory;
        memory.setInterval(1000);
        QObject::connect(&memory, &QTimer::timeout,
                         [&] { residentMB.push_back(BenchSupport::residentKiB() / 1024.0); });
        memory.start();

        const uint64_t storedBefore = stored;
        QTimer::singleShot(static_cast<int>(g_seconds * 1000), [&] { stop.store(true); });
        const auto begin = Clock::now();
        while (!stop.load())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        driver.join();
        const auto drainUntil = Clock::now() + std::chrono::seconds(5);
        while (stored - storedBefore < published.load() && Clock::now() < drainUntil)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
        heartbeat.stop();
        repaint.stop();
        memory.stop();
        plotAll.stop();

        const uint64_t got = stored - storedBefore;
        state.counters["values_stored_per_s"] = static_cast<double>(got) / elapsed;
        state.counters["values_lost"] = static_cast<double>(published.load() - std::min(published.load(), got));
        state.counters["repaint_p50_ms"] = percentile(repaintMs, 0.5);
        state.counters["repaint_p99_ms"] = percentile(repaintMs, 0.99);
        state.counters["loop_late_p99_ms"] = percentile(heartbeatLateMs, 0.99);
        state.counters["plotted"] = graph->plotted().size();
        state.counters["plot_width"] = graph->plot()->width();
        auto at = [&](size_t second) {
            return residentMB.empty() ? 0.0 : residentMB[std::min(residentMB.size() - 1, second - 1)];
        };
        state.counters["rss_10s_MB"] = at(10);
        state.counters["rss_30s_MB"] = at(30);
        state.counters["rss_end_MB"] = residentMB.empty() ? 0.0 : residentMB.back();
        // The whole memory curve, one figure a second, for a person to read.
        std::string curve;
        for (size_t i = 0; i < residentMB.size(); i += 5)
            curve += std::to_string(static_cast<int>(residentMB[i])) + " ";
        state.SetLabel("rss MB every 5 s: " + curve);
    }
}

BENCHMARK(BM_SignalsPageLive)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The plot at 1280 x 720 with `series` signals of 4,000 points each, all plotted, drawn into an
// image: the per-repaint cost the 4,000-point cap bounds.
void BM_PlotRepaint(benchmark::State& state)
{
    const int series = static_cast<int>(state.range(0));
    GUI::Widgets::SignalGraphPanel graph;
    graph.resize(1280, 720);
    double t = 0;
    graph.setTimeSource([&t] { return t; });
    for (int i = 0; i < GUI::Widgets::SignalSeries::kMaxPoints; ++i) {
        t = i * 0.001;
        for (int s = 0; s < series; ++s)
            emit graph.decoded(QStringLiteral("Bench"), QStringLiteral("S%1").arg(s), std::sin(i / 300.0 + s) * (s + 1),
                               QStringLiteral("CAN1"));
    }
    for (int s = 0; s < series; ++s)
        graph.setPlotted(GUI::Widgets::signalKey(QStringLiteral("Bench"), QStringLiteral("S%1").arg(s)), true);
    graph.show();
    QCoreApplication::processEvents();
    QImage canvas(graph.plot()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        graph.plot()->render(&canvas);
    state.counters["series"] = series;
}

BENCHMARK(BM_PlotRepaint)->Arg(1)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!BenchSupport::useScratchFolder())
        return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    GUI::Util::initResources();
    QApplication app(argc, argv);
    return BenchSupport::runBenchmarks(argc, argv, [] { g_seconds = 2.0; });
}
