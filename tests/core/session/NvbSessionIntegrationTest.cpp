// The maker's interface end to end: registry, driver, stand-in library, session, hub, event
// bus and transmit queue, with frames coming from the library's own threads.

#include "core/hardware/FrameEvents.h"
#include "core/hardware/HardwareHub.h"
#include "core/hardware/HardwareSession.h"
#include "core/hardware/TransmitQueue.h"
#include "drivers/interface/CANMessage.h"
#include "drivers/interface/LINMessage.h"
#include "drivers/nvb/TarvoNvbDriver.h"
#include "drivers/registry/HardwareFactory.h"
#include "infrastructure/events/EventBus.h"
#include "support/LogCapture.h"
#include "support/NvbStandin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

using Core::Hardware::AdoptResult;
using Core::Hardware::ChannelRef;
using Core::Hardware::ConnectedDevice;
using Core::Hardware::HardwareHub;
using Core::Hardware::HardwareSession;
using Core::Hardware::RxFrameEvent;
using namespace std::chrono_literals;

namespace {

// What a subscriber of received frames sees, checked as it arrives: burst frames carry their
// channel's running number, so a gap or a swap shows at once.
struct Subscriber {
    // Guards every field below; onFrame runs on the bus's delivering threads while the test thread
    // reads under the same lock.
    std::mutex mutex;
    std::condition_variable changed;
    // Expected next running number per channel index 0 and 1.
    uint64_t nextNumber[2] = {0, 0};
    uint64_t burstFrames[2] = {0, 0};
    uint64_t outOfOrder = 0;
    std::vector<int64_t> echoTimes; // transmit echoes of the periodic frame
    std::vector<std::shared_ptr<Drivers::LINMessage>> lin;
    uint64_t total = 0;

    // Every frame counts in total; LIN frames are kept, received 0x100 frames on channels 0 and 1
    // are checked for sequence, and transmit echoes of 0x555 keep their time stamp. Others, such
    // as the 0x321 frames, only raise total.
    void onFrame(const RxFrameEvent& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++total;
        const auto& frame = *event.message;
        if (event.bus == "LIN") {
            // dynamic_pointer_cast gives null for a non-LIN message; the LIN test asserts each
            // stored frame is non-null.
            lin.push_back(std::dynamic_pointer_cast<Drivers::LINMessage>(event.message));
        } else if (frame.id == 0x100 && !frame.isTx && event.channel < 2) {
            uint64_t number = 0;
            // Up to 8 payload bytes are copied into a zeroed 64-bit value in host byte order, so a
            // shorter payload leaves the upper bytes zero.
            std::memcpy(&number, frame.data.data(), std::min<size_t>(frame.data.size(), 8));
            // Example: after number 3, nextNumber is 4; a frame numbered 6 counts one out-of-order
            // and resets the expectation to 7, so one gap is counted once.
            if (number != nextNumber[event.channel])
                ++outOfOrder;
            nextNumber[event.channel] = number + 1;
            ++burstFrames[event.channel];
        } else if (frame.id == 0x555 && frame.isTx) {
            echoTimes.push_back(frame.timestamp);
        }
        // Wakes waitFor after every frame so its predicate is re-checked.
        changed.notify_all();
    }

    // The predicate runs under the mutex; returns false when the limit, 60 s by default, passes
    // first.
    template <typename Done>
    bool waitFor(Done done, std::chrono::milliseconds limit = 60s)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [&] { return done(); });
    }
};

class NvbSessionIntegrationTest : public ::testing::Test {
protected:
    // Logging is started before the driver registration, subscription and queue worker, so their
    // lines land in a temporary folder.
    void SetUp() override
    {
        TestSupport::startLogInTemporaryFolder();
        // The built-in registrations are not this test's subject: it registers the driver kind
        // itself, pointing at the stand-in library.
        ASSERT_TRUE(HardwareFactory::getInstance()->registerDriver(
            HardwareFactory::kBusCan, Drivers::DeviceKind::TarvoAdapter, [](const std::string& id) {
                // Each created driver is pointed at the library file NvbStandin provides.
                return std::make_unique<Drivers::TarvoNvbDriver>(id, TestSupport::NvbStandin::path());
            }));
        // The handler id is kept so TearDown can unsubscribe the same subscription.
        handler = bus->generateHandlerId();
        bus->subscribe<RxFrameEvent>(handler, [this](const RxFrameEvent& event) { subscriber.onFrame(event); });
        queue.start();
    }

    // The session is disconnected first so the driver stops delivering and transmitting before the
    // queue stops and the subscriber is removed.
    void TearDown() override
    {
        session.disconnect();
        queue.stop();
        bus->unsubscribe(handler);
    }

