/*
 * These tests cover TarvoDialog, a frameless dialog that draws its own 32 px title bar. They check
 * how it is sized and placed on first show, how its theme properties are written, caption hit
 * testing, the minimise and maximise buttons and their icons, the resize border, how the close
 * button is routed, and the footer band. ProbeDialog exposes the protected members and counts
 * calls to applyDarkTheme. Each test first calls TestSupport::guiApp(). Tests that set the
 * application style sheet clear it at the end, so later tests see the default look.
 */
#include "gui/dialogs/MessageDialog.h"
#include "gui/dialogs/TarvoDialog.h"
#include "gui/support/GuiTestApp.h"
#include "gui/util/ThemeManager.h"

#include <QGuiApplication>
#include <QIcon>
#include <QWindow>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using GUI::Dialogs::MessageDialog;
using GUI::Dialogs::TarvoDialog;

namespace {

// The using-declarations make protected members of TarvoDialog public for the tests. The override
// only counts calls and then forwards, so the base behaviour is unchanged.
class ProbeDialog : public TarvoDialog {
public:
    explicit ProbeDialog(QWidget* parent = nullptr) : TarvoDialog(parent) {}
    int darkThemeCalls = 0;
    using TarvoDialog::centerOnFirstShow;
    using TarvoDialog::enableMinimizeMaximize;
    using TarvoDialog::isCaptionPoint;

protected:
    void applyDarkTheme(bool dark) override
    {
        ++darkThemeCalls;
        TarvoDialog::applyDarkTheme(dark);
    }
};

void showAndWait(QWidget* w)
{
    w->show();
    // Waiting until the window is exposed lets first-show sizing and placement finish before any
    // geometry is read. EXPECT rather than ASSERT lets the caller's checks still run.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
}

TEST(TarvoDialog, FrameAndTitleBar)
{
    TestSupport::guiApp();
    ProbeDialog dialog;
    dialog.setWindowTitle("Settings");
    EXPECT_EQ(dialog.windowFlags() & (Qt::Dialog | Qt::FramelessWindowHint), Qt::Dialog | Qt::FramelessWindowHint);
    // The top margin of 32 is the room kept for the title bar above the content.
    EXPECT_EQ(dialog.contentsMargins(), QMargins(0, 32, 0, 0));
    EXPECT_EQ(dialog.findChild<QLabel*>("tarvoDialogTitle")->text(), "Settings");
    EXPECT_NE(dialog.findChild<QToolButton*>("tarvoDialogClose"), nullptr);
    // There is no maximise button until enableMinimizeMaximize is called.
    EXPECT_EQ(dialog.findChild<QToolButton*>("tarvoDialogMax"), nullptr);
}

TEST(TarvoDialog, FirstShowGrowsExplicitlySizedDialogOnce)
{
    TestSupport::guiApp();
    const struct {
        bool explicitSize;
        bool fixedLayout;
        bool grows;
    } cases[] = {
        {true, false, true},
        {true, true, false},  // the layout fixes the size
        {false, false, false}, // never resized explicitly
    };
    for (const auto& c : cases) {
        ProbeDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel("content"));
        if (c.fixedLayout)
            layout->setSizeConstraint(QLayout::SetFixedSize);
        if (c.explicitSize)
            dialog.resize(320, 200);
        // Polishing and activating the layout first means that before is the height the dialog has
        // just before it is shown.
        dialog.ensurePolished();
        dialog.layout()->activate();
        const int before = dialog.height();
        showAndWait(&dialog);
        const int afterFirst = dialog.height();
        if (c.grows) {
            // An explicit resize(320, 200) becomes 232 high on first show: the 32 px title bar is
            // added on top of the requested size.
            EXPECT_EQ(afterFirst, before + 32);
        } else if (c.explicitSize && !c.fixedLayout) {
            EXPECT_EQ(afterFirst, before);
        }
        dialog.hide();
        showAndWait(&dialog);
        // The second show must not add 32 again, in all three cases.
        EXPECT_EQ(dialog.height(), afterFirst) << "explicit " << c.explicitSize << " fixed " << c.fixedLayout;
    }
}

