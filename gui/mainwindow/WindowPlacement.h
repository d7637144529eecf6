#pragma once

#include <QList>
#include <QRect>
#include <QSize>

#include <optional>

namespace GUI::MainWindow {

// Whether some screen's available area shows at least 100 x 60 pixels of the rectangle: less
// than that of a frameless window cannot be grabbed and dragged back.
bool showsEnough(const QRect& rect, const QList<QRect>& screenAreas);

// The main window's place before any saved one: 1400 x 900, or its minimum size where that is
// larger, no larger than the screen's available area and centred in it.
QRect firstWindowGeometry(const QRect& area, const QSize& minimum);

// The main window's minimum size, no larger than the screen's available area: a minimum taller
// than a small or scaled screen would push the title bar or the status bar off it.
QSize windowMinimumSize(const QSize& wanted, const QRect& area);

// Where the main window goes at start-up for a saved normal-state rectangle: one wider or taller
// than the primary screen's available area becomes (100, 100, 1400 x 900) fitted into that area;
// then, unless some screen shows enough of it, none (the window keeps its centred place), and
// otherwise the rectangle moved whole onto the screen that shows most of it. None for an invalid
// one.
std::optional<QRect> restoredWindowGeometry(const QRect& saved, const QRect& primaryArea,
                                            const QList<QRect>& screenAreas, bool* tooLarge = nullptr);

} // namespace GUI::MainWindow
