/*
 * Saves text through QSaveFile, so a failed save leaves the old file in place, and supplies the
 * system file dialog as the default chooser of a save path.
 */
#include "gui/util/TextFileSave.h"

#include <QFileDialog>
#include <QSaveFile>
#include <QTextStream>

namespace GUI::Util {

bool saveTextFile(const QString& path, const std::function<void(QTextStream&)>& write)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    write(out);
    out.flush();
    // A stream error means a write was lost; cancelWriting discards the temporary file, so commit
    // never replaces the old one.
    if (out.status() != QTextStream::Ok) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

SaveFileChooser systemSaveFileChooser()
{
    return [](QWidget* parent, const QString& caption, const QString& suggested, const QString& filter) {
        return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
    };
}

} // namespace GUI::Util
