#include "gui/widgets/DeviceEnumeration.h"

#include "drivers/can_simulation/CanSimulationDriver.h"
#include "drivers/interface/FakeDriver.h"
#include "drivers/lin_simulation/LinSimulationDriver.h"
#include "drivers/nvb/TarvoNvbDriver.h"
#include "drivers/peak_can/PeakCANDriver.h"
#include "drivers/peak_lin/PeakLINDriver.h"
#include "drivers/registry/HardwareFactory.h"
#include "support/LogCapture.h"
#include "support/NvbStandin.h"
#include "support/PcanStandin.h"
#include "support/PlinStandin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using GUI::Widgets::DeviceInfo;
using GUI::Widgets::DevicesByVendor;
using Level = TestSupport::LogCapture::Level;

namespace {

// A driver whose device list the test writes, or whose listing fails.
class ListingDriver : public TestSupport::FakeDriver {
public:
    // An empty failure function means the listing never fails and only returns the given devices.
    ListingDriver(std::vector<Drivers::AvailableDevice> devices, std::function<void()> failure)
        : FakeDriver("listing"), m_devices(std::move(devices)), m_failure(std::move(failure))
    {
    }
    std::vector<Drivers::AvailableDevice> getAvailableDevices() override
    {
        // The failure callback runs before the list is returned, so a callback that throws makes
        // getAvailableDevices throw and the caller never sees a list; an empty std::function is
        // skipped.
        if (m_failure)
            m_failure();
        // Returns the stored list by value, so every driver created from the same factory lambda
        // reports the same devices.
        return m_devices;
    }

private:
    std::vector<Drivers::AvailableDevice> m_devices;
    std::function<void()> m_failure;
};

// Name and serial are built from the id, so "T-3" becomes "Name of T-3" and "SN-T-3"; in
// ChannelCountsAreBoundedPerVendor the only descriptor expected to report CAN FD is the one given
// protocols {0, 1, 2}.
Drivers::AvailableDevice descriptor(const std::string& id, uint8_t can, uint8_t lin,
                                    std::vector<uint8_t> protocols = {0, 1})
{
    Drivers::AvailableDevice d;
    d.deviceId = id;
    d.deviceName = "Name of " + id;
    d.serialNumber = "SN-" + id;
    d.canChannelCount = can;
    d.linChannelCount = lin;
    d.supportedProtocols = std::move(protocols);
    return d;
}

// "CAN1:CAN Channel 1:500000" per channel, for one comparison per device.
std::vector<std::string> channelSummary(const DeviceInfo& device)
{
    std::vector<std::string> summary;
    for (const auto& c : device.channels) {
        // Joins five fields per channel, for example "CAN1:CAN Channel 1:CAN:1:500000", so one
        // vector comparison checks id, name, bus, index and rate together.
        summary.push_back(c.id.toStdString() + ":" + c.name.toStdString() + ":" + c.busType.toStdString() + ":" +
                          std::to_string(c.channelIndex) + ":" + std::to_string(c.baudRate));
    }
    return summary;
}

// Keeps the enumeration order, so comparing the result checks both which devices were found and
// their order.
std::vector<std::string> ids(const QVector<DeviceInfo>& devices)
{
    std::vector<std::string> result;
    for (const DeviceInfo& d : devices)
        result.push_back(d.id.toStdString());
    return result;
}

// A (bus, device) pair exactly as passed to HardwareFactory::registerDriver.
struct Kind {
    uint8_t bus;
    uint8_t device;
};
// The same five pairs TearDown registers, in the order registerListing indexes `lists` and
// `failures`: Tarvo NVB, PEAK CAN, PEAK LIN, simulated LIN, simulated CAN.
constexpr Kind kAllKinds[] = {{0, 6}, {0, 0}, {1, 0}, {1, 5}, {0, 5}};

// Runs the enumeration with the log at Debug level; puts the built-in drivers back afterwards,
// so the registry is as the next test expects it even in one process.
class DeviceEnumeration : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test logs into a fresh temporary folder, and with the level at Debug lines below
        // Info are written too, so the capture can see them.
        TestSupport::startLogInTemporaryFolder();
        LogManager::getInstance().setLevel(Level::Debug);
    }
    void TearDown() override
    {
        // Registering the built-in factories again overwrites whatever a test put in their place.
        HardwareFactory& factory = *HardwareFactory::getInstance();
        factory.registerDriver(0, 6, [](const std::string& id) { return std::make_unique<Drivers::TarvoNvbDriver>(id); });
        factory.registerDriver(0, 0, [](const std::string& id) { return std::make_unique<PeakCANDriver>(id); });
        factory.registerDriver(1, 0, [](const std::string& id) { return std::make_unique<PeakLINDriver>(id); });
        factory.registerDriver(1, 5,
                               [](const std::string& id) { return std::make_unique<Drivers::LinSimulationDriver>(id); });
        factory.registerDriver(0, 5,
                               [](const std::string& id) { return std::make_unique<Drivers::CanSimulationDriver>(id); });
        // SimulatedDevicesWithOneOrTwoLinChannels sets this variable, and it would otherwise
        // change the simulated LIN channel count in later tests.
        unsetenv("TARVO_SIM_LIN_CHANNELS");
    }

    // Every kind answers from `lists` (in kAllKinds order), or fails through `failures`.
    static void registerListing(const std::vector<std::vector<Drivers::AvailableDevice>>& lists,
                                const std::vector<std::function<void()>>& failures = {})
    {
        // `lists` needs at least five entries because it is indexed without a check; `failures`
        // may be shorter, and a missing entry means that kind never fails.
        HardwareFactory& factory = *HardwareFactory::getInstance();
        for (size_t i = 0; i < std::size(kAllKinds); ++i) {
            // The list and the callback are copied into the lambda, so drivers created later do
            // not depend on the caller's vectors still existing.
            const auto devices = lists[i];
            const auto failure = i < failures.size() ? failures[i] : std::function<void()>();
            // The device id the factory receives is ignored; every driver of this kind lists the
            // same devices.
            factory.registerDriver(kAllKinds[i].bus, kAllKinds[i].device, [devices, failure](const std::string&) {
                return std::make_unique<ListingDriver>(devices, failure);
            });
        }
    }

    // A new map on each call, so results from an earlier enumeration cannot carry over.
    DevicesByVendor enumerate()
    {
        DevicesByVendor devices;
        GUI::Widgets::enumerateDevices(*HardwareFactory::getInstance(), devices);
        return devices;
    }

    // Constructed with the fixture, before SetUp runs, and kept for the whole test body, so every
    // line logged during enumeration is captured.
    TestSupport::LogCapture log;
};

