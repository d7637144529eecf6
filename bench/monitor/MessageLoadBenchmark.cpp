// A long log loaded on the Messages page: 1,500,000 CAN frames (seven identifiers, two of them
// extended, over three channels, 5,000 frames per logged second) written as ASC, BLF and TRC,
// each loaded as the Load button does it (the file read on a thread of its own), in scrolling
// mode and, for the ASC file, in overwrite mode. The "Loaded" box is closed as soon as it shows.
//
// Reported per run: seconds until the box shows (the file is in), seconds until every frame is
// counted, and the event loop's latency while it loads (p99 and longest; a probe posted every
// 5 ms, measured from post to run). Target: the longest wait below 100 ms, so that the window
// never freezes while a file loads. A smoke run (--benchmark_min_time below 1) uses 50,000 frames.

#include "bench/support/BusLoad.h"
#include "bench/support/WindowBench.h"
#include "core/logfiles/LogRecorder.h"
#include "gui/widgets/MessagePanel.h"
#include "gui/widgets/MessageTableModel.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Core::Bus::Message;
using GUI::Widgets::MessagePanel;

constexpr int64_t kTicksPerFrame = 2000; // 200 us apart in 100 ns ticks
int g_frames = 1500000;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString logFile(const char* extension)
{
    const QString path = folder().path() + "/message_load_bench." + extension;
    if (QFile::exists(path))
        return path;
    const uint32_t ids[] = {0x100, 0x1A0, 0x200, 0x2F0, 0x321, 0x18FEF100, 0x0CF00400};
    std::vector<Message> messages;
    messages.reserve(static_cast<std::size_t>(g_frames));
    const int64_t start = Message::currentTimestamp();
    for (int i = 0; i < g_frames; ++i) {
        const uint32_t id = ids[i % 7];
        Message message(Core::Bus::FrameId(id, id > 0x7FF), "m", 8, Core::Bus::Protocol::CAN);
        message.setData({static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i >> 16), 0,
                         static_cast<uint8_t>(i), 1, 2, 3});
        message.timestamp = start + static_cast<int64_t>(i) * kTicksPerFrame;
        message.channel = static_cast<uint8_t>(i % 3);
        message.direction = i % 5 == 0 ? Message::kDirectionTx : Message::kDirectionRx;
        messages.push_back(std::move(message));
    }
    Core::Services::LogRecorder::exportToFile(path.toStdString(), messages);
    return path;
}

MessagePanel& page()
{
    static MessagePanel* panel = [] {
        auto* made = new MessagePanel;
        made->resize(1400, 900);
        made->show();
        return made;
    }();
    return *panel;
}

void BM_MessageLoad(benchmark::State& state, const char* extension, bool overwrite)
{
    const QString path = logFile(extension);
    MessagePanel& panel = page();
    panel.widgets().overwriteButton->setChecked(overwrite);
    panel.clear();
    for (auto _ : state) {
        Clock::time_point boxShown {};
        QTimer closer;
        closer.setInterval(5);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                if (boxShown == Clock::time_point {})
                    boxShown = Clock::now();
                box->done(0);
            }
        });
        closer.start();
        BenchSupport::LatencyProbe probe(&panel);
        probe.start();
        const auto start = Clock::now();
        if (!panel.loadFromFileInBackground(path)) {
            state.SkipWithError("a file is loading already");
            return;
        }
        const auto frames = static_cast<uint64_t>(g_frames);
        while (panel.loading() || panel.receivedCount() < frames) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (Clock::now() - start > std::chrono::minutes(5)) {
                state.SkipWithError("the frames never all came");
                return;
            }
        }
        const auto end = Clock::now();
        probe.stop();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        state.counters["file_in_s"] = std::chrono::duration<double>(boxShown - start).count();
        state.counters["all_counted_s"] = std::chrono::duration<double>(end - start).count();
        state.counters["latency_p99_ms"] = probe.percentile(0.99);
        state.counters["latency_max_ms"] = probe.maximum();
        state.counters["rows"] = panel.model()->rowCount();
    }
    panel.clear();
}

BENCHMARK_CAPTURE(BM_MessageLoad, asc_scrolling, "asc", false)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MessageLoad, blf_scrolling, "blf", false)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MessageLoad, trc_scrolling, "trc", false)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MessageLoad, asc_overwrite, "asc", true)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runWindowBenchmarks(argc, argv, [] { g_frames = 50000; });
}
