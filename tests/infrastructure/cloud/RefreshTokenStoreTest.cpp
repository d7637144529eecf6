/*
 * Tests the refresh token store, which keeps a token in QSettings under a protected key as a
 * Base64 blob from a token protector, migrates or removes an older plain-text key, and tells a
 * lost secret apart from one that cannot be read right now. Most tests use an in-memory protector
 * whose protect failure and unprotect answer are set per case. The last test uses the keychain
 * protector with the D-Bus session address pointing at a socket that does not exist. Each test
 * gets its own ini file in a temporary folder.
 */
#include "infrastructure/cloud/KeychainTokenProtector.h"
#include "infrastructure/cloud/RefreshTokenStore.h"
#include "support/CoreTestApp.h"
#include "support/InMemoryTokenProtector.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>

namespace {

using Infrastructure::Cloud::KeychainTokenProtector;
using Infrastructure::Cloud::RefreshTokenStore;

const QString kProtected = QStringLiteral("cloud/refreshTokenDpapiV1");
const QString kLegacy = QStringLiteral("cloud/refreshToken");

class RefreshTokenStoreTest : public ::testing::Test {
private:
    // Declared before settings, so it is built first and its path is ready when settings is
    // initialised.
    TestSupport::TemporaryFolder folder;

protected:
    QSettings settings{QString::fromStdString(folder.file("cloud.ini")), QSettings::IniFormat};
    TestSupport::InMemoryTokenProtector protector;
};

TEST_F(RefreshTokenStoreTest, SavedTokenLoadsBackAndReplacesTheLegacyKey)
{
    // Saving must remove the plain legacy key and must not write the token text into the protected
    // value.
    settings.setValue(kLegacy, "old plain token");
    RefreshTokenStore store(settings, protector);
    ASSERT_TRUE(store.save("rt-1"));
    EXPECT_FALSE(settings.contains(kLegacy));
    EXPECT_FALSE(settings.value(kProtected).toString().contains("rt-1"));

    // The flags start as true so the test proves that load clears them.
    bool migrated = true;
    bool discarded = true;
    EXPECT_EQ(store.load(&migrated, &discarded), "rt-1");
    EXPECT_FALSE(migrated);
    EXPECT_FALSE(discarded);

    // A new token drops the secret of the old one.
    ASSERT_TRUE(store.save("rt-2"));
    // After the second save the protector holds exactly one secret, so the old secret was dropped.
    EXPECT_EQ(protector.storedSecrets(), 1);
    EXPECT_EQ(store.load(), "rt-2");

    // Saving an empty token removes both the settings key and the secret.
    ASSERT_TRUE(store.save(QString()));
    EXPECT_FALSE(settings.contains(kProtected));
    EXPECT_EQ(protector.storedSecrets(), 0);
}

TEST_F(RefreshTokenStoreTest, LoadHandlesEveryStoredForm)
{
    // A legacy token is migrated into the protected key and its plain key removed; an empty legacy
    // value is just removed; if the legacy token cannot be protected, it is discarded rather than
    // left in plain text; a protected value that is not valid Base64, or whose blob the protector
    // does not know, is discarded and its key removed.
    struct Case {
        const char* name;
        QVariant legacy;
        QVariant protectedValue;
        bool protectFails;
        QString token;
        bool migrated;
        bool discarded;
        bool legacyLeft;
        bool protectedLeft;
    } cases[] = {
        {"nothing stored", {}, {}, false, "", false, false, false, false},
        {"legacy only", "legacy-rt", {}, false, "legacy-rt", true, false, false, true},
        {"empty legacy", "", {}, false, "", false, false, false, false},
        {"legacy without a protector", "legacy-rt", {}, true, "", false, true, false, false},
        {"not Base64 of a blob", {}, "@@not base64@@", false, "", false, true, false, false},
        {"blob of another user", {}, QString::fromLatin1(QByteArray("mem:99").toBase64()), false, "", false, true,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.clear();
        if (c.legacy.isValid()) {
            settings.setValue(kLegacy, c.legacy);
        }
        if (c.protectedValue.isValid()) {
            settings.setValue(kProtected, c.protectedValue);
        }
        // The protector is shared across cases, so its failure switch is reset on every pass.
        protector.failProtect = c.protectFails;
        bool migrated = false;
        bool discarded = false;
        RefreshTokenStore store(settings, protector);
        EXPECT_EQ(store.load(&migrated, &discarded), c.token);
        EXPECT_EQ(migrated, c.migrated);
        EXPECT_EQ(discarded, c.discarded);
        EXPECT_EQ(settings.contains(kLegacy), c.legacyLeft);
        EXPECT_EQ(settings.contains(kProtected), c.protectedLeft);
    }
}

// Only a secret that is gone for good discards the stored token; a store that cannot answer now
// (no back-end yet, locked, slow, any other failure) keeps it for the next attempt.
TEST_F(RefreshTokenStoreTest, OnlyAMissingSecretDiscardsTheStoredToken)
{
    using Unprotect = Infrastructure::Cloud::TokenProtector::Unprotect;
    // NotFound and Malformed mean the secret is gone for good and the token is discarded; every
    // other failure marks it unavailable and keeps the key.
    const struct {
        const char* name;
        Unprotect answer;
        bool discarded;
    } cases[] = {
        {"not found", Unprotect::NotFound, true},
        {"malformed name", Unprotect::Malformed, true},
        {"no back-end", Unprotect::NoBackend, false},
        {"access denied", Unprotect::AccessDenied, false},
        {"time-out", Unprotect::TimedOut, false},
        {"other", Unprotect::Failed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.clear();
        protector.unprotectAnswer = Unprotect::Ok;
        RefreshTokenStore store(settings, protector);
        ASSERT_TRUE(store.save("rt-kept"));
        protector.unprotectAnswer = c.answer;
        bool discarded = false;
        bool unavailable = false;
        // load returns empty in both cases; only the discarded and unavailable flags tell them
        // apart.
        EXPECT_TRUE(store.load(nullptr, &discarded, &unavailable).isEmpty());
        EXPECT_EQ(discarded, c.discarded);
        EXPECT_EQ(unavailable, !c.discarded);
        EXPECT_EQ(settings.contains(kProtected), !c.discarded);
        EXPECT_EQ(store.hasStoredToken(), !c.discarded);
        // The store answers again: a kept token is read as it was.
        protector.unprotectAnswer = Unprotect::Ok;
        EXPECT_EQ(store.load(), c.discarded ? QString() : QStringLiteral("rt-kept"));
    }
}

TEST_F(RefreshTokenStoreTest, BothKeysUseTheProtectedValueAndClearRemovesThem)
{
    RefreshTokenStore store(settings, protector);
    ASSERT_TRUE(store.save("rt-new"));
    // The legacy key is added after saving; load prefers the protected value and leaves the legacy
    // key in place until clear.
    settings.setValue(kLegacy, "rt-legacy");
    EXPECT_EQ(store.load(), "rt-new");
    EXPECT_TRUE(settings.contains(kLegacy));

    store.clear();
    EXPECT_FALSE(settings.contains(kLegacy));
    EXPECT_FALSE(settings.contains(kProtected));
    EXPECT_EQ(protector.storedSecrets(), 0);
    // A second clear with nothing stored is run as well; the test only requires it to return.
    store.clear();
}

TEST_F(RefreshTokenStoreTest, FailedProtectionStoresNothing)
{
    protector.failProtect = true;
    RefreshTokenStore store(settings, protector);
    EXPECT_FALSE(store.save("rt-secret"));
    // Flushing to disk lets the raw file check below see what would persist.
    settings.sync();
    EXPECT_FALSE(settings.contains(kProtected));
    QFile file(settings.fileName());
    // If no file was written at all, there is nothing to search.
    if (file.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(file.readAll().contains("rt-secret"));
    }
}

// Without a Secret Service the keychain protector fails rather than storing anything weaker.
TEST_F(RefreshTokenStoreTest, KeychainWithoutSecretServiceReportsFailure)
{
    // Creates the Qt core application instance the keychain protector is run under.
    TestSupport::coreApp();
    // Points the session bus at a path that does not exist, so no Secret Service can be reached.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvo-test-bus");
    KeychainTokenProtector keychain(QStringLiteral("TarvoStudioTest"), 3000);
    QByteArray blob;
    EXPECT_FALSE(keychain.protect("rt-secret", &blob));
    EXPECT_TRUE(blob.isEmpty());
    using Unprotect = Infrastructure::Cloud::TokenProtector::Unprotect;
    QByteArray plain;
    // No store to ask is no verdict on the token; a name that is not ours is.
    const Unprotect unread = keychain.unprotect("kc1:00112233445566778899aabbccddeeff", &plain);
    EXPECT_NE(unread, Unprotect::Ok);
    EXPECT_NE(unread, Unprotect::NotFound);
    // A name shaped like a path is rejected as Malformed.
    EXPECT_EQ(keychain.unprotect("kc1:../../etc", &plain), Unprotect::Malformed);

    // Built on this protector, the store saves nothing and writes no protected key.
    RefreshTokenStore store(settings, keychain);
    EXPECT_FALSE(store.save("rt-secret"));
    EXPECT_FALSE(settings.contains(kProtected));
}

} // namespace