TEST_F(DeviceEnumeration, SimulatedDevicesWithOneOrTwoLinChannels)
{
    struct Case {
        const char* environment; // null: unset
        std::vector<std::string> linChannels;
    };
    const Case cases[] = {
        {nullptr, {"LIN1:Sim LIN Channel 1:LIN:1:19200"}},
        {"1", {"LIN1:Sim LIN Channel 1:LIN:1:19200"}},
        {"2", {"LIN1:Sim LIN Channel 1:LIN:1:19200", "LIN2:Sim LIN Channel 2:LIN:2:19200"}},
    };
    // Each case sets or clears the variable and then enumerates again, so the channel count
    // follows the variable at enumeration time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment ? c.environment : "unset");
        if (c.environment)
            setenv("TARVO_SIM_LIN_CHANNELS", c.environment, 1);
        else
            unsetenv("TARVO_SIM_LIN_CHANNELS");
        const DevicesByVendor devices = enumerate();
        const QVector<DeviceInfo> simulated = devices.value("SIMULATION");
        // The simulated LIN device comes before the simulated CAN device within the one SIMULATION
        // entry.
        ASSERT_EQ(ids(simulated), (std::vector<std::string>{"SIM-LIN-1", "SIM-CAN-1"}));
        const DeviceInfo& lin = simulated[0];
        EXPECT_EQ(lin.name, "Simulation LIN Device");
        EXPECT_EQ(lin.serialNumber, "SIM-0001");
        EXPECT_EQ(lin.manufacturer, "Simulation");
        EXPECT_EQ(lin.vendor, "SIMULATION");
        EXPECT_FALSE(lin.supportsCanFd);
        // Unset and "1" both give one LIN channel, and "2" gives LIN1 and LIN2, both at 19200.
        EXPECT_EQ(channelSummary(lin), c.linChannels);
        const DeviceInfo& can = simulated[1];
        EXPECT_EQ(can.name, "Simulation CAN Device");
        EXPECT_EQ(channelSummary(can), (std::vector<std::string>{"CAN1:Sim CAN Channel 1:CAN:1:500000"}));
        // The simulated CAN device lists CAN FD, so its FD controls and 80 MHz timing apply.
        EXPECT_TRUE(can.supportsCanFd);
        // Joins both channel vectors, because every channel starts with the same defaults whatever
        // its bus: disabled, LIN master, prescaler 0, 2 Mbit/s data rate and filter mode 1.
        for (const auto& channel : lin.channels + can.channels) {
            EXPECT_FALSE(channel.enabled);
            EXPECT_TRUE(channel.linMaster);
            EXPECT_EQ(channel.prescaler, 0);
            EXPECT_EQ(channel.dataBaudRate, 2000000u);
            EXPECT_EQ(channel.rxFilterMode, 1);
        }
    }
}

