/*
 * Tests I18nManager, the process-wide language switcher. The tests check which languages it
 * offers, that loading one installs both the program's catalogue and Qt's own, that widgets and
 * the languageChanged signal are told once per real change, and that unknown codes change nothing.
 * Translations are read back through QCoreApplication::translate with the contexts the dialogs
 * use. The manager is a singleton shared by every test, so each test that switches to Chinese
 * loads en_US again before it ends.
 */
#include "gui/dialogs/InputDialog.h"
#include "gui/dialogs/MessageDialog.h"
#include "gui/util/I18nManager.h"
#include "gui/support/GuiTestApp.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

using TestSupport::LogCapture;
using Level = LogCapture::Level;

namespace {

// Makes sure the application and a capture of all log output exist before the singleton is used,
// so every test starts from the same setup and can search log lines from the whole process.
I18nManager& manager()
{
    TestSupport::guiApp();
    LogCapture::forWholeProcess();
    return I18nManager::instance();
}

// Looks up a source text in the MessageDialog context, which is the context that dialog's class
// name gives its own translations.
QString programText(const char* source)
{
    return QCoreApplication::translate("GUI::Dialogs::MessageDialog", source);
}

// QPlatformTheme is a context of Qt's own catalogue, so this lookup shows whether Qt's
// translations are installed.
QString qtText(const char* source)
{
    return QCoreApplication::translate("QPlatformTheme", source);
}

// Counts the language changes Qt delivers to a widget.
class LanguageProbe : public QWidget {
public:
    int changes = 0;

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange)
            ++changes;
        QWidget::changeEvent(event);
    }
};

TEST(I18nManager, KnowsTwoLanguages)
{
    I18nManager& i18n = manager();
    // The list must be exact and in this order, and the current language must be one of its
    // entries.
    EXPECT_EQ(i18n.availableLanguages(), (QStringList{"en_US", "zh_CN"}));
    EXPECT_TRUE(i18n.availableLanguages().contains(i18n.currentLanguage()));
}

TEST(I18nManager, SwitchingInstallsBothCataloguesAndNotifiesWidgets)
{
    I18nManager& i18n = manager();
    ASSERT_TRUE(i18n.loadLanguage("en_US"));
    LanguageProbe probe;
    probe.show();
    // The show and the earlier load may still have LanguageChange events queued; they are flushed
    // and the count zeroed so that only the coming switch is counted.
    QCoreApplication::processEvents();
    probe.changes = 0;
    QSignalSpy changed(&i18n, &I18nManager::languageChanged);

    ASSERT_TRUE(i18n.loadLanguage("zh_CN"));
    QCoreApplication::processEvents();
    EXPECT_EQ(i18n.currentLanguage(), "zh_CN");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), "zh_CN");
    EXPECT_EQ(programText("Cancel"), QString::fromUtf8("取消"));
    EXPECT_EQ(programText("Don't Save"), QString::fromUtf8("不保存"));
    EXPECT_EQ(qtText("OK"), QString::fromUtf8("确定")); // Qt's own catalogue
    EXPECT_GT(probe.changes, 0);

    // Loading the current language again changes nothing.
    const int changesBefore = probe.changes;
    // The reload still returns true; its only trace is a debug log line.
    EXPECT_TRUE(i18n.loadLanguage("zh_CN"));
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(probe.changes, changesBefore);
    EXPECT_TRUE(LogCapture::forWholeProcess().contains(Level::Debug, "Language already loaded: zh_CN"));

    // Back to English: the Chinese Qt catalogue goes too.
    ASSERT_TRUE(i18n.loadLanguage("en_US"));
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(programText("Cancel"), "Cancel");
    EXPECT_EQ(qtText("OK"), "OK");
    EXPECT_GT(probe.changes, changesBefore);
}

TEST(I18nManager, DialogsBuiltAfterSwitchSpeakTheLanguage)
{
    I18nManager& i18n = manager();
    ASSERT_TRUE(i18n.loadLanguage("zh_CN"));
    {
        GUI::Dialogs::MessageDialog dialog;
        dialog.setStandardButtons(GUI::Dialogs::MessageDialog::Save | GUI::Dialogs::MessageDialog::Discard |
                                  GUI::Dialogs::MessageDialog::Cancel);
        EXPECT_EQ(dialog.findChild<QPushButton*>("messageButtonSave")->text(), QString::fromUtf8("保存"));
        EXPECT_EQ(dialog.findChild<QPushButton*>("messageButtonCancel")->text(), QString::fromUtf8("取消"));
    }
    ASSERT_TRUE(i18n.loadLanguage("en_US"));
    GUI::Dialogs::MessageDialog dialog;
    EXPECT_EQ(dialog.addStandardButton(GUI::Dialogs::MessageDialog::Save)->text(), "Save");
}

