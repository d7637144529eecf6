/*
 * Carries out the test server's UI actions. Each handler reads its arguments from the request,
 * finds its target (a widget by object name, the active modal or popup widget, or the guarded main
 * window) and returns a JSON answer built by success() or failure(). Any step that could open a
 * modal loop or take a while is deferred with a queued invocation or a zero-delay timer, so the
 * reply is written before that step runs. handleItemRect only reports screen rectangles, which
 * lets a test send real mouse input instead of calling slots.
 */
#include "gui/testing/UiTestServer.h"

#include "gui/dialogs/InputDialog.h"
#include "gui/dialogs/MessageDialog.h"
#include "gui/testing/UiTestServerSupport.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QMenu>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace GUI::Testing {

using namespace Detail;

namespace {

// The kinds handleDialogSample accepts, in the order its error text lists them; only a kind on
// this list is passed on to showSampleDialog.
const QStringList& sampleKinds()
{
    static const QStringList kinds{QStringLiteral("info"),     QStringLiteral("warning"),
                                   QStringLiteral("error"),    QStringLiteral("question"),
                                   QStringLiteral("destructive"), QStringLiteral("details"),
                                   QStringLiteral("input"),    QStringLiteral("item")};
    return kinds;
}

// The first item, in pre-order over the whole tree, whose column-0 text (or, when asked, its
// data under UserRole + 3) contains the text.
QTreeWidgetItem* findTreeItem(QTreeWidget* tree, const QString& text, bool withUserData)
{
    // Walks the whole tree in pre-order and returns the first hit, so when several items contain
    // the text the one nearest the top wins. The match is a case-sensitive substring test.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        QTreeWidgetItem* item = *it;
        if (item->text(0).contains(text))
            return item;
        if (withUserData && item->data(0, Qt::UserRole + 3).toString().contains(text))
            return item;
    }
    return nullptr;
}

} // namespace

// Each listed kind maps to one dialog, and any other kind, "item" included, falls to the
// item-choice dialog in the last branch. The static helpers and exec() block until the dialog is
// closed.
void showSampleDialog(QWidget* parent, const QString& kind)
{
    using Dialogs::InputDialog;
    using Dialogs::MessageDialog;
    const QString title = QStringLiteral("Sample");
    if (kind == QLatin1String("info")) {
        MessageDialog::information(parent, title, QStringLiteral("Information message.\n\nSecondary explanation text."));
    } else if (kind == QLatin1String("warning")) {
        MessageDialog::warning(parent, title, QStringLiteral("Warning message.\n\nSecondary explanation text."));
    } else if (kind == QLatin1String("error")) {
        MessageDialog::critical(parent, title, QStringLiteral("Error message.\n\nSecondary explanation text."));
    } else if (kind == QLatin1String("question")) {
        MessageDialog::question(parent, title, QStringLiteral("Save changes before closing?"),
                                MessageDialog::Save | MessageDialog::Discard | MessageDialog::Cancel,
                                MessageDialog::NoButton, MessageDialog::Question);
    } else if (kind == QLatin1String("destructive")) {
        MessageDialog::confirmDestructive(parent, title,
                                          QStringLiteral("Permanently delete \"Sample Project\"?\n\nThis cannot be undone."),
                                          QStringLiteral("Delete"));
    } else if (kind == QLatin1String("details")) {
        MessageDialog box(parent);
        box.setWindowTitle(title);
        box.setIcon(MessageDialog::Question);
        box.setText(QStringLiteral("Main message with a check box and details."));
        box.setInformativeText(
            QStringLiteral("Secondary explanation text that is long enough to wrap onto a second line."));
        box.setCheckBox(QStringLiteral("Don't ask again"));
        box.setDetailedText(QStringLiteral(
            "line 1\nline 2 with a very long log entry that should scroll horizontally instead of wrapping"));
        box.addButton(QStringLiteral("Send"), MessageDialog::PrimaryRole);
        box.addButton(QStringLiteral("Don't Send"), MessageDialog::RejectRole);
        box.exec();
    } else if (kind == QLatin1String("input")) {
        InputDialog::getText(parent, title, QStringLiteral("Name:"), QStringLiteral("Sample Project"), nullptr, 0);
    } else {
        InputDialog::getItem(parent, title, QStringLiteral("Item:"),
                             {QStringLiteral("First item"), QStringLiteral("Second item")}, 0, nullptr);
    }
}

