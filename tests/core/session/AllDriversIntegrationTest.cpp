// Every built-in driver kind end to end: created by key through the registry, initialised and
// connected as the hardware page does it, adopted by the session and its hub, with a frame
// from the bus arriving as an event and a frame through the transmit queue sent and published,
// each against its stand-in library or its simulation.

#include "core/hardware/FrameEvents.h"
#include "core/hardware/HardwareHub.h"
#include "core/hardware/HardwareSession.h"
#include "core/hardware/TransmitQueue.h"
#include "drivers/interface/CANMessage.h"
#include "drivers/interface/LINMessage.h"
#include "drivers/registry/HardwareFactory.h"
#include "infrastructure/events/EventBus.h"
#include "support/LogCapture.h"
#include "support/NvbStandin.h"
#include "support/PcanStandin.h"
#include "support/PlinStandin.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>

using Core::Hardware::AdoptResult;
using Core::Hardware::ChannelRef;
using Core::Hardware::ConnectedDevice;
using Core::Hardware::HardwareHub;
using Core::Hardware::HardwareSession;
using Core::Hardware::RxFrameEvent;
using Core::Hardware::TxFrameEvent;
using namespace std::chrono_literals;

namespace {

// Collects the received and sent frame events delivered by the bus handlers; waitFor blocks for up
// to 30 s until a predicate, evaluated under the mutex, holds.
struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<RxFrameEvent> received;
    std::vector<TxFrameEvent> sent;

    template <typename Done>
    bool waitFor(Done done)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is checked before the first wait and after each notify, so frames that
        // arrived before waitFor was called still count.
        return changed.wait_for(lock, 30s, [&] { return done(); });
    }
};

// One driver kind per row: the registry keys and interface id, the configuration for initialize,
// the device description the session adopts, how to make a frame arrive, how to recognise that
// frame, and the frame to queue for sending.
struct Kind {
    const char* label;
    uint8_t bus;
    uint8_t device;
    const char* interfaceId;
    Drivers::DeviceConfiguration configuration;
    ConnectedDevice connected;
    // Makes the bus deliver a frame to the interface; nothing for the simulations, whose demo
    // traffic flows by itself.
    std::function<void()> fromBus;
    std::function<bool(const RxFrameEvent&)> isFromBus;
    std::shared_ptr<Drivers::BaseMessage> toSend;
};

Drivers::DeviceConfiguration configuration(const char* name, const char* connection, uint8_t device, int32_t bitrate,
                                           uint8_t protocol, std::map<std::string, std::string> parameters = {})
{
    Drivers::DeviceConfiguration config;
    config.deviceName = name;
    config.connectionType = connection;
    config.deviceType = device;
    config.bitrate = bitrate;
    config.protocol = protocol;
    config.parameters = std::move(parameters);
    return config;
}

// The id doubles as the device name.
ConnectedDevice connectedDevice(const char* id, const char* vendor, QVector<ChannelRef> channels)
{
    ConnectedDevice device;
    device.deviceId = id;
    device.deviceName = id;
    device.vendorKey = vendor;
    device.channels = std::move(channels);
    return device;
}

class AllDriversIntegrationTest : public ::testing::Test {
protected:
    // Runs once before the suite, so the library paths are in the environment before any driver is
    // created.
    static void SetUpTestSuite()
    {
        TestSupport::startLogInTemporaryFolder();
        // The drivers look for their vendor libraries where these name them, as the run script
        // points them at the stand-ins.
        ::setenv("TARVO_PCAN_LIBRARY", TestSupport::PcanStandin::path().c_str(), 1);
        ::setenv("TARVO_PLIN_LIBRARY", TestSupport::PlinStandin::path().c_str(), 1);
        ::setenv("TARVO_NVB_LIBRARY", TestSupport::NvbStandin::path().c_str(), 1);
    }

    // Both handlers append under seen.mutex and then notify, which pairs with Seen::waitFor.
    void SetUp() override
    {
        handler = bus->generateHandlerId();
        txHandler = bus->generateHandlerId();
        ASSERT_TRUE(bus->subscribe<RxFrameEvent>(handler, [this](const RxFrameEvent& event) {
            std::lock_guard<std::mutex> lock(seen.mutex);
            seen.received.push_back(event);
            seen.changed.notify_all();
        }));
        ASSERT_TRUE(bus->subscribe<TxFrameEvent>(txHandler, [this](const TxFrameEvent& event) {
            std::lock_guard<std::mutex> lock(seen.mutex);
            seen.sent.push_back(event);
            seen.changed.notify_all();
        }));
        queue.start();
    }

    void TearDown() override
    {
        session.disconnect();
        queue.stop();
        bus->unsubscribe(handler);
        bus->unsubscribe(txHandler);
    }

    // Declared first so they are destroyed last, after the session, queue and hub.
    TestSupport::PcanStandin pcan;
    TestSupport::PlinStandin plin;
    TestSupport::NvbStandin nvb;
    std::shared_ptr<Infrastructure::Events::EventBus> bus = std::make_shared<Infrastructure::Events::EventBus>();
    std::shared_ptr<HardwareHub> hub = std::make_shared<HardwareHub>(bus);
    // Every frame the queue takes goes out through hub->transmit; the second callable does
    // nothing.
    TransmitQueue queue{[this](const std::shared_ptr<Drivers::BaseMessage>& frame) { return hub->transmit(frame); },
                        [] {}, 1024};
    // The session holds a pointer to queue, so queue is declared above it and outlives it.
    HardwareSession session{hub, &queue};
    Seen seen;
    std::string handler;
    std::string txHandler;
};

} // namespace

