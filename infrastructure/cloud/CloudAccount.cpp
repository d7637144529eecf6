// The account operations and uploads of the cloud session: one request each, read through the
// envelope; only those that go through the authenticated requests renew an expired token.
#include "infrastructure/cloud/CloudSession.h"
#include "infrastructure/cloud/CloudSessionParts.h"

#include "infrastructure/logging/LogManager.h"
#include "infrastructure/network/HttpClient.h"
#include "infrastructure/startup/StartupTables.h"

#include <QJsonDocument>

namespace Infrastructure::Cloud {

using Network::HttpResponse;
namespace Paths = Startup::CloudApiPaths;

namespace {

using SessionParts::log;

using SessionParts::compact;

// Runs the callback only when one was given, so callers may pass an empty ErrorCallback when they
// do not need the outcome.
void call(const CloudSession::ErrorCallback& callback, const CloudError& error)
{
    if (callback) {
        callback(error);
    }
}

// Builds the identity pair shared by the registration, verification-code, password-reset and
// binding bodies; callers then insert their own extra keys into the returned object.
QJsonObject identityBody(const QString& identityType, const QString& identifier)
{
    return QJsonObject{{QStringLiteral("identityType"), identityType}, {QStringLiteral("identifier"), identifier}};
}

} // namespace

// Sends through m_http->post directly rather than sendWithRenewal, so an expired-token answer here
// is never renewed and reaches the handler as is. The handler always runs with the parsed
// envelope: a body that is not a JSON object yields the malformed-answer code and a null data
// value.
void CloudSession::postEnvelope(const QString& path, const QJsonObject& body,
                                std::function<void(const CloudError&, const QJsonValue&)> handler)
{
    // The handler is moved into the lambda, so the caller's function object is consumed by this
    // call.
    auto onAnswer = [handler = std::move(handler)](const HttpResponse& response) {
        QJsonValue data;
        const CloudError error = parseEnvelope(response.body, &data);
        handler(error, data);
    };
    m_http->post(path, compact(body), std::move(onAnswer));
}

// On success, data's object carries the tokens: setTokens stores and persists them, then a
// SignIn-purpose profile fetch decides whether the sign-in holds, because a failed fetch signs out
// again. The callback is forwarded to that fetch, so it fires once, after the profile answer, not
// after the token answer. On failure the error code is appended to failureLog, authError is
// emitted and the callback gets the envelope's error.
void CloudSession::signInWithAnswer(const CloudError& error, const QJsonValue& data, const char* failureLog,
                                    ErrorCallback callback)
{
    if (error.isOk()) {
        setTokens(data.toObject());
        fetchProfileFor(ProfilePurpose::SignIn, std::move(callback));
        return;
    }
    log().warning(std::string(failureLog) + error.code.toStdString());
    emit authError(error.code, error.message);
    call(callback, error);
}

// Login and registration finish alike through signInWithAnswer; only the log prefix differs.
void CloudSession::login(const QString& identifier, const QString& password, ErrorCallback callback)
{
    const QJsonObject body{{QStringLiteral("identifier"), identifier}, {QStringLiteral("password"), password}};
    postEnvelope(Paths::login, body, [this, callback](const CloudError& error, const QJsonValue& data) {
        signInWithAnswer(error, data, "CloudSession: login failed ", callback);
    });
}

void CloudSession::registerAccount(const QString& identityType, const QString& identifier,
                                   const QString& verificationCode, const QString& password,
                                   const QString& displayName, ErrorCallback callback)
{
    QJsonObject body = identityBody(identityType, identifier);
    body.insert(QStringLiteral("verificationCode"), verificationCode);
    body.insert(QStringLiteral("password"), password);
    body.insert(QStringLiteral("displayName"), displayName);
    postEnvelope(Paths::registerAccount, body, [this, callback](const CloudError& error, const QJsonValue& data) {
        signInWithAnswer(error, data, "CloudSession: register failed ", callback);
    });
}

// Only the outcome matters: any data in the answer is ignored, and unlike requestPasswordReset no
// authError signal is emitted on failure.
void CloudSession::requestVerificationCode(const QString& identityType, const QString& identifier,
                                           ErrorCallback callback)
{
    postEnvelope(Paths::requestVerificationCode, identityBody(identityType, identifier),
                 [callback](const CloudError& error, const QJsonValue&) { call(callback, error); });
}

void CloudSession::requestPasswordReset(const QString& identityType, const QString& identifier,
                                        ErrorCallback callback)
{
    postEnvelope(Paths::requestPasswordReset, identityBody(identityType, identifier),
                 [this, callback](const CloudError& error, const QJsonValue&) {
                     if (!error.isOk()) {
                         emit authError(error.code, error.message);
                     }
                     call(callback, error);
                 });
}

// On success the local session is cleared (tokens, stored refresh token and profile) and loggedOut
// is emitted before the callback runs, so the callback already sees a signed-out session.
void CloudSession::confirmPasswordReset(const QString& identityType, const QString& identifier,
                                        const QString& resetToken, const QString& verificationCode,
                                        const QString& newPassword, ErrorCallback callback)
{
    QJsonObject body = identityBody(identityType, identifier);
    body.insert(QStringLiteral("resetToken"), resetToken);
    body.insert(QStringLiteral("verificationCode"), verificationCode);
    body.insert(QStringLiteral("newPassword"), newPassword);
    postEnvelope(Paths::confirmPasswordReset, body, [this, callback](const CloudError& error, const QJsonValue&) {
        if (error.isOk()) {
            signOutLocally();
        } else {
            emit authError(error.code, error.message);
        }
        call(callback, error);
    });
}

// Goes through postJson, the authenticated path with one token renewal. On success the session is
// signed out locally, as the log line says all sessions are revoked. A failure emits no authError;
// it only reaches the callback.
void CloudSession::changePassword(const QString& currentPassword, const QString& newPassword,
                                  ErrorCallback callback)
{
    const QJsonObject body{{QStringLiteral("currentPassword"), currentPassword},
                           {QStringLiteral("newPassword"), newPassword}};
    postJson(Paths::changePassword, compact(body), [this, callback](const CloudError& error, const QJsonValue&) {
        if (error.isOk()) {
            log().info("CloudSession: password changed, all sessions revoked");
            signOutLocally();
        }
        call(callback, error);
    });
}

// On success the answer's data is read as the updated profile and loggedIn is emitted again
// although the session was already signed in; the tokens are left untouched.
void CloudSession::bindIdentity(const QString& identityType, const QString& identifier,
                                const QString& verificationCode, const QString& currentPassword,
                                ErrorCallback callback)
{
    QJsonObject body = identityBody(identityType, identifier);
    body.insert(QStringLiteral("verificationCode"), verificationCode);
    body.insert(QStringLiteral("currentPassword"), currentPassword);
    postJson(Paths::bindIdentity, compact(body), [this, callback](const CloudError& error, const QJsonValue& data) {
        if (error.isOk()) {
            m_profile = parseProfile(data.toObject());
            emit loggedIn();
        }
        call(callback, error);
    });
}

// The authenticated counterpart of requestVerificationCode, carrying the current password through
// postJson; the answer's data is ignored.
void CloudSession::requestIdentityVerificationCode(const QString& identityType, const QString& identifier,
                                                   const QString& currentPassword, ErrorCallback callback)
{
    QJsonObject body = identityBody(identityType, identifier);
    body.insert(QStringLiteral("currentPassword"), currentPassword);
    postJson(Paths::requestIdentityVerificationCode, compact(body),
             [callback](const CloudError& error, const QJsonValue&) { call(callback, error); });
}

// The server call does not hold up the sign-out: clearSession runs right away without waiting for
// the answer, so local state is cleared even when the service cannot be reached, and a failed
// server logout is only logged. Without a refresh token nothing is sent, but local state is still
// cleared and loggedOut emitted.
void CloudSession::logout()
{
    if (!m_refreshToken.isEmpty()) {
        // The body is built before clearSession empties m_refreshToken, so the token sent is the
        // one the session held.
        const QJsonObject body{{QStringLiteral("refreshToken"), m_refreshToken}};
        postEnvelope(Paths::logout, body, [](const CloudError& error, const QJsonValue&) {
            if (!error.isOk()) {
                log().warning("CloudSession: server-side logout failed " + error.code.toStdString());
            }
        });
    }
    clearSession();
    log().info("CloudSession: logged out");
    emit loggedOut();
}

void CloudSession::logoutAll(ErrorCallback callback)
{
    // The body is an empty JSON object. On success the session is signed out locally; on failure
    // it stays as it was and only the callback hears of it.
    postJson(Paths::logoutAll, QByteArrayLiteral("{}"), [this, callback](const CloudError& error, const QJsonValue&) {
        if (error.isOk()) {
            log().info("CloudSession: logged out of all devices");
            signOutLocally();
        }
        call(callback, error);
    });
}

// The answer is checked only for its envelope code, and any data is discarded. withAuth picks
// between the client's post and postWithoutAuth; neither goes through sendWithRenewal, so an
// expired-token code reaches the callback unrenewed. Only the failureLog pointer is captured, and
// the callers pass string literals, which live for the whole program.
void CloudSession::postUpload(const QString& path, const QByteArray& body, bool withAuth, const char* failureLog,
                              ErrorCallback callback)
{
    auto onAnswer = [failureLog, callback](const HttpResponse& response) {
        const CloudError error = parseEnvelope(response.body, nullptr);
        if (!error.isOk()) {
            log().warning(std::string(failureLog) + error.code.toStdString());
        }
        call(callback, error);
    };
    if (withAuth) {
        m_http->post(path, body, std::move(onAnswer));
    } else {
        m_http->postWithoutAuth(path, body, std::move(onAnswer));
    }
}

void CloudSession::uploadCrashReport(const QByteArray& body, ErrorCallback callback)
{
    // Crash reports always go through the authenticated post.
    postUpload(Paths::uploadCrashReport, body, true, "CloudSession: crash report upload failed ", std::move(callback));
}

void CloudSession::sendFeedback(const QByteArray& body, bool attachAccount, ErrorCallback callback)
{
    // attachAccount alone decides whether feedback goes through the authenticated post or
    // postWithoutAuth.
    postUpload(Paths::sendFeedback, body, attachAccount, "CloudSession: feedback upload failed ", std::move(callback));
}

void CloudSession::uploadUsageReport(const QByteArray& body, ErrorCallback callback)
{
    // Usage reports always go through postWithoutAuth.
    postUpload(Paths::uploadUsageReport, body, false, "CloudSession: usage report upload failed ",
               std::move(callback));
}

} // namespace Infrastructure::Cloud
