/*
 * Paints the plotted series of a borrowed map as time-against-value lines inside an inset frame,
 * on either one shared padded value scale or a 0–100% scale per series, and turns left clicks,
 * left drags and the wheel into A/B time cursors, panning and zoom around the pointer. paintEvent
 * works out the time window and stores it in m_plotRect, m_viewStart and m_viewSpan, then sets
 * m_hasPlot. The mouse and wheel handlers read those stored values back to turn pixels into
 * seconds, so they act only after a paint that found something to draw. Panning or zooming writes
 * m_panStart and m_panEnd and clears m_live, and the next paint uses that window instead of
 * following the newest points.
 */
#include "gui/widgets/SignalPlot.h"

#include "gui/widgets/SignalPlotLine.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace GUI::Widgets {

namespace {

// Consecutive pieces share their end point, so each piece starts kChunkPoints - 1 points after the
// last.
constexpr int kChunkPoints = 8;

// The value of the finite point nearest to t (the first of equally near ones); false when the
// series has no finite value.
bool valueNearest(SeriesPoints points, double t, double* value)
{
    // Starting at infinity lets the first finite point always win, and strict less-than keeps the
    // earliest of equally near points.
    double best = std::numeric_limits<double>::infinity();
    bool found = false;
    for (const QPointF& p : points) {
        if (!isPlottable(p.y()))
            continue;
        const double distance = std::abs(p.x() - t);
        if (distance < best) {
            best = distance;
            *value = p.y();
            found = true;
        }
    }
    return found;
}

// Widens [vmin, vmax] to the values of the points inside the time window that can be placed.
void widenToValuesInWindow(SeriesPoints points, double start, double end, double* vmin, double* vmax)
{
    for (const QPointF& p : points) {
        // Both window ends are inclusive. When no point qualifies, vmin and vmax stay as the
        // caller set them; starting them at +inf and -inf makes vmin > vmax mean an empty window.
        if (p.x() < start || p.x() > end || !isPlottable(p.y()))
            continue;
        *vmin = std::min(*vmin, p.y());
        *vmax = std::max(*vmax, p.y());
    }
}

// A linear mapping from seconds or values to pixels (called for every point of every repaint),
// measured from an origin so that large times or values keep their precision.
struct AxisMap {
    double pixelAtOrigin;
    double origin;
    double pixelsPerUnit;
    // Example: origin 100 s, pixelAtOrigin 54 and 10 px per second map 102.5 s to 54 + 2.5 * 10 =
    // 79. A pixelsPerUnit of 0 puts every value on pixelAtOrigin.
    double operator()(double v) const { return pixelAtOrigin + (v - origin) * pixelsPerUnit; }
};

// An opaque line goes out as separate segments, which the raster engine fills directly instead
// of stroking a path: several times faster, and the square caps meeting at a vertex look like the
// joint. A translucent line would show each overlap darker, so it stays a polyline (in short
// pieces: the antialiasing stroker's cost grows faster than the point count).
void drawThinnedLine(QPainter& painter, const QPolygonF& line)
{
    // Samples that all fall on one spot are a dot, as a lone sample is.
    if (line.size() == 2 && line.front() == line.back()) {
        painter.drawPoint(line.front());
        return;
    }
    // Only a fully opaque pen takes the segment path; any lower alpha, such as the 110 given to
    // series that are not highlighted, takes the chunked polyline.
    if (painter.pen().color().alpha() == 255) {
        std::vector<QLineF> segments;
        segments.reserve(static_cast<std::size_t>(line.size()));
        for (int i = 1; i < line.size(); ++i)
            segments.emplace_back(line[i - 1], line[i]);
        painter.drawLines(segments.data(), static_cast<int>(segments.size()));
        return;
    }
    // Example: 20 points are drawn as points 0–7, 7–14 and 14–19; the loop stops once fewer than
    // two points remain from `from`.
    for (int from = 0; from + 1 < line.size(); from += kChunkPoints - 1)
        painter.drawPolyline(line.constData() + from, std::min(kChunkPoints, line.size() - from));
}

// Draws the mapped points as lines, broken where a value could not be placed; one point alone
// is a dot. Each line is thinned to the points that draw it the same first. Returns whether
// anything was mapped and the y of the last mapped point.
bool drawRuns(QPainter& painter, SeriesPoints points, double start, double end,
              const AxisMap& mapY, const AxisMap& mapX, double* lastY)
{
    QPolygonF run;
    int mapped = 0;
    // Draws the current run and empties it; it runs at every value that can't be placed and once
    // after the loop, so a gap breaks the line instead of bridging it.
    auto flush = [&] {
        if (run.size() == 1) {
            painter.drawPoint(run.front());
        } else if (run.size() >= 2) {
            drawThinnedLine(painter, thinPolyline(run));
        }
        run.clear();
    };
    for (const QPointF& p : points) {
        // Points outside the time window are skipped without ending the run, unlike values that
        // can't be placed.
        if (p.x() < start || p.x() > end)
            continue;
        if (!isPlottable(p.y())) {
            flush();
            continue;
        }
        const QPointF at(mapX(p.x()), mapY(p.y()));
        *lastY = at.y();
        ++mapped;
        run.append(at);
    }
    flush();
    return mapped > 0;
}

} // namespace

