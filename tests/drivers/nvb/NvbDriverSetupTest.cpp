// Configuration, parameters, opening and closing the maker's interface, read back from the
// calls the driver made of the stand-in library.

#include "NvbDriverFixture.h"

#include "drivers/interface/LINMessage.h"

#include <gmock/gmock.h>

using namespace TestSupport;
using Drivers::HD_CONNECTED;
using Drivers::HD_DISCONNECTED;
using Drivers::HD_ERROR;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Level = spdlog::level::level_enum;

namespace {

// One connect case: the driver is initialised with parameters and bitrate and then connected, and
// the calls the NvbStandin recorded must equal actions exactly.
struct OpenCase {
    std::string name;
    Parameters parameters;
    int32_t bitrate;
    std::vector<std::string> actions; // what the driver asked of the device, in order
};

// gtest calls this overload to print a parameter, so a failing case shows its name rather than a
// dump of the struct.
void PrintTo(const OpenCase& c, std::ostream* out)
{
    *out << c.name;
}

class NvbOpenTest : public NvbDriverTest, public ::testing::WithParamInterface<OpenCase> {};

// Opening of one plain CAN channel with the defaults: parameter index 0 is library channel 1 at
// the configuration's 500000, followed by tx echo and error report.
const std::vector<std::string> kPlainChannel1 = {"initialize(1, 500000)", "can_set_tx_echo(1, 1)",
                                                 "can_set_error_report(1, 1, 0)"};

} // namespace

// Index n of channels, channel or can_channels is library CAN channel n + 1, and index n of
// lin_channels is library LIN channel 17 + n. A device_id selects initialize_ex, a custom nominal
// timing initialize_ex2, and FD initialize_fd.
TEST_P(NvbOpenTest, OpensTheChannelsTheParametersDescribe)
{
    const OpenCase& c = GetParam();
    auto driver = makeDriver();
    ASSERT_TRUE(driver->initialize(configuration(c.parameters, c.bitrate)));
    ASSERT_TRUE(driver->connect()) << driver->getLastError();
    // Compared as a whole vector, so any extra, missing or reordered library call fails the case.
    EXPECT_EQ(standin.actions(), c.actions);
    EXPECT_EQ(driver->getStatus(), HD_CONNECTED);
    EXPECT_TRUE(driver->isConnected());
}

