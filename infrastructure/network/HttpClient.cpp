#include "infrastructure/network/HttpClient.h"

#include "infrastructure/logging/LogManager.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace Infrastructure::Network {

namespace {

const QByteArray kAuthorization = QByteArrayLiteral("Authorization");

std::string text(const QString& value)
{
    return value.toStdString();
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

HttpClient::HttpClient(QObject* parent) : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
    m_defaultHeaders.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    LogManager::getInstance().debug("HttpClient: created");
}

HttpClient::~HttpClient()
{
    LogManager::getInstance().debug("HttpClient: destroyed");
}

void HttpClient::setBaseUrl(const QString& baseUrl)
{
    m_baseUrl = baseUrl;
    while (m_baseUrl.endsWith(QLatin1Char('/'))) {
        m_baseUrl.chop(1);
    }
    m_base = QUrl(m_baseUrl, QUrl::TolerantMode);
    m_baseAllowed = m_base.isValid() && !m_base.host().isEmpty() && isAllowedServiceUrl(m_base);
    LogManager::getInstance().info("HttpClient: base URL set to " + text(m_baseUrl));
    if (!m_baseAllowed) {
        // Tokens and passwords would travel in the clear or to nowhere: refuse rather than send.
        LogManager::getInstance().error("HttpClient: base URL refused (https required, http only for loopback): " +
                                        text(m_baseUrl));
    }
}

void HttpClient::setAuthToken(const QString& token)
{
    m_authToken = token;
    LogManager::getInstance().debug("HttpClient: auth token updated");
}

void HttpClient::setTransferTimeout(int milliseconds)
{
    m_transferTimeoutMs = milliseconds > 0 ? milliseconds : defaultTransferTimeoutMs;
}

bool HttpClient::isAllowedServiceUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return true;
    }
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

QUrl HttpClient::resolve(const QString& path) const
{
    if (path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"))) {
        return QUrl(path, QUrl::TolerantMode);
    }
    const QString joined = path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
    return QUrl(m_baseUrl + joined, QUrl::TolerantMode);
}

bool HttpClient::sameOriginAsBase(const QUrl& url) const
{
    if (!m_baseAllowed) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return scheme == m_base.scheme().toLower() &&
           url.host().compare(m_base.host(), Qt::CaseInsensitive) == 0 &&
           url.port(defaultPort) == m_base.port(defaultPort);
}

QNetworkRequest HttpClient::buildRequest(const QString& path, int timeoutMs) const
{
    const bool absolute = path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"));
    if (!absolute && !m_baseAllowed) {
        return QNetworkRequest();
    }
    const QUrl url = resolve(path);
    QNetworkRequest request(url);
    for (auto it = m_defaultHeaders.constBegin(); it != m_defaultHeaders.constEnd(); ++it) {
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    }
    if (!m_authToken.isEmpty() && sameOriginAsBase(url)) {
        request.setRawHeader(kAuthorization, "Bearer " + m_authToken.toUtf8());
    }
    request.setTransferTimeout(timeoutMs > 0 ? timeoutMs : m_transferTimeoutMs);
    return request;
}

void HttpClient::setExtraHeaders(QNetworkRequest& request, const Headers& extraHeaders)
{
    for (auto it = extraHeaders.constBegin(); it != extraHeaders.constEnd(); ++it) {
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    }
}

void HttpClient::failWithoutSending(const QString& reason, Callback callback)
{
    LogManager::getInstance().warning("HttpClient: request failed (0): " + text(reason));
    // Callers expect the answer later, never inside their own call.
    QTimer::singleShot(0, this, [reason, callback = std::move(callback)]() {
        if (callback) {
            HttpResponse response;
            response.errorString = reason;
            callback(response);
        }
    });
}

