/*
 * Manages the pages of the main window's tab widget. openTab finds a page by the key stored on it
 * as a dynamic property, or builds it with a registered or fallback factory. floatTab moves a page
 * into a FloatingTabWindow placed by floatingWindowGeometry. dockTab puts the page back at the
 * index it left and saves the window's geometry under the page's key in the user settings. An
 * event filter on the tab bar turns a left-button drag that leaves the bar's band into a tear-off.
 * A filter on the main window copies its style sheet to each floating window.
 */
#include "gui/mainwindow/TabManager.h"

#include "gui/mainwindow/FloatingTabWindow.h"
#include "gui/mainwindow/WindowPlacement.h"
#include "gui/util/ScreenFit.h"
#include "gui/util/UiScale.h"
#include "infrastructure/config/UserSettings.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>

namespace GUI::MainWindow {

using GUI::Util::scaled;

namespace {

// The key lives on the page itself, so any widget can be asked for it. Pages without a key share
// the "Messages" settings group and are never closed.
constexpr char kTabKeyProperty[] = "tabKey";
// Title of an unkeyed page, stored on the page so a floating window and a re-docked tab can show
// it; the title function needs a key, which such a page lacks.
constexpr char kFixedTitleProperty[] = "tabFixedTitle";

} // namespace

QRect floatingWindowGeometry(const FloatingPlacement& p)
{
    QRect target;
    // The saved rectangle is used only while some screen still shows enough of it to grab;
    // otherwise a fresh place is computed from the main screen.
    if (p.saved.isValid() && showsEnough(p.saved, p.screenAreas)) {
        // A rectangle saved on a larger screen, partly past this one's edge, comes whole onto the
        // screen that shows most of it.
        target = GUI::Util::fittedInto(p.saved, GUI::Util::areaShowingMost(p.saved, p.screenAreas));
    } else {
        // Without a known screen area, (0, 0, 1280, 800) is used.
        const QRect a = p.mainScreenArea.isValid() ? p.mainScreenArea : QRect(0, 0, 1280, 800);
        // Example: on a 1920 x 1080 area a 1000 x 700 page gives w = min(1536, 1000) = 1000 and h
        // = min(864, 700 + scaled(32)), so the height gets scaled(32) on top of the page's own.
        const int w = std::min(a.width() * 8 / 10, p.pageSize.width());
        const int h = std::min(a.height() * 8 / 10, p.pageSize.height() + scaled(32));
        const QPoint start = p.hasMainWindow ? p.mainFrameTopLeft + QPoint(scaled(48), scaled(48)) : a.topLeft();
        // Clamps the start point so the window stays inside the area. Example: left 0, right 1919,
        // w 1000 and start.x 1500 give min(1500, 919) = 919, then max(0, 919) = 919.
        const int x = std::max(a.left(), std::min(start.x(), a.right() - w));
        const int y = std::max(a.top(), std::min(start.y(), a.bottom() - h));
        target = QRect(x, y, w, h);
    }
    // A tear-off supplies the cursor: the window is centred horizontally on it, with its top edge
    // scaled(16) above it.
    if (!p.cursor.isNull()) {
        target.moveTopLeft(QPoint(p.cursor.x() - target.width() / 2, p.cursor.y() - scaled(16)));
        // Under a cursor near the screen's edge the window, its title bar with it, would reach
        // past the screen.
        const QRect area = GUI::Util::areaShowingMost(target, p.screenAreas);
        // If areaShowingMost yields an invalid rectangle, the main screen's area is used for the
        // fit instead.
        target = GUI::Util::fittedInto(target, area.isValid() ? area : p.mainScreenArea);
    }
    return target;
}

bool isTearOffDistance(int y, int tabBarHeight)
{
    // The drag must get scaled(30) past the bar's top or bottom. With a 30 px bar and scaled(30) =
    // 30, y <= -30 or y >= 60 tears off; anything in between stays an ordinary tab drag.
    const int band = scaled(30);
    return y <= -band || y >= tabBarHeight + band;
}

TabManager::TabManager(QTabWidget* tabWidget, TitleFunction titleFunction, QObject* parent)
    : QObject(parent), m_tabWidget(tabWidget), m_titleFunction(std::move(titleFunction))
{
    connect(m_tabWidget, &QTabWidget::tabCloseRequested, this, &TabManager::onTabCloseRequested);
    QTabBar* bar = m_tabWidget->tabBar();
    bar->setObjectName(QStringLiteral("centerTabBar"));
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QTabBar::customContextMenuRequested, this, &TabManager::onTabBarContextMenu);
    // The tab bar's press, move and release events drive tear-off. The top-level window is
    // filtered for style changes to pass on to floating windows.
    bar->installEventFilter(this);
    if (QWidget* top = m_tabWidget->window())
        top->installEventFilter(this);
}

