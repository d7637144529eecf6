#pragma once

#include "support/TemporaryFolder.h"

#include <QSettings>
#include <QString>

#include <cstdlib>

namespace TestSupport {

// Points the user's Qt settings of this process at a fresh temporary folder for as long as
// the object lives, so a test never reads or writes the settings of the person running it,
// nor those of another test process.
class IsolatedSettings {
public:
    IsolatedSettings()
    {
        const QString path = QString::fromStdString(m_folder.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
    }
    IsolatedSettings(const IsolatedSettings&) = delete;
    IsolatedSettings& operator=(const IsolatedSettings&) = delete;

    // The settings the program reads and writes.
    static QSettings user() { return QSettings(QStringLiteral("Tarvo"), QStringLiteral("TarvoStudio")); }

    const std::string& path() const { return m_folder.path(); }

private:
    TemporaryFolder m_folder;
};

// Points the application-data folder (where the project manager keeps its recent list) at one
// fresh temporary folder for the rest of the process; call before the first use of the manager.
inline void isolateApplicationData()
{
    static TemporaryFolder folder;
    static const bool done = [] { return ::setenv("APPDATA", folder.path().c_str(), 1) == 0; }();
    (void)done;
}

} // namespace TestSupport
