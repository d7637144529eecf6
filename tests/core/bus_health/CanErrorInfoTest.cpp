/*
 * Checks how CanErrorInfo turns raw device status payloads into one record and back.
 * fromDeviceStatus picks a layout from the identifier and payload length: a four-byte counter form
 * whose identifier names the error kind, or an eight-byte device report on identifier 0. Any other
 * shape gives a default record. encode and decode carry the record in an 8-byte payload. One test
 * feeds a decoded report into CanBusHealth to show that its flags drive the ack-only verdict.
 */
#include "core/hardware/CanBusHealth.h"
#include "core/hardware/CanErrorInfo.h"

#include <gtest/gtest.h>

using Core::Hardware::CanBusHealth;
using Core::Hardware::CanErrorInfo;

TEST(CanErrorInfo, DecodesCounterFormByIdentifier)
{
    // Each row holds the frame identifier, the four payload bytes and the expected code, flags,
    // TEC, REC and state.
    struct Case {
        uint32_t frameId;
        std::vector<uint8_t> data;
        uint8_t code;
        uint8_t flags;
        uint8_t tec;
        uint8_t rec;
        uint8_t state;
    };
    // The rows pin the state on the larger counter. 95 and 95 stay active, and 96 reads warning.
    // 128 in either TEC or REC reads passive, and 0x70 (112) reads warning. Identifier 3 yields
    // kErrorNone with no flags.
    const Case cases[] = {
        // identifier = error kind; byte 2 REC, byte 3 TEC; state from the larger counter
        {4, {0x00, 0x00, 0x10, 0x70}, CanErrorInfo::kErrorStuff, 0x01, 0x70, 0x10, CanErrorInfo::kStateWarning},
        {1, {0xFF, 0xFF, 0x00, 0x80}, CanErrorInfo::kErrorBitRecessive, 0x08, 128, 0, CanErrorInfo::kStatePassive},
        {2, {0x00, 0x00, 0x80, 0x00}, CanErrorInfo::kErrorForm, 0x02, 0, 128, CanErrorInfo::kStatePassive},
        {8, {0x00, 0x00, 95, 95}, CanErrorInfo::kErrorOther, 0x40, 95, 95, CanErrorInfo::kStateActive},
        {8, {0x00, 0x00, 0, 96}, CanErrorInfo::kErrorOther, 0x40, 96, 0, CanErrorInfo::kStateWarning},
        {3, {0x00, 0x00, 0x05, 0x06}, CanErrorInfo::kErrorNone, 0x00, 6, 5, CanErrorInfo::kStateActive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameId);
        const CanErrorInfo info = CanErrorInfo::fromDeviceStatus(c.frameId, c.data);
        EXPECT_EQ(info.errorCode, c.code);
        EXPECT_EQ(info.errorFlags, c.flags);
        EXPECT_EQ(info.txErrorCount, c.tec);
        EXPECT_EQ(info.rxErrorCount, c.rec);
        EXPECT_EQ(info.errorState, c.state);
        // Every counter-form row claims valid counters but no reported state, and counts exactly
        // one error frame.
        EXPECT_TRUE(info.countersValid);
        EXPECT_FALSE(info.stateReported);
        EXPECT_EQ(info.errorFrameCount, 1);
    }
}

TEST(CanErrorInfo, DecodesDeviceReport)
{
    // Byte 0 is the code, 1 the state, 2 TEC and 3 REC. Bytes 4 and 5 hold the frame count low
    // byte first (0x34, 0x12 gives 0x1234), and byte 6 the flags.
    const CanErrorInfo info =
        CanErrorInfo::fromDeviceStatus(0, {CanErrorInfo::kErrorAck, CanErrorInfo::kStateBusOff, 0xF8, 0x01, 0x34, 0x12, 0xFF, 0xAA});
    EXPECT_EQ(info.errorCode, CanErrorInfo::kErrorAck);
    EXPECT_EQ(info.errorState, CanErrorInfo::kStateBusOff);
    EXPECT_EQ(info.txErrorCount, 0xF8);
    EXPECT_EQ(info.rxErrorCount, 0x01);
    EXPECT_EQ(info.errorFrameCount, 0x1234);
    EXPECT_EQ(info.errorFlags, 0x7F); // the seven error kinds, "other" included; bit 7 is not one
    EXPECT_TRUE(info.countersValid);
    EXPECT_TRUE(info.stateReported);
}