void HttpClient::track(QNetworkReply* reply, Callback callback)
{
    connect(reply, &QNetworkReply::finished, this, [reply, callback = std::move(callback)]() {
        reply->deleteLater();
        HttpResponse response;
        response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        response.body = reply->readAll();
        for (const QNetworkReply::RawHeaderPair& header : reply->rawHeaderPairs()) {
            response.headers.insert(QString::fromUtf8(header.first), QString::fromUtf8(header.second));
        }
        if (reply->error() != QNetworkReply::NoError) {
            // Nothing in this client aborts a reply, so a cancelled one ran out of time.
            const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError ||
                                  reply->error() == QNetworkReply::TimeoutError;
            response.errorString = timedOut ? QStringLiteral("Request timed out") : reply->errorString();
            LogManager::getInstance().warning("HttpClient: request failed (" + std::to_string(response.statusCode) +
                                              "): " + text(response.errorString));
        } else {
            LogManager::getInstance().debug("HttpClient: request succeeded (" + std::to_string(response.statusCode) +
                                            "), " + std::to_string(response.body.size()) + " bytes");
        }
        if (callback) {
            callback(response);
        }
    });
}

bool HttpClient::prepare(const QString& path, int timeoutMs, QNetworkRequest* request, Callback& callback)
{
    *request = buildRequest(path, timeoutMs);
    if (request->url().isEmpty()) {
        failWithoutSending(QStringLiteral("The cloud address is not allowed (https required)"), std::move(callback));
        return false;
    }
    return true;
}

void HttpClient::get(const QString& path, Callback callback)
{
    getWithHeaders(path, Headers(), std::move(callback));
}

void HttpClient::getWithHeaders(const QString& path, const Headers& extraHeaders, Callback callback, int timeoutMs)
{
    QNetworkRequest request;
    if (!prepare(path, timeoutMs, &request, callback)) {
        return;
    }
    setExtraHeaders(request, extraHeaders);
    track(m_manager->get(request), std::move(callback));
    LogManager::getInstance().debug("HttpClient: GET " + text(request.url().toString()));
}

void HttpClient::post(const QString& path, const QByteArray& body, Callback callback)
{
    QNetworkRequest request;
    if (!prepare(path, 0, &request, callback)) {
        return;
    }
    track(m_manager->post(request, body), std::move(callback));
    LogManager::getInstance().debug("HttpClient: POST " + text(request.url().toString()) + " (" +
                                    std::to_string(body.size()) + " bytes)");
}

void HttpClient::postWithoutAuth(const QString& path, const QByteArray& body, Callback callback)
{
    QNetworkRequest request;
    if (!prepare(path, 0, &request, callback)) {
        return;
    }
    request.setRawHeader(kAuthorization, QByteArray());
    track(m_manager->post(request, body), std::move(callback));
    LogManager::getInstance().debug("HttpClient: POST (no auth) " + text(request.url().toString()) + " (" +
                                    std::to_string(body.size()) + " bytes)");
}

void HttpClient::put(const QString& path, const QByteArray& body, const Headers& extraHeaders, Callback callback,
                     int timeoutMs)
{
    QNetworkRequest request;
    if (!prepare(path, timeoutMs, &request, callback)) {
        return;
    }
    setExtraHeaders(request, extraHeaders);
    track(m_manager->put(request, body), std::move(callback));
    LogManager::getInstance().debug("HttpClient: PUT " + text(request.url().toString()) + " (" +
                                    std::to_string(body.size()) + " bytes)");
}

void HttpClient::patch(const QString& path, const QByteArray& body, Callback callback)
{
    QNetworkRequest request;
    if (!prepare(path, 0, &request, callback)) {
        return;
    }
    track(m_manager->sendCustomRequest(request, QByteArrayLiteral("PATCH"), body), std::move(callback));
    LogManager::getInstance().debug("HttpClient: PATCH " + text(request.url().toString()) + " (" +
                                    std::to_string(body.size()) + " bytes)");
}

void HttpClient::deleteResource(const QString& path, Callback callback)
{
    QNetworkRequest request;
    if (!prepare(path, 0, &request, callback)) {
        return;
    }
    track(m_manager->deleteResource(request), std::move(callback));
    LogManager::getInstance().debug("HttpClient: DELETE " + text(request.url().toString()));
}

} // namespace Infrastructure::Network
