#pragma once

class QWidget;

namespace GUI::Widgets {
class CustomTitleBar;
}

namespace GUI::MainWindow {

// The Help menu's own dialogs: "Help" opens the user guide and "About" the About dialog, each
// modal over the window, created on the stack and gone when it closes.
void connectHelpCommands(QWidget* window, GUI::Widgets::CustomTitleBar* titleBar);

} // namespace GUI::MainWindow
