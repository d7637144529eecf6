#include "gui/mainwindow/MainWindowHelp.h"

#include "gui/dialogs/AboutDialog.h"
#include "gui/dialogs/HelpDialog.h"
#include "gui/widgets/CustomTitleBar.h"

namespace GUI::MainWindow {

void connectHelpCommands(QWidget* window, GUI::Widgets::CustomTitleBar* titleBar)
{
    QObject::connect(titleBar, &GUI::Widgets::CustomTitleBar::menuActionTriggered, window,
                     [window](const QString& action) {
                         if (action == QLatin1String("Help")) {
                             GUI::Dialogs::HelpDialog dialog(window);
                             dialog.exec();
                         } else if (action == QLatin1String("About")) {
                             GUI::Dialogs::AboutDialog dialog(window);
                             dialog.exec();
                         }
                     });
}

} // namespace GUI::MainWindow
