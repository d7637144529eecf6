/*
 * Tests CloudSession's own rules against the shared fake service: envelope and error parsing,
 * token renewal, restoring a saved session, log contents and streamed downloads. Most tests sign
 * in through the fixture, steer the service with set, fail and control, then run the event loop
 * until a callback fills an optional. The subclass adds a waiting getJson wrapper and a reader for
 * the service's refresh counter, which the renewal tests compare before and after. The static
 * helpers parseEnvelope, errorFromResponse, parseProfile and uploadedRevision are checked directly
 * against tables of inputs.
 */
#include "CloudSessionFixture.h"

#include "support/LogCapture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

namespace {

using CloudTesting::CloudError;
using CloudTesting::CloudSession;
using Infrastructure::Network::HttpResponse;

class CloudSessionTest : public CloudTesting::CloudSessionFixture {
protected:
    // Runs the event loop until the callback fires; on time-out the optional stays empty, which
    // callers catch with ASSERT_TRUE.
    std::optional<std::pair<CloudError, QJsonValue>> getJson(CloudSession& session, const QString& path)
    {
        std::optional<std::pair<CloudError, QJsonValue>> result;
        session.getJson(path, [&](const CloudError& error, const QJsonValue& data) { result.emplace(error, data); });
        TestSupport::processEventsUntil([&] { return result.has_value(); });
        return result;
    }
    // Read from the service's state; tests compare it with a value taken before the action, never
    // with an absolute count.
    int refreshCalls() { return service().state().value("refreshCalls").toInt(); }
};

TEST_F(CloudSessionTest, EnvelopeDecidesWhateverTheStatus)
{
    // Each row gives one response twice: its body alone to parseEnvelope, and the whole response
    // to errorFromResponse. The two have separate expected codes because they disagree on bodies
    // that are not envelopes.
    struct Case {
        const char* name;
        int status;
        const char* contentTypeName;
        const char* contentType;
        QByteArray body;
        QString errorString;
        const char* envelopeCode;  // parseEnvelope
        const char* rawCode;       // errorFromResponse
        const char* rawMessage;
    } cases[] = {
        {"OK with 500", 500, "Content-Type", "application/json", R"({"code":"OK","message":"m","traceId":"t"})", "x",
         "OK", "OK", "m"},
        {"failure with 200", 200, "Content-Type", "application/json", R"({"code":"PROJECT-2003","message":"stale"})",
         "", "PROJECT-2003", "PROJECT-2003", "stale"},
        {"object without code", 200, "Content-Type", "application/json", "{}", "", "", "", ""},
        {"empty body", 0, "", "", "", "Connection refused", "SYS-0000", "SYS-0001", "Connection refused"},
        {"package", 200, "Content-Type", "application/vnd.tarvo.tpack", "PK\x03\x04", "", "SYS-0000", "OK", "success"},
        {"html 404", 404, "Content-Type", "text/html", "<html/>", "Not Found", "SYS-0000", "SYS-0001", "Not Found"},
        {"html 502 without text", 502, "Content-Type", "text/html", "<html/>", "", "SYS-0000", "SYS-0001",
         "云端请求失败"},
        {"envelope under a lower-case name", 404, "content-type", "application/json",
         R"( {"code":"PROJECT-2005","message":"none"})", "Not Found", "PROJECT-2005", "PROJECT-2005", "none"},
        {"array", 200, "Content-Type", "application/json", "[1]", "", "SYS-0000", "OK", "success"},
    };
    // A body that is an envelope wins over the status ("OK with 500" gives OK), and an object
    // without code gives an empty code from both. Any other body gives SYS-0000 from
    // parseEnvelope. errorFromResponse turns it into OK and "success" for a 200, and into SYS-0001
    // with the error string otherwise, or a fixed fallback text when that string is empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded with a non-null value so the check below proves parseEnvelope sets data to null
        // when the body is not an envelope.
        QJsonValue data(QStringLiteral("untouched"));
        EXPECT_EQ(CloudSession::parseEnvelope(c.body, &data).code, QString::fromUtf8(c.envelopeCode));
        if (QString::fromUtf8(c.envelopeCode) == "SYS-0000") {
            EXPECT_TRUE(data.isNull());
        }
        HttpResponse response;
        response.statusCode = c.status;
        response.body = c.body;
        response.errorString = c.errorString;
        // An empty header name leaves the response without headers, as for the refused connection.
        if (*c.contentTypeName) {
            response.headers.insert(QString::fromUtf8(c.contentTypeName), QString::fromUtf8(c.contentType));
        }
        const CloudError raw = CloudSession::errorFromResponse(response);
        EXPECT_EQ(raw.code, QString::fromUtf8(c.rawCode));
        EXPECT_EQ(raw.message, QString::fromUtf8(c.rawMessage));
    }
    // A null data pointer is passed when only the error is wanted; the trace id comes from the
    // envelope.
    const CloudError full = CloudSession::parseEnvelope(R"({"code":"X-1","message":"msg","traceId":"tr"})", nullptr);
    EXPECT_EQ(full.traceId, "tr");
}

