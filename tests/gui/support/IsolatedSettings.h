#pragma once

#include "support/TemporaryFolder.h"

#include <QSettings>
#include <QString>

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

} // namespace TestSupport
