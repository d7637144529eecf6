// A multiplexed message in the real program, on a virtual X screen: the project's database is a
// sample whose messages switch groups of signals by chained multiplexors. One message is taken
// into the transmit list, its multiplexors and a signal of each selected group set in the signal
// editor (which lists only the selected groups), and the row sent once on the simulated CAN
// device. The monitor names the frame and the Signals page's watch shows exactly the signals of
// the selected groups with their values; the saved project holds the bytes.

#include "LiveProgram.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>

using namespace AppTest;

namespace {

const QString kMultiplexDbc = QStringLiteral(TARVO_SAMPLES_DIR "/dbc/cantools/multiplex_2.dbc");

// The texts of one column of a table, by its header.
QStringList tableColumn(LiveProgram& live, const QString& table, const QString& header)
{
    QStringList out;
    for (const QJsonObject& row : namedRows(live.request({{"cmd", "cells"}, {"object", table}})))
        out << row.value(header).toString();
    return out;
}

// A signal's raw value typed into the signal editor, once the editor lists these signals.
bool setRaw(LiveProgram& live, const QString& name, const QString& raw, const QStringList& listed)
{
    const int row = tableColumn(live, "txSigTable", "Signal").indexOf(name);
    return row >= 0 && live.clickCell("txSigTable", row, 3)
        && live.input({"key", "F2", "sleep", "200", "key", "ctrl+a", "type", raw, "key", "Return", "sleep", "200"})
        && LiveProgram::waitUntil([&] { return tableColumn(live, "txSigTable", "Signal") == listed; });
}

} // namespace

TEST(MultiplexOnScreen, SignalEditorWritesTheSelectedGroupsAndTheMonitorDecodesThem)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    if (!QFileInfo::exists(kMultiplexDbc))
        GTEST_SKIP() << "no shared samples at " TARVO_SAMPLES_DIR;
    ProgramRun program;
    ASSERT_NO_FATAL_FAILURE(writeLastProject(program, kMultiplexDbc));
    // "Extended": S0 (bits 0-3) selects S1 (4-7) at 0 and S5 (4-31) at 1; S1 selects S2 and S3
    // at 0; S6 (32-39) selects S7 at 1 and S8 (40-47) at 2. All signed, little-endian.
    const QString bytes = "B1 FF FF FF 02 FD 00 00"; // S0 1, S5 -5, S6 2, S8 -3
    LiveProgram live(program);
    ASSERT_TRUE(live.start()) << live.errorText().toStdString();
    ASSERT_TRUE(live.connectDeviceByHand("Simulated CAN"));
    ASSERT_TRUE(live.openPage("Signals", "Signals"));
    ASSERT_TRUE(live.openPage("Transmit", "Transmit"));
    ASSERT_TRUE(live.clickTab("tabWidget", "Message List"));
    ASSERT_TRUE(live.click(named("txAddFromDbcButton")));
    ASSERT_TRUE(live.waitForActiveDialog());
    ASSERT_EQ(tableColumn(live, "dbcMultiPickerTable", "Name").indexOf("Extended"), 2);
    ASSERT_TRUE(live.clickCell("dbcMultiPickerTable", 2, 0));
    ASSERT_TRUE(live.click(showing("QPushButton", "OK")) && live.waitFor(named("dbcMultiPickerTable"), false));
    ASSERT_TRUE(live.clickCell("messageTableWidget", 0, 0));
    ASSERT_TRUE(live.waitFor(named("txSigTable")));
    EXPECT_EQ(tableColumn(live, "txSigTable", "Signal"), (QStringList {"S6", "S3", "S2", "S1", "S0"}));
    ASSERT_TRUE(live.screenshot("mux_xvfb_editor.png"));
    ASSERT_TRUE(setRaw(live, "S0", "1", {"S6", "S5", "S0"}));
    ASSERT_TRUE(setRaw(live, "S5", "-5", {"S6", "S5", "S0"}));
    ASSERT_TRUE(setRaw(live, "S6", "2", {"S8", "S6", "S5", "S0"}));
    ASSERT_TRUE(setRaw(live, "S8", "-3", {"S8", "S6", "S5", "S0"}));
    EXPECT_EQ(live.cellText("messageTableWidget", 0, 4), bytes);
    ASSERT_TRUE(live.screenshot("mux_xvfb_edited.png"));

    ASSERT_TRUE(live.click(named("sendAllButton")));
    ASSERT_TRUE(live.waitForSentCount(1));
    ASSERT_EQ(live.waitForSentFrames("0xC00FEFE", bytes, 1), 1);
    const QVector<QJsonObject> rows = live.waitForRows("messageTableView", [](const QVector<QJsonObject>&) { return true; });
    const auto sent = std::find_if(rows.begin(), rows.end(), [](const QJsonObject& r) { return r.value("Direction") == "Tx"; });
    ASSERT_NE(sent, rows.end());
    EXPECT_EQ(sent->value("Msg Name").toString(), "Extended [SA FE]");
    EXPECT_EQ(sent->value("Signals").toString(), "S8=-3; S6=2; S5=-5; \u2026(+1)");
    ASSERT_TRUE(live.screenshot("mux_xvfb_monitor.png"));
    ASSERT_TRUE(live.clickTab("centerTabs", "Signals"));
    const auto watched = [&] { return tableColumn(live, "swTable", "Signal") + tableColumn(live, "swTable", "Value"); };
    EXPECT_TRUE(LiveProgram::waitUntil([&] {
        return watched() == QStringList {"S8", "S6", "S5", "S0", "-3", "2", "-5", "1"};
    })) << watched().join(",").toStdString();
    ASSERT_TRUE(live.screenshot("mux_xvfb_signals.png"));
    ASSERT_TRUE(live.clickMenu("fileButton", {"Save Project"}));
    ASSERT_TRUE(live.waitForTitle("Tarvo Studio - bench.tws"));
    EXPECT_TRUE(live.exitProgram()) << live.errorText().toStdString();

    QFile saved(program.root() + "/project/bench.tws");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QJsonArray list =
        QJsonDocument::fromJson(saved.readAll()).object().value("transmit").toObject().value("messages").toArray();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].toObject().value("name").toString(), "Extended");
    EXPECT_EQ(list[0].toObject().value("data").toString(), bytes);
}
