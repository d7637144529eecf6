/*
 * Tests TabManager and FloatingTabWindow against a real QMainWindow. Registered factories make one
 * page per key, and the manager shows these pages as tabs after the fixed Messages page. A page
 * can be torn off into a frameless floating window and docked back at its old index, limited to
 * the tab count. The placement of floating windows is checked through the pure functions
 * floatingWindowGeometry and isTearOffDistance, using fixed screen rectangles, so those cases need
 * no real screen. Floating geometry and maximised state go to the isolated settings under
 * "floatingTabs/<key>". Deferred deletes are flushed by hand after a close or a dock, because the
 * tests run without an event loop.
 */
#include "gui/mainwindow/FloatingTabWindow.h"
#include "gui/mainwindow/TabManager.h"
#include "gui/support/GuiTestApp.h"
#include "gui/support/IsolatedSettings.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

using GUI::MainWindow::FloatingPlacement;
using GUI::MainWindow::FloatingTabWindow;
using GUI::MainWindow::TabManager;

namespace {

// A label that counts the language changes it is told of.
class CountingLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Counts LanguageChange events only; every change event, counted or not, is still passed on to
    // QLabel.
    int languageChanges = 0;

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange)
            ++languageChanges;
        QLabel::changeEvent(event);
    }
};

