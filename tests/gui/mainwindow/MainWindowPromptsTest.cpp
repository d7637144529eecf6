// The window's prompts: the account summary and its actions against the stand-in cloud service,
// sign-in and sign-out in the title bar, the previous run's crash reports (asked about, deleted or
// sent), the usage-statistics consent prompt and upload, and the firmware update offer.

#include "gui/mainwindow/ProjectWindowFixture.h"

#include "gui/dialogs/LoginDialog.h"
#include "gui/support/BoxAnswers.h"
#include "gui/support/PageCapture.h"
#include "infrastructure/cloud/CloudSession.h"
#include "infrastructure/cloud/CrashReportStore.h"
#include "infrastructure/cloud/UsageStats.h"
#include "support/CoreTestApp.h"
#include "support/QtPrinters.h"
#include "support/FakeCloudService.h"
#include "support/FirmwarePackages.h"
#include "support/LogCapture.h"
#include "support/UsageStatsAccess.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

namespace {

using TestSupport::Box;
using TestSupport::BoxAnswers;
using Access = GUI::MainWindow::MainWindowTestAccess;
using Infrastructure::Cloud::CloudError;
using Infrastructure::Cloud::CrashReportStore;
using Infrastructure::Cloud::UsageStats;

// Fixture for the window's prompts. It builds on the project window fixture, gives each test its
// own cloud settings file and an empty crash folder, and lets every test share one running cloud
// service.
class Prompts : public TestSupport::ProjectWindowTest {
protected:
    // Runs once before the suite's first test, after the base fixture's own suite setup.
    static void SetUpTestSuite()
    {
        ProjectWindowTest::SetUpTestSuite();
        // No secret store to wait for: sign-ins stay in memory.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvo-test-bus");
    }

    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        // Each test gets its own cloud settings file, so sign-ins and cloud settings from one test
        // never reach the next; TearDown removes the variable again.
        qputenv("TARVO_CLOUD_SETTINGS_FILE", (path("cloud.ini")).toUtf8());
        // Empties the crash folder before the test writes any reports, so reports left by earlier
        // tests or runs are never found by the crash check.
        QDir(CrashReportStore::crashDirectory()).removeRecursively();
    }

    void TearDown() override
    {
        // The base teardown runs first; then the variable and the crash folder set up for this
        // test are dropped, in the same way as in SetUp.
        ProjectWindowTest::TearDown();
        qunsetenv("TARVO_CLOUD_SETTINGS_FILE");
        QDir(CrashReportStore::crashDirectory()).removeRecursively();
    }

    static TestSupport::FakeCloudService& service()
    {
        // Created on the first call and never deleted, so it lives for the whole process and every
        // test talks to the same service. Each test's state is cleared with the "reset" control in
        // startWindowOnService instead.
        static TestSupport::FakeCloudService* running = new TestSupport::FakeCloudService();
        return *running;
    }

    // The window talks to the stand-in service.
    void startWindowOnService()
    {
        // In gtest a failed ASSERT in a void helper returns only from the helper, so the calling
        // test goes on but is already marked failed.
        ASSERT_TRUE(service().isRunning());
        // Clears the uploads, requests and queued refusals left by earlier tests, so the counts
        // and lists checked below start empty.
        service().control("reset");
        // Written to the user settings before startWindow, so the window that is created next uses
        // this service's address.
        TestSupport::IsolatedSettings::user().setValue("cloud/baseUrl", service().baseUrl());
        startWindow();
    }

