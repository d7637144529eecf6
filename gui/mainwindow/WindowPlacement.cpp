#include "gui/mainwindow/WindowPlacement.h"

namespace GUI::MainWindow {

bool showsEnough(const QRect& rect, const QList<QRect>& screenAreas)
{
    for (const QRect& area : screenAreas) {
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
    if (primaryArea.isValid() && (rect.width() > primaryArea.width() || rect.height() > primaryArea.height())) {
        if (tooLarge != nullptr)
            *tooLarge = true;
        rect = QRect(100, 100, 1400, 900);
    }
    if (!showsEnough(rect, screenAreas))
        return std::nullopt;
    return rect;
}

} // namespace GUI::MainWindow