// With only lin_channels, no CAN channel opens at all. In can_channels, a 9th field of 1 makes the
// channel FD; with zero timing fields, the nominal timing is passed as null and the data rate as
// 2000000. In a LIN entry, m gives lin_initialize a last argument of 1, s or S gives 0, and a
// missing rate becomes 19200. Terminators and rx filters apply only to indexes that can_channels
// lists, so the unreadable 0:abc entry gets neither, and a filter entry for an index that isn't
// open makes no call.
INSTANTIATE_TEST_SUITE_P(
    Parameters, NvbOpenTest,
    ::testing::Values(
        OpenCase{"NothingGivenOpensTheChannelParameter", {}, 500000, kPlainChannel1},
        OpenCase{"ChannelParameterAlone", {{"channel", "1"}}, 250000,
                 {"initialize(2, 250000)", "can_set_tx_echo(2, 1)", "can_set_error_report(2, 1, 0)"}},
        OpenCase{"ChannelListSkipsEmptyAndUnreadablePieces",
                 {{"channels", "0,,x,1"}},
                 500000,
                 {"initialize(1, 500000)", "can_set_tx_echo(1, 1)", "can_set_error_report(1, 1, 0)",
                  "initialize(2, 500000)", "can_set_tx_echo(2, 1)", "can_set_error_report(2, 1, 0)"}},
        OpenCase{"ChannelSettingsGiveTheListAndTheRate",
                 {{"can_channels", "1:250000"}},
                 500000,
                 {"initialize(2, 250000)", "can_set_tx_echo(2, 1)", "can_set_error_report(2, 1, 0)"}},
        OpenCase{"NamedInterface",
                 {{"device_id", "NVB-1"}},
                 500000,
                 {"initialize_ex(\"NVB-1\", 1, 500000)", "can_set_tx_echo(1, 1)", "can_set_error_report(1, 1, 0)"}},
        OpenCase{"CanFdWithDerivedNominalTiming",
                 {{"can_channels", "0:500000:0:0:0:0:0:0:1"}},
                 500000,
                 {"initialize_fd(\"0\", 1, 500000, null, 2000000, 0000000000000000)", "can_set_tx_echo(1, 1)",
                  "can_set_error_report(1, 1, 0)"}},
        OpenCase{"CanFdWithBothTimings",
                 {{"device_id", "NVB-1"}, {"can_channels", "0:500000:0:2:0:15:4:4:1:4000000:0:1:0:7:2:2"}},
                 500000,
                 {"initialize_fd(\"NVB-1\", 1, 500000, 000002000f040400, 4000000, 0000010007020200)",
                  "can_set_tx_echo(1, 1)", "can_set_error_report(1, 1, 0)"}},
        OpenCase{"SamplePointAloneIsACustomTiming",
                 {{"can_channels", "0:250000:875"}},
                 500000,
                 {"initialize_ex2(\"0\", 1, 250000, 6b03000000000000)", "can_set_tx_echo(1, 1)",
                  "can_set_error_report(1, 1, 0)"}},
        OpenCase{"CustomNominalTiming",
                 {{"can_channels", "0:500000:0:4:0:13:2:1"}},
                 500000,
                 {"initialize_ex2(\"0\", 1, 500000, 000004000d020100)", "can_set_tx_echo(1, 1)",
                  "can_set_error_report(1, 1, 0)"}},
        OpenCase{"UnreadableChannelSettingsFallBackToTheDriverRate",
                 {{"channels", "0"}, {"can_channels", "0:abc"}, {"can_terminators", "0"}, {"can_rx_filters", "0/1/100"}},
                 250000,
                 {"initialize(1, 250000)", "can_set_tx_echo(1, 1)", "can_set_error_report(1, 1, 0)"}},
        OpenCase{"TerminatorOnlyForListedEntries",
                 {{"can_channels", "0:500000,1:500000"}, {"can_terminators", "1,5"}},
                 500000,
                 {"initialize(1, 500000)", "can_set_tx_echo(1, 1)", "can_set_error_report(1, 1, 0)",
                  "initialize(2, 500000)", "can_set_terminator(2, 1)", "can_set_tx_echo(2, 1)",
                  "can_set_error_report(2, 1, 0)"}},
        OpenCase{"ReceiveFilterRanges",
                 {{"can_channels", "0:500000"}, {"can_rx_filters", "0/1/7e0-7efx;100-1ff|1/2/200"}},
                 500000,
                 {"initialize(1, 500000)", "can_set_rx_filter(1, 1, e0070000ef0700000100000000010000ff01000000000000, 2)",
                  "can_set_tx_echo(1, 1)", "can_set_error_report(1, 1, 0)"}},
        OpenCase{"FilterWithoutRanges",
                 {{"can_channels", "0:500000"}, {"can_rx_filters", "0/1/"}},
                 500000,
                 {"initialize(1, 500000)", "can_set_rx_filter(1, 1, null, 0)", "can_set_tx_echo(1, 1)",
                  "can_set_error_report(1, 1, 0)"}},
        OpenCase{"LinChannelsOnly",
                 {{"lin_channels", "0:m:19200,1:s:9600:n"}},
                 500000,
                 {"lin_initialize(17, 19200, 1)", "lin_initialize(18, 9600, 0)"}},
        OpenCase{"CanAndLin",
                 {{"channels", "0"}, {"lin_channels", "1:S"}},
                 500000,
                 {"initialize(1, 500000)", "can_set_tx_echo(1, 1)", "can_set_error_report(1, 1, 0)",
                  "lin_initialize(18, 19200, 0)"}}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return info.param.name; });

// With this value preset on the NvbStandin, the driver concludes the firmware reports no CAN error
// frames. It skips can_set_error_report and only logs that at info level.
TEST_F(NvbDriverTest, ErrorReportOnlyWhenTheFirmwareReportsErrorFrames)
{
    standin.setValue(1, 50, {0x03, 0, 0, 0, 16, 16, 0, 0});
    auto driver = openDriver({});
    EXPECT_EQ(standin.actions(), (std::vector<std::string>{"initialize(1, 500000)", "can_set_tx_echo(1, 1)"}));
    EXPECT_TRUE(log().contains(Level::info, "[TarvoNvbDriver] CAN ch1: firmware does not report CAN error frames"));
}

