// The dialogs' pixel lengths at UI scale 1.5. At scale 1.0 a length that skips scaled()
// looks right, so every length here is checked where the scale shows.

#include "gui/dialogs/InputDialog.h"
#include "gui/dialogs/MessageDialog.h"
#include "gui/dialogs/TarvoDialog.h"
#include "gui/support/GuiTestApp.h"
#include "gui/util/UiScale.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

using GUI::Dialogs::InputDialog;
using GUI::Dialogs::MessageDialog;
using GUI::Dialogs::TarvoDialog;

namespace {

// Sets the global UI scale, and the assertion confirms it is 1.5. An ASSERT in a void helper
// returns only from the helper, so the calling test goes on.
void atScaleOneAndAHalf()
{
    TestSupport::guiApp();
    GUI::Util::initUiScale(144, 1);
    ASSERT_DOUBLE_EQ(GUI::Util::uiScale(), 1.5);
}

// Expected margins and spacing of one layout; what names the layout in failure messages.
struct LayoutCase {
    const char* what;
    QLayout* layout;
    QMargins margins;
    int spacing;
};

void expectLayouts(const std::vector<LayoutCase>& cases)
{
    for (const auto& c : cases) {
        // Stops the helper at the first layout that was not found, before it is read.
        ASSERT_NE(c.layout, nullptr) << c.what;
        EXPECT_EQ(c.layout->contentsMargins(), c.margins) << c.what;
        EXPECT_EQ(c.layout->spacing(), c.spacing) << c.what;
    }
}

TEST(ScaledGeometry, DialogBaseTitleBar)
{
    atScaleOneAndAHalf();
    TarvoDialog dialog;
    dialog.resize(400, 300);
    // The top contents margin reserves the title bar's 48 pixels, so content starts below the bar.
    EXPECT_EQ(dialog.contentsMargins(), QMargins(0, 48, 0, 0));
    auto* bar = dialog.findChild<QWidget*>("tarvoDialogTitleBar");
    EXPECT_EQ(bar->geometry().topLeft(), QPoint(0, 0));
    // 48 is 32 scaled by 1.5.
    EXPECT_EQ(bar->height(), 48);
    expectLayouts({{"title bar", bar->layout(), QMargins(15, 0, 2, 0), 12}});
    auto* close = dialog.findChild<QToolButton*>("tarvoDialogClose");
    // The close button's size is fixed, because minimum and maximum are equal. Its 60x45 is 40x30
    // scaled.
    EXPECT_EQ(close->minimumSize(), QSize(60, 45));
    EXPECT_EQ(close->maximumSize(), QSize(60, 45));
    EXPECT_EQ(close->iconSize(), QSize(18, 18));
    auto* icon = qobject_cast<QLabel*>(bar->layout()->itemAt(0)->widget());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size(), QSize(24, 24));
}

TEST(ScaledGeometry, DialogBaseFirstShowGrowthAndFooterGap)
{
    atScaleOneAndAHalf();
    TarvoDialog dialog;
    auto* top = new QVBoxLayout(&dialog);
    top->setSpacing(6);
    top->addWidget(new QLabel("content"));
    auto* row = new QHBoxLayout;
    row->addWidget(new QPushButton("OK"));
    top->addLayout(row);
    // setFooterRow inserts a spacer above the row and sets the layout's bottom margin. The spacer
    // is 2 * 18 less the 6 of spacing the layout already has.
    dialog.setFooterRow(row);
    ASSERT_EQ(top->count(), 3);
    ASSERT_NE(top->itemAt(1)->spacerItem(), nullptr);
    EXPECT_EQ(top->itemAt(1)->spacerItem()->sizeHint().height(), 2 * 18 - 6);
    EXPECT_EQ(top->contentsMargins().bottom(), 18);

    dialog.resize(320, 240);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The requested 240 is the content height, and the first show adds the 48-pixel title bar on
    // top of it.
    EXPECT_EQ(dialog.height(), 240 + 48);
}

TEST(ScaledGeometry, MessageDialog)
{
    atScaleOneAndAHalf();
    MessageDialog dialog;
    dialog.setIcon(MessageDialog::Information);
    dialog.setText("Short");
    dialog.addStandardButton(MessageDialog::Ok);

    auto* text = dialog.findChild<QLabel*>("tarvoMessageText");
    QWidget* column = text->parentWidget();
    QWidget* content = column->parentWidget();
    auto* footer = dialog.findChild<QWidget*>("tarvoDialogFooter");
    expectLayouts({
        {"content", content->layout(), QMargins(33, 30, 33, 27), 21},
        {"text column", column->layout(), QMargins(0, 0, 0, 0), 12},
        {"footer", footer->layout(), QMargins(24, 18, 24, 18), 12},
    });
    // 510 is the 340-pixel text column from MessageDialogTest scaled by 1.5. The 630 after adding
    // details is its 420 scaled the same way.
    EXPECT_EQ(column->minimumWidth(), 510);
    EXPECT_EQ(column->maximumWidth(), 510);

    QLabel* icon = nullptr;
    // The icon is the direct child label of the content widget other than the text label.
    for (auto* label : content->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (label != text && label->parentWidget() == content)
            icon = label;
    ASSERT_NE(icon, nullptr);
    // 48 is the 32-pixel icon scaled by 1.5.
    EXPECT_EQ(icon->minimumSize(), QSize(48, 48));
    EXPECT_EQ(icon->maximumSize(), QSize(48, 48));

    dialog.setDetailedText("trace");
    EXPECT_EQ(column->minimumWidth(), 630);
    EXPECT_EQ(dialog.findChild<QPlainTextEdit*>("tarvoMessageDetails")->maximumHeight(), 180);

    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QPushButton* ok = dialog.findChild<QPushButton*>("messageButtonOk");
    QFont bold = ok->font();
    bold.setWeight(QFont::Bold);
    // 63 is the 42 pixels of bold-text allowance from MessageDialogTest, scaled by 1.5.
    EXPECT_GE(ok->minimumWidth(), QFontMetrics(bold).horizontalAdvance(ok->text()) + 63);
}

TEST(ScaledGeometry, InputDialog)
{
    atScaleOneAndAHalf();
    InputDialog dialog(nullptr, "Preset", "Name:");
    auto* edit = new QLineEdit(&dialog);
    // buildLayout takes the editor widget and builds the content and footer around it.
    dialog.buildLayout(edit);
    QWidget* content = dialog.findChild<QLabel*>("tarvoInputLabel")->parentWidget();
    expectLayouts({
        {"content", content->layout(), QMargins(33, 27, 33, 30), 9},
        {"footer", dialog.findChild<QWidget*>("tarvoDialogFooter")->layout(), QMargins(24, 18, 24, 18), 12},
    });
    // The content's minimum width is the two 33-pixel side margins plus 540.
    EXPECT_EQ(content->minimumWidth(), 2 * 33 + 540);
}

} // namespace
