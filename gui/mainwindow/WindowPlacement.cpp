/*
 * Pure rectangle arithmetic for placing the main window, with no widgets touched. showsEnough is
 * the shared test that a rectangle can still be grabbed on some screen. restoredWindowGeometry
 * shrinks an oversized saved rectangle, checks it with showsEnough, and moves the result onto the
 * screen that shows most of it.
 */
#include "gui/mainwindow/WindowPlacement.h"

#include "gui/util/ScreenFit.h"

namespace GUI::MainWindow {

QRect firstWindowGeometry(const QRect& area, const QSize& minimum)
{
    // Example: a minimum of 1600 x 700 wants 1600 x 900. On a 1920 x 1040 area it sits at x =
    // (1920 - 1600) / 2 = 160 and y = (1040 - 900) / 2 = 70, plus the area's own offset.
    const QSize wanted = QSize(1400, 900).expandedTo(minimum);
    // Without a screen area, the wanted size is placed at the origin, unbounded.
    if (!area.isValid())
        return QRect(QPoint(0, 0), wanted);
    const QSize size = wanted.boundedTo(area.size());
    return QRect(QPoint(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2),
                 size);
}

QSize windowMinimumSize(const QSize& wanted, const QRect& area)
{
    return area.isValid() ? wanted.boundedTo(area.size()) : wanted;
}

bool showsEnough(const QRect& rect, const QList<QRect>& screenAreas)
{
    for (const QRect& area : screenAreas) {
        // A single screen must show 100 x 60 by itself; visible pieces on two screens do not add
        // up.
        const QRect visible = area.intersected(rect);
        if (visible.width() >= 100 && visible.height() >= 60)
            return true;
    }
    return false;
}

std::optional<QRect> restoredWindowGeometry(const QRect& saved, const QRect& primaryArea,
                                            const QList<QRect>& screenAreas, bool* tooLarge)
{
    if (tooLarge != nullptr)
        *tooLarge = false;
    if (!saved.isValid())
        return std::nullopt;
    QRect rect = saved;
    // Oversized in either dimension is judged against the primary area, not the screen the
    // rectangle was saved on.
    if (primaryArea.isValid() && (rect.width() > primaryArea.width() || rect.height() > primaryArea.height())) {
        if (tooLarge != nullptr)
            *tooLarge = true;
        rect = GUI::Util::fittedInto(QRect(100, 100, 1400, 900), primaryArea);
    }
    if (!showsEnough(rect, screenAreas))
        return std::nullopt;
    // Partly past the screen's edge (saved on a larger screen, or where screens were arranged
    // otherwise): moved whole onto the screen that shows most of it.
    return GUI::Util::fittedInto(rect, GUI::Util::areaShowingMost(rect, screenAreas));
}

} // namespace GUI::MainWindow