    void signIn(const QString& identifier, const QString& password)
    {
        // Stays empty until the login callback fires; the wait below pumps events until it is set
        // or 20000 passes.
        std::optional<CloudError> done;
        Access::cloudSession(*window).login(identifier, password, [&](const CloudError& e) { done = e; });
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return done.has_value(); }, 20000));
        // On failure, prints the service's error code so a rejected sign-in shows why.
        ASSERT_TRUE(done->isOk()) << done->code.toStdString();
    }

    // The text is dereferenced straight away, so the title bar must contain a button named
    // "accountBtn". The tests expect "Login" when signed out and the account's display name or
    // phone number when signed in.
    QString accountButton() { return Access::titleBar(*window).findChild<QPushButton*>("accountBtn")->text(); }

    // A report is a group of files that share the id: a .json metadata file, a .dmp file, a .log
    // file only when log is non-empty, and an empty .send marker when marked. The tests treat the
    // marker as "send without asking".
    void writeReport(const QString& id, const QDateTime& at, bool marked, const QByteArray& log = {})
    {
        const QString folder = CrashReportStore::crashDirectory();
        QDir().mkpath(folder);
        QFile json(folder + "/" + id + ".json");
        ASSERT_TRUE(json.open(QIODevice::WriteOnly));
        // occurredAt is stored as ISO time with milliseconds; the prompt shows it in local time as
        // yyyy-MM-dd HH:mm:ss (see the Don't Send test).
        json.write(QJsonDocument(QJsonObject{{"reportId", id},
                                             {"exceptionCode", "0xC0000005"},
                                             {"faultModule", "tarvo_core"},
                                             {"occurredAt", at.toString(Qt::ISODateWithMs)}})
                       .toJson());
        json.close();
        QFile dump(folder + "/" + id + ".dmp");
        ASSERT_TRUE(dump.open(QIODevice::WriteOnly));
        dump.write("backtrace");
        if (!log.isEmpty()) {
            QFile tail(folder + "/" + id + ".log");
            ASSERT_TRUE(tail.open(QIODevice::WriteOnly));
            tail.write(log);
        }
        if (marked) {
            QFile marker(folder + "/" + id + ".send");
            // Opening the file for writing creates it; the marker works by being there, so no
            // content is written.
            ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        }
    }

    // Builds a new store on the folder each time, so the list reflects files already removed by an
    // upload or a deletion.
    static QStringList pendingIds()
    {
        QStringList ids;
        for (const auto& report : CrashReportStore(CrashReportStore::crashDirectory()).listPendingReports())
            ids << report.id;
        return ids;
    }

    // The ids the service received once `expected` reports arrived and the pending list is
    // down to `left` (the store removes a report when the service's answer is in).
    QStringList uploadedIds(int expected, int left = 0)
    {
        QStringList ids;
        // Each poll clears ids and re-reads the service's whole crash upload list, so the same
        // upload is never counted twice.
        TestSupport::processEventsUntil(
            [&] {
                ids.clear();
                for (const QJsonValue& upload :
                     service().state().value("uploads").toObject().value("crash").toArray())
                    ids << upload.toObject().value("reportId").toString();
                return ids.size() >= expected && pendingIds().size() <= left;
            },
            expected > 0 ? 10000 : 500);
        return ids;
    }
};