TabManager::~TabManager()
{
    // Normally the main window has docked everything back; whatever still floats goes with us.
    for (const QPointer<FloatingTabWindow>& window : m_floatingWindows)
        delete window.data();
}

void TabManager::registerFactory(const QString& key, Factory factory)
{
    m_factories.insert(key, std::move(factory));
}

void TabManager::setFallbackFactory(FallbackFactory factory)
{
    m_fallbackFactory = std::move(factory);
}

QString TabManager::tabKeyOf(const QWidget* widget)
{
    // A null widget gives an empty key, the same result as an unkeyed page.
    return widget ? widget->property(kTabKeyProperty).toString() : QString();
}

QString TabManager::titleOf(const QWidget* page) const
{
    const QString key = tabKeyOf(page);
    // Keyed pages ask the title function each time, so their title follows the language. Unkeyed
    // ones use their stored fixed title, which is empty if none was set.
    if (!key.isEmpty())
        return m_titleFunction(key);
    return page ? page->property(kFixedTitleProperty).toString() : QString();
}

QString TabManager::geometryKey(const QWidget* page, const QString& name)
{
    QString key = tabKeyOf(page);
    if (key.isEmpty())
        key = QStringLiteral("Messages");
    // Example: key "Plot" and name "rect" give "floatingTabs/Plot/rect". Every unkeyed page shares
    // "floatingTabs/Messages/...".
    return QStringLiteral("floatingTabs/%1/%2").arg(key, name);
}

QWidget* TabManager::findTab(const QString& key) const
{
    // Docked pages are searched first, then the content of each live floating window, so a page is
    // found wherever it is. An empty key matches an unkeyed page.
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        QWidget* page = m_tabWidget->widget(i);
        if (tabKeyOf(page) == key)
            return page;
    }
    for (const QPointer<FloatingTabWindow>& window : m_floatingWindows) {
        if (window && window->content() && tabKeyOf(window->content()) == key)
            return window->content();
    }
    return nullptr;
}

FloatingTabWindow* TabManager::floatingWindowFor(QWidget* page) const
{
    if (!page)
        return nullptr;
    for (const QPointer<FloatingTabWindow>& window : m_floatingWindows) {
        if (window && window->content() == page)
            return window;
    }
    return nullptr;
}

QWidget* TabManager::openTab(const QString& key)
{
    // An existing page is brought forward rather than built twice. A floating one is restored from
    // minimized and raised; a docked one becomes the current tab.
    if (QWidget* page = findTab(key)) {
        if (FloatingTabWindow* window = floatingWindowFor(page)) {
            if (window->isMinimized())
                window->showNormal();
            window->raise();
            window->activateWindow();
        } else {
            m_tabWidget->setCurrentWidget(page);
        }
        return page;
    }

    QWidget* page = nullptr;
    // A key's own factory wins over the fallback. A null page from either leaves the tab widget
    // unchanged.
    if (const auto it = m_factories.constFind(key); it != m_factories.constEnd())
        page = (*it)();
    else if (m_fallbackFactory)
        page = m_fallbackFactory(key);
    if (!page)
        return nullptr;

    // The key is set before the page is added, so findTab and onTabCloseRequested recognise it
    // from now on.
    page->setProperty(kTabKeyProperty, key);
    const int index = m_tabWidget->addTab(page, m_titleFunction(key));
    installCloseButton(index, page);
    m_tabWidget->setCurrentIndex(index);
    return page;
}

