#pragma once

#include <QList>
#include <QRect>

class QWidget;

namespace GUI::Util {

// The rectangle no larger than the area and moved the least into it, so that a window placed
// there shows its title bar and its bottom edge. Unchanged for an invalid area.
QRect fittedInto(const QRect& rect, const QRect& area);

// Of the areas, the one that shows most of the rectangle; invalid when none shows any of it.
QRect areaShowingMost(const QRect& rect, const QList<QRect>& areas);

// The available area of the screen that shows most of the rectangle, the primary screen's when
// none does; invalid without a screen.
QRect availableAreaFor(const QRect& rect);

// The top-level window shrunk to the available area of its screen (no further than its minimum
// size allows) and moved onto it: a window larger than a small or scaled screen otherwise hides
// its title bar or its buttons past the screen's edge.
void fitOnScreen(QWidget* window);

} // namespace GUI::Util
