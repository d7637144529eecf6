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
// DBC decoding and the Messages page in view, while the window logs every frame live to a BLF
// file, a script's link takes every frame from the platform operations, the Signals page plots 20
// signals and the statistics page counts every frame, each of the two opened from the project
// explorer and moved to a window of its own; 60 s. Reported besides the above: processor time
// per frame (all threads), what the script, the graph and the statistics page took, and the
// resident memory every 10 s. Targets: nothing lost, p99 below 50 ms, memory flat after the
// first 10 s. TARVO_FULL_LOAD_SECONDS sets another length (a shorter run to profile).

#include "gui/support/MainWindowAccess.h"

#include "bench/support/BusLoad.h"
#include "bench/support/WindowBench.h"
#include "core/logfiles/LogRecorder.h"
#include "core/projects/ProjectManager.h"
#include "drivers/interface/CANMessage.h"
#include "tests/drivers/interface/FakeDriver.h"
#include "gui/util/Resources.h"
#include "gui/widgets/MessageTableModel.h"
#include "gui/widgets/NetworkStatsPanel.h"
#include "gui/widgets/SignalGraphPanel.h"
#include "gui/widgets/SignalPlot.h"
#include "gui/widgets/SignalWatchPanel.h"
#include "gui/widgets/SignalsPanel.h"
#include "infrastructure/logging/LogManager.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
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
constexpr int kPlottedSignals = 20;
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
        if (!window.initialize())
            return;
        // As a user starts: New Project in the running window, which binds the pages to it (the
        // Messages page then names and decodes every frame).
        Access::newProject(window);
        if (Core::Managers::ProjectManager::instance().currentProject() == nullptr)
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
    // Frames of this run only: the window may have taken others before (a warm-up).
    const uint64_t before = Access::totalFrames(window);
    auto arrivedSoFar = [&] { return Access::totalFrames(window) - before; };
    QTimer::singleShot(static_cast<int>(seconds * 1000), [&] { stop.store(true); });
    const auto begin = Clock::now();
    while (!stop.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    source.stop();
    probe.stop();
    onStop();
    produced = source.produced();
    // A window that fell behind still shows what it queued: frames count as lost only when no
    // more arrive for 5 s.
    auto drainUntil = Clock::now() + std::chrono::seconds(5);
    for (uint64_t arrived = arrivedSoFar(); arrived < produced && Clock::now() < drainUntil;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (arrivedSoFar() > arrived) {
            arrived = arrivedSoFar();
            drainUntil = Clock::now() + std::chrono::seconds(5);
        }
    }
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

// What a user does to see the pages of the full load beside the Messages page, done with clicks
// where a click does it: opens a page from the project explorer and moves it to a window of its
// own through the tab's context menu, so that the Messages tab stays in view.
class PageOpener {
public:
    explicit PageOpener(GUI::MainWindow::MainWindow& window) : m_window(window) {}

    // Clicks the explorer's entry titled `title`; the page of tab `key`, or null.
    QWidget* open(const QString& title, const QString& key)
    {
        QTreeWidget* tree = Access::explorer(m_window).tree();
        const QList<QTreeWidgetItem*> items = tree->findItems(title, Qt::MatchExactly | Qt::MatchRecursive);
        if (items.isEmpty())
            return nullptr;
        tree->scrollToItem(items.first());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(items.first()).center());
        QCoreApplication::processEvents();
        return Access::findTab(m_window, key);
    }

    // "Move to New Window" from the context menu of the page's tab.
    bool moveToWindow(QWidget* page)
    {
        QTabWidget& tabs = Access::tabs(m_window);
        QTabBar* bar = tabs.tabBar();
        const int index = tabs.indexOf(page);
        if (index < 0)
            return false;
        const QPoint at = bar->tabRect(index).center();
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
        QCoreApplication::sendEvent(bar, &menuEvent);
        auto* move = bar->findChild<QAction*>(QStringLiteral("actMoveToNewWindow"));
        if (move == nullptr)
            return false;
        if (auto* menu = qobject_cast<QMenu*>(move->parent()))
            menu->hide();
        move->trigger();
        QCoreApplication::processEvents();
        return tabs.indexOf(page) < 0;
    }

    // Clicks the tab of `page` in the main window.
    void showTab(QWidget* page)
    {
        QTabWidget& tabs = Access::tabs(m_window);
        const int index = tabs.indexOf(page);
        if (index >= 0)
            QTest::mouseClick(tabs.tabBar(), Qt::LeftButton, Qt::NoModifier, tabs.tabBar()->tabRect(index).center());
        QCoreApplication::processEvents();
    }

private:
    GUI::MainWindow::MainWindow& m_window;
};

