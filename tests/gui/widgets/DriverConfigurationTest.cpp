/*
 * Checks that the driver settings page turns a device description into the right driver choice and
 * the right connection type, bitrate and parameter map for each vendor and channel mix. The table
 * test builds each device with small helpers, then compares the result of driverChoiceFor and
 * buildDriverConfiguration against the expected values. The second test feeds the built parameters
 * back through the NvbSettings parsers, so both sides must agree on the string formats.
 */
#include "gui/widgets/DriverConfiguration.h"

#include "drivers/nvb/NvbChannelSettings.h"
#include "gui/support/HardwareChannels.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

using GUI::Widgets::ChannelConfig;
using GUI::Widgets::DeviceInfo;
using GUI::Widgets::DriverChoice;
using Parameters = std::map<std::string, std::string>;

namespace {

// Starts from TestSupport::enabledChannel and only overrides the enabled flag, so every other
// field keeps that helper's defaults.
ChannelConfig channel(const char* bus, int number, bool enabled = true)
{
    ChannelConfig c = TestSupport::enabledChannel(bus, number);
    c.enabled = enabled;
    return c;
}

// Every device gets the id "DEV-1", which is why each expected map carries device_id "DEV-1".
DeviceInfo device(const char* vendor, QVector<ChannelConfig> channels, bool fd = false)
{
    DeviceInfo d;
    d.id = QStringLiteral("DEV-1");
    d.vendor = QString::fromLatin1(vendor);
    d.channels = std::move(channels);
    d.supportsCanFd = fd;
    return d;
}

// One table row: a label for failure output, a factory for the device, and the expected driver
// pair, connection type, bitrate and full parameter map.
struct KeyCase {
    const char* what;
    std::function<DeviceInfo()> make;
    DriverChoice driver;
    const char* connection;
    int32_t bitrate;
    Parameters parameters;
};

// The expected can_channels strings show the format: a channel with no custom timing writes only
// index:bitrate (for example "1:250000"), while custom timing or CAN FD adds further
// colon-separated fields.
TEST(DriverConfiguration, KeysForEachVendorAndChannelKind)
{
    // In the first row only the third CAN channel is enabled, so channel, channels and
    // can_channels all name index 2 and the bitrate comes from its 125000. Filter ids are expected
    // lower-cased, single ids become ranges such as "7e8-7e8", and "18DA00F1" gains an "x" suffix.
    const KeyCase cases[] = {
        {"maker's CAN without custom timing gives two fields",
         [] {
             ChannelConfig c = channel("CAN", 3);
             c.baudRate = 125000;
             return device("TARVO", {channel("CAN", 1, false), channel("CAN", 2, false), c});
         },
         {0, 6}, "CAN", 125000,
         {{"device_id", "DEV-1"}, {"channel", "2"}, {"channels", "2"}, {"can_channels", "2:125000"}}},
        {"maker's CAN with custom timing, terminator and filter, LIN master and slave",
         [] {
             ChannelConfig can1 = channel("CAN", 1);
             can1.prescaler = 6;
             can1.phaseSeg1 = 11;
             can1.phaseSeg2 = 2;
             can1.sjw = 1;
             can1.terminator = true;
             can1.rxFilterOn = true;
             can1.rxFilterMode = 2;
             can1.rxFilterIds = QStringLiteral("100-1FF, 7E8, 18DA00F1");
             ChannelConfig can2 = channel("CAN", 2);
             can2.baudRate = 250000;
             can2.terminator = true;
             ChannelConfig lin1 = channel("LIN", 1);
             ChannelConfig lin2 = channel("LIN", 2);
             lin2.linMaster = false;
             lin2.linShowNoResponse = true;
             lin2.baudRate = 10417;
             return device("TARVO", {can1, can2, lin1, lin2});
         },
         {0, 6}, "CAN", 500000,
         {{"device_id", "DEV-1"},
          {"channel", "0"},
          {"channels", "0,1"},
          {"can_channels", "0:500000:0:6:0:11:2:1,1:250000"},
          {"can_terminators", "0,1"},
          {"can_rx_filters", "0/2/100-1ff;7e8-7e8;18da00f1-18da00f1x"},
          {"lin_channels", "0:m:19200,1:s:10417:n"}}},
        {"maker's CAN FD writes zero timing before the data phase",
         [] {
             ChannelConfig c = channel("CAN", 1);
             c.canFd = true;
             c.dataBaudRate = 4000000;
             c.dataPrescaler = 1;
             c.dataPhaseSeg1 = 14;
             c.dataPhaseSeg2 = 5;
             c.dataSjw = 5;
             return device("TARVO", {c}, true);
         },
         {0, 6}, "CAN", 500000,
         {{"device_id", "DEV-1"},
          {"channel", "0"},
          {"channels", "0"},
          {"can_channels", "0:500000:0:0:0:0:0:0:1:4000000:0:1:0:14:5:5"},
          {"can_fd", "1"},
          {"data_bitrate", "4000000"}}},
        {"CAN FD only on the second CAN channel sets no FD keys",
         [] {
             ChannelConfig c = channel("CAN", 2);
             c.canFd = true;
             return device("TARVO", {channel("CAN", 1), c}, true);
         },
         {0, 6}, "CAN", 500000,
         {{"device_id", "DEV-1"},
          {"channel", "0"},
          {"channels", "0,1"},
          {"can_channels", "0:500000,1:500000:0:0:0:0:0:0:1:2000000:0:0:0:0:0:0"}}},
        {"a filter that does not parse and a filter switched off write nothing",
         [] {
             ChannelConfig c = channel("CAN", 1);
             c.rxFilterOn = true;
             c.rxFilterIds = QStringLiteral("7F0-810");
             ChannelConfig off = channel("CAN", 2);
             off.rxFilterIds = QStringLiteral("7E8");
             return device("TARVO", {c, off});
         },
         {0, 6}, "CAN", 500000,
         {{"device_id", "DEV-1"}, {"channel", "0"}, {"channels", "0,1"}, {"can_channels", "0:500000,1:500000"}}},
        {"maker's interface with only a LIN slave stays a CAN driver",
         [] {
             ChannelConfig lin = channel("LIN", 1);
             lin.linMaster = false;
             return device("TARVO", {channel("CAN", 1, false), lin});
         },
         {0, 6}, "CAN", 19200,
         {{"device_id", "DEV-1"}, {"channel", "0"}, {"lin_channels", "0:s:19200"}}},
        {"PEAK CAN FD",
         [] {
             ChannelConfig c = channel("CAN", 1);
             c.canFd = true;
             c.dataBaudRate = 5000000;
             c.rxFilterOn = true;
             c.rxFilterIds = QStringLiteral("7E8");
             return device("PEAK", {c}, true);
         },
         {0, 0}, "CAN", 500000,
         {{"device_id", "DEV-1"},
          {"channel", "0"},
          {"channels", "0"},
          {"can_channels", "0:500000:0:0:0:0:0:0:1:5000000:0:0:0:0:0:0"},
          {"can_fd", "1"},
          {"data_bitrate", "5000000"}}},
        {"PEAK with LIN first takes the LIN driver and keeps the CAN settings",
         [] {
             ChannelConfig lin = channel("LIN", 1);
             lin.baudRate = 9600;
             return device("PEAK", {lin, channel("CAN", 1)});
         },
         {1, 0}, "LIN", 500000,
         {{"device_id", "DEV-1"},
          {"channel", "0"},
          {"channels", "0"},
          {"can_channels", "0:500000"},
          {"lin_channels", "0:m:9600"}}},
        {"simulated LIN with two channels",
         [] {
             ChannelConfig lin2 = channel("LIN", 2);
             lin2.linMaster = false;
             return device("SIMULATION", {channel("LIN", 1), lin2});
         },
         {1, 5}, "LIN", 19200,
         {{"device_id", "DEV-1"}, {"channel", "0"}, {"lin_channels", "0:m:19200,1:s:19200"}}},
        {"simulated CAN",
         [] { return device("SIMULATION", {channel("CAN", 1)}, true); },
         {0, 5}, "CAN", 500000,
         {{"device_id", "DEV-1"}, {"channel", "0"}, {"channels", "0"}, {"can_channels", "0:500000"}}},
        {"a vendor without a driver",
         [] { return device("KVASER", {channel("CAN", 1)}); },
         {0, 255}, "CAN", 500000,
         {{"device_id", "DEV-1"}, {"channel", "0"}, {"channels", "0"}, {"can_channels", "0:500000"}}},
    };
    // SCOPED_TRACE tags any failure inside this loop with the row's label, since every row checks
    // the same expectations.
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        const DeviceInfo d = c.make();
        const DriverChoice choice = GUI::Widgets::driverChoiceFor(d);
        // The driver pair is compared as plain integers, bus type first, then device type; a
        // vendor with no driver is expected to give 255 as the device type.
        EXPECT_EQ(int(choice.busType), int(c.driver.busType));
        EXPECT_EQ(int(choice.deviceType), int(c.driver.deviceType));
        // Some rows expect no filter, terminator or FD keys even when the channel sets them: the
        // PEAK row with a filter, and the row where only the second CAN channel uses FD.
        const Drivers::DeviceConfiguration configuration = GUI::Widgets::buildDriverConfiguration(d);
        EXPECT_EQ(configuration.connectionType, c.connection);
        EXPECT_EQ(configuration.bitrate, c.bitrate);
        // Comparing whole maps means an unexpected extra key fails the row just as a missing or
        // wrong one does.
        EXPECT_EQ(configuration.parameters, c.parameters);
    }
}