TEST_F(CloudSessionTest, ExpiredTokenIsRenewedOnceAndTheRequestResentOnce)
{
    auto session = makeSession();
    ASSERT_TRUE(signIn(*session)->isOk());
    // After expire-access, the next authorized call must cost exactly one refresh and succeed on
    // the resent request, returning the service's credit balance of 42.
    service().control("expire-access");
    const int before = refreshCalls();
    const auto answer = getJson(*session, "/api/v1/ai/credits");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->first.isOk());
    EXPECT_EQ(answer->second.toObject().value("remaining").toInt(), 42);
    EXPECT_EQ(refreshCalls(), before + 1);

    // Answered "AUTH-4011" again after the renewal: no second refresh, the caller gets the code.
    service().fail("GET", "/api/v1/ai/credits", 401, "AUTH-4011", 2);
    const auto twice = getJson(*session, "/api/v1/ai/credits");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->first.code, "AUTH-4011");
    // before + 2: one refresh from the first part and exactly one more here, although two expired
    // answers came back.
    EXPECT_EQ(refreshCalls(), before + 2);
    EXPECT_TRUE(session->isLoggedIn());
}

TEST_F(CloudSessionTest, ConcurrentExpiredAnswersShareOneRefresh)
{
    auto session = makeSession();
    ASSERT_TRUE(signIn(*session)->isOk());
    service().control("expire-access");
    const int before = refreshCalls();
    QSignalSpy loggedOut(session.get(), &CloudSession::loggedOut);
    int okAnswers = 0;
    int answers = 0;
    // All three requests go out before any event runs, so all meet the expired token; the test
    // expects one shared refresh and three successful resends, with no sign-out.
    for (const char* path : {"/api/v1/ai/credits", "/api/v1/projects", "/api/v1/projects/usage"}) {
        session->getJson(QString::fromUtf8(path), [&](const CloudError& error, const QJsonValue&) {
            ++answers;
            okAnswers += error.isOk() ? 1 : 0;
        });
    }
    // answers counts callbacks of either outcome, so a failing request still ends the wait.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return answers == 3; }));
    EXPECT_EQ(okAnswers, 3);
    EXPECT_EQ(refreshCalls(), before + 1);
    EXPECT_EQ(loggedOut.count(), 0);
    EXPECT_TRUE(session->isLoggedIn());
}

TEST_F(CloudSessionTest, NoRefreshTokenGivesNoSessionAndChangesNothing)
{
    auto session = makeSession();
    const auto answer = getJson(*session, "/api/v1/projects");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->first.code, "AUTH-4010");  // no bearer at all: the service's own code

    // Without a refresh token the session cannot renew: the expired answer becomes the local
    // AUTH-1003, data stays null and the service counts no refresh.
    service().fail("GET", "/api/v1/projects", 401, "AUTH-4011");
    const auto expired = getJson(*session, "/api/v1/projects");
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->first.code, "AUTH-1003");
    EXPECT_TRUE(expired->second.isNull());
    EXPECT_EQ(refreshCalls(), 0);
}