    // A driver from the registry, opened as the hardware page opens it, adopted by the session.
    void connect()
    {
        // The registry must hand out a driver for the kind registered in SetUp; a null result
        // stops the test.
        auto driver = HardwareFactory::getInstance()->createDriver(HardwareFactory::kBusCan,
                                                                   Drivers::DeviceKind::TarvoAdapter, "nvb_integration");
        ASSERT_NE(driver, nullptr);
        Drivers::DeviceConfiguration config;
        config.deviceName = "MZR-NVB";
        config.connectionType = "CAN";
        config.deviceType = Drivers::DeviceKind::TarvoAdapter;
        // The LIN channel's 19200 is the rate LinScheduleRunsAsMaster expects on every LIN frame.
        config.parameters = {{"device_id", "NVB-1"},
                             {"channel", "0"},
                             {"channels", "0,1"},
                             {"can_channels", "0:500000,1:500000"},
                             {"lin_channels", "0:m:19200"}};
        ASSERT_TRUE(driver->initialize(config));
        // The driver's last error text is printed if connect fails.
        ASSERT_TRUE(driver->connect()) << driver->getLastError();
        ConnectedDevice device;
        device.deviceId = "NVB-1";
        device.deviceName = "MZR-NVB";
        device.vendorKey = "TARVO";
        device.channels = {ChannelRef{"CAN", 1}, ChannelRef{"CAN", 2}, ChannelRef{"LIN", 1}};
        // Only full success counts: a ReceptionFailed adoption stops the test here.
        ASSERT_EQ(session.adoptDriver(std::move(driver), device).status, AdoptResult::Status::Receiving);
    }

    // Members are built in this order and destroyed in reverse: the queue's send lambda and the
    // session use the hub, and the session holds the queue's address, so both are declared after
    // what they use.
    TestSupport::NvbStandin standin;
    std::shared_ptr<Infrastructure::Events::EventBus> bus = std::make_shared<Infrastructure::Events::EventBus>();
    std::shared_ptr<HardwareHub> hub = std::make_shared<HardwareHub>(bus);
    // Every queued frame goes out through the hub, which sends it with the adopted driver.
    TransmitQueue queue{[this](const std::shared_ptr<Drivers::BaseMessage>& frame) { return hub->transmit(frame); },
                        [] {}, 1024};
    HardwareSession session{hub, &queue};
    Subscriber subscriber;
    std::string handler;
};

} // namespace

// Two channels of 50000 numbered frames each arrive from the library's own threads at the same
// time.
TEST_F(NvbSessionIntegrationTest, EveryFrameFromTheLibraryThreadsArrivesInOrder)
{
    connect();
    constexpr uint32_t kPerChannel = 50000;
    // burstCan returning 0 is taken as success.
    ASSERT_EQ(standin.burstCan(1, kPerChannel, 0x100), 0u);
    ASSERT_EQ(standin.burstCan(2, kPerChannel, 0x100), 0u);
    // The wait uses the sum, then each channel is checked exactly, so a missing frame on one
    // channel and an extra on the other still fails.
    ASSERT_TRUE(subscriber.waitFor([&] {
        return subscriber.burstFrames[0] + subscriber.burstFrames[1] >= 2 * kPerChannel;
    }));
    EXPECT_EQ(hub->droppedFrameCount(), 0u);
    std::lock_guard<std::mutex> lock(subscriber.mutex);
    EXPECT_EQ(subscriber.burstFrames[0], kPerChannel);
    EXPECT_EQ(subscriber.burstFrames[1], kPerChannel);
    EXPECT_EQ(subscriber.outOfOrder, 0u);
}

TEST_F(NvbSessionIntegrationTest, SentFramesAndDevicePeriodicFramesComeBackAsEchoes)
{
    connect();
    // A frame through the transmit queue reaches the other channel.
    queue.push(std::make_shared<Drivers::CANMessage>(0x321, 0, std::vector<uint8_t>{1, 2, 3}, false));
    ASSERT_TRUE(subscriber.waitFor([&] { return subscriber.total >= 2; }));

    ASSERT_EQ(hub->periodicSlotCount(), 16);
    const Drivers::CANMessage periodic(0x555, 0, {0xAB}, false);
    constexpr uint32_t kPeriodUs = 20000;
    // Period 20000 µs; the last argument matches the ten echoes awaited and the sent count
    // clearPeriodic reports.
    ASSERT_TRUE(hub->setPeriodic(0, periodic, kPeriodUs, 10));
    ASSERT_TRUE(subscriber.waitFor([&] { return subscriber.echoTimes.size() >= 10; }));
    uint32_t sent = 0;
    ASSERT_TRUE(hub->clearPeriodic(0, 0, &sent));
    EXPECT_EQ(sent, 10u);

    std::lock_guard<std::mutex> lock(subscriber.mutex);
    ASSERT_EQ(subscriber.echoTimes.size(), 10u);
    // Device time stamps of the echoes keep the period; a loaded machine may hold the device's
    // clock thread up now and then, so the bounds are generous.
    for (size_t i = 1; i < subscriber.echoTimes.size(); ++i) {
        // Time stamps are in nanoseconds, divided by 1000 to get µs; each gap must be positive and
        // below 50 periods, 1000000 µs.
        const int64_t gapUs = (subscriber.echoTimes[i] - subscriber.echoTimes[i - 1]) / 1000;
        EXPECT_GT(gapUs, 0);
        EXPECT_LT(gapUs, 50 * static_cast<int64_t>(kPeriodUs));
    }
    // Ten echoes give nine gaps; the mean must lie between 10000 and 100000 µs.
    const int64_t meanUs = (subscriber.echoTimes.back() - subscriber.echoTimes.front()) / 1000 / 9;
    EXPECT_GE(meanUs, kPeriodUs / 2);
    EXPECT_LT(meanUs, kPeriodUs * 5);
}

