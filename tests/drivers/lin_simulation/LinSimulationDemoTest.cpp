/*
 * Checks the LIN simulation's demo frame pool, its two parsers of channel settings, and
 * LinSimulationDriver itself. The pool tests pin each row's id, length, period and payload at
 * chosen pass numbers. The settings tests run string cases through parseLinSimulationChannels and
 * linSimulationChannelCount. The driver tests cover the environment-driven device list, identity
 * and configuration, the connect and receive lifecycle, and the echo that each sent frame produces
 * through the message callback.
 */
#include "drivers/interface/CANMessage.h"
#include "drivers/interface/LINMessage.h"
#include "drivers/lin_simulation/LinDemoFrames.h"
#include "drivers/lin_simulation/LinSimulationDriver.h"
#include "drivers/lin_simulation/LinSimulationSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>

using namespace Drivers;

TEST(LinSimulationDemoFrames, PoolRowsAndPayloadsOverPasses)
{
    const auto rows = defaultLinDemoFrames();
    ASSERT_EQ(rows.size(), 4u);
    struct Row {
        uint8_t id;
        uint8_t length;
        uint32_t periodMs;
    };
    // Ids, payload lengths in bytes and periods in ms of the four pool rows, in pool order.
    const Row expectedRows[] = {{0x10, 4, 100}, {0x20, 1, 500}, {0x30, 2, 1000}, {0x38, 3, 2000}};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].id, expectedRows[i].id);
        EXPECT_EQ(rows[i].length, expectedRows[i].length);
        EXPECT_EQ(rows[i].periodMs, expectedRows[i].periodMs);
    }

    struct Case {
        size_t row;
        uint64_t pass;
        std::vector<uint8_t> bytes;
    };
    // Payload bytes are low byte first. Row 0x10 at pass 0 gives a = 0x1388 = 5000 and b = 0x076C
    // = 1900. Pass 50 gives the top values 9999 and 2999, pass 150 the bottom values 0 and 800,
    // and pass 200 repeats pass 0. Row 0x20 wraps at 16: pass 79 gives 15, pass 80 gives 0 and
    // pass 87 gives 1. Row 0x30 at pass 123 gives (12 AND 3) = 0 and 50 + 23 = 73.
    const Case cases[] = {
        // 0x10: a = 0..9999 and b = 800..2999 over 200 passes; the short pi keeps the top
        // below 10000 and 3000.
        {0, 0, {0x88, 0x13, 0x6C, 0x07}},
        {0, 50, {0x0F, 0x27, 0xB7, 0x0B}},
        {0, 150, {0x00, 0x00, 0x20, 0x03}},
        {0, 200, {0x88, 0x13, 0x6C, 0x07}},
        // 0x20: pass / 5, four bits.
        {1, 0, {0x00}},
        {1, 4, {0x00}},
        {1, 5, {0x01}},
        {1, 87, {0x01}},
        {1, 79, {0x0F}},
        {1, 80, {0x00}},
        // 0x30: (pass / 10) AND 3, then 50 + pass mod 50.
        {2, 0, {0x00, 50}},
        {2, 123, {0x00, 73}},
        {2, 49, {0x00, 99}},
        {2, 10, {0x01, 60}},
        {2, 39, {0x03, 89}},
        // 0x38: fixed.
        {3, 0, {0x16, 0x03, 0x01}},
        {3, 999999, {0x16, 0x03, 0x01}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row + 1) + " pass " + std::to_string(c.pass));
        EXPECT_EQ(linDemoPayload(rows[c.row], c.pass), c.bytes);
    }

    // The ranges hold over a whole period.
    for (uint64_t pass = 0; pass < 200; ++pass) {
        const auto bytes = linDemoPayload(rows[0], pass);
        // Reassembles the two little-endian 16-bit values the cases above show.
        const int a = bytes[0] | bytes[1] << 8;
        const int b = bytes[2] | bytes[3] << 8;
        EXPECT_LE(a, 9999);
        EXPECT_GE(b, 800);
        EXPECT_LE(b, 2999);
    }
}

TEST(LinSimulationDemoFrames, PayloadIsCutOrPaddedToTheRowLength)
{
    // A row's length wins over its generator. Longer output is cut to 3 bytes, shorter output is
    // padded with zeros, and no generator gives all zeros.
    LinDemoFrame row{0x05, 3, 100, [](uint64_t) { return std::vector<uint8_t>{1, 2, 3, 4, 5}; }};
    EXPECT_EQ(linDemoPayload(row, 0), (std::vector<uint8_t>{1, 2, 3}));
    row.generator = [](uint64_t) { return std::vector<uint8_t>{9}; };
    EXPECT_EQ(linDemoPayload(row, 0), (std::vector<uint8_t>{9, 0, 0}));
    row.generator = nullptr;
    EXPECT_EQ(linDemoPayload(row, 0), (std::vector<uint8_t>{0, 0, 0}));
}