TEST_F(CloudSessionTest, SignInSurvivesARestart)
{
    {
        // The inner scope destroys the first session, so the second can only rely on the settings
        // file and the shared protector.
        auto first = makeSession();
        EXPECT_FALSE(first->hasSavedSession());
        ASSERT_TRUE(signIn(*first)->isOk());
        EXPECT_TRUE(first->isLoggedIn());
        EXPECT_EQ(first->profile().email, "alice@example.com");
    }
    // Captures the log of the second session's construction, which must report a saved session
    // with the fixed fragment checked below.
    TestSupport::LogCapture log;
    auto second = makeSession();
    EXPECT_TRUE(log.containsFragment("(有保存会话)"));
    EXPECT_TRUE(second->hasSavedSession());
    // A saved session is not a live one until restoreSession has run and emitted loggedIn with the
    // fetched profile.
    EXPECT_FALSE(second->isLoggedIn());
    QSignalSpy loggedIn(second.get(), &CloudSession::loggedIn);
    const auto restored = await([&](auto done) { second->restoreSession(done); });
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->isOk());
    EXPECT_EQ(loggedIn.count(), 1);
    EXPECT_EQ(second->profile().id, 1);
    EXPECT_EQ(second->profile().displayName, "Alice");
}

TEST_F(CloudSessionTest, OfflineStartKeepsTheSavedSignIn)
{
    {
        auto first = makeSession();
        ASSERT_TRUE(signIn(*first)->isOk());
    }
    const QString stored = storedProtectedToken();
    {
        // A base URL where the fixture's service does not answer: the restore fails with the
        // transport code SYS-0000 and must neither sign out nor drop the saved session.
        auto offline = makeSession(QStringLiteral("http://127.0.0.1:1"));
        QSignalSpy loggedOut(offline.get(), &CloudSession::loggedOut);
        const auto restored = await([&](auto done) { offline->restoreSession(done); });
        ASSERT_TRUE(restored);
        EXPECT_EQ(restored->code, "SYS-0000");
        EXPECT_EQ(loggedOut.count(), 0);
        EXPECT_FALSE(offline->isLoggedIn());
        EXPECT_TRUE(offline->hasSavedSession());
    }
    // Equal to the value saved before, so the failed restore neither removed nor rewrote the
    // token.
    EXPECT_EQ(storedProtectedToken(), stored);

    // A server error is no verdict on the token either.
    service().set({{"refreshAnswer", QJsonObject{{"status", 503}, {"code", "SYS-5030"}}}});
    {
        auto busy = makeSession();
        const auto restored = await([&](auto done) { busy->restoreSession(done); });
        ASSERT_TRUE(restored);
        EXPECT_EQ(restored->code, "SYS-5030");
        EXPECT_TRUE(busy->hasSavedSession());
    }
    service().set({{"refreshAnswer", QJsonValue()}});
    auto online = makeSession();
    const auto restored = await([&](auto done) { online->restoreSession(done); });
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->isOk());
    EXPECT_TRUE(online->isLoggedIn());
}

TEST_F(CloudSessionTest, RejectedRefreshTokenSignsOut)
{
    {
        auto first = makeSession();
        ASSERT_TRUE(signIn(*first)->isOk());
    }
    service().control("revoke-refresh");
    {
        auto second = makeSession();
        QSignalSpy loggedOut(second.get(), &CloudSession::loggedOut);
        const auto restored = await([&](auto done) { second->restoreSession(done); });
        ASSERT_TRUE(restored);
        // AUTH-1004 counts as the service rejecting the token, so the session signs out and
        // deletes what it saved.
        EXPECT_EQ(restored->code, "AUTH-1004");
        EXPECT_EQ(loggedOut.count(), 1);
        EXPECT_FALSE(second->hasSavedSession());
    }
    EXPECT_TRUE(storedProtectedToken().isEmpty());
    TestSupport::LogCapture log;
    auto third = makeSession();
    EXPECT_TRUE(log.containsFragment("(无保存会话)"));
    const auto none = await([&](auto done) { third->restoreSession(done); });
    ASSERT_TRUE(none);
    // With nothing saved, restoreSession fails with AUTH-1003 and a fixed message, and the refresh
    // path is not taken.
    EXPECT_EQ(none->code, "AUTH-1003");
    EXPECT_EQ(none->message, "无保存会话");
}

