/*
 * Runs a Python script as a child process serving HTTP on loopback, reads the port it prints
 * first, and stops it when the object is destroyed. Tests point clients at baseUrl and steer the
 * service through control calls. Each call opens a new TCP connection, sends one HTTP/1.0 POST to
 * /_control/<name> with a JSON body, and reads until the peer closes. requests, lastRequest,
 * state, set and fail are thin wrappers over control.
 */
#pragma once

#include "TarvoPaths.h"
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

// The stand-in cloud service (tests/infrastructure/cloud/fake_cloud_service.py) on a free
// loopback port, for as long as the object lives. Its control calls are plain blocking socket
// exchanges, so steering the service never runs the Qt event loop behind a test's back.
class FakeCloudService {
public:
    FakeCloudService()
    {
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments({QStringLiteral(TARVO_SOURCE_DIR "/tests/infrastructure/cloud/fake_cloud_service.py")});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        // m_port stays 0, and isRunning is false, when the script has not started within 10 s or
        // printed nothing within 20 s; toInt also gives 0 for a non-numeric line.
        if (m_process.waitForStarted(10000) && m_process.waitForReadyRead(20000)) {
            m_port = m_process.readLine().trimmed().toInt();
        }
    }
    ~FakeCloudService()
    {
        // Closing stdin is the first stop request; the process is killed only when it has not
        // finished within 5 s.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    FakeCloudService(const FakeCloudService&) = delete;
    FakeCloudService& operator=(const FakeCloudService&) = delete;

    bool isRunning() const { return m_port > 0; }
    int port() const { return m_port; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    // POSTs a control call and returns its JSON answer (empty on failure).
    QJsonObject control(const QString& name, const QJsonObject& args = QJsonObject()) const
    {
        const QByteArray body = QJsonDocument(args).toJson(QJsonDocument::Compact);
        // The request is HTTP/1.0 with no keep-alive header, so the server closes after answering,
        // and that close is what ends exchange's read loop.
        const QByteArray request = "POST /_control/" + name.toUtf8() + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" +
                                   "Content-Type: application/json\r\nContent-Length: " +
                                   QByteArray::number(body.size()) + "\r\n\r\n" + body;
        const QByteArray answer = exchange(request);
        const int split = answer.indexOf("\r\n\r\n");
        // The body starts four bytes after the blank line. An empty answer or a non-JSON body
        // gives an empty object, since fromJson then returns a null document.
        return split < 0 ? QJsonObject() : QJsonDocument::fromJson(answer.mid(split + 4)).object();
    }

    QJsonArray requests() const { return control(QStringLiteral("requests")).value("requests").toArray(); }
    QJsonObject lastRequest() const
    {
        const QJsonArray all = requests();
        // Each call fetches the whole request log again, so the last entry is the latest request
        // the service had recorded at that moment.
        return all.isEmpty() ? QJsonObject() : all.last().toObject();
    }
    QJsonObject state() const { return control(QStringLiteral("state")); }
    void set(const QJsonObject& switches) const { control(QStringLiteral("set"), switches); }
    // The next `times` requests of this method to a path matching the regular expression are
    // answered with this status and envelope code.
    void fail(const QString& method, const QString& pathPattern, int status, const QString& code, int times = 1,
              const QString& message = QStringLiteral("injected")) const
    {
        control(QStringLiteral("fail"), QJsonObject{{"method", method}, {"path", pathPattern}, {"status", status},
                                                    {"code", code}, {"times", times}, {"message", message}});
    }

private:
    QByteArray exchange(const QByteArray& request) const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) {
            return {};
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(m_port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QByteArray answer;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            // send may write fewer bytes than asked, so the loop advances by n until the whole
            // request is out. An error or 0 stops it early, and the read below still runs.
            for (qsizetype sent = 0; sent < request.size();) {
                const ssize_t n = ::send(fd, request.constData() + sent, request.size() - sent, 0);
                if (n <= 0) {
                    break;
                }
                sent += n;
            }
            char buffer[65536];
            // Reads until recv returns 0 (peer closed) or an error. There is no timeout, so this
            // blocks as long as the service keeps the connection open.
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0;) {
                answer.append(buffer, static_cast<int>(n));
            }
        }
        ::close(fd);
        return answer;
    }

    QProcess m_process;
    int m_port = 0;
};

} // namespace TestSupport
