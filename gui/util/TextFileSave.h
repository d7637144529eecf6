#pragma once

#include <QString>

#include <functional>

class QTextStream;
class QWidget;

namespace GUI::Util {

// Writes a text file the user keeps through a temporary file beside it that replaces the old
// one only when every write went through: false (old file untouched, no partial file) when the
// file cannot be opened, a write fails or the rename fails. The stream writes in the locale's
// encoding with the platform's line ends and no byte order mark.
bool saveTextFile(const QString& path, const std::function<void(QTextStream&)>& write);

// The save-file chooser a page asks; tests put an answer of their own in its place. Returns the
// chosen path, or an empty text when the user cancelled.
using SaveFileChooser =
    std::function<QString(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter)>;
SaveFileChooser systemSaveFileChooser();

} // namespace GUI::Util
