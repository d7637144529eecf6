// How punctually the Transmit page sends PC-timed rows: rows at 1, 10 and 100 ms, 1 and 16 of
// them, each frame stamped where the simulated CAN driver sends it (the time stamp the driver
// gives its echo of a sent frame), whichever thread called the driver: the queue's worker, or the
// PC sender thread when it found the queue idle, as the window's send road for threads does.
// Lateness is measured against the row's due times counted from the start; a due time without a
// frame counts as a missed period. Once with an idle GUI thread,
// once with the message monitor taking 5,000 frames/s on it; with GUI-thread timers and with the
// PC sender thread. A bare thread that only sleeps to each period's due times shows what the
// machine itself allows. Run pinned to one core for figures.

#include "bench/support/BareSleeper.h"
#include "bench/support/SimulatedCanHub.h"
#include "bench/support/SmokeRun.h"
#include "core/hardware/FrameEvents.h"
#include "core/hardware/HardwareHub.h"
#include "core/hardware/TransmitQueue.h"
#include "drivers/can_simulation/CanSimulationDriver.h"
#include "drivers/interface/CANMessage.h"
#include "gui/util/Resources.h"
#include "gui/widgets/MessagePanel.h"
#include "gui/widgets/MessageSenderWidget.h"
#include "infrastructure/events/EventBus.h"
#include "infrastructure/logging/LogLevel.h"

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double g_seconds = 10.0;
constexpr int kMonitorFramesPerSecond = 5000;

struct Stamp {
    uint32_t id;
    Clock::time_point at;
};

