#include "LiveProgram.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace AppTest;

TEST(Startup, RunsAndShutsDownInOrderAndKeepsItsConfiguration)
{
    ProgramRun program;
    // The saved theme and language are the first users of the embedded resources: both must load.
    program.writeSettings("theme=dark\nlanguage=zh_CN\n[cloud]\nbaseUrl=http://127.0.0.1:9\n");
    program.env().insert("TARVO_CLOSE_AFTER_MS", "1500");
    const RunResult run = program.start();
    ASSERT_EQ(run.exitStatus, QProcess::NormalExit) << run.errorText.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.errorText.toStdString();
    const QString log = program.logText();
    EXPECT_TRUE(inOrder(log, {"Tarvo Studio starting...", "DPI: devicePixelRatio=", "Application service initialized "
                              "successfully", "Main window initialized successfully", "Tarvo Studio started successfully",
                              "Tarvo Studio shutting down...", "LogManager shutting down"}))
        << log.toStdString();
    EXPECT_FALSE(log.contains("Failed to load theme")) << log.toStdString();
    EXPECT_FALSE(log.contains("Failed to load language")) << log.toStdString();
    EXPECT_FALSE(log.contains("Crash handler not installed"));
    EXPECT_TRUE(QFileInfo::exists(program.dataFolder() + "/config.ini"));
}

TEST(Startup, ApplicationDataPathThatIsAFileEndsTheStart)
{
    ProgramRun program;
    QFile blocker(program.appData());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const RunResult run = program.start();
    ASSERT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 255); // main's -1
    EXPECT_TRUE(run.errorText.contains("Failed to initialize logging system")) << run.errorText.toStdString();
}

TEST(Startup, WithoutADisplayItSaysSoAndEnds)
{
    ProgramRun program;
    program.env().remove("QT_QPA_PLATFORM");
    program.env().remove("WAYLAND_DISPLAY");
    struct Case {
        const char* display; // null: unset
    };
    for (const Case& c : {Case{nullptr}, Case{":93127"}}) {
        SCOPED_TRACE(c.display ? c.display : "unset");
        if (c.display)
            program.env().insert("DISPLAY", c.display);
        else
            program.env().remove("DISPLAY");
        const RunResult run = program.start();
        ASSERT_EQ(run.exitStatus, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.errorText.contains("needs a graphical display")) << run.errorText.toStdString();
    }
}

TEST(Startup, CrashTestLeavesAReportTheNextStartFinds)
{
    ProgramRun program;
    program.env().insert("TARVO_CRASH_TEST", "abort");
    const RunResult crashed = program.start();
    EXPECT_EQ(crashed.exitStatus, QProcess::NormalExit) << "the crash handler ends the process itself";
    EXPECT_EQ(crashed.exitCode, 3);
    const QDir crashes(program.dataFolder() + "/crashes");
    const QStringList reports = crashes.entryList({"*.json"}, QDir::Files);
    ASSERT_EQ(reports.size(), 1) << crashes.entryList().join(' ').toStdString();
    const QString id = QFileInfo(reports.first()).completeBaseName();
    EXPECT_TRUE(program.logText().contains("TARVO_CRASH_TEST=abort: crashing in 3 seconds"));

    // The next start attaches the crashed run's log tail to the report before logging anew.
    program.env().remove("TARVO_CRASH_TEST");
    program.env().insert("TARVO_CLOSE_AFTER_MS", "500");
    const RunResult next = program.start();
    EXPECT_EQ(next.exitCode, 0) << next.errorText.toStdString();
    QFile tail(crashes.filePath(id + ".log"));
    ASSERT_TRUE(tail.open(QIODevice::ReadOnly));
    const QString tailText = QString::fromUtf8(tail.readAll());
    EXPECT_TRUE(tailText.contains("crashing in 3 seconds"));
    EXPECT_FALSE(tailText.contains("Tarvo Studio shutting down")) << "only the crashed run's lines";
}


