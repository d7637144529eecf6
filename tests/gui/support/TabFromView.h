#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>

namespace TestSupport {

// The widget that has the keyboard after Tab in the view's last cell (Shift+Tab in its first),
// with the view's window shown and active. A view that keeps the keyboard wraps round its cells.
inline QWidget* focusAfterTabFromView(QAbstractItemView* view, bool back = false)
{
    QWidget* window = view->window();
    window->show();
    QApplication::setActiveWindow(window);
    view->setFocus();
    const QAbstractItemModel* model = view->model();
    view->setCurrentIndex(back ? model->index(0, 0) : model->index(model->rowCount() - 1, model->columnCount() - 1));
    if (back)
        QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    else
        QTest::keyClick(view, Qt::Key_Tab);
    return QApplication::focusWidget();
}

} // namespace TestSupport