// A main window with the fixed "Messages" page at index 0 (both tab buttons removed, as the
// main window does) and a manager with one factory per key of `keys`.
class Workspace {
public:
    explicit Workspace(const QStringList& keys = {"Hardware", "Databases", "Filters", "Transmit", "Logging"})
    {
        // Closable tabs give every tab a close button, Messages included; the loop below takes the
        // buttons off index 0 again on both sides.
        tabs = new QTabWidget;
        tabs->setTabsClosable(true);
        window.setCentralWidget(tabs);
        window.resize(900, 500);
        messages = new QLabel("monitor");
        tabs->addTab(messages, "Messages");
        for (auto side : {QTabBar::RightSide, QTabBar::LeftSide})
            if (QWidget* button = tabs->tabBar()->tabButton(0, side)) {
                tabs->tabBar()->setTabButton(0, side, nullptr);
                delete button;
            }
        // The title function returns the entry in `titles` when there is one, and otherwise the
        // key plus " page", so "Hardware" shows as "Hardware page"; the retranslate test fills
        // `titles` later.
        manager = std::make_unique<TabManager>(tabs, [this](const QString& key) { return titles.value(key, key + " page"); });
        manager->setCloseToolTip("Close");
        manager->setFixedTitle(messages, "Messages");
        for (const QString& key : keys)
            manager->registerFactory(key, [this, key] {
                ++created[key];
                auto* page = new QWidget;
                page->resize(400, 300);
                return page;
            });
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Docks every floating page back before the members are destroyed in reverse order: the
    // manager first, then the window with its tab widget.
    ~Workspace() { manager->dockAll(); }

    QStringList tabTexts() const
    {
        QStringList texts;
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
        return texts;
    }

    // Declared first, so that the application exists before any widget below is made, and is torn
    // down last.
    TestSupport::GuiAppFirst app;
    TestSupport::IsolatedSettings settings;
    QMainWindow window;
    QTabWidget* tabs = nullptr;
    QLabel* messages = nullptr;
    QMap<QString, QString> titles;
    std::map<QString, int> created;
    std::unique_ptr<TabManager> manager;
};

// Objects passed to deleteLater go only when their DeferredDelete event is sent. Sending these
// events directly does this outside an event loop, and processEvents then handles whatever the
// deletions posted.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

TEST(FloatingPlacement, SavedRectangleOnlyWhenAScreenShowsEnoughOfIt)
{
    // With no usable saved rectangle, the default is the main frame's top-left (200, 100) plus 48
    // on each axis, with the 400 x 300 page grown to 400 x 332, giving (248, 148, 400, 332).
    const QRect screen(0, 0, 1920, 1080);
    const QRect second(1920, 0, 1280, 1024);
    const struct {
        const char* name;
        QRect saved;
        QList<QRect> screens;
        QRect expected;
    } cases[] = {
        {"on the screen", {100, 100, 600, 400}, {screen}, {100, 100, 600, 400}},
        {"on the second screen", {2000, 50, 600, 400}, {screen, second}, {2000, 50, 600, 400}},
        {"second screen since removed", {2000, 50, 600, 400}, {screen}, {248, 148, 400, 332}},
        {"100 x 60 visible is enough, moved onto the screen", {1820, 1020, 600, 400}, {screen}, {1320, 680, 600, 400}},
        {"saved on a larger screen: shrunk onto this one", {-100, 50, 2400, 1200}, {screen}, {0, 0, 1920, 1080}},
        {"99 wide visible is not", {1821, 100, 600, 400}, {screen}, {248, 148, 400, 332}},
        {"59 high visible is not", {100, 1021, 600, 400}, {screen}, {248, 148, 400, 332}},
        {"none saved", QRect(), {screen}, {248, 148, 400, 332}},
    };
    // A saved rectangle counts only when at least 100 x 60 of it lies on one of `screenAreas`. At
    // x 1820, exactly 100 pixels of width remain on the 1920-wide screen, so the rectangle is
    // moved to (1920 - 600, 1080 - 400) = (1320, 680). At x 1821 only 99 remain, so it is dropped.
    for (const auto& c : cases) {
        FloatingPlacement p;
        p.saved = c.saved;
        p.screenAreas = c.screens;
        p.mainScreenArea = screen;
        p.hasMainWindow = true;
        p.mainFrameTopLeft = {200, 100};
        p.pageSize = {400, 300};
        EXPECT_EQ(GUI::MainWindow::floatingWindowGeometry(p), c.expected) << c.name;
    }
}

TEST(FloatingPlacement, DefaultStaysOnTheMainWindowsScreenAndFollowsTheCursor)
{
    // The 80 % case: 1280 x 800 times 0.8 gives 1024 x 640, placed at 48, 48 from the main frame's
    // corner at the origin.
    const struct {
        const char* name;
        QSize page;
        bool hasMainWindow;
        QPoint mainTopLeft;
        QPoint cursor;
        QRect expected;
    } cases[] = {
        {"large page limited to 80 %", {3000, 3000}, true, {0, 0}, {}, {48, 48, 1024, 640}},
        {"pushed back inside on the right", {400, 300}, true, {1200, 700}, {}, {879, 467, 400, 332}},
        {"no main window: screen corner", {400, 300}, false, {500, 500}, {}, {0, 0, 400, 332}},
        {"title bar under the cursor", {400, 300}, true, {0, 0}, {600, 300}, {400, 284, 400, 332}},
        {"cursor at the top left corner: on the screen", {400, 300}, true, {0, 0}, {50, 5}, {0, 0, 400, 332}},
        {"cursor at the bottom right corner", {400, 300}, true, {0, 0}, {1270, 795}, {880, 468, 400, 332}},
    };
    // With a cursor, the window is centred under it horizontally and its top edge goes 16 above
    // it. For example, (600, 300) gives 600 - 200 = 400 and 300 - 16 = 284. At (50, 5) both values
    // would be negative and are held at 0, 0. At (1270, 795) the window is held at 1280 - 400 =
    // 880 and 800 - 332 = 468.
    for (const auto& c : cases) {
        FloatingPlacement p;
        p.screenAreas = {QRect(0, 0, 1280, 800)};
        p.mainScreenArea = QRect(0, 0, 1280, 800);
        p.hasMainWindow = c.hasMainWindow;
        p.mainFrameTopLeft = c.mainTopLeft;
        p.pageSize = c.page;
        p.cursor = c.cursor;
        EXPECT_EQ(GUI::MainWindow::floatingWindowGeometry(p), c.expected) << c.name;
    }
}

// A page that needs more room than the screen has (a laptop at 200 %) floats in a window no
// larger than the screen, whole on it.
TEST(TabManager, APageLargerThanTheScreenFloatsWithinIt)
{
    Workspace w;
    QWidget* page = w.manager->openTab("Logging");
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    auto* layout = new QVBoxLayout(page);
    auto* wide = new QLabel("wide and tall");
    // The minimum size is 200 x 100 more than the available area, so the floating window must be
    // limited to the screen instead of following the page's needs.
    wide->setMinimumSize(area.width() + 200, area.height() + 100);
    layout->addWidget(wide);
    // Lets the layout take in the minimum size before the page is floated.
    QCoreApplication::processEvents();
    FloatingTabWindow* window = w.manager->floatTab(page);
    ASSERT_NE(window, nullptr);
    QCoreApplication::processEvents();
    // frameGeometry includes the window frame, so the whole window, not just its contents, must
    // lie inside the available area.
    EXPECT_TRUE(area.contains(window->frameGeometry())) << window->frameGeometry().x() << ","
                                                        << window->frameGeometry().y() << " "
                                                        << window->width() << "x" << window->height();
}

TEST(TabManager, TearOffNeedsThirtyPixelsBeyondTheBar)
{
    const struct {
        int y;
        bool tears;
    } cases[] = {{-29, false}, {-30, true}, {0, false}, {25, false}, {54, false}, {55, true}, {200, true}};
    for (const auto& c : cases)
        EXPECT_EQ(GUI::MainWindow::isTearOffDistance(c.y, 25), c.tears) << c.y;
}

TEST(TabManager, OpenTabCreatesOncePerKeyAndRaisesTheExistingPage)
{
    Workspace w;
    QWidget* hardware = w.manager->openTab("Hardware");
    ASSERT_NE(hardware, nullptr);
    // Each page made by openTab carries its key in the "tabKey" property.
    EXPECT_EQ(hardware->property("tabKey").toString(), "Hardware");
    QWidget* databases = w.manager->openTab("Databases");
    EXPECT_EQ(w.tabs->currentWidget(), databases);
    // Opening a key that already has a page raises that page and does not call the factory again.
    EXPECT_EQ(w.manager->openTab("Hardware"), hardware);
    EXPECT_EQ(w.tabs->currentWidget(), hardware);
    EXPECT_EQ(w.created["Hardware"], 1);
    EXPECT_EQ(w.tabTexts(), QStringList({"Messages", "Hardware page", "Databases page"}));
    EXPECT_EQ(w.tabs->tabBar()->tabButton(1, QTabBar::RightSide)->toolTip(), "Close");

    // Floating, also minimised: the window comes forward, no second page is made.
    FloatingTabWindow* window = w.manager->floatTab(hardware);
    ASSERT_NE(window, nullptr);
    // Even while minimised, a floating window gets its page back from openTab, which restores the
    // window instead of making a second page.
    window->showMinimized();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.manager->openTab("Hardware"), hardware);
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(w.manager->findTab("Hardware"), hardware);
    EXPECT_EQ(w.created["Hardware"], 1);
}