TEST(LinSimulationSettings, ChannelListFromTheParameter)
{
    struct Case {
        std::string value;
        std::vector<uint8_t> channels;
    };
    // The value is split at commas and empty pieces are skipped. A piece counts only if it starts
    // with a digit, and then yields its leading number whatever follows. The number is kept modulo
    // 256, and a value with no usable piece gives channel 0.
    const Case cases[] = {
        {"", {0}},
        {"abc", {0}},
        {"0:m:19200,1:s:19200", {0, 1}},
        {"1:s:19200:n", {1}},
        {" 1:m:19200", {0}},         // a piece that starts with a blank is ignored
        {"1:m:19200, 0:m:19200", {1}},
        {"300", {44}},               // truncated to 8 bits
        {"256,257", {0, 1}},
        {"99999999999999999999999", {255}}, // 10^23 - 1, a multiple of 256 less one
        {",,1,", {1}},
        {"x1,2y", {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.value + "\"");
        EXPECT_EQ(parseLinSimulationChannels(c.value), c.channels);
    }
}

TEST(LinSimulationSettings, ChannelCountFromTheEnvironmentValue)
{
    struct Case {
        const char* value;
        uint8_t count;
    };
    // In these cases the result is always 1 or 2. A leading number of 2 or more gives 2, with a
    // leading blank or plus sign allowed and trailing text ignored, and an overlong number also
    // gives 2. An unset, empty, non-numeric, zero, negative or 1.9 value gives 1.
    const Case cases[] = {
        {nullptr, 1}, {"", 1},  {"1", 1},  {"0", 1},   {"-3", 1},  {"x", 1},
        {"2", 2},     {"7", 2}, {"2x", 2}, {" 2", 2},  {"+2", 2},  {"99999999999999999999999", 2},
        {"1.9", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        EXPECT_EQ(linSimulationChannelCount(c.value), c.count);
    }
}

TEST(LinSimulationDriver, DeviceListReadsTheEnvironmentOnEveryRefresh)
{
    // The variable's value is saved here and put back at the end, so later tests see the
    // environment as it was.
    const char* previous = std::getenv("TARVO_SIM_LIN_CHANNELS");
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;

    LinSimulationDriver driver("lin0");
    EXPECT_TRUE(driver.getAvailableDevices().empty()); // nothing before the first refresh

    ::unsetenv("TARVO_SIM_LIN_CHANNELS");
    // initialize reads the variable, so the list is filled only from here on; an unset variable
    // gives one LIN channel.
    ASSERT_TRUE(driver.initialize(DeviceConfiguration()));
    auto devices = driver.getAvailableDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].deviceId, "SIM-LIN-1");
    EXPECT_EQ(devices[0].deviceName, "Simulation LIN Device");
    EXPECT_EQ(devices[0].serialNumber, "SIM-0001");
    EXPECT_EQ(devices[0].deviceType, 5);
    EXPECT_EQ(devices[0].spareByte, 1);
    EXPECT_EQ(devices[0].supportedProtocols, (std::vector<uint8_t>{5}));
    EXPECT_EQ(devices[0].canChannelCount, 0);
    EXPECT_EQ(devices[0].linChannelCount, 1);

    ::setenv("TARVO_SIM_LIN_CHANNELS", "7", 1);
    // Each refresh reads the variable again: "7" gives two channels and "-3" gives one, matching
    // the count cases above.
    ASSERT_TRUE(driver.refreshDeviceList());
    EXPECT_EQ(driver.getAvailableDevices().at(0).linChannelCount, 2);
    ::setenv("TARVO_SIM_LIN_CHANNELS", "-3", 1);
    ASSERT_TRUE(driver.refreshDeviceList());
    EXPECT_EQ(driver.getAvailableDevices().at(0).linChannelCount, 1);

    if (saved)
        ::setenv("TARVO_SIM_LIN_CHANNELS", saved->c_str(), 1);
    else
        ::unsetenv("TARVO_SIM_LIN_CHANNELS");
}

