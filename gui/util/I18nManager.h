#pragma once

#include <QLocale>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class QTranslator;

// Owns the installed translations: the program's catalogue and Qt's own. Switching the
// language replaces both translators, and Qt then sends QEvent::LanguageChange to every
// widget, which sets its texts again.
class I18nManager : public QObject {
    Q_OBJECT

public:
    static I18nManager& instance();

    bool loadLanguage(const QString& languageCode);
    QString currentLanguage() const;
    QStringList availableLanguages() const;
    QString detectSystemLanguage() const;

    // The language to use for a locale when nothing is saved: the locale's own name when
    // it is one of the available codes (case-sensitive), else "zh_CN" for any Chinese
    // locale and "en_US" for everything else.
    static QString languageForLocale(const QLocale& locale, const QStringList& available);

signals:
    void languageChanged(const QString& language);
    void localeChanged(const QLocale& locale);

private:
    I18nManager();

    void initializeAvailableLanguages();
    bool loadTranslationFile(const QString& languageCode);
    void setLocale(const QString& languageCode);

    QString m_currentLanguage;
    QLocale m_locale;
    QTranslator* m_translator = nullptr;
    QTranslator* m_qtTranslator = nullptr;
    QStringList m_availableLanguages;
    QMap<QString, QString> m_translationFiles;
};
