#include "gui/mainwindow/FloatingTabWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace GUI::MainWindow {

FloatingTabWindow::FloatingTabWindow(QWidget* content, const QString& title)
    : GUI::Dialogs::TarvoDialog(nullptr), m_content(content)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(title);
    setWindowIcon(QApplication::windowIcon());
    enableMinimizeMaximize();
    // The tab manager places the window itself (under the cursor or where it was last).
    centerOnFirstShow = false;
    setSizeGripEnabled(false);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    if (content) {
        m_layout->addWidget(content);
        content->show();
    }
}

FloatingTabWindow::~FloatingTabWindow() = default;

void FloatingTabWindow::setReturnToolTip(const QString& text)
{
    if (auto* close = findChild<QToolButton*>(QStringLiteral("tarvoDialogClose")))
        close->setToolTip(text);
}

QWidget* FloatingTabWindow::takeContent()
{
    QWidget* page = m_content;
    if (page) {
        m_layout->removeWidget(page);
        page->setParent(nullptr);
    }
    m_content = nullptr;
    return page;
}

void FloatingTabWindow::reject()
{
    emit dockRequested(this);
}

void FloatingTabWindow::closeEvent(QCloseEvent* event)
{
    emit dockRequested(this);
    event->accept();
}

void FloatingTabWindow::keyPressEvent(QKeyEvent* event)
{
    // Plain widget handling: Esc must not close the window, Enter presses no default button.
    QWidget::keyPressEvent(event);
}

void FloatingTabWindow::changeEvent(QEvent* event)
{
    GUI::Dialogs::TarvoDialog::changeEvent(event);
    if (event->type() != QEvent::LanguageChange || !m_content)
        return;
    // Every widget of the page sets its texts again on this event; guarded pointers, because a
    // widget may delete others while it does.
    QList<QPointer<QWidget>> widgets{m_content.data()};
    for (QWidget* child : m_content->findChildren<QWidget*>())
        widgets.append(child);
    for (const QPointer<QWidget>& widget : widgets) {
        if (widget) {
            QEvent languageChange(QEvent::LanguageChange);
            QCoreApplication::sendEvent(widget, &languageChange);
        }
    }
}

} // namespace GUI::MainWindow