TEST_F(DeviceEnumeration, DevicesOfTheStandInLibraries)
{
    TestSupport::NvbStandin nvb;
    nvb.reset(0);
    nvb.addDevice("NVB-FD", "TNV-FD-1", 2, 1, true);
    // Added with three CAN and three LIN channels, yet the assertions below expect two of each, so
    // channel counts are capped.
    nvb.addDevice("NVB-CL", "TNV-CL-1", 3, 3, false);
    // One PEAK CAN and one PEAK LIN device, judging by the assertions below.
    TestSupport::PcanStandin pcan(1);
    TestSupport::PlinStandin plin(1);
    setenv("TARVO_NVB_LIBRARY", TestSupport::NvbStandin::path().c_str(), 1);
    setenv("TARVO_PCAN_LIBRARY", TestSupport::PcanStandin::path().c_str(), 1);
    setenv("TARVO_PLIN_LIBRARY", TestSupport::PlinStandin::path().c_str(), 1);

    const DevicesByVendor devices = enumerate();
    // Only three keys, because PEAK CAN and PEAK LIN devices share the PEAK entry.
    EXPECT_EQ(devices.keys(), (QStringList{"PEAK", "SIMULATION", "TARVO"}));

    const QVector<DeviceInfo> tarvo = devices.value("TARVO");
    ASSERT_EQ(ids(tarvo), (std::vector<std::string>{"NVB-FD", "NVB-CL"}));
    EXPECT_EQ(tarvo[0].name, "MZR-NVB");
    EXPECT_EQ(tarvo[0].serialNumber, "TNV-FD-1");
    EXPECT_EQ(tarvo[0].manufacturer, "Tarvo");
    EXPECT_TRUE(tarvo[0].supportsCanFd);
    EXPECT_EQ(channelSummary(tarvo[0]), (std::vector<std::string>{"CAN1:CAN Channel 1:CAN:1:500000",
                                                                  "CAN2:CAN Channel 2:CAN:2:500000",
                                                                  "LIN1:LIN Channel 1:LIN:1:19200"}));
    EXPECT_FALSE(tarvo[1].supportsCanFd);
    EXPECT_EQ(channelSummary(tarvo[1]),
              (std::vector<std::string>{"CAN1:CAN Channel 1:CAN:1:500000", "CAN2:CAN Channel 2:CAN:2:500000",
                                        "LIN1:LIN Channel 1:LIN:1:19200", "LIN2:LIN Channel 2:LIN:2:19200"}));

    // PEAK CAN devices first, then PEAK LIN devices, in one vendor entry.
    const QVector<DeviceInfo> peak = devices.value("PEAK");
    ASSERT_EQ(peak.size(), 2);
    EXPECT_EQ(peak[0].id, "PCAN_USB_1");
    EXPECT_EQ(peak[0].manufacturer, "PEAK Systems");
    EXPECT_TRUE(peak[0].supportsCanFd);
    EXPECT_EQ(channelSummary(peak[0]), (std::vector<std::string>{"CAN1:CAN Channel 1:CAN:1:500000"}));
    // The PLIN id and name are checked by prefix only; the rest is not fixed here.
    EXPECT_TRUE(peak[1].id.startsWith("PLIN-USB-")) << peak[1].id.toStdString();
    EXPECT_TRUE(peak[1].name.startsWith("PEAK PLIN-USB ch")) << peak[1].name.toStdString();
    EXPECT_FALSE(peak[1].supportsCanFd);
    EXPECT_EQ(channelSummary(peak[1]), (std::vector<std::string>{"LIN1:LIN Channel 1:LIN:1:19200"}));

    // Every step logs its own count line, and the final line counts vendor entries: three, not
    // five steps.
    for (const char* line : {"Found 2 Tarvo device(s)", "Found 1 PEAK device(s)", "Found 1 PEAK LIN device(s)",
                             "Found 1 Simulation LIN device(s)", "Found 1 Simulation CAN device(s)",
                             "Device enumeration completed. Found 3 vendor(s)"})
        EXPECT_TRUE(log.contains(Level::Info, line)) << line;
}

