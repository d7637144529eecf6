/*
 * Checks the per-channel CAN health table. Error reports go in through applyErrorInfo and received
 * frames through noteFrame. The result is read back with channelHealth at a chosen time, or with
 * entry for the raw record. Each test starts from a fresh table, so no state carries between
 * cases. The expectations cover the acknowledgment-only verdict, bus-off counting per entry into
 * bus-off, and reports without a device-reported state or for an unknown channel leaving the table
 * untouched.
 */
#include "core/hardware/CanBusHealth.h"
#include "support/CanErrorReports.h"

#include <gtest/gtest.h>

using Core::Hardware::CanBusHealth;
using Core::Hardware::CanErrorInfo;

using TestSupport::deviceReport;

TEST(CanBusHealth, AcknowledgmentOnlyWindow)
{
    // Each case lists, all on channel 1, the times of ack-flag reports, other-kind reports and
    // received frames, then the time the verdict is read and the expected onlyAckErrors.
    struct Case {
        const char* what;
        std::vector<int64_t> ackErrorsMs;
        std::vector<int64_t> otherErrorsMs;
        std::vector<int64_t> framesMs;
        int64_t nowMs;
        bool onlyAck;
    };
    // With the last ack error at 1500, a read at 3500 (1500 + 2000) still counts and 3501 does
    // not. A frame at 2000 clears the verdict while one at 900 does not. A single CRC report
    // beside the ack one is enough to clear it.
    const Case cases[] = {
        {"ack errors, no frames", {1000, 1500}, {}, {}, 3000, true},
        {"window of 2000 ms includes its end", {1000, 1500}, {}, {}, 3500, true},
        {"last ack error too old", {1000, 1500}, {}, {}, 3501, false},
        {"a frame from another node", {1000, 1500}, {}, {2000}, 3000, false},
        {"an old frame does not count", {1000, 1500}, {}, {900}, 3000, true},
        {"another error kind", {1500}, {1200}, {}, 3000, false},
        {"never any error", {}, {}, {}, 3000, false},
        {"time later than now is recent", {5000}, {}, {}, 3000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh table per case keeps earlier cases' errors and frames out.
        auto health = CanBusHealth::initial();
        for (int64_t t : c.ackErrorsMs)
            health.applyErrorInfo(1, deviceReport(CanErrorInfo::kStateActive, CanErrorInfo::kFlagAck), t);
        for (int64_t t : c.otherErrorsMs)
            health.applyErrorInfo(1, deviceReport(CanErrorInfo::kStateActive, CanErrorInfo::kFlagCrc), t);
        for (int64_t t : c.framesMs)
            health.noteFrame(1, t);
        EXPECT_EQ(health.channelHealth(1, c.nowMs).onlyAckErrors, c.onlyAck);
        // Channel 0 never receives anything, so it must stay false whatever channel 1 saw.
        EXPECT_FALSE(health.channelHealth(0, c.nowMs).onlyAckErrors); // channels are kept apart
    }
}

TEST(CanBusHealth, AckTogetherWithOtherKindIsNotAckOnly)
{
    auto health = CanBusHealth::initial();
    // With ack and dominant-bit flags together, the report is filed only as an other-kind error,
    // so lastAckErrorMs stays at -1.
    health.applyErrorInfo(0, deviceReport(0, CanErrorInfo::kFlagAck | CanErrorInfo::kFlagBitDominant), 1000);
    EXPECT_FALSE(health.channelHealth(0, 1500).onlyAckErrors);
    EXPECT_EQ(health.entry(0).lastOtherErrorMs, 1000);
    EXPECT_EQ(health.entry(0).lastAckErrorMs, -1);
}

TEST(CanBusHealth, BusOffCountedOncePerEntry)
{
    auto health = CanBusHealth::initial();
    // Going by the later checks, the fourth argument lands in txErrorCount and the fifth in
    // rxErrorCount.
    const auto busOff = deviceReport(CanErrorInfo::kStateBusOff, CanErrorInfo::kFlagBitRecessive, 1, 255, 0);
    health.applyErrorInfo(2, busOff, 100);
    // Repeating the bus-off report while already bus-off must not raise the count above 1.
    health.applyErrorInfo(2, busOff, 200);
    EXPECT_EQ(health.channelHealth(2, 200).busOffCount, 1u);
    // An active-state report ends the bus-off spell, so the report at 400 is a new entry and the
    // count reaches 2.
    health.applyErrorInfo(2, deviceReport(CanErrorInfo::kStateActive, 0, 0), 300);
    health.applyErrorInfo(2, busOff, 400);
    const auto snapshot = health.channelHealth(2, 400);
    EXPECT_EQ(snapshot.busOffCount, 2u);
    EXPECT_EQ(snapshot.errorState, CanErrorInfo::kStateBusOff);
    EXPECT_EQ(snapshot.txErrorCount, 255);
}

TEST(CanBusHealth, StatusReportUpdatesStateButNoErrorTime)
{
    auto health = CanBusHealth::initial();
    // The report carries the ack flag but 0 as its third argument. The table takes the warning
    // state and the 100/3 counters, yet it records neither error time.
    health.applyErrorInfo(0, deviceReport(CanErrorInfo::kStateWarning, CanErrorInfo::kFlagAck, 0, 100, 3), 1000);
    const auto& entry = health.entry(0);
    EXPECT_EQ(entry.errorState, CanErrorInfo::kStateWarning);
    EXPECT_EQ(entry.txErrorCount, 100);
    EXPECT_EQ(entry.rxErrorCount, 3);
    EXPECT_EQ(entry.lastAckErrorMs, -1);
    EXPECT_EQ(entry.lastOtherErrorMs, -1);
}

TEST(CanBusHealth, IgnoresUnreportedStateAndUnknownChannels)
{
    auto health = CanBusHealth::initial();
    // The 4-byte counter form carries no device-reported state: the table does not take it.
    const auto counterForm = CanErrorInfo::fromDeviceStatus(4, {0, 0, 0x10, 0x70});
    health.applyErrorInfo(0, counterForm, 1000);
    EXPECT_EQ(health.entry(0).errorState, CanErrorInfo::kStateUnknown);
    EXPECT_EQ(health.entry(0).lastOtherErrorMs, -1);

    // Channel 4 is treated as unknown. Its report and frame must be dropped, and its snapshot is
    // the default (state 255, no bus-offs). The loop below confirms no real channel picked up the
    // bus-off.
    health.applyErrorInfo(4, deviceReport(CanErrorInfo::kStateBusOff, CanErrorInfo::kFlagAck), 1000);
    health.noteFrame(4, 1000);
    const auto unknown = health.channelHealth(4, 1000);
    EXPECT_EQ(unknown.errorState, 255);
    EXPECT_EQ(unknown.busOffCount, 0u);
    EXPECT_FALSE(unknown.onlyAckErrors);
    for (uint8_t ch = 0; ch < CanBusHealth::kChannelCount; ++ch)
        EXPECT_EQ(health.entry(ch).busOffCount, 0u);
}