// The account summary with and without an e-mail address, each of its buttons, and the title
// bar following sign-in and sign-out.
TEST_F(Prompts, AccountSummaryAndItsActions)
{
    startWindowOnService();
    // The service was just reset, so no one is signed in.
    EXPECT_EQ(accountButton(), "Login");
    // A phone account has no e-mail address: "Bind Email" comes first.
    std::optional<CloudError> registered;
    // Registering also signs in: afterwards the button shows the phone number, because this
    // account has no display name.
    Access::cloudSession(*window).registerAccount("PHONE", "13800000000", "123456", "phone pass", "",
                                                  [&](const CloudError& e) { registered = e; });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return registered.has_value(); }));
    ASSERT_TRUE(registered->isOk());
    EXPECT_EQ(accountButton(), "13800000000");
    {
        std::optional<std::pair<int, QString>> bindMode;
        // Answers go to the boxes in the order they open. The summary gets the bind button; the
        // dialog that follows gets no button (the test cases below call this "escape"), after its
        // callback records the mode and identity type it opened with.
        BoxAnswers answers({{"accountBindButton", false, {}}, {"", false, [&](QDialog& dialog) {
                                 if (auto* login = qobject_cast<GUI::Dialogs::LoginDialog*>(&dialog))
                                     bindMode = std::make_pair(int(login->mode()), login->identityType());
                             }}});
        Access::menu(*window, "Account");
        // Exactly two boxes are expected: the summary, then the dialog opened by Bind.
        ASSERT_EQ(answers.seen.size(), 2);
        const Box& summary = answers.seen[0];
        EXPECT_EQ(summary.title, "Tarvo Account");
        EXPECT_EQ(summary.text, "Signed in to your Tarvo account");
        EXPECT_EQ(summary.info, "Email: (not bound)\nDisplay name: (not set)\nStatus: ACTIVE");
        // Bind comes first because the account has no e-mail address; for an account with one, the
        // list starts with change password instead (checked in the loop below).
        EXPECT_EQ(summary.buttons, QStringList({"accountBindButton", "accountChangePasswordButton",
                                                "accountLogoutAllButton", "accountLogoutButton",
                                                "messageButtonClose"}));
        EXPECT_EQ(answers.seen[1].className, "GUI::Dialogs::LoginDialog");
        ASSERT_TRUE(bindMode.has_value());
        EXPECT_EQ(bindMode->first, GUI::Dialogs::LoginDialog::BindIdentity);
        EXPECT_EQ(bindMode->second, "EMAIL");
    }
    // A local sign-out is enough for the title bar to go back to "Login".
    Access::cloudSession(*window).logout();
    EXPECT_EQ(accountButton(), "Login");

    signIn("alice@example.com", "correct horse");
    EXPECT_EQ(accountButton(), "Alice");
    // Accepts the change-password dialog as it stands, without filling in any field.
    auto accept = [](QDialog& dialog) { dialog.accept(); };
    // Each case lists the answers in the order the boxes open, the titles of every box expected,
    // and whether the session is still signed in afterwards.
    const struct {
        const char* name;
        QVector<BoxAnswers::Answer> answers;
        QStringList titles;
        bool signedInAfter;
    } cases[] = {
        {"close", {{"messageButtonClose", false, {}}}, {"Tarvo Account"}, true},
        {"escape", {{"", false, {}}}, {"Tarvo Account"}, true},
        {"change password, not changed",
         {{"accountChangePasswordButton", false, {}}, {"", false, {}}},
         {"Tarvo Account", "Change Password"},
         true},
        {"change password, changed",
         {{"accountChangePasswordButton", false, {}}, {"", false, accept}, {"messageButtonOk", false, {}},
          {"", false, {}}},
         {"Tarvo Account", "Change Password", "Tarvo Account", "Tarvo Account"},
         true},
        {"sign out of all devices, no", {{"accountLogoutAllButton", false, {}}, {"messageButtonNo", false, {}}},
         {"Tarvo Account", "Tarvo Account"}, true},
        {"sign out", {{"accountLogoutButton", false, {}}}, {"Tarvo Account"}, false},
    };
    // All cases share one window and one session. Only "sign out" ends signed out, so the next
    // case signs in again first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!Access::cloudSession(*window).isLoggedIn())
            signIn("alice@example.com", "correct horse");
        BoxAnswers answers(c.answers);
        Access::menu(*window, "Account");
        QStringList titles;
        for (const Box& box : answers.seen)
            titles << box.title;
        EXPECT_EQ(titles, c.titles);
        ASSERT_FALSE(answers.seen.isEmpty());
        // Only the change-password cases open a second box titled "Change Password".
        if (titles.size() >= 2 && titles[1] == "Change Password") {
            EXPECT_EQ(answers.seen[1].className, "GUI::Dialogs::ChangePasswordDialog");
        }
        // Only the "changed" case opens four boxes.
        if (titles.size() == 4) {  // signed out by the new password: the sign-in dialog comes next
            EXPECT_EQ(answers.seen[3].className, "GUI::Dialogs::LoginDialog");
        }
        // With an e-mail account, the summary shows the address and display name, and Bind is no
        // longer the first button.
        EXPECT_EQ(answers.seen[0].info, "Email: alice@example.com\nDisplay name: Alice\nStatus: ACTIVE");
        EXPECT_EQ(answers.seen[0].buttons.first(), "accountChangePasswordButton");
        EXPECT_EQ(Access::cloudSession(*window).isLoggedIn(), c.signedInAfter);
        EXPECT_EQ(accountButton(), c.signedInAfter ? "Alice" : "Login");
    }
}