TEST(TabManager, FactoriesThatGiveNoPageChangeNothing)
{
    Workspace w(QStringList{});
    // A factory that returns null adds no tab; with neither a factory nor a fallback, openTab
    // gives null as well.
    w.manager->registerFactory("Broken", [] { return nullptr; });
    EXPECT_EQ(w.manager->openTab("Broken"), nullptr);
    EXPECT_EQ(w.manager->openTab("Scripts"), nullptr);  // neither factory nor fallback
    EXPECT_EQ(w.tabs->count(), 1);

    QStringList asked;
    // The fallback receives the key and is asked only once; the second openTab finds the page it
    // made.
    w.manager->setFallbackFactory([&](const QString& key) {
        asked << key;
        return new QLabel("Configuration page for: " + key);
    });
    QWidget* page = w.manager->openTab("Scripts");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(asked, QStringList({"Scripts"}));
    EXPECT_EQ(w.manager->openTab("Scripts"), page);
    EXPECT_EQ(asked.size(), 1);
}

TEST(TabManager, KeyedPagesCloseAndTheMessagesPageNever)
{
    Workspace w;
    QPointer<QWidget> hardware = w.manager->openTab("Hardware");
    // A close request for index 0 leaves Messages in place, and that tab still has no close
    // button.
    emit w.tabs->tabCloseRequested(0);
    EXPECT_EQ(w.tabs->widget(0), w.messages);
    EXPECT_EQ(w.tabs->tabBar()->tabButton(0, QTabBar::RightSide), nullptr);

    // Keyed tabs get a tool button showing a single character as their close button; clicking it
    // removes the page and deletes it later.
    auto* close = qobject_cast<QToolButton*>(w.tabs->tabBar()->tabButton(1, QTabBar::RightSide));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QString(QChar(0x2715)));
    close->click();
    // The deletion is deferred, so it is flushed before the QPointer is checked.
    flushDeletes();
    EXPECT_TRUE(hardware.isNull());
    EXPECT_EQ(w.tabs->count(), 1);
    // Reopening the key after a close calls the factory a second time.
    EXPECT_NE(w.manager->openTab("Hardware"), nullptr);
    EXPECT_EQ(w.created["Hardware"], 2);
}

