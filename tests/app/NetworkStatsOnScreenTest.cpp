// The Network Statistics page in the real program on a virtual X screen, with traffic on two
// channels: the maker's interface (its stand-in joins CAN1 and CAN2 on one bus) sends a known
// number of frames from the Transmit page's message list, 0x100 every 50 ms on CAN1 and 0x200
// every 100 ms on CAN2; the page counts each frame once as sent on its channel and once as
// received on the other, with the rates and cycle times of the list; frames sent while paused
// are not counted, and Clear empties the page.

#include "LiveProgram.h"

#include <algorithm>
#include <map>

using namespace AppTest;

namespace {

constexpr int kCount = 20;

using Table = std::map<QString, QStringList>; // by "channel id" (or channel), the other cells

// The rows of a statistics table keyed by their first one or two cells.
Table keyed(const QVector<QJsonObject>& rows, const QStringList& key, const QStringList& cells)
{
    Table table;
    for (const QJsonObject& row : rows) {
        QStringList name;
        for (const QString& header : key)
            name << row.value(header).toString();
        QStringList values;
        for (const QString& header : cells)
            values << row.value(header).toString();
        table[name.join(' ')] = values;
    }
    return table;
}

Table channelCounts(const QVector<QJsonObject>& rows)
{
    return keyed(rows, {"Channel"}, {"Rx", "Tx", "Errors"});
}

Table messageCounts(const QVector<QJsonObject>& rows)
{
    return keyed(rows, {"Channel", "ID"}, {"Count"});
}

Table expectedChannels(int each)
{
    const QString n = QString::number(each);
    return {{"CAN1", {n, n, "0"}}, {"CAN2", {n, n, "0"}}};
}

Table expectedMessages(int each)
{
    const QStringList n{QString::number(each)};
    return {{"CAN1 0x100", n}, {"CAN2 0x100", n}, {"CAN1 0x200", n}, {"CAN2 0x200", n}};
}

// The status bar once it counts `frames` sent frames since the connect.
bool sentShown(LiveProgram& live, int frames)
{
    return live.waitFor([frames](const QJsonObject& w) {
        return w.value("name") == "messageCountLabel" && w.value("text").toString().endsWith(QString("Tx: %1)").arg(frames));
    });
}

} // namespace

