/*
 * Every cloud request goes through the same path: prepare builds it with buildRequest, which joins
 * the path to the base URL, adds the default headers, adds the bearer only for the base's own
 * origin and sets the time-out. A request that must not be sent fails through a deferred callback
 * instead. track, or the streaming handlers of getToFile, then turn the finished reply into one
 * HttpResponse for the callback. Replies are deleted with deleteLater, so they can still be read
 * inside their finished handler. The base URL check in setBaseUrl decides whether relative paths
 * may be sent at all.
 */
#include "infrastructure/network/HttpClient.h"

#include "infrastructure/logging/LogManager.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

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

// The text of a reply that ended in error. Only the transfer time-out cancels a reply, apart
// from a download the client stopped itself (which says so on its own).
QString failureText(QNetworkReply* reply)
{
    // In getToFile the client's own abort also ends in OperationCanceledError, but that case
    // records a failure first and never reaches here.
    const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError ||
                          reply->error() == QNetworkReply::TimeoutError;
    return timedOut ? QStringLiteral("Request timed out") : reply->errorString();
}

} // namespace

HttpClient::HttpClient(QObject* parent) : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
    // Every request carries this header, GET included; setExtraHeaders runs after it and replaces
    // it when a caller gives the same name.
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
    // Chops every trailing slash, so "base//" becomes "base" and resolve can add exactly one slash
    // before the path.
    while (m_baseUrl.endsWith(QLatin1Char('/'))) {
        m_baseUrl.chop(1);
    }
    m_base = QUrl(m_baseUrl, QUrl::TolerantMode);
    // Computed once here so that buildRequest and sameOriginAsBase only read a flag; it stays
    // false until a valid https URL, or an http URL to a loopback host, is set.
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
    // Zero or a negative value restores the 30000 ms default rather than switching the time-out
    // off.
    m_transferTimeoutMs = milliseconds > 0 ? milliseconds : defaultTransferTimeoutMs;
}

bool HttpClient::isAllowedServiceUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return true;
    }
    // A URL without a scheme, or with any scheme other than these two, is refused.
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

QUrl HttpClient::resolve(const QString& path) const
{
    // An absolute path is used as it stands and ignores the base URL; only relative paths are
    // joined.
    if (path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"))) {
        return QUrl(path, QUrl::TolerantMode);
    }
    // "items" and "/items" both become base + "/items".
    const QString joined = path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
    return QUrl(m_baseUrl + joined, QUrl::TolerantMode);
}

bool HttpClient::sameOriginAsBase(const QUrl& url) const
{
    if (!m_baseAllowed) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    // The default port is chosen from the request URL's scheme and also applied to the base, so a
    // base written with ":443" still matches an https URL that names no port. The schemes must
    // match anyway, so both sides use the same default.
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return scheme == m_base.scheme().toLower() &&
           url.host().compare(m_base.host(), Qt::CaseInsensitive) == 0 &&
           url.port(defaultPort) == m_base.port(defaultPort);
}

