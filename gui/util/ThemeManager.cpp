#include "gui/util/ThemeManager.h"

#include "gui/util/UiScale.h"
#include "infrastructure/logging/LogManager.h"

#include <QApplication>
#include <QFile>
#include <QTextStream>

namespace {
LogManager& themeLogger()
{
    return LogManager::getInstance();
}

std::string themeUtf8(const QString& text)
{
    return text.toStdString();
}
} // namespace

ThemeManager& ThemeManager::instance()
{
    static ThemeManager manager;
    return manager;
}

ThemeManager::ThemeManager() : m_currentTheme(QStringLiteral("light"))
{
    themeLogger().debug("Initializing ThemeManager");
    initializeDefaultThemes();
    themeLogger().debug("Loading theme resources");
    themeLogger().debug("Theme resources loaded");
}

void ThemeManager::initializeDefaultThemes()
{
    themeLogger().debug("Initializing default themes");
    loadThemeFromResource(QStringLiteral(":/styles/light_theme.qss"), QStringLiteral("light"));
    loadThemeFromResource(QStringLiteral(":/styles/dark_theme.qss"), QStringLiteral("dark"));
    m_availableThemes = m_builtInThemes.keys();
    themeLogger().debug("Default themes initialized: " + std::to_string(m_availableThemes.size()));
}

bool ThemeManager::loadThemeFromResource(const QString& resourcePath, const QString& themeName)
{
    themeLogger().debug("Loading theme from resource: " + themeUtf8(resourcePath));
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        themeLogger().error("Cannot open theme resource: " + themeUtf8(resourcePath) + " - " + themeUtf8(file.errorString()));
        return false;
    }
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    const QString text = stream.readAll();
    if (text.isEmpty()) {
        themeLogger().warning("Theme resource is empty: " + themeUtf8(resourcePath));
        return false;
    }
    m_builtInThemes.insert(themeName, GUI::Util::scaleQss(text));
    themeLogger().debug("Theme loaded from resource: " + themeUtf8(themeName));
    return true;
}

bool ThemeManager::loadTheme(const QString& themeName)
{
    themeLogger().info("Loading theme: " + themeUtf8(themeName));
    if (!m_availableThemes.contains(themeName, Qt::CaseSensitive)) {
        themeLogger().error("Theme not available: " + themeUtf8(themeName));
        return false;
    }
    if (themeName == m_currentTheme && !m_currentStyleSheet.isEmpty()) {
        themeLogger().debug("Theme already loaded: " + themeUtf8(themeName));
        return true;
    }
    m_currentStyleSheet = m_builtInThemes.value(themeName);
    themeLogger().debug("Using built-in theme: " + themeUtf8(themeName));
    if (m_currentStyleSheet.isEmpty()) {
        themeLogger().error("Failed to load theme file: " + themeUtf8(themeName));
        return false;
    }
    applyStyleSheet(m_currentStyleSheet);
    m_currentTheme = themeName;
    themeLogger().info("Theme loaded successfully: " + themeUtf8(themeName));
    emit themeChanged(themeName);
    return true;
}

void ThemeManager::applyStyleSheet(const QString& styleSheet)
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        app->setStyleSheet(styleSheet);
        themeLogger().debug("Style sheet applied to application");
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
    if (!app || m_currentStyleSheet.isEmpty()) {
        themeLogger().warning("Cannot apply theme: app is null or style sheet is empty");
        return;
    }
    themeLogger().debug("Applying theme to application");
    app->setStyleSheet(m_currentStyleSheet);
    themeLogger().info("Applied theme: " + themeUtf8(m_currentTheme));
}
