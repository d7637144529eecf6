/*
 * Checks how languageForLocale picks a language: an exact available name wins, any other Chinese
 * locale maps to zh_CN, and every other locale, including C, falls back to en_US.
 */
#include "gui/util/I18nManager.h"

#include <gtest/gtest.h>

namespace {

TEST(LanguageForLocale, AvailableNameElseChineseElseEnglish)
{
    const QStringList available{"en_US", "zh_CN"};
    const struct {
        const char* locale;
        const char* expected;
    } cases[] = {
        {"zh_CN", "zh_CN"}, {"en_US", "en_US"}, {"zh_TW", "zh_CN"}, {"zh_HK", "zh_CN"},
        {"de_DE", "en_US"}, {"en_GB", "en_US"}, {"fr_FR", "en_US"}, {"C", "en_US"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(I18nManager::languageForLocale(QLocale(QString::fromLatin1(c.locale)), available),
                  QString::fromLatin1(c.expected))
            << c.locale;
}

} // namespace
