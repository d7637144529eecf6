/*
 * Each function builds its dialog parented to the given window and blocks in exec until the user
 * closes it, returning nothing.
 */
#include "gui/mainwindow/MainWindowHelp.h"

#include "gui/dialogs/AboutDialog.h"
#include "gui/dialogs/HelpDialog.h"

namespace GUI::MainWindow {

void showHelpDialog(QWidget* window)
{
    GUI::Dialogs::HelpDialog dialog(window);
    dialog.exec();
}

void showAboutDialog(QWidget* window)
{
    GUI::Dialogs::AboutDialog dialog(window);
    dialog.exec();
}

} // namespace GUI::MainWindow
