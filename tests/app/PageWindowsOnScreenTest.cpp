// Pages as tabs and as windows of their own in the real program, as a user arranges them on a
// virtual X screen: several pages opened from the project explorer, one moved into a window of its
// own from its tab's menu and brought back with that window's close button (to the place its tab
// had), a closed tab reopened from the explorer with what the page held, the window resized, the
// project saved with Ctrl+S from a page's window and the program left from File > Exit while two
// pages float, one of them made smaller. Started again, the window has its size and place, the
// Messages page is docked again and a page moved into a window again gets the place and size its
// window had.

#include "LiveProgram.h"

#include <QSettings>

using namespace AppTest;

namespace {

QStringList centreTabs(LiveProgram& live)
{
    return firstWidget(live.dump(), named("centerTabBar")).value("tabs").toVariant().toStringList();
}

WidgetTest floatingWindow(const QString& key)
{
    return [key](const QJsonObject& w) {
        return w.value("name") == "floatingTabWindow_" + key && w.value("visible").toBool() && w.value("toplevel").toBool();
    };
}

WidgetTest mainWindow()
{
    return [](const QJsonObject& w) {
        return w.value("visible").toBool() && w.value("toplevel").toBool() && w.value("class").toString().endsWith("MainWindow");
    };
}

QRect placeOf(const QJsonObject& w)
{
    return QRect(w.value("x").toInt(), w.value("y").toInt(), w.value("w").toInt(), w.value("h").toInt());
}

// The tab's menu (as a right click opens it) and its Move to New Window, once the page's window
// shows and its tab is gone.
bool moveToWindow(LiveProgram& live, const QString& tab, const QString& key)
{
    return live.request({{"cmd", "contextmenu"}, {"object", "centerTabBar"}, {"text", tab}}).value("ok").toBool()
        && live.waitFor(openMenu())
        && live.request({{"cmd", "popupaction"}, {"action", "actMoveToNewWindow"}}).value("ok").toBool()
        && live.waitFor(floatingWindow(key)) && LiveProgram::waitUntil([&] { return !centreTabs(live).contains(tab); });
}

// The close button of the tab showing `tab`: the one inside the tab's place.
bool closeTab(LiveProgram& live, const QString& tab)
{
    const QRect place = placeOf(live.place({{"object", "centerTabBar"}, {"text", tab}}));
    return live.click([place](const QJsonObject& w) {
        return w.value("visible").toBool() && w.value("class") == "QToolButton" && w.value("text") == QString(QChar(0x2715))
            && place.contains(placeOf(w).center());
    }) && LiveProgram::waitUntil([&] { return !centreTabs(live).contains(tab); });
}

} // namespace

