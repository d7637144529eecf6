// Device list with its caches, identity texts, presets, self test and accessors.

#include "NvbDriverFixture.h"

#include <gmock/gmock.h>

#include <atomic>

using namespace TestSupport;
using Level = spdlog::level::level_enum;

namespace {

// The capability cache lives for the whole process: every test names its interfaces anew.
std::string freshSerial()
{
    // The atomic counter gives a new serial on every call even across threads. Being static, it
    // lasts the process, like the cache it works around.
    static std::atomic<int> next{1};
    return "TEST-SERIAL-" + std::to_string(next++);
}

// A driver whose device-list clock the test moves.
class ClockedDriver : public Drivers::TarvoNvbDriver {
public:
    ClockedDriver() : TarvoNvbDriver("nvb_clocked", NvbStandin::path()) {}
    // Start time in nanoseconds; the test advances it by hand.
    int64_t nowNs = 1000000000000;

protected:
    // Replaces the driver's clock only for the device list's age.
    int64_t deviceListClockNs() override { return nowNs; }
};

} // namespace

TEST_F(NvbDriverTest, DeviceListDescribesEachInterface)
{
    // With no interfaces to start from, the two added ones make up the whole list, in that order.
    standin.reset(0);
    const std::string fdSerial = freshSerial();
    const std::string classicSerial = freshSerial();
    standin.addDevice("NVB-A", fdSerial, 2, 1, true);
    standin.addDevice("NVB-B", classicSerial, 1, 0, false);
    auto driver = makeDriver();
    const auto devices = driver->getAvailableDevices();
    ASSERT_EQ(devices.size(), 2u);

    EXPECT_EQ(devices[0].deviceId, "NVB-A");
    EXPECT_EQ(devices[0].deviceName, "MZR-NVB");
    EXPECT_EQ(devices[0].serialNumber, fdSerial);
    EXPECT_TRUE(devices[0].extraText.empty());
    EXPECT_EQ(devices[0].deviceType, 6);
    EXPECT_EQ(devices[0].spareByte, 0);
    // The FD interface lists protocol 2 as well, and the classic one lists only 0 and 1.
    EXPECT_EQ(devices[0].supportedProtocols, (std::vector<uint8_t>{0, 1, 2}));
    EXPECT_EQ(devices[0].canChannelCount, 2);
    EXPECT_EQ(devices[0].linChannelCount, 1);
    EXPECT_FALSE(devices[0].infoFlag);
    EXPECT_EQ(devices[0].infoCode, 0);
    EXPECT_EQ(devices[1].supportedProtocols, (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(devices[1].canChannelCount, 1);
    EXPECT_EQ(devices[1].linChannelCount, 0);
    EXPECT_EQ(driver->getSupportedProtocols(), (std::vector<uint8_t>{0, 1})) << "the driver's own list stays";

    // One count call, then for each index its info and a query that is closed right away,
    // interface by interface.
    EXPECT_THAT(standin.actions(),
                ::testing::ElementsAre("get_device_count(out)", "get_device_info(0, out)",
                                       "query_device(\"NVB-A\", out, out)", "close_device(\"NVB-A\")",
                                       "get_device_info(1, out)", "query_device(\"NVB-B\", out, out)",
                                       "close_device(\"NVB-B\")"));
    EXPECT_TRUE(log().contains(Level::info, "[TarvoNvbDriver] Device " + fdSerial + " capabilities: CAN=2, LIN=1, FD=1"));

    // Another driver in the process lists them without asking the interfaces again.
    standin.clearCalls();
    auto other = makeDriver("nvb_other");
    EXPECT_EQ(other->getAvailableDevices().size(), 2u);
    EXPECT_TRUE(standin.calls("query_device").empty());
    EXPECT_TRUE(standin.calls("close_device").empty());
}

TEST_F(NvbDriverTest, DeviceListIsKeptForFiveSeconds)
{
    ClockedDriver driver;
    EXPECT_EQ(driver.getAvailableDevices().size(), 1u);
    // 4999999999 ns keeps the list; one more nanosecond makes exactly five seconds and forces a
    // rebuild. refreshDeviceList rebuilds at once and restarts the age.
    driver.nowNs += 4999999999;
    EXPECT_EQ(driver.getAvailableDevices().size(), 1u);
    EXPECT_EQ(standin.calls("get_device_count").size(), 1u);
    driver.nowNs += 1;
    EXPECT_EQ(driver.getAvailableDevices().size(), 1u);
    EXPECT_EQ(standin.calls("get_device_count").size(), 2u);
    EXPECT_TRUE(driver.refreshDeviceList());
    EXPECT_EQ(standin.calls("get_device_count").size(), 3u);
    EXPECT_EQ(driver.getAvailableDevices().size(), 1u);
    EXPECT_EQ(standin.calls("get_device_count").size(), 3u);

    // Without an interface the list is not kept: every call asks again.
    standin.reset(0);
    EXPECT_TRUE(driver.refreshDeviceList());
    EXPECT_TRUE(driver.getAvailableDevices().empty());
    EXPECT_TRUE(driver.getAvailableDevices().empty());
    EXPECT_EQ(standin.calls("get_device_count").size(), 3u);
    // A failing count call also gives an empty list, not an error.
    standin.force("get_device_count", 0x2000);
    EXPECT_TRUE(driver.getAvailableDevices().empty());
    EXPECT_EQ(standin.calls("get_device_count").size(), 4u);
}

TEST_F(NvbDriverTest, InterfacesThatCannotBeQueried)
{
    standin.reset(0);
    const std::string busy = freshSerial();
    const std::string failing = freshSerial();
    standin.addDevice("NVB-BUSY", busy, 2, 2, true);
    standin.addDevice("NVB-FAIL", failing, 2, 2, true);
    // The first interface is reported busy elsewhere, and the next query is forced to fail.
    standin.setUnavailable(0);
    standin.force("query_device", 0x2000, 0, 1);
    auto driver = makeDriver();
    const auto devices = driver->getAvailableDevices();
    ASSERT_EQ(devices.size(), 2u);
    // Busy elsewhere: listed from its device information, not queried.
    EXPECT_TRUE(devices[0].infoFlag);
    // The busy interface's flag and code come from its device information, and without a query its
    // protocols lack FD.
    EXPECT_EQ(devices[0].infoCode, 4);
    EXPECT_EQ(devices[0].canChannelCount, 2);
    EXPECT_EQ(devices[0].supportedProtocols, (std::vector<uint8_t>{0, 1}));
    EXPECT_THAT(standin.calls("query_device"), ::testing::ElementsAre("query_device(\"NVB-FAIL\", out, out)"));
    // The failed query is closed again and not cached, so the next rebuild asks again.
    EXPECT_THAT(standin.calls("close_device"), ::testing::ElementsAre("close_device(\"NVB-FAIL\")"));
    // A failed query leaves the interface listed without FD.
    EXPECT_EQ(devices[1].supportedProtocols, (std::vector<uint8_t>{0, 1}));
    driver->refreshDeviceList();
    EXPECT_EQ(standin.calls("query_device").size(), 2u);
    EXPECT_EQ(driver->getAvailableDevices()[1].supportedProtocols, (std::vector<uint8_t>{0, 1, 2}));

    // An index whose information cannot be read is left out of the list.
    standin.force("get_device_info", 0x200, 0, 1);
    driver->refreshDeviceList();
    EXPECT_EQ(driver->getAvailableDevices().size(), 1u) << "an index without information is skipped";
}

TEST_F(NvbDriverTest, ListingNeverClosesAnInterfaceThatIsInUse)
{
    standin.reset(0);
    standin.addDevice("NVB-LIVE", freshSerial(), 2, 2, true);
    auto connected = receivingDriver({{"device_id", "NVB-LIVE"}, {"channels", "0,1"}});
    // Frames keep flowing on the open interface while another driver enumerates.
    standin.burstCan(1, 20000, 0x100);
    ASSERT_TRUE(frames.waitFor([](const auto& f) { return f.size() > 1000; }));

    auto enumerating = makeDriver("nvb_enumerating");
    ASSERT_TRUE(enumerating->refreshDeviceList());
    const auto devices = enumerating->getAvailableDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_TRUE(devices[0].infoFlag) << "an open interface reports itself unavailable";
    EXPECT_TRUE(standin.calls("query_device").empty());
    EXPECT_TRUE(standin.calls("close_device").empty());

    // The connected driver's channels still deliver, and lost nothing.
    standin.burstCan(1, 1000, 0x100);
    // 21000 = 20000 + 1000, so no frame was lost.
    ASSERT_TRUE(frames.waitFor([](const auto& f) { return f.size() == 21000; }));
    EXPECT_TRUE(connected->selfTest());
    // An open driver's self test asks for a channel's status in device numbering: channels "0,1"
    // give 1 here, and channels "1" give 2 below.
    EXPECT_EQ(standin.calls("get_status").back(), "get_status(1)");
}

TEST_F(NvbDriverTest, IdentityAndPresets)
{
    auto driver = makeDriver();
    EXPECT_EQ(driver->getName(), "Tarvo MZR-NVB");
    EXPECT_FALSE(driver->isLinDriver());
    EXPECT_EQ(driver->getDeviceType(), 6);
    EXPECT_EQ(driver->getCapabilities(), "CAN 2.0A, CAN 2.0B, 2 CAN channels, 1 LIN channel, USB connectivity");

    standin.setLibraryVersion(1, 10, 0, 7);
    // Three of the four version parts are shown, and a failing version call gives "Unknown".
    EXPECT_EQ(driver->getVersion(), "1.10.0");
    standin.force("get_version", 0x2000, 0, 1);
    EXPECT_EQ(driver->getVersion(), "Unknown");

    const auto presets = driver->getDefaultConfigurations();
    // Nine presets from 1000000 down to 10000, each a CAN preset with no parameters.
    const std::vector<int32_t> rates = {1000000, 800000, 500000, 250000, 125000, 100000, 50000, 20000, 10000};
    ASSERT_EQ(presets.size(), rates.size());
    for (size_t i = 0; i < rates.size(); ++i) {
        EXPECT_EQ(presets[i].bitrate, rates[i]);
        EXPECT_EQ(presets[i].deviceName, "MZR-NVB");
        EXPECT_EQ(presets[i].connectionType, "CAN");
        EXPECT_EQ(presets[i].deviceType, 6);
        EXPECT_EQ(presets[i].protocol, 0);
        EXPECT_TRUE(presets[i].enabledFlag);
        EXPECT_TRUE(presets[i].parameters.empty());
    }
    // Any bitrate in the preset list is accepted.
    for (int32_t rate : {20000, 1000000, 10000}) {
        Drivers::DeviceConfiguration config;
        config.bitrate = rate;
        config.protocol = 5; // name and protocol are not examined
        EXPECT_TRUE(driver->validateConfiguration(config)) << rate;
    }
    // Rates off the list are refused, and so are zero and negative rates.
    for (int32_t rate : {0, 19200, 2000000, 33333, -500000}) {
        Drivers::DeviceConfiguration config;
        config.bitrate = rate;
        EXPECT_FALSE(driver->validateConfiguration(config)) << rate;
    }
}

TEST_F(NvbDriverTest, SelfTest)
{
    auto driver = makeDriver();
    EXPECT_TRUE(driver->selfTest());
    standin.reset(0);
    // Without a connection only a failing count call fails the self test.
    EXPECT_TRUE(driver->selfTest()) << "any number of interfaces";
    standin.force("get_device_count", 0x2000, 0, 1);
    EXPECT_FALSE(driver->selfTest());

    standin.reset();
    auto open = openDriver({{"channels", "1"}});
    EXPECT_TRUE(open->selfTest());
    EXPECT_EQ(standin.calls("get_status"), std::vector<std::string>{"get_status(2)"});
    // On an open driver a failing status call fails the self test.
    standin.force("get_status", 0x4, 0, 1);
    EXPECT_FALSE(open->selfTest());
}

TEST_F(NvbDriverTest, StatisticsAndErrorHistory)
{
    auto driver = openDriver({}, false);
    standin.force("initialize", 0x100, 0, 1);
    // Each failed connect adds to the history. The forced code is stored as decimal text: 0x100
    // gives "256" and 0x200 gives "512".
    EXPECT_FALSE(driver->connect());
    standin.force("initialize", 0x200, 0, 1);
    EXPECT_FALSE(driver->connect());
    const auto history = driver->getErrorHistory(5);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].code, "256");
    EXPECT_EQ(history[1].code, "512");
    EXPECT_EQ(history[1].message, "No device found");
    EXPECT_FALSE(history[1].linDriverFlag);
    EXPECT_TRUE(history[1].details.empty());
    // Oldest comes first, and a limit of 1 returns only the newest.
    EXPECT_EQ(driver->getErrorHistory(1).front().code, "512");

    ASSERT_TRUE(driver->connect());
    ASSERT_TRUE(driver->sendMessage(std::make_shared<Drivers::CANMessage>(1, 0, std::vector<uint8_t>{1, 2}, false)));
    auto statistics = driver->getStatistics();
    EXPECT_EQ(statistics.txCount, 1u);
    EXPECT_EQ(statistics.byteCount, 2u);
    // The two failed connects count as errors.
    EXPECT_EQ(statistics.errorCount, 2u);
    driver->resetStatistics();
    statistics = driver->getStatistics();
    EXPECT_EQ(statistics.txCount + statistics.rxCount + statistics.errorCount + statistics.byteCount, 0u);
    // Reset zeroes every counter and sets the start and last-activity times to the same moment,
    // but keeps the error history.
    EXPECT_EQ(statistics.startTime, statistics.lastActivity);
    EXPECT_EQ(driver->getErrorHistory(5).size(), 2u) << "the history is kept";
}
