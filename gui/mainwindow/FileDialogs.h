#pragma once

#include <QFileDialog>
#include <QString>
#include <QWidget>

#include <functional>

namespace GUI::MainWindow {

// The file choosers the window's commands ask; tests put answers of their own in their place.
// Each returns the chosen path, or an empty text when the user cancelled.
struct FileDialogs {
    using Chooser = std::function<QString(QWidget* parent, const QString& caption, const QString& suggested,
                                          const QString& filter)>;

    Chooser openFile = [](QWidget* parent, const QString& caption, const QString& suggested, const QString& filter) {
        return QFileDialog::getOpenFileName(parent, caption, suggested, filter);
    };
    Chooser saveFile = [](QWidget* parent, const QString& caption, const QString& suggested, const QString& filter) {
        return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
    };
};

} // namespace GUI::MainWindow
