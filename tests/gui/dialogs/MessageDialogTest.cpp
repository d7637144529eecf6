/*
 * Tests the message dialog in two ways: by building it directly and reading its widgets, and by
 * running its blocking static helpers. Direct dialogs are checked for footer button order, the
 * default marking, how text splits, column width, the details toggle and the icon. For the helpers
 * (question, confirmDestructive, information, warning, critical), a callback is first registered
 * with TestSupport::onNextModal; once the modal appears, it presses a key or clicks a widget to
 * close it. Every test first calls TestSupport::guiApp(), and widgets are found by object name.
 * The last test drives link clicks in the About, Help and usage-statistics dialogs, with
 * DialogRecorder and UrlRecorder observing the result.
 */
#include "gui/dialogs/MessageDialog.h"

#include "UrlRecorder.h"
#include "gui/dialogs/AboutDialog.h"
#include "gui/dialogs/HelpDialog.h"
#include "gui/dialogs/UsageStatsDialog.h"
#include "gui/support/DialogCapture.h"
#include "gui/support/GuiTestApp.h"
#include "gui/support/IsolatedSettings.h"
#include "gui/util/Deployment.h"
#include "infrastructure/cloud/UsageStats.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include <gtest/gtest.h>

using GUI::Dialogs::MessageDialog;
using MD = GUI::Dialogs::MessageDialog;

