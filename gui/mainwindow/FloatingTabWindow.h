#pragma once

#include "gui/dialogs/TarvoDialog.h"

#include <QPointer>

class QVBoxLayout;

namespace GUI::MainWindow {

// The top-level window that holds one page torn off the main window's tab bar. It never
// decides where the page goes: closing it in any way (its close button, Alt+F4, close())
// only emits dockRequested, and the tab manager takes the page back.
class FloatingTabWindow : public GUI::Dialogs::TarvoDialog {
    Q_OBJECT

public:
    // No parent: the window is a top-level window of its own that nothing else closes.
    FloatingTabWindow(QWidget* content, const QString& title);
    ~FloatingTabWindow() override;

    void setReturnToolTip(const QString& text);

    // Hands the page back as a hidden, parentless widget (null when it is gone or was taken).
    QWidget* takeContent();
    QWidget* content() const { return m_content; }

signals:
    void dockRequested(GUI::MainWindow::FloatingTabWindow* window);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

public slots:
    void reject() override;

private:
    QPointer<QWidget> m_content;
    QVBoxLayout* m_layout = nullptr;
};

} // namespace GUI::MainWindow
