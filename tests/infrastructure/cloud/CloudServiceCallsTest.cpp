/*
 * Checks CloudSession's outgoing requests and account state against the shared FakeCloudService
 * from CloudSessionFixture. A table of cases pairs each session call with the expected HTTP
 * method, path, body keys and presence of an Authorization header. The first test replays every
 * row on a fresh session, clears what sign-in sent and compares the first recorded request with
 * the row. The second test walks one session through a failed sign-in, a successful sign-in,
 * identity binding, a password change and sign-outs, counting the session's signals. The third
 * checks that an upload with a mismatched base revision returns the service's own code and
 * message.
 */
#include "CloudSessionFixture.h"

#include <QJsonDocument>
#include <QSignalSpy>

namespace {

using CloudTesting::CloudError;
using CloudTesting::CloudSession;
using Infrastructure::Network::HttpResponse;

using Done = std::function<void()>;

// One row of the request table: name is used only as the trace label, and signedIn says whether to
// sign in before the call. call starts the operation and must call the Done it is handed. The
// remaining fields are what the first recorded request must show.
struct CallCase {
    const char* name;
    bool signedIn;
    std::function<void(CloudSession&, Done)> call;
    const char* method;
    const char* path;
    // Compared as an ordered list, so each row writes its keys in alphabetical order and relies on
    // the service reporting them in that order; an empty list means no body keys were recorded.
    QStringList bodyKeys;
    // The paired rows differ only in sign-in state or a flag (login, crash report, feedback), so
    // they show when the session attaches its bearer. A signed-in login still sends one, and the
    // usage report is sent signed in yet expects none.
    bool authorization;
};


std::vector<CallCase> callCases()
{
    // Adapters that turn a Done into each callback shape the session takes: error only, error plus
    // JSON data, or error plus raw response. The outcome is ignored because only the recorded
    // request is checked.
    auto err = [](Done done) { return [done](const CloudError&) { done(); }; };
    auto json = [](Done done) { return [done](const CloudError&, const QJsonValue&) { done(); }; };
    auto raw = [](Done done) { return [done](const CloudError&, const HttpResponse&) { done(); }; };
    // Shared by the signed-in and signed-out crash report rows; its single key reportId is what
    // both rows expect in bodyKeys.
    const QByteArray crash = R"({"reportId":"r1"})";
    return {
        {"login", true, [=](CloudSession& s, Done d) { s.login("alice@example.com", "pw", err(d)); }, "POST",
         "/api/v1/auth/login", {"identifier", "password"}, true},
        {"login signed out", false, [=](CloudSession& s, Done d) { s.login("alice@example.com", "pw", err(d)); },
         "POST", "/api/v1/auth/login", {"identifier", "password"}, false},
        {"register", false,
         [=](CloudSession& s, Done d) { s.registerAccount("EMAIL", "bob@example.com", "123456", "pw", "Bob", err(d)); },
         "POST", "/api/v1/auth/register", {"displayName", "identifier", "identityType", "password", "verificationCode"},
         false},
        {"verification code", false, [=](CloudSession& s, Done d) { s.requestVerificationCode("PHONE", "+100", err(d)); },
         "POST", "/api/v1/auth/verification-codes", {"identifier", "identityType"}, false},
        {"password reset request", false,
         [=](CloudSession& s, Done d) { s.requestPasswordReset("EMAIL", "alice@example.com", err(d)); }, "POST",
         "/api/v1/auth/password-reset/request", {"identifier", "identityType"}, false},
        {"password reset confirm", false,
         [=](CloudSession& s, Done d) { s.confirmPasswordReset("PHONE", "+100", "", "123456", "new", err(d)); }, "POST",
         "/api/v1/auth/password-reset/confirm",
         {"identifier", "identityType", "newPassword", "resetToken", "verificationCode"}, false},
        {"refresh", true, [=](CloudSession& s, Done d) { s.refresh(err(d)); }, "POST", "/api/v1/auth/refresh",
         {"refreshToken"}, true},
        {"logout", true, [=](CloudSession& s, Done d) { s.logout(); d(); }, "POST", "/api/v1/auth/logout",
         {"refreshToken"}, true},
        {"logout all", true, [=](CloudSession& s, Done d) { s.logoutAll(err(d)); }, "POST", "/api/v1/auth/logout-all",
         {}, true},
        {"change password", true, [=](CloudSession& s, Done d) { s.changePassword("correct horse", "new", err(d)); },
         "POST", "/api/v1/auth/change-password", {"currentPassword", "newPassword"}, true},
        {"profile", true, [=](CloudSession& s, Done d) { s.fetchProfile(err(d)); }, "GET", "/api/v1/users/me", {},
         true},
        {"bind identity", true,
         [=](CloudSession& s, Done d) { s.bindIdentity("PHONE", "+100", "123456", "correct horse", err(d)); }, "POST",
         "/api/v1/users/me/identities", {"currentPassword", "identifier", "identityType", "verificationCode"}, true},
        {"identity verification code", true,
         [=](CloudSession& s, Done d) { s.requestIdentityVerificationCode("PHONE", "+100", "correct horse", err(d)); },
         "POST", "/api/v1/users/me/identity-verification-codes", {"currentPassword", "identifier", "identityType"},
         true},
        {"crash report signed in", true, [=](CloudSession& s, Done d) { s.uploadCrashReport(crash, err(d)); }, "POST",
         "/api/v1/crash-reports", {"reportId"}, true},
        {"crash report signed out", false, [=](CloudSession& s, Done d) { s.uploadCrashReport(crash, err(d)); },
         "POST", "/api/v1/crash-reports", {"reportId"}, false},
        {"feedback with account", true, [=](CloudSession& s, Done d) { s.sendFeedback("{\"text\":\"hi\"}", true, err(d)); },
         "POST", "/api/v1/feedback", {"text"}, true},
        {"feedback without account", true,
         [=](CloudSession& s, Done d) { s.sendFeedback("{\"text\":\"hi\"}", false, err(d)); }, "POST",
         "/api/v1/feedback", {"text"}, false},
        {"usage report", true, [=](CloudSession& s, Done d) { s.uploadUsageReport("{\"schema\":1}", err(d)); }, "POST",
         "/api/v1/usage-reports", {"schema"}, false},
        {"project list", true, [=](CloudSession& s, Done d) { s.getJson("/api/v1/projects", json(d)); }, "GET",
         "/api/v1/projects", {}, true},
        {"project usage", true, [=](CloudSession& s, Done d) { s.getJson("/api/v1/projects/usage", json(d)); }, "GET",
         "/api/v1/projects/usage", {}, true},
        {"create project", true,
         [=](CloudSession& s, Done d) {
             s.postJson("/api/v1/projects", R"({"clientProjectId":"c","name":"n"})", json(d));
         },
         "POST", "/api/v1/projects", {"clientProjectId", "name"}, true},
        {"upload revision", true,
         [=](CloudSession& s, Done d) { s.putRaw("/api/v1/projects/1/revisions", "PK", {}, raw(d)); }, "PUT",
         "/api/v1/projects/1/revisions", {}, true},
        {"download revision", true,
         [=](CloudSession& s, Done d) { s.getRaw("/api/v1/projects/1/revisions/latest", {}, raw(d)); }, "GET",
         "/api/v1/projects/1/revisions/latest", {}, true},
        {"rename project", true, [=](CloudSession& s, Done d) { s.patchJson("/api/v1/projects/1", R"({"name":"x"})", json(d)); },
         "PATCH", "/api/v1/projects/1", {"name"}, true},
        {"delete project", true, [=](CloudSession& s, Done d) { s.deleteJson("/api/v1/projects/1", json(d)); },
         "DELETE", "/api/v1/projects/1", {}, true},
        {"credits", true, [=](CloudSession& s, Done d) { s.getJson("/api/v1/ai/credits", json(d)); }, "GET",
         "/api/v1/ai/credits", {}, true},
    };
}

// Empty subclass so these tests get their own suite name while sharing the fixture's service,
// session factory and await helpers.
class CloudServiceCallsTest : public CloudTesting::CloudSessionFixture {};

TEST_F(CloudServiceCallsTest, EveryCallSendsItsMethodPathBodyAndAuthorization)
{
    for (const CallCase& c : callCases()) {
        SCOPED_TRACE(c.name);
        // Reset per row because SetUp runs once for the whole loop, and an earlier row may have
        // changed the password or logged out on the service.
        service().control("reset");
        // A new session per row, so a bearer left over from the previous row cannot decide the
        // Authorization check.
        auto session = makeSession();
        if (c.signedIn) {
            ASSERT_TRUE(signIn(*session)->isOk());
        }
        // Drops the login and profile requests signIn produced, so they cannot be taken for the
        // call under test.
        service().control("clear-requests");
        bool done = false;
        c.call(*session, [&done] { done = true; });
        // Waits for both the callback and at least one recorded request. The logout row calls Done
        // at once because logout takes no callback, so for it only the recorded request ends the
        // wait.
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return done && !service().requests().isEmpty(); }));
        // The first request is the call's own (a sign-in goes on to fetch the profile).
        const QJsonObject request = service().requests().first().toObject();
        EXPECT_EQ(request.value("method").toString(), QString::fromUtf8(c.method));
        EXPECT_EQ(request.value("path").toString(), QString::fromUtf8(c.path));
        QStringList keys;
        // A request without bodyKeys gives an empty array here, which matches the rows that expect
        // no body.
        for (const QJsonValue& key : request.value("bodyKeys").toArray()) {
            keys << key.toString();
        }
        EXPECT_EQ(keys, c.bodyKeys);
        // Only the header's presence is compared, not its token.
        EXPECT_EQ(request.value("headers").toObject().contains("Authorization"), c.authorization);
    }
}

