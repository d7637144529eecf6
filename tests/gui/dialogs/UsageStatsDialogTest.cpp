// The usage-statistics dialog in both modes: choices reach UsageStats at once, the details
// toggle, the three texts of the data preview, and a reset only when confirmed.

#include "gui/dialogs/UsageStatsDialog.h"

#include "gui/support/BoxAnswers.h"
#include "gui/support/GuiTestApp.h"
#include "gui/support/IsolatedSettings.h"
#include "gui/support/PageCapture.h"
#include "gui/util/I18nManager.h"
#include "gui/util/ThemeManager.h"
#include "infrastructure/cloud/UsageStats.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using GUI::Dialogs::UsageStatsDialog;
using Infrastructure::Cloud::UsageStats;

class UsageStatsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestSupport::guiApp();
        UsageStats::instance().initialize("1.7.0", QString::fromStdString(m_folder.file("usage")));
    }

    static QString installId()
    {
        return QJsonDocument::fromJson(UsageStats::instance().buildReport()).object().value("installId").toString();
    }

    // Consent and the installation id are user settings: other test processes must not see them
    // change, nor change them under this test.
    TestSupport::IsolatedSettings m_settings;
    TestSupport::TemporaryFolder m_folder;
};

TEST_F(UsageStatsDialogTest, PromptChoosesAndLearnMoreToggles)
{
    const struct {
        const char* button;
        UsageStats::Consent consent;
    } cases[] = {{"usageStatsParticipate", UsageStats::Granted}, {"usageStatsDecline", UsageStats::Declined}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        UsageStatsDialog dialog(0);
        dialog.show();
        EXPECT_EQ(dialog.findChild<QCheckBox*>(), nullptr);
        auto* details = dialog.findChild<QLabel*>("usageStatsDetails");
        auto* links = dialog.findChild<QLabel*>("usageStatsLinks");
        ASSERT_TRUE(details && links);
        EXPECT_TRUE(details->isHidden());
        EXPECT_TRUE(details->text().contains("operating system version"));
        const int closedHeight = dialog.height();
        emit links->linkActivated("#more");
        EXPECT_FALSE(details->isHidden());
        EXPECT_GT(dialog.height(), closedHeight);
        const int openHeight = dialog.height();
        TestSupport::saveCapture(dialog, "usage_stats_prompt_details.png");
        emit links->linkActivated("#more");
        EXPECT_TRUE(details->isHidden());
        EXPECT_LT(dialog.height(), openHeight);
        dialog.findChild<QPushButton*>(c.button)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(UsageStats::instance().consent(), c.consent);
    }
}

// From the keyboard: Escape closes the prompt without an answer, Return answers with the button
// that has the keyboard.
TEST_F(UsageStatsDialogTest, PromptAnswersWithTheKeyboard)
{
    {
        UsageStatsDialog dialog(0);
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(UsageStats::instance().consent(), UsageStats::NotAsked);
    }
    const struct {
        const char* button;
        Qt::Key key;
        UsageStats::Consent consent;
    } cases[] = {{"usageStatsParticipate", Qt::Key_Return, UsageStats::Granted},
                 {"usageStatsDecline", Qt::Key_Enter, UsageStats::Declined},
                 {"usageStatsParticipate", Qt::Key_Enter, UsageStats::Granted},
                 {"usageStatsDecline", Qt::Key_Return, UsageStats::Declined}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        UsageStatsDialog dialog(0);
        dialog.show();
        auto* button = dialog.findChild<QPushButton*>(c.button);
        button->setFocus();
        QTest::keyClick(button, c.key);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(UsageStats::instance().consent(), c.consent);
    }
}

// The check box follows the consent and changes it at once; the preview has three texts.
TEST_F(UsageStatsDialogTest, SettingsViewAppliesAtOnceAndPreviews)
{
    auto& usage = UsageStats::instance();
    usage.setConsent(false);
    UsageStatsDialog dialog(1);
    dialog.show();
    auto* check = dialog.findChild<QCheckBox*>("usageStatsEnabled");
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->isChecked());
    EXPECT_FALSE(dialog.findChild<QLabel*>("usageStatsDetails")->isHidden());
    TestSupport::saveCapture(dialog, "usage_stats_settings.png");

    auto preview = [&dialog] {
        TestSupport::BoxAnswers answers({{"messageButtonOk"}});
        dialog.findChild<QPushButton*>("usageStatsPreview")->click();
        EXPECT_EQ(answers.seen.size(), 1);
        return answers.seen.value(0);
    };
    TestSupport::Box box = preview();
    EXPECT_EQ(box.title, "Data to Be Sent");
    EXPECT_EQ(box.text, "You have not joined the User Experience Improvement Program. Nothing is collected or sent.");

    check->setChecked(true);  // granted at once: "app.start" is counted
    EXPECT_EQ(usage.consent(), UsageStats::Granted);
    box = preview();
    EXPECT_EQ(box.text, "This is exactly what will be sent next time (counts per day, newest last).");
    EXPECT_TRUE(box.details.contains("app.start")) << box.details.toStdString();

    {
        TestSupport::BoxAnswers answers({{"messageButtonDestructive"}});
        dialog.findChild<QPushButton*>("usageStatsResetId")->click();
    }
    box = preview();
    EXPECT_EQ(box.text, "Nothing has been collected yet.");

    check->setChecked(false);
    EXPECT_EQ(usage.consent(), UsageStats::Declined);
}

TEST_F(UsageStatsDialogTest, ResetOnlyAfterConfirmation)
{
    UsageStats::instance().setConsent(true);
    const QString before = installId();
    ASSERT_FALSE(before.isEmpty());
    UsageStatsDialog dialog(1);
    const struct {
        const char* answer;
        bool changed;
    } cases[] = {{"messageButtonCancel", false}, {"", false}, {"messageButtonDestructive", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        TestSupport::BoxAnswers answers({{c.answer}});
        dialog.findChild<QPushButton*>("usageStatsResetId")->click();
        ASSERT_EQ(answers.seen.size(), 1);
        EXPECT_EQ(answers.seen[0].title, "Reset Installation ID");
        EXPECT_EQ(installId() != before, c.changed);
    }
}

// Under the program's style sheet (padding 14 px and a 1 px border each side) every footer button
// keeps room for its whole caption, in both modes and languages: the dialog's set minimum width
// must not let the row squeeze them until the padding cuts the text.
TEST_F(UsageStatsDialogTest, FooterButtonsKeepTheirWholeCaption)
{
    ASSERT_TRUE(ThemeManager::instance().loadTheme("light"));
    ThemeManager::instance().applyToApplication(qApp);
    // Opened over a window as the program does: Qt then starts the dialog 100 px wide, so its
    // minimum width alone decides how wide it opens.
    QWidget window;
    for (const char* language : {"en_US", "zh_CN"}) {
        ASSERT_TRUE(I18nManager::instance().loadLanguage(language));
        for (int mode : {0, 1}) {
            SCOPED_TRACE(std::string(language) + " mode " + std::to_string(mode));
            UsageStatsDialog dialog(mode, &window);
            dialog.show();
            QApplication::processEvents();
            for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
                const int needed = QFontMetrics(button->font()).horizontalAdvance(button->text()) + 2 * (14 + 1);
                EXPECT_GE(button->width(), needed) << button->text().toStdString();
            }
        }
    }
    I18nManager::instance().loadLanguage("en_US");
    qApp->setStyleSheet(QString());
}

} // namespace