namespace {

// The program started on a virtual X screen with the project writeLastProject saved, once the
// window shows it as a user sees it: the title names the project, the explorer lists its
// database, the Messages page is in front and the screen shows the window.
bool startWithLastProject(LiveProgram& live)
{
    return live.start() && live.waitForTitle("Tarvo Studio - bench.tws")
        && !live.place({{"object", "projectTree"}, {"text", "monitor.dbc"}}).isEmpty()
        && live.isCurrent({{"object", "centerTabs"}, {"text", "Messages"}}) && live.waitForMainWindow();
}

} // namespace

// The program on a virtual X screen with a project holding a DBC file, captured as a user would
// see it: title bar, explorer with the database, Messages page, status bar.
TEST(Startup, WindowOnAVirtualScreen)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ProgramRun program;
    ASSERT_NO_FATAL_FAILURE(writeLastProject(program));
    {
        LiveProgram live(program);
        ASSERT_TRUE(startWithLastProject(live)) << live.errorText().toStdString();
        ASSERT_TRUE(live.waitFor(statusBar()));
        ASSERT_TRUE(live.screenshot("main_window_xvfb.png"));
        EXPECT_TRUE(live.closeWindow()) << live.errorText().toStdString();
    }
    EXPECT_TRUE(program.logText().contains("openProjectFromPath ok: " + program.root() + "/project/bench.tws"));
}

// The program as a user connects it: F5 opens the Hardware page, a click picks the simulated CAN
// device, one ticks its channel, one presses Connect, one brings the Messages page to the front;
// the picture shows live traffic in the monitor.
TEST(Startup, LiveSimulatedTrafficOnAVirtualScreen)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ProgramRun program;
    ASSERT_NO_FATAL_FAILURE(writeLastProject(program));
    {
        LiveProgram live(program);
        ASSERT_TRUE(startWithLastProject(live)) << live.errorText().toStdString();
        ASSERT_TRUE(live.connectDeviceByHand("Simulated CAN"));
        ASSERT_TRUE(live.clickTab("centerTabs", "Messages"));
        const auto received = [](const QVector<QJsonObject>& rows) {
            return std::any_of(rows.begin(), rows.end(), [](const QJsonObject& row) {
                return row.value("Channel") == "CAN1" && row.value("Direction") == "Rx";
            });
        };
        EXPECT_TRUE(received(live.waitForRows("messageTableView", received))) << "the monitor shows the device's frames";
        ASSERT_TRUE(live.screenshot("main_window_xvfb_live_traffic.png"));
        // The connection is a change of the project, which is left unsaved.
        EXPECT_TRUE(live.closeWindow(true)) << live.errorText().toStdString();
    }
    const QString log = program.logText();
    EXPECT_TRUE(inOrder(log, {"Opened tab: Hardware", "Connected to device: SIM-CAN-1",
                              "Status: Connected to Simulated CAN Device", "Tarvo Studio shutting down..."}))
        << log.toStdString();
}