TEST_F(CloudServiceCallsTest, AccountOperationsChangeTheSessionAsTheServiceAnswers)
{
    auto session = makeSession();
    QSignalSpy loggedIn(session.get(), &CloudSession::loggedIn);
    QSignalSpy loggedOut(session.get(), &CloudSession::loggedOut);
    QSignalSpy authError(session.get(), &CloudSession::authError);

    // await yields an empty optional on time-out, so each dereference below also relies on the
    // callback having run. A wrong password must fail without starting a session.
    const auto wrong = await([&](auto done) { session->login("alice@example.com", "wrong", done); });
    EXPECT_EQ(wrong->code, "AUTH-1001");
    EXPECT_FALSE(wrong->traceId.isEmpty());
    EXPECT_EQ(authError.count(), 1);
    EXPECT_FALSE(session->isLoggedIn());

    ASSERT_TRUE(signIn(*session)->isOk());
    EXPECT_EQ(loggedIn.count(), 1);

    // Binding is expected to emit loggedIn again with a refreshed profile, which is how the new
    // phone number reaches profile().
    const auto bound = await([&](auto done) { session->bindIdentity("PHONE", "+4912345", "123456", "correct horse", done); });
    EXPECT_TRUE(bound->isOk());
    EXPECT_EQ(loggedIn.count(), 2);
    EXPECT_EQ(session->profile().phone, "+4912345");

    // A password change ends the session locally: loggedOut fires and the protected refresh token
    // is removed from the settings file.
    const auto changed = await([&](auto done) { session->changePassword("correct horse", "battery staple", done); });
    EXPECT_TRUE(changed->isOk());
    EXPECT_EQ(loggedOut.count(), 1);
    EXPECT_FALSE(session->isLoggedIn());
    EXPECT_TRUE(storedProtectedToken().isEmpty());

    // Signing in with the new password shows the change took effect on the service before
    // logoutAll is tried.
    const auto again = await([&](auto done) { session->login("alice@example.com", "battery staple", done); });
    EXPECT_TRUE(again->isOk());
    const auto all = await([&](auto done) { session->logoutAll(done); });
    EXPECT_TRUE(all->isOk());
    EXPECT_EQ(loggedOut.count(), 2);

    // Sign-out does not wait for the service: an unreachable one leaves only a warning.
    ASSERT_TRUE(await([&](auto done) { session->login("alice@example.com", "battery staple", done); })->isOk());
    // With the connection dropped, logout must still clear the session and emit loggedOut
    // synchronously, since the checks follow without running the event loop.
    service().set({{"dropConnection", true}});
    session->logout();
    EXPECT_FALSE(session->isLoggedIn());
    EXPECT_EQ(loggedOut.count(), 3);
    // Restored so the rest of this test runs against a reachable service.
    service().set({{"dropConnection", false}});

    // A session that never signed in still emits loggedOut exactly once on logout.
    auto fresh = makeSession();
    QSignalSpy freshOut(fresh.get(), &CloudSession::loggedOut);
    fresh->logout();
    EXPECT_EQ(freshOut.count(), 1);
}

