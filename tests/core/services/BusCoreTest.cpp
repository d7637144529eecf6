/*
 * Exercises BusCore against a private EventBus, with an EventRecorder turning each published
 * system event into a text line and LogCapture collecting log lines. Each test builds a core,
 * drives it through initialize, device registration, disconnection, receiving, raw-frame parsing,
 * error handling and shutdown, then compares the returned flags, the logged lines and the ordered
 * event lines. Before each test the fixture registers a FakeDriver factory under keys (0, 0). That
 * driver copies the shared defaultInterfaceConnected flag when it is created, so a test sets the
 * flag before initialize to decide whether hardware receiving can start.
 */
#include "core/services/BusCore.h"
#include "core/services/EventRecorder.h"
#include "drivers/interface/FakeDriver.h"
#include "drivers/registry/HardwareFactory.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>

using Core::Bus::Device;
using Core::Bus::DeviceStatus;
using Core::Bus::DeviceType;
using Core::Bus::Protocol;
using Core::Services::BusCore;
using Infrastructure::Events::EventBus;
using Level = Infrastructure::Logging::LogLevel;

namespace {

// Whether the registry's default CAN interface that the hardware manager creates is connected.
bool& defaultInterfaceConnected()
{
    // Function-local static so the factory lambda registered in SetUp, which captures nothing, can
    // still read it; it lives across tests, so SetUp resets it each time.
    static bool connected = false;
    return connected;
}

std::shared_ptr<Device> makeDevice(const std::string& id, DeviceStatus status = DeviceStatus::Disconnected)
{
    // Every device is a PeakUsbCan on CAN named "Dev " plus its id. The id is assigned after
    // construction, so makeDevice("") yields a device with an empty id that addDevice must refuse.
    auto device = std::make_shared<Device>("Dev " + id, DeviceType::PeakUsbCan, Protocol::CAN);
    device->id = id;
    // Status defaults to Disconnected, which getConnectedDevices and startReceiving do not count
    // as connected.
    device->setStatus(status);
    return device;
}

class BusCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset before registering so a true value left by StartAndStopReceiving cannot carry into
        // the next test.
        defaultInterfaceConnected() = false;
        // The flag is read when the driver is built, not later, so changing it after initialize
        // has no effect on that driver.
        HardwareFactory::getInstance()->registerDriver(0, 0, [](const std::string& id) {
            auto driver = std::make_unique<TestSupport::FakeDriver>(id);
            driver->connected = defaultInterfaceConnected();
            return driver;
        });
    }

    // Declared before recorder so the bus exists when the recorder subscribes, and members are
    // destroyed in reverse order, so the recorder unsubscribes while the bus is still held.
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    TestSupport::EventRecorder recorder{bus};
};

} // namespace

TEST_F(BusCoreTest, InitializePublishesStatusThenStarted)
{
    auto core = std::make_shared<BusCore>(bus);
    EXPECT_EQ(core->status(), Core::Services::BusStatus::Uninitialized);
    ASSERT_TRUE(core->initialize());
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{"status main 4->1", "status main 1->0", "started"}));
    EXPECT_EQ(core->status(), Core::Services::BusStatus::Idle);

    recorder.reset();
    TestSupport::LogCapture log;
    // A second initialize still returns true, but it only warns and publishes nothing.
    EXPECT_TRUE(core->initialize());
    EXPECT_TRUE(log.contains(Level::Warning, "BusCore already initialized"));
    EXPECT_TRUE(recorder.events().empty());

    core->shutdown();
    // Shutdown publishes one status change, back to the value the core started from (the 4 in
    // "status main 4->1").
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{"status main 0->4"}));
    EXPECT_FALSE(core->isInitialized());
}

TEST_F(BusCoreTest, WorksWithoutEventBus)
{
    // With a null bus, every path that would publish has to skip publishing; the test mainly
    // checks that nothing fails and that lastError is still kept.
    auto core = std::make_shared<BusCore>(nullptr);
    ASSERT_TRUE(core->initialize());
    ASSERT_TRUE(core->addDevice(makeDevice("a", DeviceStatus::Connected)));
    EXPECT_TRUE(core->disconnectDevice("a"));
    // Raw layout: the first four bytes hold the identifier, most significant first, and the rest
    // is data. Here 0,0,1,0 gives identifier 0x100 followed by one data byte 9.
    core->onMessageReceived({0, 0, 1, 0, 9}, "test");
    core->onError("x", 1);
    EXPECT_EQ(core->lastError(), "x");
    core->shutdown();
}