void TabManager::installCloseButton(int index, QWidget* page)
{
    auto* button = new QToolButton(m_tabWidget);
    button->setText(QString(QChar(0x2715)));
    button->setToolTip(m_closeToolTip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(scaled(18), scaled(18));
    button->setStyleSheet(QStringLiteral(
        "QToolButton { border: none; background: transparent; color: #909090; font-size: 12px; font-weight: bold; }"
        "QToolButton:hover { background: #e81123; color: white; border-radius: 9px; }"
        "QToolButton:pressed { background: #c50f1f; color: white; border-radius: 9px; }"));

    QTabBar* bar = m_tabWidget->tabBar();
    // Any earlier right-side button is replaced, and deleted later.
    QWidget* previous = bar->tabButton(index, QTabBar::RightSide);
    bar->setTabButton(index, QTabBar::RightSide, button);
    if (previous)
        previous->deleteLater();

    // The lambda holds a guard and looks the index up at click time, because the tab's index
    // shifts as other tabs are inserted, removed or floated.
    QPointer<QWidget> guard(page);
    connect(button, &QToolButton::clicked, this, [this, guard] {
        if (!guard)
            return;
        const int current = m_tabWidget->indexOf(guard);
        if (current >= 0)
            onTabCloseRequested(current);
    });
}

void TabManager::onTabCloseRequested(int index)
{
    QWidget* page = m_tabWidget->widget(index);
    // The unkeyed page (the message monitor) lives as long as the window.
    if (!page || tabKeyOf(page).isEmpty())
        return;
    // The page is removed and deleted, so the next openTab for its key builds a new one through
    // the factory.
    m_tabWidget->removeTab(index);
    page->deleteLater();
}

void TabManager::onTabBarContextMenu(const QPoint& pos)
{
    QTabBar* bar = m_tabWidget->tabBar();
    const int index = bar->tabAt(pos);
    if (index < 0)
        return;
    // The menu and its action are built once and reused. m_menuPage, a guarded pointer, records
    // which tab the menu was opened on, and the action does nothing if that page is gone by the
    // time it fires.
    if (!m_tabMenu) {
        m_tabMenu = new QMenu(bar);
        m_moveToWindowAction = m_tabMenu->addAction(QString());
        m_moveToWindowAction->setObjectName(QStringLiteral("actMoveToNewWindow"));
        connect(m_moveToWindowAction, &QAction::triggered, this, [this] {
            if (m_menuPage)
                floatTab(m_menuPage, QPoint());
        });
    }
    // Set on every popup so the text follows a language change.
    m_moveToWindowAction->setText(tr("Move to New Window"));
    m_menuPage = m_tabWidget->widget(index);
    m_tabMenu->popup(bar->mapToGlobal(pos));
}

bool TabManager::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tabWidget->tabBar()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* press = static_cast<QMouseEvent*>(event);
            // Remembers the tab pressed with the left button. Any other button gives -1, which
            // disables tear-off for this drag.
            m_pressedIndex = press->button() == Qt::LeftButton ? m_tabWidget->tabBar()->tabAt(press->pos()) : -1;
            break;
        }
        case QEvent::MouseButtonRelease:
            m_pressedIndex = -1;
            break;
        case QEvent::MouseMove:
            // A move that tears the tab off is consumed, so the bar does not carry on with its own
            // drag.
            if (tearOffOnMove(event))
                return true;
            break;
        default:
            break;
        }
    } else if (watched == m_tabWidget->window() && event->type() == QEvent::StyleChange) {
        const QString sheet = m_tabWidget->window()->styleSheet();
        // Each floating window gets the main window's new style sheet; windows whose sheet already
        // matches are skipped.
        for (const QPointer<FloatingTabWindow>& window : m_floatingWindows) {
            if (window && window->styleSheet() != sheet)
                window->setStyleSheet(sheet);
        }
    }
    return QObject::eventFilter(watched, event);
}

