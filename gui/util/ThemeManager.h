#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class QApplication;

// Owns the style sheet the start-up applies to the application. Both built-in sheets are
// read and scaled for the display once, when the manager is first used; the UI scale must
// already be computed by then.
class ThemeManager : public QObject {
    Q_OBJECT

public:
    static ThemeManager& instance();

    // Makes the theme current and sets its sheet on the application. Names are
    // case-sensitive ("light", "dark"); an unknown name changes nothing.
    bool loadTheme(const QString& themeName);
    QString styleSheet() const;
    QString currentTheme() const;
    QStringList availableThemes() const;
    void applyToApplication(QApplication* app);

signals:
    void themeChanged(const QString& themeName);
    void styleSheetUpdated(const QString& styleSheet);

private:
    ThemeManager();

    void initializeDefaultThemes();
    bool loadThemeFromResource(const QString& resourcePath, const QString& themeName);
    void applyStyleSheet(const QString& styleSheet);

    QString m_currentTheme;
    QString m_currentStyleSheet;
    QMap<QString, QString> m_builtInThemes;
    QStringList m_availableThemes;
};
