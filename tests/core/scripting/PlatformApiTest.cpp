/*
 * Exercises PlatformApi's channel text parsing, its send path through a worker queue to the
 * driver, its bounded history of frames received from the event bus, and its named values and log
 * lines. The fixture connects a HoldingDriver to a HardwareHub that shares one EventBus with each
 * PlatformApi. Frames a test sends come back through driver->sends. Frames a test publishes as
 * RxFrameEvent reach the history. Tests that hold the driver's send keep the worker stuck on one
 * frame, which lets them fill the queue or destroy the object while frames still wait.
 */
#include "core/hardware/FrameEvents.h"
#include "core/hardware/HardwareHub.h"
#include "core/scripting/PlatformApi.h"
#include "drivers/interface/CANMessage.h"
#include "drivers/interface/FakeDriver.h"
#include "drivers/interface/LINMessage.h"
#include "infrastructure/events/EventBus.h"
#include "support/LogCapture.h"
#include "support/SendRecorder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

using Core::Scripting::PlatformApi;
using Core::Scripting::ReceivedFrame;
using Infrastructure::Events::EventBus;
using Level = Infrastructure::Logging::LogLevel;

namespace {

// A driver that records what it sends and can hold the sending thread inside one send.
class HoldingDriver : public TestSupport::FakeDriver {
public:
    // Every frame the worker hands over ends up here. Tests read sentFrames in send order and use
    // holdId, waitUntilHolding and release to stop the sending thread on one frame.
    TestSupport::SendRecorder sends;

    // Holding a frame can only happen inside record, since nothing else runs here. Always
    // returning true means any frame missing from sends was dropped before the driver, not refused
    // by it.
    bool sendMessage(const std::shared_ptr<Drivers::BaseMessage>& frame) override
    {
        sends.record(frame);
        return true;
    }
};

class PlatformApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hub takes ownership of the driver. The raw pointer stays valid while the hub holds
        // it, which lasts the whole test because hub is a fixture member.
        auto owned = std::make_unique<HoldingDriver>();
        driver = owned.get();
        ASSERT_TRUE(hub->connect(std::move(owned)));
    }
    void TearDown() override
    {
        // A held send must not keep the worker from ending.
        driver->sends.release();
    }

    // Publishes a classic CAN frame on the event bus as if a driver had received it; every
    // PlatformApi alive at that moment records it. The bus text travels apart from the frame, so a
    // test can label a CAN frame as LIN, as the history test does with 0x12.
    std::shared_ptr<Drivers::BaseMessage> received(const std::string& bus, uint8_t channel, uint32_t id,
                                                   std::vector<uint8_t> data = {}, bool extended = false,
                                                   bool remote = false)
    {
        auto frame = std::make_shared<Drivers::CANMessage>(id, channel, data, false);
        frame->isExtended = extended;
        frame->isRemote = remote;
        bus_->publish(Core::Hardware::RxFrameEvent(bus, channel, frame));
        return frame;
    }

    // Declared before hub, because members are built in declaration order and the hub is built
    // from this bus.
    std::shared_ptr<EventBus> bus_ = std::make_shared<EventBus>();
    std::shared_ptr<Core::Hardware::HardwareHub> hub = std::make_shared<Core::Hardware::HardwareHub>(bus_);
    HoldingDriver* driver = nullptr;
};

// Reduces frames to their identifiers in the order given, so history order can be compared as one
// list.
std::vector<uint32_t> ids(const std::vector<ReceivedFrame>& frames)
{
    std::vector<uint32_t> out;
    for (const ReceivedFrame& f : frames)
        out.push_back(f.id);
    return out;
}

} // namespace