QNetworkRequest HttpClient::buildRequest(const QString& path, int timeoutMs) const
{
    const bool absolute = path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"));
    // An absolute URL is still built when the base is refused; only relative paths depend on the
    // base check.
    if (!absolute && !m_baseAllowed) {
        // A default request has an empty URL, which is the signal prepare tests for.
        return QNetworkRequest();
    }
    const QUrl url = resolve(path);
    QNetworkRequest request(url);
    for (auto it = m_defaultHeaders.constBegin(); it != m_defaultHeaders.constEnd(); ++it) {
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    }
    // The token is checked against the resolved URL, so an absolute path to another host, port or
    // scheme gets no Authorization header.
    if (!m_authToken.isEmpty() && sameOriginAsBase(url)) {
        request.setRawHeader(kAuthorization, "Bearer " + m_authToken.toUtf8());
    }
    // A per-call time-out wins over the client's one; when it runs out the reply ends in error and
    // failureText reports it as a time-out.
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
    // The status 0 in the message matches what the callback receives, since no request was ever
    // sent.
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

void HttpClient::readHeaders(QNetworkReply* reply, HttpResponse& response)
{
    // A missing status attribute converts to 0, so replies that never got an HTTP answer report 0.
    response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (const QNetworkReply::RawHeaderPair& header : reply->rawHeaderPairs()) {
        response.headers.insert(QString::fromUtf8(header.first), QString::fromUtf8(header.second));
    }
}

void HttpClient::track(QNetworkReply* reply, Callback callback)
{
    // The callback is moved into the handler; track owns it from here on.
    connect(reply, &QNetworkReply::finished, this, [reply, callback = std::move(callback)]() {
        // Queued before anything else so the reply is freed even if the callback throws or never
        // returns; it remains readable until control goes back to the event loop.
        reply->deleteLater();
        HttpResponse response;
        readHeaders(reply, response);
        // The body is read whether or not the reply failed, so error answers from the server reach
        // the caller too.
        response.body = reply->readAll();
        if (reply->error() != QNetworkReply::NoError) {
            response.errorString = failureText(reply);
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

// The callback is taken by reference and moved only when the request is refused, so on success the
// caller still holds it for track.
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
    // A timeoutMs of 0 from get falls back to the client's default in buildRequest.
    if (!prepare(path, timeoutMs, &request, callback)) {
        return;
    }
    setExtraHeaders(request, extraHeaders);
    track(m_manager->get(request), std::move(callback));
    LogManager::getInstance().debug("HttpClient: GET " + text(request.url().toString()));
}

void HttpClient::getToFile(const QString& path, const Headers& extraHeaders, const QString& filePath, qint64 maxBytes,
                           Callback callback, int timeoutMs)
{
    QNetworkRequest request;
    if (!prepare(path, timeoutMs, &request, callback)) {
        return;
    }
    setExtraHeaders(request, extraHeaders);
    auto file = std::make_shared<QFile>(filePath);
    // Truncate empties a file left over from an earlier download. If opening fails, no request is
    // sent and the callback gets status 0 with WriteFailed.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        LogManager::getInstance().warning("HttpClient: cannot write the download to " + text(filePath));
        QTimer::singleShot(0, this, [callback = std::move(callback)]() {
            HttpResponse response;
            response.fileFailure = HttpResponse::FileFailure::WriteFailed;
            if (callback) {
                callback(response);
            }
        });
        return;
    }
    QNetworkReply* reply = m_manager->get(request);
    LogManager::getInstance().debug("HttpClient: GET (to file) " + text(request.url().toString()));
    // Shared by the three handlers below, which all run on this thread, so no lock is needed.
    struct Transfer {
        qint64 received = 0;
        QByteArray errorBody;
        HttpResponse::FileFailure failure = HttpResponse::FileFailure::None;
    };
    auto transfer = std::make_shared<Transfer>();
    auto isSuccess = [reply] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return status >= 200 && status <= 299;
    };
    // Records the reason before aborting; the abort then leads to finished, which reports this
    // reason instead of the network error.
    auto stop = [reply, transfer](HttpResponse::FileFailure failure) {
        transfer->failure = failure;
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, maxBytes, stop] {
        // A declared length above the bound is refused before a byte of it arrives.
        bool known = false;
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && declared > maxBytes) {
            stop(HttpResponse::FileFailure::TooLarge);
        }
    });
    // Error answers are also counted against maxBytes. For example, with maxBytes 1000, chunks of
    // 600 and then 500 bytes bring received to 1100, and the second chunk is neither written nor
    // buffered.
    connect(reply, &QNetworkReply::readyRead, this, [reply, file, transfer, maxBytes, isSuccess, stop] {
        // After stop, data that is still queued is ignored.
        if (transfer->failure != HttpResponse::FileFailure::None) {
            return;
        }
        const QByteArray chunk = reply->readAll();
        transfer->received += chunk.size();
        if (transfer->received > maxBytes) {
            stop(HttpResponse::FileFailure::TooLarge);
            return;
        }
        // A non-2xx body is kept in memory for the caller, not written to the file.
        if (!isSuccess()) {
            transfer->errorBody += chunk;
        } else if (file->write(chunk) != chunk.size()) {
            stop(HttpResponse::FileFailure::WriteFailed);
        }
    });
    connect(reply, &QNetworkReply::finished, this,
            [reply, file, transfer, maxBytes, isSuccess, callback = std::move(callback)]() {
                reply->deleteLater();
                HttpResponse response;
                readHeaders(reply, response);
                // Only what readyRead has not consumed is left here, and it goes through the same
                // limit and destination checks.
                if (transfer->failure == HttpResponse::FileFailure::None) {
                    const QByteArray rest = reply->readAll();
                    transfer->received += rest.size();
                    if (transfer->received > maxBytes) {
                        transfer->failure = HttpResponse::FileFailure::TooLarge;
                    } else if (!isSuccess()) {
                        transfer->errorBody += rest;
                    } else if (file->write(rest) != rest.size() || !file->flush()) {
                        transfer->failure = HttpResponse::FileFailure::WriteFailed;
                    }
                }
                file->close();
                if (transfer->failure != HttpResponse::FileFailure::None) {
                    // Not a usable exchange, whatever the status line said.
                    response.statusCode = 0;
                    response.fileFailure = transfer->failure;
                    response.errorString = transfer->failure == HttpResponse::FileFailure::TooLarge
                                               ? QStringLiteral("Response larger than allowed")
                                               : QStringLiteral("Response could not be written to disk");
                    LogManager::getInstance().warning("HttpClient: download stopped: " + text(response.errorString));
                } else if (reply->error() != QNetworkReply::NoError) {
                    response.body = transfer->errorBody;
                    response.errorString = failureText(reply);
                    LogManager::getInstance().warning("HttpClient: request failed (" +
                                                      std::to_string(response.statusCode) +
                                                      "): " + text(response.errorString));
                } else {
                    // With a 2xx status errorBody is empty, so the body stays empty as the header
                    // promises; any other status without a network error hands over what was
                    // buffered.
                    response.body = transfer->errorBody;
                    LogManager::getInstance().debug("HttpClient: download finished (" +
                                                    std::to_string(response.statusCode) + "), " +
                                                    std::to_string(transfer->received) + " bytes");
                }
                if (callback) {
                    callback(response);
                }
            });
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
    // Overwrites any bearer that buildRequest added with an empty value, so this request does not
    // carry the token.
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
    // The verb is sent as a custom method string, together with the body.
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