namespace {

// Walks the footer layout's items in visual order and keeps only the QPushButton widgets, so
// stretches, spacers and other widgets are skipped. The dialog must already have its footer.
QStringList buttonOrder(const MessageDialog& dialog)
{
    QStringList names;
    auto* row = dialog.findChild<QWidget*>("tarvoDialogFooter")->layout();
    for (int i = 0; i < row->count(); ++i)
        if (auto* button = qobject_cast<QPushButton*>(row->itemAt(i)->widget()))
            names << button->objectName();
    return names;
}

// findChild searches recursively and returns nullptr for an unknown name, which the callers pass
// on unchecked.
QPushButton* button(const MessageDialog& dialog, const QString& name)
{
    return dialog.findChild<QPushButton*>(name);
}

// Covers only the flags the table below uses as an explicit default. Any other flag, such as
// MD::Retry, becomes "NotInMask", so button() finds nothing and setDefaultButton receives nullptr.
QString keyOf(int which)
{
    switch (which) {
    case MD::Save: return "Save";
    case MD::No: return "No";
    case MD::Cancel: return "Cancel";
    default: return "NotInMask";
    }
}

// The icon label is taken to be the first unnamed label whose current size is exactly 32x32. This
// holds only at UI scale 1, where the icon is not enlarged.
QLabel* iconLabel(const QWidget* dialog)
{
    for (auto* label : dialog->findChildren<QLabel*>())
        if (label->objectName().isEmpty() && label->size() == QSize(32, 32))
            return label;
    return nullptr;
}

// Renders the resource at the same 32x32 size so its image can be compared pixel for pixel with
// the label's pixmap.
QImage iconImage(const char* path)
{
    return QIcon(path).pixmap(QSize(32, 32)).toImage();
}

TEST(MessageDialog, StandardSetsOrderAndDefault)
{
    TestSupport::guiApp();
    const struct {
        int mask;
        int defaultButton;
        QStringList order;
        QString defaultName;
        // The table's rows show the rule: the property is set only when the default is not the
        // first button in the row. An explicit Save default (first) stays solid, while No or
        // Cancel as default get the outline.
        bool outlined; // the default carries the outline (it is not a solid button)
    } cases[] = {
        {MD::Save | MD::Discard | MD::Cancel, 0, {"messageButtonSave", "messageButtonDiscard", "messageButtonCancel"},
         "messageButtonSave", false},
        {MD::Save | MD::Discard | MD::Cancel, MD::Save, {"messageButtonSave", "messageButtonDiscard", "messageButtonCancel"},
         "messageButtonSave", false},
        {MD::Yes | MD::No, 0, {"messageButtonYes", "messageButtonNo"}, "messageButtonYes", false},
        {MD::Yes | MD::No, MD::No, {"messageButtonYes", "messageButtonNo"}, "messageButtonNo", true},
        {MD::Ok | MD::Cancel, MD::Cancel, {"messageButtonOk", "messageButtonCancel"}, "messageButtonCancel", true},
        {MD::Yes | MD::Cancel, MD::Cancel, {"messageButtonYes", "messageButtonCancel"}, "messageButtonCancel", true},
        {MD::Ok | MD::Cancel, MD::Retry, {"messageButtonOk", "messageButtonCancel"}, "messageButtonOk", false}, // not in mask
        {MD::Close | MD::Retry | MD::Ok, 0, {"messageButtonOk", "messageButtonRetry", "messageButtonClose"},
         "messageButtonOk", false},
        {MD::Ok, 0, {"messageButtonOk"}, "messageButtonOk", false},
    };
    // Each case uses a fresh dialog, so no button or default carries over from the case before.
    for (const auto& c : cases) {
        MessageDialog dialog;
        EXPECT_EQ(dialog.setStandardButtons(c.mask), c.mask);
        // Zero means no explicit default. The dialog's own choice is then the first button in the
        // row.
        if (c.defaultButton)
            dialog.setDefaultButton(button(dialog, QStringLiteral("messageButton") + keyOf(c.defaultButton)));
        // The order does not follow the bit order of the mask: Close | Retry | Ok still lays out
        // as Ok, Retry, Close.
        EXPECT_EQ(buttonOrder(dialog), c.order) << "mask " << c.mask;
        for (const QString& name : c.order) {
            QPushButton* b = button(dialog, name);
            EXPECT_EQ(b->isDefault(), name == c.defaultName) << "mask " << c.mask << " " << name.toStdString();
            EXPECT_EQ(b->property("tarvoDefault").toBool(), name == c.defaultName && c.outlined)
                << "mask " << c.mask << " " << name.toStdString();
        }
    }
}

TEST(MessageDialog, ButtonsSortByRoleAndStandardButtonsAreUnique)
{
    TestSupport::guiApp();
    MessageDialog dialog;
    // Adding the same standard button twice returns the existing button instead of a second one.
    QPushButton* cancel = dialog.addStandardButton(MD::Cancel);
    EXPECT_EQ(dialog.addStandardButton(MD::Cancel), cancel);
    QPushButton* danger = dialog.addButton("Delete", MD::DangerRole);
    QPushButton* other = dialog.addButton("Later", MD::SecondaryRole);
    QPushButton* primary = dialog.addButton("Go", MD::PrimaryRole);
    // 512 is a flag the dialog has no name or label for. The button is still created, with the
    // bare prefix as its name and an empty text.
    QPushButton* unknown = dialog.addStandardButton(512);
    EXPECT_EQ(unknown->objectName(), "messageButton");
    EXPECT_TRUE(unknown->text().isEmpty());

    QStringList texts;
    auto* row = dialog.findChild<QWidget*>("tarvoDialogFooter")->layout();
    for (int i = 0; i < row->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(row->itemAt(i)->widget()))
            texts << b->text();
    // The buttons were added as Cancel, Delete, Later, Go, unknown. The row is ordered by role
    // instead: primary, danger, secondary, then the standard buttons.
    EXPECT_EQ(texts, (QStringList{"Go", "Delete", "Later", "", "Cancel"}));
    EXPECT_EQ(primary->property("class").toString(), "primary");
    EXPECT_EQ(danger->property("class").toString(), "danger");
    EXPECT_FALSE(other->property("class").isValid());
    EXPECT_TRUE(primary->isDefault()); // first in the sorted order
}

// The three ways of closing the modal that click no content button.
enum class Close { Escape, Enter, TitleBar };

// The callback must be registered before the call, because question() blocks in its own event loop
// until the callback closes the modal. Return is sent to the focused widget, which is the default
// button; the modal is the fallback when nothing has focus.
int runQuestion(int mask, int defaultButton, Close how)
{
    TestSupport::onNextModal([how](QWidget* modal) {
        switch (how) {
        case Close::Escape: QTest::keyClick(modal, Qt::Key_Escape); break;
        case Close::Enter: QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : modal, Qt::Key_Return); break;
        case Close::TitleBar: QTest::mouseClick(modal->findChild<QToolButton*>("tarvoDialogClose"), Qt::LeftButton); break;
        }
    });
    return MessageDialog::question(nullptr, "Question", "Proceed?", mask, defaultButton, MD::Question);
}