// Signing out on all devices asks first and reports either way.
TEST_F(Prompts, SignOutOfAllDevicesReportsTheServiceAnswer)
{
    startWindowOnService();
    const struct {
        const char* name;
        bool fails;
        QString message;
        QString reply;
        bool signedInAfter;
    } cases[] = {
        {"accepted", false, "", "You have been signed out on all devices.", false},
        {"refused with a message", true, "Service busy", "Service busy", true},
        {"refused without one", true, "", "Operation failed. Please try again later.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!Access::cloudSession(*window).isLoggedIn())
            signIn("alice@example.com", "correct horse");
        // Makes the service refuse the logout-all request with status 500 and the case's message,
        // if it has one.
        if (c.fails)
            service().fail("POST", "/api/v1/auth/logout-all", 500, "SYS-5000", 1, c.message);
        // In order: the summary asks for logout on all devices, the confirmation gets Yes, and the
        // result box gets OK.
        BoxAnswers answers({{"accountLogoutAllButton", false, {}}, {"messageButtonYes", false, {}},
                            {"messageButtonOk", false, {}}});
        Access::menu(*window, "Account");
        // The result box opens only after the service answers, so the test waits for the third box
        // instead of counting right after the menu returns.
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return answers.seen.size() == 3; }, 10000));
        EXPECT_EQ(answers.seen[1].text, "Sign out on all devices, including Studio on other computers and the website?");
        EXPECT_EQ(answers.seen[2].title, "Tarvo Account");
        // The service's message is shown when it sends one; otherwise a generic text. Only an
        // accepted request signs the session out.
        EXPECT_EQ(answers.seen[2].text, c.reply);
        EXPECT_EQ(Access::cloudSession(*window).isLoggedIn(), c.signedInAfter);
    }
}

// Reports that carry a send marker go without a prompt; with automatic sending nothing is asked.
TEST_F(Prompts, MarkedReportsAndAutomaticSendingGoWithoutAPrompt)
{
    startWindowOnService();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    writeReport("marked", now, true);
    {
        // No answers are given: any box that opens is still recorded in seen, and the test expects
        // none.
        BoxAnswers answers({});
        Access::checkCrashReports(*window);
        // Waits until one upload has arrived and the pending list is empty, because the store
        // removes a report only once the service has answered.
        EXPECT_EQ(uploadedIds(1), QStringList{"marked"});
        EXPECT_TRUE(answers.seen.isEmpty());
        EXPECT_TRUE(pendingIds().isEmpty());
    }
    // With automatic sending on, the unmarked report also goes without a prompt.
    TestSupport::IsolatedSettings::user().setValue("crashReports/autoSend", true);
    writeReport("unmarked", now, false);
    BoxAnswers answers({});
    Access::checkCrashReports(*window);
    // The service still holds the first upload, because it is reset only at window start, so both
    // ids are listed.
    EXPECT_EQ(uploadedIds(2), QStringList({"marked", "unmarked"}));
    EXPECT_TRUE(answers.seen.isEmpty());
    EXPECT_TRUE(pendingIds().isEmpty());
}