// Only the service's word on the token signs out: 401, 403 or one of its authentication codes.
// A gateway's 404, a rate limit or a server error keep the session and report the error.
TEST_F(CloudSessionTest, OnlyARejectedTokenEndsTheSessionOnRefresh)
{
    // The third row shows the code decides even on a 400: AUTH-1004 signs out although the status
    // is neither 401 nor 403.
    const struct {
        int status;
        const char* code;
        bool signsOut;
    } cases[] = {
        {401, "SYS-4010", true}, {403, "SYS-4030", true}, {400, "AUTH-1004", true},
        {404, "SYS-4040", false}, {429, "SYS-4290", false}, {500, "SYS-5000", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        service().control("reset");
        auto session = makeSession();
        ASSERT_TRUE(signIn(*session)->isOk());
        QSignalSpy loggedOut(session.get(), &CloudSession::loggedOut);
        service().set({{"refreshAnswer", QJsonObject{{"status", c.status}, {"code", c.code}}}});
        const auto refreshed = await([&](auto done) { session->refresh(done); });
        service().set({{"refreshAnswer", QJsonValue()}});
        ASSERT_TRUE(refreshed);
        EXPECT_EQ(refreshed->code, c.code);
        EXPECT_EQ(loggedOut.count(), c.signsOut ? 1 : 0);
        // The in-memory flag and the settings file must agree: both cleared on sign-out, both kept
        // otherwise.
        EXPECT_EQ(session->hasSavedSession(), !c.signsOut);
        EXPECT_EQ(storedProtectedToken().isEmpty(), c.signsOut);
    }
}

// A secret store that cannot answer at start (locked, not up yet) neither signs the user out nor
// blocks: the stored token stays, and the next attempt signs in with it. Nothing is read before
// the session is asked to restore.
TEST_F(CloudSessionTest, UnreadableStoredTokenIsKeptForTheNextAttempt)
{
    using Unprotect = Infrastructure::Cloud::TokenProtector::Unprotect;
    {
        auto first = makeSession();
        ASSERT_TRUE(signIn(*first)->isOk());
    }
    const QString stored = storedProtectedToken();
    // Zeroed after the first session's sign-in so the next check counts only what the new session
    // does.
    m_protector->unprotectCalls = 0;
    m_protector->unprotectAnswer = Unprotect::AccessDenied;
    auto session = makeSession();
    EXPECT_EQ(m_protector->unprotectCalls, 0);
    QSignalSpy loggedOut(session.get(), &CloudSession::loggedOut);
    const auto locked = await([&](auto done) { session->restoreSession(done); });
    ASSERT_TRUE(locked);
    EXPECT_FALSE(locked->isOk());
    EXPECT_FALSE(session->isLoggedIn());
    EXPECT_TRUE(session->hasSavedSession());
    EXPECT_EQ(loggedOut.count(), 0);
    EXPECT_EQ(storedProtectedToken(), stored);

    // The same session retries: a failed restore leaves it able to restore again once the
    // protector answers.
    m_protector->unprotectAnswer = Unprotect::Ok;
    const auto restored = await([&](auto done) { session->restoreSession(done); });
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->isOk());
    EXPECT_TRUE(session->isLoggedIn());
}