TEST_F(AllDriversIntegrationTest, EveryKindReceivesAndSends)
{
    // The LIN responder answers header 0x21 with two bytes, which is what the PEAK LIN row's
    // isFromBus checks: id 0x21 and size 2.
    plin.setResponder(0x21, {0x11, 0x22});
    auto linPublish = std::make_shared<Drivers::LINMessage>(0x10, 0, std::vector<uint8_t>{1, 2});
    const Kind kinds[] = {
        {"PEAK CAN",
         HardwareFactory::kBusCan,
         Drivers::DeviceKind::Peak,
         "peak_can_1",
         configuration("PEAK-USB CAN", "USB", 0, 500000, 0, {{"device_id", "PCAN_USB_1"}}),
         connectedDevice("PCAN_USB_1", "PEAK", {ChannelRef{"CAN", 1}}),
         [this] { pcan.inject(TestSupport::PcanStandin::usb(1), 0x123, 0, {1, 2, 3}); },
         [](const RxFrameEvent& e) { return e.bus == "CAN" && e.message->id == 0x123 && !e.message->isTx; },
         std::make_shared<Drivers::CANMessage>(0x321, 0, std::vector<uint8_t>{4, 5}, false)},
        {"PEAK LIN",
         HardwareFactory::kBusLin,
         Drivers::DeviceKind::Peak,
         "peak_lin_1",
         configuration("PEAK PLIN-USB", "USB", 0, 19200, 5, {{"device_id", "PLIN-USB-1"}, {"lin_channels", "0:m:19200"}}),
         connectedDevice("PLIN-USB-1", "PEAK", {ChannelRef{"LIN", 1}}),
         [this] { plin.header(0x21); },
         [](const RxFrameEvent& e) { return e.bus == "LIN" && e.message->id == 0x21 && e.message->data.size() == 2; },
         linPublish},
        {"maker's interface",
         HardwareFactory::kBusCan,
         Drivers::DeviceKind::TarvoAdapter,
         "nvb_1",
         configuration("MZR-NVB", "CAN", 6, 500000, 0,
                       {{"device_id", "NVB-1"}, {"channels", "0,1"}, {"can_channels", "0:500000,1:500000"}}),
         connectedDevice("NVB-1", "TARVO", {ChannelRef{"CAN", 1}, ChannelRef{"CAN", 2}}),
         [this] { nvb.injectCan(1, TestSupport::NvbStandin::canFrame(0x123, 0, {1, 2, 3})); },
         [](const RxFrameEvent& e) { return e.bus == "CAN" && e.message->id == 0x123 && !e.message->isTx; },
         std::make_shared<Drivers::CANMessage>(0x321, 0, std::vector<uint8_t>{4, 5}, false)},
        {"LIN simulation",
         HardwareFactory::kBusLin,
         Drivers::DeviceKind::Simulation,
         "sim_lin_1",
         configuration("Simulation LIN", "LIN-SIM", 5, 19200, 5),
         connectedDevice("SIM-LIN", "SIM", {ChannelRef{"LIN", 1}}),
         [] {},
         [](const RxFrameEvent& e) { return e.bus == "LIN" && !e.message->isTx; },
         std::make_shared<Drivers::LINMessage>(0x10, 0, std::vector<uint8_t>{1, 2})},
        {"CAN simulation",
         HardwareFactory::kBusCan,
         Drivers::DeviceKind::Simulation,
         "sim_can_1",
         configuration("Simulation CAN", "CAN-SIM", 5, 500000, 0),
         connectedDevice("SIM-CAN", "SIM", {ChannelRef{"CAN", 1}}),
         [] {},
         [](const RxFrameEvent& e) { return e.bus == "CAN" && !e.message->isTx; },
         std::make_shared<Drivers::CANMessage>(0x321, 0, std::vector<uint8_t>{4, 5}, false)},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.label);
        // Each kind is created by bus and device key, then initialised and connected before the
        // session adopts it; any failure stops the test and shows the driver's last error.
        auto driver = HardwareFactory::getInstance()->createDriver(kind.bus, kind.device, kind.interfaceId);
        ASSERT_NE(driver, nullptr);
        ASSERT_TRUE(driver->initialize(kind.configuration)) << driver->getLastError();
        ASSERT_TRUE(driver->connect()) << driver->getLastError();
        // The session takes ownership of the driver, and it must report Receiving before the frame
        // checks below can pass.
        ASSERT_EQ(session.adoptDriver(std::move(driver), kind.connected).status, AdoptResult::Status::Receiving);
        ASSERT_TRUE(hub->isConnected());

        kind.fromBus();
        // Scans every frame seen so far; the lists are cleared at the end of each kind, so only
        // this kind's frames are there.
        EXPECT_TRUE(seen.waitFor([&] {
            return std::any_of(seen.received.begin(), seen.received.end(), kind.isFromBus);
        })) << "a frame from the bus arrives as an event";

        queue.push(kind.toSend);
        // The sent event has to carry the very pointer that was queued, not a copy.
        EXPECT_TRUE(seen.waitFor([&] {
            return std::any_of(seen.sent.begin(), seen.sent.end(),
                               [&](const TxFrameEvent& e) { return e.message == kind.toSend; });
        })) << "a frame through the transmit queue is sent and published";

        session.disconnect();
        EXPECT_FALSE(hub->isConnected());
        // Cleared under the lock so the next kind starts with empty lists while the handlers may
        // still be appending.
        std::lock_guard<std::mutex> lock(seen.mutex);
        seen.received.clear();
        seen.sent.clear();
    }
}
