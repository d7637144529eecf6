#pragma once

// What both gallery programs do around their pictures: the application with the program's
// resources and scale, the folder the pictures go to, and one picture for each language and
// theme, written or reported.

#include "gui/util/I18nManager.h"
#include "gui/util/Resources.h"
#include "gui/util/ThemeManager.h"
#include "gui/util/UiScale.h"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <cstdio>
#include <functional>

namespace Gallery {

// Runs a gallery program: `prepare` once the application exists (false ends the run), then
// `render` with each language (en_US, zh_CN) and theme (light, dark) loaded, saving its picture
// as <name>_<theme>_<language>.png in the folder given as the first argument (default
// "gallery"). The exit code is 1 when anything could not be prepared, loaded or written.
inline int run(int argc, char** argv, const QString& name, const std::function<bool()>& prepare,
    const std::function<QImage(const QString& language, const QString& theme)>& render)
{
    GUI::Util::initResources();
    QApplication app(argc, argv);
    GUI::Util::initUiScale();
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(outDir));
        return 1;
    }
    if (!prepare())
        return 1;
    int failures = 0;
    for (const QString& language : {QStringLiteral("en_US"), QStringLiteral("zh_CN")}) {
        if (!I18nManager::instance().loadLanguage(language)) {
            std::fprintf(stderr, "cannot load language %s\n", qPrintable(language));
            return 1;
        }
        for (const QString& theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            if (!ThemeManager::instance().loadTheme(theme)) {
                std::fprintf(stderr, "cannot load theme %s\n", qPrintable(theme));
                return 1;
            }
            const QString path = QDir(outDir).filePath(QStringLiteral("%1_%2_%3.png").arg(name, theme, language));
            if (!render(language, theme).save(path)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                ++failures;
            } else {
                std::printf("wrote %s\n", qPrintable(path));
            }
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace Gallery
