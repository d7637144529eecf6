// The real program driven through its UI test server on a virtual X screen: a harness's session
// from the token to "Exit" (connecting the simulated CAN device and sending a frame from the
// Transmit page into the monitor on the way), with pictures under captures/ in the build folder.

#include "LiveProgram.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QThread>

#include <functional>

using namespace AppTest;
using TestSupport::UiTestClient;

namespace {

// Builds a predicate for waitForWidget that matches a dumped widget whose window_title equals the
// given text exactly; the title is captured by value, so the predicate stays valid after the
// argument is gone.
std::function<bool(const QJsonObject&)> titled(const QString& title)
{
    return [title](const QJsonObject& w) { return w.value("window_title").toString() == title; };
}

} // namespace

TEST(UiTestServerOnScreen, AHarnessDrivesTheProgramFromTokenToExit)
{
    // The program needs a virtual X display from xvfb-run; without the tool the test is reported
    // as skipped rather than failed.
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    ProgramRun program;
    ASSERT_NO_FATAL_FAILURE(writeLastProject(program));
    // One port serves three places: the program's environment, the client that connects to it, and
    // the log line checked after exit.
    const quint16 port = TestSupport::freeLocalPort();
    const QString captures = QStringLiteral(TARVO_BINARY_DIR "/captures");
    QDir().mkpath(captures);
    // Removing QT_QPA_PLATFORM lets the program use the display that xvfb-run provides instead of
    // a platform inherited from the test's environment.
    program.env().remove("QT_QPA_PLATFORM");
    // TARVO_UI_TEST must read as the integer 1 for the server to exist, as the second test shows;
    // the port and token set next are the ones the client uses below.
    program.env().insert("TARVO_UI_TEST", "1");
    program.env().insert("TARVO_UI_TEST_PORT", QString::number(port));
    program.env().insert("TARVO_UI_TEST_TOKEN", QString::fromLatin1(TestSupport::kUiTestToken));
    program.env().insert("TARVO_UI_TEST_GRAB_DIR", captures);
    program.useStandInLibraries();

    QProcess process;
    process.setProcessEnvironment(program.env());
    process.setWorkingDirectory(program.root());
    process.start(QStandardPaths::findExecutable("xvfb-run"),
                  xvfbRunArguments() << kProgram);
    // This wait covers only the start of xvfb-run; the server may come up much later, which the
    // loop below allows for.
    ASSERT_TRUE(process.waitForStarted(10000));

    std::unique_ptr<UiTestClient> client;
    QElapsedTimer clock;
    clock.start();
    // A fresh client is tried every 200 ms for up to 90 s, and the loop ends early if the process
    // exits; a client that fails to connect is reset, so the pointer stays null and the next
    // assertion fails.
    while (clock.elapsed() < 90000 && process.state() == QProcess::Running) {
        client = std::make_unique<UiTestClient>(port);
        if (client->connected())
            break;
        client.reset();
        QThread::msleep(200);
    }
    ASSERT_TRUE(client) << "the server never listened";
    // Every later request relies on this authorization, so a refusal ends the test here.
    ASSERT_TRUE(client->authorize());

    const QJsonObject dump = client->request({{"cmd", "dump"}});
    // Finding the tab widget in the dump shows the interface is built before anything is driven.
    EXPECT_FALSE(firstWidget(dump, [](const QJsonObject& w) { return w.value("name") == "centerTabs"; }).isEmpty());

    // About opens after the reply and closes again.
    EXPECT_TRUE(client->request({{"cmd", "menu"}, {"action", "About"}}).value("ok").toBool());
    // Matches the top-level About window by class name; the same predicate, passed with false at
    // the second wait, checks that the window has gone.
    const auto about = [](const QJsonObject& w) {
        return w.value("toplevel").toBool() && w.value("class").toString().contains("AboutDialog");
    };
    EXPECT_TRUE(waitForWidget(*client, about));
    EXPECT_TRUE(client->request({{"cmd", "grab"}, {"path", captures + "/ui_test_server_about.png"}}).value("ok").toBool());
    EXPECT_TRUE(client->request({{"cmd", "close"}}).value("ok").toBool());
    EXPECT_TRUE(waitForWidget(*client, about, false));

    // The dark theme is set before the traffic picture, whose file name records it.
    EXPECT_TRUE(client->request({{"cmd", "theme"}, {"name", "dark"}}).value("ok").toBool());

    // Hardware: the simulated CAN device, connected, fills the Messages table.
    EXPECT_TRUE(client->request({{"cmd", "invoke"}, {"method", "openConfigTab"}, {"arg", "Hardware"}}).value("ok").toBool());
    EXPECT_TRUE(waitForWidget(*client, [](const QJsonObject& w) { return w.value("name") == "deviceTree"; }));
    // The page lists the devices once its search has finished.
    QJsonObject selected;
    clock.restart();
    // The first pass starts from an empty object, whose "ok" reads false; the select is retried
    // every 100 ms for up to 30 s, and the last reply's error text is printed if it never
    // succeeds.
    while (!selected.value("ok").toBool() && clock.elapsed() < 30000) {
        selected = client->request(
            {{"cmd", "treeselect"}, {"object", "deviceTree"}, {"text", "Simulated CAN"}, {"click", true}});
        QThread::msleep(100);
    }
    EXPECT_TRUE(selected.value("ok").toBool()) << selected.value("error").toString().toStdString();
    const auto channel = [](const QJsonObject& w) { return w.value("name") == "channelEnable_0"; };
    EXPECT_TRUE(waitForWidget(*client, channel));
    // A click toggles the box, so it is clicked only when the dump shows it unchecked; clicking a
    // checked box would switch the channel off.
    if (!firstWidget(client->request({{"cmd", "dump"}}), channel).value("checked").toBool()) {
        EXPECT_TRUE(client->request({{"cmd", "click"}, {"object", "channelEnable_0"}}).value("ok").toBool());
    }
    EXPECT_TRUE(client->request({{"cmd", "click"}, {"object", "connectButton"}}).value("ok").toBool());
    EXPECT_TRUE(client->request({{"cmd", "tab"}, {"object", "centerTabs"}, {"index", 0}}).value("ok").toBool());
    int rows = 0;
    clock.restart();
    // row_count reads 0 when the reply lacks it, so a failed request keeps the loop polling every
    // 100 ms for up to 30 s.
    while (rows == 0 && clock.elapsed() < 30000) {
        rows = client->request({{"cmd", "cells"}, {"object", "messageTableView"}}).value("row_count").toInt();
        QThread::msleep(100);
    }
    EXPECT_GT(rows, 0);
    EXPECT_TRUE(client->request({{"cmd", "grab"}, {"object", ""}, {"path", captures + "/ui_test_server_dark_traffic.png"}})
                    .value("ok")
                    .toBool());

    // Transmit: the Single Message form's identifier raised from 0x0 by five arrow presses and a
    // page (ten), Send Once; the frame reaches the monitor as the one Tx row.
    EXPECT_TRUE(client->request({{"cmd", "invoke"}, {"method", "openConfigTab"}, {"arg", "Transmit"}}).value("ok").toBool());
    const auto sendOnce = [](const QJsonObject& w) { return w.value("name") == "sendOnceButton"; };
    ASSERT_TRUE(waitForWidget(*client, sendOnce));
    // Worked through: five Up presses take the identifier from 0 to 5, and PgUp adds ten, giving
    // 15, shown as 0xF; the check below accepts either letter case.
    for (const char* key : {"Up", "Up", "Up", "Up", "Up", "PgUp"})
        EXPECT_TRUE(client->request({{"cmd", "key"}, {"key", key}, {"object", "canIdSpinBox"}}).value("ok").toBool());
    EXPECT_TRUE(waitForWidget(*client, [](const QJsonObject& w) {
        return w.value("name") == "canIdSpinBox" && w.value("text").toString().compare("0xF", Qt::CaseInsensitive) == 0;
    }));
    EXPECT_TRUE(client->request({{"cmd", "click"}, {"object", "sendOnceButton"}}).value("ok").toBool());
    EXPECT_TRUE(client->request({{"cmd", "grab"}, {"object", ""}, {"path", captures + "/ui_test_server_transmit.png"}})
                    .value("ok")
                    .toBool());
    // The first tab is shown again before the table is polled, as after connecting.
    EXPECT_TRUE(client->request({{"cmd", "tab"}, {"object", "centerTabs"}, {"index", 0}}).value("ok").toBool());
    QVector<QJsonObject> sent;
    clock.restart();
    while (sent.isEmpty() && clock.elapsed() < 30000) {
        // rowsWhere keeps only rows whose Direction column reads Tx, so received traffic does not
        // end the wait.
        sent = rowsWhere(client->request({{"cmd", "cells"}, {"object", "messageTableView"}}), "Direction", "Tx");
        QThread::msleep(100);
    }
    // Exactly one Tx row must exist, and the assertion is fatal because the lines below index
    // sent[0].
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value("ID").toString(), "0xF");
    // Eight zero bytes, since the form's data was left untouched.
    EXPECT_EQ(sent[0].value("Data").toString(), "00 00 00 00 00 00 00 00");
    EXPECT_EQ(sent[0].value("Channel").toString(), "CAN1");
    EXPECT_TRUE(client->request({{"cmd", "grab"}, {"object", ""}, {"path", captures + "/ui_test_server_sent_frame.png"}})
                    .value("ok")
                    .toBool());

    // Each kind opens a dialog titled Sample, which is grabbed, dismissed with Esc and must be
    // gone before the next kind, so the next wait cannot match the previous dialog; a dialog that
    // never appears stops the whole test.
    for (const char* kind : {"info", "warning", "error", "question", "destructive", "details", "input", "item"}) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(client->request({{"cmd", "dialogsample"}, {"kind", kind}}).value("ok").toBool());
        ASSERT_TRUE(waitForWidget(*client, titled("Sample")));
        const QString picture = captures + "/ui_test_server_sample_" + kind + ".png";
        EXPECT_TRUE(client->request({{"cmd", "grab"}, {"path", picture}}).value("ok").toBool());
        EXPECT_TRUE(client->request({{"cmd", "key"}, {"key", "Esc"}}).value("ok").toBool());
        EXPECT_TRUE(waitForWidget(*client, titled("Sample"), false));
    }

    // The channel switched on is a change of the project, which is left unsaved.
    EXPECT_TRUE(client->request({{"cmd", "menu"}, {"action", "Exit"}}).value("ok").toBool());
    // Exiting with the project changed brings up a prompt, and its discard button lets the program
    // close without saving.
    EXPECT_TRUE(waitForWidget(*client, [](const QJsonObject& w) { return w.value("name") == "messageButtonDiscard"; }));
    EXPECT_TRUE(client->request({{"cmd", "click"}, {"object", "messageButtonDiscard"}}).value("ok").toBool());
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    // On a nonzero exit code the program's standard error is printed with the failure.
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QString log = program.logText();
    // The listening line with this port ties the server to this run's environment.
    EXPECT_TRUE(log.contains("UiTestServer listening on 127.0.0.1:" + QString::number(port)));
    EXPECT_FALSE(log.contains("[error]")) << log.toStdString();
    EXPECT_FALSE(log.contains("[critical]")) << log.toStdString();
    // If the program outlived the wait, it is killed so that the QProcess is not destroyed while
    // still running.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Start-up creates the server only when TARVO_UI_TEST reads as the integer 1.
