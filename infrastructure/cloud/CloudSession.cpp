/*
 * Holds the cloud account session: the access and refresh tokens, the signed-in profile, and an
 * HttpClient that carries the access token. Answers are read as a JSON envelope of code, message,
 * traceId and data, while raw, put and download requests fall back to the HTTP status when the
 * body is not an envelope. Authenticated requests go through sendWithRenewal, which on an
 * expired-token code runs refresh once and resends. Concurrent refreshes share one request through
 * a waiter list, and a generation counter bumped by clearSession makes late answers of a gone
 * session count as no session. The refresh token is persisted through RefreshTokenStore in the
 * settings, but it is only read later, by restoreSession.
 */
#include "infrastructure/cloud/CloudSession.h"
#include "infrastructure/cloud/CloudSessionParts.h"

#include "infrastructure/cloud/CloudWorkspace.h"

#include "infrastructure/cloud/KeychainTokenProtector.h"
#include "infrastructure/cloud/RefreshTokenStore.h"
#include "infrastructure/config/UserSettings.h"
#include "infrastructure/logging/LogManager.h"
#include "infrastructure/network/HttpClient.h"
#include "infrastructure/startup/StartupTables.h"

#include <QJsonDocument>
#include <QSettings>

namespace Infrastructure::Cloud {

using Network::HttpClient;
using Network::HttpResponse;
namespace Paths = Startup::CloudApiPaths;

namespace {

using SessionParts::log;

// Errors made locally carry an empty traceId.
CloudError localError(const QString& code, const QString& message)
{
    return CloudError{code, message, QString()};
}

// Hands the envelope's "data" along; a null value when there is no readable answer.
std::function<void(const CloudError&, const HttpResponse&)> deliverJson(CloudSession::JsonCallback callback)
{
    // The body is parsed again here only to pull out data; that parse's error is ignored, because
    // the error handed on already came from readAnswer. With no callback the parse is skipped.
    return [callback = std::move(callback)](const CloudError& error, const HttpResponse& response) {
        if (callback) {
            QJsonValue data;
            CloudSession::parseEnvelope(response.body, &data);
            callback(error, data);
        }
    };
}

using SessionParts::compact;

} // namespace

// Uses the keychain-backed protector; the other constructor accepts any TokenProtector.
CloudSession::CloudSession(const QString& baseUrl, QObject* parent)
    : CloudSession(baseUrl, std::make_shared<KeychainTokenProtector>(), parent)
{
}

// m_http is parented to the session, so Qt deletes it together with the session.
CloudSession::CloudSession(const QString& baseUrl, std::shared_ptr<TokenProtector> protector, QObject* parent)
    : QObject(parent), m_http(new HttpClient(this)), m_baseUrl(baseUrl), m_protector(std::move(protector))
{
    m_http->setBaseUrl(baseUrl);
    // Only whether a token is stored: reading it may wait for the desktop's secret store, which
    // restoreSession does once the window is up.
    {
        std::unique_ptr<QSettings> settings = openSettings();
        // Only hasStoredToken is asked here; m_storedTokenUnread records that a token waits to be
        // loaded by readStoredToken.
        m_storedTokenUnread = RefreshTokenStore(*settings, *m_protector).hasStoredToken();
    }
    log().info("CloudSession: created, baseUrl=" + baseUrl.toStdString() +
               (m_storedTokenUnread ? " (有保存会话)" : " (无保存会话)"));
}

// Loads the refresh token into m_refreshToken and returns whether one is now held. The store
// reports through flags that the token was migrated, discarded as undecryptable, or unavailable
// for now.
bool CloudSession::readStoredToken()
{
    bool migrated = false;
    bool discarded = false;
    bool unavailable = false;
    {
        std::unique_ptr<QSettings> settings = openSettings();
        RefreshTokenStore store(*settings, *m_protector);
        m_refreshToken = store.load(&migrated, &discarded, &unavailable);
    }
    // Only "unavailable" keeps the flag set, so a later restoreSession tries again; a discarded
    // token is not retried.
    m_storedTokenUnread = unavailable;
    if (migrated) {
        log().info("CloudSession: legacy refresh token migrated to DPAPI");
    }
    if (discarded) {
        log().warning("CloudSession: saved refresh token could not be decrypted; session cleared");
    }
    if (unavailable) {
        log().warning("CloudSession: saved refresh token unreadable for now; kept for the next attempt");
    }
    return !m_refreshToken.isEmpty();
}

CloudSession::~CloudSession() = default;

std::unique_ptr<QSettings> CloudSession::openSettings()
{
    // An environment variable naming an INI file overrides the user settings, so every token read,
    // save and clear goes to that file instead.
    const QString file = qEnvironmentVariable("TARVO_CLOUD_SETTINGS_FILE");
    if (!file.isEmpty()) {
        return std::make_unique<QSettings>(file, QSettings::IniFormat);
    }
    return Infrastructure::Config::openUserSettings();
}

// ---- reading answers ------------------------------------------------------------------------

CloudError CloudSession::parseEnvelope(const QByteArray& body, QJsonValue* data)
{
    // Anything that is not a JSON object, including an empty body, becomes the malformed-answer
    // code with a null data. Otherwise code, message and traceId are read as strings; a missing
    // code reads as empty, which isOk treats as failure. data may be null when only the error is
    // wanted.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (data) {
            *data = QJsonValue(QJsonValue::Null);
        }
        return localError(CloudCodes::malformedAnswer, QStringLiteral("服务无响应或响应格式错误"));
    }
    const QJsonObject envelope = document.object();
    if (data) {
        *data = envelope.value(QStringLiteral("data"));
    }
    return CloudError{envelope.value(QStringLiteral("code")).toString(),
                      envelope.value(QStringLiteral("message")).toString(),
                      envelope.value(QStringLiteral("traceId")).toString()};
}

