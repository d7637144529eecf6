/*
 * Tests the slot bookkeeping without a driver or thread: each call takes an explicit time point,
 * so due times, bursts and latencies are checked exactly. Periodic slots are keyed by channel and
 * slot and are released by collectDuePeriodic at planned times. Auto-response slots are matched
 * against received frames by matchReceived, and collectDueResponses releases the responses once
 * their delay has passed. The stats, clear and update calls read or change the same slot tables
 * that the collectors work from.
 */
#include "drivers/can_simulation/CanSimulationSlots.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace Drivers;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A fixed point 1000 s after the clock's epoch, so every expected timestamp follows from t0 alone
// and no real time is read.
const Clock::time_point t0 = Clock::time_point(std::chrono::seconds(1000));

// Converts a time point into the nanosecond count used in frame timestamps, as in ns(t0 + 10ms) =
// 1,010,000,000,000.
int64_t ns(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

CANMessage canFrame(uint32_t id, uint8_t channel, std::vector<uint8_t> data)
{
    return CANMessage(id, channel, data, false);
}

// Answers requestId with one byte 0xAA on channel 0, by default with no delay and no match data.
AutoResponseSlotConfig responder(uint32_t requestId, uint32_t responseId, uint32_t delayUs = 0)
{
    AutoResponseSlotConfig c;
    c.requestId = requestId;
    c.response = canFrame(responseId, 0, {0xAA});
    c.delayUs = delayUs;
    return c;
}

std::vector<uint32_t> ids(const CanSimulationSlots::Frames& frames)
{
    std::vector<uint32_t> out;
    for (const auto& f : frames)
        out.push_back(f->id);
    return out;
}

} // namespace

