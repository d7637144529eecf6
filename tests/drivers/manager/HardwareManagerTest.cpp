/*
 * Tests the HardwareManager lifecycle (initialize, startReceiving, stopReceiving,
 * disconnectDevice, shutdown) against ListingDriver fakes. SetUp resets the shared
 * DefaultInterface state and registers a factory that builds each fake from that state at creation
 * time. Tests therefore set connected and startSucceeds before calling initialize. Results are
 * checked through LogCapture lines and through the CallJournal, which records driver calls,
 * including destruction.
 */
#include "drivers/manager/HardwareManager.h"
#include "drivers/registry/HardwareFactory.h"
#include "drivers/interface/FakeDriver.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>

using Drivers::HardwareManager;
using Level = Infrastructure::Logging::LogLevel;

namespace {

// A fake that lists one device and lets the test choose its connection and answers.
class ListingDriver : public TestSupport::FakeDriver {
public:
    using FakeDriver::FakeDriver;
    std::string listedDevice = "PCAN_USB_1";
    // Sets the result disconnect reports. The base disconnect runs regardless, so the journal
    // records the call even when failure is reported.
    std::atomic<bool> disconnectSucceeds{true};

    std::vector<Drivers::AvailableDevice> getAvailableDevices() override
    {
        Drivers::AvailableDevice device;
        device.deviceId = listedDevice;
        return {device};
    }
    bool disconnect() override
    {
        FakeDriver::disconnect();
        return disconnectSucceeds.load();
    }
};

// The registry creates the default interface; each test decides what it is.
struct DefaultInterface {
    // A single journal is shared by every driver the factory creates in a test.
    std::shared_ptr<TestSupport::CallJournal> journal = std::make_shared<TestSupport::CallJournal>();
    // Points to the newest driver, which the manager owns. It is valid only while the manager
    // keeps that driver.
    ListingDriver* last = nullptr;
    bool connected = false;
    bool startSucceeds = true;
};

DefaultInterface& defaultInterface()
{
    // A function-local static lets the factory lambda reach this state without capturing anything.
    static DefaultInterface state;
    return state;
}

void registerFakePeak()
{
    HardwareFactory::getInstance()->registerDriver(0, 0, [](const std::string& id) {
        auto& state = defaultInterface();
        auto driver = std::make_unique<ListingDriver>(id, state.journal);
        driver->connected = state.connected;
        driver->startSucceeds = state.startSucceeds;
        state.last = driver.get();
        return driver;
    });
}

class HardwareManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh state and a fresh journal per test stop call counts from leaking between tests.
        // Registering again replaces any factory that an earlier test left behind, such as the
        // throwing one.
        defaultInterface() = DefaultInterface{};
        registerFakePeak();
    }
};

} // namespace

TEST_F(HardwareManagerTest, InitializeCreatesDefaultInterfaceOnce)
{
    TestSupport::LogCapture log;
    HardwareManager manager(nullptr);
    EXPECT_TRUE(log.contains(Level::Info, "HardwareManager initialized"));
    ASSERT_TRUE(manager.initialize());
    EXPECT_TRUE(log.contains(Level::Info, "Created PEAK CAN interface: peak_can_1"));
    EXPECT_TRUE(log.contains(Level::Info, "HardwareManager initialization completed"));
    ASSERT_NE(manager.findInterface("peak_can_1"), nullptr);
    auto* first = defaultInterface().last;
    EXPECT_EQ(manager.findInterface("peak_can_1").get(), first);

    // A second initialize reports success and warns, but builds no new driver.
    EXPECT_TRUE(manager.initialize());
    EXPECT_TRUE(log.contains(Level::Warning, "HardwareManager already initialized"));
    EXPECT_EQ(defaultInterface().last, first);
    EXPECT_EQ(manager.interfaceCount(), 1u);
}

TEST_F(HardwareManagerTest, NoDriverIsNotAnError)
{
    // A factory that throws leaves the manager with no interface; initialize still succeeds, but
    // receiving has nothing to start.
    HardwareFactory::getInstance()->registerDriver(0, 0, [](const std::string&) -> std::unique_ptr<Drivers::HardwareInterface> {
        throw std::runtime_error("PCAN-Basic not found");
    });
    TestSupport::LogCapture log;
    HardwareManager manager(nullptr);
    EXPECT_TRUE(manager.initialize());
    EXPECT_TRUE(log.contains(Level::Info, "HardwareManager initialization completed"));
    EXPECT_EQ(manager.interfaceCount(), 0u);
    EXPECT_FALSE(manager.startReceiving());
    EXPECT_TRUE(log.contains(Level::Warning, "No connected devices to receive from"));
}

