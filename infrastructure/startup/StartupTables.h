#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Fixed tables that several parts of the program share, built before main in the order they
// stand here and never changed afterwards. Inline variables: every file that includes this
// header sees them built before its own static objects.
namespace Infrastructure::Startup {

// The theme the main window falls back to.
inline const QString defaultThemeName = QStringLiteral("light");

// Bit-rate choices of a CAN channel.
inline const QStringList canBitrateTexts{
    QStringLiteral("10 kbps"),  QStringLiteral("20 kbps"),  QStringLiteral("50 kbps"),
    QStringLiteral("100 kbps"), QStringLiteral("125 kbps"), QStringLiteral("250 kbps"),
    QStringLiteral("500 kbps"), QStringLiteral("800 kbps"), QStringLiteral("1 Mbps")};

// Baud-rate choices of a LIN channel.
inline const QStringList linBaudrateTexts{QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600"),
                                          QStringLiteral("10417"), QStringLiteral("19200")};

// Frame types of a CAN row in the transmit list; the classic ones are the first four.
inline const QStringList canFrameTypeTexts{
    QStringLiteral("Standard"),    QStringLiteral("Extended"),    QStringLiteral("Standard+RTR"),
    QStringLiteral("Extended+RTR"), QStringLiteral("Standard+FD"), QStringLiteral("Extended+FD"),
    QStringLiteral("Standard+FD+BRS"), QStringLiteral("Extended+FD+BRS")};
inline const QStringList classicCanFrameTypeTexts = canFrameTypeTexts.mid(0, 4);

// Frame kinds of a LIN row in the transmit list.
inline const QStringList linFrameKindTexts{QStringLiteral("Data"), QStringLiteral("Header only")};

// Paths of the cloud REST API, appended to the service's address; named after the calls that
// use them.
namespace CloudApiPaths {
inline const QString login = QStringLiteral("/api/v1/auth/login");
inline const QString logout = QStringLiteral("/api/v1/auth/logout");
inline const QString logoutAll = QStringLiteral("/api/v1/auth/logout-all");
inline const QString refresh = QStringLiteral("/api/v1/auth/refresh");
inline const QString registerAccount = QStringLiteral("/api/v1/auth/register");
inline const QString requestVerificationCode = QStringLiteral("/api/v1/auth/verification-codes");
inline const QString changePassword = QStringLiteral("/api/v1/auth/change-password");
inline const QString requestPasswordReset = QStringLiteral("/api/v1/auth/password-reset/request");
inline const QString confirmPasswordReset = QStringLiteral("/api/v1/auth/password-reset/confirm");
inline const QString profile = QStringLiteral("/api/v1/users/me");
inline const QString bindIdentity = QStringLiteral("/api/v1/users/me/identities");
inline const QString requestIdentityVerificationCode = QStringLiteral("/api/v1/users/me/identity-verification-codes");
inline const QString uploadCrashReport = QStringLiteral("/api/v1/crash-reports");
inline const QString sendFeedback = QStringLiteral("/api/v1/feedback");
inline const QString uploadUsageReport = QStringLiteral("/api/v1/usage-reports");
} // namespace CloudApiPaths

// Keys of the usage-statistics settings.
namespace UsageStatsKeys {
inline const QString consent = QStringLiteral("usageStats/consent");
inline const QString installId = QStringLiteral("usageStats/installId");
inline const QString lastUpload = QStringLiteral("usageStats/lastUpload");
} // namespace UsageStatsKeys

// Binds the stored cloud refresh token to this program: every secret the token store keeps is
// named with it. A changed value makes tokens stored with the old one unreadable, so it stays the
// same in every build that is to read another's tokens. Never used as a key.
inline const QByteArray refreshTokenEntropy = QByteArrayLiteral("TarvoStudio.refresh-token.2f8c41d07b9e35");

// The seed the simulated ECU sends for security access; the key it expects is derived from it.
inline const std::vector<std::uint8_t> simulatedEcuSecurityTable{0x5A, 0x3C, 0x96, 0xE1};

} // namespace Infrastructure::Startup
