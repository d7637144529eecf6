#pragma once

#include "infrastructure/cloud/CloudError.h"
#include "infrastructure/cloud/CloudProfile.h"
#include "infrastructure/network/HttpResponse.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QSettings;

namespace Infrastructure::Network {
class HttpClient;
}

namespace Infrastructure::Cloud {

class TokenProtector;

// The one object through which the program talks to the cloud service: owns the HTTP client,
// holds the tokens and the profile, reads every answer through the service's JSON envelope and
// keeps the refresh token across runs through the refresh-token store.
//
// GUI thread only; answers arrive through the event loop. Token renewal is single-flight: while
// one refresh is under way, every further request answered "AUTH-4011" waits for it and is then
// resent once; a request whose token was already renewed by the time its answer came is resent
// without another refresh. A failed refresh signs the user out only when the service rejected
// the token; when the service cannot be reached (no answer, a server error) the tokens are kept.
// Tokens and passwords never reach the log.
class CloudSession : public QObject {
    Q_OBJECT

public:
    using Headers = QMap<QString, QString>;
    using ErrorCallback = std::function<void(const CloudError&)>;
    using JsonCallback = std::function<void(const CloudError&, const QJsonValue&)>;
    using RawCallback = std::function<void(const CloudError&, const Network::HttpResponse&)>;

    static constexpr int defaultPackageTimeoutMs = 300000;

    // Uses the desktop's Secret Service for the refresh token.
    CloudSession(const QString& baseUrl, QObject* parent = nullptr);
    CloudSession(const QString& baseUrl, std::shared_ptr<TokenProtector> protector, QObject* parent = nullptr);
    ~CloudSession() override;

    bool isLoggedIn() const { return !m_accessToken.isEmpty(); }
    // A refresh token is held, or one is stored that has not been read yet.
    bool hasSavedSession() const { return !m_refreshToken.isEmpty() || m_storedTokenUnread; }
    const CloudProfile& profile() const { return m_profile; }
    QString baseUrl() const { return m_baseUrl; }
    Network::HttpClient* httpClient() const { return m_http; }
    // Transfer time-out of project package uploads and downloads.
    void setPackageTimeout(int milliseconds) { m_packageTimeoutMs = milliseconds; }

    // Reads the stored refresh token (the first time, and again while the secret store could not
    // answer) and signs in with it. May wait for the secret store: call it once the window is up.
    void restoreSession(ErrorCallback callback = {});
    void fetchProfile(ErrorCallback callback = {});
    void refresh(ErrorCallback callback = {});
    void setTokens(const QJsonObject& data);
    void clearSession();

    static CloudError parseEnvelope(const QByteArray& body, QJsonValue* data);
    static CloudError errorFromResponse(const Network::HttpResponse& response);
    static CloudProfile parseProfile(const QJsonObject& data);
    // The revision an accepted package upload's answer names: its envelope says "OK" and its
    // data."revision" is a whole number above 0; 0 for any other answer.
    static qint64 uploadedRevision(const QByteArray& body);

    // Authenticated requests that renew an expired token once and resend once.
    void getJson(const QString& path, JsonCallback callback);
    void postJson(const QString& path, const QByteArray& body, JsonCallback callback);
    void patchJson(const QString& path, const QByteArray& body, JsonCallback callback);
    void deleteJson(const QString& path, JsonCallback callback);
    void getRaw(const QString& path, const Headers& extraHeaders, RawCallback callback);
    void putRaw(const QString& path, const QByteArray& body, const Headers& extraHeaders, RawCallback callback);
    // getRaw whose successful body is streamed into filePath, at most maxBytes of it (see
    // HttpClient::getToFile); the response handed on then has an empty body.
    void downloadToFile(const QString& path, const Headers& extraHeaders, const QString& filePath, qint64 maxBytes,
                        RawCallback callback);