// Info lines are matched one for one and in order, so adding, dropping or moving an info message
// anywhere in initialize, connect or the channel setup breaks this test. Per-channel settings are
// logged as terminator, rx filter, then error report.
TEST_F(NvbDriverTest, ConnectionLogsInOrder)
{
    auto driver = openDriver({{"can_channels", "0:500000"}, {"can_terminators", "0"}, {"can_rx_filters", "0/1/7E8"}});
    EXPECT_THAT(log().texts(Level::info),
                ElementsAre("[TarvoNvbDriver] Created with interface ID: nvb_test",
                            "[TarvoNvbDriver] Initializing with baudRate=500000, channel=0",
                            "[TarvoNvbDriver] Initialized successfully",
                            "[TarvoNvbDriver] Opening device: id=0, baudRate=500000, CAN=1, LIN=0",
                            "[TarvoNvbDriver] CAN ch1 120ohm terminator engaged",
                            "[TarvoNvbDriver] CAN ch1 rx filter: mode 1, 1 range(s)",
                            "[TarvoNvbDriver] CAN ch1 error report on",
                            "[TarvoNvbDriver] Device periodic tx slots per channel: 16, auto-response slots: 16",
                            "[TarvoNvbDriver] Device opened successfully (1 CAN + 0 LIN channel(s))",
                            "[TarvoNvbDriver] Connected successfully"));
    // Cleared so only the disconnect lines are matched below.
    log().reset();
    EXPECT_TRUE(driver->disconnect());
    // IsSupersetOf ignores order and other calls; it only requires that the flush, the
    // uninitialize and the device close happened.
    EXPECT_THAT(standin.calls(), ::testing::IsSupersetOf({"flush_tx(1)", "uninitialize(1)", "close_device(null)"}));
    EXPECT_THAT(log().texts(Level::info),
                ElementsAre("[TarvoNvbDriver] Disconnecting...", "[TarvoNvbDriver] Closing device...",
                            "[TarvoNvbDriver] Device closed", "[TarvoNvbDriver] Disconnected successfully"));
    EXPECT_EQ(driver->getStatus(), HD_DISCONNECTED);
    EXPECT_TRUE(driver->disconnect()) << "a second disconnect has nothing to do";
}

// Every per-channel setting is forced to fail with status 0x400. The open still succeeds and
// getLastError stays empty; the rx filter failure is logged as an error, the others as warnings.
TEST_F(NvbDriverTest, SettingFailuresLeaveTheChannelWorking)
{
    standin.force("can_set_terminator", 0x400);
    standin.force("can_set_rx_filter", 0x400);
    standin.force("can_set_tx_echo", 0x400);
    standin.force("can_set_error_report", 0x400);
    auto driver = openDriver({{"can_channels", "0:500000"}, {"can_terminators", "0"}, {"can_rx_filters", "0/1/7E8"}});
    EXPECT_TRUE(driver->isConnected());
    EXPECT_TRUE(driver->getLastError().empty()) << "setting failures are only logged";
    EXPECT_TRUE(log().contains(Level::warn, "[TarvoNvbDriver] CAN ch1 set terminator failed: Not supported by the firmware"));
    EXPECT_TRUE(log().contains(Level::err, "[TarvoNvbDriver] CAN ch1 set rx filter failed: Not supported by the firmware"));
    EXPECT_TRUE(log().contains(Level::warn, "[TarvoNvbDriver] CAN ch1 enable tx echo failed: Not supported by the firmware"));
    EXPECT_TRUE(
        log().contains(Level::warn, "[TarvoNvbDriver] CAN ch1 enable error report failed: Not supported by the firmware"));
}