// The dialog is opened from a zero-delay timer so its modal loop starts only after this reply has
// been sent; otherwise the request would not return until a test closed the dialog.
QJsonObject UiTestServer::handleDialogSample(const QJsonObject& request)
{
    const QString kind = argString(request, "kind");
    if (!sampleKinds().contains(kind))
        return failure(QStringLiteral("kind: ") + sampleKinds().join(QLatin1Char('|')));
    QWidget* window = m_targetWindow;
    if (window)
        QTimer::singleShot(0, window, [window, kind] { showSampleDialog(window, kind); });
    QJsonObject answer = success();
    answer.insert(QStringLiteral("kind"), kind);
    return answer;
}

// The slot is queued, so it runs after the reply. An ok answer therefore means only that the
// window has an invokable method of that name taking one QString and that the call was queued, not
// that the method has run.
QJsonObject UiTestServer::callWindowSlot(const char* slot, const QString& argument)
{
    if (!m_targetWindow)
        return failure(QStringLiteral("no main window"));
    if (!QMetaObject::invokeMethod(m_targetWindow, slot, Qt::QueuedConnection, Q_ARG(QString, argument)))
        return failure(QStringLiteral("invoke failed"));
    return success();
}

QJsonObject UiTestServer::handleMenu(const QJsonObject& request)
{
    const QString action = argString(request, "action");
    if (action.isEmpty())
        return failure(QStringLiteral("action required"));
    // The command itself runs after the reply (it may open a modal box), so the window is asked
    // first whether the text names one: ok means the command ran.
    bool known = false;
    // This is a direct call with a return value, so the answer to whether the text names a command
    // is known now. Only the command itself is deferred.
    if (!m_targetWindow || !QMetaObject::invokeMethod(m_targetWindow, "hasMenuCommand", Qt::DirectConnection,
                                                      Q_RETURN_ARG(bool, known), Q_ARG(QString, action)))
        return failure(m_targetWindow ? QStringLiteral("invoke failed") : QStringLiteral("no main window"));
    if (!known)
        return failure(QStringLiteral("no menu command: ") + action);
    QJsonObject answer = callWindowSlot("onTitleBarMenuActionTriggered", action);
    if (answer.value(QLatin1String("ok")).toBool())
        answer.insert(QStringLiteral("action"), action);
    return answer;
}

QJsonObject UiTestServer::handleTheme(const QJsonObject& request)
{
    const QString name = argString(request, "name");
    // The name is not checked here, and an empty one is passed on as it is; it is echoed back
    // under "theme" only when the call was queued.
    QJsonObject answer = callWindowSlot("onTitleBarThemeChanged", name);
    if (answer.value(QLatin1String("ok")).toBool())
        answer.insert(QStringLiteral("theme"), name);
    return answer;
}

QJsonObject UiTestServer::handleTab(const QJsonObject& request)
{
    const QString name = argString(request, "object");
    QWidget* widget = findWidget(name);
    // A default of -1 marks a missing index. Only negative values are refused, so an index past
    // the last tab goes straight to setCurrentIndex.
    const int index = argInt(request, "index", -1);
    if (!widget)
        return failure(QStringLiteral("widget not found: ") + name);
    if (index < 0)
        return failure(QStringLiteral("index required"));
    if (!qobject_cast<QTabWidget*>(widget) && !qobject_cast<QTabBar*>(widget))
        return failure(QStringLiteral("not a tab widget: ") + name);
    // Both QTabWidget and QTabBar have a setCurrentIndex(int) slot, so one queued call serves
    // either type.
    QMetaObject::invokeMethod(widget, "setCurrentIndex", Qt::QueuedConnection, Q_ARG(int, index));
    return success();
}

