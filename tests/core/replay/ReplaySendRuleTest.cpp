// Which loaded frames a replay puts on the bus: lengths a controller cannot send are skipped, like
// LIN and error frames, whether the page steps or the sender thread runs.

#include "core/replay/ReplaySendRule.h"

#include "drivers/interface/CANMessage.h"
#include "drivers/interface/LINMessage.h"

#include <gtest/gtest.h>

namespace {

using Core::Services::ReplaySendFilter;
using Core::Services::replayCopyToSend;

// Maps recorded channel 0 to the target channel. A frame on any other channel has no entry in the
// map, and the copy function returns null for it.
ReplaySendFilter allToChannel(int target)
{
    ReplaySendFilter filter;
    filter.channelMap = {{0, target}};
    return filter;
}

// In the table, a classic frame is sent with 0 or 8 bytes and refused with 9, 12 or 99. An FD
// frame is sent with 0, 7, 8, 12, 16, 20, 24, 32, 48 and 64 bytes and refused with 9, 33, 65 and
// 99.
TEST(ReplaySendRule, OnlyLengthsTheBusCanCarryAreSent)
{
    struct Case {
        std::size_t length;
        bool fd;
        bool sent;
    };
    const Case cases[] = {
        {0, false, true},  {8, false, true},  {9, false, false}, {12, false, false}, {99, false, false},
        {0, true, true},   {7, true, true},   {8, true, true},   {9, true, false},   {12, true, true},
        {16, true, true},  {20, true, true},  {24, true, true},  {32, true, true},   {33, true, false},
        {48, true, true},  {64, true, true},  {65, true, false}, {99, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.fd ? " FD" : " classic"));
        Drivers::CANMessage frame(0x123, 0, std::vector<uint8_t>(c.length, 0x55), c.fd);
        // A non-null copy means the frame would be sent.
        EXPECT_EQ(c.sent, replayCopyToSend(&frame, allToChannel(0), 1) != nullptr);
    }
}

TEST(ReplaySendRule, TheCopyGetsTheTargetChannelAndLosesTheRecordingsFlags)
{
    // The copy takes its channel from the map and its timestamp from the argument. isTx and isESI
    // are cleared while isBRS is kept, and the type is recomputed from the FD flag, so Can20A on
    // an FD frame comes out as CanFd.
    Drivers::CANMessage frame(0x7DF, 0, {1, 2, 3}, true);
    frame.isTx = true;
    frame.isESI = true;
    frame.isBRS = true;
    frame.type = Drivers::FrameType::Can20A;
    const auto copy = replayCopyToSend(&frame, allToChannel(3), 42);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), &frame);
    EXPECT_EQ(3, copy->channel);
    EXPECT_FALSE(copy->isTx);
    EXPECT_FALSE(copy->isESI);
    EXPECT_TRUE(copy->isBRS);
    EXPECT_EQ(42, copy->timestamp);
    EXPECT_EQ(Drivers::FrameType::CanFd, copy->type);
    // Because the original keeps its channel and its isTx flag, the copy must be a separate
    // object.
    EXPECT_EQ(0, frame.channel) << "the loaded frame stays as it was";
    EXPECT_TRUE(frame.isTx);

    // LIN frames, CAN error frames and frames whose channel has no mapping all yield null.
    Drivers::LINMessage lin(0x21, 0, {1});
    EXPECT_EQ(nullptr, replayCopyToSend(&lin, allToChannel(0), 1));
    Drivers::CANMessage error(0, 0, {}, false);
    error.isErrorFrame = true;
    EXPECT_EQ(nullptr, replayCopyToSend(&error, allToChannel(0), 1));
    Drivers::CANMessage unmapped(0x100, 1, {1}, false);
    EXPECT_EQ(nullptr, replayCopyToSend(&unmapped, allToChannel(0), 1));
}

} // namespace
