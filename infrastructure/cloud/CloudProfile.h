#pragma once

#include <QString>
#include <QtGlobal>

namespace Infrastructure::Cloud {

// The signed-in user's profile as the service's "users/me" answer gives it.
struct CloudProfile {
    qint64 id = 0;
    QString email;
    QString phone;
    QString displayName;
    bool emailVerified = false;
    bool phoneVerified = false;
    QString status;
};

} // namespace Infrastructure::Cloud
