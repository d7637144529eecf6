/*
 * Shared fixture for the cloud session tests: one FakeCloudService for the whole process, created
 * on the first suite set-up and reset before each test. SetUp names a settings file in the test's
 * temporary folder through an environment variable, and storedProtectedToken reads the saved
 * refresh token back from that file. Every session made by makeSession in one test shares one
 * token protector. A token protected by one session can therefore be unprotected by the next, as
 * the restart tests need.
 */
#pragma once

#include "infrastructure/cloud/CloudSession.h"
#include "infrastructure/network/HttpClient.h"
#include "support/CoreTestApp.h"
#include "support/FakeCloudService.h"
#include "support/InMemoryTokenProtector.h"
#include "support/QtPrinters.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSettings>

#include <memory>
#include <optional>

namespace CloudTesting {

using Infrastructure::Cloud::CloudError;
using Infrastructure::Cloud::CloudSession;

// One stand-in service for the test program, reset before every test; settings in a file of the
// test's own and an in-memory token protector that outlives the sessions of one test.
class CloudSessionFixture : public ::testing::Test {
protected:
    // Runs once per suite; the service is created only by the first suite and never deleted, so
    // every suite shares it.
    static void SetUpTestSuite()
    {
        TestSupport::coreApp();
        if (!s_service) {
            s_service = new TestSupport::FakeCloudService();
        }
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_service->isRunning()) << "the stand-in cloud service did not start";
        s_service->control(QStringLiteral("reset"));
        m_settingsFile = QString::fromStdString(m_folder.file("cloud.ini"));
        // Set before any session exists, so makeSession must only be called after SetUp.
        qputenv("TARVO_CLOUD_SETTINGS_FILE", m_settingsFile.toUtf8());
        m_protector = std::make_shared<TestSupport::InMemoryTokenProtector>();
    }

    // Unset so a later test cannot pick up this test's settings file.
    void TearDown() override { qunsetenv("TARVO_CLOUD_SETTINGS_FILE"); }

    TestSupport::FakeCloudService& service() { return *s_service; }

    std::unique_ptr<CloudSession> makeSession(const QString& baseUrl = QString())
    {
        // An empty baseUrl means the running service; a test passes another address to get an
        // unreachable one.
        return std::make_unique<CloudSession>(baseUrl.isEmpty() ? s_service->baseUrl() : baseUrl, m_protector);
    }

    // Runs the event loop until the callback has been called; its error, or nothing on time-out.
    template <typename Start>
    static std::optional<CloudError> await(Start start, int limitMs = 20000)
    {
        std::optional<CloudError> result;
        start([&result](const CloudError& error) { result = error; });
        TestSupport::processEventsUntil([&] { return result.has_value(); }, limitMs);
        return result;
    }

    static std::optional<CloudError> signIn(CloudSession& session)
    {
        return await([&](auto done) {
            session.login(QStringLiteral("alice@example.com"), QStringLiteral("correct horse"), done);
        });
    }

    QString storedProtectedToken() const
    {
        QSettings settings(m_settingsFile, QSettings::IniFormat);
        // An empty string means no token is saved under this key.
        return settings.value(QStringLiteral("cloud/refreshTokenDpapiV1")).toString();
    }

    TestSupport::TemporaryFolder m_folder;
    QString m_settingsFile;
    std::shared_ptr<TestSupport::InMemoryTokenProtector> m_protector;

private:
    static inline TestSupport::FakeCloudService* s_service = nullptr;
};

} // namespace CloudTesting