SignalPlot::SignalPlot(QWidget* parent) : QWidget(parent)
{
    // Without tracking, moves arrive only while a button is held, which is the only case
    // mouseMoveEvent handles.
    setMouseTracking(false);
}

// Only the pointers are kept, so both maps must outlive this widget or be replaced. A null pointer
// makes paintEvent draw one of the two texts.
void SignalPlot::setSources(const QMap<QString, SignalSeries>* series, const QSet<QString>* plotted)
{
    m_series = series;
    m_plotted = plotted;
}

void SignalPlot::setTexts(const QString& noData, const QString& nothingPlotted)
{
    m_noDataText = noData;
    m_nothingPlottedText = nothingPlotted;
}

// Schedules no repaint, so the cursors stay on screen until the next paint.
void SignalPlot::clearCursors()
{
    m_cursorASet = false;
    m_cursorBSet = false;
}

void SignalPlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Reset first, so that every early return below leaves the mouse and wheel handlers inactive.
    m_hasPlot = false;
    const QPalette& pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Base));
    // Leaves 54 px on the left for grid labels, 92 px on the right for end labels, 10 px at the
    // top and 22 px at the bottom for the time labels. Example: a 400×300 widget gives a frame at
    // (54, 10), 254×268.
    const QRectF r(54, 10, width() - 146, height() - 32);
    if (r.width() < 12 || r.height() < 12)
        return;
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawRect(r);

    // The plotted series that hold points, in key order.
    std::vector<QMap<QString, SignalSeries>::const_iterator> shown;
    double tMax = -std::numeric_limits<double>::infinity();
    double tMin = std::numeric_limits<double>::infinity();
    if (m_series != nullptr && m_plotted != nullptr) {
        for (auto it = m_series->cbegin(); it != m_series->cend(); ++it) {
            if (!m_plotted->contains(it.key()) || it->points().isEmpty())
                continue;
            shown.push_back(it);
            // The first and last points stand for each series' time range, which relies on the
            // points being in time order.
            tMax = std::max(tMax, it->points().back().x());
            tMin = std::min(tMin, it->points().front().x());
        }
    }
    if (shown.empty()) {
        painter.setPen(pal.color(QPalette::Text));
        // The no-data text appears only when there is no map or the map is empty. A map whose
        // series are all unplotted or empty gets the other text.
        const bool noData = m_series == nullptr || m_series->isEmpty();
        painter.drawText(r, Qt::AlignCenter, noData ? m_noDataText : m_nothingPlottedText);
        return;
    }

    double start;
    double end;
    // Following the newest points, the window ends at the newest point and reaches back 30 s, but
    // never before the oldest. Example: tMin 5 and tMax 50 give 20–50, while tMax 12 gives 5–12. A
    // pan window is used only when its width is positive.
    if (m_live || m_panEnd <= m_panStart) {
        end = tMax;
        start = std::max(tMin, tMax - kLiveWindowS);
    } else {
        start = m_panStart;
        end = m_panEnd;
    }
    double span = end - start;
    // A window of a single instant becomes 1 s wide, so the pixel scale never divides by zero.
    if (span <= 1e-9)
        span = 1.0;
    m_plotRect = r;
    m_viewStart = start;
    m_viewSpan = span;
    m_hasPlot = true;
    const AxisMap mapX{r.left(), start, r.width() / span};

    QColor grid = pal.color(QPalette::Mid);
    grid.setAlpha(90);
    QFont font = painter.font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    painter.setFont(font);
    const QColor textColour = pal.color(QPalette::Text);

    std::vector<EndLabel> labels;
    auto drawSeries = [&](const QString& key, const SignalSeries& s, const AxisMap& mapY) {
        QColor colour = s.colour;
        // Once a highlight is set, every other series dims to alpha 110, which also sends it down
        // the translucent drawing path.
        if (!m_highlightKey.isEmpty() && m_highlightKey != key)
            colour.setAlpha(110);
        // Square caps and bevel joins make the segment path and the polyline path look the same at
        // a vertex.
        QPen pen(colour, m_highlightKey == key ? 2.8 : 1.6, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        painter.setPen(pen);
        double lastY = 0.0;
        // Only series with at least one mapped point in the window get an end label.
        if (drawRuns(painter, s.points(), start, end, mapY, mapX, &lastY))
            labels.push_back({lastY, colour, s.label});
    };
    auto gridLine = [&](double y, const QString& text) {
        painter.setPen(grid);
        painter.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
        painter.setPen(textColour);
        painter.drawText(QRectF(0, y - 8, 49, 16), Qt::AlignRight | Qt::AlignVCenter, text);
    };

    if (m_perSignalY) {
        // Here the grid marks percentages of each series' own range within the window.
        for (int i = 0; i <= 4; ++i)
            gridLine(r.bottom() - r.height() * i * 0.25, QString::number(i * 25) + QLatin1Char('%'));
        for (const auto& it : shown) {
            double vmin = std::numeric_limits<double>::infinity();
            double vmax = -std::numeric_limits<double>::infinity();
            widenToValuesInWindow(it->points(), start, end, &vmin, &vmax);
            // A series with no value it can place in the window gets no line and no label.
            if (vmin > vmax)
                continue;
            // A spread at or below 1e-12 that is not exactly zero uses 1.0 as its range. Example:
            // values 3–5 give range 2, so 4 lands halfway up the frame.
            const double range = vmax - vmin > 1e-12 ? vmax - vmin : 1.0;
            // All values equal: the zero scale puts the whole line at the frame's vertical centre.
            const bool flat = vmin == vmax;
            drawSeries(it.key(), *it,
                       flat ? AxisMap{r.center().y(), vmin, 0.0} : AxisMap{r.bottom(), vmin, -r.height() / range});
        }
    } else {
        double vmin = std::numeric_limits<double>::infinity();
        double vmax = -std::numeric_limits<double>::infinity();
        for (const auto& it : shown) {
            widenToValuesInWindow(it->points(), start, end, &vmin, &vmax);
        }
        // No series has a value it can place in the window, so only the frame is drawn and
        // m_hasPlot stays true.
        if (vmin > vmax)
            return;
        // Equal values get ±1 around them. Otherwise the range gets 8% padding on each side, so
        // 10–20 becomes 9.2–20.8.
        if (qFuzzyCompare(vmin, vmax)) {
            vmin -= 1.0;
            vmax += 1.0;
        } else {
            const double pad = (vmax - vmin) * 0.08;
            vmin -= pad;
            vmax += pad;
        }
        const double range = vmax - vmin;
        for (int i = 0; i <= 4; ++i)
            gridLine(r.bottom() - r.height() * i * 0.25, QString::number(vmin + i * range * 0.25, 'g', 4));
        for (const auto& it : shown)
            drawSeries(it.key(), *it, AxisMap{r.bottom(), vmin, -r.height() / range});
    }

    // End labels, pushed apart so that none overlaps the one above it.
    const QFontMetricsF metrics(font);
    const double h = metrics.height();
    // Sorted top to bottom, each label then moves down to at least one line height below the one
    // before. Example: with a height of 14, y values 100, 105 and 130 become 100, 114 and 130.
    std::sort(labels.begin(), labels.end(), [](const EndLabel& a, const EndLabel& b) { return a.y < b.y; });
    for (std::size_t i = 1; i < labels.size(); ++i)
        labels[i].y = std::max(labels[i].y, labels[i - 1].y + h);
    for (const EndLabel& label : labels) {
        // Clamping keeps the labels beside the frame, so labels pushed far down pile up at its
        // bottom edge.
        const double y = std::clamp(label.y, r.top(), r.bottom());
        painter.setPen(label.colour);
        painter.drawText(QRectF(r.right() + 5, y - h / 2, 84, h), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(label.label, Qt::ElideRight, 84));
    }

    painter.setPen(textColour);
    painter.drawText(QRectF(r.left(), r.bottom() + 3, 90, 19), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("%1s").arg(start, 0, 'f', 1));
    painter.drawText(QRectF(r.right() - 90, r.bottom() + 3, 90, 19), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("%1s").arg(end, 0, 'f', 1));

    // Drawn last, so the cursors and the readout lie over the lines.
    drawCursorsAndReadout(painter, r);
}