TEST(LinSimulationDriver, IdentityAndConfiguration)
{
    LinSimulationDriver driver("lin0");
    EXPECT_EQ(driver.getName(), "LIN Simulation Driver");
    EXPECT_EQ(driver.getVersion(), "Simulation 1.0");
    EXPECT_EQ(driver.getCapabilities(), "LIN Simulation: virtual device, no hardware required, demo schedule based");
    EXPECT_EQ(driver.getDeviceType(), 5);
    EXPECT_TRUE(driver.isLinDriver());
    EXPECT_EQ(driver.getSupportedProtocols(), (std::vector<uint8_t>{5}));

    const auto initial = driver.getConfiguration();
    EXPECT_EQ(initial.deviceName, "Simulation LIN");
    EXPECT_EQ(initial.connectionType, "LIN-SIM");
    EXPECT_EQ(initial.deviceType, 5);
    EXPECT_EQ(initial.bitrate, 19200);
    EXPECT_EQ(initial.protocol, 5);

    const auto defaults = driver.getDefaultConfigurations();
    // The six default configurations differ only in bitrate, and come in this order.
    const std::vector<int32_t> bitrates = {1000, 2400, 9600, 10417, 19200, 20000};
    ASSERT_EQ(defaults.size(), bitrates.size());
    for (size_t i = 0; i < defaults.size(); ++i) {
        EXPECT_EQ(defaults[i].bitrate, bitrates[i]);
        EXPECT_EQ(defaults[i].deviceName, "Simulation LIN");
        EXPECT_EQ(defaults[i].connectionType, "LIN-SIM");
        EXPECT_EQ(defaults[i].protocol, 5);
        EXPECT_TRUE(defaults[i].parameters.empty());
    }

    // The protocol is LIN whatever the configuration says.
    DeviceConfiguration can;
    can.deviceName = "x";
    can.protocol = 0;
    ASSERT_TRUE(driver.setConfiguration(can));
    EXPECT_EQ(driver.getProtocol(), 5);
    EXPECT_FALSE(driver.setProtocol(0));
    EXPECT_TRUE(driver.setProtocol(5));
    EXPECT_EQ(driver.getProtocol(), 5);
    EXPECT_FALSE(driver.validateConfiguration(can));
    can.protocol = 5;
    EXPECT_TRUE(driver.validateConfiguration(can));
    can.deviceName.clear();
    EXPECT_FALSE(driver.validateConfiguration(can));

    // Parameters are not supported: lookups return the default and setting one fails.
    EXPECT_EQ(driver.getParameter("baudRate", "x"), "x");
    EXPECT_FALSE(driver.setParameter("baudRate", "19200"));
    EXPECT_TRUE(driver.getErrorHistory(10).empty());
    // No device-side periodic transmit or automatic responses on this device.
    EXPECT_EQ(driver.periodicSlotCount(), 0);
    EXPECT_EQ(driver.autoResponseSlotCount(), 0);
}

TEST(LinSimulationDriver, LifecycleAndRefusals)
{
    LinSimulationDriver driver("lin0");
    // Before initialize, selfTest and connect both fail, and connect leaves the text "Driver not
    // initialized".
    EXPECT_FALSE(driver.selfTest());
    EXPECT_FALSE(driver.connect());
    EXPECT_EQ(driver.getLastError(), "Driver not initialized");
    EXPECT_EQ(driver.getStatus(), HD_DISCONNECTED);

    // Receiving also needs a connection, and sending before it fails too.
    EXPECT_FALSE(driver.startReceiving());
    EXPECT_EQ(driver.getLastError(), "Not connected");
    EXPECT_FALSE(driver.sendMessage(std::make_shared<LINMessage>(0x10, 0, std::vector<uint8_t>{1})));

    std::vector<HardwareStatus> statuses;
    // The status callback receives the id given to the constructor, "lin0", not getName's text.
    driver.setStatusCallback([&](HardwareStatus s, const std::string& id) {
        statuses.push_back(s);
        EXPECT_EQ(id, "lin0");
    });
    ASSERT_TRUE(driver.initialize(DeviceConfiguration()));
    EXPECT_TRUE(driver.selfTest());
    ASSERT_TRUE(driver.connect());
    EXPECT_TRUE(driver.isConnected());
    EXPECT_FALSE(driver.isReceiving()); // connecting starts no traffic
    EXPECT_FALSE(driver.sendMessage(nullptr));
    EXPECT_EQ(driver.getLastError(), "Not connected"); // a null frame leaves no text

    ASSERT_TRUE(driver.startReceiving());
    EXPECT_TRUE(driver.isReceiving());
    EXPECT_TRUE(driver.startReceiving()); // already running
    ASSERT_TRUE(driver.disconnect());
    EXPECT_FALSE(driver.isReceiving());
    EXPECT_FALSE(driver.isConnected());
    EXPECT_TRUE(driver.disconnect()); // also when not connected
    // Only two changes are reported: connect goes straight to HD_CONNECTED, and the second
    // disconnect reports nothing new.
    EXPECT_EQ(statuses, (std::vector<HardwareStatus>{HD_CONNECTED, HD_DISCONNECTED}));
    driver.setStatusCallback(nullptr);
}