TEST_F(NvbSessionIntegrationTest, LinScheduleRunsAsMaster)
{
    connect();
    ASSERT_TRUE(hub->deviceRunsLinSchedule());
    // The library answers header 0x21 with the bytes 0x11 0x22.
    standin.setLinSlaveResponse(17, 0x21, {0x11, 0x22});
    Drivers::LinScheduleEntry command;
    command.id = 0x10;
    command.masterPublishes = true;
    command.length = 2;
    command.slotTimeUs = 10000;
    // The status entry keeps the command's length and slot time but is answered by the slave
    // rather than published.
    Drivers::LinScheduleEntry status = command;
    status.id = 0x21;
    status.masterPublishes = false;
    // The master's data for 0x10 must be set before the schedule runs, since the even-numbered
    // frames expect it.
    ASSERT_TRUE(hub->setLinPublisher(0, 0x10, {0x01, 0x02}));
    ASSERT_TRUE(hub->setLinSchedule(0, {command, status}));
    ASSERT_TRUE(hub->startLinSchedule(0));
    // Frames alternate with the table: even ones are 0x10 sent by the master, odd ones 0x21
    // received from the slave.
    ASSERT_TRUE(subscriber.waitFor([&] { return subscriber.lin.size() >= 10; }));
    ASSERT_TRUE(hub->stopLinSchedule(0));
    Drivers::LinScheduleStats stats;
    ASSERT_TRUE(hub->linScheduleStats(0, 255, stats));
    EXPECT_GE(stats.headersSent, 10u);
    // No missing responses, as the slave response was set before starting.
    EXPECT_EQ(stats.noResponseCount, 0u);

    std::lock_guard<std::mutex> lock(subscriber.mutex);
    for (size_t i = 0; i < 10; ++i) {
        const auto& frame = subscriber.lin[i];
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->id, i % 2 == 0 ? 0x10u : 0x21u) << "the table's order";
        const std::vector<uint8_t> expected = i % 2 == 0 ? std::vector<uint8_t>{0x01, 0x02} : std::vector<uint8_t>{0x11, 0x22};
        EXPECT_EQ(frame->data, expected);
        EXPECT_EQ(frame->isTx, i % 2 == 0);
        EXPECT_TRUE(frame->checksumValid);
        EXPECT_EQ(frame->baudRate, 19200u);
    }
}

TEST_F(NvbSessionIntegrationTest, DisconnectWhileTrafficFlows)
{
    // Three rounds reuse the same session, showing it can adopt a new driver after each
    // disconnect.
    for (int round = 0; round < 3; ++round) {
        standin.reset();
        connect();
        // Half a million frames per channel keep both library threads busy well past the
        // disconnect.
        standin.burstCan(1, 500000, 0x100);
        standin.burstCan(2, 500000, 0x100);
        ASSERT_TRUE(hub->setPeriodic(0, Drivers::CANMessage(0x555, 0, {1}, false), 1000, 0));
        queue.push(std::make_shared<Drivers::CANMessage>(0x321, 1, std::vector<uint8_t>{1}, false));
        // More than 1000 frames means traffic is flowing when disconnect is called.
        ASSERT_TRUE(subscriber.waitFor([&] { return subscriber.total > 1000; }));
        // Releases the driver while both library threads are delivering.
        session.disconnect();
        uint64_t seen = 0;
        {
            std::lock_guard<std::mutex> lock(subscriber.mutex);
            // The count is taken right after disconnect returns, before the library has settled.
            seen = subscriber.total;
        }
        // Once the library is idle and 20 ms have passed, the count must not have moved.
        ASSERT_TRUE(standin.waitIdle());
        std::this_thread::sleep_for(20ms);
        std::lock_guard<std::mutex> lock(subscriber.mutex);
        EXPECT_EQ(subscriber.total, seen) << "nothing is published once the driver is released";
        EXPECT_EQ(subscriber.outOfOrder, 0u);
        // Counters are reset so the next round again expects running numbers from 0.
        subscriber.total = 0;
        subscriber.burstFrames[0] = subscriber.burstFrames[1] = 0;
        subscriber.nextNumber[0] = subscriber.nextNumber[1] = 0;
    }
}
