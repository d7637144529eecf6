// Construction, the device probe, opening and configuring the channel, parameters and the
// device list of the PEAK CAN driver, against the PCAN-Basic stand-in.

#include "PeakCanDriverFixture.h"

#include <algorithm>
#include <vector>

using Drivers::HD_CONNECTED;
using Drivers::HD_DISCONNECTED;
using Drivers::HD_ERROR;
using TestSupport::PcanStandin;
using TestSupport::TestablePeakCanDriver;

namespace {

// Expected entry in the device list: the id, the shown name, and the info code, which the cases
// give as 0 for a present channel and 3 for a busy one.
struct ProbedRecord {
    std::string id;
    std::string name;
    uint8_t infoCode;
};

class PeakCanSetupTest : public TestSupport::PeakCanDriverTest {};

} // namespace

TEST_F(PeakCanSetupTest, ProbeOutcomes)
{
    struct Channel {
        uint16_t handle;
        TarvoStandinPcanChannelState state;
        std::string name;
    };
    // Each case lists the channels to install and the devices the probe must report, in order. A
    // busy channel is shown as PEAK plus its bus and number plus (Busy), whatever name it reports,
    // and an empty name falls back to the same form without (Busy). PCI channels appear only when
    // no USB channel answered, busy or not.
    const struct {
        const char* label;
        std::vector<Channel> channels;
        std::vector<ProbedRecord> expected;
    } cases[] = {
        {"one USB channel", {{PcanStandin::usb(1), TarvoPcanPresent, "PCAN-USB FD"}}, {{"PCAN_USB_1", "PCAN-USB FD", 0}}},
        {"busy before present",
         {{PcanStandin::usb(1), TarvoPcanBusy, "PCAN-USB"}, {PcanStandin::usb(3), TarvoPcanPresent, "PCAN-USB Pro"}},
         {{"PCAN_USB_1", "PEAK USB-CAN1 (Busy)", 3}, {"PCAN_USB_3", "PCAN-USB Pro", 0}}},
        {"name unreadable", {{PcanStandin::usb(2), TarvoPcanPresent, ""}}, {{"PCAN_USB_2", "PEAK USB-CAN2", 0}}},
        {"PCI only without USB",
         {{PcanStandin::pci(2), TarvoPcanPresent, "PCAN-PCI"}, {PcanStandin::pci(4), TarvoPcanBusy, "PCAN-PCI"}},
         {{"PCAN_PCI_2", "PCAN-PCI", 0}, {"PCAN_PCI_4", "PEAK PCI-CAN4 (Busy)", 3}}},
        {"a busy USB channel hides PCI",
         {{PcanStandin::usb(8), TarvoPcanBusy, "x"}, {PcanStandin::pci(1), TarvoPcanPresent, "PCAN-PCI"}},
         {{"PCAN_USB_8", "PEAK USB-CAN8 (Busy)", 3}}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // reset(0) leaves no channels, so only the ones set below exist.
        standin.reset(0);
        for (const Channel& channel : c.channels)
            standin.setChannel(channel.handle, channel.state, channel.name);
        // A fresh instance for each case, so no device list carries over from the previous case.
        TestablePeakCanDriver driver("enum_peak");
        ASSERT_TRUE(driver.refreshDeviceList());
        const auto devices = driver.getAvailableDevices();
        ASSERT_EQ(devices.size(), c.expected.size());
        for (size_t i = 0; i < devices.size(); ++i) {
            EXPECT_EQ(devices[i].deviceId, c.expected[i].id);
            EXPECT_EQ(devices[i].deviceName, c.expected[i].name);
            EXPECT_EQ(devices[i].infoCode, c.expected[i].infoCode);
            // Serial, version text, protocols and channel count are the same for every device in
            // every case.
            EXPECT_EQ(devices[i].serialNumber, "001");
            EXPECT_EQ(devices[i].extraText, "1.0.0");
            EXPECT_EQ(devices[i].supportedProtocols, (std::vector<uint8_t>{0, 1, 2}));
            EXPECT_EQ(devices[i].canChannelCount, 1);
        }
        // Every channel the probe opened is released again.
        EXPECT_EQ(standin.calls("CAN_Uninitialize").size(),
                  static_cast<size_t>(std::count_if(c.expected.begin(), c.expected.end(),
                                                    [](const ProbedRecord& r) { return r.infoCode == 0; })));
        // Busy channels are never opened, so the releases counted above match the present entries
        // only. An open attempt on handle 65 counts as the PCI probe, whatever its other
        // arguments.
        const auto initializes = standin.calls("CAN_Initialize");
        const bool pciProbed = std::any_of(initializes.begin(), initializes.end(), [](const std::string& line) {
            return line.rfind("CAN_Initialize(65,", 0) == 0;
        });
        const bool usbAnswered = std::any_of(c.expected.begin(), c.expected.end(),
                                             [](const ProbedRecord& r) { return r.id.rfind("PCAN_USB_", 0) == 0; });
        // PCI is probed exactly when no USB id was listed, so a single busy USB channel, as in the
        // fifth case, keeps PCI out of both the probe and the list.
        EXPECT_EQ(pciProbed, !usbAnswered);
    }
}

TEST_F(PeakCanSetupTest, ConnectNeedsInitialize)
{
    TestablePeakCanDriver driver;
    EXPECT_FALSE(driver.connect());
    EXPECT_EQ(driver.getLastError(), "Driver not initialized");
    // A connect refused for lack of initialize leaves the status disconnected, not HD_ERROR as the
    // other connect failures do.
    EXPECT_EQ(driver.getStatus(), HD_DISCONNECTED);
}

TEST_F(PeakCanSetupTest, ChosenDevice)
{
    const struct {
        const char* deviceId;
        bool connects;
        uint16_t handle;
        const char* error;
    } cases[] = {
        {nullptr, true, PcanStandin::usb(1), ""},
        {"PCAN_USB_1", true, PcanStandin::usb(1), ""},
        {"PCAN_USB_2", true, PcanStandin::usb(2), ""},
        {"PCAN_USB_5", false, 0, "PEAK device not found: PCAN_USB_5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deviceId ? c.deviceId : "no device_id");
        // reset(2) gives two present USB channels, USB_1 and USB_2, so USB_5 is absent.
        standin.reset(2);
        Parameters parameters;
        if (c.deviceId)
            parameters["device_id"] = c.deviceId;
        auto driver = openDriver(parameters, 500000, false);
        // Cleared after initialize, so only the calls made by connect are checked.
        standin.clearCalls();
        EXPECT_EQ(driver->connect(), c.connects);
        if (c.connects) {
            EXPECT_EQ(standin.calls("CAN_Initialize"),
                      std::vector<std::string>{"CAN_Initialize(" + std::to_string(c.handle) + ", 28, 5, 0, 0)"});
            EXPECT_EQ(driver->getStatus(), HD_CONNECTED);
        } else {
            EXPECT_TRUE(standin.calls("CAN_Initialize").empty());
            EXPECT_EQ(driver->getLastError(), c.error);
            EXPECT_EQ(driver->getStatus(), HD_ERROR);
        }
    }
}

TEST_F(PeakCanSetupTest, OpeningFailures)
{
    {
        SCOPED_TRACE("no device");
        standin.reset(0);
        auto driver = openDriver({}, 500000, false);
        EXPECT_FALSE(driver->connect());
        EXPECT_EQ(driver->getLastError(), "No PEAK devices available");
        EXPECT_EQ(driver->getStatus(), HD_ERROR);
    }
    {
        SCOPED_TRACE("busy channel: three attempts, released before each retry");
        standin.reset(0);
        standin.setChannel(PcanStandin::usb(1), TarvoPcanBusy);
        auto driver = openDriver({}, 500000, false);
        standin.clearCalls();
        EXPECT_FALSE(driver->connect());
        EXPECT_EQ(driver->getLastError(),
                  "Failed to initialize PEAK device after 3 attempts: The channel is in use by another application");
        // Three opens and two releases: every failed attempt but the last is released before the
        // next one. The fixture's zero retry pause keeps this quick.
        EXPECT_EQ(standin.calls("CAN_Initialize").size(), 3u);
        EXPECT_EQ(standin.calls("CAN_Uninitialize").size(), 2u);
    }
    {
        SCOPED_TRACE("bad status after opening");
        standin.reset(1);
        // Here the forced status fails the check made right after opening. In the next block it
        // fails the check made after configuring. Both paths release the channel once.
        standin.force("CAN_GetStatus", 0x10, 0, 1);
        auto driver = openDriver({}, 500000, false);
        standin.clearCalls();
        EXPECT_FALSE(driver->connect());
        EXPECT_EQ(driver->getLastError(),
                  "Device initialized but status check failed: Bus error: the CAN controller is bus-off");
        EXPECT_EQ(standin.calls("CAN_Uninitialize").size(), 1u);
    }
    {
        SCOPED_TRACE("bad status after configuring closes the channel");
        standin.reset(1);
        standin.force("CAN_GetStatus", 0x8, 1, 1);
        auto driver = openDriver({}, 500000, false);
        standin.clearCalls();
        EXPECT_FALSE(driver->connect());
        EXPECT_EQ(driver->getLastError(),
                  "Device configuration verification failed: Bus error: an error counter reached the error-passive "
                  "limit");
        EXPECT_EQ(driver->getStatus(), HD_ERROR);
        EXPECT_FALSE(driver->isConnected());
        EXPECT_EQ(standin.calls("CAN_Uninitialize").size(), 1u);
    }
}

TEST_F(PeakCanSetupTest, BitRates)
{
    // 83000 has a code of its own, while 83333 is refused, and can_fd turns FD on only for "1". In
    // the FD strings the nominal rate is f_clock / nom_brp / (1 + tseg1 + tseg2): 80000000 / 2 /
    // (1 + 63 + 16) = 500000, and with 31 and 8 it is 1000000. The data phase gives 80000000 / 1 /
    // (1 + 31 + 8) = 2000000, the rate an unreadable data_bitrate falls back to.
    const struct {
        const char* label;
        int32_t bitrate;
        Parameters parameters;
        bool connects;
        std::vector<std::string> opens; // CAN_Initialize / CAN_InitializeFD lines after the probe
        const char* error;
    } cases[] = {
        {"500k", 500000, {}, true, {"CAN_Initialize(81, 28, 5, 0, 0)"}, ""},
        {"83k has a code of its own", 83000, {}, true, {"CAN_Initialize(81, 34091, 5, 0, 0)"}, ""},
        {"5k", 5000, {}, true, {"CAN_Initialize(81, 32639, 5, 0, 0)"}, ""},
        {"83.333k is refused", 83333, {}, false, {}, "Unsupported bit rate: 83333"},
        {"can_fd true is not 1", 500000, {{"can_fd", "true"}}, true, {"CAN_Initialize(81, 28, 5, 0, 0)"}, ""},
        {"CAN FD defaults",
         500000,
         {{"can_fd", "1"}},
         true,
         {"CAN_InitializeFD(81, \"f_clock=80000000,nom_brp=2,nom_tseg1=63,nom_tseg2=16,nom_sjw=16,data_brp=1,"
          "data_tseg1=31,data_tseg2=8,data_sjw=8\")"},
         ""},
        {"CAN FD bad data rate falls back to 2M",
         1000000,
         {{"can_fd", "1"}, {"data_bitrate", "fast"}},
         true,
         {"CAN_InitializeFD(81, \"f_clock=80000000,nom_brp=2,nom_tseg1=31,nom_tseg2=8,nom_sjw=8,data_brp=1,"
          "data_tseg1=31,data_tseg2=8,data_sjw=8\")"},
         ""},
        {"CAN FD without timing: no attempt",
         83000,
         {{"can_fd", "1"}},
         false,
         {},
         "Failed to initialize PEAK device after 3 attempts: Invalid parameter value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        standin.reset(1);
        auto driver = openDriver(c.parameters, c.bitrate, false);
        standin.clearCalls();
        EXPECT_EQ(driver->connect(), c.connects) << driver->getLastError();
        std::vector<std::string> opens;
        // The prefix CAN_Initialize also matches CAN_InitializeFD, so classic and FD opens land in
        // one list; handle 81 is the single USB channel from reset(1).
        for (const std::string& line : standin.calls())
            if (line.rfind("CAN_Initialize", 0) == 0)
                opens.push_back(line);
        EXPECT_EQ(opens, c.opens);
        if (!c.connects) {
            EXPECT_EQ(driver->getLastError(), c.error);
        }
    }
}

TEST_F(PeakCanSetupTest, ChannelConfiguration)
{
    {
        SCOPED_TRACE("options, extended filter and receive notification");
        auto driver = openDriver({}, 500000, false);
        // Set before connect so that the extended-frame filter is applied while the channel is
        // opened.
        driver->setParameter("extendedFrames", "1");
        standin.clearCalls();
        ASSERT_TRUE(driver->connect());
        const auto calls = standin.calls();
        const auto has = [&](const std::string& line) {
            return std::find(calls.begin(), calls.end(), line) != calls.end();
        };
        // 536870911 is 2^29 − 1, the highest 29-bit identifier, so the filter spans every extended
        // id.
        EXPECT_TRUE(has("CAN_FilterMessages(81, 0, 536870911, 2)"));
        EXPECT_TRUE(has("CAN_SetValue(81, 32, 1, 4)"));
        EXPECT_TRUE(has("CAN_SetValue(81, 14, 1, 4)"));
        EXPECT_TRUE(has("CAN_SetValue(81, 44, 1, 4)"));
        const int32_t event = standin.receiveEvent(PcanStandin::usb(1));
        EXPECT_GE(event, 0);
        EXPECT_TRUE(has("CAN_SetValue(81, 3, " + std::to_string(event) + ", 4)"));

        ASSERT_TRUE(driver->disconnect());
        EXPECT_EQ(standin.calls("CAN_Uninitialize").back(), "CAN_Uninitialize(81)");
        // Disconnect drops the notification, which reads back as -1, and the reconnect below
        // installs a new one.
        EXPECT_EQ(standin.receiveEvent(PcanStandin::usb(1)), -1);
        EXPECT_FALSE(driver->isConnected());
        ASSERT_TRUE(driver->connect()) << "a new notification after a disconnect";
        EXPECT_GE(standin.receiveEvent(PcanStandin::usb(1)), 0);
    }
    {
        SCOPED_TRACE("refused options are warnings");
        standin.reset(1);
        // 0x20, 0x0E, 0x2C and 0x03 are 32, 14, 44 and 3, the same four parameters set above, each
        // refused here with 0x4000.
        for (uint8_t parameter : {0x20, 0x0E, 0x2C, 0x03})
            standin.refuseParameter(parameter, 0x4000);
        auto driver = openDriver({}, 500000, false);
        EXPECT_TRUE(driver->connect()) << driver->getLastError();
        // Connect still succeeds, and the last error holds the hardware-timestamp warning.
        EXPECT_EQ(driver->getLastError(), "Failed to enable hardware timestamps: Unknown parameter");
    }
}

TEST_F(PeakCanSetupTest, Parameters)
{
    TestablePeakCanDriver driver;
    // The cases run in order on one driver, so a refused value reads back the last accepted one.
    // baudRate keeps 125000 after "fast", "-1" and a value too large for the bit rate, and reads
    // "125000kbit" as 125000. channel "300" reads back 44, which is 300 − 256, and "" is refused.
    // extendedFrames turns on for "1" but not for "yes", while canFD takes "true". An unknown key
    // is stored as given.
    const struct {
        const char* key;
        const char* value;
        bool accepted;
        const char* reads;
    } cases[] = {
        {"baudRate", "250000", true, "250000"},
        {"baudRate", "125000kbit", true, "125000"},
        {"baudRate", "fast", false, "125000"},
        {"baudRate", "-1", false, "125000"},
        {"baudRate", "99999999999", false, "125000"},
        {"channel", "2", true, "2"},
        {"channel", "300", true, "44"},
        {"channel", "", false, "44"},
        {"extendedFrames", "1", true, "true"},
        {"extendedFrames", "yes", true, "false"},
        {"canFD", "true", true, "true"},
        {"canFD", "0", true, "false"},
        {"vendorOption", "x", true, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        EXPECT_EQ(driver.setParameter(c.key, c.value), c.accepted);
        EXPECT_EQ(driver.getParameter(c.key, "none"), c.reads);
    }
    // A key that was never set returns the caller's default.
    EXPECT_EQ(driver.getParameter("unknown", "none"), "none");
}

TEST_F(PeakCanSetupTest, ConfigurationChecks)
{
    auto driver = openDriver();
    Drivers::DeviceConfiguration bad = configuration({}, 83000);
    // 83000 connects in BitRates but fails validation here, and setConfiguration keeps the
    // previous 500000.
    EXPECT_FALSE(driver->validateConfiguration(bad)) << "opening knows 83000, configuration does not";
    EXPECT_FALSE(driver->setConfiguration(bad));
    EXPECT_EQ(driver->getConfiguration().bitrate, 500000);
    Drivers::DeviceConfiguration noName = configuration();
    noName.deviceName.clear();
    EXPECT_FALSE(driver->validateConfiguration(noName));
    Drivers::DeviceConfiguration lin = configuration();
    // Protocol 5 is refused both inside a configuration and by setProtocol, which also sets the
    // error text.
    lin.protocol = 5;
    EXPECT_FALSE(driver->validateConfiguration(lin));
    EXPECT_FALSE(driver->setProtocol(5));
    EXPECT_EQ(driver->getLastError(), "Unsupported protocol");
    EXPECT_TRUE(driver->setProtocol(1));
    EXPECT_EQ(driver->getProtocol(), 1);
    EXPECT_EQ(driver->getDefaultConfigurations().size(), 6u);
}

TEST_F(PeakCanSetupTest, DeviceListAge)
{
    auto driver = openDriver({}, 500000, false);
    // Counts open attempts on handle 81, the USB channel, which is how each device-list probe
    // shows up.
    const auto probes = [&] {
        size_t n = 0;
        for (const auto& line : standin.calls("CAN_Initialize"))
            n += line.rfind("CAN_Initialize(81,", 0) == 0;
        return n;
    };
    standin.clearCalls();
    driver->getAvailableDevices();
    EXPECT_EQ(probes(), 0u) << "a fresh list is not probed again";
    // Moving the device-list clock 5 s ahead makes the list built during initialize stale, so
    // exactly one probe follows.
    driver->clockOffsetNs = 5000000000LL;
    driver->getAvailableDevices();
    EXPECT_EQ(probes(), 1u) << "a list 5 s old is";

    TestablePeakCanDriver enumerator("enum_peak");
    // Even 60 s on, an instance that never initialised and never refreshed returns an empty list
    // without probing.
    enumerator.clockOffsetNs = 60000000000LL;
    standin.clearCalls();
    EXPECT_TRUE(enumerator.getAvailableDevices().empty());
    EXPECT_EQ(probes(), 0u) << "an instance that was never initialised only lists what it probed";
}

// The hardware page's refresh probes on an instance of its own: the channel that the connected
// driver holds stays in the list, in use, and is present again once it is released.
TEST_F(PeakCanSetupTest, ARefreshWhileConnectedListsTheHeldChannelAsInUse)
{
    auto driver = openDriver();
    TestablePeakCanDriver enumerator("enum_peak");
    // The driver from openDriver holds USB_1, so the separate enumerator lists it as busy with
    // code 3. After the disconnect the same refresh reports it present with code 0.
    ASSERT_TRUE(enumerator.refreshDeviceList());
    std::vector<Drivers::AvailableDevice> devices = enumerator.getAvailableDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].deviceId, "PCAN_USB_1");
    EXPECT_EQ(devices[0].deviceName, "PEAK USB-CAN1 (Busy)");
    EXPECT_EQ(devices[0].infoCode, 3);
    EXPECT_TRUE(driver->isConnected()) << "the probe leaves the held channel alone";

    ASSERT_TRUE(driver->disconnect());
    ASSERT_TRUE(enumerator.refreshDeviceList());
    devices = enumerator.getAvailableDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].infoCode, 0);
}

TEST_F(PeakCanSetupTest, ErrorTextsAndMissingLibrary)
{
    auto driver = openDriver({}, 500000, false);
    // With the error-text lookup failing, the driver formats the status number itself: 0x400 shows
    // as 1024.
    standin.force("CAN_GetErrorText", 0x8000);
    standin.force("CAN_GetStatus", 0x400, 0, 1);
    EXPECT_FALSE(driver->connect());
    EXPECT_EQ(driver->getLastError(), "Device initialized but status check failed: Unknown PEAK error: 1024");

    TestablePeakCanDriver missing("peak_missing", "/nonexistent/libpcanbasic.so");
    // initialize succeeds without the library and only records why. Connect then finds no devices.
    EXPECT_TRUE(missing.initialize(configuration()));
    EXPECT_NE(missing.getLastError().find("PCAN-Basic library unavailable"), std::string::npos)
        << missing.getLastError();
    EXPECT_FALSE(missing.connect());
    EXPECT_EQ(missing.getLastError(), "No PEAK devices available");
}