TEST_F(BusCoreTest, DeviceRegistry)
{
    auto core = std::make_shared<BusCore>(bus);
    ASSERT_TRUE(core->initialize());
    TestSupport::LogCapture log;

    // Null devices and empty ids are refused before the duplicate check, each with its own error
    // line.
    EXPECT_FALSE(core->addDevice(nullptr));
    EXPECT_TRUE(log.contains(Level::Error, "Cannot add null device"));
    EXPECT_FALSE(core->addDevice(makeDevice("")));
    EXPECT_TRUE(log.contains(Level::Error, "Device ID cannot be empty"));

    auto first = makeDevice("pcan1", DeviceStatus::Connected);
    ASSERT_TRUE(core->addDevice(first));
    EXPECT_TRUE(log.contains(Level::Info, "Added device: Dev pcan1 (ID: pcan1)"));
    // A duplicate id is refused with a warning, and the first device stays registered:
    // getConnectedDevices still returns that exact pointer.
    EXPECT_FALSE(core->addDevice(makeDevice("pcan1")));
    EXPECT_TRUE(log.contains(Level::Warning, "Device with ID 'pcan1' already exists"));
    ASSERT_EQ(core->getConnectedDevices().size(), 1u);
    EXPECT_EQ(core->getConnectedDevices().front(), first);
}

TEST_F(BusCoreTest, DisconnectDevice)
{
    auto core = std::make_shared<BusCore>(bus);
    ASSERT_TRUE(core->initialize());
    auto idle = makeDevice("idle");
    auto live = makeDevice("live", DeviceStatus::Connected);
    live->statistics.messagesReceived = 5;
    ASSERT_TRUE(core->addDevice(idle));
    ASSERT_TRUE(core->addDevice(live));
    recorder.reset();
    TestSupport::LogCapture log;

    // An unknown id is the only case here where disconnectDevice returns false.
    EXPECT_FALSE(core->disconnectDevice("nope"));
    EXPECT_TRUE(log.contains(Level::Error, "Device with ID 'nope' not found"));

    // A device that is already disconnected still returns true; it only warns and publishes no
    // event.
    EXPECT_TRUE(core->disconnectDevice("idle"));
    EXPECT_TRUE(log.contains(Level::Warning, "Device 'idle' is not connected"));
    EXPECT_TRUE(recorder.events().empty());

    // Disconnecting a live device sets its status to Disconnected, resets its statistics
    // (messagesReceived 5 becomes 0) and publishes one HardwareDisconnectedEvent with reason "User
    // requested".
    EXPECT_TRUE(core->disconnectDevice("live"));
    EXPECT_EQ(live->status(), DeviceStatus::Disconnected);
    EXPECT_EQ(live->statistics.messagesReceived, 0u);
    EXPECT_EQ(recorder.events(), std::vector<std::string>{"disconnected live (User requested)"});
    EXPECT_TRUE(log.contains(Level::Info, "Disconnected from device: Dev live"));
    EXPECT_TRUE(log.contains(Level::Info, "Device disconnected event processed: live (Reason: User requested)"));
    // No interface lists the device: the hardware side reports it as not found, which is fine.
    EXPECT_TRUE(log.contains(Level::Info, "Device not found for disconnection: live"));
}