void BM_PcTimedRows(benchmark::State& state)
{
    const int periodMs = static_cast<int>(state.range(0));
    const int rowCount = static_cast<int>(state.range(1));
    const bool monitorLoad = state.range(2) != 0;
    const bool senderThread = state.range(3) != 0;

    BenchSupport::SimulatedCanHub simulated;
    const auto& bus = simulated.bus;
    const auto& hub = simulated.hub;
    std::mutex mutex;
    std::vector<Stamp> stamps;
    // Touched once here, so that noting a stamp on the sending thread never takes a page fault.
    stamps.resize(200000);
    stamps.clear();
    bus->subscribe<Core::Hardware::RxFrameEvent>(bus->generateHandlerId(), [&](const Core::Hardware::RxFrameEvent& e) {
        if (!e.message->isTx)
            return;
        std::lock_guard<std::mutex> lock(mutex);
        stamps.push_back({e.message->id, Clock::time_point(std::chrono::nanoseconds(e.message->timestamp))});
    });
    TransmitQueue queue([hub](const std::shared_ptr<Drivers::BaseMessage>& m) { return hub->transmit(m); }, [] {},
                        1024);
    queue.start();

    GUI::Widgets::MessagePanel monitor;
    GUI::Widgets::MessageSenderWidget page;
    // No hub for the page: every row is timed by the PC, as on a device without periodic slots.
    page.setHardwareConnected(true);
    auto convert = [](const Core::Bus::Message& m) -> std::shared_ptr<Drivers::BaseMessage> {
        return std::make_shared<Drivers::CANMessage>(m.id(), m.channel, m.data(), false);
    };
    QObject::connect(&page, &GUI::Widgets::MessageSenderWidget::messageSendRequested,
                     [&queue, convert](const Core::Bus::Message& m) { queue.push(convert(m)); });
    // With the window's send road for threads the rows go to the PC sender thread; without it
    // they are timed by GUI-thread timers.
    if (senderThread)
        page.setSequenceSender(convert, [&queue](std::shared_ptr<Drivers::BaseMessage> frame) {
            queue.pushOrSend(std::move(frame));
            return true;
        });
    QVector<Core::Models::TransmitMessageConfig> rows;
    for (int r = 0; r < rowCount; ++r) {
        Core::Models::TransmitMessageConfig c;
        c.name = QStringLiteral("Row%1").arg(r);
        c.canId = QString::number(0x100 + r, 16);
        c.data = QStringLiteral("01 02 03 04 05 06 07 08");
        c.channel = QStringLiteral("CAN1");
        c.interval = periodMs;
        c.cyclic = true;
        rows << c;
    }
    page.setMessages(rows);

    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::thread load;
        if (monitorLoad) {
            // As the window's receive path does: frames posted to the GUI thread and queued in the monitor.
            load = std::thread([&] {
                const auto start = Clock::now();
                uint64_t sent = 0;
                while (!stop.load()) {
                    std::this_thread::sleep_until(start + std::chrono::microseconds(sent * 1000000 / kMonitorFramesPerSecond));
                    for (int i = 0; i < kMonitorFramesPerSecond / 1000; ++i, ++sent) {
                        const uint64_t n = sent;
                        QMetaObject::invokeMethod(&monitor, [&monitor, n] {
                            Core::Bus::Message m(Core::Bus::FrameId(0x300 + n % 50, false), "Load", 8,
                                                 Core::Bus::Protocol::CAN);
                            monitor.addMessage(m, n + 1);
                        });
                    }
                }
            });
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            stamps.clear();
        }
        // Found before the start is stamped: the search of the page's widgets is not the sender's.
        QPushButton* startButton = page.findChild<QPushButton*>(QStringLiteral("startCyclicButton"));
        const double cpuBefore = BenchSupport::processCpuMs();
        const auto t0 = Clock::now();
        startButton->click();
        const auto end = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(g_seconds));
        // The GUI thread sleeps in its event loop between events, as in the program.
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(g_seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        page.stopCyclic();
        const double cpuMs = BenchSupport::processCpuMs() - cpuBefore;
        const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        stop.store(true);
        if (load.joinable())
            load.join();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

        std::vector<double> lateUs;
        int64_t missed = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            const double period = periodMs * 1000.0;
            const double span = std::chrono::duration<double, std::micro>(end - t0).count();
            const int64_t due = static_cast<int64_t>(std::floor(span / period));
            std::vector<int64_t> perRow(static_cast<size_t>(rowCount), 0);
            // Each frame is measured from the first due time of its row that no earlier frame
            // served, so a frame more than a period late counts as late as it is. The sender then
            // skips the due times that passed by its wake-up (they count as missed); its wake-up
            // is taken as the first frame of the burst of rows that went out together.
            std::vector<int64_t> served(static_cast<size_t>(rowCount), 0);
            double burstStart = -period;
            double previousAt = -period;
            for (const Stamp& s : stamps) {
                const int r = static_cast<int>(s.id) - 0x100;
                if (r < 0 || r >= rowCount)
                    continue;
                const double at = std::chrono::duration<double, std::micro>(s.at - t0).count();
                if (at > span)
                    continue;
                if (at - previousAt > period / 2)
                    burstStart = at;
                previousAt = at;
                ++perRow[static_cast<size_t>(r)];
                int64_t& last = served[static_cast<size_t>(r)];
                // The sender's due times lie a little after these (it takes its start inside the
                // click), so a wake-up just past one of these due times may still be before the
                // sender's: the skip above then went one due time too far, and this frame would
                // seem to leave before its due time (and every later one with it). No frame leaves
                // early: it takes the last due time it could be for.
                int64_t own = last + 1;
                if (static_cast<double>(own) * period > at)
                    own = std::max(last, static_cast<int64_t>(std::floor(at / period)));
                lateUs.push_back(at - static_cast<double>(own) * period);
                last = std::max(own, static_cast<int64_t>(std::floor(burstStart / period)));
            }
            for (int64_t n : perRow)
                missed += std::max<int64_t>(0, due - n);
        }
        std::sort(lateUs.begin(), lateUs.end());
        auto pct = [&](double p) {
            return lateUs.empty() ? 0.0 : lateUs[std::min(lateUs.size() - 1, static_cast<size_t>(p * lateUs.size()))];
        };
        double mean = 0;
        for (double v : lateUs)
            mean += v;
        state.counters["frames"] = static_cast<double>(lateUs.size());
        state.counters["late_mean_us"] = lateUs.empty() ? 0.0 : mean / static_cast<double>(lateUs.size());
        state.counters["late_p50_us"] = pct(0.5);
        state.counters["late_p99_us"] = pct(0.99);
        state.counters["late_max_us"] = lateUs.empty() ? 0.0 : lateUs.back();
        // Below 0 only if a frame was matched to the wrong due time.
        state.counters["late_min_us"] = lateUs.empty() ? 0.0 : lateUs.front();
        state.counters["missed_periods"] = static_cast<double>(missed);
        // The whole process's processor time over the run's wall time: mostly the sender's spin
        // before each due time, plus the monitor's work under load.
        state.counters["cpu_share"] = wallMs > 0 ? cpuMs / wallMs : 0.0;
    }
    queue.stop();
    hub->disconnect();
}

BENCHMARK(BM_PcTimedRows)
    ->ArgNames({"period_ms", "rows", "monitor_load", "sender_thread"})
    ->ArgsProduct({{1, 10, 100}, {1, 16}, {0, 1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The machine's floor, taken the same way: a bare thread waking at each period for as long.
void BM_BareSleeper(benchmark::State& state)
{
    const int64_t periodMs = state.range(0);
    for (auto _ : state)
        BenchSupport::setBareSleeperCounters(
            state, BenchSupport::bareSleeperLatenessUs(periodMs * 1000000, static_cast<int64_t>(g_seconds * 1000) / periodMs));
}
BENCHMARK(BM_BareSleeper)->ArgNames({"period_ms"})->Arg(1)->Arg(10)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (!BenchSupport::useScratchFolder(Infrastructure::Logging::LogLevel::Warning))
        return 1;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    GUI::Util::initResources();
    QApplication app(qtArgc, argv);
    return BenchSupport::runBenchmarks(argc, argv, [] { g_seconds = 0.3; });
}