TEST(TabManager, MessagesPageFloatsUnderItsOwnNameAndComesBackFirst)
{
    Workspace w;
    w.manager->openTab("Hardware");
    w.manager->openTab("Databases");
    FloatingTabWindow* window = w.manager->floatTab(w.messages);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), "floatingTabWindow_Messages");
    EXPECT_EQ(window->windowTitle(), "Messages");
    EXPECT_EQ(w.manager->floatingWindowFor(w.messages), window);
    // While Messages floats it is out of the tab widget, so the keyed tabs move to indices 0 and
    // 1.
    EXPECT_EQ(w.tabTexts(), QStringList({"Hardware page", "Databases page"}));
    const QRect moved(30, 40, 420, 260);
    window->setGeometry(moved);

    window->close();  // Alt+F4 and the task bar's close come this way
    flushDeletes();
    // Closing the window docks Messages back at index 0 and makes it current, still with no close
    // button on either side.
    EXPECT_EQ(w.tabs->widget(0), w.messages);
    EXPECT_EQ(w.tabs->currentIndex(), 0);
    EXPECT_EQ(w.tabs->tabBar()->tabButton(0, QTabBar::RightSide), nullptr);
    EXPECT_EQ(w.tabs->tabBar()->tabButton(0, QTabBar::LeftSide), nullptr);
    EXPECT_EQ(w.manager->floatingWindowFor(w.messages), nullptr);
    // The geometry set before the close is saved under the fixed title, with maximized stored as
    // false.
    EXPECT_EQ(TestSupport::IsolatedSettings::user().value("floatingTabs/Messages/rect").toRect(), moved);
    EXPECT_EQ(TestSupport::IsolatedSettings::user().value("floatingTabs/Messages/maximized").toBool(), false);
}

TEST(TabManager, FloatingAndDockingKeepGeometryAndMaximisedState)
{
    Workspace w;
    QWidget* hardware = w.manager->openTab("Hardware");
    FloatingTabWindow* window = w.manager->floatTab(hardware);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), "floatingTabWindow_Hardware");
    // Floating a page that already floats returns its existing window.
    EXPECT_EQ(w.manager->floatTab(hardware), window);  // already floating
    const QRect normal(20, 30, 500, 350);
    window->setGeometry(normal);
    // The window is maximised after its normal geometry is set; docking saves that normal
    // rectangle, not the maximised one, together with maximized = true.
    window->showMaximized();
    QCoreApplication::processEvents();
    w.manager->dockTab(window);
    flushDeletes();
    EXPECT_EQ(w.tabs->indexOf(hardware), 1);
    auto settings = TestSupport::IsolatedSettings::user();
    EXPECT_EQ(settings.value("floatingTabs/Hardware/rect").toRect(), normal);
    EXPECT_TRUE(settings.value("floatingTabs/Hardware/maximized").toBool());

    // Floated by a call the window comes back where it was, maximised.
    window = w.manager->floatTab(hardware);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isMaximized());
    EXPECT_EQ(window->normalGeometry(), normal);
    w.manager->dockTab(window);
    flushDeletes();

    // Torn off by dragging it never comes up maximised, and its title bar is under the cursor.
    window = w.manager->floatTab(hardware, QPoint(300, 200));
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(window->geometry(), QRect(300 - normal.width() / 2, 200 - 16, normal.width(), normal.height()));
}