TEST(PageWindowsOnScreen, PagesFloatDockCloseAndReopenAndTheWindowKeepsItsPlace)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ProgramRun program;
    QRect mainPlace;
    QRect signalsPlace;
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.startWithNewProject()) << live.errorText().toStdString();
        ASSERT_TRUE(live.openPage("Signals", "Signals"));
        ASSERT_TRUE(live.openPage("Transmit", "Transmit"));
        ASSERT_TRUE(live.openPage("Filters", "Filters"));
        ASSERT_EQ(centreTabs(live), QStringList({"Messages", "Signals", "Transmit", "Filters"}));

        // A row on the Transmit page's list, then the tab closed with its button and reopened from
        // the explorer: the list is the window's, the row is still there.
        ASSERT_TRUE(live.clickTab("centerTabs", "Transmit"));
        ASSERT_TRUE(live.clickTab("tabWidget", "Message List"));
        ASSERT_TRUE(live.click(named("addMessageButton")));
        ASSERT_TRUE(live.editCell("messageTableWidget", 0, 4, "01 02 03 04 05 06 07 08", "01 02 03 04 05 06 07 08"));
        ASSERT_TRUE(closeTab(live, "Transmit"));
        ASSERT_TRUE(live.openPage("Transmit", "Transmit"));
        ASSERT_TRUE(live.clickTab("tabWidget", "Message List"));
        EXPECT_EQ(live.cellText("messageTableWidget", 0, 4), "01 02 03 04 05 06 07 08");
        EXPECT_EQ(centreTabs(live), QStringList({"Messages", "Signals", "Filters", "Transmit"}));

        // Signals into a window of its own; the explorer's entry brings that window forward
        // instead of opening a second page.
        ASSERT_TRUE(moveToWindow(live, "Signals", "Signals"));
        ASSERT_TRUE(live.screenshot("page_windows_xvfb_floating.png"));
        ASSERT_TRUE(live.openFromExplorer("Transmit"));
        ASSERT_TRUE(live.openFromExplorer("Signals"));
        ASSERT_TRUE(live.waitFor([](const QJsonObject& w) { return floatingWindow("Signals")(w) && w.value("active").toBool(); }));
        EXPECT_FALSE(centreTabs(live).contains("Signals"));

        // Its close button docks it back where its tab was.
        const QRect floating = placeOf(firstWidget(live.dump(), floatingWindow("Signals")));
        ASSERT_TRUE(live.click([floating](const QJsonObject& w) {
            return w.value("name") == "tarvoDialogClose" && w.value("visible").toBool() && floating.contains(placeOf(w).center());
        }));
        ASSERT_TRUE(live.waitFor(floatingWindow("Signals"), false));
        EXPECT_EQ(centreTabs(live), QStringList({"Messages", "Signals", "Filters", "Transmit"}));

        // The window made smaller, the project saved, then Exit while Signals and Messages float.
        ASSERT_TRUE(live.request({{"cmd", "resize"}, {"w", 1300}, {"h", 860}}).value("ok").toBool());
        ASSERT_TRUE(LiveProgram::waitUntil([&] { return placeOf(firstWidget(live.dump(), mainWindow())).width() == 1300; }));
        ASSERT_TRUE(moveToWindow(live, "Signals", "Signals"));
        // The Signals window made smaller as well: its size is the user's from now on.
        ASSERT_TRUE(live.request({{"cmd", "resize"}, {"object", "floatingTabWindow_Signals"}, {"w", 900}, {"h", 600}})
                        .value("ok")
                        .toBool());
        ASSERT_TRUE(live.waitFor([](const QJsonObject& w) { return floatingWindow("Signals")(w) && w.value("w") == 900; }));
        ASSERT_TRUE(moveToWindow(live, "Messages", "Messages"));
        // Ctrl+S in the Messages window (it has the keyboard) saves the project.
        ASSERT_TRUE(live.waitFor([](const QJsonObject& w) { return floatingWindow("Messages")(w) && w.value("active").toBool(); }));
        ASSERT_TRUE(live.input({"key", "ctrl+s"}));
        ASSERT_TRUE(live.typeInto(named("fileNameEdit"), {"type", "windows.tws", "key", "Return"}));
        ASSERT_TRUE(live.waitForTitle("Tarvo Studio - windows.tws"));
        mainPlace = placeOf(firstWidget(live.dump(), mainWindow()));
        signalsPlace = placeOf(firstWidget(live.dump(), floatingWindow("Signals")));
        ASSERT_TRUE(live.screenshot("page_windows_xvfb_two_floating.png"));
        EXPECT_TRUE(live.exitByMenu("page_windows_xvfb_exit.png")) << live.errorText().toStdString();
    }
    const QString log = program.logText();
    EXPECT_TRUE(log.contains("Tarvo Studio shutting down...")) << log.toStdString();
    QSettings settings(program.root() + "/config/Tarvo/TarvoStudio.conf", QSettings::IniFormat);
    EXPECT_EQ(settings.value("floatingTabs/Signals/rect").toRect(), signalsPlace);

    // Started again: the window where it was, every page docked, the Messages page first.
    LiveProgram again(program);
    ASSERT_TRUE(again.start()) << again.errorText().toStdString();
    ASSERT_TRUE(again.waitForTitle("Tarvo Studio - windows.tws"));
    EXPECT_EQ(placeOf(firstWidget(again.dump(), mainWindow())), mainPlace);
    EXPECT_FALSE(again.waitFor(floatingWindow("Messages"), true, 500));
    ASSERT_EQ(centreTabs(again).value(0), "Messages");
    // Signals into a window again: where its window was when the program was left.
    ASSERT_TRUE(again.openPage("Signals", "Signals"));
    ASSERT_TRUE(moveToWindow(again, "Signals", "Signals"));
    EXPECT_EQ(placeOf(firstWidget(again.dump(), floatingWindow("Signals"))), signalsPlace);
    ASSERT_TRUE(again.screenshot("page_windows_xvfb_reopened.png"));
    EXPECT_TRUE(again.exitProgram()) << again.errorText().toStdString();
}
