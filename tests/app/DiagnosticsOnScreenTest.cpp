// The Diagnostics page of the real program as a new user drives it on a virtual X screen: a new
// project, the simulated CAN device connected, the page opened from the project explorer, the
// extended session, the VIN read, trouble codes read and cleared, security access unlocked with a
// typed key, the request id typed over and saved with the project, which shows it again after a
// restart. Every click lands where the program's UI test server places the widget, and every step
// waits for what the program shows; pictures of the whole screen at every step go to captures/.

#include "LiveProgram.h"

#include "core/diagnostics/SimDiagBackend.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace AppTest;

namespace {

// A label of the page once it shows the text (it may be marked up around it).
bool labelShows(LiveProgram& live, const QString& label, const QString& text)
{
    return live.waitFor([&](const QJsonObject& w) {
        return w.value("name") == label && w.value("visible").toBool() && w.value("text").toString().contains(text);
    });
}

bool dtcRows(LiveProgram& live, int count)
{
    return live.waitForRows("tblDtc", [count](const QVector<QJsonObject>& rows) { return rows.size() == count; }).size()
        == count;
}

TEST(DiagnosticsOnScreen, ANewUserTalksToTheSimulatedEcu)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ProgramRun program;
    // The key the simulated ECU expects for its seed, as hex text.
    const auto seed = Drivers::SimDiagBackend::seed();
    const auto expected = Drivers::SimDiagBackend::keyForSeed(seed);
    QString key;
    for (uint8_t b : expected)
        key += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    const QString project = program.root() + "/bench.tws";
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.start()) << live.errorText().toStdString();
        // Create Project, then F5 for the Hardware page: the simulated CAN device, its channel, Connect.
        ASSERT_TRUE(live.newProjectConnectedByHand("Simulated CAN"));
        ASSERT_TRUE(live.screenshot("diagnostics_xvfb_connected.png"));
        ASSERT_TRUE(live.openPage("Diagnostics", "Diagnostics"));
        ASSERT_TRUE(live.screenshot("diagnostics_xvfb_page.png"));
        // Extended session, then Read with the VIN's identifier the field holds.
        ASSERT_TRUE(live.click(named("btnSessionExtended")));
        ASSERT_TRUE(labelShows(live, "lblSessionState", "Extended session"));
        ASSERT_TRUE(live.click(named("btnRead")));
        ASSERT_TRUE(labelShows(live, "lblReadResult", "Positive response"));
        ASSERT_TRUE(live.waitFor([](const QJsonObject& w) {
            return w.value("name") == "txtReadData" && w.value("plainText").toString().startsWith("Text: ");
        })) << "the VIN's text";
        ASSERT_TRUE(live.screenshot("diagnostics_xvfb_read.png"));
        // Trouble codes: the page, then Read DTCs, then Clear all… and its question.
        ASSERT_TRUE(live.clickCell("lstServices", 2, 0));
        ASSERT_TRUE(live.click(named("btnReadDtc")));
        ASSERT_TRUE(dtcRows(live, 3)) << "the simulated ECU's three trouble codes";
        ASSERT_TRUE(live.screenshot("diagnostics_xvfb_dtc.png"));
        ASSERT_TRUE(live.click(named("btnClearDtc")));
        EXPECT_TRUE(live.messageBoxText().startsWith("Clear all trouble codes"));
        ASSERT_TRUE(live.waitForActiveDialog());
        ASSERT_TRUE(live.screenshot("diagnostics_xvfb_dtc_clear.png"));
        ASSERT_TRUE(live.click(named("messageButtonDestructive")));
        ASSERT_TRUE(live.waitFor(named("messageButtonDestructive"), false));
        ASSERT_TRUE(live.click(named("btnReadDtc")));
        ASSERT_TRUE(labelShows(live, "lblDtcSummary", "0 DTCs"));
        ASSERT_TRUE(dtcRows(live, 0));
        ASSERT_TRUE(live.screenshot("diagnostics_xvfb_dtc_cleared.png"));
        // Security access: request the seed, type the key the simulated ECU expects, send it.
        ASSERT_TRUE(live.clickCell("lstServices", 3, 0));
        ASSERT_TRUE(live.click(named("btnRequestSeed")));
        ASSERT_TRUE(live.waitFor([](const QJsonObject& w) {
            return w.value("name") == "edtSeed" && w.value("visible").toBool() && !w.value("text").toString().isEmpty();
        })) << "the seed";
        ASSERT_TRUE(live.typeInto(named("edtKey"), {"type", key}));
        ASSERT_TRUE(live.click(named("btnSendKey")));
        ASSERT_TRUE(labelShows(live, "lblSecResult", "Unlocked (level 01)"));
        ASSERT_TRUE(live.screenshot("diagnostics_xvfb_unlocked.png"));
        // The request id typed over, then File > Save Project under the name "bench", then File > Exit.
        ASSERT_TRUE(live.typeInto(named("edtRequestId"), {"type", "7E1", "key", "Return"}));
        ASSERT_TRUE(live.waitFor(showing("QLineEdit", "7E1")));
        ASSERT_TRUE(live.saveNewProjectByHand("bench"));
        ASSERT_TRUE(live.screenshot("diagnostics_xvfb_saved.png"));
        EXPECT_TRUE(live.exitByMenu("diagnostics_xvfb_closed.png")) << live.errorText().toStdString();
    }
    const QString log = program.logText();
    EXPECT_TRUE(inOrder(log, {"Connected to device: SIM-CAN-1", "Opened tab: Diagnostics", "Project saved as: " + project}))
        << log.toStdString();

    // What the user typed on the page is in the project file.
    const QJsonObject diagnostics = program.projectFile("bench.tws").value("diagnostics").toObject();
    EXPECT_EQ(diagnostics.value("current").toObject().value("requestId").toInt(), 0x7E1) << QJsonDocument(diagnostics).toJson().toStdString();

    // Started again with the project: the page shows the typed request id.
    QFile recent(program.dataFolder() + "/settings.ini");
    ASSERT_TRUE(recent.open(QIODevice::WriteOnly | QIODevice::Truncate));
    recent.write(("[General]\nlastOpenProjectPath=" + project + "\n").toUtf8());
    recent.close();
    LiveProgram again(program);
    ASSERT_TRUE(again.start()) << again.errorText().toStdString();
    ASSERT_TRUE(again.openPage("Diagnostics", "Diagnostics"));
    EXPECT_TRUE(again.waitFor([](const QJsonObject& w) {
        return w.value("name") == "edtRequestId" && w.value("visible").toBool() && w.value("text") == "7E1";
    })) << "the typed request id";
    ASSERT_TRUE(again.screenshot("diagnostics_xvfb_reopened.png"));
    EXPECT_TRUE(again.closeWindow()) << again.errorText().toStdString();
    EXPECT_TRUE(inOrder(program.logText(), {"openProjectFromPath ok: " + project, "Opened tab: Diagnostics"}));
}

} // namespace
