#pragma once

#include "infrastructure/network/HttpResponse.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace Infrastructure::Network {

// The small asynchronous HTTP client every cloud call travels through: one request, one reply,
// one callback. Joins paths to the base URL, adds the default headers and the bearer token.
//
// Lives on the GUI thread with its owner; replies and callbacks arrive there through the event
// loop, in the order the replies finish. No lock. When the client goes, unfinished replies go
// with it and their callbacks never run.
//
// Safety rules of this client: the base URL must be https (plain http only to a loopback host),
// otherwise requests to relative paths fail without being sent; the bearer goes only to the
// base URL's own scheme, host and port; TLS errors are never ignored; every request has a
// transfer time-out (the client's default unless the call gives one), after which the reply ends
// as a failure through the usual callback.
class HttpClient : public QObject {
    Q_OBJECT

public:
    using Callback = std::function<void(const HttpResponse&)>;
    using Headers = QMap<QString, QString>;

    static constexpr int defaultTransferTimeoutMs = 30000;

    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    void setBaseUrl(const QString& baseUrl);
    QString baseUrl() const { return m_baseUrl; }
    // True when the base URL is one requests may be sent to (https, or http to a loopback host).
    bool isBaseUrlAllowed() const { return m_baseAllowed; }

    void setAuthToken(const QString& token);

    // Time-out for transfers that stall, for calls that do not give their own.
    void setTransferTimeout(int milliseconds);
    int transferTimeout() const { return m_transferTimeoutMs; }

    // timeoutMs 0: the client's default.
    void get(const QString& path, Callback callback);
    void getWithHeaders(const QString& path, const Headers& extraHeaders, Callback callback, int timeoutMs = 0);
    // A GET whose successful (2xx) body goes straight into the file at filePath (created or
    // truncated) instead of memory; the response's body then stays empty. A body longer than
    // maxBytes, or one the file does not take, ends the transfer at once: the callback gets
    // status 0 and fileFailure says why. Error answers stay in memory, bounded the same way.
    void getToFile(const QString& path, const Headers& extraHeaders, const QString& filePath, qint64 maxBytes,
                   Callback callback, int timeoutMs = 0);
    void post(const QString& path, const QByteArray& body, Callback callback);
    void postWithoutAuth(const QString& path, const QByteArray& body, Callback callback);
    void put(const QString& path, const QByteArray& body, const Headers& extraHeaders, Callback callback,
             int timeoutMs = 0);
    void patch(const QString& path, const QByteArray& body, Callback callback);
    void deleteResource(const QString& path, Callback callback);

    // The URL a path resolves to (absolute paths as they are, others joined to the base URL).
    QUrl resolve(const QString& path) const;
    // True for https, and for http to a loopback host.
    static bool isAllowedServiceUrl(const QUrl& url);

private:
    // Null request URL when the request must not be sent.
    QNetworkRequest buildRequest(const QString& path, int timeoutMs) const;
    // False, with the failure on its way to the callback, when the request must not be sent.
    bool prepare(const QString& path, int timeoutMs, QNetworkRequest* request, Callback& callback);
    bool sameOriginAsBase(const QUrl& url) const;
    void track(QNetworkReply* reply, Callback callback);
    static void readHeaders(QNetworkReply* reply, HttpResponse& response);
    void failWithoutSending(const QString& reason, Callback callback);
    static void setExtraHeaders(QNetworkRequest& request, const Headers& extraHeaders);

    QNetworkAccessManager* m_manager;
    QString m_baseUrl;
    QUrl m_base;
    bool m_baseAllowed = false;
    QString m_authToken;
    Headers m_defaultHeaders;
    int m_transferTimeoutMs = defaultTransferTimeoutMs;
};

} // namespace Infrastructure::Network