void SignalPlot::drawCursorsAndReadout(QPainter& painter, const QRectF& r)
{
    const QPalette& pal = palette();
    auto cursor = [&](double t, Qt::PenStyle style, const QString& letter) {
        painter.setPen(QPen(pal.color(QPalette::Text), 1, style));
        // Uses the window of the last paint; a cursor outside that window is pinned to the nearer
        // frame edge.
        const double x = std::clamp(r.left() + (t - m_viewStart) / m_viewSpan * r.width(), r.left(), r.right());
        painter.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
        painter.drawText(QRectF(x - 14, r.top() - 11, 28, 11), Qt::AlignHCenter | Qt::AlignBottom, letter);
    };
    if (m_cursorASet)
        cursor(m_cursorA, Qt::SolidLine, QStringLiteral("A"));
    if (m_cursorBSet)
        cursor(m_cursorB, Qt::DashLine, QStringLiteral("B"));
    // The readout needs A; B is only ever set while A is.
    if (!m_cursorASet)
        return;

    struct Line {
        QString text;
        QColor swatch; // invalid for the header
    };
    std::vector<Line> lines;
    QString header = QStringLiteral("A  t=%1s").arg(m_cursorA, 0, 'f', 2);
    // With B set, the header also gives B's time and Δt = B − A.
    if (m_cursorBSet)
        header += QStringLiteral("   B  t=%1s   \u0394t=%2s").arg(m_cursorB, 0, 'f', 2).arg(m_cursorB - m_cursorA, 0, 'f', 2);
    lines.push_back({header, QColor()});
    for (auto it = m_series->cbegin(); it != m_series->cend(); ++it) {
        if (!m_plotted->contains(it.key()) || it->points().isEmpty())
            continue;
        double vA = 0.0;
        // A series with no finite value has no readout line.
        if (!valueNearest(it->points(), m_cursorA, &vA))
            continue;
        if (m_cursorBSet) {
            double vB = 0.0;
            if (!valueNearest(it->points(), m_cursorB, &vB))
                continue;
            lines.push_back({QStringLiteral("%1  A=%2  B=%3  \u0394=%4")
                                 .arg(it->label, QString::number(vA, 'g', 5), QString::number(vB, 'g', 5),
                                      QString::number(vB - vA, 'g', 5)),
                             it->colour});
        } else {
            lines.push_back({QStringLiteral("%1 = %2").arg(it->label, QString::number(vA, 'g', 5)), it->colour});
        }
    }
    const QFontMetricsF metrics(painter.font());
    const double lineHeight = metrics.height() + 2;
    double widest = 0;
    for (const Line& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line.text));
    // The box is as wide as the widest text plus 22 px for the swatch and margins, and one line
    // high per entry plus 6 px.
    const QRectF box(r.left() + 6, r.top() + 5, widest + 22, lines.size() * lineHeight + 6);
    QColor fill = pal.color(QPalette::Base);
    fill.setAlpha(225);
    painter.setPen(pal.color(QPalette::Mid));
    painter.setBrush(fill);
    painter.drawRect(box);
    painter.setBrush(Qt::NoBrush);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double y = box.top() + 4 + i * lineHeight;
        double textLeft = box.left() + 6;
        // The header has an invalid swatch, so its text starts nearer the box edge.
        if (lines[i].swatch.isValid()) {
            painter.fillRect(QRectF(box.left() + 5, y + lineHeight / 2 - 4, 8, 8), lines[i].swatch);
            textLeft = box.left() + 18;
        }
        painter.setPen(pal.color(QPalette::Text));
        painter.drawText(QRectF(textLeft, y, box.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, lines[i].text);
    }
}