QJsonObject UiTestServer::handleClose(const QJsonObject& request)
{
    const QString name = argString(request, "object");
    // With no object name this closes the active modal widget, such as a sample dialog. The close
    // is queued, so the reply is sent first.
    QWidget* widget = name.isEmpty() ? QApplication::activeModalWidget() : findWidget(name);
    if (!widget)
        return failure(QStringLiteral("widget not found: ") + name);
    QMetaObject::invokeMethod(widget, "close", Qt::QueuedConnection);
    QJsonObject answer = success();
    // Reports the widget's object name, which is empty for a widget that has none.
    answer.insert(QStringLiteral("closed"), widget->objectName());
    return answer;
}

QJsonObject UiTestServer::handleResize(const QJsonObject& request)
{
    const QString name = argString(request, "object");
    QWidget* widget = nullptr;
    // The target is chosen in this order: the named widget, then the active modal widget, then the
    // main window.
    if (!name.isEmpty())
        widget = findWidget(name);
    else if (!(widget = QApplication::activeModalWidget()))
        widget = m_targetWindow;
    if (!widget)
        return failure(QStringLiteral("widget not found: ") + name);
    const int width = argInt(request, "w", 0);
    const int height = argInt(request, "h", 0);
    if (width <= 0 || height <= 0)
        return failure(QStringLiteral("w/h required"));
    // A maximized widget is first returned to normal state so the requested size is applied to a
    // normal window.
    if (widget->isMaximized())
        widget->showNormal();
    // Unlike most handlers, the resize runs now. The reply reports the size the widget actually
    // has afterwards, which can differ from the request when size limits apply.
    widget->resize(width, height);
    QJsonObject answer = success();
    answer.insert(QStringLiteral("w"), widget->width());
    answer.insert(QStringLiteral("h"), widget->height());
    return answer;
}

QJsonObject UiTestServer::handleInvoke(const QJsonObject& request)
{
    const QString method = argString(request, "method");
    if (method.isEmpty())
        return failure(QStringLiteral("method required"));
    const QString name = argString(request, "object");
    QWidget* widget = name.isEmpty() ? m_targetWindow.data() : findWidget(name);
    if (!widget)
        return failure(QStringLiteral("widget not found: ") + name);
    const QByteArray methodName = method.toUtf8();
    bool queued = false;
    // The type of "arg" picks the signature to call: no arg calls a method with no parameters, a
    // JSON number calls the int overload, and any other value calls the QString overload. The
    // method must be a slot or invokable with exactly that signature, or invokeMethod returns
    // false.
    if (!request.contains(QLatin1String("arg"))) {
        queued = QMetaObject::invokeMethod(widget, methodName.constData(), Qt::QueuedConnection);
    } else if (request.value(QLatin1String("arg")).isDouble()) {
        // The number is truncated toward zero, so 2.7 becomes 2.
        const int number = static_cast<int>(request.value(QLatin1String("arg")).toDouble());
        queued = QMetaObject::invokeMethod(widget, methodName.constData(), Qt::QueuedConnection, Q_ARG(int, number));
    } else {
        const QString text = argString(request, "arg");
        queued = QMetaObject::invokeMethod(widget, methodName.constData(), Qt::QueuedConnection, Q_ARG(QString, text));
    }
    if (!queued)
        return failure(QStringLiteral("invoke failed: ") + method);
    QJsonObject answer = success();
    answer.insert(QStringLiteral("invoked"), method);
    return answer;
}

