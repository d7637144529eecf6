/*
 * Exercises the UI test server's transport over real local sockets: how it picks its port from
 * TARVO_UI_TEST_PORT, how it admits connections only after a token from TARVO_UI_TEST_TOKEN or
 * from a generated token file, and how it turns newline-ended JSON lines into one reply each. Each
 * test sets the environment before it builds a UiTestServer around a window and unsets it
 * afterwards, so the next test starts clean. Client steps run inside runClient, while the test
 * side checks listeningPort, tokenFile, the fixture window's spyCalls and the log lines gathered
 * by LogCapture.
 */
#include "gui/testing/UiTestServer.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"
#include "gui/support/UiTestClient.h"

#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QPushButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace TestSupport;
using GUI::Testing::UiTestServer;

namespace {

// Prefix test: rfind with position 0 only looks for a match that starts at the first character.
// The function returns false when the capture holds no lines.
bool logHas(const LogCapture& capture, const std::string& start)
{
    for (const auto& line : capture.lines()) {
        if (line.text.rfind(start, 0) == 0)
            return true;
    }
    return false;
}

} // namespace

TEST(UiTestServerListen, PortComesFromTheEnvironmentOrTheDefault)
{
    guiApp();
    startLogInTemporaryFolder();
    qputenv("TARVO_UI_TEST_TOKEN", kUiTestToken);
    const quint16 free = freeLocalPort();
    struct Case {
        QByteArray value;
        quint16 port;
    };
    // Empty, zero, out-of-range, negative and non-numeric values are all expected to fall back to
    // 45654. The decimal and "0x" hex forms of a free port are both expected to be honoured; for
    // example, 50000 is also sent as "0xc350".
    const Case cases[] = {
        {"", 45654},   {"0", 45654},
        {"65536", 45654}, {"-5", 45654},
        {"word", 45654},  {QByteArray::number(free), free},
        {"0x" + QByteArray::number(free, 16), free},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        qputenv("TARVO_UI_TEST_PORT", c.value);
        // Window and server are rebuilt on each pass, so every case builds a fresh server that
        // reads the new variable, and the previous server's port is released first.
        QWidget window;
        UiTestServer server(&window, nullptr);
        // The default port may be taken on a shared machine; then the server stays idle.
        if (c.port != 45654 || server.listeningPort() != 0) {
            EXPECT_EQ(server.listeningPort(), c.port);
        }
    }
    qunsetenv("TARVO_UI_TEST_PORT");
    qunsetenv("TARVO_UI_TEST_TOKEN");
}

TEST(UiTestServerListen, APortInUseIsLoggedAndLeavesAnIdleServer)
{
    guiApp();
    startLogInTemporaryFolder();
    QTcpServer holder;
    // Port 0 lets the system choose a free port, and holder keeps it bound for the whole test, so
    // the server's own listen on that port has to fail.
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    qputenv("TARVO_UI_TEST_TOKEN", kUiTestToken);
    qputenv("TARVO_UI_TEST_PORT", QByteArray::number(holder.serverPort()));
    // The capture starts before the server is built, so the lines the constructor logs are
    // recorded.
    LogCapture capture;
    QWidget window;
    UiTestServer server(&window, nullptr);
    EXPECT_EQ(server.listeningPort(), 0);
    EXPECT_TRUE(logHas(capture, "UiTestServer failed to listen: "));
    qunsetenv("TARVO_UI_TEST_PORT");
    qunsetenv("TARVO_UI_TEST_TOKEN");
}

TEST(UiTestServerToken, AShortTokenFromTheHarnessKeepsTheServerOff)
{
    guiApp();
    startLogInTemporaryFolder();
    // A 31-character token is expected to be refused: the server stays at port 0 and logs why it
    // did not start.
    qputenv("TARVO_UI_TEST_TOKEN", QByteArray(31, 'a'));
    qputenv("TARVO_UI_TEST_PORT", QByteArray::number(freeLocalPort()));
    LogCapture capture;
    QWidget window;
    UiTestServer server(&window, nullptr);
    EXPECT_EQ(server.listeningPort(), 0);
    EXPECT_TRUE(logHas(capture, "UiTestServer not started: TARVO_UI_TEST_TOKEN"));
    qunsetenv("TARVO_UI_TEST_PORT");
    qunsetenv("TARVO_UI_TEST_TOKEN");
}