TEST(TabManager, PagesThatAreNeitherTabsNorFloatingDoNotFloat)
{
    Workspace w;
    QWidget stray;
    // A widget that is neither a tab nor floating gives null, as does null itself; dockTab on null
    // must simply return.
    EXPECT_EQ(w.manager->floatTab(&stray), nullptr);
    EXPECT_EQ(w.manager->floatTab(nullptr), nullptr);
    EXPECT_EQ(w.manager->floatingWindowFor(nullptr), nullptr);
    w.manager->dockTab(nullptr);
}

TEST(TabManager, TornOffPageReturnsToItsIndexLimitedToTheTabCount)
{
    Workspace w({"A", "B", "C", "D", "E", "F"});
    for (const char* key : {"A", "B", "C", "D", "E", "F"})
        w.manager->openTab(key);
    QWidget* e = w.manager->findTab("E");
    QWidget* c = w.manager->findTab("C");
    FloatingTabWindow* eWindow = w.manager->floatTab(e);  // index 5
    FloatingTabWindow* cWindow = w.manager->floatTab(c);  // index 3
    // C goes back to index 3, while E, still floating, stays out of the tabs.
    w.manager->dockTab(cWindow);
    EXPECT_EQ(w.tabs->indexOf(c), 3);
    // Four closes at index 1 remove A, B, C and D, leaving Messages and F. E's old index 5 is then
    // limited to the count, so it lands at index 2, becomes current and has a close button.
    for (int i = 0; i < 4; ++i)
        emit w.tabs->tabCloseRequested(1);
    w.manager->dockTab(eWindow);
    EXPECT_EQ(w.tabTexts(), QStringList({"Messages", "F page", "E page"}));
    EXPECT_EQ(w.tabs->currentWidget(), e);
    EXPECT_NE(w.tabs->tabBar()->tabButton(2, QTabBar::RightSide), nullptr);
}

TEST(TabManager, FloatingWindowClosesOnlyByDockingItsPage)
{
    Workspace w;
    QPointer<QWidget> page = w.manager->openTab("Filters");
    QPointer<FloatingTabWindow> window = w.manager->floatTab(page);
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));

    // Escape does not close a floating window; only docking its page does.
    QTest::keyClick(window.data(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window && window->isVisible());

    auto* close = window->findChild<QToolButton*>("tarvoDialogClose");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip(), "Return to main window");
    // The window's own close button docks the page, makes it current and deletes the window later.
    close->click();
    flushDeletes();
    EXPECT_TRUE(window.isNull());
    ASSERT_TRUE(page);
    EXPECT_EQ(w.tabs->currentWidget(), page.data());
}

TEST(TabManager, WindowWhosePageWasDeletedDocksEmpty)
{
    Workspace w;
    QWidget* page = w.manager->openTab("Logging");
    QPointer<FloatingTabWindow> window = w.manager->floatTab(page);
    // After the page is deleted while floating, findTab forgets the key, and dockAll closes the
    // window without adding a tab or saving geometry for it.
    delete page;
    EXPECT_EQ(w.manager->findTab("Logging"), nullptr);
    w.manager->dockAll();
    flushDeletes();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(w.tabs->count(), 1);
    EXPECT_FALSE(TestSupport::IsolatedSettings::user().contains("floatingTabs/Logging/rect"));
}

TEST(TabManager, TakeContentGivesThePageOnce)
{
    TestSupport::guiApp();
    auto* page = new QLabel("page");
    // Built directly around a page, the window is a frameless top-level window with its own
    // maximise button.
    FloatingTabWindow window(page, "Title");
    EXPECT_EQ(window.windowFlags() & (Qt::Window | Qt::FramelessWindowHint), Qt::Window | Qt::FramelessWindowHint);
    EXPECT_NE(window.findChild<QToolButton*>("tarvoDialogMax"), nullptr);
    // takeContent unparents the page and hands it over once; the second call finds nothing left,
    // and the page is then the test's to delete.
    EXPECT_EQ(window.takeContent(), page);
    EXPECT_EQ(page->parent(), nullptr);
    EXPECT_EQ(window.takeContent(), nullptr);
    delete page;
}