QJsonObject UiTestServer::handleSetCell(const QJsonObject& request)
{
    const QString name = argString(request, "object");
    auto* table = qobject_cast<QTableWidget*>(findWidget(name));
    if (!table)
        return failure(QStringLiteral("QTableWidget not found: ") + name);
    const int row = argInt(request, "row", -1);
    const int column = argInt(request, "col", -1);
    // item() returns null for a cell that is out of range or empty. Missing row or column values
    // (default -1) are refused at this point.
    QTableWidgetItem* item = table->item(row, column);
    if (!item)
        return failure(QStringLiteral("no item at %1,%2").arg(row).arg(column));
    const QString text = argString(request, "text");
    const QString role = argString(request, "role");
    // role "user" sets the UserRole data, "check" sets the checked state only for "1" or "true"
    // and unchecks for any other text, and any other role, or none, replaces the text.
    if (role == QLatin1String("user"))
        item->setData(Qt::UserRole, text);
    else if (role == QLatin1String("check"))
        item->setCheckState(text == QLatin1String("1") || text == QLatin1String("true") ? Qt::Checked : Qt::Unchecked);
    else
        item->setText(text);
    return success();
}

QJsonObject UiTestServer::handleTreeSelect(const QJsonObject& request)
{
    const QString name = argString(request, "object");
    auto* tree = qobject_cast<QTreeWidget*>(findWidget(name));
    if (!tree)
        return failure(QStringLiteral("QTreeWidget not found: ") + name);
    const QString text = argString(request, "text");
    if (text.isEmpty())
        return failure(QStringLiteral("text required"));
    // Selection also matches on the item's UserRole + 3 data, so a test can pick an item by a
    // value that is not shown.
    QTreeWidgetItem* item = findTreeItem(tree, text, true);
    if (!item)
        return failure(QStringLiteral("no tree item matching: ") + text);
    tree->setCurrentItem(item);
    item->setSelected(true);
    // Emitting itemClicked directly runs the connected slots synchronously, before the reply, as
    // if column 0 had been clicked.
    if (argBool(request, "click", false))
        emit tree->itemClicked(item, 0);
    QJsonObject answer = success();
    answer.insert(QStringLiteral("selected"), item->text(0));
    return answer;
}

QJsonObject UiTestServer::handleTreeExpand(const QJsonObject& request)
{
    auto* tree = qobject_cast<QTreeWidget*>(findWidget(argString(request, "object")));
    const QString text = argString(request, "text");
    if (!tree || text.isEmpty())
        return failure(QStringLiteral("tree / text required"));
    // Unlike selection, expansion matches column-0 text only.
    QTreeWidgetItem* item = findTreeItem(tree, text, false);
    if (!item)
        return failure(QStringLiteral("no tree item matching: ") + text);
    // "expanded" defaults to true. The reply reports the state the item ended up in.
    item->setExpanded(argBool(request, "expanded", true));
    QJsonObject answer = success();
    answer.insert(QStringLiteral("text"), item->text(0));
    answer.insert(QStringLiteral("expanded"), item->isExpanded());
    return answer;
}

namespace {

// "current": the tab is the bar's current one, the item or cell the view's current one, the menu
// entry the active one.
QJsonObject placeOnScreen(const QWidget* widget, const QRect& local, const QString& text, bool current)
{
    // Only the corner is mapped; width and height stay the same. For example, a local rect at
    // (10,20) sized 100×18 on a widget whose origin is at global (300,400) is reported as x 310, y
    // 420, w 100, h 18.
    const QPoint topLeft = widget->mapToGlobal(local.topLeft());
    QJsonObject answer = success();
    answer.insert(QStringLiteral("x"), topLeft.x());
    answer.insert(QStringLiteral("y"), topLeft.y());
    answer.insert(QStringLiteral("w"), local.width());
    answer.insert(QStringLiteral("h"), local.height());
    answer.insert(QStringLiteral("text"), text);
    answer.insert(QStringLiteral("current"), current);
    return answer;
}

QString withoutMnemonic(QString text)
{
    // Removes every '&', so "&File" compares as "File".
    return text.remove(QLatin1Char('&'));
}

// The place of the bar's tab that shows `text` (its mnemonic mark aside); empty when none does.
QJsonObject tabPlace(const QTabBar* bar, const QString& text)
{
    for (int i = 0; i < bar->count(); ++i) {
        // An exact comparison once mnemonic marks are ignored; the reported text still carries
        // them.
        if (withoutMnemonic(bar->tabText(i)) == text)
            return placeOnScreen(bar, bar->tabRect(i), bar->tabText(i), bar->currentIndex() == i);
    }
    return {};
}

} // namespace

