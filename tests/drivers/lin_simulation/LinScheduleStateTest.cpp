/*
 * Drives LinScheduleState through whole tables without a driver or a clock. A test loads a table
 * with setTable, starts it, and pulls steps with nextSlot. It passes poolResponse so that slave
 * slots are answered from the demo frame pool. Each step says whether a frame goes out, with which
 * id, payload and slot time. stats reports per-slot counters or, with index 0xFF, a summary. The
 * tests cover table size and publisher data limits, slave and master slots, sporadic groups,
 * collision-resolution slots, and stop, restart and clear.
 */
#include "drivers/lin_simulation/LinDemoFrames.h"
#include "drivers/lin_simulation/LinScheduleState.h"

#include <gtest/gtest.h>

using namespace Drivers;

namespace {

// Leaves masterPublishes at its default false, so the slot expects an answer from the simulated
// device.
LinScheduleEntry slaveSlot(uint8_t id, uint32_t slotTimeUs = 10000)
{
    LinScheduleEntry e;
    e.id = id;
    e.slotTimeUs = slotTimeUs;
    return e;
}

LinScheduleEntry masterSlot(uint8_t id, uint8_t length, uint32_t slotTimeUs = 10000)
{
    LinScheduleEntry e = slaveSlot(id, slotTimeUs);
    e.masterPublishes = true;
    e.length = length;
    return e;
}

// Answers from the simulated device's own frame pool, as the driver does.
std::optional<std::vector<uint8_t>> poolResponse(uint8_t id, uint32_t headersSent)
{
    // Rows are matched by id, and the pass number is the headersSent value that nextSlot passes
    // in. An id with no row gives nullopt, which the state counts as no response.
    for (const auto& row : defaultLinDemoFrames())
        if (row.id == id)
            return linDemoPayload(row, headersSent);
    return std::nullopt;
}

LinScheduleState runningTable(const std::vector<LinScheduleEntry>& table)
{
    LinScheduleState state;
    EXPECT_TRUE(state.setTable(table));
    // Channel 1, which comes back in every step's channel field.
    EXPECT_TRUE(state.start(1));
    return state;
}

LinScheduleStats summary(const LinScheduleState& state)
{
    LinScheduleStats s;
    // Slot index 0xFF asks for the summary over the whole table.
    EXPECT_TRUE(state.stats(0xFF, s));
    return s;
}

} // namespace

TEST(LinScheduleState, TableSizeLimits)
{
    struct Case {
        size_t slots;
        bool accepted;
    };
    // Accepted tables hold 1 to 64 slots; the neighbours on both sides are refused.
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{64, true}, Case{65, false}}) {
        SCOPED_TRACE(c.slots);
        LinScheduleState state;
        EXPECT_EQ(state.setTable(std::vector<LinScheduleEntry>(c.slots, slaveSlot(0x10))), c.accepted);
        EXPECT_EQ(state.start(0), c.accepted); // starting needs a loaded table
    }
}

TEST(LinScheduleState, OneSlaveSlotCarriesTheCountingData)
{
    LinScheduleState state = runningTable({slaveSlot(0x20)});
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 12; ++i) {
        const LinScheduleStep step = state.nextSlot(poolResponse);
        // Only the first step after a start reports switched.
        EXPECT_EQ(step.switched, i == 0);
        EXPECT_EQ(step.slotTimeUs, 10000u);
        ASSERT_TRUE(step.send);
        EXPECT_EQ(step.id, 0x20);
        EXPECT_EQ(step.channel, 1);
        EXPECT_FALSE(step.masterPublishes);
        ASSERT_EQ(step.payload.size(), 1u);
        bytes.push_back(step.payload[0]);
    }
    // Row 0x20 gives pass / 5, and the pass number includes the current header. Steps 0 to 3 are
    // passes 1 to 4 and give 0, steps 4 to 8 are passes 5 to 9 and give 1, and steps 9 to 11 give
    // 2.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2}));
    const auto s = summary(state);
    EXPECT_TRUE(s.running);
    EXPECT_EQ(s.currentSlot, 0);
    EXPECT_EQ(s.headersSent, 12u);
    // With one slot every step wraps the table, so cycles equals headersSent.
    EXPECT_EQ(s.cycles, 12u);
    EXPECT_EQ(s.noResponseCount, 0u);
}