TEST(LinSimulationDriver, EchoIsACopyMarkedAsSent)
{
    struct Case {
        const char* name;
        bool withCallback;
        bool callbackThrows;
    };
    // The throwing case expects the same result as the others, so an exception from the callback
    // must not reach sendMessage's caller.
    const Case cases[] = {{"with a callback", true, false}, {"without a callback", false, false},
                          {"with a throwing callback", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinSimulationDriver driver("lin0");
        ASSERT_TRUE(driver.initialize(DeviceConfiguration()));
        ASSERT_TRUE(driver.connect());
        std::vector<std::shared_ptr<BaseMessage>> echoes;
        if (c.withCallback)
            driver.setMessageCallback([&](const std::shared_ptr<BaseMessage>& m) {
                echoes.push_back(m);
                if (c.callbackThrows)
                    throw std::runtime_error("subscriber failed");
            });

        auto frame = std::make_shared<LINMessage>(0x21, 1, std::vector<uint8_t>{1, 2, 3});
        frame->enhancedChecksum = false;
        frame->reservedByte = 77;
        frame->baudRate = 10417;
        frame->timestamp = 5;
        ASSERT_TRUE(driver.sendMessage(frame));
        EXPECT_FALSE(frame->isTx); // the caller's frame is untouched
        EXPECT_EQ(frame->timestamp, 5);

        // An echo counts as sent, not received, and adds the payload's 3 bytes.
        const auto stats = driver.getStatistics();
        EXPECT_EQ(stats.txCount, 1u);
        EXPECT_EQ(stats.rxCount, 0u);
        EXPECT_EQ(stats.byteCount, 3u);
        if (!c.withCallback)
            continue;
        ASSERT_EQ(echoes.size(), 1u);
        // The echo is a separate LINMessage carrying every LIN field of the original, with isTx
        // set and a later timestamp.
        EXPECT_NE(echoes[0], frame);
        const auto* lin = dynamic_cast<const LINMessage*>(echoes[0].get());
        ASSERT_NE(lin, nullptr);
        EXPECT_TRUE(lin->isTx);
        EXPECT_GT(lin->timestamp, 5);
        EXPECT_EQ(lin->id, 0x21u);
        EXPECT_EQ(lin->channel, 1);
        EXPECT_EQ(lin->data, (std::vector<uint8_t>{1, 2, 3}));
        EXPECT_FALSE(lin->enhancedChecksum);
        EXPECT_EQ(lin->reservedByte, 77);
        EXPECT_EQ(lin->baudRate, 10417u);
        driver.setMessageCallback(nullptr);
    }

    // A frame of another kind comes back with its base fields only.
    LinSimulationDriver driver("lin0");
    ASSERT_TRUE(driver.initialize(DeviceConfiguration()));
    ASSERT_TRUE(driver.connect());
    std::shared_ptr<BaseMessage> echo;
    driver.setMessageCallback([&](const std::shared_ptr<BaseMessage>& m) { echo = m; });
    auto can = std::make_shared<CANMessage>(0x123, 0, std::vector<uint8_t>(12, 0xAB), true);
    ASSERT_TRUE(driver.sendMessage(can));
    ASSERT_NE(echo, nullptr);
    EXPECT_EQ(dynamic_cast<const CANMessage*>(echo.get()), nullptr);
    EXPECT_EQ(dynamic_cast<const LINMessage*>(echo.get()), nullptr);
    EXPECT_EQ(echo->id, 0x123u);
    // The CAN FD type code survives even though the echo is no CANMessage.
    EXPECT_EQ(echo->type, FrameType::CanFd);
    EXPECT_EQ(echo->data.size(), 12u);
    EXPECT_TRUE(echo->isTx);
    // byteCount takes all 12 payload bytes, even for a CAN FD frame sent through the LIN driver.
    EXPECT_EQ(driver.getStatistics().byteCount, 12u);
    driver.setMessageCallback(nullptr);
}