// A valid text keeps its letters as bus, case unchanged, and takes the number minus one as index.
// "CANFD12" gives bus "CANFD" and index 11, and "CAN01" gives index 0. "CAN0" fails because it
// would need index -1.
TEST(PlatformApiChannelText, ReadsLettersThenANumberFromOneTo256)
{
    struct Case {
        const char* text;
        bool valid;
        const char* bus;
        int index;
    };
    const Case cases[] = {
        {"CAN1", true, "CAN", 0},
        {"LIN2", true, "LIN", 1},
        {"can3", true, "can", 2},
        {"CAN01", true, "CAN", 0},
        {"CANFD12", true, "CANFD", 11},
        {"CAN256", true, "CAN", 255},
        // Beyond 256 an 8-bit index would wrap onto another channel.
        {"CAN257", false, "", 0},
        {"CAN512", false, "", 0},
        {"CAN99999999999999999999999", false, "", 0},
        {"CAN0", false, "", 0},
        {"CAN", false, "", 0},
        {"1", false, "", 0},
        {"CAN 1", false, "", 0},
        {"CAN1x", false, "", 0},
        {"CAN-1", false, "", 0},
        {"ÄN1", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        const auto parsed = PlatformApi::parseChannelId(c.text);
        // ASSERT stops a case that should parse but does not, before parsed is dereferenced below.
        ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(parsed->bus, c.bus) << c.text;
            EXPECT_EQ(parsed->index, c.index) << c.text;
        }
    }
}