// The Help menu's own dialogs as a user opens them: a click on "Help" in the title bar, a click on
// the entry; the pictures show each dialog over the window, the About dialog also with the
// notices the build placed beside the program on its Third Party tab.
TEST(Startup, HelpMenuOpensTheGuideAndTheAboutDialogOnAVirtualScreen)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    QFile notices(QFileInfo(kProgram).absolutePath() + "/../licenses/THIRD_PARTY_NOTICES.txt");
    ASSERT_TRUE(notices.open(QIODevice::ReadOnly | QIODevice::Text)) << notices.fileName().toStdString();
    const QString noticesText = QString::fromUtf8(notices.readAll());
    ProgramRun program;
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.start()) << live.errorText().toStdString();
        ASSERT_TRUE(live.waitForMainWindow());

        // Help > Help: the guide opens on its first topic.
        ASSERT_TRUE(live.clickMenu("helpButton", {"Help"}));
        ASSERT_TRUE(live.waitFor(named("HelpDialog")));
        ASSERT_TRUE(live.waitForActiveDialog());
        EXPECT_TRUE(live.isCurrent({{"object", "topicsTree"}, {"text", "Quick Start"}}));
        EXPECT_TRUE(live.waitFor([](const QJsonObject& w) {
            return w.value("name") == "contentBrowser" && w.value("visible").toBool()
                && w.value("plainText").toString().startsWith("Quick Start\n");
        })) << "the guide's first page";
        ASSERT_TRUE(live.screenshot("help_dialog_xvfb.png"));
        ASSERT_TRUE(live.input({"key", "Escape"}));
        ASSERT_TRUE(live.waitFor(named("HelpDialog"), false));

        // Help > About, then its Third Party tab.
        ASSERT_TRUE(live.clickMenu("helpButton", {"About"}));
        ASSERT_TRUE(live.waitFor(named("AboutDialog")));
        ASSERT_TRUE(live.waitForActiveDialog());
        EXPECT_TRUE(live.waitFor(showing("QLabel", "TarvoStudio")));
        ASSERT_TRUE(live.screenshot("about_dialog_xvfb.png"));
        ASSERT_TRUE(live.clickTab("tabWidget", "Third Party"));
        EXPECT_TRUE(live.waitFor([&noticesText](const QJsonObject& w) {
            return w.value("name") == "thirdPartyText" && w.value("visible").toBool()
                && w.value("plainText").toString() == noticesText;
        })) << "the notices beside the program";
        ASSERT_TRUE(live.screenshot("about_dialog_third_party_xvfb.png"));
        ASSERT_TRUE(live.input({"key", "Escape"}));
        ASSERT_TRUE(live.waitFor(named("AboutDialog"), false));
        EXPECT_TRUE(live.closeWindow()) << live.errorText().toStdString();
    }
    EXPECT_TRUE(inOrder(program.logText(), {"Title bar menu action triggered: Help",
                                            "Title bar menu action triggered: About", "Tarvo Studio shutting down..."}))
        << program.logText().toStdString();
}

