/*
 * Checks how HardwareSession adopts a driver into a HardwareHub, releases it on disconnect,
 * empties a TransmitQueue and answers hasCanChannel. FakeDriver writes its calls into a shared
 * CallJournal, LogCapture records log lines, and each fixture test counts changed-callback calls
 * in `changes`. Each test builds the session with a hub and an optional queue, installs the
 * callback, calls adoptDriver and then disconnect, checking status, journal, log and change count
 * after each step.
 */
#include "core/hardware/HardwareSession.h"
#include "core/hardware/HardwareHub.h"
#include "core/hardware/TransmitQueue.h"
#include "drivers/interface/FakeDriver.h"
#include "infrastructure/events/EventBus.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

using Core::Hardware::AdoptResult;
using Core::Hardware::ChannelRef;
using Core::Hardware::ConnectedDevice;
using Core::Hardware::HardwareHub;
using Core::Hardware::HardwareSession;
using Level = Infrastructure::Logging::LogLevel;

namespace {

// One CAN and one LIN channel, so hasCanChannel on this device would be true.
ConnectedDevice simulationDevice()
{
    ConnectedDevice device;
    device.deviceId = "SIM-CAN-1";
    device.deviceName = "Simulation CAN";
    device.vendorKey = "SIMULATION";
    device.channels = {ChannelRef{"CAN", 1}, ChannelRef{"LIN", 1}};
    return device;
}

// Only the id is set, so the order in which the queue sends frames can be checked by id alone.
std::shared_ptr<Drivers::BaseMessage> frameWithId(uint32_t id)
{
    auto frame = std::make_shared<Drivers::BaseMessage>();
    frame->id = id;
    return frame;
}

// Each test gets its own bus and hub, and `changes` starts at 0; the journal is shared with every
// FakeDriver the test creates.
class HardwareSessionTest : public ::testing::Test {
protected:
    std::shared_ptr<Infrastructure::Events::EventBus> bus = std::make_shared<Infrastructure::Events::EventBus>();
    std::shared_ptr<HardwareHub> hub = std::make_shared<HardwareHub>(bus);
    std::shared_ptr<TestSupport::CallJournal> journal = std::make_shared<TestSupport::CallJournal>();
    int changes = 0;
};

} // namespace

