#pragma once

class QWidget;

namespace GUI::MainWindow {

// The Help menu's own dialogs, each modal over the window, created on the stack and gone when it
// closes: the user guide ("Help") and the About dialog ("About").
void showHelpDialog(QWidget* window);
void showAboutDialog(QWidget* window);

} // namespace GUI::MainWindow