TEST_F(DeviceEnumeration, WithoutPeakDevicesTheLinStepStillLeavesAnEmptyPeakEntry)
{
    // Only the simulated LIN kind lists a device; the four other kinds list nothing.
    registerListing({{}, {}, {}, {descriptor("SIM-LIN-1", 0, 1, {5})}, {}});
    const DevicesByVendor devices = enumerate();
    // PEAK is still a key, and since it holds no device it still counts as one of the two vendors
    // in the log.
    EXPECT_EQ(devices.keys(), (QStringList{"PEAK", "SIMULATION"}));
    EXPECT_TRUE(devices.value("PEAK").isEmpty());
    EXPECT_TRUE(log.contains(Level::Info, "Device enumeration completed. Found 2 vendor(s)"));
}

TEST_F(DeviceEnumeration, ChannelCountsAreBoundedPerVendor)
{
    // Worked cases: T-0 (0 CAN, 0 LIN) gets two CAN; T-3 (3, 3) is cut to two of each; T-1 (1, 1)
    // keeps one of each and reports CAN FD through protocol 2. P-1 (4, 4) keeps one CAN and L-1
    // (2, 2) one LIN. S-0 (0, 0) gets one LIN, S-5 (0, 5) two, and C-1 (3, 0) one CAN.
    registerListing({{descriptor("T-0", 0, 0), descriptor("T-3", 3, 3), descriptor("T-1", 1, 1, {0, 1, 2})},
                     {descriptor("P-1", 4, 4)},
                     {descriptor("L-1", 2, 2)},
                     {descriptor("S-0", 0, 0), descriptor("S-5", 0, 5)},
                     {descriptor("C-1", 3, 0)}});
    const DevicesByVendor devices = enumerate();
    struct Case {
        const char* vendor;
        int position;
        std::vector<std::string> channels;
        bool fd;
    };
    const Case cases[] = {
        // The maker's interface that reports no CAN channel has two.
        {"TARVO", 0, {"CAN1", "CAN2"}, false},
        {"TARVO", 1, {"CAN1", "CAN2", "LIN1", "LIN2"}, false},
        {"TARVO", 2, {"CAN1", "LIN1"}, true},
        {"PEAK", 0, {"CAN1"}, false},
        {"PEAK", 1, {"LIN1"}, false},
        {"SIMULATION", 0, {"LIN1"}, false},
        {"SIMULATION", 1, {"LIN1", "LIN2"}, false},
        {"SIMULATION", 2, {"CAN1"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vendor) + " " + std::to_string(c.position));
        const QVector<DeviceInfo> list = devices.value(c.vendor);
        // Guards the index so a short list fails the case instead of reading past its end.
        ASSERT_LT(c.position, list.size());
        std::vector<std::string> channelIds;
        for (const auto& channel : list[c.position].channels)
            channelIds.push_back(channel.id.toStdString());
        EXPECT_EQ(channelIds, c.channels);
        EXPECT_EQ(list[c.position].supportsCanFd, c.fd);
    }
}

