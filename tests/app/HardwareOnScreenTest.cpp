// The Hardware page in the real program, as a new user sets it on a virtual X screen: the maker's
// interface refuses a receive filter it cannot read; the simulated LIN device, a slave at 10417
// baud, and the simulated CAN device at 250 kbit/s with CAN FD at 4 Mbit/s bring their frames to
// the monitor, also when connected a second time; a rate changed after the disconnect is what
// the save writes, and after a restart the page shows the settings and connects with them.

#include "LiveProgram.h"

#include <algorithm>

using namespace AppTest;

namespace {

bool enabledButton(LiveProgram& live, const QString& name)
{
    return live.waitFor([name](const QJsonObject& w) {
        return w.value("name").toString() == name && w.value("visible").toBool() && w.value("enabled").toBool();
    });
}

bool isChecked(LiveProgram& live, const QString& name)
{
    return live.waitFor(named(name)) && firstWidget(live.dump(), named(name)).value("checked").toBool();
}

// Connect on the Hardware page, then the monitor emptied until it shows frames of the channel.
bool connectAndSee(LiveProgram& live, const QString& channel)
{
    if (!live.click(named("connectButton")) || !enabledButton(live, "disconnectButton") || !live.showTab(0)
        || !live.click(named("clearButton")))
        return false;
    const auto seen = [channel](const QVector<QJsonObject>& rows) {
        return std::any_of(rows.begin(), rows.end(), [&](const QJsonObject& row) { return row.value("Channel") == channel; });
    };
    return seen(live.waitForRows("messageTableView", seen, 10000));
}

bool disconnect(LiveProgram& live)
{
    return live.openFromExplorer("Hardware") && live.click(named("disconnectButton")) && enabledButton(live, "connectButton");
}

} // namespace

TEST(HardwareOnScreen, DeviceSettingsConnectAndComeBackWithTheProject)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ProgramRun program;
    program.useStandInLibraries();
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.startWithNewProject()) << live.errorText().toStdString();

        // A receive filter with an identifier that is no hex number: Connect says so and connects nothing.
        ASSERT_TRUE(live.selectDevice("MZR-NVB"));
        ASSERT_TRUE(live.click(named("channelEnable_0")));
        ASSERT_TRUE(live.click(named("channelRxFilter_0")));
        ASSERT_TRUE(live.typeInto(named("channelRxFilterIds_0"), {"type", "100-1FF, XYZ"}));
        ASSERT_TRUE(live.click(named("connectButton")));
        const WidgetTest refusal = showing("QLabel", "CAN Channel 1 receive filter: \"XYZ\" is not a hex ID");
        EXPECT_TRUE(live.waitFor(refusal));
        live.grab("hardware_live_bad_filter.png");
        ASSERT_TRUE(live.click(showing("QPushButton", "OK")));
        EXPECT_TRUE(live.waitFor(refusal, false));
        EXPECT_TRUE(enabledButton(live, "connectButton")) << "nothing was connected";

        ASSERT_TRUE(live.selectDevice("Simulated LIN"));
        ASSERT_TRUE(live.click(named("channelEnable_0")));
        ASSERT_TRUE(live.choose("channelBaud_0", "10417"));
        ASSERT_TRUE(live.choose("linRole_0", "Slave"));
        EXPECT_TRUE(connectAndSee(live, "LIN1"));
        ASSERT_TRUE(disconnect(live));

        ASSERT_TRUE(live.selectDevice("Simulated CAN"));
        ASSERT_TRUE(live.click(named("channelEnable_0")));
        ASSERT_TRUE(live.choose("channelBaud_0", "250 kbps"));
        ASSERT_TRUE(live.click(named("channelFd_0")));
        ASSERT_TRUE(live.choose("channelDataBaud_0", "4 Mbps"));
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            EXPECT_TRUE(connectAndSee(live, "CAN1"));
            ASSERT_TRUE(disconnect(live));
        }
        ASSERT_TRUE(live.choose("channelBaud_0", "125 kbps"));
        EXPECT_TRUE(live.waitForTitle("Tarvo Studio - Untitled*")) << "a changed setting is a change of the project";
        live.grab("hardware_live_settings.png");

        ASSERT_TRUE(live.saveNewProject("bench.tws"));
        EXPECT_TRUE(live.exitProgram()) << live.errorText().toStdString();
    }
    const QJsonArray connections =
        program.projectFile("bench.tws").value("hardware").toObject().value("connections").toArray();
    ASSERT_EQ(connections.size(), 1);
    EXPECT_EQ(connections[0].toObject().value("deviceId").toString(), "SIM-CAN-1");
    const QJsonArray channels = connections[0].toObject().value("channels").toArray();
    ASSERT_EQ(channels.size(), 1);
    const QJsonObject channel = channels[0].toObject();
    EXPECT_EQ(channel.value("channelId").toString(), "CAN1");
    EXPECT_TRUE(channel.value("enabled").toBool());
    EXPECT_EQ(channel.value("baudRate").toInt(), 125000);
    EXPECT_TRUE(channel.value("canFd").toBool());
    EXPECT_EQ(channel.value("dataBaudRate").toInt(), 4000000);

    // Started again: the last project opens, its page shows the settings and connects with them.
    LiveProgram again(program);
    ASSERT_TRUE(again.start()) << again.errorText().toStdString();
    ASSERT_TRUE(again.openFromExplorer("Hardware"));
    EXPECT_TRUE(again.waitFor([](const QJsonObject& w) {
        return w.value("name") == "channelBaud_0" && w.value("current") == "125 kbps";
    }));
    EXPECT_TRUE(again.waitFor([](const QJsonObject& w) {
        return w.value("name") == "channelDataBaud_0" && w.value("current") == "4 Mbps";
    }));
    EXPECT_TRUE(isChecked(again, "channelEnable_0"));
    EXPECT_TRUE(isChecked(again, "channelFd_0"));
    EXPECT_TRUE(again.waitForTitle("Tarvo Studio - bench.tws")) << "the page showing the project's settings is no change";
    EXPECT_TRUE(connectAndSee(again, "CAN1"));
    again.grab("hardware_live_restarted.png");
    EXPECT_TRUE(again.exitProgram()) << again.errorText().toStdString();
}
