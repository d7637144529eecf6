#pragma once

#include <QSettings>
#include <QString>

#include <memory>

namespace Infrastructure::Config {

// The user's own settings: the platform's per-user store under the organisation and program names.
// Every part of the program reads and writes the same store through these.
inline QString userSettingsOrganization()
{
    return QStringLiteral("Tarvo");
}

inline QString userSettingsApplication()
{
    return QStringLiteral("TarvoStudio");
}

inline QSettings userSettings()
{
    return QSettings(userSettingsOrganization(), userSettingsApplication());
}

inline std::unique_ptr<QSettings> openUserSettings()
{
    return std::make_unique<QSettings>(userSettingsOrganization(), userSettingsApplication());
}

} // namespace Infrastructure::Config
