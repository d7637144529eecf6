#include "gui/util/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace GUI::Util {

QRect fittedInto(const QRect& rect, const QRect& area)
{
    if (!area.isValid())
        return rect;
    QRect fitted(rect.topLeft(), rect.size().boundedTo(area.size()));
    fitted.moveLeft(std::clamp(fitted.left(), area.left(), area.right() + 1 - fitted.width()));
    fitted.moveTop(std::clamp(fitted.top(), area.top(), area.bottom() + 1 - fitted.height()));
    return fitted;
}

QRect areaShowingMost(const QRect& rect, const QList<QRect>& areas)
{
    QRect best;
    qint64 bestShown = 0;
    for (const QRect& area : areas) {
        const QRect shown = area.intersected(rect);
        const qint64 pixels = shown.isValid() ? qint64(shown.width()) * shown.height() : 0;
        if (pixels > bestShown) {
            best = area;
            bestShown = pixels;
        }
    }
    return best;
}

QRect availableAreaFor(const QRect& rect)
{
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    const QRect area = areaShowingMost(rect, areas);
    if (area.isValid())
        return area;
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary != nullptr ? primary->availableGeometry() : QRect();
}

void fitOnScreen(QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect area = availableAreaFor(frame);
    const QRect fitted = fittedInto(frame, area);
    if (fitted == frame)
        return;
    // The frame's margins (none for our frameless windows) stay around the contents.
    const QSize margins = frame.size() - window->size();
    window->resize(fitted.size() - margins);
    // A minimum size larger than the screen keeps the window larger: its top left corner, with
    // the title bar, still goes onto the screen.
    window->move(fittedInto(QRect(frame.topLeft(), window->frameGeometry().size()), area).topLeft());
}

} // namespace GUI::Util