TEST(MessageDialog, QuestionResultForEachWayOfClosing)
{
    TestSupport::guiApp();
    const struct {
        int mask;
        int defaultButton;
        Close how;
        // Escape and the title-bar close both pick the mask's cancelling button (No, Cancel or
        // Close) and ignore the default. With Ok alone there is none, so the result is 0. Enter
        // picks the default, or the first button when none was given.
        int expected;
    } cases[] = {
        {MD::Yes | MD::No, 0, Close::Escape, MD::No},
        {MD::Ok | MD::Cancel, 0, Close::Escape, MD::Cancel},
        {MD::Save | MD::Discard | MD::Cancel, 0, Close::Escape, MD::Cancel},
        {MD::Ok, 0, Close::Escape, 0},
        {MD::Ok | MD::Close, 0, Close::Escape, MD::Close},
        {MD::Save | MD::Discard | MD::Cancel, 0, Close::Enter, MD::Save},
        {MD::Ok | MD::Cancel, MD::Cancel, Close::Enter, MD::Cancel},
        {MD::Yes | MD::No, MD::Yes, Close::Enter, MD::Yes},
        {MD::Yes | MD::Cancel, MD::Cancel, Close::Enter, MD::Cancel},
        {MD::Yes | MD::No, 0, Close::TitleBar, MD::No},
        {MD::Save | MD::Discard | MD::Cancel, MD::Save, Close::TitleBar, MD::Cancel},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runQuestion(c.mask, c.defaultButton, c.how), c.expected)
            << "mask " << c.mask << " default " << c.defaultButton << " how " << static_cast<int>(c.how);
}

TEST(MessageDialog, QuestionReturnsTheClickedButton)
{
    TestSupport::guiApp();
    for (const char* name : {"messageButtonDiscard", "messageButtonSave", "messageButtonCancel"}) {
        TestSupport::onNextModal([name](QWidget* modal) {
            QTest::mouseClick(modal->findChild<QPushButton*>(name), Qt::LeftButton);
        });
        const int result = MessageDialog::question(nullptr, "Unsaved", "Save changes?", MD::Save | MD::Discard | MD::Cancel);
        // Maps the clicked object name back to its flag by suffix. "messageButtonSave" ends with
        // "Save", so MD::Save is expected.
        const int expected = QString(name).endsWith("Discard") ? MD::Discard
                             : QString(name).endsWith("Save")  ? MD::Save
                                                               : MD::Cancel;
        EXPECT_EQ(result, expected) << name;
    }
}