TEST(TarvoDialog, CentresOnParentWindowOnceOrOnScreen)
{
    TestSupport::guiApp();
    QWidget main;
    main.setGeometry(200, 150, 800, 600);
    auto* inner = new QWidget(&main);
    // The dialog's parent is this small inner widget, but centring uses its top-level window,
    // main.
    inner->setGeometry(0, 0, 100, 100); // centring uses the window, not this widget
    showAndWait(&main);

    ProbeDialog child(inner);
    child.resize(300, 200);
    showAndWait(&child);
    EXPECT_EQ(child.frameGeometry().center(), main.frameGeometry().center());

    // Shown again after the user moved it: stays where it is.
    child.hide();
    // Once a dialog has been shown, showing it again keeps the position the user left it at.
    child.move(10, 10);
    showAndWait(&child);
    EXPECT_EQ(child.pos(), QPoint(10, 10));

    ProbeDialog lone;
    lone.resize(300, 200);
    showAndWait(&lone);
    EXPECT_EQ(lone.frameGeometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());

    ProbeDialog placed(inner);
    // With centerOnFirstShow off, the geometry that was set is kept exactly.
    placed.centerOnFirstShow = false;
    placed.setGeometry(40, 30, 300, 200);
    showAndWait(&placed);
    EXPECT_EQ(placed.pos(), QPoint(40, 30));
}

// On a small or scaled screen a dialog sized for a large one, or centred on a window that reaches
// past the screen, comes up whole on the screen: its title bar to move it, its buttons to answer.
TEST(TarvoDialog, FirstShowKeepsTheDialogOnTheScreen)
{
    TestSupport::guiApp();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget main;
    // Main starts 100 px before the right and bottom edges of the available area and runs past
    // both of them.
    main.setGeometry(area.right() - 100, area.bottom() - 100, 800, 600);
    showAndWait(&main);

    ProbeDialog larger;
    // A request bigger than the screen by 100 × 133 is brought down to fit inside the available
    // area.
    larger.resize(area.width() + 100, area.height() + 133);
    showAndWait(&larger);
    EXPECT_TRUE(area.contains(larger.frameGeometry())) << "larger than the screen";

    ProbeDialog onParent(&main);
    onParent.resize(300, 200);
    showAndWait(&onParent);
    EXPECT_TRUE(area.contains(onParent.frameGeometry())) << "centred on a window past the screen's corner";

    // A minimum taller than the screen keeps the dialog taller; its title bar is still on it.
    ProbeDialog tall;
    // The minimum height wins over the screen, so the dialog stays taller than it. Its top is put
    // at the area's top, which keeps the title bar on screen.
    tall.setMinimumSize(300, area.height() + 50);
    showAndWait(&tall);
    EXPECT_EQ(tall.height(), area.height() + 50);
    EXPECT_EQ(tall.frameGeometry().top(), area.top());
}

TEST(TarvoDialog, DarkThemeWrittenOnceEachChange)
{
    TestSupport::guiApp();
    ProbeDialog dialog;
    const struct {
        bool value;
        int callsAfter;
    } writes[] = {{false, 1}, {false, 1}, {true, 2}, {true, 2}, {false, 3}};
    for (const auto& w : writes) {
        dialog.setProperty("darkTheme", w.value);
        EXPECT_EQ(dialog.darkThemeCalls, w.callsAfter) << "write " << w.value;
        EXPECT_EQ(dialog.darkTheme(), w.value);
    }
}

TEST(TarvoDialog, FrameColourReachesTheNativeBorderOnlyWhenChanged)
{
    TestSupport::guiApp();
    ProbeDialog dialog;
    // Transparent is the initial frame colour, so no native border property is written at all.
    dialog.setFrameColor(Qt::transparent); // the initial value: nothing to do
    EXPECT_FALSE(dialog.property("tarvoNativeBorderColor").isValid());
    dialog.setFrameColor(QColor("#1e2a39"));
    EXPECT_EQ(dialog.property("tarvoNativeBorderColor").value<QColor>(), QColor("#1e2a39"));
}

TEST(TarvoDialog, ThemeSheetsSetTheDialogProperties)
{
    TestSupport::guiApp();
    ThemeManager& themes = ThemeManager::instance();
    const struct {
        const char* theme;
        bool dark;
        QColor frame;
        QColor footer;
        QColor footerLine;
    } cases[] = {
        {"dark", true, QColor("#1e2a39"), QColor("#131c28"), QColor("#2a3645")},
        {"light", false, QColor(Qt::transparent), QColor("#eceff3"), QColor("#e2e6ec")},
    };
    for (const auto& c : cases) {
        // Loading a theme sets the application style sheet, and it sets these properties when the
        // dialog is polished. In the light theme the frame is transparent.
        ASSERT_TRUE(themes.loadTheme(c.theme));
        ProbeDialog dialog;
        dialog.ensurePolished();
        EXPECT_EQ(dialog.darkTheme(), c.dark) << c.theme;
        EXPECT_EQ(dialog.frameColor(), c.frame) << c.theme;
        EXPECT_EQ(dialog.footerColor(), c.footer) << c.theme;
        EXPECT_EQ(dialog.footerLineColor(), c.footerLine) << c.theme;
        // The first write always reaches the subclass, even in the light theme.
        EXPECT_EQ(dialog.darkThemeCalls, 1) << c.theme;
    }
    // Clearing the style sheet keeps this theme from reaching later tests.
    qApp->setStyleSheet(QString());
}