// Every case is queued in order, and the worker sends in queue order, so sent[i] answers cases[i].
TEST_F(PlatformApiTest, BuildsTheFrameTheChannelTextAndArgumentsAskFor)
{
    struct Case {
        const char* channel;
        uint32_t id;
        std::vector<uint8_t> data;
        std::optional<uint8_t> length; // set: send with this length; unset: sendFrame
        bool extendedArgument;
        uint8_t type;
        uint8_t channelIndex;
        bool extended;
        std::vector<uint8_t> sentData;
    };
    // With a length, {1, 2, 3, 4} cut to 2 sends {1, 2}. Length 8 over two bytes sends just those
    // two, with no padding. Length 0 sends no data at all.
    const Case cases[] = {
        {"CAN1", 0x123, {1, 2}, std::nullopt, false, Drivers::FrameType::Can20A, 0, false, {1, 2}},
        {"CAN1", 0x123, {1, 2}, std::nullopt, true, Drivers::FrameType::Can20A, 0, true, {1, 2}},
        // LIN ignores the extended argument; only the exact letters "LIN" select LIN.
        {"LIN2", 0x21, {9}, std::nullopt, true, Drivers::FrameType::Lin, 1, false, {9}},
        {"lin1", 0x21, {9}, std::nullopt, false, Drivers::FrameType::Can20A, 0, false, {9}},
        // send picks the extended form above 0x7FF and cuts the data to the length.
        {"CAN2", 0x7FF, {1}, 1, false, Drivers::FrameType::Can20A, 1, false, {1}},
        {"CAN2", 0x800, {1}, 1, false, Drivers::FrameType::Can20A, 1, true, {1}},
        {"CAN1", 0x10, {1, 2, 3, 4}, 2, false, Drivers::FrameType::Can20A, 0, false, {1, 2}},
        {"CAN1", 0x10, {1, 2}, 8, false, Drivers::FrameType::Can20A, 0, false, {1, 2}},
        {"CAN1", 0x10, {1, 2}, 0, false, Drivers::FrameType::Can20A, 0, false, {}},
        {"CAN1", 0x10, {1, 2, 3, 4, 5, 6, 7, 8}, std::nullopt, false, Drivers::FrameType::Can20A, 0, false,
         {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    // The third argument is the history capacity; it plays no part in sending.
    PlatformApi api(hub, bus_, 16);
    for (const Case& c : cases) {
        const bool queued =
            c.length ? api.send(c.channel, c.id, c.data, *c.length) : api.sendFrame(c.channel, c.id, c.data, c.extendedArgument);
        EXPECT_TRUE(queued) << c.channel;
    }
    // Sending happens on the worker thread, not inside send or sendFrame, so every case must reach
    // the driver before sent is read.
    ASSERT_TRUE(driver->sends.waitForSent(std::size(cases)));
    const auto sent = driver->sends.sentFrames();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::to_string(i) + " " + c.channel);
        EXPECT_EQ(sent[i]->id, c.id);
        EXPECT_EQ(sent[i]->type, c.type);
        EXPECT_EQ(sent[i]->channel, c.channelIndex);
        EXPECT_EQ(sent[i]->isExtended, c.extended);
        EXPECT_EQ(sent[i]->data, c.sentData);
        // Type and class must agree: LIN frames arrive as LINMessage, all others as classic CAN,
        // never FD.
        if (c.type == Drivers::FrameType::Lin) {
            EXPECT_NE(dynamic_cast<Drivers::LINMessage*>(sent[i].get()), nullptr);
        } else {
            auto* can = dynamic_cast<Drivers::CANMessage*>(sent[i].get());
            ASSERT_NE(can, nullptr);
            EXPECT_FALSE(can->isFD);
        }
    }
}

TEST_F(PlatformApiTest, RefusesWhatCannotBeSentAndSaysWhy)
{
    struct Case {
        const char* channel;
        size_t dataBytes;
        const char* warning;
    };
    // The warning quotes the channel text exactly as given, even when it is empty.
    const Case cases[] = {
        {"CAN0", 1, "PlatformApi::sendFrame 非法 channelId: CAN0"},
        {"CAN", 1, "PlatformApi::sendFrame 非法 channelId: CAN"},
        {"", 1, "PlatformApi::sendFrame 非法 channelId: "},
        {"CAN257", 1, "PlatformApi::sendFrame 非法 channelId: CAN257"},
        // A classic CAN or LIN frame carries at most 8 bytes: more would reach the driver as a
        // frame no bus can carry.
        {"CAN1", 9, "PlatformApi::sendFrame 9 data bytes do not fit one frame on CAN1"},
        {"LIN1", 64, "PlatformApi::sendFrame 64 data bytes do not fit one frame on LIN1"},
    };
    PlatformApi api(hub, bus_, 16);
    for (const Case& c : cases) {
        // A fresh capture for each case checks that every refusal logs exactly one warning.
        TestSupport::LogCapture log;
        EXPECT_FALSE(api.sendFrame(c.channel, 0x100, std::vector<uint8_t>(c.dataBytes, 0xAA), false)) << c.channel;
        EXPECT_EQ(log.texts(Level::Warning), std::vector<std::string>{c.warning});
    }
    // Twelve bytes cut to a length of 12 are still twelve, so the 8-byte limit refuses this too.
    EXPECT_FALSE(api.send("CAN1", 0x100, std::vector<uint8_t>(12, 0xAA), 12));

    // Without a hub nothing is queued and nothing is said.
    PlatformApi hubless(nullptr, bus_, 16);
    TestSupport::LogCapture log;
    EXPECT_FALSE(hubless.sendFrame("CAN1", 0x100, {1}, false));
    // Even the unreadable CAN0 logs nothing here, while with a hub it warns, so the missing hub is
    // checked first.
    EXPECT_FALSE(hubless.sendFrame("CAN0", 0x100, {1}, false));
    EXPECT_TRUE(log.texts(Level::Warning).empty());

    // A good frame after the refusals is the only one that went out.
    EXPECT_TRUE(api.sendFrame("CAN1", 0x101, {1}, false));
    ASSERT_TRUE(driver->sends.waitForSent(1));
    // The pause gives any wrongly queued refusal time to reach the driver before the count is
    // taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(driver->sends.sentFrames().size(), 1u);
    EXPECT_EQ(driver->sends.sentFrames()[0]->id, 0x101u);
}

TEST_F(PlatformApiTest, FullQueueDropsTheOldestWaitingFrameAndStillAccepts)
{
    // Frame 0 is held inside the driver, so the worker stays busy and every later frame waits in
    // the queue.
    driver->sends.holdId = 0;
    PlatformApi api(hub, bus_, 16);
    ASSERT_TRUE(api.sendFrame("CAN1", 0, {}, false));
    driver->sends.waitUntilHolding();
    // 1024 frames wait; one more pushes out the first of them, and the loss is said.
    TestSupport::LogCapture log;
    // Ids 1 to 1025 queue behind the held frame 0. The last overflows the queue, and frame 1, the
    // oldest waiting, is dropped, yet sendFrame still returns true.
    for (uint32_t id = 1; id <= PlatformApi::kTransmitQueueCapacity + 1; ++id)
        ASSERT_TRUE(api.sendFrame("CAN1", id, {}, false));
    EXPECT_EQ(log.texts(Level::Warning),
              std::vector<std::string>{"PlatformApi::sendFrame the send queue was full: 1 waiting frame(s) dropped"});
    driver->sends.release();
    ASSERT_TRUE(driver->sends.waitForSent(PlatformApi::kTransmitQueueCapacity + 1));
    const auto sent = driver->sends.sentFrames();
    ASSERT_EQ(sent.size(), PlatformApi::kTransmitQueueCapacity + 1);
    // Sent order is 0, then 2 to 1025: 1025 frames out of the 1026 asked for.
    EXPECT_EQ(sent[0]->id, 0u);
    EXPECT_EQ(sent[1]->id, 2u);
    EXPECT_EQ(sent.back()->id, PlatformApi::kTransmitQueueCapacity + 1);
}

TEST_F(PlatformApiTest, DestructionEndsTheWorkerWithoutSendingWaitingFrames)
{
    // As above, holding frame 0 leaves frames 1 to 5 waiting in the queue.
    driver->sends.holdId = 0;
    auto api = std::make_unique<PlatformApi>(hub, bus_, 16);
    ASSERT_TRUE(api->sendFrame("CAN1", 0, {}, false));
    driver->sends.waitUntilHolding();
    for (uint32_t id = 1; id <= 5; ++id)
        ASSERT_TRUE(api->sendFrame("CAN1", id, {}, false));
    // The destructor waits inside its join for the held send, so the object is still there to
    // be asked whether it has told its worker to end.
    const PlatformApi* dying = api.get();
    // reset runs on another thread because the destructor blocks until the held send is released.
    // On this thread the test would hang.
    std::thread destroyer([&api] { api.reset(); });
    // stopping must turn true before the release, which shows the stop is signalled before the
    // join and not caused by the send ending.
    const bool stopBegan = TestSupport::waitUntil([dying] { return dying->stopping(); });
    driver->sends.release();
    destroyer.join();
    ASSERT_TRUE(stopBegan);
    const auto sent = driver->sends.sentFrames();
    // Only the held frame 0 went out; frames 1 to 5 were still queued when the worker ended.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->id, 0u);
}

TEST_F(PlatformApiTest, HistoryKeepsTheNewestFramesAndLooksThemUp)
{
    // Capacity 4 for five frames, so the oldest, 0x10 on channel 0, is evicted.
    PlatformApi api(hub, bus_, 4);
    received("CAN", 0, 0x10, {1});
    received("CAN", 1, 0x11, {2, 3}, true, true);
    received("LIN", 1, 0x12);
    received("CAN", 1, 0x10, {4});
    received("CAN", 1, 0x13);
    // Capacity 4: the first frame is gone.
    EXPECT_EQ(ids(api.receivedFrames(10, "")), (std::vector<uint32_t>{0x13, 0x10, 0x12, 0x11}));
    // A count below the stored number returns the newest frames first.
    EXPECT_EQ(ids(api.receivedFrames(2, "")), (std::vector<uint32_t>{0x13, 0x10}));
    EXPECT_TRUE(api.receivedFrames(0, "").empty());
    // "CAN2": bus "CAN" and index 1 only; an unreadable text means every channel.
    EXPECT_EQ(ids(api.receivedFrames(10, "CAN2")), (std::vector<uint32_t>{0x13, 0x10, 0x11}));
    EXPECT_EQ(ids(api.receivedFrames(10, "LIN2")), (std::vector<uint32_t>{0x12}));
    EXPECT_TRUE(api.receivedFrames(10, "CAN1").empty());
    EXPECT_EQ(api.receivedFrames(10, "CAN0").size(), 4u);
    // One 0x10 remains, the one on channel 1, because the one on channel 0 was evicted.
    EXPECT_EQ(ids(api.receivedFramesById(0x10, 10)), (std::vector<uint32_t>{0x10}));
    EXPECT_TRUE(api.receivedFramesById(0x10, 0).empty());

    // Fields copy the received frame: length is the data size, 2, and bus is the text published
    // with the event.
    const ReceivedFrame frame = api.receivedFramesById(0x11, 1).at(0);
    EXPECT_EQ(frame.channel, 1);
    EXPECT_EQ(frame.data, (std::vector<uint8_t>{2, 3}));
    EXPECT_EQ(frame.length, 2);
    EXPECT_EQ(frame.time, 0.0);
    EXPECT_EQ(frame.bus, "CAN");
    EXPECT_TRUE(frame.extended);
    EXPECT_TRUE(frame.remote);

    // An event without a frame is ignored.
    bus_->publish(Core::Hardware::RxFrameEvent("CAN", 0, nullptr));
    EXPECT_EQ(api.receivedFrames(10, "").size(), 4u);
}

TEST_F(PlatformApiTest, HistoryCapacityZeroKeepsOneFrame)
{
    // A capacity of 0 is raised to 1, so the history still holds the newest frame: after frames 1
    // and 2 only 2 remains.
    PlatformApi api(hub, bus_, 0);
    EXPECT_EQ(api.historyCapacity(), 1u);
    received("CAN", 0, 1);
    received("CAN", 0, 2);
    EXPECT_EQ(ids(api.receivedFrames(10, "")), (std::vector<uint32_t>{2}));
}

TEST_F(PlatformApiTest, ValuesAndLogLines)
{
    // No event bus is given; values and logging work without one.
    PlatformApi api(hub, nullptr, 16);
    double value = 7.5;
    // A missing name returns false and leaves the output at 7.5.
    EXPECT_FALSE(api.getValue("speed", value));
    EXPECT_EQ(value, 7.5);
    api.setValue("speed", 1.25);
    // A second set replaces the first value under the same name.
    api.setValue("speed", 2.5);
    EXPECT_TRUE(api.getValue("speed", value));
    EXPECT_EQ(value, 2.5);

    TestSupport::LogCapture log;
    api.log("hello 你好");
    // Script text is logged at Info level with a "[script] " prefix, and non-ASCII text passes
    // through unchanged.
    EXPECT_EQ(log.texts(Level::Info), std::vector<std::string>{"[script] hello 你好"});
}

// Destroying the object while driver threads publish frames: its handler must never run on
// the destroyed object (ThreadSanitizer and AddressSanitizer builds run this).
TEST_F(PlatformApiTest, DestroyedWhileFramesArePublished)
{
    std::atomic<bool> done{false};
    std::vector<std::thread> publishers;
    // Three threads publish without pause while 50 objects are built and destroyed, so some
    // destruction is likely to overlap a handler call on another thread.
    for (int t = 0; t < 3; ++t) {
        publishers.emplace_back([this, &done, t] {
            auto frame = std::make_shared<Drivers::CANMessage>(0x100 + t, 0, std::vector<uint8_t>{1, 2}, false);
            while (!done.load())
                bus_->publish(Core::Hardware::RxFrameEvent("CAN", 0, frame));
        });
    }
    for (int round = 0; round < 50; ++round) {
        auto api = std::make_unique<PlatformApi>(hub, bus_, 8);
        // A send each round also gives every object's worker something to do when destruction
        // begins.
        api->sendFrame("CAN1", 0x200, {1}, false);
        std::this_thread::yield();
        api.reset();
    }
    done = true;
    for (auto& t : publishers)
        t.join();
}
