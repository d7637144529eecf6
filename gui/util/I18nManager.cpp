/*
 * Singleton that holds the offered languages, the resource path of each language's catalogue, and
 * two translators, one for the program's catalogue and one for Qt's. Construction picks the system
 * language, or en_US, as current and sets the locale, but installs nothing. loadLanguage then
 * checks the code, swaps both translators into the application and emits languageChanged.
 */
#include "gui/util/I18nManager.h"

#include "gui/util/GuiLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QTranslator>

using GUI::Util::logger;
using GUI::Util::utf8;

I18nManager& I18nManager::instance()
{
    // A function-local static, built on first use; every caller then shares the same manager.
    static I18nManager manager;
    return manager;
}

I18nManager::I18nManager() : m_currentLanguage(QStringLiteral("en_US"))
{
    logger().debug("Initializing I18nManager");
    initializeAvailableLanguages();
    // Both translators are parented to the manager, which deletes them with it. They start empty,
    // and loadLanguage reads an empty translator as nothing installed yet.
    m_translator = new QTranslator(this);
    m_qtTranslator = new QTranslator(this);
}

void I18nManager::initializeAvailableLanguages()
{
    logger().debug("Initializing available languages");
    m_availableLanguages = QStringList{QStringLiteral("en_US"), QStringLiteral("zh_CN")};
    m_translationFiles.insert(QStringLiteral("en_US"), QStringLiteral(":/translations/tarvo_en_US.qm"));
    m_translationFiles.insert(QStringLiteral("zh_CN"), QStringLiteral(":/translations/tarvo_zh_CN.qm"));
    const QString detected = detectSystemLanguage();
    // A detected code outside the list falls back to en_US. Only the locale is set here; no
    // catalogue is loaded.
    m_currentLanguage = m_availableLanguages.contains(detected) ? detected : QStringLiteral("en_US");
    setLocale(m_currentLanguage);
    logger().debug("Available languages initialized: " + std::to_string(m_availableLanguages.size()));
}

QString I18nManager::languageForLocale(const QLocale& locale, const QStringList& available)
{
    const QString name = locale.name();
    if (available.contains(name, Qt::CaseSensitive))
        return name;
    // For example, zh_TW is not listed but is Chinese, so it maps to zh_CN, while fr_FR maps to
    // en_US.
    return locale.language() == QLocale::Chinese ? QStringLiteral("zh_CN") : QStringLiteral("en_US");
}

QString I18nManager::detectSystemLanguage() const
{
    const QLocale system = QLocale::system();
    // The built-in pair stands in while the list is still empty.
    const QStringList available = m_availableLanguages.isEmpty()
                                      ? QStringList{QStringLiteral("en_US"), QStringLiteral("zh_CN")}
                                      : m_availableLanguages;
    const QString code = languageForLocale(system, available);
    if (code != system.name())
        logger().debug("System language: " + utf8(system.name()) + ", fallback to: " + utf8(code));
    return code;
}

bool I18nManager::loadLanguage(const QString& languageCode)
{
    logger().info("Loading language: " + utf8(languageCode));
    if (!m_availableLanguages.contains(languageCode, Qt::CaseSensitive)) {
        logger().error("Language not available: " + utf8(languageCode));
        return false;
    }
    // A repeat request for the current language is skipped only once a catalogue is loaded, so the
    // first call for the detected language still installs it.
    if (languageCode == m_currentLanguage && !m_translator->isEmpty()) {
        logger().debug("Language already loaded: " + utf8(languageCode));
        return true;
    }
    if (!loadTranslationFile(languageCode)) {
        logger().error("Failed to load translation file: " + utf8(languageCode));
        return false;
    }
    // The locale and the current code change only after the catalogue has loaded, and
    // languageChanged goes out last, once both are updated.
    setLocale(languageCode);
    m_currentLanguage = languageCode;
    logger().info("Language loaded successfully: " + utf8(languageCode));
    emit languageChanged(languageCode);
    return true;
}

bool I18nManager::loadTranslationFile(const QString& languageCode)
{
    const QString path = m_translationFiles.value(languageCode);
    if (path.isEmpty() || !QFile::exists(path)) {
        logger().error("Invalid translation file: " + utf8(path));
        return false;
    }
    // Both translators are taken out before they are reloaded, so each is installed again only if
    // its new load succeeds.
    if (!m_translator->isEmpty())
        QCoreApplication::removeTranslator(m_translator);
    QCoreApplication::removeTranslator(m_qtTranslator);

    // Qt's own catalogue goes in first so that the program's catalogue is searched first.
    if (m_qtTranslator->load(QStringLiteral(":/translations/qtbase_%1.qm").arg(languageCode)))
        QCoreApplication::installTranslator(m_qtTranslator);

    if (m_translator->load(path)) {
        QCoreApplication::installTranslator(m_translator);
        logger().debug("Translation file loaded: " + utf8(path));
        return true;
    }
    logger().error("Failed to load translation file: " + utf8(path));
    return false;
}

void I18nManager::setLocale(const QString& languageCode)
{
    // QLocale parses the code; zh_CN, for example, gives Chinese as used in China.
    m_locale = QLocale(languageCode);
    logger().debug("Locale set to: " + utf8(languageCode));
}

QString I18nManager::currentLanguage() const
{
    return m_currentLanguage;
}

QStringList I18nManager::availableLanguages() const
{
    return m_availableLanguages;
}