bool TabManager::tearOffOnMove(QEvent* event)
{
    auto* move = static_cast<QMouseEvent*>(event);
    QTabBar* bar = m_tabWidget->tabBar();
    // Tear-off needs a remembered pressed tab, the left button still down, and the cursor outside
    // the band from isTearOffDistance.
    if (m_pressedIndex == -1 || !(move->buttons() & Qt::LeftButton) || !isTearOffDistance(move->pos().y(), bar->height()))
        return false;

    // Reset first, so later moves of the same drag do not start a second tear-off.
    m_pressedIndex = -1;
    // Relies on the press having made the pressed tab current.
    QPointer<QWidget> page(m_tabWidget->currentWidget());
    const QPoint globalPos = move->globalPos();
    // The tab bar still believes a tab is being dragged; end that before the tab goes away.
    QMouseEvent release(QEvent::MouseButtonRelease, move->localPos(), move->windowPos(), move->screenPos(),
                        Qt::LeftButton, Qt::NoButton, move->modifiers());
    QCoreApplication::sendEvent(bar, &release);

    // Floating is deferred to the event loop with a guarded page, so the tab leaves the bar only
    // after the bar has handled the synthetic release. If the page was deleted meanwhile, nothing
    // happens.
    QTimer::singleShot(0, this, [this, page, globalPos] {
        if (!page)
            return;
        FloatingTabWindow* window = floatTab(page, globalPos);
        // While the button is still held, the new window continues the same drag through the
        // platform's window move.
        if (window && (QGuiApplication::mouseButtons() & Qt::LeftButton) && window->windowHandle())
            window->windowHandle()->startSystemMove();
    });
    return true;
}

FloatingTabWindow* TabManager::floatTab(QWidget* page, const QPoint& globalPos)
{
    if (!page)
        return nullptr;
    // A page that already floats is only raised and activated. A page not in the tab widget cannot
    // be floated.
    if (FloatingTabWindow* existing = floatingWindowFor(page)) {
        existing->raise();
        existing->activateWindow();
        return existing;
    }
    const int index = m_tabWidget->indexOf(page);
    if (index < 0)
        return nullptr;

    // An unkeyed page keeps its current tab text as its fixed title, so the floating window and a
    // later dock can show it.
    if (tabKeyOf(page).isEmpty() && page->property(kFixedTitleProperty).toString().isEmpty())
        page->setProperty(kFixedTitleProperty, m_tabWidget->tabText(index));
    const QString title = titleOf(page);

    FloatingPlacement placement;
    placement.pageSize = page->size();
    QWidget* mainWindow = m_tabWidget->window();
    // The index is stored before removeTab so that dockTab can put the page back where it was.
    m_tearOffIndex.insert(page, index);
    m_tabWidget->removeTab(index);

    QSettings settings = Infrastructure::Config::userSettings();
    // The geometry dockTab saved for this key; an invalid QRect when nothing is stored.
    placement.saved = settings.value(geometryKey(page, QStringLiteral("rect"))).toRect();
    for (const QScreen* screen : QGuiApplication::screens())
        placement.screenAreas.append(screen->availableGeometry());
    // Prefers the main window's screen, then the primary screen. If neither exists, the 1280 x 800
    // rectangle is used.
    const QScreen* screen = mainWindow ? mainWindow->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    placement.mainScreenArea = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    placement.hasMainWindow = mainWindow != nullptr;
    if (mainWindow)
        placement.mainFrameTopLeft = mainWindow->frameGeometry().topLeft();
    placement.cursor = globalPos;
    const QRect target = floatingWindowGeometry(placement);

    auto* window = new FloatingTabWindow(page, title);
    QString key = tabKeyOf(page);
    window->setObjectName(QStringLiteral("floatingTabWindow_%1").arg(key.isEmpty() ? QStringLiteral("Messages") : key));
    window->setReturnToolTip(tr("Return to main window"));
    connect(window, &FloatingTabWindow::dockRequested, this, &TabManager::dockTab);
    m_floatingWindows.append(window);
    if (mainWindow)
        window->setStyleSheet(mainWindow->styleSheet());

    // A page needing more room than a small (or scaled) screen has is squeezed as in the main
    // window, rather than pushing its window's edge past the screen.
    const QRect area = GUI::Util::availableAreaFor(target);
    // Example: a page that needs 900 px of height on an area 700 px high gets a minimum height of
    // 700.
    const QSize needed = window->minimumSizeHint();
    if (area.isValid() && (needed.width() > area.width() || needed.height() > area.height()))
        window->setMinimumSize(needed.boundedTo(area.size()));
    window->setGeometry(target);
    window->show();
    // The dialog base grows an explicitly sized window by its title bar on the first show.
    window->setGeometry(target);
    // A page whose minimum size is larger than the target keeps the window larger; it still
    // starts on the screen.
    if (window->size() != target.size())
        GUI::Util::fitOnScreen(window);
    // The maximized state is restored only when the page is floated from the menu or by a call; a
    // tear-off keeps the window under the cursor.
    if (globalPos.isNull() && settings.value(geometryKey(page, QStringLiteral("maximized"))).toBool())
        window->showMaximized();
    window->raise();
    window->activateWindow();
    return window;
}

