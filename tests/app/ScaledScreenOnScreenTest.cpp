// The real program on a screen scaled to 200 % (1600 x 1000 pixels, 800 x 500 for the program),
// as a laptop with large text shows it: the window starts whole on the screen with its title bar
// and status bar, the Help dialog (taller than the screen) comes up within it, and the Logging
// page keeps its fields at their height and floats into a window of its own on the screen.
// Everything goes through the UI test server: its places are in the program's scaled pixels.

#include "LiveProgram.h"

#include <QRect>

using namespace AppTest;

namespace {

// Where the first widget that matches is, in the program's pixels.
QRect shownAt(LiveProgram& live, const WidgetTest& wanted)
{
    const QJsonObject widget = firstWidget(live.dump(), wanted);
    return {widget.value("x").toInt(), widget.value("y").toInt(), widget.value("w").toInt(), widget.value("h").toInt()};
}

} // namespace

TEST(ScaledScreenOnScreen, TheWindowItsDialogsAndPageWindowsStayOnAScreenAt200Percent)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ProgramRun program;
    program.env().insert("QT_SCALE_FACTOR", "2");
    LiveProgram live(program);
    ASSERT_TRUE(live.start()) << live.errorText().toStdString();
    const QRect screen(0, 0, 800, 500);

    ASSERT_TRUE(live.waitFor(statusBar()));
    const QRect window = shownAt(live, [](const QJsonObject& w) {
        return w.value("toplevel").toBool() && w.value("class").toString().endsWith("MainWindow");
    });
    EXPECT_EQ(window, screen) << "the window as large as the screen, no larger";
    EXPECT_TRUE(screen.contains(shownAt(live, named("fileButton")))) << "the title bar's menus";
    EXPECT_TRUE(screen.contains(shownAt(live, statusBar())));

    ASSERT_TRUE(live.request({{"cmd", "menu"}, {"action", "Help"}}).value("ok").toBool());
    ASSERT_TRUE(live.waitFor(named("HelpDialog")));
    EXPECT_TRUE(screen.contains(shownAt(live, named("HelpDialog"))));
    ASSERT_TRUE(live.grab("scaled_screen_help.png"));
    ASSERT_TRUE(live.request({{"cmd", "close"}, {"object", "HelpDialog"}}).value("ok").toBool());
    ASSERT_TRUE(live.waitFor(named("HelpDialog"), false));

    ASSERT_TRUE(live.request({{"cmd", "click"}, {"object", "createProjectBtn"}}).value("ok").toBool());
    ASSERT_TRUE(live.waitFor(named("projectTree")));
    ASSERT_TRUE(live.request({{"cmd", "treeselect"}, {"object", "projectTree"}, {"text", "Logging"}, {"click", true}})
                    .value("ok")
                    .toBool());
    ASSERT_TRUE(live.waitFor(named("triggerCountSpin")));
    // Lower than the page, the form scrolls: its last field keeps its height.
    EXPECT_GE(shownAt(live, named("triggerCountSpin")).height(), 20);
    ASSERT_TRUE(live.request({{"cmd", "contextmenu"}, {"object", "centerTabBar"}, {"text", "Logging"}}).value("ok").toBool());
    ASSERT_TRUE(live.request({{"cmd", "popupaction"}, {"action", "actMoveToNewWindow"}}).value("ok").toBool());
    ASSERT_TRUE(live.waitFor(named("floatingTabWindow_Logging")));
    EXPECT_TRUE(screen.contains(shownAt(live, named("floatingTabWindow_Logging"))));
    ASSERT_TRUE(live.grab("scaled_screen_page_window.png"));
}