TEST(TarvoDialog, CaptionIsTheTitleBarOutsideItsButtons)
{
    TestSupport::guiApp();
    ProbeDialog dialog;
    dialog.resize(400, 300);
    dialog.enableMinimizeMaximize();
    showAndWait(&dialog);
    const auto centreOf = [&](const char* name) {
        auto* w = dialog.findChild<QWidget*>(name);
        return w->mapTo(&dialog, w->rect().center());
    };
    const struct {
        QPoint at;
        bool caption;
    } cases[] = {
        {centreOf("tarvoDialogTitle"), true},
        {QPoint(18, 16), true}, // the icon
        {centreOf("tarvoDialogClose"), false},
        {centreOf("tarvoDialogMin"), false},
        {centreOf("tarvoDialogMax"), false},
        {QPoint(200, 100), false}, // content
    };
    for (const auto& c : cases)
        EXPECT_EQ(dialog.isCaptionPoint(c.at), c.caption) << c.at.x() << "," << c.at.y();
}

TEST(TarvoDialog, MinimiseMaximiseButtons)
{
    TestSupport::guiApp();
    ProbeDialog dialog;
    dialog.resize(400, 300);
    dialog.enableMinimizeMaximize();
    // A second call adds no buttons. The row holds them in the order Min, Max, Close.
    dialog.enableMinimizeMaximize(); // added once
    auto* bar = dialog.findChild<QWidget*>("tarvoDialogTitleBar");
    auto* row = qobject_cast<QHBoxLayout*>(bar->layout());
    ASSERT_NE(row, nullptr);
    QStringList order;
    for (int i = 0; i < row->count(); ++i)
        if (auto* button = qobject_cast<QToolButton*>(row->itemAt(i)->widget()))
            order << button->objectName();
    EXPECT_EQ(order, (QStringList{"tarvoDialogMin", "tarvoDialogMax", "tarvoDialogClose"}));

    showAndWait(&dialog);
    QTest::mouseClick(dialog.findChild<QToolButton*>("tarvoDialogMax"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isMaximized(); }, 2000));
    // When maximised, the title bar stays at the very top of the dialog.
    EXPECT_EQ(bar->geometry().top(), 0);
    QTest::mouseClick(dialog.findChild<QToolButton*>("tarvoDialogMax"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isMaximized(); }, 2000));
}

// QIcon has no equality operator, so icons are compared as 12 × 12 images rendered from them.
QImage iconOf(const QToolButton* button)
{
    return button->icon().pixmap(QSize(12, 12)).toImage();
}

QImage iconAt(const char* path)
{
    return QIcon(path).pixmap(QSize(12, 12)).toImage();
}

TEST(TarvoDialog, TitleIconsFollowThemeAndWindowState)
{
    TestSupport::guiApp();
    const struct {
        bool dark;
        const char* close;
        const char* minimize;
        const char* maximize;
        const char* restore;
    } cases[] = {
        {false, ":/icons/close_dark.svg", ":/icons/minimize_dark.svg", ":/icons/maximize_dark.svg", ":/icons/restore_dark.svg"},
        {true, ":/icons/close.svg", ":/icons/minimize.svg", ":/icons/maximize.svg", ":/icons/restore.svg"},
    };
    for (const auto& c : cases) {
        ProbeDialog dialog;
        dialog.resize(400, 300);
        dialog.enableMinimizeMaximize();
        dialog.setDarkTheme(c.dark);
        auto* close = dialog.findChild<QToolButton*>("tarvoDialogClose");
        auto* min = dialog.findChild<QToolButton*>("tarvoDialogMin");
        auto* max = dialog.findChild<QToolButton*>("tarvoDialogMax");
        EXPECT_EQ(iconOf(close), iconAt(c.close)) << c.dark;
        EXPECT_EQ(iconOf(min), iconAt(c.minimize)) << c.dark;
        EXPECT_EQ(iconOf(max), iconAt(c.maximize)) << c.dark;

        showAndWait(&dialog);
        dialog.showMaximized();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isMaximized(); }, 2000));
        EXPECT_EQ(iconOf(max), iconAt(c.restore)) << c.dark;
        dialog.showNormal();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isMaximized(); }, 2000));
        EXPECT_EQ(iconOf(max), iconAt(c.maximize)) << c.dark;
    }
}