// The body is tried as an envelope when the Content-Type starts with application/json in any case,
// or when the trimmed body starts with '{'. If it parses, its code wins over the HTTP status.
// Otherwise a status from 200 to 299 means OK, and any other status means request failed, with the
// network's error text or a fixed fallback. Example: a 500 with an HTML page gives request failed,
// and a 204 with an empty body gives OK.
CloudError CloudSession::errorFromResponse(const HttpResponse& response)
{
    const QString contentType = response.headers.value(QStringLiteral("Content-Type"));
    const bool looksJson = contentType.startsWith(QLatin1String("application/json"), Qt::CaseInsensitive) ||
                           response.body.trimmed().startsWith('{');
    if (looksJson) {
        CloudError error = parseEnvelope(response.body, nullptr);
        if (error.code != CloudCodes::malformedAnswer) {
            return error;
        }
    }
    if (response.statusCode >= 200 && response.statusCode <= 299) {
        return localError(CloudCodes::ok, QStringLiteral("success"));
    }
    return localError(CloudCodes::requestFailed, response.errorString.isEmpty() ? QStringLiteral("云端请求失败")
                                                                                : response.errorString);
}

// Missing or mistyped string fields read as empty, and the two flags read as false.
CloudProfile CloudSession::parseProfile(const QJsonObject& data)
{
    CloudProfile profile;
    // Damage (text, fractions, numbers beyond a double's whole range) reads as no id at all.
    profile.id = CloudWorkspace::wholeNumber(data.value(QStringLiteral("id")));
    profile.email = data.value(QStringLiteral("email")).toString();
    profile.phone = data.value(QStringLiteral("phone")).toString();
    profile.displayName = data.value(QStringLiteral("displayName")).toString();
    profile.emailVerified = data.value(QStringLiteral("emailVerified")).toBool(false);
    profile.phoneVerified = data.value(QStringLiteral("phoneVerified")).toBool(false);
    profile.status = data.value(QStringLiteral("status")).toString();
    return profile;
}

// Returns the positive revision from a successful envelope's data, or 0 for a failed envelope or a
// missing, damaged or non-positive value. Example: data {"revision": 7} gives 7; {"revision": -3}
// gives 0.
qint64 CloudSession::uploadedRevision(const QByteArray& body)
{
    QJsonValue data;
    if (!parseEnvelope(body, &data).isOk()) {
        return 0;
    }
    const qint64 revision = CloudWorkspace::wholeNumber(data.toObject().value(QStringLiteral("revision")));
    return revision > 0 ? revision : 0;
}

bool CloudSession::serviceRejected(const CloudError& error, const HttpResponse& response)
{
    // Only the service's word on the token itself ends the session: 401, 403 or one of its
    // authentication codes. A rate limit, a gateway's 404, a server error or no answer at all say
    // nothing about the token.
    if (response.statusCode == 401 || response.statusCode == 403) {
        return true;
    }
    // Requiring a status above 0 keeps answers without any HTTP status out, and a malformed body
    // never counts. Example: a 429 whose envelope code starts with AUTH- still ends the session,
    // while a 404 with some other code does not.
    return response.statusCode > 0 && error.code != CloudCodes::malformedAnswer &&
           error.code.startsWith(QLatin1String("AUTH-"));
}

