#pragma once

#include <QString>

namespace Infrastructure::Cloud {

// The outcome of a cloud call, handed to every callback. Success exactly when code is "OK".
struct CloudError {
    QString code;
    QString message;
    QString traceId;

    bool isOk() const { return code == QLatin1String("OK"); }
};

// Codes the session produces or acts on; all others come from the service unchanged.
namespace CloudCodes {
inline const QString ok = QStringLiteral("OK");
inline const QString malformedAnswer = QStringLiteral("SYS-0000");
inline const QString requestFailed = QStringLiteral("SYS-0001");
inline const QString noSession = QStringLiteral("AUTH-1003");
inline const QString tokenExpired = QStringLiteral("AUTH-4011");
inline const QString staleBaseRevision = QStringLiteral("PROJECT-2003");
} // namespace CloudCodes

} // namespace Infrastructure::Cloud
