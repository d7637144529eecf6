/*
 * Singleton that reads the light and dark style sheets from the resources once, scales their pixel
 * lengths for the display and keeps them by name. loadTheme then sets the chosen sheet on the
 * running application and emits themeChanged, and applyToApplication sets the current sheet on a
 * given application. keepButtonCaptionsWhole is called before every sheet is set. The current
 * theme starts as light with no sheet, so the first loadTheme of light still applies it.
 */
#include "gui/util/ThemeManager.h"

#include "gui/util/ButtonCaptions.h"
#include "gui/util/GuiLog.h"
#include "gui/util/UiScale.h"

#include <QApplication>
#include <QFile>
#include <QTextStream>

using GUI::Util::logger;
using GUI::Util::utf8;

ThemeManager& ThemeManager::instance()
{
    // A function-local static, built on first use, which is also when both sheets are read and
    // scaled.
    static ThemeManager manager;
    return manager;
}

ThemeManager::ThemeManager() : m_currentTheme(QStringLiteral("light"))
{
    logger().debug("Initializing ThemeManager");
    initializeDefaultThemes();
    logger().debug("Loading theme resources");
    logger().debug("Theme resources loaded");
}

void ThemeManager::initializeDefaultThemes()
{
    logger().debug("Initializing default themes");
    loadThemeFromResource(QStringLiteral(":/styles/light_theme.qss"), QStringLiteral("light"));
    loadThemeFromResource(QStringLiteral(":/styles/dark_theme.qss"), QStringLiteral("dark"));
    // Only sheets that were read and not empty enter the map, so a missing resource leaves that
    // theme out of the list. The keys come in QMap order, dark before light.
    m_availableThemes = m_builtInThemes.keys();
    logger().debug("Default themes initialized: " + std::to_string(m_availableThemes.size()));
}

bool ThemeManager::loadThemeFromResource(const QString& resourcePath, const QString& themeName)
{
    logger().debug("Loading theme from resource: " + utf8(resourcePath));
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        logger().error("Cannot open theme resource: " + utf8(resourcePath) + " - " + utf8(file.errorString()));
        return false;
    }
    QTextStream stream(&file);
    // The resource sheets are read as UTF-8 whatever the locale.
    stream.setCodec("UTF-8");
    const QString text = stream.readAll();
    if (text.isEmpty()) {
        logger().warning("Theme resource is empty: " + utf8(resourcePath));
        return false;
    }
    // Pixel lengths are scaled once, here, with the UI scale of this moment, so the scale has to
    // be computed before the manager is first used.
    m_builtInThemes.insert(themeName, GUI::Util::scaleQss(text));
    logger().debug("Theme loaded from resource: " + utf8(themeName));
    return true;
}

bool ThemeManager::loadTheme(const QString& themeName)
{
    logger().info("Loading theme: " + utf8(themeName));
    if (!m_availableThemes.contains(themeName, Qt::CaseSensitive)) {
        logger().error("Theme not available: " + utf8(themeName));
        return false;
    }
    // The request is skipped only when a sheet is already set, so the first request for light
    // after start-up still applies it.
    if (themeName == m_currentTheme && !m_currentStyleSheet.isEmpty()) {
        logger().debug("Theme already loaded: " + utf8(themeName));
        return true;
    }
    m_currentStyleSheet = m_builtInThemes.value(themeName);
    logger().debug("Using built-in theme: " + utf8(themeName));
    // Cannot happen for a listed theme, since only non-empty sheets are stored; the check keeps an
    // empty sheet from being applied.
    if (m_currentStyleSheet.isEmpty()) {
        logger().error("Failed to load theme file: " + utf8(themeName));
        return false;
    }
    applyStyleSheet(m_currentStyleSheet);
    m_currentTheme = themeName;
    logger().info("Theme loaded successfully: " + utf8(themeName));
    emit themeChanged(themeName);
    return true;
}

void ThemeManager::applyStyleSheet(const QString& styleSheet)
{
    // Without a widget application, the sheet stays stored and themeChanged still fires, but
    // nothing is styled.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        GUI::Util::keepButtonCaptionsWhole();
        app->setStyleSheet(styleSheet);
        logger().debug("Style sheet applied to application");
    }
}

QString ThemeManager::styleSheet() const
{
    return m_currentStyleSheet;
}

QString ThemeManager::currentTheme() const
{
    return m_currentTheme;
}

QStringList ThemeManager::availableThemes() const
{
    return m_availableThemes;
}

void ThemeManager::applyToApplication(QApplication* app)
{
    // This takes effect only after a loadTheme has succeeded, which is what makes the stored sheet
    // non-empty.
    if (!app || m_currentStyleSheet.isEmpty()) {
        logger().warning("Cannot apply theme: app is null or style sheet is empty");
        return;
    }
    logger().debug("Applying theme to application");
    GUI::Util::keepButtonCaptionsWhole();
    app->setStyleSheet(m_currentStyleSheet);
    logger().info("Applied theme: " + utf8(m_currentTheme));
}