TEST(MessageDialog, ConfirmDestructiveOnlyOnTheActionButton)
{
    TestSupport::guiApp();
    const struct {
        const char* how;
        bool expected;
    } cases[] = {{"enter", false}, {"escape", false}, {"titlebar", false}, {"cancel", false}, {"action", true}};
    for (const auto& c : cases) {
        const QString how = c.how;
        TestSupport::onNextModal([how](QWidget* modal) {
            auto* action = modal->findChild<QPushButton*>("messageButtonDestructive");
            EXPECT_EQ(action->property("class").toString(), "danger");
            auto* cancel = modal->findChild<QPushButton*>("messageButtonCancel");
            // Cancel is both the default and outlined, so Enter lands on Cancel and cannot trigger
            // the destructive action by accident.
            EXPECT_TRUE(cancel->isDefault());
            EXPECT_TRUE(cancel->property("tarvoDefault").toBool());
            if (how == "enter")
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : modal, Qt::Key_Return);
            else if (how == "escape")
                QTest::keyClick(modal, Qt::Key_Escape);
            else if (how == "titlebar")
                QTest::mouseClick(modal->findChild<QToolButton*>("tarvoDialogClose"), Qt::LeftButton);
            else if (how == "cancel")
                QTest::mouseClick(cancel, Qt::LeftButton);
            else
                QTest::mouseClick(action, Qt::LeftButton);
        });
        // The last argument is the label of the action button, which the dialog names
        // messageButtonDestructive.
        EXPECT_EQ(MessageDialog::confirmDestructive(nullptr, "Delete", "Delete the rule?", "Delete"), c.expected) << c.how;
    }
}

TEST(MessageDialog, SimpleHelpersShowIconTextAndOk)
{
    TestSupport::guiApp();
    using Helper = void (*)(QWidget*, const QString&, const QString&);
    const struct {
        Helper helper;
        const char* icon;
    } cases[] = {
        {&MessageDialog::information, ":/icons/msg_info.svg"},
        {&MessageDialog::warning, ":/icons/msg_warning_light.svg"},
        {&MessageDialog::critical, ":/icons/msg_error.svg"},
    };
    for (const auto& c : cases) {
        const QString icon = c.icon;
        // Set inside the callback. If the modal never appeared, the checks inside the callback
        // would not run, and this flag makes that fail.
        bool seen = false;
        TestSupport::onNextModal([icon, &seen](QWidget* modal) {
            seen = true;
            EXPECT_EQ(modal->windowTitle(), "Title");
            EXPECT_EQ(modal->findChild<QLabel*>("tarvoMessageText")->text(), "Something happened");
            QStringList names;
            // Listing every push button proves Ok is the only one: no details toggle and no extra
            // buttons.
            for (auto* b : modal->findChildren<QPushButton*>())
                names << b->objectName();
            EXPECT_EQ(names, QStringList{"messageButtonOk"});
            QLabel* label = iconLabel(modal);
            EXPECT_TRUE(label && label->isVisible());
            if (label) {
                EXPECT_EQ(label->pixmap(Qt::ReturnByValue).toImage(), iconImage(icon.toUtf8().constData()))
                    << icon.toStdString();
            }
            // Return reaches Ok as the focused default and ends the helper's event loop.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : modal, Qt::Key_Return);
        });
        c.helper(nullptr, "Title", "Something happened");
        EXPECT_TRUE(seen) << c.icon;
    }
}

TEST(MessageDialog, TextSplitsAtFirstBlankLine)
{
    TestSupport::guiApp();
    const struct {
        const char* text;
        const char* informative;
        const char* shownText;
        // A double newline splits off the informative text only when the informative text is empty
        // and the text does not begin with the blank line. The split-off part is trimmed: "
        // Unsaved changes are lost.  " becomes "Unsaved changes are lost.".
        const char* shownInfo;
    } cases[] = {
        {"Save the project?\n\n  Unsaved changes are lost.  ", "", "Save the project?", "Unsaved changes are lost."},
        {"\n\nStarts with a blank line", "", "\n\nStarts with a blank line", ""},
        {"Question?\n\nExplanation", "Given", "Question?\n\nExplanation", "Given"},
        {"One line", "", "One line", ""},
    };
    for (const auto& c : cases) {
        MessageDialog dialog;
        // The informative text is set first, so that setText sees a non-empty one in the third
        // case and leaves the text whole.
        dialog.setInformativeText(c.informative);
        dialog.setText(c.text);
        auto* info = dialog.findChild<QLabel*>("tarvoMessageInfo");
        EXPECT_EQ(dialog.findChild<QLabel*>("tarvoMessageText")->text(), c.shownText) << c.text;
        EXPECT_EQ(info->text(), c.shownInfo) << c.text;
        // The informative label is shown only when it has text, and it always renders as plain
        // text.
        EXPECT_EQ(info->isVisibleTo(&dialog), QString(c.shownInfo).size() > 0) << c.text;
        EXPECT_EQ(info->textFormat(), Qt::PlainText);
    }
}