TEST_F(BusCoreTest, StartAndStopReceiving)
{
    TestSupport::LogCapture log;
    auto core = std::make_shared<BusCore>(bus);
    // Before initialize, startReceiving fails at once with "not initialized".
    EXPECT_FALSE(core->startReceiving());
    EXPECT_TRUE(log.contains(Level::Error, "BusCore not initialized"));

    defaultInterfaceConnected() = true;
    ASSERT_TRUE(core->initialize());
    ASSERT_TRUE(core->addDevice(makeDevice("off")));
    // A registered but disconnected device does not count as a source.
    EXPECT_FALSE(core->startReceiving());
    EXPECT_TRUE(log.contains(Level::Error, "No connected devices to receive from"));

    // Stopping while not receiving returns true with a warning.
    EXPECT_TRUE(core->stopReceiving());
    EXPECT_TRUE(log.contains(Level::Warning, "Not currently receiving messages"));

    ASSERT_TRUE(core->addDevice(makeDevice("on", DeviceStatus::Connected)));
    recorder.reset();
    ASSERT_TRUE(core->startReceiving());
    EXPECT_TRUE(core->isReceiving());
    // A repeated start returns true, warns, and publishes no second status change.
    EXPECT_TRUE(core->startReceiving());
    EXPECT_TRUE(log.contains(Level::Warning, "Already receiving messages"));
    ASSERT_TRUE(core->stopReceiving());
    EXPECT_FALSE(core->isReceiving());
    // Only the real start and stop publish, 0->2 and then 2->0; the idle stop, the failed start
    // and the repeated start add nothing.
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{"status main 0->2", "status main 2->0"}));
}

TEST_F(BusCoreTest, StartFailsWhenHardwareHasNothingConnected)
{
    // The flag keeps its false value from SetUp, so the device check passes but the hardware start
    // fails, and the status stays at Idle.
    auto core = std::make_shared<BusCore>(bus);
    ASSERT_TRUE(core->initialize());
    ASSERT_TRUE(core->addDevice(makeDevice("on", DeviceStatus::Connected)));
    TestSupport::LogCapture log;
    EXPECT_FALSE(core->startReceiving());
    EXPECT_TRUE(log.contains(Level::Error, "Failed to start hardware receiving"));
    EXPECT_EQ(core->status(), Core::Services::BusStatus::Idle);
}

TEST(BusCoreParse, RawMessageTable)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> raw;
        bool present;
        uint32_t id;
        std::vector<uint8_t> data;
        const char* refusal;
    };
    // Each case names what the parser must return. When present is false, refusal tells whether it
    // returned null quietly (empty text) or threw invalid_argument with that message.
    std::vector<uint8_t> payload65(4 + 65, 0);
    // Identifier 0x10 keeps the 11-bit identifier check passing, so the length check is the one
    // that refuses.
    payload65[3] = 0x10;
    // 256 data bytes read through an 8-bit length give 0. That passes the 64-byte cap but then
    // disagrees with the 256 bytes actually present.
    std::vector<uint8_t> payload256(4 + 256, 0);
    std::vector<uint8_t> payload321(4 + 321, 0); // 321 wraps to 65
    const Case cases[] = {
        {"identifier and two bytes", {0x00, 0x00, 0x07, 0xFF, 0x11, 0x22}, true, 0x7FF, {0x11, 0x22}, ""},
        {"identifier only", {0x00, 0x00, 0x01, 0x23}, true, 0x123, {}, ""},
        {"too short", {0x00, 0x00, 0x07}, false, 0, {}, ""},
        {"empty", {}, false, 0, {}, ""},
        {"identifier above 11 bits", {0x00, 0x00, 0x08, 0x00}, false, 0, {}, "Standard frame ID exceeds 11-bit limit"},
        {"high byte set", {0x80, 0x00, 0x00, 0x01}, false, 0, {}, "Standard frame ID exceeds 11-bit limit"},
        {"payload of 65", payload65, false, 0, {}, "CAN message data length cannot exceed 64 bytes"},
        {"payload of 256 wraps to 0", payload256, false, 0, {}, "Data size does not match message data length"},
        {"payload of 321 wraps to 65", payload321, false, 0, {}, "CAN message data length cannot exceed 64 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // refusal stays empty unless something is thrown, so an expected "" means no exception at
        // all.
        std::string refusal;
        std::shared_ptr<Core::Bus::Message> message;
        try {
            message = BusCore::parseRawMessage(c.raw, "test");
        } catch (const std::invalid_argument& e) {
            refusal = e.what();
        }
        EXPECT_EQ(refusal, c.refusal);
        ASSERT_EQ(message != nullptr, c.present);
        if (!message)
            continue;
        EXPECT_EQ(message->id(), c.id);
        // Every parsed frame comes back as a standard (non-extended) CAN frame named
        // ParsedMessage, whatever the input.
        EXPECT_FALSE(message->extended());
        EXPECT_EQ(message->length(), c.data.size());
        EXPECT_EQ(message->data(), c.data);
        EXPECT_EQ(message->name(), "ParsedMessage");
        EXPECT_EQ(message->protocol(), Protocol::CAN);
    }
}