QJsonObject UiTestServer::handleItemRect(const QJsonObject& request)
{
    const QString name = argString(request, "object");
    const QString text = argString(request, "text");
    // A tab of any shown tab bar, for bars that have no name of their own (a dock's).
    if (const QString tab = argString(request, "tab"); !tab.isEmpty()) {
        // Hidden bars are skipped. The first visible bar with a matching tab wins, in the order
        // findChildren returns them.
        for (QTabBar* bar : m_targetWindow ? m_targetWindow->findChildren<QTabBar*>() : QList<QTabBar*>()) {
            if (const QJsonObject place = bar->isVisible() ? tabPlace(bar, tab) : QJsonObject(); !place.isEmpty())
                return place;
        }
        return failure(QStringLiteral("no tab matching: ") + tab);
    }
    if (name.isEmpty()) {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return failure(QStringLiteral("no popup menu"));
        for (QAction* action : menu->actions()) {
            // Separators are skipped. The entry text is compared with mnemonic marks removed.
            if (!action->isSeparator() && withoutMnemonic(action->text()) == text)
                return placeOnScreen(menu, menu->actionGeometry(action), action->text(), menu->activeAction() == action);
        }
        return failure(QStringLiteral("no menu item: ") + text);
    }
    QWidget* widget = findWidget(name);
    if (!widget)
        return failure(QStringLiteral("widget not found: ") + name);
    auto* bar = qobject_cast<QTabBar*>(widget);
    if (auto* tabs = qobject_cast<QTabWidget*>(widget))
        bar = tabs->tabBar();
    if (bar) {
        const QJsonObject place = tabPlace(bar, text);
        return place.isEmpty() ? failure(QStringLiteral("no tab matching: ") + text) : place;
    }
    // A tree given no text fails this test and falls through to the cell lookup below, since a
    // QTreeWidget is also an item view.
    if (auto* tree = qobject_cast<QTreeWidget*>(widget); tree && !text.isEmpty()) {
        QTreeWidgetItem* item = findTreeItem(tree, text, false);
        if (!item)
            return failure(QStringLiteral("no tree item matching: ") + text);
        // Scrolling first puts the item inside the viewport. An empty rect afterwards means it
        // still is not shown, for example when a parent is collapsed.
        tree->scrollToItem(item, QAbstractItemView::EnsureVisible);
        const QRect shown = tree->visualItemRect(item);
        if (shown.isEmpty())
            return failure(QStringLiteral("tree item not shown: ") + item->text(0));
        // visualItemRect is relative to the viewport, so the mapping starts from the viewport and
        // not from the tree.
        return placeOnScreen(tree->viewport(), shown, item->text(0), tree->currentItem() == item);
    }
    auto* view = qobject_cast<QAbstractItemView*>(widget);
    if (!view || !view->model())
        return failure(QStringLiteral("no tabs, tree or item view: ") + name);
    // The index is taken under the root, so only top-level rows of the model can be reached.
    const QModelIndex index = view->model()->index(argInt(request, "row", -1), argInt(request, "col", -1));
    if (!index.isValid())
        return failure(QStringLiteral("no cell at %1,%2").arg(argInt(request, "row", -1)).arg(argInt(request, "col", -1)));
    view->scrollTo(index, QAbstractItemView::EnsureVisible);
    return placeOnScreen(view->viewport(), view->visualRect(index), index.data(Qt::DisplayRole).toString(),
                         view->currentIndex() == index);
}

