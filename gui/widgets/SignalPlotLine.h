#pragma once

#include <QPolygonF>

namespace GUI::Widgets {

// Farther than this from the drawn line, a point is kept: a fraction of a pixel, below what a
// 1.6 px antialiased line shows.
constexpr double kLineTolerancePx = 0.2;

// The points of one unbroken line (device pixels, x never decreasing) that draw the same picture
// as all of them. Thousands of samples share a few hundred pixel columns, and the antialiased
// stroker's cost follows the point count, not the pixels.
//
// Within a pixel column the first, lowest, highest and last points stand for all the others (in
// their order), so a one-sample spike and both ends of the line stay. Of what is left, a point
// that lies within `tolerancePx` of the straight line between the points kept around it goes too.
// Every point given lies within a pixel column and `tolerancePx` of the line drawn through the
// points returned.
QPolygonF thinPolyline(const QPolygonF& points, double tolerancePx = kLineTolerancePx);

} // namespace GUI::Widgets