// The frame shows a resize cursor over the edge of a resizable dialog only.
TEST(TarvoDialog, FixedSizeDialogsHaveNoResizeBorder)
{
    TestSupport::guiApp();
    ProbeDialog resizable;
    resizable.resize(300, 200);
    MessageDialog message;
    message.setText("Fixed");
    message.addStandardButton(MessageDialog::Ok);
    const struct {
        QDialog* dialog;
        Qt::CursorShape edge;
    } cases[] = {{&resizable, Qt::SizeHorCursor}, {&message, Qt::ArrowCursor}};
    for (const auto& c : cases) {
        showAndWait(c.dialog);
        QWindow* window = c.dialog->windowHandle();
        // The pointer first moves to the centre, so that the move to x = 1 crosses into the edge
        // and updates the cursor. Only the resizable dialog shows SizeHorCursor there; the
        // fixed-size MessageDialog keeps the arrow.
        QTest::mouseMove(window, QPoint(c.dialog->width() / 2, c.dialog->height() / 2));
        QTest::mouseMove(window, QPoint(1, c.dialog->height() / 2));
        EXPECT_EQ(window->cursor().shape(), c.edge) << c.dialog->metaObject()->className();
        c.dialog->hide();
    }
}

TEST(TarvoDialog, CloseButtonRunsTheSubclassReject)
{
    TestSupport::guiApp();
    MessageDialog dialog;
    dialog.setStandardButtons(MessageDialog::Ok | MessageDialog::Cancel);
    showAndWait(&dialog);
    QTest::mouseClick(dialog.findChild<QToolButton*>("tarvoDialogClose"), Qt::LeftButton);
    // The title-bar close goes through MessageDialog's own reject, which records its Cancel button
    // as the one clicked.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    ASSERT_NE(dialog.clickedButton(), nullptr);
    EXPECT_EQ(dialog.clickedButton()->objectName(), "messageButtonCancel");
}

TEST(TarvoDialog, FooterRowGetsItsGap)
{
    TestSupport::guiApp();
    ProbeDialog dialog;
    auto* top = new QVBoxLayout(&dialog);
    top->setSpacing(6);
    top->addWidget(new QLabel("content"));
    auto* row = new QHBoxLayout;
    row->addWidget(new QPushButton("OK"));
    top->addLayout(row);
    // This layout is never given to a widget, so the test deletes it itself at the end.
    auto* stranger = new QHBoxLayout; // not an item of the dialog's layout: ignored

    dialog.setFooterRow(stranger);
    EXPECT_EQ(top->count(), 2);
    dialog.setFooterRow(row);
    ASSERT_EQ(top->count(), 3);
    // setFooterRow puts a spacer in front of the row of 2 × 12 − 6 = 18 px, that is 24 less the
    // layout spacing of 6, and it sets a bottom margin of 12.
    EXPECT_EQ(top->itemAt(1)->spacerItem() ? top->itemAt(1)->spacerItem()->sizeHint().height() : -1, 2 * 12 - 6);
    EXPECT_EQ(top->contentsMargins().bottom(), 12);
    delete stranger;
}

TEST(TarvoDialog, FooterBandAndLine)
{
    TestSupport::guiApp();
    // The style sheet is cleared so that no theme overrides the footer colours set below.
    qApp->setStyleSheet(QString());
    ProbeDialog dialog;
    auto* top = new QVBoxLayout(&dialog);
    top->addWidget(new QLabel("content"));
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(new QPushButton("OK"));
    top->addLayout(row);
    dialog.setFooterRow(row);
    dialog.resize(300, 160);
    showAndWait(&dialog);

    // The band starts 12 px above the footer row, so y is its top edge. When a line colour is
    // valid it is drawn on that edge; otherwise the band colour is there.
    const int y = row->geometry().top() - 12;
    const struct {
        QColor band;
        QColor line;
    } cases[] = {
        {QColor("#ff0000"), QColor()},          // no line colour: band only
        {QColor("#ff0000"), QColor("#0000ff")}, // line on the band's top edge
    };
    for (const auto& c : cases) {
        dialog.setFooterColor(c.band);
        dialog.setFooterLineColor(c.line);
        const QImage image = dialog.grab().toImage();
        EXPECT_EQ(QColor(image.pixel(2, y)), c.line.isValid() ? c.line : c.band);
        EXPECT_EQ(QColor(image.pixel(2, y + 3)), c.band);
        EXPECT_EQ(QColor(image.pixel(2, dialog.height() - 1)), c.band);
        EXPECT_NE(QColor(image.pixel(2, y - 3)), c.band); // content above stays unpainted
    }
}

} // namespace
