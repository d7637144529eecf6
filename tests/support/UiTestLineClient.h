#pragma once

// A blocking client of the program's UI test server: one JSON request per line, one reply line.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <optional>

namespace TestSupport {

inline const QByteArray kUiTestToken = "0123456789abcdef0123456789abcdef-token";

// A port nothing listens on right now.
inline quint16 freeLocalPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A blocking line client. It lives on a thread of its own (see runClient), because the server
// answers only while the GUI thread runs its event loop.
class UiTestClient {
public:
    explicit UiTestClient(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_connected = m_socket.waitForConnected(5000);
    }
    bool connected() const { return m_connected; }

    void sendRaw(const QByteArray& bytes)
    {
        m_socket.write(bytes);
        m_socket.waitForBytesWritten(5000);
    }

    // The next reply line, or nothing when none came in time or the server closed.
    std::optional<QJsonObject> readReply(int ms = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_socket.canReadLine()) {
            const int left = ms - int(clock.elapsed());
            if (left <= 0 || !m_socket.waitForReadyRead(left))
                return std::nullopt;
        }
        return QJsonDocument::fromJson(m_socket.readLine()).object();
    }

    QJsonObject request(const QJsonObject& request)
    {
        sendRaw(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        return readReply().value_or(QJsonObject{{"error", "no reply"}});
    }

    // Sends the token with a ping, as every session starts.
    bool authorize()
    {
        const QJsonObject reply = request({{"token", QString::fromLatin1(kUiTestToken)}, {"cmd", "ping"}});
        return reply.value("pong").toBool();
    }

    // True when the server closed the connection without sending a byte.
    bool closedWithoutReply(int ms = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (m_socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < ms)
            m_socket.waitForReadyRead(ms - int(clock.elapsed()));
        return m_socket.state() != QAbstractSocket::ConnectedState && m_socket.bytesAvailable() == 0;
    }

private:
    QTcpSocket m_socket;
    bool m_connected = false;
};

} // namespace TestSupport
