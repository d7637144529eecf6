// The Signals and Network Statistics pages in the real program, as a new user reaches them on a
// virtual X screen: connect the simulated CAN device with a project whose DBC describes its
// frames, open Signals from the project explorer (values arrive, ticked signals plot), switch to
// the graph, then open Network Statistics (per-channel rates and bus load go on changing).
// Pictures of every step go to captures/. Every click lands where the program's UI test server
// places the widget or item, and every step waits for what the program shows.

#include "LiveProgram.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace AppTest;

namespace {

// Where a shown widget lies on the screen; empty when none of that name shows.
QRect placeOf(LiveProgram& live, const QString& name)
{
    const QJsonObject w = firstWidget(live.dump(), named(name));
    return w.isEmpty() ? QRect() : QRect(w.value("x").toInt(), w.value("y").toInt(), w.value("w").toInt(), w.value("h").toInt());
}

// The Rx count of the channel's row in the Network Statistics channel table; -1 while it has none.
int received(LiveProgram& live, const QString& channel)
{
    const QVector<QJsonObject> rows = rowsWhere(live.request({{"cmd", "cells"}, {"object", "nsChanTable"}}), "Channel", channel);
    return rows.isEmpty() ? -1 : rows.first().value("Rx").toString().toInt();
}

} // namespace

TEST(SignalsOnScreen, DecodedSignalsAndBusStatisticsOfALiveConnection)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ProgramRun program;
    // The project's DBC describes the frames the simulated device sends.
    ASSERT_NO_FATAL_FAILURE(writeLastProject(program, QStringLiteral("simulated_can.dbc")));
    // EngineRPM's series colour (palette 2, the hash of its key) marks its Signal cell in the watch
    // and its line in the graph.
    const QColor engineRpm(138, 108, 232);
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.start()) << live.errorText().toStdString();
        ASSERT_TRUE(live.waitForTitle("Tarvo Studio - bench.tws"));
        ASSERT_TRUE(live.connectDeviceByHand("Simulated CAN"));

        // Signals in the project explorer: the watch shows EngineRPM's value, ticked for the graph.
        ASSERT_TRUE(live.openPage("Signals", "Signals"));
        const auto engineRpmPlotted = [](const QVector<QJsonObject>& rows) {
            return std::any_of(rows.begin(), rows.end(), [](const QJsonObject& row) {
                return row.value("Signal") == "EngineRPM" && row.value("Message") == "[x]"
                    && !row.value("Value").toString().isEmpty() && row.value("Channel") == "CAN1";
            });
        };
        EXPECT_TRUE(engineRpmPlotted(live.waitForRows("swTable", engineRpmPlotted))) << "EngineRPM's value, ticked";
        const QRect watchTable = placeOf(live, "swTable");
        ASSERT_FALSE(watchTable.isEmpty());
        EXPECT_TRUE(live.screenshotShowing("signals_xvfb_watch.png", [&](const QImage& watch) {
            return pixelsNear(watch, watchTable, engineRpm) > 20;
        })) << "EngineRPM's Signal cell in its series colour";

        // The Graph button: the ticked signals' lines.
        ASSERT_TRUE(live.click(named("sigViewGraphBtn")));
        ASSERT_TRUE(live.waitFor(named("sgPlot")));
        const QRect plot = placeOf(live, "sgPlot");
        ASSERT_FALSE(plot.isEmpty());
        EXPECT_TRUE(live.screenshotShowing("signals_xvfb_graph.png", [&](const QImage& graph) {
            return pixelsNear(graph, plot, engineRpm) > 100;
        })) << "EngineRPM's line";

        // Network Statistics in the project explorer: the channel's counts, then again once the
        // page has counted more frames.
        ASSERT_TRUE(live.openPage("Network Statistics", "Network Statistics"));
        ASSERT_TRUE(LiveProgram::waitUntil([&] { return received(live, "CAN1") > 0; })) << "CAN1's frames counted";
        const QRect page = placeOf(live, "networkStatsPanel");
        ASSERT_FALSE(page.isEmpty());
        ASSERT_TRUE(live.screenshot("network_stats_xvfb_first.png"));
        const int first = received(live, "CAN1");
        const QImage firstPicture = QImage(LiveProgram::capturePath("network_stats_xvfb_first.png")).copy(page);
        ASSERT_FALSE(firstPicture.isNull());
        EXPECT_TRUE(LiveProgram::waitUntil([&] { return received(live, "CAN1") > first; })) << "more of CAN1's frames counted";
        EXPECT_TRUE(live.screenshotShowing("network_stats_xvfb_later.png",
                                           [&](const QImage& later) { return later.copy(page) != firstPicture; }))
            << "the tables refreshed with the new counts";
        // The connection is a change of the project, which is left unsaved.
        EXPECT_TRUE(live.closeWindow(true)) << live.errorText().toStdString();
    }
    const QString log = program.logText();
    EXPECT_TRUE(inOrder(log, {"Connected to device: SIM-CAN-1", "Opened tab: Signals", "Opened tab: NetworkStats",
                              "Tarvo Studio shutting down..."}))
        << log.toStdString();
}