TEST(CanSimulationPeriodicSlots, SlotNumbersAndPeriodsAtTheirLimits)
{
    struct Case {
        uint8_t slot;
        uint32_t periodUs;
        bool accepted;
    };
    // Slots 0–31 are accepted with periods from 1000 to 60,000,000 µs; 999, 0 and 60,000,001 are
    // refused, as are slots 32 and 255.
    const Case cases[] = {
        {0, 1000, true},      {31, 1000, true},      {32, 1000, false},     {255, 1000, false},
        {0, 999, false},      {0, 0, false},         {0, 60000000, true},   {0, 60000001, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("slot " + std::to_string(c.slot) + " period " + std::to_string(c.periodUs));
        CanSimulationSlots slots;
        EXPECT_EQ(slots.setPeriodic(c.slot, canFrame(0x123, 0, {1}), c.periodUs, 0, t0), c.accepted);
        uint32_t sent = 77;
        EXPECT_EQ(slots.periodicStats(0, c.slot, &sent), c.accepted);
        // A refused slot does not exist, so the stats call fails and leaves the preset 77
        // untouched; an accepted one starts at zero frames sent.
        EXPECT_EQ(sent, c.accepted ? 0u : 77u);
    }
}

TEST(CanSimulationPeriodicSlots, RepeatCountThreeSendsExactlyThreeThenStaysReadable)
{
    CanSimulationSlots slots;
    ASSERT_TRUE(slots.setPeriodic(4, canFrame(0x321, 0, {9}), 10000, 3, t0));

    // The first frame is due at the time of setting, then every 10 ms; at t0+5ms nothing is due,
    // and after the third frame at t0+20ms the slot sends nothing more.
    EXPECT_EQ(slots.collectDuePeriodic(t0).size(), 1u);
    EXPECT_EQ(slots.collectDuePeriodic(t0 + 5ms).size(), 0u);
    EXPECT_EQ(slots.collectDuePeriodic(t0 + 10ms).size(), 1u);
    EXPECT_EQ(slots.collectDuePeriodic(t0 + 20ms).size(), 1u);
    EXPECT_EQ(slots.collectDuePeriodic(t0 + 30ms).size(), 0u);
    EXPECT_EQ(slots.collectDuePeriodic(t0 + 10s).size(), 0u);

    uint32_t sent = 0;
    // An exhausted slot keeps its count until it is cleared; clearing reports 3, then 0 once the
    // slot is gone.
    EXPECT_TRUE(slots.periodicStats(0, 4, &sent));
    EXPECT_EQ(sent, 3u);
    sent = 99;
    slots.clearPeriodic(0, 4, &sent);
    EXPECT_EQ(sent, 3u);
    sent = 99;
    slots.clearPeriodic(0, 4, &sent);
    EXPECT_EQ(sent, 0u);
    EXPECT_FALSE(slots.periodicStats(0, 4, &sent));
    // A null out pointer must be accepted without a write.
    slots.clearPeriodic(0, 4, nullptr); // no out value: nothing to write
}

TEST(CanSimulationPeriodicSlots, StalledWorkerGetsEveryMissedFrameWithItsPlannedTime)
{
    struct Case {
        const char* name;
        uint32_t repeatCount;
        size_t expected;
    };
    // At t0+55ms the planned times t0, +10, +20, +30, +40 and +50 ms have passed, giving 6 frames
    // without an end, or only the first 4 when the repeat count is 4.
    const Case cases[] = {{"without end", 0, 6}, {"repeat count runs out", 4, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanSimulationSlots slots;
        CANMessage frame = canFrame(0x7FF, 1, {1, 2});
        frame.isExtended = true;
        // The frame's own timestamp 42 must be replaced by each planned time, while isExtended,
        // channel and data are kept.
        frame.timestamp = 42;
        ASSERT_TRUE(slots.setPeriodic(0, frame, 10000, c.repeatCount, t0));

        const auto burst = slots.collectDuePeriodic(t0 + 55ms);
        ASSERT_EQ(burst.size(), c.expected);
        for (size_t i = 0; i < burst.size(); ++i) {
            SCOPED_TRACE(i);
            const auto* can = dynamic_cast<const CANMessage*>(burst[i].get());
            ASSERT_NE(can, nullptr);
            EXPECT_EQ(can->timestamp, ns(t0 + std::chrono::milliseconds(10 * i)));
            EXPECT_TRUE(can->isTx);
            EXPECT_TRUE(can->isExtended);
            EXPECT_EQ(can->channel, 1);
            EXPECT_EQ(can->data, (std::vector<uint8_t>{1, 2}));
        }
        // The time line goes on from the planned times, not from the late pass.
        EXPECT_EQ(slots.collectDuePeriodic(t0 + 59ms).size(), 0u);
        // The next planned time is t0+60ms, which only the slot without an end still has.
        EXPECT_EQ(slots.collectDuePeriodic(t0 + 60ms).size(), c.repeatCount == 0 ? 1u : 0u);
    }
}

TEST(CanSimulationPeriodicSlots, KeyedByChannelAndSlotInKeyOrder)
{
    CanSimulationSlots slots;
    // Slot 5 on channel 1 and slot 5 on channel 0 coexist because the key includes the channel.
    ASSERT_TRUE(slots.setPeriodic(5, canFrame(0x105, 1, {0}), 1000, 0, t0));
    ASSERT_TRUE(slots.setPeriodic(5, canFrame(0x005, 0, {0}), 1000, 0, t0));
    ASSERT_TRUE(slots.setPeriodic(2, canFrame(0x102, 1, {0}), 1000, 0, t0));

    EXPECT_TRUE(slots.updatePeriodic(1, 5, {7, 7, 7}));
    // No slot 5 exists on channel 2, so the update is refused.
    EXPECT_FALSE(slots.updatePeriodic(2, 5, {1}));

    const auto frames = slots.collectDuePeriodic(t0);
    // Frames come out ordered by channel, then slot: (0,5), (1,2), (1,5), whatever the order of
    // setting.
    EXPECT_EQ(ids(frames), (std::vector<uint32_t>{0x005, 0x102, 0x105}));
    EXPECT_EQ(frames[0]->data, (std::vector<uint8_t>{0}));
    EXPECT_EQ(frames[2]->data, (std::vector<uint8_t>{7, 7, 7}));

    // An update keeps the slot's timing and count; an empty payload is allowed.
    EXPECT_TRUE(slots.updatePeriodic(1, 5, {}));
    // All three slots are due again at t0+1ms, so the update did not move slot (1,5)'s timing, and
    // its count is now 2.
    const auto next = slots.collectDuePeriodic(t0 + 1ms);
    ASSERT_EQ(next.size(), 3u);
    EXPECT_TRUE(next[2]->data.empty());
    uint32_t sent = 0;
    ASSERT_TRUE(slots.periodicStats(1, 5, &sent));
    EXPECT_EQ(sent, 2u);

    // Overwriting restarts counter and timing.
    ASSERT_TRUE(slots.setPeriodic(5, canFrame(0x105, 1, {0}), 1000, 0, t0 + 100ms));
    ASSERT_TRUE(slots.periodicStats(1, 5, &sent));
    EXPECT_EQ(sent, 0u);
    // Re-setting slot (1,5) at t0+100ms starts its timing there, so at t0+2ms only the other two
    // slots are due.
    EXPECT_EQ(ids(slots.collectDuePeriodic(t0 + 2ms)), (std::vector<uint32_t>{0x005, 0x102}));
}

TEST(CanSimulationAutoResponses, SlotLimits)
{
    struct Case {
        const char* name;
        uint8_t slot;
        size_t dataBytes;
        size_t maskBytes;
        uint32_t delayUs;
        bool accepted;
    };
    // The limits accepted are slot up to 15, at most 8 match bytes, a mask of exactly the data's
    // length, and a delay up to 1,000,000 µs.
    const Case cases[] = {
        {"largest slot, data, mask and delay", 15, 8, 8, 1000000, true},
        {"slot 16", 16, 0, 0, 0, false},
        {"nine match bytes", 0, 9, 9, 0, false},
        {"mask longer than data", 0, 2, 3, 0, false},
        {"mask shorter than data", 0, 2, 1, 0, false},
        {"delay above one second", 0, 0, 0, 1000001, false},
        {"no match data", 0, 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanSimulationSlots slots;
        AutoResponseSlotConfig config = responder(0x100, 0x101, c.delayUs);
        // All-zero data under an all-0xFF mask keeps the contents irrelevant; only the lengths are
        // being tested.
        config.matchData.assign(c.dataBytes, 0);
        config.matchMask.assign(c.maskBytes, 0xFF);
        EXPECT_EQ(slots.setAutoResponse(c.slot, config), c.accepted);
        uint32_t count = 5, latency = 5;
        EXPECT_EQ(slots.autoResponseStats(c.slot, &count, &latency), c.accepted);
        EXPECT_EQ(count, c.accepted ? 0u : 5u);
    }
}

TEST(CanSimulationAutoResponses, MatchingUnderMasks)
{
    const CANMessage engineSpeed = canFrame(0x7E8, 0, {0x04, 0x41, 0x0C, 0x1F, 0xFF, 0, 0, 0});
    struct Case {
        const char* name;
        uint8_t requestChannel;
        bool requestExtended;
        std::vector<uint8_t> matchData;
        std::vector<uint8_t> matchMask;
        bool matches;
    };
    // Besides the id, the request's channel and identifier width must equal the slot's; only bytes
    // covered by the match data are compared, each under its mask.
    const Case cases[] = {
        {"exact prefix", 0, false, {0x04, 0x41}, {0xFF, 0xFF}, true},
        {"different first byte", 0, false, {0x05}, {0xFF}, false},
        {"no match data", 0, false, {}, {}, true},
        {"other channel", 1, false, {}, {}, false},
        {"other identifier width", 0, true, {}, {}, false},
        {"mask hides the differing bits", 0, false, {0x05, 0x4F}, {0xF8, 0xF0}, true},
        {"mask keeps a differing bit", 0, false, {0x05, 0x41}, {0x01, 0xFF}, false},
        {"zero mask on all eight bytes", 0, false, std::vector<uint8_t>(8, 0x55), std::vector<uint8_t>(8, 0), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AutoResponseSlotConfig config = responder(0x7E8, 0x7E0);
        config.requestChannel = c.requestChannel;
        config.requestExtended = c.requestExtended;
        config.matchData = c.matchData;
        config.matchMask = c.matchMask;
        EXPECT_EQ(CanSimulationSlots::matches(config, engineSpeed), c.matches);
    }

    // A request shorter than the match data never matches, even under a zero mask.
    AutoResponseSlotConfig longMatch = responder(0x300, 0x301);
    longMatch.matchData = {0, 0};
    longMatch.matchMask = {0, 0};
    EXPECT_FALSE(CanSimulationSlots::matches(longMatch, canFrame(0x300, 0, {50})));
    // A frame whose id is the response id rather than the request id does not match.
    EXPECT_FALSE(CanSimulationSlots::matches(responder(0x300, 0x301), canFrame(0x301, 0, {50})));
}

TEST(CanSimulationAutoResponses, ResponsesInSlotOrderOnTheirChannelWithLatency)
{
    CanSimulationSlots slots;
    AutoResponseSlotConfig late = responder(0x300, 0x3B0);
    late.responseChannel = 1;
    AutoResponseSlotConfig early = responder(0x300, 0x3A0);
    early.responseChannel = 0;
    // The response keeps its FD flag and type, which the test checks through the cast below.
    early.response.isFD = true;
    early.response.type = FrameType::CanFd;
    // Set in the opposite order: responses follow slot numbers, not the order of setting.
    ASSERT_TRUE(slots.setAutoResponse(9, late));
    ASSERT_TRUE(slots.setAutoResponse(2, early));

    slots.matchReceived(canFrame(0x300, 0, {1}), t0);
    slots.matchReceived(canFrame(0x200, 0, {1}), t0); // watched by no slot
    // Responses with zero delay are stamped with the collection time, not the match time, and that
    // gap becomes the latency: 1500 µs here.
    const auto responses = slots.collectDueResponses(t0 + 1500us);
    ASSERT_EQ(ids(responses), (std::vector<uint32_t>{0x3A0, 0x3B0}));
    EXPECT_EQ(responses[0]->channel, 0);
    EXPECT_EQ(responses[1]->channel, 1);
    for (const auto& r : responses) {
        EXPECT_TRUE(r->isTx);
        EXPECT_EQ(r->timestamp, ns(t0 + 1500us));
    }
    const auto* fd = dynamic_cast<const CANMessage*>(responses[0].get());
    ASSERT_NE(fd, nullptr);
    EXPECT_TRUE(fd->isFD);

    uint32_t count = 0, latency = 0;
    ASSERT_TRUE(slots.autoResponseStats(9, &count, &latency));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(latency, 1500u);
    // Collecting removes pending responses, so a later collect returns nothing for the same match.
    EXPECT_TRUE(slots.collectDueResponses(t0 + 1s).empty()); // each match answered once

    // The largest latency stays; a smaller one does not replace it.
    slots.matchReceived(canFrame(0x300, 0, {1}), t0 + 2s);
    // This match is collected at its own time, a latency of 0, and the stored latency stays at the
    // larger 1500.
    ASSERT_EQ(slots.collectDueResponses(t0 + 2s).size(), 2u);
    ASSERT_TRUE(slots.autoResponseStats(9, &count, &latency));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(latency, 1500u);
}

TEST(CanSimulationAutoResponses, DelayedResponsesWaitAndClearedSlotsDropThem)
{
    CanSimulationSlots slots;
    ASSERT_TRUE(slots.setAutoResponse(0, responder(0x400, 0x401, 5000)));
    ASSERT_TRUE(slots.setAutoResponse(1, responder(0x400, 0x402, 20000)));
    slots.matchReceived(canFrame(0x400, 0, {0}), t0);

    // A delay of 5000 µs becomes due exactly at t0+5ms and not a microsecond earlier.
    EXPECT_TRUE(slots.collectDueResponses(t0 + 4999us).empty());
    EXPECT_EQ(ids(slots.collectDueResponses(t0 + 5ms)), (std::vector<uint32_t>{0x401}));

    // Replaced before sending: the new response leaves.
    ASSERT_TRUE(slots.setAutoResponse(1, responder(0x400, 0x4FF, 20000)));
    slots.matchReceived(canFrame(0x400, 0, {0}), t0 + 10ms);
    EXPECT_EQ(ids(slots.collectDueResponses(t0 + 20ms)), (std::vector<uint32_t>{0x4FF, 0x401}));

    // Cleared while pending: never sent, also not after setting the slot again.
    slots.clearAutoResponse(1);
    ASSERT_TRUE(slots.setAutoResponse(1, responder(0x400, 0x4FE, 0)));
    EXPECT_TRUE(slots.collectDueResponses(t0 + 1s).empty());
    EXPECT_FALSE(slots.autoResponseStats(7, nullptr, nullptr));

    // Ending reception drops slots and pending responses.
    slots.matchReceived(canFrame(0x400, 0, {0}), t0 + 2s);
    // After clear, both the pending response of the match at t0+2s and the slots themselves are
    // gone.
    slots.clear();
    EXPECT_TRUE(slots.collectDueResponses(t0 + 3s).empty());
    EXPECT_FALSE(slots.autoResponseStats(0, nullptr, nullptr));
}
