// The Flash page of the real program as a new user drives it on a virtual X screen: a new project,
// the simulated CAN device connected, the page opened from the project explorer, a HEX file chosen
// in the file chooser, the run started, confirmed, unlocked with a typed key and finished with its
// progress shown. Every click lands where the program's UI test server places the widget, and
// every step waits for what the program shows; pictures of the whole screen go to captures/.

#include "LiveProgram.h"

#include "core/diagnostics/SimDiagBackend.h"

using namespace AppTest;

namespace {

TEST(FlashOnScreen, ANewUserProgramsTheSimulatedEcu)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ProgramRun program;
    const auto expected = Drivers::SimDiagBackend::keyForSeed(Drivers::SimDiagBackend::seed());
    QString key;
    for (uint8_t b : expected)
        key += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
    // The chooser opens in the program's folder, where the file lies under a name the input tool
    // can type.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARVO_FIXTURES_DIR "/flash/two_segments.hex"), program.root() + "/app.hex"));
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.start()) << live.errorText().toStdString();
        // Create Project, then F5 for the Hardware page: the simulated CAN device, its channel, Connect.
        ASSERT_TRUE(live.newProjectConnectedByHand("Simulated CAN"));
        ASSERT_TRUE(live.screenshot("flash_xvfb_connected.png"));
        ASSERT_TRUE(live.openPage("Flash", "Flash"));
        ASSERT_TRUE(live.screenshot("flash_xvfb_page.png"));
        // Browse… and the file's path typed into the chooser.
        ASSERT_TRUE(live.openDialog(named("flashBrowse"), "fileNameEdit"));
        ASSERT_TRUE(live.screenshot("flash_xvfb_chooser.png"));
        ASSERT_TRUE(live.input({"type", "app.hex", "key", "Return"}));
        ASSERT_TRUE(live.waitFor([](const QJsonObject& w) {
            return w.value("name") == "flashFilePath" && w.value("text").toString().endsWith("/app.hex");
        })) << "the chosen file on the page";
        EXPECT_EQ(live.waitForRows("flashSegments", [](const QVector<QJsonObject>& rows) { return rows.size() == 2; }).size(), 2)
            << "the file's two segments";
        ASSERT_TRUE(live.screenshot("flash_xvfb_file.png"));
        // Start flashing and the question before the ECU is overwritten.
        ASSERT_TRUE(live.openDialog(named("flashStart"), "messageButtonYes"));
        ASSERT_TRUE(live.screenshot("flash_xvfb_confirm.png"));
        // Yes, then the key the simulated ECU expects for its seed, typed into the prompt.
        ASSERT_TRUE(live.openDialog(named("messageButtonYes"), "inputText"));
        ASSERT_TRUE(live.screenshot("flash_xvfb_key.png"));
        ASSERT_TRUE(live.input({"type", key, "key", "Return"}));
        ASSERT_TRUE(live.waitFor([](const QJsonObject& w) {
            return w.value("name") == "flashStatus" && w.value("text").toString().startsWith("Flashing completed in");
        })) << "the run finished";
        ASSERT_TRUE(live.screenshot("flash_xvfb_done.png"));
        // The project is a new one the user did not save.
        EXPECT_TRUE(live.closeWindow(true)) << live.errorText().toStdString();
    }
    const QString log = program.logText();
    EXPECT_TRUE(inOrder(log, {"Connected to device: SIM-CAN-1", "Opened tab: Flash",
                              "Flash run ended: Done: 3700 bytes written"}))
        << log.toStdString();
}

} // namespace