TEST(UiTestServerOnScreen, StartUpCreatesTheServerOnlyForOne)
{
    struct Case {
        const char* value;
        bool listens;
    };
    // A null value leaves the variable unset; "0x1" and "01" listen like "1", while "0", "2" and
    // "true" do not.
    const Case cases[] = {
        {nullptr, false}, {"", false}, {"0", false}, {"2", false}, {"true", false},
        {"1", true},      {"0x1", true}, {"01", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        ProgramRun program;
        if (c.value)
            program.env().insert("TARVO_UI_TEST", c.value);
        // The port and token are set in every case, so only TARVO_UI_TEST decides whether the
        // server starts.
        program.env().insert("TARVO_UI_TEST_PORT", QString::number(TestSupport::freeLocalPort()));
        program.env().insert("TARVO_UI_TEST_TOKEN", QString::fromLatin1(TestSupport::kUiTestToken));
        program.env().insert("TARVO_CLOSE_AFTER_MS", "300");
        // Each run must end on its own for start() to return with an exit code, which
        // TARVO_CLOSE_AFTER_MS is set for.
        const RunResult run = program.start();
        EXPECT_EQ(run.exitCode, 0) << run.errorText.toStdString();
        // Only the prefix of the listening line is checked, since each case takes its own port.
        EXPECT_EQ(program.logText().contains("UiTestServer listening on 127.0.0.1:"), c.listens);
    }
}
