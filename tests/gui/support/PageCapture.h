#pragma once

// Pictures of pages for a person to look at, in captures/ of the build folder.

#include "TarvoPaths.h"

#include "gui/util/I18nManager.h"
#include "gui/util/ThemeManager.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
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

// Runs capture with each language (en_US, zh_CN) and theme (light, dark) loaded and applied to
// the application, then goes back to English and the light theme. A language or theme that does
// not load fails the test.
inline void forEachLanguageAndTheme(const std::function<void(const char* language, const char* theme)>& capture)
{
    QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    for (const char* language : {"en_US", "zh_CN"}) {
        if (!I18nManager::instance().loadLanguage(QString::fromLatin1(language))) {
            ADD_FAILURE() << "cannot load language " << language;
            continue;
        }
        for (const char* theme : {"light", "dark"}) {
            if (!ThemeManager::instance().loadTheme(QString::fromLatin1(theme))) {
                ADD_FAILURE() << "cannot load theme " << theme;
                continue;
            }
            ThemeManager::instance().applyToApplication(app);
            capture(language, theme);
        }
    }
    I18nManager::instance().loadLanguage(QStringLiteral("en_US"));
    ThemeManager::instance().loadTheme(QStringLiteral("light"));
    ThemeManager::instance().applyToApplication(app);
}

} // namespace TestSupport
