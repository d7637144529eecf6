/*
 * Tests the static getText and getItem helpers of the input dialog. Before each call, a callback
 * is registered for the next modal window. It types, then closes the dialog by button, key or
 * title bar. The test checks the returned text or item and the ok flag. A third test builds the
 * dialog directly to check its label, its minimum width and its fixed size.
 */
#include "gui/dialogs/InputDialog.h"
#include "gui/support/GuiTestApp.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using GUI::Dialogs::InputDialog;

namespace {

TEST(InputDialog, TextLimitSelectionAndResult)
{
    TestSupport::guiApp();
    // One character more than the limit of the first case, so the edit must refuse the last one.
    const QString fortyOne(41, 'x');
    const struct {
        const char* preset;
        int maxLength;
        QString typed;
        const char* closeWith; // "ok", "enter", "cancel", "escape", "titlebar"
        QString expected;
        bool ok;
    } cases[] = {
        {"", 40, fortyOne, "ok", QString(40, 'x'), true},   // the forty-first character is refused
        {"", 0, fortyOne, "ok", fortyOne, true},            // no limit of the dialog's own
        {"old name", 0, "new", "enter", "new", true},       // the preset is selected: typing replaces it
        {"old name", 0, "", "ok", "old name", true},
        {"old name", 0, "", "cancel", "", false},
        {"old name", 0, "", "escape", "", false},
        {"old name", 0, "", "titlebar", "", false},
        {"", 0, "", "ok", "", true},                        // an accepted empty text
        {"", 0, "  spaced  ", "ok", "  spaced  ", true},    // returned as typed
    };
    for (const auto& c : cases) {
        const QString typed = c.typed;
        const QString how = c.closeWith;
        // Stays -1 if the callback never ran, which the limit check then reports.
        int seenLimit = -1;
        // typed and how are copies captured by value. Only seenLimit is captured by reference, to
        // carry the edit's limit back out.
        TestSupport::onNextModal([typed, how, &seenLimit](QWidget* modal) {
            auto* edit = modal->findChild<QLineEdit*>("inputText");
            seenLimit = edit->maxLength();
            // The edit must have focus, so keyClicks and Return reach it.
            EXPECT_EQ(modal->focusWidget(), edit);
            if (!typed.isEmpty())
                QTest::keyClicks(edit, typed);
            if (how == "ok")
                QTest::mouseClick(modal->findChild<QPushButton*>("inputButtonOk"), Qt::LeftButton);
            else if (how == "enter")
                QTest::keyClick(edit, Qt::Key_Return);
            else if (how == "cancel")
                QTest::mouseClick(modal->findChild<QPushButton*>("inputButtonCancel"), Qt::LeftButton);
            else if (how == "escape")
                QTest::keyClick(edit, Qt::Key_Escape);
            else
                QTest::mouseClick(modal->findChild<QToolButton*>("tarvoDialogClose"), Qt::LeftButton);
        });
        // Starts as the opposite of the expected value, so the check proves getText wrote it.
        bool ok = !c.ok;
        const QString result = InputDialog::getText(nullptr, "Rename", "Name:", c.preset, &ok, c.maxLength);
        EXPECT_EQ(result, c.expected) << c.preset << " / " << c.closeWith;
        EXPECT_EQ(ok, c.ok) << c.preset << " / " << c.closeWith;
        // With no limit given, the edit keeps QLineEdit's default maximum of 32767. A limit of 40
        // expects 40, a limit of 0 expects 32767.
        EXPECT_EQ(seenLimit, c.maxLength > 0 ? c.maxLength : 32767);
    }
    // ok may be null.
    TestSupport::onNextModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    // Without an ok pointer, Escape still returns an empty string.
    EXPECT_EQ(InputDialog::getText(nullptr, "Rename", "Name:", "x"), "");
}

// The current index is clamped into the list: 10 gives the last item, gamma, and -1 the first,
// alpha. An empty list returns an empty string, with ok true when accepted and false when
// cancelled.
TEST(InputDialog, ItemSelectionIsClamped)
{
    TestSupport::guiApp();
    const QStringList three{"alpha", "beta", "gamma"};
    const struct {
        QStringList items;
        int current;
        bool accept;
        QString expected;
        bool ok;
    } cases[] = {
        {three, 1, true, "beta", true},   {three, 10, true, "gamma", true}, {three, -1, true, "alpha", true},
        {three, 2, false, "", false},     {{}, 0, true, "", true},          {{}, -3, false, "", false},
    };
    for (const auto& c : cases) {
        const bool accept = c.accept;
        // Only the closing button varies, so the result comes from the starting index alone.
        TestSupport::onNextModal([accept](QWidget* modal) {
            auto* combo = modal->findChild<QComboBox*>("inputItem");
            // A fixed list: the user may choose an item but not type a new one.
            EXPECT_FALSE(combo->isEditable());
            QTest::mouseClick(modal->findChild<QPushButton*>(accept ? "inputButtonOk" : "inputButtonCancel"),
                              Qt::LeftButton);
        });
        // Starts opposite to the expected flag, so the check proves getItem set it.
        bool ok = !c.ok;
        EXPECT_EQ(InputDialog::getItem(nullptr, "Download", "Project:", c.items, c.current, &ok), c.expected)
            << c.current;
        EXPECT_EQ(ok, c.ok) << c.current;
    }
}

// The width rule: the label's container is at least 2 * 22 + 360 = 404 pixels wide, and wider only
// when the prompt needs it. A 160-character run of W widens it; "Name:" does not.
TEST(InputDialog, LayoutWidthAndButtons)
{
    TestSupport::guiApp();
    const struct {
        QString prompt;
        bool wider;
    } cases[] = {{"Name:", false}, {QString(160, 'W'), true}};
    for (const auto& c : cases) {
        InputDialog dialog(nullptr, "Preset", c.prompt);
        // Parented to the dialog, which then owns the edit and deletes it with itself.
        auto* edit = new QLineEdit(&dialog);
        // The edit must be placed before showing, so the label's buddy and the layout width can be
        // read.
        dialog.buildLayout(edit);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto* label = dialog.findChild<QLabel*>("tarvoInputLabel");
        EXPECT_EQ(label->buddy(), edit);
        EXPECT_EQ(label->parentWidget()->minimumWidth(), 2 * 22 + 360);
        EXPECT_GE(label->parentWidget()->width(), 2 * 22 + 360);
        // The container is wider than 404 exactly for the long prompt.
        EXPECT_EQ(label->parentWidget()->width() > 2 * 22 + 360, c.wider);
        auto* ok = dialog.findChild<QPushButton*>("inputButtonOk");
        EXPECT_TRUE(ok->isDefault());
        EXPECT_EQ(ok->property("class").toString(), "primary");
        // Equal minimum and maximum sizes mean the dialog cannot be resized.
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    }
}

} // namespace