// A new user's project, as the user makes it on a virtual X screen with keys and clicks: a new
// project, the simulated CAN device connected, a DBC file added, a filter rule set, saved under a
// name, the program closed. Started again (also in the dark theme and in Chinese) and opened
// from the recent list, the connection, the database and the rule are back. Every click lands
// where the program's UI test server places the widget, and every step waits for what the
// program shows; pictures of the whole screen at every step go to captures/.
TEST(Startup, ANewUsersProjectComesBackAfterARestart)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ProgramRun program;
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARVO_FIXTURES_DIR "/dbc/monitor.dbc"), program.root() + "/monitor.dbc"));
    const QString project = program.root() + "/bench.tws";
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.start()) << live.errorText().toStdString();
        ASSERT_TRUE(live.click(named("createProjectBtn")));
        ASSERT_TRUE(live.waitForTitle("Tarvo Studio - Untitled")) << "a new project";
        ASSERT_TRUE(live.screenshot("project_new.png"));
        ASSERT_TRUE(live.connectDeviceByHand("Simulated CAN"));
        ASSERT_TRUE(live.screenshot("project_connected.png"));
        // Databases in the explorer, then Add Database... on its page and the file's name.
        ASSERT_TRUE(live.openPage("Databases", "Databases"));
        ASSERT_TRUE(live.openDialog(showing("QPushButton", QStringLiteral("Add Database\u2026")), "fileNameEdit"));
        ASSERT_TRUE(live.screenshot("project_database_dialog.png"));
        ASSERT_TRUE(live.input({"type", "monitor.dbc", "key", "Return"}));
        ASSERT_FALSE(live.place({{"object", "projectTree"}, {"text", "monitor.dbc"}}).isEmpty())
            << "the explorer lists the database";
        ASSERT_TRUE(live.screenshot("project_database_added.png"));
        // Filters in the explorer, then Add Rule.
        ASSERT_TRUE(live.openPage("Filters", "Filters"));
        ASSERT_TRUE(live.click(named("addRuleButton")));
        ASSERT_TRUE(live.waitForRows("ruleTable", [](const QVector<QJsonObject>& rows) { return rows.size() == 1; }).size() == 1);
        ASSERT_TRUE(live.screenshot("project_filter_rule.png"));
        // File > Save Project asks for a file: the name replaces the suggested one.
        ASSERT_TRUE(live.saveNewProjectByHand("bench", "project_save_dialog.png"));
        ASSERT_TRUE(live.screenshot("project_saved.png"));
        EXPECT_TRUE(live.exitByMenu("project_closed_program.png")) << live.errorText().toStdString();
    }
    EXPECT_TRUE(inOrder(program.logText(), {"New project created", "Connected to device: SIM-CAN-1",
                                            "Database file added: " + program.root() + "/monitor.dbc",
                                            "Project saved as: " + project, "Tarvo Studio shutting down..."}))
        << program.logText().toStdString();
    ASSERT_TRUE(QFileInfo::exists(project));

    // Started again, in each theme and language: File > Open Recent > the project, then its pages.
    struct Look {
        QString settings;
        QString suffix;
        // Texts that follow the language.
        QString openRecent;
        QString filters;
        QString hardware;
        QString databases;
        QString device;
    };
    const Look looks[] = {
        {"theme=light\nlanguage=en_US\n", "light_en", "Open Recent", "Filters", "Hardware", "Databases", "Simulated CAN"},
        {"theme=dark\nlanguage=zh_CN\n", "dark_zh", QStringLiteral("\u6700\u8fd1\u6253\u5f00"),
         QStringLiteral("\u8fc7\u6ee4\u5668"), QStringLiteral("\u786c\u4ef6"), QStringLiteral("\u6570\u636e\u5e93"),
         QStringLiteral("\u6a21\u62df CAN")}};
    for (const Look& look : looks) {
        SCOPED_TRACE(look.suffix.toStdString());
        program.writeSettings(look.settings + "[cloud]\nbaseUrl=http://127.0.0.1:9\n");
        LiveProgram live(program);
        ASSERT_TRUE(live.start()) << live.errorText().toStdString();
        ASSERT_TRUE(live.click(named("fileButton")));
        ASSERT_TRUE(live.clickPlace({{"text", look.openRecent}}));
        // The recent list: the project's entry.
        const WidgetTest recentMenu = [](const QJsonObject& w) {
            return openMenu()(w) && w.value("actions").toArray().contains(QJsonValue(QStringLiteral("bench")));
        };
        ASSERT_TRUE(live.waitFor(recentMenu)) << "the recent list names the project";
        ASSERT_TRUE(live.screenshot("project_recent_menu_" + look.suffix + ".png"));
        ASSERT_TRUE(live.clickPlace({{"text", "bench"}}));
        ASSERT_TRUE(live.waitFor(openMenu(), false));
        ASSERT_TRUE(live.waitForTitle("Tarvo Studio - bench.tws"));
        ASSERT_TRUE(live.screenshot("project_reopened_" + look.suffix + ".png"));
        // The device and its channel are back on the Hardware page.
        ASSERT_TRUE(live.pressKey("F5"));
        ASSERT_TRUE(live.isCurrent({{"object", "centerTabs"}, {"text", look.hardware}}));
        EXPECT_TRUE(live.isCurrent({{"object", "deviceTree"}, {"text", look.device}})) << "the project's device";
        EXPECT_TRUE(live.waitFor([](const QJsonObject& w) {
            return w.value("name") == "channelEnable_0" && w.value("visible").toBool() && w.value("checked").toBool();
        })) << "its channel switched on";
        ASSERT_TRUE(live.screenshot("project_reopened_hardware_" + look.suffix + ".png"));
        ASSERT_TRUE(live.openPage(look.filters, look.filters));
        EXPECT_EQ(live.waitForRows("ruleTable", [](const QVector<QJsonObject>& rows) { return rows.size() == 1; }).size(), 1)
            << "the rule";
        ASSERT_TRUE(live.screenshot("project_reopened_filters_" + look.suffix + ".png"));
        ASSERT_TRUE(live.openPage("monitor.dbc", look.databases));
        ASSERT_TRUE(live.screenshot("project_reopened_database_" + look.suffix + ".png"));
        EXPECT_TRUE(live.closeWindow()) << live.errorText().toStdString();
    }
    const QString log = program.logText();
    EXPECT_EQ(log.count("openProjectFromPath ok: " + project), 4) << "each start, then from the recent list";
}