TEST(NetworkStatsOnScreen, CountsRatesPauseAndClearOfTrafficOnTwoChannels)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ProgramRun program;
    program.useStandInLibraries();
    LiveProgram live(program);
    ASSERT_TRUE(live.startWithNewProject()) << live.errorText().toStdString();
    ASSERT_TRUE(live.connectDevice("MZR-NVB", {0, 1}));
    ASSERT_TRUE(live.openFromExplorer("Network Statistics"));

    // Two cyclic rows of the message list, sent kCount times each.
    ASSERT_TRUE(live.openFromExplorer("Transmit"));
    ASSERT_TRUE(live.request({{"cmd", "tab"}, {"object", "tabWidget"}, {"index", 1}}).value("ok").toBool());
    ASSERT_TRUE(live.click(named("addMessageButton")));
    ASSERT_TRUE(live.click(named("addMessageButton")));
    const struct {
        int row;
        int column;
        const char* text;
    } cells[] = {{0, 1, "0x100"}, {0, 7, "50"}, {1, 1, "0x200"}, {1, 6, "2"}, {1, 7, "100"}};
    for (const auto& cell : cells) {
        ASSERT_TRUE(live.request({{"cmd", "setcell"}, {"object", "messageTableWidget"}, {"row", cell.row},
                                  {"col", cell.column}, {"text", cell.text}})
                        .value("ok")
                        .toBool());
    }
    ASSERT_TRUE(live.typeInto(named("countSpinBox"), {"type", QString::number(kCount), "key", "Tab"}));
    ASSERT_TRUE(live.click(named("startCyclicButton")));

    // While the list sends: 0x200 comes ten times a second, on each channel.
    ASSERT_TRUE(live.openFromExplorer("Network Statistics"));
    int fastest = 0;
    live.waitForRows("nsMsgTable", [&fastest](const QVector<QJsonObject>& rows) {
        for (const QJsonObject& row : rows) {
            if (row.value("ID") == "0x200")
                fastest = std::max(fastest, row.value("Rate (f/s)").toString().toInt());
            if (row.value("Count") == QString::number(kCount) && row.value("ID") == "0x200")
                return true;
        }
        return false;
    });
    EXPECT_GE(fastest, 8);
    EXPECT_LE(fastest, 12);

    const auto allCounted = [](const QVector<QJsonObject>& rows) { return messageCounts(rows) == expectedMessages(kCount); };
    const QVector<QJsonObject> messages = live.waitForRows("nsMsgTable", allCounted);
    EXPECT_EQ(messageCounts(messages), expectedMessages(kCount));
    for (const QJsonObject& row : messages) {
        SCOPED_TRACE((row.value("Channel").toString() + " " + row.value("ID").toString()).toStdString());
        const double period = row.value("ID") == "0x100" ? 50.0 : 100.0;
        EXPECT_NEAR(row.value("Cycle (ms)").toString().toDouble(), period, period * 0.15);
        EXPECT_EQ(row.value("DLC").toString(), "8");
    }
    EXPECT_EQ(channelCounts(live.waitForRows("nsChanTable", [](const QVector<QJsonObject>& rows) {
                  return channelCounts(rows) == expectedChannels(kCount);
              })),
              expectedChannels(kCount));
    EXPECT_TRUE(live.waitFor(showing("QLabel", QStringLiteral("Frames: %1  \u00b7  Rx %2 / Tx %2  \u00b7  IDs: 4  \u00b7  Errors: 0")
                                                   .arg(4 * kCount)
                                                   .arg(2 * kCount))));
    live.grab("network_stats_live_counted.png");

    // Paused, a frame sent on each channel is not counted: the next ones after Pause is let go are.
    ASSERT_TRUE(live.click(named("nsPause")));
    ASSERT_TRUE(live.openFromExplorer("Transmit"));
    ASSERT_TRUE(live.click(named("sendAllButton")));
    ASSERT_TRUE(sentShown(live, 2 * kCount + 2)) << "the frames sent while paused went out";
    ASSERT_TRUE(live.openFromExplorer("Network Statistics"));
    ASSERT_TRUE(live.click(named("nsPause")));
    ASSERT_TRUE(live.openFromExplorer("Transmit"));
    ASSERT_TRUE(live.click(named("sendAllButton")));
    ASSERT_TRUE(sentShown(live, 2 * kCount + 4));
    ASSERT_TRUE(live.openFromExplorer("Network Statistics"));
    const auto onceMore = [](const QVector<QJsonObject>& rows) { return channelCounts(rows) == expectedChannels(kCount + 1); };
    EXPECT_EQ(channelCounts(live.waitForRows("nsChanTable", onceMore)), expectedChannels(kCount + 1));
    EXPECT_EQ(messageCounts(live.waitForRows("nsMsgTable", [](const QVector<QJsonObject>& rows) {
                  return messageCounts(rows) == expectedMessages(kCount + 1);
              })),
              expectedMessages(kCount + 1));

    ASSERT_TRUE(live.click(named("nsClearBtn")));
    EXPECT_TRUE(live.waitForRows("nsChanTable", [](const QVector<QJsonObject>& rows) { return rows.isEmpty(); }).isEmpty());
    EXPECT_TRUE(live.waitForRows("nsMsgTable", [](const QVector<QJsonObject>& rows) { return rows.isEmpty(); }).isEmpty());
    EXPECT_TRUE(live.waitFor(showing("QLabel", QStringLiteral("Frames: 0  \u00b7  Rx 0 / Tx 0  \u00b7  IDs: 0  \u00b7  Errors: 0"))));
    live.grab("network_stats_live_cleared.png");
    // The message list is a change of the new project, which is left unsaved.
    ASSERT_TRUE(live.request({{"cmd", "menu"}, {"action", "Exit"}}).value("ok").toBool());
    ASSERT_TRUE(live.waitFor(named("messageButtonDiscard")));
    ASSERT_TRUE(live.request({{"cmd", "click"}, {"object", "messageButtonDiscard"}}).value("ok").toBool());
    EXPECT_TRUE(live.waitForExit()) << live.errorText().toStdString();
}
