// Periodic slots, automatic responses, LIN schedule tables and the stall counters, handed to
// the device and run by the stand-in.

#include "NvbDriverFixture.h"

#include "drivers/interface/CANMessage.h"
#include "drivers/interface/LINMessage.h"

#include <gmock/gmock.h>

#include <cstring>

using namespace TestSupport;
using Drivers::AutoResponseSlotConfig;
using Drivers::CANMessage;
using Drivers::LinScheduleEntry;
using Drivers::LinScheduleStats;
using Level = spdlog::level::level_enum;

namespace {

// Two CAN channels, plus LIN channel 0 as master and LIN channel 1 as slave, both at 19200 baud,
// so every device-side feature has a bus to use.
const Parameters kCanAndLin = {{"channels", "0,1"}, {"lin_channels", "0:m:19200,1:s:19200"}};

// memcpy reads the four bytes without the alignment a pointer cast would need. There is no bounds
// check, so at + 4 must stay within the record.
uint32_t u32At(const std::vector<uint8_t>& record, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, record.data() + at, sizeof(value));
    return value;
}

// The caller keeps at + count within the record.
std::vector<uint8_t> slice(const std::vector<uint8_t>& record, size_t at, size_t count)
{
    return std::vector<uint8_t>(record.begin() + at, record.begin() + at + count);
}

// Only id, direction, length (default 2) and slot time are set, and the other flags keep their
// defaults. Tests set the sporadic, event-triggered and collision flags on the result.
LinScheduleEntry entry(uint8_t id, bool masterPublishes, uint32_t slotTimeUs, uint8_t length = 2)
{
    LinScheduleEntry e;
    e.id = id;
    e.masterPublishes = masterPublishes;
    e.length = length;
    e.slotTimeUs = slotTimeUs;
    return e;
}

} // namespace

// Capacities are read from the opened device. After disconnect every count is zero, and
// stallRecoveryCount returns 0 without writing its out-parameter.
TEST_F(NvbDriverTest, CapacitiesComeFromTheDeviceAndGoWithIt)
{
    auto driver = openDriver(kCanAndLin);
    EXPECT_EQ(driver->periodicSlotCount(), 16);
    EXPECT_EQ(driver->autoResponseSlotCount(), 16);
    EXPECT_EQ(driver->linScheduleSlotCount(), 32);
    EXPECT_TRUE(driver->runsLinSchedule());
    ASSERT_TRUE(driver->disconnect());
    EXPECT_EQ(driver->periodicSlotCount(), 0);
    EXPECT_EQ(driver->autoResponseSlotCount(), 0);
    EXPECT_EQ(driver->linScheduleSlotCount(), 0);
    EXPECT_FALSE(driver->runsLinSchedule());
    // A write through the pointer would replace 77.
    uint32_t untouched = 77;
    EXPECT_EQ(driver->stallRecoveryCount(&untouched), 0u);
    EXPECT_EQ(untouched, 77u);
    EXPECT_EQ(driver->droppedFrameCount(), 0u);
}

TEST_F(NvbDriverTest, DeviceWithoutAFeatureIsNeverAskedForIt)
{
    // Periodic and schedule bits clear; automatic responses on; the device runs no schedule.
    standin.setValue(1, 50, {0x02 | 0x80, 0, 0, 0, 16, 4, 0, 0});
    standin.setValue(17, 50, {0x00, 0, 0, 0, 0, 0, 0, 32});
    auto driver = openDriver(kCanAndLin);
    // Calls made while opening are cleared, so the empty-call check at the end covers only the
    // refused requests.
    standin.clearCalls();
    CANMessage frame(0x100, 0, {1, 2}, false);
    uint32_t count = 0;
    LinScheduleStats stats;
    EXPECT_EQ(driver->periodicSlotCount(), 0);
    EXPECT_FALSE(driver->setPeriodic(0, frame, 10000, 0));
    EXPECT_FALSE(driver->updatePeriodic(0, 0, {1}));
    EXPECT_FALSE(driver->clearPeriodic(0, 0, &count));
    EXPECT_FALSE(driver->periodicStats(0, 0, &count));
    EXPECT_EQ(driver->linScheduleSlotCount(), 0);
    EXPECT_FALSE(driver->runsLinSchedule());
    EXPECT_FALSE(driver->setLinSchedule(0, {entry(1, true, 10000)}));
    EXPECT_FALSE(driver->startLinSchedule(0));
    EXPECT_FALSE(driver->stopLinSchedule(0));
    EXPECT_FALSE(driver->setLinPublisher(0, 1, {1}));
    EXPECT_FALSE(driver->linScheduleStats(0, 255, stats));
    // No refused request reached the device: the driver decides each refusal from a zero capacity.
    EXPECT_TRUE(standin.calls().empty());
    // Automatic responses stay available, and their count comes from the item replaced before
    // opening.
    EXPECT_EQ(driver->autoResponseSlotCount(), 4);
}