// What the page writes is what the maker's driver reads back.
TEST(DriverConfiguration, MakersDriverReadsBackWhatThePageWrites)
{
    // makersCanFdChannel supplies the timing and FD values checked below; only the filter is added
    // here.
    ChannelConfig can1 = TestSupport::makersCanFdChannel();
    can1.rxFilterOn = true;
    // "100x" marks an extended id and "7E0-7EF" is a standard range. These are expected back as
    // two ranges with extended set to 1 and 0.
    can1.rxFilterIds = QStringLiteral("100x, 7E0-7EF");
    ChannelConfig lin2 = channel("LIN", 2);
    lin2.linMaster = false;
    lin2.linShowNoResponse = true;
    const Drivers::DeviceConfiguration configuration =
        GUI::Widgets::buildDriverConfiguration(device("TARVO", {can1, channel("CAN", 2, false), lin2}, true));

    // The order is parse first, then apply terminators and filters to that same vector, because
    // both apply calls change the parsed entries in place by channel.
    std::vector<Drivers::NvbCanChannelConfig> can =
        Drivers::NvbSettings::parseCanChannels(configuration.getParameter("can_channels"));
    Drivers::NvbSettings::applyTerminators(configuration.getParameter("can_terminators"), can);
    // The test expects applyRxFilters to return an empty result when the filter string parses.
    EXPECT_TRUE(Drivers::NvbSettings::applyRxFilters(configuration.getParameter("can_rx_filters"), can).empty());
    ASSERT_EQ(can.size(), 1u);
    EXPECT_EQ(can[0].index, 0);
    EXPECT_EQ(can[0].bitrate, 1000000u);
    EXPECT_TRUE(can[0].customTiming);
    EXPECT_EQ(can[0].nominalTiming.prescaler, 5);
    EXPECT_EQ(can[0].nominalTiming.phaseSeg1, 13);
    EXPECT_EQ(can[0].nominalTiming.phaseSeg2, 2);
    EXPECT_EQ(can[0].nominalTiming.sjw, 1);
    EXPECT_TRUE(can[0].fd);
    EXPECT_EQ(can[0].dataBitrate, 4000000u);
    EXPECT_EQ(can[0].dataTiming.prescaler, 1);
    EXPECT_EQ(can[0].dataTiming.phaseSeg1, 14);
    EXPECT_EQ(can[0].dataTiming.phaseSeg2, 5);
    EXPECT_EQ(can[0].dataTiming.sjw, 5);
    EXPECT_TRUE(can[0].terminator);
    // A filter mode of 1 is expected even though this test never sets rxFilterMode, so the value
    // comes from the channel helper.
    EXPECT_EQ(can[0].filterMode, 1);
    ASSERT_EQ(can[0].filterRanges.size(), 2u);
    EXPECT_EQ(can[0].filterRanges[0].first, 0x100u);
    EXPECT_EQ(can[0].filterRanges[0].extended, 1);
    EXPECT_EQ(can[0].filterRanges[1].last, 0x7EFu);
    EXPECT_EQ(can[0].filterRanges[1].extended, 0);

    const std::vector<Drivers::NvbLinChannelConfig> lin =
        Drivers::NvbSettings::parseLinChannels(configuration.getParameter("lin_channels"));
    ASSERT_EQ(lin.size(), 1u);
    // The LIN entry keeps index 1 from the second LIN channel, and its slave and no-response flags
    // come through as written.
    EXPECT_EQ(lin[0].index, 1);
    EXPECT_FALSE(lin[0].master);
    // No LIN baud is set, so 19200 comes from the channel defaults, the same value seen in the
    // table's LIN rows.
    EXPECT_EQ(lin[0].baud, 19200u);
    EXPECT_TRUE(lin[0].showNoResponse);
}

} // namespace
