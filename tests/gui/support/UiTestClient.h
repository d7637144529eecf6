#pragma once

#include "gui/support/GuiTestApp.h"
#include "support/UiTestLineClient.h"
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
    bool hasMenuCommand(const QString& action) { return action == QLatin1String("About"); }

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
