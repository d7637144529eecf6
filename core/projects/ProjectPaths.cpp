/*
 * Converts between a project's stored paths and absolute ones, measured from the project file's
 * folder; only paths that stay inside that folder are stored relative.
 */
#include "core/projects/ProjectPaths.h"

#include <QDir>
#include <QFileInfo>

namespace Core::Models {

QString toProjectRelativePath(const QString& path, const QString& projectFile)
{
    if (path.isEmpty() || projectFile.isEmpty()) {
        return path;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString relative =
        QDir::cleanPath(QDir(QFileInfo(projectFile).absolutePath()).relativeFilePath(absolute));
    // A result that climbs out is stored absolute instead: with the project file in /p/proj,
    // /p/lib/x.dbc gives ../lib/x.dbc, so /p/lib/x.dbc is returned.
    if (relative == QLatin1String("..") || relative.startsWith(QLatin1String("../"))) {
        return QDir::cleanPath(absolute);
    }
    return relative;
}

QString resolveProjectPath(const QString& storedPath, const QString& projectFile)
{
    if (storedPath.isEmpty()) {
        return QString();
    }
    if (QFileInfo(storedPath).isRelative()) {
        return QDir::cleanPath(QDir(QFileInfo(projectFile).absolutePath()).absoluteFilePath(storedPath));
    }
    return QDir::cleanPath(QFileInfo(storedPath).absoluteFilePath());
}

} // namespace Core::Models