TEST(UiTestServerToken, WithoutAGivenTokenARandomOneGoesToAUserOnlyFile)
{
    guiApp();
    startLogInTemporaryFolder();
    TemporaryFolder runtimeFolder;
    const QString runtime = QString::fromStdString(runtimeFolder.path());
    // The runtime folder is made owner-only, and the generated token file is expected to land
    // under it.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    // With no token given, the server has to generate one and write it to a file.
    qunsetenv("TARVO_UI_TEST_TOKEN");
    const quint16 port = freeLocalPort();
    qputenv("TARVO_UI_TEST_PORT", QByteArray::number(port));
    LogCapture capture;
    QWidget window;
    QString path;
    QByteArray token;
    {
        UiTestServer server(&window, nullptr);
        path = server.tokenFile();
        ASSERT_TRUE(path.startsWith(runtime)) << path.toStdString();
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        // Masking with 0777 keeps only the permission bits, which must be exactly owner read and
        // write.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        token = file.readAll();
        EXPECT_EQ(token.size(), 64);
        // Decoding from hex and encoding back reproduces the token only if it is made of lowercase
        // hex digits, so 64 characters stand for 32 bytes.
        EXPECT_EQ(QByteArray::fromHex(token).toHex(), token);
        // The token must not appear in any log line; only the file path is logged.
        for (const auto& line : capture.lines())
            EXPECT_EQ(line.text.find(token.toStdString()), std::string::npos) << line.text;
        EXPECT_TRUE(logHas(capture, "UiTestServer token written to " + path.toStdString()));

        // A ping authorised with the token read from the file shows that the file holds the token
        // the server actually accepts.
        runClient([&] {
            UiTestClient client(port);
            const QJsonObject reply = client.request({{"token", QString::fromLatin1(token)}, {"cmd", "ping"}});
            EXPECT_TRUE(reply.value("pong").toBool());
        });
    }
    EXPECT_FALSE(QFile::exists(path));
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    qunsetenv("TARVO_UI_TEST_PORT");
}

// Every refused connection is closed without a reply and runs nothing, and the server goes on
// serving the next client.
TEST(UiTestServerToken, ConnectionsWithoutTheTokenFirstAreClosedUnserved)
{
    ServerFixture fixture;
    // Invoking spy increments spyCalls, so a count of zero after each case proves the refused line
    // ran nothing.
    const QByteArray spyLine = R"({"cmd":"invoke","object":"standInWindow","method":"spy"})" "\n";
    const QByteArray tokenSpy =
        R"({"token":")" + kUiTestToken + R"(","cmd":"invoke","object":"standInWindow","method":"spy"})" "\n";
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Where tokenSpy follows a bad first line, it must still be ignored, because only the first
    // line of a connection can carry the token.
    const Case cases[] = {
        {"no token", spyLine},
        {"wrong token", R"({"token":"0123456789abcdef0123456789abcdef-tokex","cmd":"ping"})" "\n" + spyLine},
        {"token as a prefix", R"({"token":"0123456789abcdef","cmd":"ping"})" "\n"},
        {"token as a number", R"({"token":12,"cmd":"ping"})" "\n"},
        {"right token only on the second line", spyLine + tokenSpy},
        {"not json", "hello\n" + tokenSpy},
        {"json array", "[1,2]\n" + tokenSpy},
        {"http post", "POST / HTTP/1.1\r\nHost: 127.0.0.1:45654\r\nContent-Type: text/plain\r\n\r\n" + tokenSpy},
        {"2 MiB line", QByteArray(2 * 1024 * 1024, 'x') + "\n" + tokenSpy},
        {"2 MiB without a line end", QByteArray(2 * 1024 * 1024, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runClient([&] {
            UiTestClient client(fixture.port);
            ASSERT_TRUE(client.connected());
            client.sendRaw(c.bytes);
            EXPECT_TRUE(client.closedWithoutReply());
        });
        EXPECT_EQ(fixture.window->spyCalls, 0);
    }
    // A correctly authorised client afterwards shows the server is still serving, and spy runs
    // exactly once.
    runClient([&] {
        UiTestClient client(fixture.port);
        client.sendRaw(tokenSpy);
        EXPECT_EQ(client.readReply().value_or(QJsonObject()).value("invoked").toString(), "spy");
    });
    EXPECT_EQ(fixture.window->spyCalls, 1);
}

TEST(UiTestServerToken, AuthorisedLineJustUnderTheLimitIsServed)
{
    ServerFixture fixture;
    runClient([&] {
        UiTestClient client(fixture.port);
        ASSERT_TRUE(client.authorize());
        QByteArray line = R"({"cmd":"ping","pad":")";
        // The prefix is 21 bytes, so the padding of kMaxLineBytes minus 23 plus the closing two
        // bytes makes the line exactly kMaxLineBytes long. The CRLF after it is not counted,
        // because the line is served.
        line += QByteArray(UiTestServer::kMaxLineBytes - line.size() - 2, 'p') + "\"}";
        client.sendRaw(line + "\r\n");
        EXPECT_TRUE(client.readReply().value_or(QJsonObject()).value("pong").toBool());
        // One more byte puts the line one over the limit, and the connection is then expected to
        // close without a reply.
        client.sendRaw(line + "p\n");
        EXPECT_TRUE(client.closedWithoutReply());
    });
}

TEST(UiTestServerTransport, FramingRepliesOncePerLineInOrder)
{
    ServerFixture fixture;
    runClient([&] {
        UiTestClient client(fixture.port);
        ASSERT_TRUE(client.authorize());
        // Two lines in one write must get two replies, in the order the lines were sent.
        client.sendRaw("{\"cmd\":\"ping\"}\n{\"cmd\":\"nope\"}\n");
        EXPECT_TRUE(client.readReply()->value("pong").toBool());
        EXPECT_EQ(client.readReply()->value("error").toString(), "unknown cmd: nope");

        // A partial line gets no reply within 200 ms. Once the rest arrives, the joined line is
        // answered as a whole.
        client.sendRaw("{\"cmd\":");
        EXPECT_FALSE(client.readReply(200).has_value());
        client.sendRaw("\"ping\"}\r\n");
        EXPECT_TRUE(client.readReply()->value("pong").toBool());

        // Blank and whitespace-only lines produce no reply, so the next reply belongs to PING,
        // which shows that command names are case-sensitive.
        client.sendRaw("\n   \r\n\t\n{\"cmd\":\"PING\"}\n");
        EXPECT_EQ(client.readReply()->value("error").toString(), "unknown cmd: PING");
    });
}

TEST(UiTestServerTransport, BadRequestsGetTheirTextsAndTheConnectionStaysUsable)
{
    ServerFixture fixture;
    struct Case {
        QByteArray line;
        QString error;
    };
    // An array parses without error but is not an object, so its text carries "no error occurred".
    // A missing or non-string cmd yields an empty name.
    const Case cases[] = {
        {"[1,2]", "bad json: no error occurred"},
        {"{\"cmd\":", "bad json: unterminated object"},
        {"{}", "unknown cmd: "},
        {"{\"cmd\":5}", "unknown cmd: "},
    };
    runClient([&] {
        UiTestClient client(fixture.port);
        ASSERT_TRUE(client.authorize());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.line.toStdString());
            client.sendRaw(c.line + "\n");
            const QJsonObject reply = client.readReply().value_or(QJsonObject());
            EXPECT_FALSE(reply.value("ok").toBool(true));
            EXPECT_EQ(reply.value("error").toString(), c.error);
            // Error replies hold exactly two keys: ok set to false, and error.
            EXPECT_EQ(reply.size(), 2);
        }
        EXPECT_TRUE(client.request({{"cmd", "ping"}}).value("pong").toBool());
    });
}