    // Account operations and uploads.
    void login(const QString& identifier, const QString& password, ErrorCallback callback = {});
    void registerAccount(const QString& identityType, const QString& identifier, const QString& verificationCode,
                         const QString& password, const QString& displayName, ErrorCallback callback = {});
    void requestVerificationCode(const QString& identityType, const QString& identifier, ErrorCallback callback = {});
    void requestPasswordReset(const QString& identityType, const QString& identifier, ErrorCallback callback = {});
    void confirmPasswordReset(const QString& identityType, const QString& identifier, const QString& resetToken,
                              const QString& verificationCode, const QString& newPassword,
                              ErrorCallback callback = {});
    void changePassword(const QString& currentPassword, const QString& newPassword, ErrorCallback callback = {});
    void bindIdentity(const QString& identityType, const QString& identifier, const QString& verificationCode,
                      const QString& currentPassword, ErrorCallback callback = {});
    void requestIdentityVerificationCode(const QString& identityType, const QString& identifier,
                                         const QString& currentPassword, ErrorCallback callback = {});
    void logout();
    void logoutAll(ErrorCallback callback = {});
    void uploadCrashReport(const QByteArray& body, ErrorCallback callback = {});
    void sendFeedback(const QByteArray& body, bool attachAccount, ErrorCallback callback = {});
    void uploadUsageReport(const QByteArray& body, ErrorCallback callback = {});

    // The settings the refresh token lives in: the INI file named by TARVO_CLOUD_SETTINGS_FILE,
    // else the application's own settings.
    static std::unique_ptr<QSettings> openSettings();

signals:
    void loggedIn();
    void loggedOut();
    void authError(const QString& code, const QString& message);

private:
    enum class Method { Get, Post, Patch, Delete, RawGet, RawPut, Download };
    struct Request {
        Method method;
        QString path;
        QByteArray body;
        Headers headers;
        QString filePath = {};  // Download only
        qint64 maxBytes = 0;    // Download only
    };
    using AnswerHandler = std::function<void(const CloudError&, const Network::HttpResponse&)>;
    // Why the profile is being fetched: what a failure undoes.
    enum class ProfilePurpose { Standalone, SignIn, Restore };

    void sendJsonRequest(const QString& path, const QByteArray& body, bool post, JsonCallback callback);
    void sendRawRequest(const Request& request, RawCallback callback);
    void sendCustomRequest(const QString& method, const QString& path, const QByteArray& body,
                           JsonCallback callback);
    void sendWithRenewal(const Request& request, bool resent, AnswerHandler handler);
    void dispatch(const Request& request, std::function<void(const Network::HttpResponse&)> onAnswer);
    static CloudError readAnswer(const Request& request, const Network::HttpResponse& response);
    void fetchProfileFor(ProfilePurpose purpose, ErrorCallback callback);
    void postEnvelope(const QString& path, const QJsonObject& body,
                      std::function<void(const CloudError&, const QJsonValue&)> handler);
    void postUpload(const QString& path, const QByteArray& body, bool withAuth, const char* failureLog,
                    ErrorCallback callback);
    void signInWithAnswer(const CloudError& error, const QJsonValue& data, const char* failureLog,
                          ErrorCallback callback);
    void signOutLocally();
    void dropAccessToken();
    void persistRefreshToken();
    bool readStoredToken();
    static bool serviceRejected(const CloudError& error, const Network::HttpResponse& response);

    Network::HttpClient* m_http;
    QString m_baseUrl;
    QString m_accessToken;
    QString m_refreshToken;
    CloudProfile m_profile;
    std::shared_ptr<TokenProtector> m_protector;
    // A token is stored that has not been read: before the first restoreSession, or while the
    // secret store could not answer.
    bool m_storedTokenUnread = false;
    bool m_refreshing = false;
    QList<ErrorCallback> m_refreshWaiters;
    // Changes whenever the session is cleared, so that late answers to an older session are not
    // taken as tokens of the current one.
    quint64 m_generation = 0;
    int m_packageTimeoutMs = defaultPackageTimeoutMs;
};

} // namespace Infrastructure::Cloud