// Don't Send with two unmarked reports and a marked one deletes the two, logs the number and
// still sends the marked one. The prompt lists each report asked about and the newest one's log.
TEST_F(Prompts, DontSendDeletesTheAskedReportsAndSendsTheMarkedOne)
{
    startWindowOnService();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Only the newest report carries a log, and that log is the one the prompt attaches.
    writeReport("newest", now, false, "line one\nline two\n");
    writeReport("older", now.addSecs(-60), false);
    writeReport("marked", now.addSecs(-120), true);
    // Log capture starts before the check, so the deletion message is caught.
    TestSupport::LogCapture log;
    BoxAnswers answers({{"crashReportDontSendButton", false, {}}});
    Access::checkCrashReports(*window);
    ASSERT_EQ(answers.seen.size(), 1);
    const Box& prompt = answers.seen[0];
    EXPECT_EQ(prompt.title, "Send Crash Report");
    EXPECT_EQ(prompt.checkBox, "Send automatically in the future without asking");
    const QString time = "yyyy-MM-dd HH:mm:ss";
    // The details have one line per unmarked report, newest first, in local time, with the code
    // and module after two spaces each, followed by the newest report's log. The marked report is
    // not listed.
    EXPECT_EQ(prompt.details, now.toLocalTime().toString(time) + "  0xC0000005  tarvo_core\n" +
                                  now.addSecs(-60).toLocalTime().toString(time) + "  0xC0000005  tarvo_core\n" +
                                  "\nLog attached to the latest report:\nline one\nline two\n");
    // The logged count is 2: the two unmarked reports that were asked about and deleted.
    EXPECT_TRUE(log.contains("用户选择不发送崩溃报告, 已删除 2 份"));
    EXPECT_EQ(uploadedIds(1), QStringList{"marked"});
    EXPECT_TRUE(pendingIds().isEmpty());
}

// Send marks the reports and, with the box ticked, turns automatic sending on; a failed upload
// leaves its report for the next start, which sends it without asking.
TEST_F(Prompts, SendMarksTheReportsAndAFailedUploadWaitsForTheNextStart)
{
    startWindowOnService();
    writeReport("first", QDateTime::currentDateTimeUtc(), false);
    // The service refuses the crash-report upload with status 500.
    service().fail("POST", "/api/v1/crash-reports", 500, "SYS-5000", 1);
    {
        // Send is clicked with the check box ticked, which is what turns automatic sending on.
        BoxAnswers answers({{"crashReportSendButton", true, {}}});
        Access::checkCrashReports(*window);
        ASSERT_EQ(answers.seen.size(), 1);
        // Waits until the upload request has reached the service. The short wait after it gives
        // the window time to handle the refusal before the pending list is read.
        EXPECT_TRUE(TestSupport::processEventsUntil(
            [] {
                for (const QJsonValue& request : service().requests())
                    if (request.toObject().value("path").toString() == "/api/v1/crash-reports")
                        return true;
                return false;
            },
            5000));
        QTest::qWait(300);
    }
    // The refused report stays pending.
    EXPECT_EQ(pendingIds(), QStringList{"first"});
    EXPECT_TRUE(TestSupport::IsolatedSettings::user().value("crashReports/autoSend").toBool());
    BoxAnswers answers({});
    // A later check, as at the next start, sends the report without asking, because automatic
    // sending is now on.
    Access::checkCrashReports(*window);
    EXPECT_EQ(uploadedIds(1), QStringList{"first"});
    EXPECT_TRUE(answers.seen.isEmpty());
    EXPECT_TRUE(pendingIds().isEmpty());
}

// A picture of the crash prompt with its details open.
TEST_F(Prompts, CrashPromptCapture)
{
    // The window is shown so that the prompt is laid out for the picture.
    startWindow();
    window->show();
    writeReport("pictured", QDateTime::currentDateTimeUtc(), false, "[info] Tarvo Studio started successfully\n");
    // The callback opens the details, waits briefly so the layout settles, and saves the picture
    // before Don't Send is clicked.
    BoxAnswers answers({{"crashReportDontSendButton", false, [](QDialog& dialog) {
                             if (auto* toggle = dialog.findChild<QPushButton*>("tarvoMessageDetailsToggle"))
                                 toggle->click();
                             QTest::qWait(50);
                             TestSupport::saveCapture(dialog, "crash_report_prompt.png");
                         }}});
    Access::checkCrashReports(*window);
    EXPECT_EQ(answers.seen.size(), 1);
}

