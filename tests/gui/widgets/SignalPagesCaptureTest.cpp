// Pictures of the Signals page (watch; graph with both cursors in both Y modes) and of the
// network statistics page with late and stopped messages, in both themes and languages, for a
// person to look at: captures/signals_*.png and captures/network_stats_*.png in the build folder.

#include "gui/support/PageCapture.h"

#include "core/hardware/FrameEvents.h"
#include "drivers/interface/CANMessage.h"
#include "gui/support/GuiTestApp.h"
#include "gui/widgets/NetworkStatsPanel.h"
#include "gui/widgets/SignalGraphPanel.h"
#include "gui/widgets/SignalPlot.h"
#include "gui/widgets/SignalWatchPanel.h"
#include "gui/widgets/SignalsPanel.h"
#include "infrastructure/events/EventBus.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>

using GUI::Widgets::NetworkStatsPanel;
using GUI::Widgets::SignalsPanel;

namespace {

// Sends a left-button press and then a release at a widget-local point, straight to the widget and
// at once. The release holds no buttons, as a real release would.
void click(QWidget* w, int x, int y)
{
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(x, y), w->mapToGlobal(QPoint(x, y)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    }
}

// Feeds six signals for 120 rounds to both views. Each value is base + swing·sin(i/12 + base);
// Gear has swing 0 and stays flat at 3, while the others move within base ± swing.
void fill(SignalsPanel& page)
{
    struct Signal {
        const char* message;
        const char* signal;
        double base;
        double swing;
    };
    const Signal signals_[] = {{"EngineData", "EngineRPM", 2200, 600},  {"EngineData", "CoolantTemp", 88, 3},
                               {"VehicleSpeed", "Speed", 62, 20},       {"Brake", "Pressure", 12, 10},
                               {"Gearbox", "Gear", 3, 0},               {"Battery", "Voltage", 13.8, 0.4}};
    // The graph stamps values with its own clock: a short pause between rounds spreads them in time.
    for (int i = 0; i < 120; ++i) {
        QThread::msleep(8);
        for (const Signal& s : signals_) {
            const double v = s.base + s.swing * std::sin(i / 12.0 + s.base);
            // The same value goes to the watch and to the graph, so the table and the plot show
            // the same history.
            emit page.watch()->decoded(s.message, s.signal, v, QStringLiteral("CAN1"));
            emit page.graph()->decoded(s.message, s.signal, v, QStringLiteral("CAN1"));
        }
    }
}

} // namespace

// Captures the watch view, then the graph with two cursors in both Y modes, once for each theme
// and language.
TEST(SignalPagesCapture, WatchAndGraphInBothThemesAndLanguages)
{
    TestSupport::guiApp();
    SignalsPanel page;
    page.resize(1100, 560);
    page.show();
    // The data is fed once before the loop, and every capture shows the same values.
    fill(page);
    QApplication::processEvents();
    TestSupport::forEachLanguageAndTheme([&](const char* language, const char* theme) {
        // Each pass starts from the watch view, because the previous pass ended on the graph.
        page.findChild<QPushButton*>("sigViewDataBtn")->click();
        const QString suffix = QStringLiteral("_%1_%2.png").arg(theme, language);
        const QImage watch = TestSupport::saveCapture(page, "signals_watch" + suffix);
        ASSERT_FALSE(watch.isNull());
        EXPECT_GT(TestSupport::sampledColours(watch, 8), 6u);

        page.findChild<QPushButton*>("sigViewGraphBtn")->click();
        GUI::Widgets::SignalPlot* plot = page.graph()->plot();
        // sgNormalize unchecked draws all lines on one shared Y scale; checked gives each signal
        // its own.
        for (bool perSignal : {false, true}) {
            page.graph()->findChild<QCheckBox*>("sgNormalize")->setChecked(perSignal);
            // Clearing the cursors first lets the two clicks set A and then B again. The repaint
            // brings plotRect up to date with the current layout before it is used.
            plot->clearCursors();
            plot->repaint();
            const QRectF r = plot->plotRect();
            // Clicks at 30% and 70% of the plot's width put the two cursors well apart, with the
            // read-out between them.
            click(plot, static_cast<int>(r.left() + r.width() * 0.3), 100);
            click(plot, static_cast<int>(r.left() + r.width() * 0.7), 100);
            const QImage graph = TestSupport::saveCapture(
                page, QStringLiteral("signals_graph_%1").arg(perSignal ? "per_signal_y" : "shared_y") + suffix);
            ASSERT_FALSE(graph.isNull());
            // The graph image must give more than ten colours in sampledColours' count, with a
            // sample step of 4 instead of 8.
            EXPECT_GT(TestSupport::sampledColours(graph, 4), 10u);
        }
    });
}