TEST_F(CloudSessionTest, RefreshAnswerWithoutRefreshTokenKeepsTheHeldOne)
{
    auto session = makeSession();
    ASSERT_TRUE(signIn(*session)->isOk());
    // The renewal answer then carries no new refresh token; the session must keep the one it
    // holds, which the restart below uses successfully.
    service().set({{"omitRefreshToken", true}});
    service().control("expire-access");
    ASSERT_TRUE(getJson(*session, "/api/v1/ai/credits")->first.isOk());
    EXPECT_TRUE(session->hasSavedSession());
    // Destroys the session before turning the option off, so the restarted session can only use
    // the token saved earlier.
    session.reset();

    service().set({{"omitRefreshToken", false}});
    auto restarted = makeSession();
    const auto restored = await([&](auto done) { restarted->restoreSession(done); });
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->isOk());
}

TEST_F(CloudSessionTest, SignInWhoseProfileFailsLeavesNoSession)
{
    auto session = makeSession();
    QSignalSpy authError(session.get(), &CloudSession::authError);
    // Only the profile fetch fails; the login request itself succeeds, yet the session must report
    // the profile's error and save nothing.
    service().fail("GET", "/api/v1/users/me", 500, "SYS-5000");
    const auto result = signIn(*session);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->code, "SYS-5000");
    EXPECT_EQ(authError.count(), 1);
    EXPECT_FALSE(session->isLoggedIn());
    EXPECT_FALSE(session->hasSavedSession());
    EXPECT_TRUE(storedProtectedToken().isEmpty());
}

TEST_F(CloudSessionTest, SlowServiceEndsInTheUsualErrors)
{
    auto session = makeSession();
    ASSERT_TRUE(signIn(*session)->isOk());
    // Both time-outs are cut to 300 ms, far below the service's 5000 ms delay, so each call below
    // ends by time-out.
    session->httpClient()->setTransferTimeout(300);
    session->setPackageTimeout(300);
    service().set({{"delayMs", 5000}});
    const auto json = getJson(*session, "/api/v1/projects");
    ASSERT_TRUE(json);
    // A timed-out JSON call reports SYS-0000 like other transport failures, while the raw call
    // reports SYS-0001 with the client's message.
    EXPECT_EQ(json->first.code, "SYS-0000");

    std::optional<CloudError> raw;
    session->getRaw("/api/v1/projects/1/revisions/latest", {},
                    [&](const CloudError& error, const HttpResponse&) { raw = error; });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return raw.has_value(); }));
    EXPECT_EQ(raw->code, "SYS-0001");
    EXPECT_EQ(raw->message, "Request timed out");
    // A time-out is no verdict on the token, so the session stays signed in.
    EXPECT_TRUE(session->isLoggedIn());
}

TEST_F(CloudSessionTest, UnsavableTokenLeavesAMemoryOnlySession)
{
    m_protector->failProtect = true;
    TestSupport::LogCapture log;
    auto session = makeSession();
    ASSERT_TRUE(signIn(*session)->isOk());
    EXPECT_TRUE(session->isLoggedIn());
    // Matched as exact text, so rewording this warning breaks the test.
    EXPECT_TRUE(log.contains(TestSupport::LogCapture::Level::Warning,
                             "CloudSession: refresh token DPAPI persistence failed; current session remains memory-only"));
    session.reset();
    // Nothing reached the settings file, so a new session finds no saved session.
    auto restarted = makeSession();
    EXPECT_FALSE(restarted->hasSavedSession());
}