TEST(UiTestServerTransport, TwoClientsAreServedIndependently)
{
    ServerFixture fixture;
    runClient([&] {
        // The first client is held by a unique_ptr so that it can be disconnected partway through
        // the test.
        auto first = std::make_unique<UiTestClient>(fixture.port);
        UiTestClient second(fixture.port);
        ASSERT_TRUE(first->authorize());
        // The second client has shown no token yet: the first one's does not count for it.
        second.sendRaw("{\"cmd\":\"ping\"}\n");
        EXPECT_TRUE(second.closedWithoutReply());
        UiTestClient third(fixture.port);
        ASSERT_TRUE(third.authorize());
        // Dropping the first authorised client must not disturb the third client's session.
        first.reset();
        EXPECT_TRUE(third.request({{"cmd", "ping"}}).value("pong").toBool());
    });
}

TEST(UiTestServerTransport, AQueuedClickOpeningAModalDialogDoesNotHoldUpReplies)
{
    ServerFixture fixture;
    auto* button = new QPushButton("Open", fixture.window.get());
    button->setObjectName("openButton");
    button->show();
    bool dialogClosed = false;
    // exec runs a nested event loop and blocks until the dialog closes, so the server has to keep
    // answering requests from inside that loop.
    QObject::connect(button, &QPushButton::clicked, [&] {
        QDialog dialog(fixture.window.get());
        dialog.setObjectName("sampleModal");
        dialog.setWindowTitle("Modal");
        dialog.exec();
        dialogClosed = true;
    });
    runClient([&] {
        UiTestClient client(fixture.port);
        ASSERT_TRUE(client.authorize());
        EXPECT_EQ(client.request({{"cmd", "click"}, {"object", "openButton"}}).value("clicked").toString(),
                  "openButton");
        bool seen = false;
        // The click reply can arrive before the dialog exists, so dump is polled up to 200 times,
        // 20 ms apart, roughly four seconds in all.
        for (int attempt = 0; attempt < 200 && !seen; ++attempt) {
            const QJsonArray widgets = client.request({{"cmd", "dump"}}).value("widgets").toArray();
            for (const auto& widget : widgets)
                seen = seen || widget.toObject().value("name").toString() == "sampleModal";
            if (!seen)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(seen);
        // Closing the modal lets exec return, and the handler then sets dialogClosed, which is
        // checked once runClient has finished.
        EXPECT_EQ(client.request({{"cmd", "close"}}).value("closed").toString(), "sampleModal");
    });
    EXPECT_TRUE(dialogClosed);
}
