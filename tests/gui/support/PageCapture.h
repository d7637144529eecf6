#pragma once

// Pictures of pages for a person to look at, in captures/ of the build folder.

#include "TarvoPaths.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <set>

namespace TestSupport {

// The widget as it is painted once pending events are handled, saved as captures/<fileName>;
// a null picture when the folder or the file cannot be written.
inline QImage saveCapture(QWidget& widget, const QString& fileName)
{
    const QString folder = QString::fromLatin1(TARVO_BINARY_DIR) + "/captures";
    if (!QDir().mkpath(folder))
        return QImage();
    QApplication::processEvents();
    const QImage image = widget.grab().toImage();
    return image.save(folder + "/" + fileName) ? image : QImage();
}

// Distinct colours on a grid of `step` pixels: a drawn page has many, a blank or broken one few.
inline std::size_t sampledColours(const QImage& image, int step)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += step) {
        for (int x = 0; x < image.width(); x += step)
            colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

} // namespace TestSupport
