/*
 * Runs a connected simulation driver end to end and checks its periodic and auto-response slots as
 * seen through the message callback and the statistics. Tests first build a driver with initialize
 * and connect, usually through connectedDriver, then install a FrameCollector callback and start
 * reception, which runs the worker that sends slot frames, answers requests and produces demo
 * traffic. Each test waits on the collector for the frames it needs and then inspects a snapshot.
 * The tests depend on this order: slots are refused before connect, and stopReceiving drops every
 * slot.
 */
#include "drivers/can_simulation/CanSimulationDriver.h"
#include "drivers/interface/CANMessage.h"
#include "support/FrameCollector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace Drivers;
using namespace std::chrono_literals;
using Frames = TestSupport::FrameCollector::Frames;
using TestSupport::countFrames;
using TestSupport::FrameCollector;

namespace {

// Uses EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a value;
// a failed step marks the test failed but still returns the driver.
std::unique_ptr<CanSimulationDriver> connectedDriver()
{
    auto driver = std::make_unique<CanSimulationDriver>("sim-slots");
    DeviceConfiguration c;
    c.deviceName = "Simulation CAN";
    EXPECT_TRUE(driver->initialize(c));
    EXPECT_TRUE(driver->connect());
    return driver;
}

// Builds a slot that answers frames with requestId on any payload by sending responseId with the
// two bytes 0x11 0x22 on responseChannel, leaving every other config field at its default.
AutoResponseSlotConfig responder(uint32_t requestId, uint32_t responseId, uint8_t responseChannel)
{
    AutoResponseSlotConfig c;
    c.requestId = requestId;
    c.responseChannel = responseChannel;
    c.response = CANMessage(responseId, 0, {0x11, 0x22}, false);
    return c;
}

} // namespace

TEST(CanSimulationSlotsDriver, SlotOperationsNeedAConnection)
{
    CanSimulationDriver driver("sim-slots");
    const CANMessage frame(0x123, 0, {1}, false);
    // Both counts read as zero until connect, and the tests expect 32 and 16 afterwards.
    EXPECT_EQ(driver.periodicSlotCount(), 0);
    EXPECT_EQ(driver.autoResponseSlotCount(), 0);
    EXPECT_FALSE(driver.setPeriodic(0, frame, 1000, 0));
    EXPECT_FALSE(driver.setAutoResponse(0, responder(0x300, 0x301, 0)));

    DeviceConfiguration c;
    c.deviceName = "Simulation CAN";
    ASSERT_TRUE(driver.initialize(c));
    EXPECT_FALSE(driver.setPeriodic(0, frame, 1000, 0)); // initialised, not connected
    ASSERT_TRUE(driver.connect());
    EXPECT_EQ(driver.periodicSlotCount(), 32);
    EXPECT_EQ(driver.autoResponseSlotCount(), 16);
    // Slot 31 with a 60 s period is the largest slot number and the longest period that are still
    // accepted; slot 32 is one past the end.
    EXPECT_TRUE(driver.setPeriodic(31, frame, 60000000, 0));
    EXPECT_FALSE(driver.setPeriodic(32, frame, 1000, 0));
    EXPECT_TRUE(driver.setAutoResponse(15, responder(0x300, 0x301, 0)));
    EXPECT_FALSE(driver.setAutoResponse(16, responder(0x300, 0x301, 0)));
    EXPECT_EQ(driver.getLastError(), ""); // refusals leave no text

    // Clearing and reading need no connection; unknown slots read as absent.
    ASSERT_TRUE(driver.disconnect());
    // The preset 5 shows that a refused read leaves the out value alone and that clearPeriodic
    // writes 0 for an empty slot.
    uint32_t sent = 5;
    // The arguments are channel then slot, so this reads slot 31 on channel 0, set above, and the
    // next line asks for channel 1, where nothing was set.
    EXPECT_TRUE(driver.periodicStats(0, 31, &sent)); // never received: the slot stays
    EXPECT_FALSE(driver.periodicStats(1, 31, &sent));
    // Slot 3 was never set, so the update is refused, while clearing it still succeeds.
    EXPECT_FALSE(driver.updatePeriodic(0, 3, {1}));
    EXPECT_TRUE(driver.clearPeriodic(0, 3, &sent));
    EXPECT_EQ(sent, 0u);
    EXPECT_TRUE(driver.clearAutoResponse(3));
    EXPECT_FALSE(driver.autoResponseStats(3, &sent, &sent));
}