// The consent prompt comes 2.5 s after the start, waits while another box is open, and never
// shows in a UI test run unless asked for.
TEST_F(Prompts, UsageConsentPromptComesOnceNoBoxIsOpen)
{
    // A first run: nothing stored in this test's own settings, whatever earlier tests chose.
    Infrastructure::Cloud::UsageStatsTestAccess::rereadConsent();
    ASSERT_EQ(UsageStats::instance().consent(), UsageStats::NotAsked);
    // The old value is saved and restored at the end. It is unset here because, as the cases below
    // show, a UI test run without the opt-in variable gets no prompt.
    const QByteArray uiTest = qgetenv("TARVO_UI_TEST");
    qunsetenv("TARVO_UI_TEST");
    {
        // The clock starts before the window does, so the elapsed time covers the whole delay from
        // the start.
        QElapsedTimer clock;
        clock.start();
        startWindow();
        BoxAnswers answers({});
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !answers.seen.isEmpty(); }, 6000));
        // A single shot of 2.5 s is a coarse timer, which may fire up to 5 % early.
        EXPECT_GE(clock.elapsed(), 2375);
        EXPECT_EQ(answers.seen[0].className, "GUI::Dialogs::UsageStatsDialog");
        EXPECT_TRUE(answers.seen[0].buttons.contains("usageStatsParticipate"));  // the first-run prompt
    }
    {
        // While a box is open the prompt waits; it comes once the box is gone.
        QDialog other(window.get());
        other.setModal(true);
        other.show();
        Access::askUsageConsent(*window);
        // The other dialog is still the active modal widget, so the consent prompt did not open
        // over it.
        EXPECT_EQ(QApplication::activeModalWidget(), &other);
        other.hide();
    }
    const struct {
        const char* uiTest;
        const char* prompt;
        bool shown;
    } cases[] = {{"1", nullptr, false}, {"1", "1", true}, {"0", nullptr, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("TARVO_UI_TEST=") + c.uiTest + " TARVO_USAGE_PROMPT=" + (c.prompt ? c.prompt : "-"));
        qputenv("TARVO_UI_TEST", c.uiTest);
        if (c.prompt)
            qputenv("TARVO_USAGE_PROMPT", c.prompt);
        else
            qunsetenv("TARVO_USAGE_PROMPT");
        BoxAnswers answers({});
        Access::askUsageConsent(*window);
        EXPECT_EQ(!answers.seen.isEmpty(), c.shown);
    }
    // Leaves the environment as it was before the test.
    qunsetenv("TARVO_USAGE_PROMPT");
    qputenv("TARVO_UI_TEST", uiTest);
}

// The statistics go only when an upload is due, and are marked uploaded only on "OK".
TEST_F(Prompts, UsageStatisticsGoWhenDueAndAreMarkedOnlyWhenAccepted)
{
    startWindowOnService();
    auto& usage = UsageStats::instance();
    // Statistics are stored in this test's own folder.
    usage.initialize("1.7.0", path("usage"));
    auto usageUploads = [] {
        return service().state().value("uploads").toObject().value("usage").toArray().size();
    };
    // With no consent, no upload is due, so nothing is sent.
    usage.setConsent(false);
    Access::uploadUsage(*window);
    QTest::qWait(300);
    EXPECT_EQ(usageUploads(), 0) << "no consent, nothing due";

    usage.setConsent(true);
    // Recording a count makes an upload due.
    usage.increment("page.hardware", 3);
    // The service refuses the first usage upload with status 500.
    service().fail("POST", "/api/v1/usage-reports", 500, "SYS-5000", 1);
    Access::uploadUsage(*window);
    TestSupport::processEventsUntil(
        [] {
            for (const QJsonValue& request : service().requests())
                if (request.toObject().value("path").toString() == "/api/v1/usage-reports")
                    return true;
            return false;
        },
        5000);
    // Gives the window time to handle the refusal before checking that the report was not marked
    // as uploaded.
    QTest::qWait(300);
    EXPECT_TRUE(usage.isUploadDue()) << "a refused report is tried again";

    // The report names the language the user switched to.
    Access::chooseLanguage(*window, "zh_CN");
    Access::uploadUsage(*window);
    // This second attempt is accepted.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return usageUploads() == 1; }, 5000));
    Access::chooseLanguage(*window, "en_US");
    // The report already sent keeps zh_CN, even though the language was switched back to en_US
    // after it went.
    EXPECT_EQ(service().state().value("uploads").toObject().value("usage").toArray()[0].toObject().value("locale"),
              "zh_CN");
    // The report is marked as uploaded only once the window handles the OK, which can come after
    // the service has recorded it.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !usage.isUploadDue(); }, 5000));
    Access::uploadUsage(*window);
    QTest::qWait(300);
    // A second upload on the same day sends nothing new.
    EXPECT_EQ(usageUploads(), 1) << "one report a day";
    // UsageStats is a single shared instance, so consent is switched off again before later tests
    // use it.
    usage.setConsent(false);
}