TEST_F(CloudSessionTest, LogNeverHoldsATokenOrPassword)
{
    // Uses the process-wide capture and clears it, so only lines from this test are searched.
    TestSupport::LogCapture& log = TestSupport::LogCapture::forWholeProcess();
    log.reset();
    auto session = makeSession();
    ASSERT_TRUE(signIn(*session)->isOk());
    // Sign-in, renewal, an upload, a password change and logout run so that every path handling a
    // secret writes its lines.
    service().control("expire-access");
    ASSERT_TRUE(getJson(*session, "/api/v1/ai/credits")->first.isOk());
    std::optional<CloudError> uploaded;
    session->putRaw("/api/v1/projects/77/revisions", "PK", {}, [&](const CloudError& e, const HttpResponse&) { uploaded = e; });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return uploaded.has_value(); }));
    ASSERT_TRUE(await([&](auto done) { session->changePassword("correct horse", "battery staple", done); }));
    session->logout();

    QStringList secrets{QStringLiteral("correct horse"), QStringLiteral("battery staple")};
    // The tokens the service reports as issued join the two passwords as strings that no log line
    // may contain.
    for (const QJsonValue& token : service().state().value("issued").toArray()) {
        secrets << token.toString();
    }
    // At least five secrets and more than ten lines, so the search cannot pass vacuously on an
    // empty capture or token list.
    ASSERT_GE(secrets.size(), 5);
    const std::vector<std::string> lines = log.texts();
    ASSERT_GT(lines.size(), 10u);
    for (const std::string& line : lines) {
        for (const QString& secret : secrets) {
            EXPECT_EQ(line.find(secret.toStdString()), std::string::npos) << line;
        }
    }
}

} // namespace

namespace {

// A package download goes into its file as it arrives and no further than the bound, whether the
// service declares the length or only closes the connection; an error answer stays in memory
// for its envelope, an expired token is renewed and the file written afresh.
TEST_F(CloudSessionTest, DownloadToFileStreamsUpToItsBound)
{
    auto session = makeSession();
    ASSERT_TRUE(signIn(*session)->isOk());
    std::optional<qint64> id;
    session->postJson("/api/v1/projects", R"({"clientProjectId":"c","name":"n"})",
                      [&](const CloudError&, const QJsonValue& d) { id = static_cast<qint64>(d.toObject().value("id").toDouble()); });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return id.has_value(); }));
    // 5000 bytes, so the bounds of 5000 and 4999 below sit exactly on the package size and one
    // byte under it.
    const QByteArray package = QByteArray(5000, 'p');
    std::optional<CloudError> uploaded;
    // Uploaded with base 0 and its SHA-256, so latest returns exactly these bytes and an ETag of
    // the quoted hex hash.
    session->putRaw(QStringLiteral("/api/v1/projects/%1/revisions").arg(*id), package,
                    {{"X-Base-Revision", "0"},
                     {"X-Package-Sha256", QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex()}},
                    [&](const CloudError& e, const HttpResponse&) { uploaded = e; });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return uploaded.has_value(); }));
    ASSERT_TRUE(uploaded->isOk()) << uploaded->code.toStdString();

    using Failure = HttpResponse::FileFailure;
    const QString latest = QStringLiteral("/api/v1/projects/%1/revisions/latest").arg(*id);
    const QString target = QString::fromStdString(m_folder.file("download.tpack"));
    const struct {
        const char* name;
        bool withLength;
        qint64 bound;
        QString path;
        bool expire;
        Failure failure;
        const char* code;
        QByteArray file;
    } cases[] = {
        {"with length", true, 5000, target, false, Failure::None, "OK", package},
        {"without length", false, 5000, target, false, Failure::None, "OK", package},
        {"renewed token", true, 5000, target, true, Failure::None, "OK", package},
        {"declared length above the bound", true, 4999, target, false, Failure::TooLarge, "SYS-0001", ""},
        {"stream above the bound", false, 4999, target, false, Failure::TooLarge, "SYS-0001", ""},
        {"file cannot be written", true, 5000, target + "/no/such/folder", false, Failure::WriteFailed, "SYS-0001", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts without the target so it cannot pass on a file left by the previous row.
        QFile::remove(target);
        // Toggles whether the service declares the length, giving the with-length and
        // without-length paths.
        service().set({{"omitContentLength", !c.withLength}});
        if (c.expire)
            service().control("expire-access");
        std::optional<std::pair<CloudError, HttpResponse>> result;
        session->downloadToFile(latest, {}, c.path, c.bound, [&](const CloudError& e, const HttpResponse& r) {
            result.emplace(e, r);
        });
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return result.has_value(); }));
        EXPECT_EQ(result->first.code, c.code) << result->first.message.toStdString();
        EXPECT_EQ(result->second.fileFailure, c.failure);
        // The body stays empty in every case because the bytes go to the file, not to memory.
        EXPECT_TRUE(result->second.body.isEmpty());
        if (c.failure == Failure::None) {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), c.file);
            EXPECT_EQ(result->second.headers.value("ETag"),
                      '"' + QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex() + '"');
        } else {
            // Failures report status 0 and leave at most bound bytes on disk, even if part of the
            // stream was written.
            EXPECT_EQ(result->second.statusCode, 0);
            EXPECT_LE(QFileInfo(target).size(), c.bound);
        }
    }

    // An error answer keeps its envelope and leaves the file empty.
    service().set({{"omitContentLength", false}});
    std::optional<std::pair<CloudError, HttpResponse>> missing;
    // Project 999 does not exist, so the 404 error envelope is kept in memory for its code. Size 0
    // holds whether the file was created empty or not at all.
    session->downloadToFile("/api/v1/projects/999/revisions/latest", {}, target, 5000,
                            [&](const CloudError& e, const HttpResponse& r) { missing.emplace(e, r); });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return missing.has_value(); }));
    EXPECT_EQ(missing->first.code, "PROJECT-2004");
    EXPECT_EQ(missing->second.statusCode, 404);
    EXPECT_EQ(QFileInfo(target).size(), 0);
}