// With a 10000 µs period and a repeat count of 3, exactly three frames must reach the callback,
// each one marked as sent.
TEST(CanSimulationSlotsDriver, RepeatCountThreeGivesExactlyThreeFramesWithPlannedTimes)
{
    FrameCollector collector;
    auto driver = connectedDriver();
    driver->setMessageCallback(collector.callback());
    ASSERT_TRUE(driver->startReceiving());

    CANMessage frame(0x6A0, 1, {1, 2, 3}, false);
    // The arguments are slot 3, the frame, a period in microseconds and a repeat count; the
    // frame's channel 1 is the key used later by periodicStats(1, 3, ...).
    ASSERT_TRUE(driver->setPeriodic(3, frame, 10000, 3));
    auto isSlotFrame = [](const BaseMessage& m) { return m.id == 0x6A0; };
    ASSERT_TRUE(collector.waitFor([&](const Frames& f) { return countFrames(f, isSlotFrame) >= 3; }));
    std::this_thread::sleep_for(100ms); // several more passes: nothing more may come

    Frames slotFrames;
    for (const auto& f : collector.snapshot())
        if (isSlotFrame(*f))
            slotFrames.push_back(f);
    ASSERT_EQ(slotFrames.size(), 3u);
    for (size_t i = 0; i < slotFrames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(slotFrames[i]->isTx);
        EXPECT_EQ(slotFrames[i]->channel, 1);
        EXPECT_EQ(slotFrames[i]->data, (std::vector<uint8_t>{1, 2, 3}));
        ASSERT_NE(dynamic_cast<const CANMessage*>(slotFrames[i].get()), nullptr);
        if (i > 0) { // planned times, whatever the pace of the worker
            // A period of 10000 µs gives timestamps 10,000,000 ns apart, so the test expects the
            // planned times rather than the moments the worker ran.
            EXPECT_EQ(slotFrames[i]->timestamp - slotFrames[i - 1]->timestamp, 10000000);
        }
    }
    // The test checks a lower bound because other sent frames could also add to txCount.
    EXPECT_GE(driver->getStatistics().txCount, 3u);

    uint32_t sent = 0;
    EXPECT_TRUE(driver->periodicStats(1, 3, &sent));
    EXPECT_EQ(sent, 3u);
    // The first clear reports the 3 frames and removes the slot; the second finds nothing and
    // writes 0.
    EXPECT_TRUE(driver->clearPeriodic(1, 3, &sent));
    EXPECT_EQ(sent, 3u);
    EXPECT_TRUE(driver->clearPeriodic(1, 3, &sent));
    EXPECT_EQ(sent, 0u);
}