TEST(TabManager, DraggingATabOutOfTheBandTearsItOff)
{
    Workspace w;
    QWidget* hardware = w.manager->openTab("Hardware");
    QTabBar* bar = w.tabs->tabBar();
    const QPoint onTab = bar->tabRect(1).center();
    auto send = [&](QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        // Events are sent straight to the tab bar, each with a global position mapped from its
        // local one, so no real pointer is needed.
        QMouseEvent event(type, pos, bar->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &event);
    };
    send(QEvent::MouseButtonPress, onTab, Qt::LeftButton, Qt::LeftButton);
    // Sideways and within the band: the tab bar's own reordering, no tear-off.
    send(QEvent::MouseMove, onTab + QPoint(5, 20), Qt::NoButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.manager->floatingWindowFor(hardware), nullptr);

    // 40 pixels below the bar's bottom lies past the 30-pixel band, so this move tears the tab
    // off.
    const QPoint out(onTab.x(), bar->height() + 40);
    send(QEvent::MouseMove, out, Qt::NoButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    FloatingTabWindow* window = w.manager->floatingWindowFor(hardware);
    ASSERT_NE(window, nullptr);
    // Under the cursor, no further left than the screen's edge.
    const QPoint cursor = bar->mapToGlobal(out);
    const int screenLeft = QGuiApplication::primaryScreen()->availableGeometry().left();
    // The window goes half its width to the left of the cursor and 16 above it, but its left edge
    // is held at the screen's left.
    EXPECT_EQ(window->geometry().topLeft(),
              QPoint(std::max(screenLeft, cursor.x() - window->width() / 2), cursor.y() - 16));

    // A right-button drag tears nothing off.
    w.manager->dockTab(window);
    // A press with the right button starts no tear-off, even when the following move reports the
    // left button held.
    send(QEvent::MouseButtonPress, bar->tabRect(1).center(), Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseMove, out, Qt::NoButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.manager->floatingWindowFor(hardware), nullptr);
}

TEST(TabManager, ContextMenuOffersMoveToNewWindowOnTabsOnly)
{
    Workspace w;
    QWidget* hardware = w.manager->openTab("Hardware");
    QTabBar* bar = w.tabs->tabBar();
    // A point 40 pixels right of the last tab hits no tab, so no menu is made.
    emit bar->customContextMenuRequested(QPoint(bar->tabRect(bar->count() - 1).right() + 40, bar->height() / 2));
    EXPECT_EQ(bar->findChild<QMenu*>(), nullptr);

    emit bar->customContextMenuRequested(bar->tabRect(1).center());
    auto* menu = bar->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    auto* action = menu->findChild<QAction*>("actMoveToNewWindow");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), "Move to New Window");
    // The menu is hidden and its action triggered directly; that floats the tab the menu was
    // opened for.
    menu->hide();
    action->trigger();
    EXPECT_NE(w.manager->floatingWindowFor(hardware), nullptr);
}

TEST(TabManager, StyleAndLanguageReachFloatingWindows)
{
    Workspace w;
    auto* page = new CountingLabel("page");
    // The factory hands out the counting label made above, so the test can look into that same
    // page after it floats.
    w.manager->registerFactory("Signals", [page] { return page; });
    w.manager->openTab("Signals");
    w.manager->openTab("Hardware");
    FloatingTabWindow* window = w.manager->floatTab(page);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Signals page");

    // A style sheet set on the main window is copied unchanged to the floating window.
    w.window.setStyleSheet("QLabel { color: #123456; }");
    EXPECT_EQ(window->styleSheet(), "QLabel { color: #123456; }");

    // New titles are picked up only by retranslate. The call also takes the new close tool tip,
    // and it updates the floating window's title and the tabs alike.
    w.titles = {{"Signals", "信号"}, {"Hardware", "硬件"}};
    w.manager->retranslate("关闭");
    EXPECT_EQ(window->windowTitle(), "信号");
    EXPECT_EQ(w.tabTexts(), QStringList({"Messages", "硬件"}));
    EXPECT_EQ(w.tabs->tabBar()->tabButton(1, QTabBar::RightSide)->toolTip(), "关闭");

    // A LanguageChange sent to the floating window must reach the page inside it.
    const int before = page->languageChanges;
    QEvent languageChange(QEvent::LanguageChange);
    QCoreApplication::sendEvent(window, &languageChange);
    EXPECT_GT(page->languageChanges, before);
}

} // namespace
