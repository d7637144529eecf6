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
inline const QString projectNotFound = QStringLiteral("PROJECT-2004");
} // namespace CloudCodes

// What to tell the user of a failed call: the service's own words when it answered with some,
// else `fallback` (a translated sentence of the caller's). The texts the session makes up itself,
// for no readable answer or no session, are not in the user's language: `fallback` replaces
// them, and a failed connection's reason from the network follows it.
inline QString failureText(const CloudError& error, const QString& fallback)
{
    if (error.message.isEmpty() || error.code == CloudCodes::malformedAnswer || error.code == CloudCodes::noSession) {
        return fallback;
    }
    if (error.code == CloudCodes::requestFailed) {
        return fallback + QStringLiteral("\n\n") + error.message;
    }
    return error.message;
}

} // namespace Infrastructure::Cloud