// Ids in the profile are whole numbers a double holds exactly; anything else is no id.
TEST_F(CloudSessionTest, ProfileIdMustBeAWholeNumber)
{
    // 9007199254740992 is 2^53 and still comes back as the id. 1.5 is not whole, 1e300 and -1e19
    // lie outside qint64, and a string or missing value is not a number, so each gives 0.
    const struct {
        QJsonValue id;
        qint64 expected;
    } cases[] = {
        {QJsonValue(42), 42},
        {QJsonValue(9007199254740992.0), 9007199254740992LL},
        {QJsonValue(1.5), 0},
        {QJsonValue(1e300), 0},
        {QJsonValue(-1e19), 0},
        {QJsonValue(QStringLiteral("42")), 0},
        {QJsonValue(), 0},
    };
    for (const auto& c : cases) {
        // Wrapped in an array because QJsonDocument holds only arrays or objects, so a bare value
        // could not be printed as the trace label.
        SCOPED_TRACE(QJsonDocument(QJsonArray{c.id}).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(CloudSession::parseProfile(QJsonObject{{"id", c.id}, {"email", "a@b.c"}}).id, c.expected);
    }
}

// An upload counts as accepted only with an "OK" envelope naming a whole revision above 0.
TEST_F(CloudSessionTest, UploadReplyNamesAWholeRevision)
{
    // 0 means no accepted revision: zero, negative, fractional, string or out-of-range values,
    // non-object or missing data, a code other than OK, and a body that is not JSON each give 0.
    const struct {
        const char* body;
        qint64 expected;
    } cases[] = {
        {R"({"code":"OK","data":{"revision":3}})", 3},
        {R"({"code":"OK","data":{"revision":0}})", 0},
        {R"({"code":"OK","data":{"revision":-2}})", 0},
        {R"({"code":"OK","data":{"revision":2.5}})", 0},
        {R"({"code":"OK","data":{"revision":"3"}})", 0},
        {R"({"code":"OK","data":{"revision":1e300}})", 0},
        {R"({"code":"OK","data":[3]})", 0},
        {R"({"code":"OK"})", 0},
        {R"({"code":"PROJECT-2003","data":{"revision":3}})", 0},
        {"revision 3", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(CloudSession::uploadedRevision(c.body), c.expected);
    }
}

} // namespace