// The device has one clock: the demo traffic, a periodic slot's frames (planned for times a pass
// of the worker reaches later) and the echoes of frames sent from another thread reach the
// callback in time order, or a log of the traffic would go back in time.
TEST(CanSimulationSlotsDriver, FramesOfEverySourceReachTheCallbackInTimeOrder)
{
    FrameCollector collector;
    auto driver = connectedDriver();
    driver->setMessageCallback(collector.callback());
    ASSERT_TRUE(driver->startReceiving());
    // A 1 ms period with no repeat limit keeps slot frames interleaving with the echoes and the
    // demo frames for the whole run.
    ASSERT_TRUE(driver->setPeriodic(0, CANMessage(0x6C0, 0, {1}, false), 1000, 0));
    std::thread sender([&] {
        for (int i = 0; i < 100; ++i) {
            driver->sendMessage(std::make_shared<CANMessage>(0x6C1, 0, std::vector<uint8_t>{2}, false));
            std::this_thread::sleep_for(3ms);
        }
    });
    sender.join();
    // The test waits for all 100 echoes and at least one received demo frame, so all three sources
    // are in the snapshot.
    ASSERT_TRUE(collector.waitFor([](const Frames& f) {
        return countFrames(f, [](const BaseMessage& m) { return m.id == 0x6C1; }) == 100
            && countFrames(f, [](const BaseMessage& m) { return !m.isTx; }) > 0;
    }));
    const Frames frames = collector.snapshot();
    // adjacent_find returns the first pair whose second frame is earlier than the first, or end if
    // every timestamp is non-decreasing.
    const auto back = std::adjacent_find(frames.begin(), frames.end(), [](const auto& a, const auto& b) {
        return b->timestamp < a->timestamp;
    });
    // The streamed message is only evaluated when the expectation fails, so back is dereferenced
    // only when it points at a real out-of-order pair.
    EXPECT_EQ(back, frames.end()) << "frame " << (back - frames.begin()) << " of " << frames.size() << " (0x"
                                  << std::hex << (*back)->id << ") is followed by an earlier one (0x"
                                  << (*std::next(back))->id << ")";
}

TEST(CanSimulationSlotsDriver, ZeroDelayResponsesLeaveInTheRequestsPassInSlotOrder)
{
    FrameCollector collector;
    auto driver = connectedDriver();
    driver->setMessageCallback(collector.callback());
    // Slot 7 is set before slot 2, yet the test expects slot 2's response first, so responses
    // follow slot number, not the order of setting.
    ASSERT_TRUE(driver->setAutoResponse(7, responder(0x300, 0x3B0, 0)));
    ASSERT_TRUE(driver->setAutoResponse(2, responder(0x300, 0x3A0, 1)));
    ASSERT_TRUE(driver->startReceiving());

    auto isRequest = [](const BaseMessage& m) { return m.id == 0x300 && !m.isTx; };
    // A response is recognised as a sent frame with either response id, which keeps it apart from
    // demo traffic that is received.
    auto isResponse = [](const BaseMessage& m) { return m.isTx && (m.id == 0x3A0 || m.id == 0x3B0); };
    // Three requests, and the responses to all of them.
    ASSERT_TRUE(collector.waitFor(
        [&](const Frames& f) { return countFrames(f, isRequest) >= 3 && countFrames(f, isResponse) >= 6; }));
    const Frames frames = collector.snapshot();

    size_t answered = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (!isRequest(*frames[i]))
            continue;
        // Demo frames of one pass share their timestamp; the two responses must come before
        // any frame of a later pass.
        Frames responses;
        // The scan stops after two responses; any received frame seen on the way must carry the
        // request's timestamp, which shows the responses left in the same pass.
        for (size_t j = i + 1; j < frames.size() && responses.size() < 2; ++j) {
            if (!frames[j]->isTx) {
                ASSERT_EQ(frames[j]->timestamp, frames[i]->timestamp) << "response left in a later pass";
                continue;
            }
            if (isResponse(*frames[j]))
                responses.push_back(frames[j]);
        }
        // Stopping here, rather than failing, tolerates a final request whose answers were not yet
        // in the snapshot.
        if (responses.size() < 2)
            break; // the last request's responses may not have been collected yet
        EXPECT_EQ(responses[0]->id, 0x3A0u);
        EXPECT_EQ(responses[0]->channel, 1);
        EXPECT_EQ(responses[1]->id, 0x3B0u);
        EXPECT_EQ(responses[1]->channel, 0);
        EXPECT_EQ(responses[0]->data, (std::vector<uint8_t>{0x11, 0x22}));
        ++answered;
    }
    EXPECT_GE(answered, 3u);

    uint32_t count = 0, latency = 0;
    // Slot 2 answers each request once, so its count is at least the number of requests checked
    // above; both slots answer, so 2 × count responses are expected.
    ASSERT_TRUE(driver->autoResponseStats(2, &count, &latency));
    EXPECT_GE(count, answered);
    // The counters run ahead of the callback by at most the responses in flight.
    ASSERT_TRUE(collector.waitFor([&](const Frames& f) { return countFrames(f, isResponse) >= 2 * count; }));
    // Responses count as sent frames; a frame is counted just after its callback returns.
    for (int i = 0; i < 500 && driver->getStatistics().txCount < 2 * count; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_GE(driver->getStatistics().txCount, 2 * count);
}