TEST(LinScheduleState, SlaveResponsesAndNoResponse)
{
    // 0x11 has no row in the pool; 0x30 answers with its row's length, not the slot's.
    LinScheduleEntry longSlot = slaveSlot(0x30);
    longSlot.length = 8;
    longSlot.classicChecksum = true;
    LinScheduleState state = runningTable({slaveSlot(0x11), longSlot});

    const auto silent = state.nextSlot(poolResponse);
    EXPECT_FALSE(silent.send);
    EXPECT_EQ(silent.slotTimeUs, 10000u); // the slot's time passes all the same
    const auto answered = state.nextSlot(poolResponse);
    ASSERT_TRUE(answered.send);
    EXPECT_TRUE(answered.classicChecksum);
    // Row 0x30 at pass 2 gives (2 / 10) AND 3 = 0 and 50 + 2 = 52: two bytes, though the slot says
    // 8.
    EXPECT_EQ(answered.payload, (std::vector<uint8_t>{0, 52})); // headersSent 2

    LinScheduleStats slot0, slot1;
    ASSERT_TRUE(state.stats(0, slot0));
    ASSERT_TRUE(state.stats(1, slot1));
    EXPECT_EQ(slot0.noResponseCount, 1u);
    EXPECT_EQ(slot0.headersSent, 1u);
    EXPECT_EQ(slot1.noResponseCount, 0u);
    EXPECT_EQ(slot0.currentSlot, 1); // the summary's current slot
    EXPECT_TRUE(slot0.running);
    const auto s = summary(state);
    EXPECT_EQ(s.noResponseCount, 1u);
    EXPECT_EQ(s.headersSent, 2u);
    // Two steps through a two-slot table finish one cycle.
    EXPECT_EQ(s.cycles, 1u);
    // Slot index 2 is past the end of the two-slot table.
    EXPECT_FALSE(state.stats(2, slot0));

    // A row that yields no bytes counts as no response too.
    LinScheduleState empty = runningTable({slaveSlot(0x10)});
    const auto step = empty.nextSlot([](uint8_t, uint32_t) { return std::vector<uint8_t>(); });
    EXPECT_FALSE(step.send);
    EXPECT_EQ(summary(empty).noResponseCount, 1u);
}