TEST_F(NvbDriverTest, ScheduleCapacityNeedsTheScheduleBit)
{
    // Schedule tables but not run by the device itself.
    standin.setValue(17, 50, {0x20, 0, 0, 0, 0, 0, 0, 8});
    auto driver = openDriver(kCanAndLin);
    // Capacity and the run flag are read separately: the table size is nonzero while
    // runsLinSchedule stays false.
    EXPECT_EQ(driver->linScheduleSlotCount(), 8);
    EXPECT_FALSE(driver->runsLinSchedule());
}

TEST_F(NvbDriverTest, PeriodicSlotsAreHandedToTheDeviceAndRun)
{
    auto driver = receivingDriver(kCanAndLin);
    CANMessage frame(0x18FF0001, 1, {0xAA, 0xBB, 0xCC}, false);
    frame.isExtended = true;
    // Slots run from 0 to count - 1.
    EXPECT_FALSE(driver->setPeriodic(16, frame, 2000, 3)) << "slot equal to the count";
    ASSERT_TRUE(driver->setPeriodic(15, frame, 2000, 3));
    const auto set = standin.calls("can_periodic_set");
    ASSERT_EQ(set.size(), 1u);
    // The device addresses CAN channel n as n + 1, so driver channel 1 is 2 here. Elsewhere CAN
    // channel 0 is 1, and LIN channel 0 is 17.
    EXPECT_THAT(set[0], ::testing::StartsWith("can_periodic_set(2, 15, "));
    EXPECT_THAT(set[0], ::testing::EndsWith(", 2000, 0, 3, 1)"));
    // The record starts with the four-byte id, then a flags byte (0x02 with the extended frame, as
    // in the auto-response record), the length, and the data padded with zeros.
    const auto record = standin.lastRecord("can_periodic_set");
    EXPECT_EQ(u32At(record, 0), 0x18FF0001u);
    EXPECT_EQ(record[4], 0x02);
    EXPECT_EQ(record[5], 3);
    EXPECT_EQ(slice(record, 6, 4), (std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 0}));

    // Three frames, each back as its transmit echo on channel 1 and received on channel 0.
    ASSERT_TRUE(frames.waitFor([](const auto& f) { return f.size() == 6; }));
    uint32_t sent = 0;
    // Stats and clear take channel, then slot, and report the frames sent so far. clearPeriodic
    // reports the count it saw before clearing.
    ASSERT_TRUE(driver->periodicStats(1, 15, &sent));
    EXPECT_EQ(sent, 3u);
    EXPECT_EQ(countFrames(frames.snapshot(), [](const auto& f) { return f.isTx && f.channel == 1; }), 3u);
    ASSERT_TRUE(driver->clearPeriodic(1, 15, &sent));
    EXPECT_EQ(sent, 3u);
    // A null counter is allowed and reaches the device as null.
    ASSERT_TRUE(driver->clearPeriodic(1, 15, nullptr));
    EXPECT_EQ(standin.calls("can_periodic_clear_ex").back(), "can_periodic_clear_ex(2, 15, null)");

    // The forced code is mapped to its text, kept as the last error, and logged as a warning with
    // the device channel and slot.
    standin.force("can_periodic_set", 0x1000, 0, 1);
    EXPECT_FALSE(driver->setPeriodic(0, frame, 2000, 0));
    EXPECT_EQ(driver->getLastError(), "Slot index out of range");
    EXPECT_TRUE(log().contains(Level::warn, "[TarvoNvbDriver] periodic set ch2 slot0 failed: Slot index out of range"));

    CANMessage tooLong(0x100, 0, std::vector<uint8_t>(9, 1), false);
    EXPECT_FALSE(driver->setPeriodic(0, tooLong, 2000, 0));
    // The refusal message carries the actual byte count.
    EXPECT_EQ(driver->getLastError(), "Classic CAN frame has 9 data bytes, the limit is 8");
}