TEST_F(BusCoreTest, ReceivedBlocksAndErrors)
{
    auto core = std::make_shared<BusCore>(bus);
    ASSERT_TRUE(core->initialize());
    std::vector<std::string> handled;
    // A handler that throws is logged by its name and does not keep the "keeps" handler from
    // receiving the message.
    core->setMessageHandler("throws", [](const Core::Bus::Message&) { throw std::runtime_error("boom"); });
    core->setMessageHandler("keeps", [&](const Core::Bus::Message& m) { handled.push_back(m.name()); });
    std::vector<int> errorCodes;
    core->setErrorHandler("codes", [&](const std::string&, int code) { errorCodes.push_back(code); });
    recorder.reset();
    TestSupport::LogCapture log;

    core->onMessageReceived({0x00, 0x00, 0x01, 0x00, 0xAA}, "test");
    // Identifier bytes 0,0,1,0 give 0x100, printed as 256, and data byte 0xAA is printed as 170.
    EXPECT_EQ(recorder.events(), std::vector<std::string>{"message 256 CAN 170"});
    EXPECT_EQ(handled, std::vector<std::string>{"ParsedMessage"});
    EXPECT_TRUE(log.contains(Level::Error, "Error in message handler 'throws': boom"));
    EXPECT_EQ(core->statistics().messagesReceived, 1u);

    recorder.reset();
    core->onMessageReceived({0x00, 0x00}, "test"); // too short: silently ignored
    EXPECT_TRUE(recorder.events().empty());

    // Identifier 0x800 needs 12 bits. The parse error is prefixed with "Failed to process received
    // message: " and sent through onError with code 0, which reaches the event bus, the log,
    // lastError and the error handlers, while messagesReceived stays at 1.
    core->onMessageReceived({0x00, 0x00, 0x08, 0x00}, "test");
    const std::string text = "Failed to process received message: Standard frame ID exceeds 11-bit limit";
    EXPECT_EQ(recorder.events(), std::vector<std::string>{"error BusCore: " + text + " (0)"});
    EXPECT_TRUE(log.contains(Level::Error, "BusCore error: " + text + " (Code: 0)"));
    EXPECT_EQ(core->lastError(), text);
    EXPECT_EQ(errorCodes, std::vector<int>{0});
    EXPECT_EQ(core->statistics().messagesReceived, 1u);
    EXPECT_EQ(core->statistics().errorCount, 1u);
}

TEST_F(BusCoreTest, ErrorHistoryKeepsNewestHundred)
{
    auto core = std::make_shared<BusCore>(bus);
    ASSERT_TRUE(core->initialize());
    // 101 errors go in; the history keeps only the newest 100, so e1 drops out, while errorCount
    // keeps counting all 101.
    for (int i = 1; i <= 101; ++i)
        core->onError("e" + std::to_string(i), -i);
    const auto history = core->errorHistory();
    ASSERT_EQ(history.size(), 100u);
    EXPECT_EQ(history.front(), "e2");
    EXPECT_EQ(history.back(), "e101");
    EXPECT_EQ(core->lastError(), "e101");
    EXPECT_EQ(core->statistics().errorCount, 101u);
}

TEST_F(BusCoreTest, ShutdownDisconnectsConnectedDevices)
{
    auto core = std::make_shared<BusCore>(bus);
    ASSERT_TRUE(core->initialize());
    auto live = makeDevice("live", DeviceStatus::Connected);
    ASSERT_TRUE(core->addDevice(live));
    ASSERT_TRUE(core->addDevice(makeDevice("idle")));
    recorder.reset();
    // Dropping the only reference runs the destructor. It disconnects only the connected device
    // (one event for "live", none for "idle") before publishing the final status change.
    core.reset(); // the destructor shuts down
    EXPECT_EQ(live->status(), DeviceStatus::Disconnected);
    EXPECT_EQ(recorder.events(),
              (std::vector<std::string>{"disconnected live (User requested)", "status main 0->4"}));
}