void SignalPlot::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press only records where it happened; move and release decide between a click and a drag.
    m_pressX = event->pos().x();
    m_lastX = m_pressX;
    m_pressed = true;
    m_dragging = false;
}

void SignalPlot::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton) || !m_hasPlot) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const int x = event->pos().x();
    if (!m_dragging) {
        // Until the pointer moves kDragThresholdPx from the press, the gesture still counts as a
        // click.
        if (std::abs(x - m_pressX) < kDragThresholdPx)
            return;
        m_dragging = true;
        // A drag starts from the window last painted and stops following the newest points.
        m_panStart = m_viewStart;
        m_panEnd = m_viewStart + m_viewSpan;
        m_live = false;
    }
    // Converts pixel movement into seconds at the current scale, and dragging right moves the
    // window earlier. Example: a 30 s span over 300 px with a 10 px drag to the right gives a
    // shift of −1 s.
    const double shift = -(x - m_lastX) * (m_panEnd - m_panStart) / m_plotRect.width();
    m_panStart += shift;
    m_panEnd += shift;
    m_lastX = x;
    update();
}

void SignalPlot::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (!m_dragging && m_hasPlot && m_plotRect.width() >= 1) {
        // Uses the press position, not the release position, turned into a time and clamped to the
        // window.
        double t = m_viewStart + (m_pressX - m_plotRect.left()) / m_plotRect.width() * m_viewSpan;
        t = std::clamp(t, m_viewStart, m_viewStart + m_viewSpan);
        // The first click sets A and the second sets B. A third click moves A and clears B.
        if (!m_cursorASet) {
            m_cursorASet = true;
            m_cursorA = t;
        } else if (!m_cursorBSet) {
            m_cursorBSet = true;
            m_cursorB = t;
        } else {
            m_cursorA = t;
            m_cursorBSet = false;
        }
        update();
    }
    // Reached for every left release, including the end of a drag.
    m_pressed = false;
    m_dragging = false;
}

void SignalPlot::wheelEvent(QWheelEvent* event)
{
    if (!m_hasPlot || m_plotRect.width() < 1) {
        QWidget::wheelEvent(event);
        return;
    }
    const double x = event->position().x();
    // The time under the pointer, which the zoom keeps at the same pixel.
    const double t = m_viewStart + (x - m_plotRect.left()) / m_plotRect.width() * m_viewSpan;
    // Wheel away from the user multiplies the span by 0.85 (zoom in); wheel toward the user
    // divides it by 0.85.
    const double f = event->angleDelta().y() > 0 ? kZoomStep : 1.0 / kZoomStep;
    const double newSpan = std::clamp(m_viewSpan * f, kMinSpanS, kMaxSpanS);
    // Example: start 0, span 30 s, pointer at 15 s, f 0.85 gives start 2.25 and end 27.75.
    m_panStart = t - (t - m_viewStart) * f;
    m_panEnd = m_panStart + newSpan;
    m_live = false;
    update();
    // Accepted, so the wheel does not also reach the parent.
    event->accept();
}

} // namespace GUI::Widgets