// Rather than sending mouse events, this emits the widget's customContextMenuRequested signal, so
// it works only when the policy is Qt::CustomContextMenu. A missing widget, or one of another
// type, gets the final failure.
QJsonObject UiTestServer::handleContextMenu(const QJsonObject& request)
{
    const QString name = argString(request, "object");
    const QString text = argString(request, "text");
    QWidget* widget = findWidget(name);
    const QString notCustom = QStringLiteral("not Qt::CustomContextMenu: ") + name;
    if (auto* bar = qobject_cast<QTabBar*>(widget)) {
        if (bar->contextMenuPolicy() != Qt::CustomContextMenu)
            return failure(notCustom);
        for (int i = 0; i < bar->count(); ++i) {
            // Tabs match on a substring of their raw text, mnemonic marks included, unlike
            // tabPlace's exact match. An empty text matches the first tab.
            if (!bar->tabText(i).contains(text))
                continue;
            // The signal is queued so a menu opened by its handler does not block this reply.
            QMetaObject::invokeMethod(bar, "customContextMenuRequested", Qt::QueuedConnection,
                                      Q_ARG(QPoint, bar->tabRect(i).center()));
            QJsonObject answer = success();
            answer.insert(QStringLiteral("item"), bar->tabText(i));
            return answer;
        }
        return failure(QStringLiteral("no tab matching: ") + text);
    }
    if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
        if (text.isEmpty())
            return failure(QStringLiteral("text required"));
        if (tree->contextMenuPolicy() != Qt::CustomContextMenu)
            return failure(notCustom);
        QTreeWidgetItem* item = findTreeItem(tree, text, false);
        if (!item)
            return failure(QStringLiteral("no tree item matching: ") + text);
        tree->scrollToItem(item, QAbstractItemView::EnsureVisible);
        // The point is the centre of the item in viewport coordinates, after scrolling the item
        // into view.
        QMetaObject::invokeMethod(tree, "customContextMenuRequested", Qt::QueuedConnection,
                                  Q_ARG(QPoint, tree->visualItemRect(item).center()));
        QJsonObject answer = success();
        answer.insert(QStringLiteral("item"), item->text(0));
        return answer;
    }
    return failure(QStringLiteral("QTreeWidget not found: ") + name);
}

QJsonObject UiTestServer::handlePopupAction(const QJsonObject& request)
{
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return failure(QStringLiteral("no popup menu"));
    if (argBool(request, "close", false)) {
        menu->close();
        QJsonObject answer = success();
        answer.insert(QStringLiteral("closed"), true);
        return answer;
    }
    // With no action given, the handler only lists the enabled state, name and text of each entry
    // that is not a separator.
    const QString wanted = argString(request, "action");
    QJsonArray items;
    QAction* match = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        items.append(QJsonObject{{QStringLiteral("name"), action->objectName()},
                                 {QStringLiteral("text"), action->text()},
                                 {QStringLiteral("enabled"), action->isEnabled()}});
        // The first entry whose object name or raw text equals the wanted value wins; the text is
        // compared with its '&' marks.
        if (!match && !wanted.isEmpty() && (action->objectName() == wanted || action->text() == wanted))
            match = action;
    }
    if (wanted.isEmpty()) {
        QJsonObject answer = success();
        answer.insert(QStringLiteral("items"), items);
        return answer;
    }
    if (!match) {
        QJsonObject answer = failure(QStringLiteral("no menu item: ") + wanted);
        answer.insert(QStringLiteral("items"), items);
        return answer;
    }
    if (!match->isEnabled())
        return failure(QStringLiteral("menu item disabled: ") + wanted);
    // The menu is closed first and the action is triggered on a later pass of the event loop, with
    // the action as the timer's context, so the trigger is dropped if the action is deleted in
    // between.
    menu->close();
    QTimer::singleShot(0, match, [match] { match->activate(QAction::Trigger); });
    QJsonObject answer = success();
    answer.insert(QStringLiteral("triggered"), match->objectName());
    return answer;
}

} // namespace GUI::Testing