TEST_F(HardwareManagerTest, ReceptionFollowsConnectedInterfaces)
{
    struct Case {
        const char* what;
        bool connected;
        bool startSucceeds;
        bool expected;
        const char* line;
    };
    const Case cases[] = {
        {"unconnected default interface", false, true, false, "No connected devices to receive from"},
        {"connected interface starts", true, true, true, "Started receiving from interface: peak_can_1"},
        {"connected interface refuses", true, false, false, "Failed to start receiving from interface: peak_can_1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This has to be set before initialize, because the factory copies it into the driver it
        // creates.
        defaultInterface().connected = c.connected;
        defaultInterface().startSucceeds = c.startSucceeds;
        TestSupport::LogCapture log;
        HardwareManager manager(nullptr);
        // Before initialize, startReceiving fails and logs an error.
        EXPECT_FALSE(manager.startReceiving());
        EXPECT_TRUE(log.contains(Level::Error, "HardwareManager not initialized"));
        ASSERT_TRUE(manager.initialize());
        EXPECT_EQ(manager.startReceiving(), c.expected);
        EXPECT_EQ(manager.isReceiving(), c.expected);
        EXPECT_TRUE(log.contains(c.line));
    }
}

TEST_F(HardwareManagerTest, StopReceiving)
{
    defaultInterface().connected = true;
    TestSupport::LogCapture log;
    HardwareManager manager(nullptr);
    // Stopping while not receiving only warns and still reports success.
    EXPECT_TRUE(manager.stopReceiving());
    EXPECT_TRUE(log.contains(Level::Warning, "Not currently receiving messages"));
    ASSERT_TRUE(manager.initialize());
    ASSERT_TRUE(manager.startReceiving());
    EXPECT_TRUE(manager.startReceiving());
    EXPECT_TRUE(log.contains(Level::Warning, "Already receiving messages"));
    EXPECT_TRUE(manager.stopReceiving());
    EXPECT_FALSE(manager.isReceiving());
    EXPECT_TRUE(log.contains(Level::Info, "Stopped receiving from interface: peak_can_1"));
    // A single stopReceiving call shows the second start did not register another reception.
    EXPECT_EQ(defaultInterface().journal->count("peak_can_1.stopReceiving"), 1u);
}

TEST_F(HardwareManagerTest, DisconnectDeviceByListing)
{
    defaultInterface().connected = true;
    TestSupport::LogCapture log;
    HardwareManager manager(nullptr);
    ASSERT_TRUE(manager.initialize());

    // Matching is exact and case-sensitive, so the lowercase id is not found. That outcome still
    // returns true and never calls disconnect.
    EXPECT_TRUE(manager.disconnectDevice("pcan_usb_1")); // exact, case-sensitive
    EXPECT_TRUE(log.contains(Level::Info, "Device not found for disconnection: pcan_usb_1"));
    EXPECT_EQ(defaultInterface().journal->count("peak_can_1.disconnect"), 0u);

    // last is still valid here because the manager keeps the driver until shutdown.
    defaultInterface().last->disconnectSucceeds = false;
    EXPECT_FALSE(manager.disconnectDevice("PCAN_USB_1"));
    EXPECT_TRUE(log.contains(Level::Error, "Failed to disconnect from device: PCAN_USB_1"));

    defaultInterface().last->disconnectSucceeds = true;
    EXPECT_TRUE(manager.disconnectDevice("PCAN_USB_1"));
    EXPECT_TRUE(log.contains(Level::Info, "Successfully disconnected from device: PCAN_USB_1"));
}

TEST_F(HardwareManagerTest, ShutdownDisconnectsAndReleases)
{
    defaultInterface().connected = true;
    TestSupport::LogCapture log;
    {
        HardwareManager manager(nullptr);
        // Shutting down before initialize does nothing and logs no completion.
        manager.shutdown();
        EXPECT_EQ(log.count("HardwareManager shutdown completed"), 0u);
        ASSERT_TRUE(manager.initialize());
        manager.shutdown();
        EXPECT_TRUE(log.contains(Level::Info, "All devices disconnected"));
        EXPECT_EQ(log.count("HardwareManager shutdown completed"), 1u);
        EXPECT_EQ(defaultInterface().journal->count("peak_can_1.disconnect"), 1u);
        EXPECT_EQ(defaultInterface().journal->count("peak_can_1.destroyed"), 1u);
        // A repeated shutdown, and the later destruction, add no second completion line.
        manager.shutdown();
        EXPECT_EQ(log.count("HardwareManager shutdown completed"), 1u);
    }
    EXPECT_EQ(log.count("HardwareManager shutdown completed"), 1u);

    // Destroying an initialised manager shuts it down.
    {
        // Only the destructor shuts this manager down, which raises the completion count to 2.
        HardwareManager manager(nullptr);
        ASSERT_TRUE(manager.initialize());
    }
    EXPECT_EQ(log.count("HardwareManager shutdown completed"), 2u);
}