// Runs the event loop until `done` or `seconds` have passed; true when `done`.
template <typename Done>
bool processEventsUntil(Done done, double seconds)
{
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!done()) {
        if (Clock::now() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The Signals page open in a window of its own with the graph in view, plotting `plotted`
// signals: the watch ticks the first eight as they appear, the user ticks the rest. The watch
// lists signals only once their values arrive, so a short load runs meanwhile. Null on failure,
// with `why` set.
GUI::Widgets::SignalsPanel* openSignalsPlotting(PageOpener& opener, TestSupport::FakeDriver* device, int plotted,
                                                 std::string& why)
{
    auto* page = qobject_cast<GUI::Widgets::SignalsPanel*>(opener.open(QStringLiteral("Signals"), QStringLiteral("Signals")));
    if (page == nullptr) {
        why = "the Signals page does not open from the project explorer";
        return nullptr;
    }
    QTableWidget* watch = page->watch()->table();
    {
        LoadSource warmUp(device);
        warmUp.start();
        const bool listed = processEventsUntil([&] { return watch->rowCount() >= plotted; }, 10.0);
        warmUp.stop();
        if (!listed) {
            why = "the signal watch does not list the load's signals";
            return nullptr;
        }
    }
    for (int row = 0; row < plotted; ++row) {
        if (QTableWidgetItem* item = watch->item(row, 0); item != nullptr && item->checkState() != Qt::Checked)
            item->setCheckState(Qt::Checked);
    }
    if (page->graph()->plotted().size() != plotted) {
        why = "the graph does not plot the ticked signals";
        return nullptr;
    }
    if (auto* graphButton = page->findChild<QPushButton*>(QStringLiteral("sigViewGraphBtn")))
        QTest::mouseClick(graphButton, Qt::LeftButton);
    if (!page->graph()->isVisibleTo(page) || !opener.moveToWindow(page)) {
        why = "the Signals page does not move to a window of its own with its graph";
        return nullptr;
    }
    return page;
}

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

    PageOpener opener(window);
    std::string why;
    GUI::Widgets::SignalsPanel* signalsPage = openSignalsPlotting(opener, device, kPlottedSignals, why);
    if (signalsPage == nullptr) {
        state.SkipWithError(why.c_str());
        return;
    }
    auto* statsPage = qobject_cast<GUI::Widgets::NetworkStatsPanel*>(
        opener.open(QStringLiteral("Network Statistics"), QStringLiteral("NetworkStats")));
    if (statsPage == nullptr || !opener.moveToWindow(statsPage)) {
        state.SkipWithError("the statistics page does not open in a window of its own");
        return;
    }
    opener.showTab(&panel);
    if (!panel.isVisible() || !signalsPage->graph()->plot()->isVisible() || !statsPage->isVisible()) {
        state.SkipWithError("the Messages page, the signal graph and the statistics page are not all in view");
        return;
    }
    // What the pages took: every value the graph received and every frame the statistics counted.
    uint64_t graphValues = 0;
    uint64_t statsFrames = 0;
    QObject::connect(signalsPage->graph(), &GUI::Widgets::SignalGraphPanel::decoded, &window, [&] { ++graphValues; });
    QObject::connect(statsPage, &GUI::Widgets::NetworkStatsPanel::frameSeen, &window, [&] { ++statsFrames; });
    // The warm-up's rows go, as a user clears the list before a measurement.
    panel.clear();

    auto recorder = std::make_shared<Core::Services::LogRecorder>();
    const std::string logPath = bench.folder.path().toStdString() + "/full_load.blf";
    if (!recorder->startLogging(logPath)) {
        state.SkipWithError("live BLF logging does not start");
        return;
    }
    Access::setRecorder(window, recorder);
    const auto platform = Access::platformApi(window);

    for (auto _ : state) {
        std::atomic<bool> stop{false};
        const uint64_t shownBefore = panel.receivedCount();
        const uint64_t graphBefore = graphValues;
        const uint64_t statsBefore = statsFrames;
        const double cpuBefore = processCpuSeconds();
        LoadSource source(device);
        // A script reads what arrived from the platform operations, which take every frame: the
        // newest 1000 every 10 ms (so frames may be read twice or not at all).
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
        // The pages' own relays may still hold values of the last frames.
        processEventsUntil([&] { return statsFrames - statsBefore >= produced; }, 5.0);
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
        state.counters["graph_values"] = static_cast<double>(graphValues - graphBefore);
        state.counters["stats_frames"] = static_cast<double>(statsFrames - statsBefore);

        std::string memory;
        for (std::size_t i = 0; i < residentMB.size(); ++i)
            memory += (i ? ", " : "") + std::to_string(static_cast<int>(residentMB[i] + 0.5));
        std::printf("full load: %llu frames sent, %llu shown, %llu logged, %llu read by the script, "
                    "%llu counted by the statistics page, %llu signal values taken by the graph plotting %d "
                    "signals\nresident MB every %d s: %s\n",
                    static_cast<unsigned long long>(produced), static_cast<unsigned long long>(shown),
                    static_cast<unsigned long long>(recorder->messageCount()),
                    static_cast<unsigned long long>(scriptFrames.load()),
                    static_cast<unsigned long long>(statsFrames - statsBefore),
                    static_cast<unsigned long long>(graphValues - graphBefore),
                    static_cast<int>(signalsPage->graph()->plotted().size()),
                    std::min(10, static_cast<int>(g_fullLoadSeconds / 2)), memory.c_str());
    }
    recorder->stopLogging();
}

BENCHMARK(BM_WindowFullLoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (const char* seconds = std::getenv("TARVO_FULL_LOAD_SECONDS"); seconds != nullptr && std::atof(seconds) > 0)
        g_fullLoadSeconds = std::atof(seconds);
    return BenchSupport::runWindowBenchmarks(argc, argv, [] {
        g_seconds = 1.0;
        g_fullLoadSeconds = 2.0;
    });
}
