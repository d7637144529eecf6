/*
 * Reads the application version through Qt and returns it as standard text.
 */
#include "core/export/ExportToolVersion.h"

#include <QCoreApplication>

namespace Core::Services {

std::string exportToolVersion()
{
    return QCoreApplication::applicationVersion().toStdString();
}

} // namespace Core::Services
