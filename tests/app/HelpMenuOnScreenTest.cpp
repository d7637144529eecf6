// The Help and Tools menus' own dialogs in the real program, as a new user opens them from the
// title bar on a virtual X screen, against the stand-in cloud service: feedback sent arrives at
// the service and the dialog thanks for it; joining the user experience improvement program is
// kept and shows again after a restart; Firmware Update tells what it found and closes.

#include "LiveProgram.h"

#include "support/FakeCloudService.h"

#include <QJsonDocument>
#include <QSettings>

using namespace AppTest;

namespace {

const QString kUsageStatsEntry = QStringLiteral("User Experience Improvement Program...");

// Waits until the named check box shows and is ticked (or, with `ticked` false, not ticked).
bool showsTicked(LiveProgram& live, const QString& name, bool ticked)
{
    return live.waitFor([&](const QJsonObject& w) { return named(name)(w) && w.value("checked").toBool() == ticked; });
}

} // namespace

TEST(HelpMenuOnScreen, FeedbackReachesTheServiceAndTheUsageChoiceComesBackAfterARestart)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    TestSupport::FakeCloudService service;
    ASSERT_TRUE(service.isRunning());
    ProgramRun program;
    program.useCloudService(service.baseUrl());
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.start()) << live.errorText().toStdString();

        ASSERT_TRUE(live.clickMenu("helpButton", {"Send Feedback..."}));
        ASSERT_TRUE(live.waitFor(named("feedbackDialog")));
        ASSERT_TRUE(live.waitForActiveDialog());
        ASSERT_TRUE(live.click(named("feedbackMessage")));
        ASSERT_TRUE(live.input({"type", "The monitor keeps up"}));
        ASSERT_TRUE(live.waitFor([](const QJsonObject& w) {
            return w.value("name") == "feedbackMessage" && w.value("plainText") == "The monitor keeps up";
        })) << "the message typed";
        ASSERT_TRUE(live.grab("help_menu_feedback.png"));
        ASSERT_TRUE(live.click(named("feedbackSend")));
        EXPECT_EQ(live.messageBoxText(), "Thank you. We have received your feedback.");
        ASSERT_TRUE(live.closeMessageBox());
        EXPECT_TRUE(live.waitFor(named("feedbackDialog"), false)) << "the dialog closes once sent";
        const QJsonArray sent = service.state().value("uploads").toObject().value("feedback").toArray();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_TRUE(QJsonDocument(sent[0].toObject()).toJson().contains("The monitor keeps up"));

        // The program's answer to the question at the first start was no; the user joins now.
        ASSERT_TRUE(live.clickMenu("helpButton", {kUsageStatsEntry}));
        ASSERT_TRUE(live.waitForActiveDialog());
        EXPECT_TRUE(showsTicked(live, "usageStatsEnabled", false));
        ASSERT_TRUE(live.click(named("usageStatsEnabled")));
        EXPECT_TRUE(showsTicked(live, "usageStatsEnabled", true));
        ASSERT_TRUE(live.grab("help_menu_usage_stats.png"));
        ASSERT_TRUE(live.click(named("usageStatsClose")));
        ASSERT_TRUE(live.waitFor(named("usageStatsDialog"), false));

        // Tools > Firmware Update...: without the maker's interface connected it says what it
        // found and starts nothing.
        ASSERT_TRUE(live.clickMenu("toolsButton", {"Firmware Update..."}));
        ASSERT_TRUE(live.waitFor(named("FirmwareUpdateDialog")));
        ASSERT_TRUE(live.waitForActiveDialog());
        EXPECT_TRUE(firstWidget(live.dump(), named("lblDevice")).value("text").toString().contains("MZR-NVB"));
        ASSERT_TRUE(live.grab("help_menu_firmware_update.png"));
        ASSERT_TRUE(live.click(named("btnClose")));
        EXPECT_TRUE(live.waitFor(named("FirmwareUpdateDialog"), false));
        EXPECT_TRUE(live.exitProgram()) << live.errorText().toStdString();
    }
    const QSettings settings(program.root() + "/config/Tarvo/TarvoStudio.conf", QSettings::IniFormat);
    EXPECT_EQ(settings.value("usageStats/consent").toString(), "granted");

    LiveProgram again(program);
    ASSERT_TRUE(again.start()) << again.errorText().toStdString();
    ASSERT_TRUE(again.clickMenu("helpButton", {kUsageStatsEntry}));
    ASSERT_TRUE(again.waitForActiveDialog());
    EXPECT_TRUE(showsTicked(again, "usageStatsEnabled", true));
    ASSERT_TRUE(again.click(named("usageStatsClose")));
    EXPECT_TRUE(again.exitProgram()) << again.errorText().toStdString();
}