// The firmware offer by the device's version text against the packages in the firmware folder.
TEST_F(Prompts, FirmwareOfferFollowsTheDeviceVersion)
{
    startWindow();
    const QString folder = path("firmware");
    QDir().mkpath(folder);
    // The folder holds a single package, version 1.3.0, the one every case is compared with.
    QFile package(folder + "/tarvo_1_3_0.bin");
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.write(TestSupport::firmwarePackage(1, 3, 0));
    package.close();
    Access::useFirmwareFolder(*window, folder);
    const struct {
        const char* device;
        const char* dismissed;
        bool offered;
    } cases[] = {
        {"1.2", "", false},   {"", "", false},      {"1.2.x", "", true}, {"1.3.0", "", false},
        {"1.2.9", "", true},  {"1.2.9", "1.3.0", false}, {"1.2.9", "1.2.0", true}, {"0.9.9.7", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " dismissed " + c.dismissed);
        // An empty string stands for nothing dismissed in this case.
        TestSupport::IsolatedSettings::user().setValue("firmwareUpdate/dismissedVersion", c.dismissed);
        // Later is clicked without ticking the box, so the dismissed version set for each case is
        // not changed by the answer.
        BoxAnswers answers({{"firmwareLaterButton", false, {}}});
        Access::suggestFirmware(*window, c.device);
        EXPECT_EQ(answers.seen.size(), c.offered ? 1 : 0);
        // The guard avoids indexing an empty list when the count check above has already failed.
        if (c.offered && !answers.seen.isEmpty()) {
            EXPECT_EQ(answers.seen[0].title, "Firmware Update Available");
            EXPECT_EQ(answers.seen[0].text, QStringLiteral("The device is running firmware %1. TarvoStudio includes "
                                                           "a newer version, 1.3.0.")
                                                .arg(c.device));
        }
    }
    // The check box dismisses the version whichever button was used.
    TestSupport::IsolatedSettings::user().remove("firmwareUpdate/dismissedVersion");
    {
        // Later with the box ticked still stores 1.3.0 as dismissed.
        BoxAnswers answers({{"firmwareLaterButton", true, {}}});
        Access::suggestFirmware(*window, "1.2.0");
        EXPECT_EQ(answers.seen.size(), 1);
    }
    EXPECT_EQ(TestSupport::IsolatedSettings::user().value("firmwareUpdate/dismissedVersion").toString(), "1.3.0");
    BoxAnswers none({});
    // The same device version again: 1.3.0 is now dismissed, so no box opens.
    Access::suggestFirmware(*window, "1.2.0");
    EXPECT_TRUE(none.seen.isEmpty());
}

// The account summary as the user sees it.
TEST_F(Prompts, AccountSummaryCapture)
{
    startWindowOnService();
    window->show();
    // An account with an e-mail address, so the summary shows every field.
    signIn("alice@example.com", "correct horse");
    // The callback waits briefly so the box is drawn, saves the picture, then the box is closed.
    BoxAnswers answers({{"messageButtonClose", false, [](QDialog& dialog) {
                             QTest::qWait(50);
                             TestSupport::saveCapture(dialog, "account_summary.png");
                         }}});
    Access::menu(*window, "Account");
    EXPECT_EQ(answers.seen.size(), 1);
}

} // namespace