TEST(MessageDialog, TextColumnWidth)
{
    TestSupport::guiApp();
    const struct {
        int textLength;
        int infoLength;
        bool details;
        int width;
    } cases[] = {
        {40, 0, false, 340}, {40, 90, false, 340}, {40, 100, false, 420}, {100, 81, false, 420},
        {100, 80, false, 340}, {10, 0, true, 420},
    };
    for (const auto& c : cases) {
        MessageDialog dialog;
        dialog.setText(QString(c.textLength, 'a'));
        dialog.setInformativeText(QString(c.infoLength, 'b'));
        if (c.details)
            dialog.setDetailedText("trace");
        auto* column = dialog.findChild<QLabel*>("tarvoMessageText")->parentWidget();
        EXPECT_EQ(column->minimumWidth(), c.width) << c.textLength << "+" << c.infoLength;
        EXPECT_EQ(column->maximumWidth(), c.width);
    }
}

TEST(MessageDialog, DetailsToggleAndCheckBoxPlacement)
{
    TestSupport::guiApp();
    MessageDialog dialog;
    dialog.setText("Crash report");
    dialog.setDetailedText("first");
    // The second call replaces the text in the same editor, which the child count below proves
    // stays at one.
    dialog.setDetailedText("stack trace");
    QCheckBox* box = dialog.setCheckBox("Always send");
    dialog.addStandardButton(MD::Ok);
    EXPECT_EQ(dialog.findChildren<QPlainTextEdit*>().size(), 1);
    auto* details = dialog.findChild<QPlainTextEdit*>("tarvoMessageDetails");
    auto* toggle = button(dialog, "tarvoMessageDetailsToggle");
    EXPECT_EQ(details->toPlainText(), "stack trace");
    EXPECT_TRUE(details->isReadOnly());

    // The check box sits below the texts and above the details.
    auto* column = qobject_cast<QBoxLayout*>(details->parentWidget()->layout());
    EXPECT_LT(column->indexOf(dialog.findChild<QLabel*>("tarvoMessageInfo")), column->indexOf(box));
    EXPECT_LT(column->indexOf(box), column->indexOf(toggle));

    // The dialog must be shown before its heights mean anything to compare.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const int collapsed = dialog.height();
    EXPECT_EQ(toggle->text(), "Show Details");
    EXPECT_FALSE(toggle->isDefault());
    QTest::mouseClick(toggle, Qt::LeftButton);
    // Gives the event loop time to apply the resized layout before the height is read.
    QTest::qWait(10);
    EXPECT_EQ(toggle->text(), "Hide Details");
    EXPECT_TRUE(details->isVisible());
    EXPECT_GT(dialog.height(), collapsed);
    QTest::mouseClick(toggle, Qt::LeftButton);
    QTest::qWait(10);
    EXPECT_EQ(toggle->text(), "Show Details");
    // Hiding the details restores the exact collapsed height, not merely a smaller one.
    EXPECT_EQ(dialog.height(), collapsed);
    EXPECT_EQ(dialog.result(), 0); // the toggle does not close the dialog
    EXPECT_TRUE(dialog.isVisible());
}

