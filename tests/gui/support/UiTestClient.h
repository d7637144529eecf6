#pragma once

#include "gui/support/GuiTestApp.h"
#include "gui/testing/UiTestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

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

// Runs the client code on a thread of its own while the GUI thread serves.
inline void runClient(const std::function<void()>& client)
{
    std::atomic<bool> done{false};
    std::thread thread([&] {
        client();
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    thread.join();
    QCoreApplication::processEvents();
}

// Stands in for the main window: the two slots the server calls by name, recorded.
class StandInWindow : public QWidget {
    Q_OBJECT
public:
    StandInWindow() { setObjectName("standInWindow"); }
    QStringList menuActions;
    QStringList themes;
    int spyCalls = 0;

public slots:
    void spy() { ++spyCalls; }

private slots:
    void onTitleBarMenuActionTriggered(const QString& action) { menuActions << action; }
    void onTitleBarThemeChanged(const QString& name) { themes << name; }
};

// A server on a free port with the known token, over a shown stand-in window.
struct ServerFixture {
    ServerFixture()
    {
        guiApp();
        qputenv("TARVO_UI_TEST_TOKEN", kUiTestToken);
        port = freeLocalPort();
        qputenv("TARVO_UI_TEST_PORT", QByteArray::number(port));
        window = std::make_unique<StandInWindow>();
        window->resize(400, 300);
        window->show();
        server = std::make_unique<GUI::Testing::UiTestServer>(window.get(), nullptr);
    }
    ~ServerFixture()
    {
        server.reset();
        window.reset();
        qunsetenv("TARVO_UI_TEST_TOKEN");
        qunsetenv("TARVO_UI_TEST_PORT");
    }
    quint16 port = 0;
    std::unique_ptr<StandInWindow> window;
    std::unique_ptr<GUI::Testing::UiTestServer> server;
};

} // namespace TestSupport