TEST_F(NvbDriverTest, PeriodicUpdateTakesAtMostEightBytes)
{
    auto driver = openDriver(kCanAndLin);
    ASSERT_TRUE(driver->setPeriodic(3, CANMessage(0x100, 0, {0, 0}, false), 100000, 0));
    // Data longer than eight bytes is cut to its first eight rather than refused. The device call
    // shows the bytes in hex and the length it was given.
    EXPECT_TRUE(driver->updatePeriodic(0, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(standin.calls("can_periodic_update").back(), "can_periodic_update(1, 3, 0102030405060708, 8)");
    EXPECT_TRUE(driver->updatePeriodic(0, 3, {9}));
    EXPECT_EQ(standin.calls("can_periodic_update").back(), "can_periodic_update(1, 3, 09, 1)");
    // No bound on the slot here: the device answers for it.
    EXPECT_FALSE(driver->updatePeriodic(0, 200, {1}));
    EXPECT_EQ(standin.calls("can_periodic_update").back(), "can_periodic_update(1, 200, 01, 1)");
    // The log names the device channel (ch1 for driver channel 0).
    EXPECT_TRUE(log().contains(Level::warn, "[TarvoNvbDriver] periodic update ch1 slot200 failed: Slot index out of range"));
}

TEST_F(NvbDriverTest, AutoResponseRecord)
{
    auto driver = openDriver(kCanAndLin);
    AutoResponseSlotConfig config;
    config.requestChannel = 0;
    config.requestId = 0x7E0;
    config.matchData = {0x02, 0x10};
    config.matchMask = {0xFF, 0xF0};
    config.responseChannel = 1;
    config.delayUs = 500;
    config.response = CANMessage(0x7E8, 1, {0x02, 0x50, 0x03}, false);
    ASSERT_TRUE(driver->setAutoResponse(5, config));
    EXPECT_EQ(standin.calls("can_autoresp_set").size(), 1u);

    const auto r = standin.lastRecord("can_autoresp_set");
    // The record has a fixed size of 104 bytes whatever its content.
    ASSERT_EQ(r.size(), 104u);
    // Byte 1 holds the extended flag and byte 2 the match length, as the cases below also check.
    // The mask comes before the match data, and both are padded to eight bytes. The delay, the
    // response id, flags, length and data follow at fixed offsets.
    EXPECT_EQ(slice(r, 0, 4), (std::vector<uint8_t>{1, 0x00, 2, 1}));
    EXPECT_EQ(u32At(r, 4), 0x7E0u);
    EXPECT_EQ(slice(r, 8, 8), (std::vector<uint8_t>{0xFF, 0xF0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(slice(r, 16, 8), (std::vector<uint8_t>{0x02, 0x10, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(slice(r, 24, 4), (std::vector<uint8_t>{2, 0, 0, 0}));
    EXPECT_EQ(u32At(r, 28), 500u);
    EXPECT_EQ(u32At(r, 32), 0x7E8u);
    EXPECT_EQ(r[36], 0x00);
    EXPECT_EQ(r[37], 3);
    EXPECT_EQ(slice(r, 38, 4), (std::vector<uint8_t>{0x02, 0x50, 0x03, 0}));

    struct Case {
        std::string name;
        uint8_t slot;
        size_t data;
        size_t mask;
        bool extended;
        bool handedOn;
    };
    // Match data and mask must have equal lengths of at most eight bytes. An empty match is
    // allowed, and slot 16 equals the count. Refused rows make no device call.
    const std::vector<Case> cases = {
        {"3 match bytes, 2 mask bytes", 0, 3, 2, false, false},
        {"8 and 8", 0, 8, 8, true, true},
        {"9 and 9", 0, 9, 9, false, false},
        {"no match bytes", 15, 0, 0, false, true},
        {"slot equal to the count", 16, 1, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so the call count below belongs to this row alone.
        standin.clearCalls();
        AutoResponseSlotConfig slot = config;
        slot.matchData.assign(c.data, 0x11);
        slot.matchMask.assign(c.mask, 0xFF);
        slot.requestExtended = c.extended;
        EXPECT_EQ(driver->setAutoResponse(c.slot, slot), c.handedOn);
        ASSERT_EQ(standin.calls("can_autoresp_set").size(), c.handedOn ? 1u : 0u);
        if (c.handedOn) {
            const auto record = standin.lastRecord("can_autoresp_set");
            EXPECT_EQ(record[1], c.extended ? 0x02 : 0x00);
            EXPECT_EQ(record[2], c.data);
        }
    }
}

TEST_F(NvbDriverTest, AutoResponseAnswersOnTheDevice)
{
    auto driver = receivingDriver(kCanAndLin);
    AutoResponseSlotConfig config;
    config.requestChannel = 1;
    config.requestId = 0x7E0;
    config.matchData = {0x02, 0x10};
    config.matchMask = {0xFF, 0xFF};
    config.responseChannel = 1;
    config.delayUs = 0;
    config.response = CANMessage(0x7E8, 1, {0x06, 0x50, 0x03}, false);
    ASSERT_TRUE(driver->setAutoResponse(2, config));

    // Sent on channel 0, the request arrives on channel 1, whose slot answers on channel 1:
    // the answer reaches channel 0 and comes back to channel 1 as its echo.
    ASSERT_TRUE(driver->sendMessage(std::make_shared<CANMessage>(0x7E0, 0, std::vector<uint8_t>{0x02, 0x10, 0x03}, false)));
    // Under the full mask the second byte 0x11 differs from 0x10, so this request gets no answer,
    // and the wait below expects exactly one response.
    ASSERT_TRUE(driver->sendMessage(std::make_shared<CANMessage>(0x7E0, 0, std::vector<uint8_t>{0x02, 0x11, 0x03}, false)));
    ASSERT_TRUE(frames.waitFor([](const auto& f) {
        return countFrames(f, [](const auto& m) { return m.id == 0x7E8 && m.channel == 0 && !m.isTx; }) == 1;
    }));
    uint32_t responses = 0;
    uint32_t latency = 0;
    ASSERT_TRUE(driver->autoResponseStats(2, &responses, &latency));
    EXPECT_EQ(responses, 1u);
    EXPECT_EQ(standin.calls("can_autoresp_get_stats").back(), "can_autoresp_get_stats(1, 2, out)");

    ASSERT_TRUE(driver->clearAutoResponse(2));
    EXPECT_EQ(standin.calls("can_autoresp_clear"), std::vector<std::string>{"can_autoresp_clear(1, 2)"});
    // The forced code shows up in the log as "Channel not initialized".
    standin.force("can_autoresp_set", 0x2, 0, 1);
    EXPECT_FALSE(driver->setAutoResponse(2, config));
    EXPECT_TRUE(log().contains(Level::warn, "[TarvoNvbDriver] autoresp set slot2 failed: Channel not initialized"));
}

TEST_F(NvbDriverTest, ScheduleEntriesAreEightBytesEach)
{
    auto driver = openDriver(kCanAndLin);
    LinScheduleEntry sporadic = entry(0x22, true, 20000, 4);
    sporadic.sporadic = true;
    sporadic.sporadicGroupSize = 3;
    LinScheduleEntry event = entry(0x3A, false, 15000, 8);
    event.eventTriggered = true;
    event.classicChecksum = true;
    LinScheduleEntry resolution = entry(0x3B, false, 15000, 8);
    resolution.collisionResolution = true;
    ASSERT_TRUE(driver->setLinSchedule(0, {entry(0x10, true, 10000), sporadic, event, resolution}));
    // LIN channel 0 is addressed as 17, and the last argument is the entry count.
    EXPECT_THAT(standin.calls("lin_sched_set").back(), ::testing::StartsWith("lin_sched_set(17, "));
    EXPECT_THAT(standin.calls("lin_sched_set").back(), ::testing::EndsWith(", 4)"));
    const auto table = standin.lastRecord("lin_sched_set");
    // Each entry is eight bytes: id, a flags byte, length, sporadic group size, then the slot time
    // low byte first. For example 10000 = 0x2710 gives 0x10, 0x27, and 15000 = 0x3A98 gives 0x98,
    // 0x3A.
    EXPECT_EQ(table, (std::vector<uint8_t>{0x10, 0x01, 2, 0, 0x10, 0x27, 0, 0,   //
                                           0x22, 0x11, 4, 3, 0x20, 0x4E, 0, 0,   //
                                           0x3A, 0x06, 8, 0, 0x98, 0x3A, 0, 0,   //
                                           0x3B, 0x08, 8, 0, 0x98, 0x3A, 0, 0}));

    standin.clearCalls();
    // 32 entries (the capacity) are accepted. 33 entries and an empty table are refused with no
    // device call, so only one set call is counted.
    EXPECT_TRUE(driver->setLinSchedule(0, std::vector<LinScheduleEntry>(32, entry(1, true, 5000))));
    EXPECT_FALSE(driver->setLinSchedule(0, std::vector<LinScheduleEntry>(33, entry(1, true, 5000))));
    EXPECT_FALSE(driver->setLinSchedule(0, {}));
    EXPECT_EQ(standin.calls("lin_sched_set").size(), 1u);

    // Publisher data must be 1 to 8 bytes. The device call shows id 0x10 as 16 and the data in
    // hex.
    EXPECT_FALSE(driver->setLinPublisher(0, 0x10, std::vector<uint8_t>(9, 1)));
    EXPECT_FALSE(driver->setLinPublisher(0, 0x10, {}));
    EXPECT_TRUE(driver->setLinPublisher(0, 0x10, {0xCA, 0xFE}));
    EXPECT_EQ(standin.calls("lin_pub_set"), std::vector<std::string>{"lin_pub_set(17, 16, cafe, 2)"});

    standin.force("lin_sched_set", 0x1, 0, 1);
    EXPECT_FALSE(driver->setLinSchedule(0, {entry(0x10, true, 10000)}));
    EXPECT_TRUE(log().contains(Level::warn, "[TarvoNvbDriver] LIN schedule set failed: Invalid parameter"));
    // A failed start also sets the last error to the mapped text.
    standin.force("lin_sched_start", 0x1, 0, 1);
    EXPECT_FALSE(driver->startLinSchedule(0));
    EXPECT_EQ(driver->getLastError(), "Invalid parameter");
    EXPECT_TRUE(log().contains(Level::warn, "[TarvoNvbDriver] LIN schedule start failed: Invalid parameter"));
}

TEST_F(NvbDriverTest, DeviceRunsTheScheduleAsMaster)
{
    auto driver = receivingDriver(kCanAndLin);
    // Id 0x20 gets a three-byte answer, and nothing answers 0x30.
    standin.setLinSlaveResponse(17, 0x20, {0x01, 0x02, 0x03});
    ASSERT_TRUE(driver->setLinPublisher(0, 0x10, {0xCA, 0xFE}));
    ASSERT_TRUE(driver->setLinSchedule(0, {entry(0x10, true, 2000), entry(0x20, false, 2000), entry(0x30, false, 2000)}));
    ASSERT_TRUE(driver->startLinSchedule(0));
    // Counts frames of type 5 on channel 0 with the given id.
    auto onMaster = [](const auto& f, uint32_t id) {
        return countFrames(f, [id](const Drivers::BaseMessage& m) { return m.type == 5 && m.channel == 0 && m.id == id; });
    };
    // Three 0x30 slots mean at least three full cycles ran, and the lower bounds below rely on
    // that.
    ASSERT_TRUE(frames.waitFor([&](const auto& f) { return onMaster(f, 0x30) >= 3; }));
    ASSERT_TRUE(driver->stopLinSchedule(0));
    // Waiting until idle lets slots already under way finish, so the stats are read after the
    // schedule has stopped.
    ASSERT_TRUE(standin.waitIdle());
    LinScheduleStats whole;
    // Slot 255 asks for the whole table, and a stopped schedule reports 255 as its current slot. 9
    // headers = 3 cycles × 3 entries.
    ASSERT_TRUE(driver->linScheduleStats(0, 255, whole));
    EXPECT_FALSE(whole.running);
    EXPECT_EQ(whole.currentSlot, 255);
    EXPECT_GE(whole.cycles, 3u);
    EXPECT_GE(whole.headersSent, 9u);
    EXPECT_GE(whole.noResponseCount, 3u) << "nobody answers 0x30";
    LinScheduleStats first;
    ASSERT_TRUE(driver->linScheduleStats(0, 0, first));
    EXPECT_GE(first.headersSent, 3u);
    EXPECT_EQ(first.noResponseCount, 0u);
    // The table has only slots 0 to 2.
    EXPECT_FALSE(driver->linScheduleStats(0, 3, first)) << "no slot 3";

    for (const auto& frame : frames.snapshot()) {
        const auto* lin = dynamic_cast<const Drivers::LINMessage*>(frame.get());
        // Every received frame must be a LIN frame; ASSERT stops at the first one that is not.
        ASSERT_NE(lin, nullptr);
        if (lin->channel != 0)
            continue;
        if (lin->id == 0x10) {
            EXPECT_EQ(lin->data, (std::vector<uint8_t>{0xCA, 0xFE}));
            EXPECT_TRUE(lin->isTx) << "the master published it";
            EXPECT_TRUE(lin->checksumValid);
        } else if (lin->id == 0x20) {
            EXPECT_EQ(lin->data, (std::vector<uint8_t>{0x01, 0x02, 0x03}));
            EXPECT_FALSE(lin->isTx);
            EXPECT_FALSE(lin->isError);
        } else {
            EXPECT_TRUE(lin->noResponse);
            EXPECT_TRUE(lin->isError);
        }
    }
    // The slave channel sees the traffic but not the headers nobody answered.
    EXPECT_GE(countFrames(frames.snapshot(), [](const auto& m) { return m.channel == 1 && m.type == 5; }), 6u);
    EXPECT_EQ(countFrames(frames.snapshot(), [](const auto& m) { return m.channel == 1 && m.id == 0x30; }), 0u);
}

TEST_F(NvbDriverTest, StallAndDropCounters)
{
    auto driver = openDriver(kCanAndLin);
    standin.setStalls(0, 3, 1500);
    uint32_t lastStallMs = 0;
    // Both values come from one 16-byte read of item 51. A null out-parameter is allowed.
    EXPECT_EQ(driver->stallRecoveryCount(&lastStallMs), 3u);
    EXPECT_EQ(lastStallMs, 1500u);
    EXPECT_EQ(driver->stallRecoveryCount(nullptr), 3u);
    EXPECT_EQ(standin.calls("get_value").back(), "get_value(1, 51, out, 16)");

    std::vector<uint8_t> item51(16, 0);
    item51[8] = 0x2A;
    // With only byte 8 set, the dropped count reads 0x2A = 42 and the stall count reads 0.
    standin.setValue(1, 51, item51);
    EXPECT_EQ(driver->droppedFrameCount(), 42u);
    EXPECT_EQ(driver->stallRecoveryCount(&lastStallMs), 0u);

    // When the item cannot be read, both counters report 0.
    standin.force("get_value", 0x2);
    lastStallMs = 99;
    EXPECT_EQ(driver->stallRecoveryCount(&lastStallMs), 0u);
    EXPECT_EQ(lastStallMs, 99u) << "untouched when the item cannot be read";
    EXPECT_EQ(driver->droppedFrameCount(), 0u);
}

TEST_F(NvbDriverTest, FramesNotReadInTimeAreCountedAsDropped)
{
    // Polling mode, but nobody reads yet: the device's queue overflows.
    auto driver = openDriver({{"channels", "0"}});
    // 65546 frames arrive and nobody reads them. The queue holds 65536, and the ten beyond that
    // are counted as dropped.
    standin.burstCan(1, 65536 + 10, 0x100);
    // A longer wait than the default, for the large burst.
    ASSERT_TRUE(standin.waitIdle(30000));
    EXPECT_EQ(driver->droppedFrameCount(), 10u);
}