TEST_F(NvbDriverTest, FailedChannelClosesTheChannelsOpenedBefore)
{
    // failing is the library function forced to fail, skip is how many of its calls succeed first,
    // closing lists the calls expected after the failed one, and errorLine is the logged error.
    struct Case {
        std::string name;
        Parameters parameters;
        std::string failing;
        uint32_t skip;
        std::vector<std::string> closing; // calls after the failing one
        std::string errorLine;
    };
    // Cleanup follows opening order, CAN channels before LIN. A failure on library LIN channel 18
    // closes CAN 1 and 2 and then LIN 17, while a failure on the very first channel leaves nothing
    // to close.
    const std::vector<Case> cases = {
        {"second CAN channel",
         {{"channels", "0,1"}},
         "initialize",
         1,
         {"uninitialize(1)"},
         "[TarvoNvbDriver] Failed to initialize channel 2: Invalid bit rate or bit timing"},
        {"LIN channel",
         {{"channels", "0,1"}, {"lin_channels", "0:m:19200,1:s:19200"}},
         "lin_initialize",
         1,
         {"uninitialize(1)", "uninitialize(2)", "lin_uninitialize(17)"},
         "[TarvoNvbDriver] Failed to init LIN channel 18 (slave): Invalid bit rate or bit timing"},
        {"first channel", {{"channels", "0,1"}}, "initialize", 0, {}, "[TarvoNvbDriver] Failed to initialize channel 1: Invalid bit rate or bit timing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset per case so calls, forced failures and log lines from the previous case don't leak
        // in.
        standin.reset();
        log().reset();
        // Only one call fails, so the connect at the end of the case finds the device accepting
        // again.
        standin.force(c.failing, 0x100, c.skip, 1);
        // Not connected by the helper, so connect's own result can be checked here.
        auto driver = openDriver(c.parameters, false);
        EXPECT_FALSE(driver->connect());
        EXPECT_EQ(driver->getStatus(), HD_ERROR);
        EXPECT_FALSE(driver->isConnected());
        EXPECT_EQ(driver->getLastError(), "Invalid bit rate or bit timing");
        EXPECT_TRUE(log().contains(Level::err, c.errorLine));

        const std::vector<std::string> actions = standin.actions();
        // Searched from the back: the last call whose text starts with the function name and "("
        // is the failed one. The "(" keeps initialize( from matching initialize_ex or
        // initialize_fd.
        const auto failed = std::find_if(actions.rbegin(), actions.rend(), [&](const std::string& line) {
            return line.rfind(c.failing + "(", 0) == 0;
        });
        ASSERT_NE(failed, actions.rend());
        // failed.base() points one past the matched element in forward order, so this slice is
        // exactly the calls after the failed one.
        EXPECT_EQ(std::vector<std::string>(failed.base(), actions.end()), c.closing);

        // Status 0x100 leaves exactly one record: its code is the decimal form 256, its source is
        // the driver id and its category is 2, and errorCount counts it once.
        const auto history = driver->getErrorHistory(5);
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(history[0].code, "256");
        EXPECT_EQ(history[0].message, "Invalid bit rate or bit timing");
        EXPECT_EQ(history[0].source, "nvb_test");
        EXPECT_EQ(history[0].category, 2);
        EXPECT_EQ(driver->getStatistics().errorCount, 1u);
        EXPECT_EQ(driver->periodicSlotCount(), 0);

        // Nothing stayed open: the same settings connect once the device accepts them.
        EXPECT_TRUE(driver->connect()) << driver->getLastError();
    }
}

TEST_F(NvbDriverTest, ChannelListedTwiceIsClosedWhenItsSecondEntryFails)
{
    // The list repeats index 0; its second opening fails, and the channel its first entry
    // opened must not stay open behind the driver's back.
    auto driver = openDriver({{"can_channels", "0:500000,0:250000"}}, false);
    EXPECT_FALSE(driver->connect());
    EXPECT_EQ(driver->getLastError(), "Channel already initialized");
    // uninitialize(1) appears exactly once: the channel the first entry opened is closed, and no
    // second close follows.
    EXPECT_EQ(standin.calls("uninitialize"), std::vector<std::string>{"uninitialize(1)"});

    // A configuration without the repeated index then connects, so channel 1 was indeed left
    // closed.
    EXPECT_TRUE(driver->initialize(configuration({{"can_channels", "0:250000"}})));
    EXPECT_TRUE(driver->connect()) << driver->getLastError();
}

// Each case forces one lin_write failure. The history record's code is the status in decimal, and
// its category follows the status bits: 0x4 gives 1, 0x8 and 0x10 give 3, 0x14 gives 1 (so the 0x4
// bit wins over 0x10), and 0x200 and 0x1 give 2.
TEST_F(NvbDriverTest, ErrorCategoriesFollowTheStatusBits)
{
    const std::vector<std::pair<uint32_t, int32_t>> cases = {{0x4, 1}, {0x8, 3}, {0x10, 3}, {0x14, 1}, {0x200, 2}, {0x1, 2}};
    // lin_channels 0 opens library LIN channel 17, where LINMessages for channel 0 are written.
    auto driver = openDriver({{"channels", "0"}, {"lin_channels", "0"}});
    for (const auto& [status, category] : cases) {
        standin.force("lin_write", status, 0, 1);
        auto frame = std::make_shared<Drivers::LINMessage>(0x10, 0, std::vector<uint8_t>{1});
        EXPECT_FALSE(driver->sendMessage(frame));
        const auto history = driver->getErrorHistory(1);
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(history[0].code, std::to_string(status));
        EXPECT_EQ(history[0].category, category) << status;
    }
    // A status the library has no text for.
    standin.force("lin_write", 0x80000000u, 0, 1);
    // 0x80000000 shows as 2147483648, printed unsigned rather than as a negative 32-bit value.
    EXPECT_FALSE(driver->sendMessage(std::make_shared<Drivers::LINMessage>(0x10, 0, std::vector<uint8_t>{1})));
    EXPECT_EQ(driver->getLastError(), "Unknown error: 2147483648");
    EXPECT_EQ(driver->getErrorHistory(1)[0].message, "Unknown error: 2147483648");
}

// connect before initialize fails and sets an error. connect on an already connected driver
// returns true, only warns, and calls nothing in the library.
TEST_F(NvbDriverTest, ConnectTwiceAndWithoutInitialize)
{
    auto fresh = makeDriver();
    EXPECT_FALSE(fresh->connect());
    EXPECT_EQ(fresh->getLastError(), "Driver not initialized");
    EXPECT_TRUE(log().contains(Level::err, "[TarvoNvbDriver] Cannot connect: not initialized"));

    auto driver = openDriver({});
    // Cleared so that only calls made by the second connect would be seen.
    standin.clearCalls();
    EXPECT_TRUE(driver->connect());
    EXPECT_TRUE(standin.calls().empty());
    EXPECT_TRUE(log().contains(Level::warn, "[TarvoNvbDriver] Device already connected"));
}

// initialize checks channel before applying anything, so a refused configuration leaves channel,
// device_id and bitrate as the first initialize set them. setParameter refuses the same values.
// The long digit string is refused, although 258 is accepted in the Parameters test.
TEST_F(NvbDriverTest, UnreadableChannelParameterFailsAndChangesNothing)
{
    auto driver = makeDriver();
    ASSERT_TRUE(driver->initialize(configuration({{"channel", "1"}, {"device_id", "NVB-1"}}, 250000)));
    for (const std::string bad : {"abc", "", "99999999999", "-"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(driver->initialize(configuration({{"channel", bad}, {"device_id", "NVB-2"}}, 1000000)));
        EXPECT_EQ(driver->getLastError(), "Invalid channel parameter: \"" + bad + "\"");
        EXPECT_EQ(driver->getParameter("channel", ""), "1");
        EXPECT_EQ(driver->getParameter("device_id", ""), "NVB-1");
        EXPECT_EQ(driver->getConfiguration().bitrate, 250000);

        EXPECT_FALSE(driver->setParameter("channel", bad));
        EXPECT_EQ(driver->getParameter("channel", ""), "1");
    }
    // Still initialised with the old settings.
    EXPECT_TRUE(driver->connect());
    // The old settings stayed: channel 1 is library channel 2, opened on NVB-1 at 250000.
    EXPECT_EQ(standin.calls("initialize_ex"), std::vector<std::string>{"initialize_ex(\"NVB-1\", 2, 250000)"});
}

// Protocol 1 sets use_extended to true. The second initialize, with protocol 0 and an empty
// device_id, keeps both device_id and use_extended but rebuilds the channel lists. So the earlier
// CAN channel 1 is gone and only LIN channel 17 opens.
TEST_F(NvbDriverTest, InitializeRebuildsTheListsButKeepsAnEmptyDeviceIdAndExtended)
{
    auto driver = makeDriver();
    ASSERT_TRUE(driver->initialize(configuration({{"device_id", "NVB-1"}, {"channels", "1"}}, 500000, 1)));
    EXPECT_EQ(driver->getParameter("use_extended", ""), "true");
    ASSERT_TRUE(driver->initialize(configuration({{"device_id", ""}, {"lin_channels", "0"}}, 500000, 0)));
    EXPECT_EQ(driver->getParameter("device_id", ""), "NVB-1");
    EXPECT_EQ(driver->getParameter("use_extended", ""), "true");
    ASSERT_TRUE(driver->connect());
    EXPECT_EQ(standin.actions(), std::vector<std::string>{"lin_initialize(17, 19200, 1)"});
}

// Cases run in order on one driver, so a readBack can depend on an earlier case. Channel 258 reads
// back 2 (258 - 256), and the refused x keeps that 2. use_extended takes 1 as true but yes as
// false, and any other key is stored in the configuration's parameters.
TEST_F(NvbDriverTest, Parameters)
{
    struct Case {
        std::string key;
        std::string value;
        bool result;
        std::string readBack;
    };
    const std::vector<Case> cases = {
        {"device_id", "NVB-7", true, "NVB-7"},
        {"channel", "3", true, "3"},
        {"channel", "258", true, "2"},
        {"channel", "x", false, "2"},
        {"use_extended", "1", true, "true"},
        {"use_extended", "yes", true, "false"},
        {"use_callback", "false", true, "false"},
        {"use_callback", "true", true, "true"},
        {"custom_key", "abc", true, "abc"},
        {"custom_key", "def", true, "def"},
    };
    auto driver = makeDriver();
    for (const Case& c : cases) {
        EXPECT_EQ(driver->setParameter(c.key, c.value), c.result) << c.key << "=" << c.value;
        EXPECT_EQ(driver->getParameter(c.key, "default"), c.readBack) << c.key << "=" << c.value;
    }
    EXPECT_EQ(driver->getConfiguration().parameters.at("custom_key"), "def");
    EXPECT_EQ(driver->getParameter("unknown", "default"), "default");
}

// terminator goes to the primary channel. While the driver is closed, that is library channel 0,
// which the device refuses. After opening channels 1, it is library channel 2, where on and true
// engage the terminator and off disconnects it.
TEST_F(NvbDriverTest, TerminatorParameterAddressesThePrimaryChannel)
{
    auto closed = makeDriver();
    // Closed: library channel 0, which the device refuses.
    EXPECT_FALSE(closed->setParameter("terminator", "on"));
    EXPECT_EQ(standin.calls("can_set_terminator"), std::vector<std::string>{"can_set_terminator(0, 1)"});
    EXPECT_EQ(closed->getLastError(), "Invalid channel");
    EXPECT_TRUE(log().contains(Level::err, "[TarvoNvbDriver] Set terminator failed: Invalid channel"));

    auto driver = openDriver({{"channels", "1"}});
    standin.clearCalls();
    EXPECT_TRUE(driver->setParameter("terminator", "true"));
    EXPECT_TRUE(driver->setParameter("terminator", "off"));
    EXPECT_EQ(standin.calls("can_set_terminator"),
              (std::vector<std::string>{"can_set_terminator(2, 1)", "can_set_terminator(2, 0)"}));
    EXPECT_TRUE(log().contains(Level::info, "[TarvoNvbDriver] CAN terminator engaged (120ohm)"));
    EXPECT_TRUE(log().contains(Level::info, "[TarvoNvbDriver] CAN terminator disconnected"));
}

// On a closed driver, setConfiguration only stores the configuration and touches nothing in the
// library; on an open one, it closes and reopens the device.
TEST_F(NvbDriverTest, SetConfigurationReopensAnOpenDevice)
{
    auto closed = makeDriver();
    EXPECT_TRUE(closed->setConfiguration(configuration({}, 125000)));
    EXPECT_EQ(closed->getConfiguration().bitrate, 125000);
    EXPECT_TRUE(standin.calls().empty());

    auto driver = openDriver({{"channels", "0"}});
    standin.clearCalls();
    EXPECT_TRUE(driver->setConfiguration(configuration({{"channels", "1"}}, 250000)));
    // The parameters are not read again: the same channel reopens at the new rate.
    EXPECT_THAT(standin.actions(), ElementsAreArray({"flush_tx(1)", "uninitialize(1)", "close_device(null)",
                                                     "initialize(1, 250000)", "can_set_tx_echo(1, 1)",
                                                     "can_set_error_report(1, 1, 0)"}));
    EXPECT_TRUE(driver->isConnected());
}

// A receiving driver receives again after the reopen, in the mode it had: the hub still counts
// on its frames.
TEST_F(NvbDriverTest, SetConfigurationOfAReceivingDriverResumesReception)
{
    // Both reception modes are run. Each round destroys its driver and clears frames so that the
    // next round's count starts at zero.
    for (const bool callback : {true, false}) {
        SCOPED_TRACE(callback ? "callbacks" : "polling");
        auto driver = openDriver({{"channels", "0"}});
        ASSERT_TRUE(driver->setParameter("use_callback", callback ? "true" : "false"));
        driver->setMessageCallback(frames.callback());
        ASSERT_TRUE(driver->startReceiving());
        ASSERT_TRUE(driver->setConfiguration(configuration({{"channels", "0"}}, 250000)));
        EXPECT_TRUE(driver->isReceiving());
        // Library channel 1 is index 0, the channel that was reopened.
        standin.injectCan(1, NvbStandin::canFrame(0x10, 0, {1}));
        EXPECT_TRUE(frames.waitFor([](const auto& f) { return f.size() == 1; }));
        driver.reset();
        frames.frames.clear();
    }
}

// Only protocols 0 and 1 are supported. setProtocol mirrors the choice into use_extended, true for
// 1 and false for 0, and refuses 2 and 5.
TEST_F(NvbDriverTest, Protocols)
{
    auto driver = makeDriver();
    EXPECT_EQ(driver->getSupportedProtocols(), (std::vector<uint8_t>{0, 1}));
    EXPECT_FALSE(driver->supportsProtocol(2));
    EXPECT_FALSE(driver->setProtocol(2));
    EXPECT_FALSE(driver->setProtocol(5));
    EXPECT_TRUE(driver->setProtocol(1));
    EXPECT_EQ(driver->getProtocol(), 1);
    EXPECT_EQ(driver->getParameter("use_extended", ""), "true");
    EXPECT_TRUE(driver->setProtocol(0));
    EXPECT_EQ(driver->getParameter("use_extended", ""), "false");
}

// Three unusable libraries: one that cannot be loaded, a relative path refused before any load,
// and a library lacking tarvo_device_nvb_get_device_count. initialize still succeeds, connect
// fails with HD_ERROR, and the other library-backed calls return empty, Unknown or false.
TEST_F(NvbDriverTest, MissingLibraryFailsCleanly)
{
    struct Case {
        std::string path;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"/nonexistent/libtarvo_device_lib.so", "Device library unavailable: Cannot load library /nonexistent/libtarvo_device_lib.so: "},
        {"libtarvo_device_lib.so", "Device library unavailable: Library path is not absolute: libtarvo_device_lib.so"},
        {TARVO_NOT_A_DEVICE_LIBRARY, std::string("Device library unavailable: Library ") + TARVO_NOT_A_DEVICE_LIBRARY +
                                         " lacks the function tarvo_device_nvb_get_device_count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Drivers::TarvoNvbDriver driver("nvb_missing", c.path);
        ASSERT_TRUE(driver.initialize(configuration({})));
        EXPECT_FALSE(driver.connect());
        EXPECT_EQ(driver.getStatus(), HD_ERROR);
        // rfind at 0 is a prefix match, because the load error ends with a system message the test
        // does not pin down.
        EXPECT_EQ(driver.getLastError().rfind(c.error, 0), 0u) << driver.getLastError();
        EXPECT_TRUE(driver.getAvailableDevices().empty());
        EXPECT_EQ(driver.getVersion(), "Unknown");
        EXPECT_FALSE(driver.selfTest());
        EXPECT_FALSE(driver.startReceiving());
    }
}