TEST(CanErrorInfo, OtherErrorFlagOfDeviceReportCounts)
{
    // Acknowledgment and "other" errors in one report: the channel still sees another fault,
    // so the report must not read as acknowledgment-only.
    const CanErrorInfo info =
        CanErrorInfo::fromDeviceStatus(0, {CanErrorInfo::kErrorAck, CanErrorInfo::kStateActive, 0, 0, 1, 0,
                                           CanErrorInfo::kFlagAck | CanErrorInfo::kFlagOther, 0});
    EXPECT_EQ(info.errorFlags, CanErrorInfo::kFlagAck | CanErrorInfo::kFlagOther);
    // A default-constructed table is enough here. The ack-plus-other flags must keep channel 0
    // from reading as ack-only 500 ms later.
    CanBusHealth health;
    health.applyErrorInfo(0, info, 1000);
    EXPECT_FALSE(health.channelHealth(0, 1500).onlyAckErrors);
}

TEST(CanErrorInfo, OtherShapesGiveDefaults)
{
    // The default record is the expected result for every malformed shape below; its state 255 and
    // frame count 1 are checked afterwards.
    const CanErrorInfo defaults;
    const std::pair<uint32_t, std::vector<uint8_t>> shapes[] = {
        {5, std::vector<uint8_t>(8, 1)}, // 8 bytes with a non-zero identifier
        {0, std::vector<uint8_t>(7, 1)},
        {0, {}},
        {4, std::vector<uint8_t>(5, 1)},
    };
    for (const auto& [frameId, data] : shapes) {
        SCOPED_TRACE(data.size());
        EXPECT_EQ(CanErrorInfo::fromDeviceStatus(frameId, data), defaults);
    }
    EXPECT_EQ(defaults.errorState, 255);
    EXPECT_EQ(defaults.errorFrameCount, 1);
    // decode gives defaults for nine bytes and for none; only the 8-byte encoding round-trips.
    EXPECT_EQ(CanErrorInfo::decode(std::vector<uint8_t>(9, 0xFF)), defaults);
    EXPECT_EQ(CanErrorInfo::decode({}), defaults);
}

TEST(CanErrorInfo, EncodeDecodeRoundTrip)
{
    // Every field gets a non-default value, so a round trip would expose any lost field.
    CanErrorInfo all;
    all.errorCode = CanErrorInfo::kErrorCrc;
    all.errorState = CanErrorInfo::kStatePassive;
    all.txErrorCount = 200;
    all.rxErrorCount = 7;
    all.countersValid = true;
    all.stateReported = true;
    all.errorFrameCount = 0xBEEF;
    all.errorFlags = 0x7F;

    // onlyState and onlyCounters each clear one validity flag, and onlyCounters also zeroes the
    // frame count, so each combination must survive encode and decode.
    CanErrorInfo onlyState = all;
    onlyState.countersValid = false;
    CanErrorInfo onlyCounters = all;
    onlyCounters.stateReported = false;
    onlyCounters.errorFrameCount = 0;

    for (const CanErrorInfo& info : {CanErrorInfo{}, all, onlyState, onlyCounters}) {
        const auto payload = info.encode();
        ASSERT_EQ(payload.size(), 8u);
        EXPECT_EQ(CanErrorInfo::decode(payload), info);
    }
    // Byte 7 holds the validity flags: 0x03 with both set, and 0x02 with only stateReported, as
    // the next line checks. The frame count 0xBEEF is stored low byte first as 0xEF, 0xBE.
    EXPECT_EQ(all.encode(), (std::vector<uint8_t>{6, 2, 200, 7, 0xEF, 0xBE, 0x7F, 0x03}));
    EXPECT_EQ(onlyState.encode()[7], 0x02);
}
