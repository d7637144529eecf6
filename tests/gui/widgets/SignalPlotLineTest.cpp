#include "gui/support/GuiTestApp.h"
#include "gui/widgets/SignalGraphPanel.h"
#include "gui/widgets/SignalPlot.h"
#include "gui/widgets/SignalPlotLine.h"
#include "gui/widgets/SignalSeries.h"

#include <QApplication>
#include <QImage>
#include <QPolygonF>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using GUI::Widgets::thinPolyline;

namespace {

// Distance from p to the nearest segment of the line.
double distanceToLine(const QPointF& p, const QPolygonF& line)
{
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < line.size(); ++i) {
        const QPointF a = line[i];
        const QPointF b = i + 1 < line.size() ? line[i + 1] : a;
        const QPointF ab = b - a;
        const double length2 = QPointF::dotProduct(ab, ab);
        const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0.0;
        const QPointF e = p - (a + t * ab);
        best = std::min(best, std::hypot(e.x(), e.y()));
    }
    return best;
}

// `count` samples spread over `widthPx` pixels from x = 10, y given per sample.
template <typename ValueAt>
QPolygonF sampled(int count, double widthPx, ValueAt valueAt)
{
    QPolygonF points;
    for (int i = 0; i < count; ++i)
        points.append(QPointF(10.0 + i * widthPx / count, valueAt(i)));
    return points;
}

} // namespace

// Far more samples than pixel columns, as the graph holds them: the line keeps its ends, every
// one-sample spike up or down, and no sample strays from it by more than a pixel column and the
// tolerance; smooth and straight lines shrink to a few dozen points.
TEST(SignalPlotLine, KeepsEndsAndSpikesAndStaysWithinAPixel)
{
    struct Case {
        const char* name;
        QPolygonF points;
        int spikeIndex; // -1: none
        int atMost;     // points left
    };
    const auto sine = [](int i) { return 300.0 + 120.0 * std::sin(i / 300.0); };
    const auto spikeUp = [](int i) { return i == 1777 ? 20.0 : 300.0 + 0.05 * (i % 3); };
    const auto spikeDown = [](int i) { return i == 2 ? 690.0 : 300.0; };
    const auto sawtooth = [](int i) { return 100.0 + (i * 37 % 101) * 4.0; };
    const Case cases[] = {
        {"flat line", sampled(4000, 1100, [](int) { return 250.0; }), -1, 50},
        {"rising line", sampled(4000, 1100, [](int i) { return 700.0 - i * 0.15; }), -1, 50},
        {"sine", sampled(4000, 1100, sine), -1, 250},
        {"spike up in noise", sampled(4000, 1100, spikeUp), 1777, 250},
        {"spike down near the start", sampled(4000, 1100, spikeDown), 2, 50},
        {"sawtooth", sampled(4000, 1100, sawtooth), -1, 4 * 1100 + 4},
        {"one column", sampled(50, 0.9, sine), -1, 4},
        {"two points", sampled(2, 10, sine), -1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPolygonF line = thinPolyline(c.points);
        ASSERT_GE(line.size(), 2);
        EXPECT_LE(line.size(), c.atMost);
        EXPECT_EQ(line.front(), c.points.front());
        EXPECT_EQ(line.back(), c.points.back());
        if (c.spikeIndex >= 0) {
            EXPECT_TRUE(line.contains(c.points[c.spikeIndex]));
        }
        double worst = 0;
        for (const QPointF& p : c.points)
            worst = std::max(worst, distanceToLine(p, line));
        EXPECT_LE(worst, 1.0 + GUI::Widgets::kLineTolerancePx);
        for (int i = 1; i < line.size(); ++i)
            EXPECT_LE(line[i - 1].x(), line[i].x());
    }
}

// On screen: one sample far off among 4,000 is drawn all the way up to its value.
TEST(SignalPlotLine, TheGraphDrawsAOneSampleSpike)
{
    TestSupport::GuiAppFirst app;
    GUI::Widgets::SignalGraphPanel panel;
    panel.resize(900, 420);
    double t = 0;
    panel.setTimeSource([&t] { return t; });
    const int spikeAt = 2345;
    for (int i = 0; i < GUI::Widgets::SignalSeries::kMaxPoints; ++i) {
        t = i * 0.001;
        emit panel.decoded(QStringLiteral("Engine"), QStringLiteral("Knock"), i == spikeAt ? 100.0 : 0.001 * (i % 2),
                           QStringLiteral("CAN1"));
    }
    const QString key = GUI::Widgets::signalKey(QStringLiteral("Engine"), QStringLiteral("Knock"));
    panel.setPlotted(key, true);
    panel.show();
    QApplication::processEvents();
    GUI::Widgets::SignalPlot* plot = panel.plot();
    plot->repaint();
    ASSERT_TRUE(plot->hasPlot());

    const QImage image = plot->grab().toImage();
    const QRectF r = plot->plotRect();
    const double spikeX = r.left() + (spikeAt * 0.001 - plot->viewStart()) / plot->viewSpan() * r.width();
    const QColor colour = GUI::Widgets::seriesColour(key);
    // The top of the scale (the spike's value plus the padding) is a few pixels under the frame.
    int topmost = image.height();
    for (int x = static_cast<int>(spikeX) - 2; x <= static_cast<int>(spikeX) + 2; ++x) {
        for (int y = static_cast<int>(r.top()) + 1; y < static_cast<int>(r.bottom()); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40
                && std::abs(c.blue() - colour.blue()) < 40) {
                topmost = std::min(topmost, y);
                break;
            }
        }
    }
    const double spikeTop = r.bottom() - r.height() * (100.0 * 1.08) / (100.0 * 1.16);
    EXPECT_LE(std::abs(topmost - spikeTop), 2.0) << "spike drawn to y " << topmost << ", expected " << spikeTop;
}

