// The Diagnostics page of the real program as a new user drives it on a virtual X screen: a new
// project, the simulated CAN device connected, the page opened from the project explorer, the
// extended session, the VIN read, trouble codes read and cleared, security access unlocked with a
// typed key, the request id typed over and saved with the project, which shows it again after a
// restart. The places are those of the window as it opens centred on this screen; pictures of
// every step go to captures/.

#include "ProgramRun.h"

#include "core/diagnostics/SimDiagBackend.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace AppTest;

namespace {

TEST(DiagnosticsOnScreen, ANewUserTalksToTheSimulatedEcu)
{
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    if (!QFileInfo::exists(kXInput))
        GTEST_SKIP() << "tarvo_x_input was not built (no Xlib)";
    ProgramRun program;
    // The key the simulated ECU expects for its seed, as hex text.
    const auto seed = Drivers::SimDiagBackend::seed();
    const auto expected = Drivers::SimDiagBackend::keyForSeed(seed);
    QString key;
    for (uint8_t b : expected)
        key += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    const QVector<Phase> phases = {
        // Create Project, then F5 for the Hardware page: the simulated CAN device, its channel, Connect.
        {{"click", "800", "500", "click", "170", "387", "sleep", "1000", "key", "F5", "sleep", "1500", "click", "570",
          "225", "sleep", "800", "click", "740", "226", "sleep", "300", "click", "702", "899", "sleep", "1000"},
         "diagnostics_xvfb_connected.png"},
        // Diagnostics in the project explorer.
        {{"click", "200", "321", "sleep", "1500"}, "diagnostics_xvfb_page.png"},
        // Extended session, then Read with the VIN's identifier the field holds.
        {{"click", "705", "230", "sleep", "800", "click", "758", "427", "sleep", "800"}, "diagnostics_xvfb_read.png"},
        // Trouble codes: the page, then Read DTCs, then Clear all… and its question.
        {{"click", "432", "379", "sleep", "800", "click", "583", "348", "sleep", "800"}, "diagnostics_xvfb_dtc.png"},
        {{"click", "698", "348", "sleep", "1000"}, "diagnostics_xvfb_dtc_clear.png"},
        {{"click", "831", "552", "sleep", "800", "click", "583", "348", "sleep", "800"}, "diagnostics_xvfb_dtc_cleared.png"},
        // Security access: request the seed, type the key the simulated ECU expects, send it.
        {{"click", "448", "425", "sleep", "800", "click", "731", "311", "sleep", "800", "click", "657", "387", "type",
          key, "sleep", "300", "click", "816", "387", "sleep", "800"},
         "diagnostics_xvfb_unlocked.png"},
        // The request id typed over, then File > Save Project under the name "bench", then File > Exit.
        {{"click", "840", "173", "key", "End", "key", "BackSpace", "key", "BackSpace", "key", "BackSpace", "type",
          "7E1", "key", "Return", "sleep", "500", "click", "172", "66", "sleep", "1500", "click", "210", "198", "sleep",
          "2500", "key", "End", "key", "BackSpace", "key", "BackSpace", "key", "BackSpace", "key", "BackSpace", "key",
          "BackSpace", "key", "BackSpace", "key", "BackSpace", "key", "BackSpace", "key", "BackSpace", "key",
          "BackSpace", "key", "BackSpace", "key", "BackSpace", "type", "bench", "key", "Return", "sleep", "1500"},
         "diagnostics_xvfb_saved.png"},
        {{"click", "172", "66", "sleep", "1500", "click", "182", "389", "sleep", "2000"}, "diagnostics_xvfb_closed.png"},
    };
    const RunResult run = runPhasesOnVirtualScreen(program, phases, 120000);
    ASSERT_EQ(run.exitStatus, QProcess::NormalExit) << run.errorText.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.errorText.toStdString();
    const QString log = program.logText();
    const QString project = program.root() + "/bench.tws";
    EXPECT_TRUE(inOrder(log, {"Connected to device: SIM-CAN-1", "Opened tab: Diagnostics", "Project saved as: " + project}))
        << log.toStdString();

    // What the user typed on the page is in the project file.
    QFile file(project);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject diagnostics = QJsonDocument::fromJson(file.readAll()).object().value("diagnostics").toObject();
    EXPECT_EQ(diagnostics.value("current").toObject().value("requestId").toInt(), 0x7E1) << QJsonDocument(diagnostics).toJson().toStdString();
    file.close();

    // Started again with the project (no device now, so Diagnostics is a row higher in the
    // explorer): the page shows the typed request id.
    QFile recent(program.dataFolder() + "/settings.ini");
    ASSERT_TRUE(recent.open(QIODevice::WriteOnly | QIODevice::Truncate));
    recent.write(("[General]\nlastOpenProjectPath=" + project + "\n").toUtf8());
    recent.close();
    const RunResult again =
        runPhasesOnVirtualScreen(program, {{{"click", "800", "500", "click", "200", "293", "sleep", "1500"},
                                            "diagnostics_xvfb_reopened.png"}},
                                 20000);
    ASSERT_EQ(again.exitStatus, QProcess::NormalExit) << again.errorText.toStdString();
    EXPECT_EQ(again.exitCode, 0) << again.errorText.toStdString();
    EXPECT_TRUE(inOrder(program.logText(), {"openProjectFromPath ok: " + project, "Opened tab: Diagnostics"}));
}

} // namespace