// ---- tokens ---------------------------------------------------------------------------------

void CloudSession::setTokens(const QJsonObject& data)
{
    m_accessToken = data.value(QStringLiteral("accessToken")).toString();
    m_refreshToken = data.value(QStringLiteral("refreshToken")).toString();
    // The held refresh token now supersedes any stored one, so restoreSession must not read
    // storage over it.
    m_storedTokenUnread = false;
    m_http->setAuthToken(m_accessToken);
    // A failed save is only logged; the session goes on, held in memory only.
    persistRefreshToken();
}

void CloudSession::persistRefreshToken()
{
    std::unique_ptr<QSettings> settings = openSettings();
    RefreshTokenStore store(*settings, *m_protector);
    if (!store.save(m_refreshToken)) {
        log().warning("CloudSession: refresh token DPAPI persistence failed; current session remains memory-only");
    }
}

void CloudSession::clearSession()
{
    // Bumping the generation first makes every in-flight refresh and profile answer that captured
    // the old value treat itself as belonging to a gone session.
    ++m_generation;
    m_accessToken.clear();
    m_refreshToken.clear();
    m_storedTokenUnread = false;
    m_profile = CloudProfile();
    m_http->setAuthToken(QString());
    std::unique_ptr<QSettings> settings = openSettings();
    // Unlike dropAccessToken, this also wipes the stored refresh token, so the next start has no
    // session to restore.
    RefreshTokenStore(*settings, *m_protector).clear();
}

// Keeps the refresh token, so a later refresh or restoreSession can still renew the session; used
// when a restore's profile fetch failed without the service rejecting the token.
void CloudSession::dropAccessToken()
{
    m_accessToken.clear();
    m_profile = CloudProfile();
    m_http->setAuthToken(QString());
}

void CloudSession::signOutLocally()
{
    // clearSession plus loggedOut; logout runs the same two steps itself after starting its server
    // call.
    clearSession();
    emit loggedOut();
}

void CloudSession::refresh(ErrorCallback callback)
{
    // Without a refresh token the callback gets the no-session code at once and nothing is queued.
    if (m_refreshToken.isEmpty()) {
        if (callback) {
            callback(localError(CloudCodes::noSession, QStringLiteral("无可用会话, 请重新登录")));
        }
        return;
    }
    // Every caller, including an empty callback, joins the waiters; while a refresh is in flight
    // it just waits for that outcome, so many expired requests cause one refresh request. Empty
    // callbacks are skipped on delivery.
    m_refreshWaiters.append(std::move(callback));
    if (m_refreshing) {
        return;
    }
    m_refreshing = true;
    // The generation detects a sign-out during the request, and the sent token is kept for answers
    // that do not rotate it.
    const quint64 generation = m_generation;
    const QString sentRefreshToken = m_refreshToken;
    QJsonObject body;
    body.insert(QStringLiteral("refreshToken"), sentRefreshToken);
    m_http->post(Paths::refresh, compact(body), [this, generation, sentRefreshToken](const HttpResponse& response) {
        // Storing or dropping the token may wait for the Secret Service on a local event loop,
        // where other answers arrive: the refresh counts as under way until the outcome is in
        // place, and requests that queued up meanwhile hear the same outcome.
        QList<ErrorCallback> waiters = std::move(m_refreshWaiters);
        // Moving the list out and clearing it leaves m_refreshWaiters empty for callers that join
        // while the outcome is being put in place.
        m_refreshWaiters.clear();
        QJsonValue data;
        CloudError error = parseEnvelope(response.body, &data);
        if (generation != m_generation) {
            // Signed out (or in again) meanwhile: this answer belongs to a session that is gone.
            error = localError(CloudCodes::noSession, QStringLiteral("无可用会话, 请重新登录"));
        } else if (error.isOk()) {
            QJsonObject tokens = data.toObject();
            // A service that does not rotate refresh tokens leaves the key out; the held one stays valid.
            if (tokens.value(QStringLiteral("refreshToken")).toString().isEmpty()) {
                tokens.insert(QStringLiteral("refreshToken"), sentRefreshToken);
            }
            setTokens(tokens);
        } else if (serviceRejected(error, response)) {
            log().warning("CloudSession: refresh failed " + error.code.toStdString() + ", 清会话");
            signOutLocally();
        } else {
            log().warning("CloudSession: refresh failed " + error.code.toStdString() +
                          ", service unreachable; session kept");
        }
        // m_refreshing drops only after setTokens or signOutLocally has finished. Waiters that
        // joined meanwhile are appended after the first ones, and all receive the same error. A
        // waiter that calls refresh from its callback starts a new request, since m_refreshing is
        // already false.
        m_refreshing = false;
        waiters += m_refreshWaiters;
        m_refreshWaiters.clear();
        for (const ErrorCallback& waiter : waiters) {
            if (waiter) {
                waiter(error);
            }
        }
    });
}