// Equal values that arrived at one instant thin to one spot, which shows as a dot in both an
// opaque and a translucent (another signal highlighted) colour.
TEST(SignalPlotLine, SamplesOnOneSpotShowAsADot)
{
    for (const bool translucent : {false, true}) {
        SCOPED_TRACE(translucent);
        TestSupport::GuiAppFirst app;
        GUI::Widgets::SignalGraphPanel panel;
        panel.resize(900, 420);
        double t = 0;
        panel.setTimeSource([&t] { return t; });
        const auto value = [&panel](const char* signal, double v) {
            emit panel.decoded(QStringLiteral("Engine"), QString::fromLatin1(signal), v, QStringLiteral("CAN1"));
        };
        // Another signal spans the time and value axes; the dot sits off its line and the grid.
        value("Other", 0.0);
        t = 2.0;
        for (int i = 0; i < 5; ++i)
            value("Idle", 7.0);
        t = 4.0;
        value("Other", 10.0);
        const QString idle = GUI::Widgets::signalKey(QStringLiteral("Engine"), QStringLiteral("Idle"));
        const QString other = GUI::Widgets::signalKey(QStringLiteral("Engine"), QStringLiteral("Other"));
        panel.setPlotted(idle, true);
        panel.setPlotted(other, true);
        if (translucent)
            panel.setHighlight(other);
        panel.show();
        QApplication::processEvents();
        GUI::Widgets::SignalPlot* plot = panel.plot();
        const QImage image = plot->grab().toImage();
        ASSERT_TRUE(plot->hasPlot());
        const QRectF r = plot->plotRect();
        const QPoint dot(static_cast<int>(r.left() + r.width() / 2),
                         static_cast<int>(r.bottom() - r.height() * (7.0 + 0.8) / 11.6));
        const QColor base = plot->palette().color(QPalette::Base);
        int marked = 0;
        for (int y = dot.y() - 2; y <= dot.y() + 2; ++y) {
            for (int x = dot.x() - 2; x <= dot.x() + 2; ++x)
                marked += image.pixelColor(x, y) != base ? 1 : 0;
        }
        EXPECT_GT(marked, 0);
    }
}