TEST_F(HardwareSessionTest, RejectsNullDriverAndMissingHub)
{
    // A null queue pointer: this session has no transmit queue to empty.
    HardwareSession session(hub, nullptr);
    session.setChangedCallback([this] { ++changes; });
    TestSupport::LogCapture log;
    // A null driver is refused before anything changes: no callback, no log line and an empty
    // device id.
    const AdoptResult result = session.adoptDriver(nullptr, simulationDevice());
    EXPECT_EQ(result.status, AdoptResult::Status::Rejected);
    EXPECT_FALSE(result.adopted());
    EXPECT_FALSE(session.isConnected());
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(session.device().deviceId.isEmpty());

    // A null hub also refuses; since adoptDriver took the unique_ptr, the refused driver is
    // destroyed inside the call, as the journal shows.
    HardwareSession hubless(nullptr, nullptr);
    hubless.setChangedCallback([this] { ++changes; });
    EXPECT_FALSE(hubless.adoptDriver(std::make_unique<TestSupport::FakeDriver>("d", journal), simulationDevice()).adopted());
    EXPECT_EQ(journal->count("d.destroyed"), 1u) << "a driver nobody takes is destroyed";
    EXPECT_FALSE(hubless.isConnected());
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(HardwareSessionTest, AdoptAndDisconnect)
{
    HardwareSession session(hub, nullptr);
    session.setChangedCallback([this] { ++changes; });
    TestSupport::LogCapture log;
    const AdoptResult result = session.adoptDriver(std::make_unique<TestSupport::FakeDriver>("d", journal), simulationDevice());
    // Receiving means adopted and receiving started, with no driver error text.
    EXPECT_EQ(result.status, AdoptResult::Status::Receiving);
    EXPECT_TRUE(result.driverError.empty());
    EXPECT_TRUE(log.contains(Level::Info, "Driver adopted by HardwareHub, receiving started"));
    EXPECT_TRUE(session.isConnected());
    EXPECT_TRUE(hub->isConnected());
    EXPECT_EQ(session.device().deviceId, "SIM-CAN-1");
    // A single successful adoption fires the changed callback exactly once.
    EXPECT_EQ(changes, 1);

    // disconnect clears the device info, calls the driver's disconnect once, destroys it, logs
    // once and fires the callback.
    session.disconnect();
    EXPECT_FALSE(session.isConnected());
    EXPECT_TRUE(session.device().deviceId.isEmpty());
    EXPECT_TRUE(session.device().channels.isEmpty());
    EXPECT_EQ(journal->count("d.disconnect"), 1u);
    EXPECT_EQ(journal->count("d.destroyed"), 1u);
    EXPECT_EQ(log.count("Hardware disconnected"), 1u);
    EXPECT_EQ(changes, 2);

    // A second disconnect is silent.
    session.disconnect();
    EXPECT_EQ(log.count("Hardware disconnected"), 1u);
    EXPECT_EQ(changes, 2);
}

TEST_F(HardwareSessionTest, ReceptionFailureIsReportedButDriverStaysAdopted)
{
    HardwareSession session(hub, nullptr);
    session.setChangedCallback([this] { ++changes; });
    auto driver = std::make_unique<TestSupport::FakeDriver>("d", journal);
    // startSucceeds false makes startReceiving fail, and lastError is the text the result must
    // carry.
    driver->startSucceeds = false;
    driver->lastError = "Channel busy";
    TestSupport::LogCapture log;
    const AdoptResult result = session.adoptDriver(std::move(driver), simulationDevice());
    // Reception failing still leaves the driver adopted: the session reports connected and the
    // driver is not destroyed.
    EXPECT_EQ(result.status, AdoptResult::Status::ReceptionFailed);
    EXPECT_TRUE(result.adopted());
    EXPECT_FALSE(result.receiving());
    EXPECT_EQ(result.driverError, "Channel busy");
    EXPECT_TRUE(log.contains(Level::Info, "HardwareHub adopted driver but startReceiving failed"));
    EXPECT_TRUE(session.isConnected());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(journal->count("d.destroyed"), 0u);

    // A driver that never received is still disconnected and destroyed by the session.
    session.disconnect();
    EXPECT_EQ(journal->count("d.disconnect"), 1u);
    EXPECT_EQ(journal->count("d.destroyed"), 1u);
}

TEST_F(HardwareSessionTest, DisconnectEmptiesTransmitQueue)
{
    std::mutex mutex;
    std::condition_variable sentCondition;
    std::vector<uint32_t> sent;
    // The send function records each id under the mutex and wakes the waiting test thread;
    // returning true reports the send as done.
    TransmitQueue queue(
        [&](const std::shared_ptr<Drivers::BaseMessage>& frame) {
            std::lock_guard<std::mutex> lock(mutex);
            sent.push_back(frame->id);
            sentCondition.notify_all();
            return true;
        },
        [] {}, 16);
    // The session gets the queue so that its disconnect can empty it.
    HardwareSession session(hub, &queue);
    ASSERT_TRUE(session.adoptDriver(std::make_unique<TestSupport::FakeDriver>("d", journal), simulationDevice()).adopted());

    // Frames wait while the worker has not started; a disconnect must drop them.
    for (uint32_t id = 1; id <= 3; ++id)
        queue.push(frameWithId(id));
    // Frames 1 to 3 are still queued because start has not been called, so disconnect removes
    // them.
    session.disconnect();
    queue.push(frameWithId(99));
    queue.start();
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Waits at most 10 s; only 99 may arrive, proving the frames queued before disconnect were
        // never sent while later pushes still go out.
        ASSERT_TRUE(sentCondition.wait_for(lock, std::chrono::seconds(10), [&] { return !sent.empty(); }));
        EXPECT_EQ(sent, std::vector<uint32_t>{99});
    }
    queue.stop();
    // Frames removed by disconnect do not count as dropped.
    EXPECT_EQ(queue.droppedCount(), 0u);

    // Also when nothing is connected the queue is emptied (and the hub released) silently.
    HardwareSession idle(hub, &queue);
    idle.disconnect();
}

TEST(HardwareSessionChannels, HasCanChannel)
{
    struct Case {
        QVector<ChannelRef> channels;
        bool expected;
    };
    // The last case shows the bus name match is case-sensitive: "can" is not "CAN".
    const Case cases[] = {
        {{}, false},
        {{ChannelRef{"LIN", 1}, ChannelRef{"LIN", 2}}, false},
        {{ChannelRef{"LIN", 1}, ChannelRef{"CAN", 2}}, true},
        {{ChannelRef{"CAN", 1}}, true},
        {{ChannelRef{"can", 1}}, false},
    };
    // hasCanChannel reads only the device info, so no hub is needed, and each setDeviceInfo
    // replaces the previous case's channels.
    HardwareSession session(nullptr, nullptr);
    for (const auto& c : cases) {
        ConnectedDevice device;
        device.channels = c.channels;
        session.setDeviceInfo(device);
        EXPECT_EQ(session.hasCanChannel(), c.expected);
    }
}