TEST_F(DeviceEnumeration, AFailingVendorIsLoggedAndTheOthersGoOn)
{
    // The Tarvo, PEAK LIN and simulated CAN listings throw: a std::runtime_error, an int and a
    // std::logic_error.
    registerListing({{descriptor("T-1", 2, 0)}, {descriptor("P-1", 1, 0)}, {descriptor("L-1", 0, 1)},
                     {descriptor("S-1", 0, 1)}, {descriptor("C-1", 1, 0)}},
                    {[] { throw std::runtime_error("probe failed"); }, {}, [] { throw 42; }, {},
                     [] { throw std::logic_error("no bus"); }});
    const DevicesByVendor devices = enumerate();

    // Tarvo's only step failed, so no key is made for it, while PEAK survives through its CAN
    // step.
    EXPECT_FALSE(devices.contains("TARVO"));
    EXPECT_EQ(ids(devices.value("PEAK")), (std::vector<std::string>{"P-1"}));
    EXPECT_EQ(ids(devices.value("SIMULATION")), (std::vector<std::string>{"S-1"}));
    // A std::exception is logged with its what() text, and anything else as "Unknown exception";
    // exactly one Error line is expected per failing step, in step order.
    EXPECT_EQ(log.texts(Level::Error),
              (std::vector<std::string>{"Exception enumerating Tarvo devices: probe failed",
                                        "Unknown exception enumerating PEAK LIN devices",
                                        "Exception enumerating Simulation CAN devices: no bus"}));
    EXPECT_TRUE(log.contains(Level::Info, "Device enumeration completed. Found 2 vendor(s)"));
}

TEST_F(DeviceEnumeration, ADriverThatCannotBeCreatedIsSkipped)
{
    // Only the simulated LIN kind lists a device; the next two registrations replace the Tarvo and
    // PEAK CAN factories.
    registerListing({{}, {}, {}, {descriptor("S-1", 0, 1)}, {}});
    HardwareFactory& factory = *HardwareFactory::getInstance();
    // One factory returns a null driver and the other throws while creating it.
    factory.registerDriver(0, 6, [](const std::string&) { return std::unique_ptr<Drivers::HardwareInterface>(); });
    factory.registerDriver(0, 0, [](const std::string&) -> std::unique_ptr<Drivers::HardwareInterface> {
        throw std::runtime_error("no library");
    });
    const DevicesByVendor devices = enumerate();
    EXPECT_EQ(devices.keys(), (QStringList{"PEAK", "SIMULATION"}));
    // Both creation failures show up as "Driver created: NULL" and neither writes an Error line,
    // so the failed Tarvo and PEAK CAN steps are skipped without an error.
    EXPECT_EQ(log.count("Driver created: NULL"), 2u);
    EXPECT_TRUE(log.texts(Level::Error).empty());
}

} // namespace