TEST(SignalPagesCapture, StatisticsWithLateAndStoppedRows)
{
    TestSupport::guiApp();
    auto bus = std::make_shared<Infrastructure::Events::EventBus>();
    // A fake steady clock, starting at 10 s, lets the test move time by hand between the two
    // ticks.
    qint64 nowUs = 10'000'000;
    NetworkStatsPanel page;
    page.setSteadyClock([&] { return nowUs; });
    page.setEventBus(bus);
    page.resize(1100, 460);
    page.show();
    // Frame timestamps are the microsecond argument times 1000. The extended flag also picks the
    // frame type, Can20B or Can20A.
    auto frame = [](uint32_t id, bool extended, int channel, int64_t tUs) {
        auto f = std::make_shared<Drivers::CANMessage>(id, static_cast<uint8_t>(channel), std::vector<uint8_t>(8, 0x11),
                                                        false);
        f->isExtended = extended;
        f->type = extended ? Drivers::FrameType::Can20B : Drivers::FrameType::Can20A;
        f->timestamp = tUs * 1000;
        return f;
    };
    // 0x100 keeps coming, 0x200 went quiet (late), 0x300 was only sent by us (stopped).
    for (int i = 0; i < 100; ++i) {
        // 0x100 arrives every 10 ms on channel 0, and the extended 0x18FEF100 every 100 ms on
        // channel 1.
        bus->publish(Core::Hardware::RxFrameEvent(frame(0x100, false, 0, i * 10'000)));
        bus->publish(Core::Hardware::RxFrameEvent(frame(0x18FEF100, true, 1, i * 100'000)));
    }
    for (int i = 0; i < 5; ++i) {
        // Five received 0x200 frames and five transmitted 0x300 frames, the latter through
        // TxFrameEvent.
        bus->publish(Core::Hardware::RxFrameEvent(frame(0x200, false, 0, i * 20'000)));
        bus->publish(Core::Hardware::TxFrameEvent(frame(0x300, false, 0, i * 50'000)));
    }
    // A received frame flagged as an error frame, so the page has an error to count and show.
    auto error = std::make_shared<Drivers::CANMessage>(0, 0, std::vector<uint8_t>{0, 0, 0, 0, 2, 0, 0, 0}, false);
    error->isError = true;
    error->isErrorFrame = true;
    bus->publish(Core::Hardware::RxFrameEvent(error));
    // The first tick takes in everything published so far. The clock then moves 400 ms, only 0x100
    // gets four more frames, and the second tick must mark the third table row as LATE before any
    // capture is taken.
    QMetaObject::invokeMethod(&page, "onTick");
    nowUs += 400'000;
    for (int i = 100; i < 104; ++i)
        bus->publish(Core::Hardware::RxFrameEvent(frame(0x100, false, 0, i * 10'000)));
    QMetaObject::invokeMethod(&page, "onTick");
    ASSERT_EQ(page.messageTable()->item(2, 8)->text(), "LATE");
    TestSupport::forEachLanguageAndTheme([&](const char* language, const char* theme) {
        const QImage image = TestSupport::saveCapture(page, QStringLiteral("network_stats_%1_%2.png").arg(theme, language));
        ASSERT_FALSE(image.isNull());
        EXPECT_GT(TestSupport::sampledColours(image, 8), 6u);
    });
}