// ---- authenticated requests with one renewal ------------------------------------------------

void CloudSession::dispatch(const Request& request, std::function<void(const HttpResponse&)> onAnswer)
{
    // Raw GET, download and raw PUT pass m_packageTimeoutMs; the JSON verbs pass no timeout
    // argument. Only POST, PATCH and raw PUT send the request body.
    switch (request.method) {
    case Method::Get:
        m_http->get(request.path, std::move(onAnswer));
        break;
    case Method::Post:
        m_http->post(request.path, request.body, std::move(onAnswer));
        break;
    case Method::Patch:
        m_http->patch(request.path, request.body, std::move(onAnswer));
        break;
    case Method::Delete:
        m_http->deleteResource(request.path, std::move(onAnswer));
        break;
    case Method::RawGet:
        m_http->getWithHeaders(request.path, request.headers, std::move(onAnswer), m_packageTimeoutMs);
        break;
    case Method::Download:
        m_http->getToFile(request.path, request.headers, request.filePath, request.maxBytes, std::move(onAnswer),
                          m_packageTimeoutMs);
        break;
    case Method::RawPut:
        m_http->put(request.path, request.body, request.headers, std::move(onAnswer), m_packageTimeoutMs);
        break;
    }
}

CloudError CloudSession::readAnswer(const Request& request, const HttpResponse& response)
{
    // Raw, put and download methods tolerate non-JSON bodies through errorFromResponse; the JSON
    // verbs are read strictly as envelopes.
    if (request.method == Method::RawGet || request.method == Method::RawPut || request.method == Method::Download) {
        return errorFromResponse(response);
    }
    return parseEnvelope(response.body, nullptr);
}

// Only the tokenExpired code triggers renewal, and only on the first send. On the retry resent is
// true, so a second expiry goes to the handler instead of looping.
void CloudSession::sendWithRenewal(const Request& request, bool resent, AnswerHandler handler)
{
    const QString sentToken = m_accessToken;
    dispatch(request, [this, request, resent, sentToken, handler](const HttpResponse& response) {
        const CloudError error = readAnswer(request, response);
        if (error.code != CloudCodes::tokenExpired || resent) {
            handler(error, response);
            return;
        }
        // The comparison uses the token captured when the request was sent. If refresh has already
        // set a different token, the request is resent without another refresh.
        if (!m_accessToken.isEmpty() && m_accessToken != sentToken) {
            // Another request's refresh renewed the token while this one was under way.
            sendWithRenewal(request, true, handler);
            return;
        }
        refresh([this, request, handler](const CloudError& refreshError) {
            if (refreshError.isOk()) {
                sendWithRenewal(request, true, handler);
            } else {
                // The handler gets the refresh's error with an empty HttpResponse, since the
                // request was not resent.
                handler(refreshError, HttpResponse());
            }
        });
    });
}

void CloudSession::sendJsonRequest(const QString& path, const QByteArray& body, bool post, JsonCallback callback)
{
    // post picks POST or GET; for a GET the body stays in the Request, but dispatch does not send
    // it.
    sendWithRenewal({post ? Method::Post : Method::Get, path, body, {}}, false, deliverJson(std::move(callback)));
}

void CloudSession::sendCustomRequest(const QString& method, const QString& path, const QByteArray& body,
                                     JsonCallback callback)
{
    // Any method text other than "PATCH" becomes DELETE, and DELETE never carries a body.
    const Method verb = method == QLatin1String("PATCH") ? Method::Patch : Method::Delete;
    sendWithRenewal({verb, path, verb == Method::Patch ? body : QByteArray(), {}}, false,
                    deliverJson(std::move(callback)));
}