TEST_F(CloudServiceCallsTest, StaleBaseRevisionComesBackWithTheServiceMessage)
{
    auto session = makeSession();
    ASSERT_TRUE(signIn(*session)->isOk());
    std::optional<std::pair<CloudError, QJsonValue>> created;
    session->postJson("/api/v1/projects", R"({"clientProjectId":"c","name":"n"})",
                      [&](const CloudError& e, const QJsonValue& d) { created.emplace(e, d); });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return created.has_value(); }));
    // The id arrives as a JSON number, read as a double and cast; it must be positive to build the
    // revisions path.
    const qint64 id = static_cast<qint64>(created->second.toObject().value("id").toDouble());
    ASSERT_GT(id, 0);

    std::optional<CloudError> upload;
    const QString path = QStringLiteral("/api/v1/projects/%1/revisions").arg(id);
    // Declares base revision 3 for a project that was just created, which the test expects the
    // service to refuse with PROJECT-2003.
    session->putRaw(path, "PK", {{"X-Base-Revision", "3"}}, [&](const CloudError& e, const HttpResponse&) { upload = e; });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return upload.has_value(); }));
    EXPECT_EQ(upload->code, "PROJECT-2003");
    // The message must be the envelope's text passed through as is, not a local replacement.
    EXPECT_EQ(upload->message, "the cloud holds a newer revision");
    EXPECT_FALSE(upload->traceId.isEmpty());
}

} // namespace