// Echoes of frames the application sends must never trigger an auto response, even when their id
// matches a slot's request.
TEST(CanSimulationSlotsDriver, SentFramesAreNotAnswered)
{
    FrameCollector collector;
    auto driver = connectedDriver();
    driver->setMessageCallback(collector.callback());
    ASSERT_TRUE(driver->setAutoResponse(0, responder(0x123, 0x124, 0)));
    ASSERT_TRUE(driver->startReceiving());

    ASSERT_TRUE(driver->sendMessage(std::make_shared<CANMessage>(0x123, 0, std::vector<uint8_t>{1}, false)));
    std::this_thread::sleep_for(120ms); // several passes
    EXPECT_EQ(countFrames(collector.snapshot(), [](const BaseMessage& m) { return m.id == 0x124; }), 0u);
    // The preset 9 proves that autoResponseStats wrote the count; a null latency pointer is
    // accepted.
    uint32_t count = 9;
    ASSERT_TRUE(driver->autoResponseStats(0, &count, nullptr));
    EXPECT_EQ(count, 0u);
}

TEST(CanSimulationSlotsDriver, EndOfReceptionDropsEverySlot)
{
    FrameCollector collector;
    auto driver = connectedDriver();
    driver->setMessageCallback(collector.callback());
    ASSERT_TRUE(driver->startReceiving());
    // Slots are set after reception starts, so stopReceiving must remove slots that were added
    // while the worker was running.
    ASSERT_TRUE(driver->setPeriodic(1, CANMessage(0x6B0, 0, {1}, false), 1000, 0));
    ASSERT_TRUE(driver->setAutoResponse(1, responder(0x100, 0x101, 0)));
    ASSERT_TRUE(collector.waitFor([](const Frames& f) { return !f.empty(); }));

    ASSERT_TRUE(driver->stopReceiving());
    uint32_t sent = 0;
    EXPECT_FALSE(driver->periodicStats(0, 1, &sent));
    EXPECT_FALSE(driver->autoResponseStats(1, &sent, &sent));

    // Receiving again sends nothing of the old set-up.
    const size_t before = collector.snapshot().size();
    ASSERT_TRUE(driver->startReceiving());
    // The wait covers the first demo frame with id 0x100, the request the old slot 1 watched, so a
    // surviving slot would have produced a sent 0x101 frame.
    std::this_thread::sleep_for(450ms); // past the first 0x100 demo frame
    const Frames after = collector.snapshot();
    for (size_t i = before; i < after.size(); ++i)
        EXPECT_FALSE(after[i]->isTx) << std::hex << after[i]->id;
    // New received frames show that reception really restarted.
    EXPECT_GT(after.size(), before);
}

// A callback that throws on every frame must not stop slot frames from being sent or counted; the
// repeat count of 5 bounds the total exactly.
TEST(CanSimulationSlotsDriver, ThrowingCallbackStillCountsSlotFrames)
{
    auto driver = connectedDriver();
    std::atomic<int> calls{0};
    driver->setMessageCallback([&](const std::shared_ptr<BaseMessage>& m) {
        if (m->isTx)
            ++calls;
        throw std::runtime_error("subscriber failed");
    });
    ASSERT_TRUE(driver->startReceiving());
    ASSERT_TRUE(driver->setPeriodic(0, CANMessage(0x6C0, 0, {1, 2}, false), 1000, 5));
    // Polls for up to about 5 s because txCount is updated from the worker thread.
    for (int i = 0; i < 500 && driver->getStatistics().txCount < 5; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(driver->getStatistics().txCount, 5u);
    EXPECT_EQ(calls.load(), 5);
    // calls is declared after driver and is destroyed first, so the callback that refers to it is
    // removed before the driver is torn down.
    driver->setMessageCallback(nullptr);
}