TEST(LinScheduleState, MasterPublishedSlots)
{
    LinScheduleState state = runningTable({masterSlot(0x21, 2), masterSlot(0x22, 0)});
    auto step = state.nextSlot(poolResponse);
    ASSERT_TRUE(step.send);
    EXPECT_TRUE(step.masterPublishes);
    // With no publisher data, a master slot sends zeros of its own length.
    EXPECT_EQ(step.payload, (std::vector<uint8_t>{0, 0}));
    step = state.nextSlot(poolResponse); // no data and no length: the header only
    EXPECT_FALSE(step.send);
    // The header-only slot still counts a header.
    EXPECT_EQ(summary(state).headersSent, 2u);

    // Publisher data is not cut to the slot's length.
    ASSERT_TRUE(state.setPublisher(0x21, {1, 2, 3}));
    step = state.nextSlot(poolResponse);
    EXPECT_EQ(step.payload, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(LinScheduleState, PublisherDataLimits)
{
    struct Case {
        uint8_t id;
        size_t bytes;
        bool accepted;
    };
    // Ids 0 to 63 with 1 to 8 bytes are accepted; id 64, 9 bytes and an empty payload are refused.
    for (const Case& c : {Case{63, 8, true}, Case{0, 1, true}, Case{64, 1, false}, Case{1, 9, false},
                          Case{1, 0, false}}) {
        SCOPED_TRACE(std::to_string(c.id) + " with " + std::to_string(c.bytes) + " bytes");
        LinScheduleState state;
        EXPECT_EQ(state.setPublisher(c.id, std::vector<uint8_t>(c.bytes, 7)), c.accepted);
    }
}

// Entries 0x31 to 0x33 form one group headed by 0x31 with size 3. The group takes one step and the
// head's slot time, and sends at most one frame.
TEST(LinScheduleState, SporadicGroupSendsOnlyUpdatedFrames)
{
    LinScheduleEntry first = masterSlot(0x31, 1);
    first.sporadic = true;
    first.sporadicGroupSize = 3;
    LinScheduleEntry second = masterSlot(0x32, 1);
    second.sporadic = true;
    LinScheduleEntry third = masterSlot(0x33, 1);
    third.sporadic = true;
    LinScheduleEntry after = masterSlot(0x34, 1, 5000);

    LinScheduleState state;
    ASSERT_TRUE(state.setTable({first, second, third, after}));
    // Data set before the start is no update.
    ASSERT_TRUE(state.setPublisher(0x33, {0x99}));
    ASSERT_TRUE(state.start(0));

    auto step = state.nextSlot(poolResponse);
    EXPECT_FALSE(step.send);
    EXPECT_EQ(step.slotTimeUs, 10000u); // the group's time passes
    // A silent group sends no header at all.
    EXPECT_EQ(summary(state).headersSent, 0u);
    step = state.nextSlot(poolResponse); // the group was one slot: next comes 0x34
    EXPECT_EQ(step.id, 0x34);
    EXPECT_EQ(step.slotTimeUs, 5000u);

    ASSERT_TRUE(state.setPublisher(0x32, {0x42}));
    ASSERT_TRUE(state.setPublisher(0x33, {0x43}));
    step = state.nextSlot(poolResponse);
    ASSERT_TRUE(step.send);
    EXPECT_EQ(step.id, 0x32); // the first updated frame of the group
    EXPECT_EQ(step.payload, (std::vector<uint8_t>{0x42}));
    EXPECT_EQ(step.slotTimeUs, 10000u);
    LinScheduleStats slot;
    ASSERT_TRUE(state.stats(1, slot));
    EXPECT_EQ(slot.headersSent, 1u);
    // currentSlot points at the group member that was sent, index 1, not at the group's head.
    EXPECT_EQ(summary(state).currentSlot, 1);

    state.nextSlot(poolResponse); // 0x34
    step = state.nextSlot(poolResponse);
    EXPECT_EQ(step.id, 0x33); // still updated
    state.nextSlot(poolResponse);
    step = state.nextSlot(poolResponse);
    EXPECT_FALSE(step.send); // everything sent: silent again
    // Each of the three 0x34 steps ended a pass through the table.
    EXPECT_EQ(summary(state).cycles, 3u);

    // A group size past the end of the table stops at the end; size 0 counts as 1.
    LinScheduleEntry tail = masterSlot(0x35, 1);
    tail.sporadic = true;
    tail.sporadicGroupSize = 0;
    LinScheduleState clipped = runningTable({masterSlot(0x36, 1), tail, masterSlot(0x37, 1)});
    // The three steps serve 0x36, then the silent tail, then 0x37, so the tail's group held only
    // itself.
    ASSERT_TRUE(clipped.nextSlot(poolResponse).switched);
    EXPECT_FALSE(clipped.nextSlot(poolResponse).send);
    EXPECT_EQ(clipped.nextSlot(poolResponse).id, 0x37);
}

// Slots flagged collisionResolution are passed over. Only 0x3A and 0x3C are served, and only
// served slots count headers.
TEST(LinScheduleState, CollisionResolutionSlotsAreSkipped)
{
    LinScheduleEntry eventTriggered = masterSlot(0x3A, 1);
    eventTriggered.eventTriggered = true;
    LinScheduleEntry resolving = masterSlot(0x3B, 1);
    resolving.collisionResolution = true;
    LinScheduleState state = runningTable({eventTriggered, resolving, resolving, masterSlot(0x3C, 1)});

    std::vector<uint8_t> served;
    for (int i = 0; i < 4; ++i)
        served.push_back(state.nextSlot(poolResponse).id);
    EXPECT_EQ(served, (std::vector<uint8_t>{0x3A, 0x3C, 0x3A, 0x3C}));
    EXPECT_EQ(summary(state).headersSent, 4u);

    // A table of nothing but such slots still serves one.
    LinScheduleState only = runningTable({resolving, resolving});
    // With nothing else to serve, the first flagged slot is served.
    EXPECT_EQ(only.nextSlot(poolResponse).id, 0x3B);
}

TEST(LinScheduleState, ZeroSlotTimeStopAndRestart)
{
    LinScheduleState state = runningTable({masterSlot(0x21, 1, 0), masterSlot(0x22, 1)});
    auto step = state.nextSlot(poolResponse);
    EXPECT_EQ(step.slotTimeUs, 0u); // the runner idles and sends nothing
    step = state.nextSlot(poolResponse);
    EXPECT_EQ(step.id, 0x22);

    state.stop();
    EXPECT_EQ(state.nextSlot(poolResponse).slotTimeUs, 0u);
    auto s = summary(state);
    EXPECT_FALSE(s.running);
    EXPECT_EQ(s.headersSent, 2u); // counters stay readable
    LinScheduleStats slot;
    ASSERT_TRUE(state.stats(1, slot));
    EXPECT_FALSE(slot.running);

    // A restart takes the loaded table afresh, from slot 0, with cleared counters.
    ASSERT_TRUE(state.setTable({masterSlot(0x25, 1)}));
    ASSERT_TRUE(state.start(0));
    step = state.nextSlot(poolResponse);
    EXPECT_TRUE(step.switched);
    EXPECT_EQ(step.id, 0x25);
    s = summary(state);
    EXPECT_EQ(s.headersSent, 1u);
    // The new table has one slot, so index 1 is refused.
    EXPECT_FALSE(state.stats(1, slot));

    state.clear();
    s = summary(state);
    // clear empties the counters, and the summary's currentSlot becomes 0xFF.
    EXPECT_EQ(s.currentSlot, 0xFF);
    EXPECT_EQ(s.headersSent, 0u);
    EXPECT_FALSE(state.stats(0, slot));
    EXPECT_FALSE(state.start(0)); // the loaded table is gone too
}
