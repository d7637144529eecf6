// The Signals and Network Statistics pages in the real program, as a new user reaches them on a
// virtual X screen: connect the simulated CAN device with a project whose DBC describes its
// frames, open Signals from the project explorer (values arrive, ticked signals plot), switch to
// the graph, then open Network Statistics (per-channel rates and bus load go on changing).
// Pictures of every step go to captures/. The places are those of the window as it opens
// centred on this screen.

#include "ProgramRun.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace AppTest;

TEST(SignalsOnScreen, DecodedSignalsAndBusStatisticsOfALiveConnection)
{
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    if (!QFileInfo::exists(kXInput))
        GTEST_SKIP() << "tarvo_x_input was not built (no Xlib)";
    ProgramRun program;
    // The project's DBC describes the frames the simulated device sends.
    ASSERT_NO_FATAL_FAILURE(writeLastProject(program, QStringLiteral("simulated_can.dbc")));
    const QVector<Phase> phases = {
        {{"click", "800", "500", "key", "F5", "sleep", "1500", // focus, Hardware page
          "click", "570", "225", "sleep", "800",               // Simulated CAN Device
          "click", "740", "226", "sleep", "300",               // its channel
          "click", "702", "899", "sleep", "1000",              // Connect
          "click", "194", "433", "sleep", "3000"},             // Signals in the project explorer
         "signals_xvfb_watch.png"},
        {{"click", "549", "145", "sleep", "3000"}, "signals_xvfb_graph.png"}, // the Graph button
        {{"click", "242", "489", "sleep", "2500"}, "network_stats_xvfb_first.png"},
        {{"sleep", "1500"}, "network_stats_xvfb_later.png"},
    };
    const RunResult run = runPhasesOnVirtualScreen(program, phases, 40000);
    ASSERT_EQ(run.exitStatus, QProcess::NormalExit) << run.errorText.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.errorText.toStdString();
    const QString log = program.logText();
    EXPECT_TRUE(inOrder(log, {"Connected to device: SIM-CAN-1", "Opened tab: Signals", "Opened tab: NetworkStats",
                              "Tarvo Studio shutting down..."}))
        << log.toStdString();

    const QString captures = QStringLiteral(TARVO_BINARY_DIR "/captures/");
    QImage watch(captures + "signals_xvfb_watch.png");
    QImage graph(captures + "signals_xvfb_graph.png");
    QImage first(captures + "network_stats_xvfb_first.png");
    QImage later(captures + "network_stats_xvfb_later.png");
    ASSERT_FALSE(watch.isNull());
    ASSERT_FALSE(graph.isNull());
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(later.isNull());
    // The page area right of the project explorer. EngineRPM's series colour (palette 2, the hash
    // of its key) marks its Signal cell in the watch and its line in the graph.
    const QRect page(380, 110, 1100, 800);
    const QColor engineRpm(138, 108, 232);
    EXPECT_GT(pixelsNear(watch, page, engineRpm), 20);
    EXPECT_GT(pixelsNear(graph, page, engineRpm), 100);
    // The tables were refreshed with new counts between the two pictures.
    EXPECT_NE(first.copy(page), later.copy(page));
}