// Every text the common dialogs show, as the dialogs themselves translate it (their class name
// is the context), so an entry filed under another context shows up here.
TEST(I18nManager, EveryDialogTextHasItsChineseTranslation)
{
    I18nManager& i18n = manager();
    ASSERT_TRUE(i18n.loadLanguage("zh_CN"));
    const char* const message = "GUI::Dialogs::MessageDialog";
    const char* const input = "GUI::Dialogs::InputDialog";
    // The contexts must equal the classes' meta-object names, since that is the context a dialog's
    // own translations use; otherwise every lookup below would fall back to the source text.
    ASSERT_STREQ(GUI::Dialogs::MessageDialog::staticMetaObject.className(), message);
    ASSERT_STREQ(GUI::Dialogs::InputDialog::staticMetaObject.className(), input);
    const struct {
        const char* context;
        const char* source;
        const char* chinese;
    } cases[] = {
        {message, "OK", "确定"},         {message, "Save", "保存"},     {message, "Yes", "是"},
        {message, "Retry", "重试"},      {message, "No", "否"},         {message, "Don't Save", "不保存"},
        {message, "Cancel", "取消"},     {message, "Close", "关闭"},    {message, "Show Details", "显示详细信息"},
        {message, "Hide Details", "隐藏详细信息"}, {input, "OK", "确定"}, {input, "Cancel", "取消"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QCoreApplication::translate(c.context, c.source), QString::fromUtf8(c.chinese))
            << c.context << " / " << c.source;

    // The dialogs as built: standard buttons, the details toggle, the input dialog's footer.
    {
        GUI::Dialogs::MessageDialog dialog;
        dialog.setStandardButtons(GUI::Dialogs::MessageDialog::Ok | GUI::Dialogs::MessageDialog::Retry |
                                  GUI::Dialogs::MessageDialog::Close);
        dialog.setDetailedText("trace");
        EXPECT_EQ(dialog.findChild<QPushButton*>("messageButtonRetry")->text(), QString::fromUtf8("重试"));
        EXPECT_EQ(dialog.findChild<QPushButton*>("tarvoMessageDetailsToggle")->text(), QString::fromUtf8("显示详细信息"));
    }
    {
        GUI::Dialogs::InputDialog dialog(nullptr, "Title", "Label");
        dialog.buildLayout(new QLineEdit(&dialog));
        EXPECT_EQ(dialog.findChild<QPushButton*>("inputButtonOk")->text(), QString::fromUtf8("确定"));
        EXPECT_EQ(dialog.findChild<QPushButton*>("inputButtonCancel")->text(), QString::fromUtf8("取消"));
    }
    ASSERT_TRUE(i18n.loadLanguage("en_US"));
}

TEST(I18nManager, UnknownCodeChangesNothing)
{
    I18nManager& i18n = manager();
    ASSERT_TRUE(i18n.loadLanguage("zh_CN"));
    QSignalSpy changed(&i18n, &I18nManager::languageChanged);
    // Codes must match an available entry exactly: zh_cn and ZH_CN differ only in case, and the
    // empty code and the bare zh are rejected too. Each failure logs an error naming the code.
    for (const char* code : {"fr_FR", "zh_cn", "ZH_CN", "", "zh"}) {
        EXPECT_FALSE(i18n.loadLanguage(QString::fromLatin1(code))) << code;
        EXPECT_TRUE(LogCapture::forWholeProcess().contains(Level::Error, std::string("Language not available: ") + code));
    }
    EXPECT_EQ(i18n.currentLanguage(), "zh_CN");
    EXPECT_EQ(programText("Cancel"), QString::fromUtf8("取消"));
    EXPECT_EQ(changed.count(), 0);
    ASSERT_TRUE(i18n.loadLanguage("en_US"));
}

TEST(I18nManager, EnglishCatalogueIsNotEmpty)
{
    // An empty catalogue would make every later load of the current language reload it.
    I18nManager& i18n = manager();
    ASSERT_TRUE(i18n.loadLanguage("zh_CN"));
    ASSERT_TRUE(i18n.loadLanguage("en_US"));
    QSignalSpy changed(&i18n, &I18nManager::languageChanged);
    EXPECT_TRUE(i18n.loadLanguage("en_US"));
    EXPECT_EQ(changed.count(), 0);
}

} // namespace