void TabManager::dockTab(FloatingTabWindow* window)
{
    // A window not in the list, including one already docked, is ignored, so a repeated
    // dockRequested does nothing.
    if (!window || !m_floatingWindows.contains(window))
        return;
    if (QWidget* page = window->content()) {
        QSettings settings = Infrastructure::Config::userSettings();
        const bool maximized = window->isMaximized();
        // For a maximized window the normal geometry is stored. The next float then places a
        // normal-size rectangle and maximizes it from the saved flag.
        settings.setValue(geometryKey(page, QStringLiteral("rect")), maximized ? window->normalGeometry() : window->geometry());
        settings.setValue(geometryKey(page, QStringLiteral("maximized")), maximized);
    }

    // The page is detached before the window is deleted later. The window leaves the list at once,
    // so findTab and floatingWindowFor no longer see it.
    QWidget* page = window->takeContent();
    m_floatingWindows.removeAll(window);
    window->hide();
    window->deleteLater();
    if (!page)
        return;

    // Keyed pages return to their torn-off index, or to the end if none is stored. The index is
    // clamped to the current count, since tabs may have closed meanwhile: index 5 with 3 tabs left
    // becomes 3. Unkeyed pages always go to index 0.
    int index = 0;
    const bool keyed = !tabKeyOf(page).isEmpty();
    if (keyed) {
        index = m_tearOffIndex.value(page, m_tabWidget->count());
        index = std::clamp(index, 0, m_tabWidget->count());
    }
    // Dropped for both kinds of page, so the map keeps no entry for a page that has come back.
    m_tearOffIndex.remove(page);
    index = m_tabWidget->insertTab(index, page, titleOf(page));
    if (keyed) {
        installCloseButton(index, page);
    } else {
        QTabBar* bar = m_tabWidget->tabBar();
        for (QTabBar::ButtonPosition side : {QTabBar::RightSide, QTabBar::LeftSide}) {
            if (QWidget* button = bar->tabButton(index, side)) {
                bar->setTabButton(index, side, nullptr);
                button->deleteLater();
            }
        }
    }
    m_tabWidget->setCurrentIndex(index);
}

void TabManager::dockAll()
{
    // Iterates over a copy because dockTab removes each window from m_floatingWindows.
    const QList<QPointer<FloatingTabWindow>> windows = m_floatingWindows;
    for (const QPointer<FloatingTabWindow>& window : windows) {
        if (window)
            dockTab(window);
    }
}

void TabManager::setFixedTitle(QWidget* page, const QString& title)
{
    if (!page)
        return;
    // Stored on the page as well, so the title survives floating and docking. The visible text is
    // updated wherever the page is now.
    page->setProperty(kFixedTitleProperty, title);
    const int index = m_tabWidget->indexOf(page);
    if (index >= 0)
        m_tabWidget->setTabText(index, title);
    else if (FloatingTabWindow* window = floatingWindowFor(page))
        window->setWindowTitle(title);
}

void TabManager::setCloseToolTip(const QString& text)
{
    m_closeToolTip = text;
    // Existing close buttons are updated here; new ones read m_closeToolTip in installCloseButton.
    applyCloseToolTip();
}

void TabManager::applyCloseToolTip()
{
    QTabBar* bar = m_tabWidget->tabBar();
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        if (QWidget* button = bar->tabButton(i, QTabBar::RightSide))
            button->setToolTip(m_closeToolTip);
    }
}

void TabManager::retranslate(const QString& closeToolTip)
{
    // Only keyed tabs are renamed; unkeyed ones keep their fixed title.
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        const QString key = tabKeyOf(m_tabWidget->widget(i));
        if (!key.isEmpty())
            m_tabWidget->setTabText(i, m_titleFunction(key));
    }
    for (const QPointer<FloatingTabWindow>& window : m_floatingWindows) {
        if (!window)
            continue;
        const QString key = tabKeyOf(window->content());
        if (!key.isEmpty())
            window->setWindowTitle(m_titleFunction(key));
        // Floating windows get a fresh return tool tip too, since it is translated here rather
        // than passed in.
        window->setReturnToolTip(tr("Return to main window"));
    }
    setCloseToolTip(closeToolTip);
}

} // namespace GUI::MainWindow
