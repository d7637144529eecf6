#include "gui/util/I18nManager.h"
#include "gui/support/GuiTestApp.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// A Chinese system locale that is not an available code. The program holds this one test:
// the environment must be set before anything reads the system locale.
TEST(SystemLanguage, TraditionalChineseSystemFallsBackToSimplified)
{
    qputenv("LC_ALL", "zh_TW.UTF-8");
    qputenv("LANG", "zh_TW.UTF-8");
    TestSupport::guiApp();
    auto& log = TestSupport::LogCapture::forWholeProcess();
    ASSERT_EQ(QLocale::system().name(), "zh_TW");
    EXPECT_EQ(I18nManager::instance().detectSystemLanguage(), "zh_CN");
    EXPECT_TRUE(log.contains(TestSupport::LogCapture::Level::Debug, "System language: zh_TW, fallback to: zh_CN"));
    // The detected language is current from construction on, before anything is installed,
    // and the first load still installs its catalogue.
    EXPECT_EQ(I18nManager::instance().currentLanguage(), "zh_CN");
    EXPECT_TRUE(I18nManager::instance().loadLanguage("zh_CN"));
    EXPECT_EQ(QCoreApplication::translate("GUI::Dialogs::MessageDialog", "Close"), QString::fromUtf8("关闭"));
}

} // namespace