TEST(MessageDialog, WarningIconFollowsTheTheme)
{
    TestSupport::guiApp();
    MessageDialog dialog;
    // The default theme shows the light variant of the warning icon. setDarkTheme swaps it in
    // place on the same label.
    dialog.setIcon(MD::Warning);
    QLabel* icon = iconLabel(&dialog);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->pixmap(Qt::ReturnByValue).toImage(), iconImage(":/icons/msg_warning_light.svg"));
    dialog.setDarkTheme(true);
    EXPECT_EQ(icon->pixmap(Qt::ReturnByValue).toImage(), iconImage(":/icons/msg_warning.svg"));
    dialog.setIcon(MD::NoIcon);
    EXPECT_FALSE(icon->isVisibleTo(&dialog));
    // Values outside the icon enum behave like NoIcon and hide the label.
    dialog.setIcon(99);
    EXPECT_FALSE(icon->isVisibleTo(&dialog));
}

TEST(MessageDialog, DefaultButtonHasFocusAndButtonsFitBoldText)
{
    TestSupport::guiApp();
    MessageDialog dialog;
    dialog.setStandardButtons(MD::Ok | MD::Cancel);
    dialog.setDefaultButton(button(dialog, "messageButtonCancel"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // On show, focus goes to the default button, so Enter activates Cancel here.
    EXPECT_EQ(dialog.focusWidget(), button(dialog, "messageButtonCancel"));
    for (const char* name : {"messageButtonOk", "messageButtonCancel"}) {
        QPushButton* b = button(dialog, name);
        QFont bold = b->font();
        bold.setWeight(QFont::Bold);
        // Each button's minimum width fits its text set in bold plus 42 pixels, so the text does
        // not clip whichever button is drawn bold.
        EXPECT_GE(b->minimumWidth(), QFontMetrics(bold).horizontalAdvance(b->text()) + 42) << name;
    }
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()); // fixed size: not resizable
}

} // namespace

// The links of the About, Help and usage-statistics dialogs where no browser or mailer can be
// started (the offscreen platform starts none): the address shows in a box instead of a click
// that does nothing; where one can, no box.
TEST(MessageDialog, ALinkNoProgramCanOpenShowsItsAddress)
{
    TestSupport::guiApp();
    TestSupport::IsolatedSettings settings;
    TestSupport::TemporaryFolder folder;
    // The usage-statistics singleton is initialized with a version and a file in the temporary
    // folder before the usage-statistics dialog is built, and the settings are isolated for the
    // test.
    Infrastructure::Cloud::UsageStats::instance().initialize("1.7.0", QString::fromStdString(folder.file("usage")));
    const QString website = GUI::Util::Deployment::websiteUrl();
    const QString mail = "mailto:" + GUI::Util::Deployment::supportEmail();
    const QString privacy = "https://www.tarvo.example/privacy";
    const struct {
        const char* name;
        std::function<void()> click;
        QString address;
    } cases[] = {
        {"About: Website",
         [] {
             GUI::Dialogs::AboutDialog dialog;
             dialog.findChild<QPushButton*>("websiteButton")->click();
         },
         website},
        {"Help: the support address",
         [mail] {
             GUI::Dialogs::HelpDialog dialog;
             // The signal is emitted directly, as the browser would emit it for a click on that
             // link.
             emit dialog.findChild<QTextBrowser*>("contentBrowser")->anchorClicked(QUrl(mail));
         },
         mail},
        {"usage statistics: privacy policy",
         [privacy] {
             GUI::Dialogs::UsageStatsDialog dialog(1);
             emit dialog.findChild<QLabel*>("usageStatsLinks")->linkActivated(privacy);
         },
         privacy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            TestSupport::DialogRecorder boxes;
            c.click();
            ASSERT_EQ(boxes.seen().size(), 1);
            EXPECT_EQ(boxes.seen()[0].title, "Open Link");
            EXPECT_EQ(boxes.seen()[0].text, "No program could be started to open this address:\n" + c.address);
        }
        // With a UrlRecorder present, opening succeeds and is recorded. The same click then shows
        // no box and records exactly the one address.
        TestSupport::UrlRecorder opener;
        TestSupport::DialogRecorder boxes;
        c.click();
        EXPECT_TRUE(boxes.seen().isEmpty());
        EXPECT_EQ(opener.opened, QList<QUrl>({QUrl(c.address)}));
    }
}