void CloudSession::sendRawRequest(const Request& request, RawCallback callback)
{
    // The wrapper lets callers pass an empty RawCallback.
    sendWithRenewal(request, false, [callback](const CloudError& error, const HttpResponse& response) {
        if (callback) {
            callback(error, response);
        }
    });
}

void CloudSession::getJson(const QString& path, JsonCallback callback)
{
    sendJsonRequest(path, QByteArray(), false, std::move(callback));
}

void CloudSession::postJson(const QString& path, const QByteArray& body, JsonCallback callback)
{
    sendJsonRequest(path, body, true, std::move(callback));
}

void CloudSession::patchJson(const QString& path, const QByteArray& body, JsonCallback callback)
{
    sendCustomRequest(QStringLiteral("PATCH"), path, body, std::move(callback));
}

void CloudSession::deleteJson(const QString& path, JsonCallback callback)
{
    sendCustomRequest(QStringLiteral("DELETE"), path, QByteArray(), std::move(callback));
}

void CloudSession::getRaw(const QString& path, const Headers& extraHeaders, RawCallback callback)
{
    sendRawRequest({Method::RawGet, path, QByteArray(), extraHeaders}, std::move(callback));
}

void CloudSession::putRaw(const QString& path, const QByteArray& body, const Headers& extraHeaders,
                          RawCallback callback)
{
    sendRawRequest({Method::RawPut, path, body, extraHeaders}, std::move(callback));
}

void CloudSession::downloadToFile(const QString& path, const Headers& extraHeaders, const QString& filePath,
                                  qint64 maxBytes, RawCallback callback)
{
    sendRawRequest({Method::Download, path, QByteArray(), extraHeaders, filePath, maxBytes}, std::move(callback));
}

// ---- profile and start-up -------------------------------------------------------------------

void CloudSession::fetchProfile(ErrorCallback callback)
{
    fetchProfileFor(ProfilePurpose::Standalone, std::move(callback));
}

// Captures the generation, so an answer arriving after a sign-out or a new sign-in does not
// overwrite the profile; a success for an old generation only reaches the callback. On failure
// authError is emitted and the purpose picks the cleanup. SignIn signs out. Restore signs out when
// the service rejected the token, else drops only the access token. Standalone leaves the state
// alone.
void CloudSession::fetchProfileFor(ProfilePurpose purpose, ErrorCallback callback)
{
    const quint64 generation = m_generation;
    sendWithRenewal({Method::Get, Paths::profile, {}, {}}, false,
                    [this, purpose, generation, callback](const CloudError& error, const HttpResponse& response) {
                        if (error.isOk() && generation == m_generation) {
                            QJsonValue data;
                            // The envelope is parsed again because the handler receives only the
                            // error and the raw response.
                            parseEnvelope(response.body, &data);
                            m_profile = parseProfile(data.toObject());
                            log().info("CloudSession: logged in, userId=" + std::to_string(m_profile.id));
                            emit loggedIn();
                        } else if (!error.isOk()) {
                            emit authError(error.code, error.message);
                            // A sign-in is complete only with its profile: without it the
                            // session must not look signed in while the dialog reports failure.
                            if (purpose == ProfilePurpose::SignIn && !m_refreshToken.isEmpty()) {
                                signOutLocally();
                            } else if (purpose == ProfilePurpose::Restore && isLoggedIn()) {
                                if (serviceRejected(error, response)) {
                                    signOutLocally();
                                } else {
                                    dropAccessToken();
                                }
                            }
                        }
                        if (callback) {
                            callback(error);
                        }
                    });
}

// A token that could not be read before is tried now; if storage is still unavailable it stays
// marked for the next call. With a token, refresh fetches new tokens before a Restore-purpose
// profile fetch. A refresh failure goes to the callback unchanged, and refresh itself has already
// decided whether the session ends.
void CloudSession::restoreSession(ErrorCallback callback)
{
    if (m_refreshToken.isEmpty() && m_storedTokenUnread) {
        readStoredToken();
    }
    if (m_refreshToken.isEmpty()) {
        if (callback) {
            callback(localError(CloudCodes::noSession, QStringLiteral("无保存会话")));
        }
        return;
    }
    refresh([this, callback](const CloudError& error) {
        if (error.isOk()) {
            fetchProfileFor(ProfilePurpose::Restore, callback);
        } else if (callback) {
            callback(error);
        }
    });
}

} // namespace Infrastructure::Cloud
