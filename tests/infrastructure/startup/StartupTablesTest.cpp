/*
 * Pins the startup module's fixed tables to exact values. These are the choice texts for CAN
 * bitrates, LIN baud rates and frame kinds, the default theme name, the cloud API paths, the
 * usage-statistics setting keys and the length of the simulated ECU table. Each test loops over a
 * table of cases, so any changed entry fails on its own line.
 */
#include "infrastructure/startup/StartupTables.h"

#include <gtest/gtest.h>

using namespace Infrastructure::Startup;

TEST(StartupTables, ChoiceTexts)
{
    struct Case {
        const char* name;
        // A reference binds the case to the table object itself, while expected is a value list
        // written out here.
        const QStringList& texts;
        QStringList expected;
    };
    const Case cases[] = {
        {"canBitrateTexts", canBitrateTexts,
         {"10 kbps", "20 kbps", "50 kbps", "100 kbps", "125 kbps", "250 kbps", "500 kbps", "800 kbps", "1 Mbps"}},
        {"linBaudrateTexts", linBaudrateTexts, {"2400", "4800", "9600", "10417", "19200"}},
        {"canFrameTypeTexts", canFrameTypeTexts,
         {"Standard", "Extended", "Standard+RTR", "Extended+RTR", "Standard+FD", "Extended+FD", "Standard+FD+BRS",
          "Extended+FD+BRS"}},
        {"classicCanFrameTypeTexts", classicCanFrameTypeTexts, {"Standard", "Extended", "Standard+RTR", "Extended+RTR"}},
        {"linFrameKindTexts", linFrameKindTexts, {"Data", "Header only"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.texts, c.expected) << c.name;
    EXPECT_EQ(defaultThemeName, "light");
}

TEST(StartupTables, CloudPathsAndSettingKeys)
{
    struct Case {
        // Refers to the path or key constant itself, while expected is Latin-1 text converted only
        // at comparison time.
        const QString& value;
        const char* expected;
    };
    const Case cases[] = {
        {CloudApiPaths::login, "/api/v1/auth/login"},
        {CloudApiPaths::logout, "/api/v1/auth/logout"},
        {CloudApiPaths::logoutAll, "/api/v1/auth/logout-all"},
        {CloudApiPaths::refresh, "/api/v1/auth/refresh"},
        {CloudApiPaths::registerAccount, "/api/v1/auth/register"},
        {CloudApiPaths::requestVerificationCode, "/api/v1/auth/verification-codes"},
        {CloudApiPaths::changePassword, "/api/v1/auth/change-password"},
        {CloudApiPaths::requestPasswordReset, "/api/v1/auth/password-reset/request"},
        {CloudApiPaths::confirmPasswordReset, "/api/v1/auth/password-reset/confirm"},
        {CloudApiPaths::profile, "/api/v1/users/me"},
        {CloudApiPaths::bindIdentity, "/api/v1/users/me/identities"},
        {CloudApiPaths::requestIdentityVerificationCode, "/api/v1/users/me/identity-verification-codes"},
        {CloudApiPaths::uploadCrashReport, "/api/v1/crash-reports"},
        {CloudApiPaths::sendFeedback, "/api/v1/feedback"},
        {CloudApiPaths::uploadUsageReport, "/api/v1/usage-reports"},
        {UsageStatsKeys::consent, "usageStats/consent"},
        {UsageStatsKeys::installId, "usageStats/installId"},
        {UsageStatsKeys::lastUpload, "usageStats/lastUpload"},
    };
    // No label is streamed here: gtest prints both strings on failure, and every expected text in
    // the table is distinct, which is enough to identify the case.
    for (const Case& c : cases)
        EXPECT_EQ(c.value, QString::fromLatin1(c.expected));
}

TEST(StartupTables, SimulatedEcuSeedHasFourBytes)
{
    // Only the entry count is pinned, not the values.
    EXPECT_EQ(simulatedEcuSecurityTable.size(), 4u);
}
