#include "gui/widgets/SignalPlotLine.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace GUI::Widgets {

namespace {

constexpr int kStretchPoints = 64;

// Per pixel column: the first, lowest, highest and last point, in their order, each once.
QPolygonF columnExtremes(const QPolygonF& points)
{
    QPolygonF out;
    out.reserve(std::min(points.size(), 4 * 2048));
    const int n = points.size();
    int i = 0;
    while (i < n) {
        const double column = std::floor(points[i].x());
        int lowest = i;
        int highest = i;
        int j = i + 1;
        for (; j < n && std::floor(points[j].x()) == column; ++j) {
            if (points[j].y() < points[lowest].y())
                lowest = j;
            if (points[j].y() > points[highest].y())
                highest = j;
        }
        int keep[4] = {i, lowest, highest, j - 1};
        std::sort(keep, keep + 4);
        for (int k = 0; k < 4; ++k) {
            if (k == 0 || keep[k] != keep[k - 1])
                out.append(points[keep[k]]);
        }
        i = j;
    }
    return out;
}

// Squared distances from points to one segment, with what depends only on the segment worked
// out once.
class SegmentDistance {
public:
    SegmentDistance(const QPointF& a, const QPointF& b)
        : m_a(a), m_dx(b.x() - a.x()), m_dy(b.y() - a.y())
    {
        const double length2 = m_dx * m_dx + m_dy * m_dy;
        m_inverseLength2 = length2 > 0.0 ? 1.0 / length2 : 0.0;
    }

    double squaredTo(const QPointF& p) const
    {
        const double px = p.x() - m_a.x();
        const double py = p.y() - m_a.y();
        const double t = std::clamp((px * m_dx + py * m_dy) * m_inverseLength2, 0.0, 1.0);
        const double ex = px - t * m_dx;
        const double ey = py - t * m_dy;
        return ex * ex + ey * ey;
    }

private:
    QPointF m_a;
    double m_dx;
    double m_dy;
    double m_inverseLength2;
};

// Douglas-Peucker: keeps the ends and, recursively, the point farthest from the chord while it
// is farther than the tolerance.
QPolygonF dropNearChord(const QPolygonF& points, double tolerancePx)
{
    const int n = points.size();
    if (n <= 2)
        return points;
    std::vector<char> kept(static_cast<std::size_t>(n), 0);
    kept.front() = 1;
    kept.back() = 1;
    const double limit = tolerancePx * tolerancePx;
    // Stretches of a bounded length keep the work near linear for any shape of line (one chord
    // over thousands of points may split off a single point at a time); their ends stay, a
    // few points more than needed.
    std::vector<std::pair<int, int>> pending;
    for (int first = 0; first < n - 1; first += kStretchPoints - 1)
        pending.emplace_back(first, std::min(n - 1, first + kStretchPoints - 1));
    for (const auto& [first, last] : pending)
        kept[static_cast<std::size_t>(last)] = 1;
    while (!pending.empty()) {
        const auto [first, last] = pending.back();
        pending.pop_back();
        const SegmentDistance chord(points[first], points[last]);
        double farthest = limit;
        int split = -1;
        for (int k = first + 1; k < last; ++k) {
            const double d = chord.squaredTo(points[k]);
            if (d > farthest) {
                farthest = d;
                split = k;
            }
        }
        if (split < 0)
            continue;
        kept[static_cast<std::size_t>(split)] = 1;
        if (split - first > 1)
            pending.emplace_back(first, split);
        if (last - split > 1)
            pending.emplace_back(split, last);
    }
    QPolygonF out;
    for (int k = 0; k < n; ++k) {
        if (kept[static_cast<std::size_t>(k)])
            out.append(points[k]);
    }
    return out;
}

} // namespace

QPolygonF thinPolyline(const QPolygonF& points, double tolerancePx)
{
    return dropNearChord(columnExtremes(points), tolerancePx);
}

} // namespace GUI::Widgets
