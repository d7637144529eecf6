#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QTabWidget;

namespace GUI::MainWindow {

class FloatingTabWindow;

// Where a floated page's window goes. The saved rectangle counts only when some screen's
// available area shows at least 100 x 60 pixels of it: a frameless window off every screen
// could not be dragged back. Otherwise the window gets at most 80 % of the main window's
// screen (`mainScreenArea`), offset scaled(48) from the main window's frame (when there is
// one) and kept inside that screen. A cursor position (not the null point) then puts the
// window's title bar under the cursor.
struct FloatingPlacement {
    QRect saved;                      // invalid when none is stored
    QList<QRect> screenAreas;         // available geometry of every screen
    QRect mainScreenArea;             // the main window's (or primary) screen; (0, 0, 1280, 800) without one
    QPoint mainFrameTopLeft;          // used when hasMainWindow
    bool hasMainWindow = false;
    QSize pageSize;
    QPoint cursor;                    // null: floated from the menu or by a call
};
QRect floatingWindowGeometry(const FloatingPlacement& placement);

// True when a drag on the tab bar has left the band around it far enough to tear the tab off.
bool isTearOffDistance(int y, int tabBarHeight);

// The life of the workspace pages in the main window's tab widget: pages are keyed, created on
// first request by their factory, torn off into floating windows and docked back, with each
// floating window's geometry remembered in the user's settings. GUI thread only.
class TabManager : public QObject {
    Q_OBJECT

public:
    using TitleFunction = std::function<QString(const QString& key)>;
    using Factory = std::function<QWidget*()>;
    using FallbackFactory = std::function<QWidget*(const QString& key)>;

    TabManager(QTabWidget* tabWidget, TitleFunction titleFunction, QObject* parent = nullptr);
    ~TabManager() override;

    void registerFactory(const QString& key, Factory factory);
    void setFallbackFactory(FallbackFactory factory);

    QWidget* openTab(const QString& key);
    QWidget* findTab(const QString& key) const;
    FloatingTabWindow* floatingWindowFor(QWidget* page) const;
    FloatingTabWindow* floatTab(QWidget* page, const QPoint& globalPos = QPoint());
    void dockTab(GUI::MainWindow::FloatingTabWindow* window);
    void dockAll();

    void setFixedTitle(QWidget* page, const QString& title);
    void setCloseToolTip(const QString& text);
    void retranslate(const QString& closeToolTip);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onTabCloseRequested(int index);
    void onTabBarContextMenu(const QPoint& pos);
    void installCloseButton(int index, QWidget* page);
    void applyCloseToolTip();
    bool tearOffOnMove(QEvent* event);
    static QString tabKeyOf(const QWidget* widget);
    QString titleOf(const QWidget* page) const;
    static QString geometryKey(const QWidget* page, const QString& name);

    QTabWidget* m_tabWidget = nullptr;
    TitleFunction m_titleFunction;
    FallbackFactory m_fallbackFactory;
    QMap<QString, Factory> m_factories;
    QString m_closeToolTip;
    QList<QPointer<FloatingTabWindow>> m_floatingWindows;
    QMap<QWidget*, int> m_tearOffIndex;
    int m_pressedIndex = -1;
    QMenu* m_tabMenu = nullptr;
    QAction* m_moveToWindowAction = nullptr;
    QPointer<QWidget> m_menuPage;
};

} // namespace GUI::MainWindow
