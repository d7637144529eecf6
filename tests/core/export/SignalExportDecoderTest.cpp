/*
 * Tests how SignalExportDecoder chooses a database for a frame, which frames it decodes at all,
 * and how listExportableSignals summarises a log. A decoder takes pairs of a database and the
 * channel names it applies to, where an empty list means every channel. It tries the pairs in
 * order, and the first database that applies and knows the frame wins. decodeFrame fills a vector
 * owned by the caller and clears it on every call. Each DecodedMessage names its layout and points
 * at the bytes it came from: either the frame's own data or a reassembled J1939 transfer.
 */
#include "core/export/SignalExportDecoder.h"

#include "ExportFixture.h"
#include "drivers/interface/CANMessage.h"
#include "drivers/interface/LINMessage.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace Core::Services;
using TestSupport::ExportFixture;

namespace {

// Builds a CAN frame and then sets isExtended from the extended parameter; all other flags keep
// their constructed values.
std::shared_ptr<Drivers::CANMessage> can(uint32_t id, uint8_t channel, std::vector<uint8_t> data, bool extended = false)
{
    auto m = std::make_shared<Drivers::CANMessage>(id, channel, data, false);
    m->isExtended = extended;
    return m;
}

// Returns the layout names in output order, so a test compares both the content and the order of
// the results.
std::vector<std::string> names(const std::vector<DecodedMessage>& decoded)
{
    std::vector<std::string> result;
    for (const DecodedMessage& d : decoded)
        result.push_back(d.layout->name);
    return result;
}

TEST(SignalExportDecoderTest, ChannelTexts)
{
    // Frames number channels from 0 and names number them from 1. Channel 0 is CAN1 and channel
    // 255 becomes CAN256 with no wrap-around.
    const Drivers::CANMessage canFrame(1, 0, {}, false);
    const Drivers::LINMessage linFrame(1, 1, {});
    const Drivers::CANMessage high(1, 255, {}, false);
    EXPECT_EQ("CAN1", frameChannelName(canFrame));
    EXPECT_EQ("LIN2", frameChannelName(linFrame));
    EXPECT_EQ("CAN256", frameChannelName(high));
    // An empty allowed list admits every channel. Otherwise the name must match an entry exactly,
    // including case, so neither can1 nor the prefix CAN1 matches CAN1 or CAN10 respectively.
    EXPECT_TRUE(channelAllowed({}, "CAN1"));
    EXPECT_TRUE(channelAllowed({"LIN1", "CAN1"}, "CAN1"));
    EXPECT_FALSE(channelAllowed({"can1"}, "CAN1"));
    EXPECT_FALSE(channelAllowed({"CAN1"}, "CAN10"));
}

TEST(SignalExportDecoderTest, DecodesWithTheDatabasesOfTheFramesChannel)
{
    ExportFixture fixture;
    auto frame = [](std::shared_ptr<Drivers::BaseMessage> m) { return m; };
    struct Case {
        const char* name;
        std::vector<std::string> dbcChannels;
        std::shared_ptr<Drivers::BaseMessage> frame;
        std::vector<std::string> decoded;
    };
    auto withFlag = [](std::shared_ptr<Drivers::CANMessage> m, void (*set)(Drivers::CANMessage&)) {
        set(*m);
        return std::shared_ptr<Drivers::BaseMessage>(m);
    };
    // This LIN frame carries data but has noResponse set, and it must decode to nothing.
    auto noResponse = std::make_shared<Drivers::LINMessage>(0x10, 0, std::vector<uint8_t> {1, 2});
    noResponse->noResponse = true;
    // Each case gives the database's channel list, a frame and the expected message names. Channel
    // 1 is CAN2, so the second and third cases differ only in the frame's channel. Identifier 0x50
    // keeps 0x10 in its low six bits (0x50 & 0x3F = 0x10), which is the DoorStatus identifier.
    const std::vector<Case> cases = {
        {"message on any channel", {}, frame(can(0x100, 1, {0, 0, 0})), {"Engine"}},
        {"channel the database applies to", {"CAN2"}, frame(can(0x100, 1, {0})), {"Engine"}},
        {"channel the database does not apply to", {"CAN2"}, frame(can(0x100, 0, {0})), {}},
        {"unknown identifier", {}, frame(can(0x101, 0, {0})), {}},
        {"extended flag must match", {}, frame(can(0x100, 0, {0}, true)), {}},
        {"J1939 message found by its parameter group", {}, frame(can(0x18EBFE21, 0, {1}, true)), {"TPDT"}},
        {"remote frame", {}, withFlag(can(0x100, 0, {0}), [](Drivers::CANMessage& m) { m.isRemote = true; }), {}},
        {"error frame", {}, withFlag(can(0x100, 0, {0}), [](Drivers::CANMessage& m) { m.isErrorFrame = true; }), {}},
        {"base error flag", {}, withFlag(can(0x100, 0, {0}), [](Drivers::CANMessage& m) { m.isError = true; }), {}},
        {"LIN frame", {}, frame(std::make_shared<Drivers::LINMessage>(0x10, 0, std::vector<uint8_t> {1, 2})), {"DoorStatus"}},
        {"LIN identifier read in its low six bits", {}, frame(std::make_shared<Drivers::LINMessage>(0x50, 0, std::vector<uint8_t> {1})), {"DoorStatus"}},
        {"LIN frame without response", {}, frame(noResponse), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = fixture.decoder(c.dbcChannels);
        std::vector<DecodedMessage> out = {DecodedMessage {}}; // cleared by every call
        decoder->decodeFrame(*c.frame, 0.0, out);
        EXPECT_EQ(c.decoded, names(out));
        for (const DecodedMessage& d : out)
            EXPECT_EQ(&c.frame->data, d.data);
        decoder->decodeFrame(*c.frame, 0.0, out); // the cached answer is the same
        EXPECT_EQ(c.decoded, names(out));
    }
}

TEST(SignalExportDecoderTest, FirstMatchingDatabaseWins)
{
    ExportFixture fixture;
    // This is the fixture database with Engine renamed, so the decoded name shows which database
    // handled the frame.
    DbcDatabase other = fixture.dbc;
    for (DbcMessage& m : other.messages) {
        if (m.name == "Engine")
            m.name = "OtherEngine";
    }
    other.rebuildIndex();
    // The order is: other on CAN2 only, then the fixture on any channel, then other on any
    // channel. A CAN1 frame skips the first entry and is decoded by the fixture, so it never
    // reaches the third. A CAN2 frame is taken by the first entry.
    SignalExportDecoder decoder({{&other, {"CAN2"}}, {&fixture.dbc, {}}, {&other, {}}}, {});
    std::vector<DecodedMessage> out;
    decoder.decodeFrame(*can(0x100, 0, {0}), 0, out);
    EXPECT_EQ(std::vector<std::string> {"Engine"}, names(out));
    decoder.decodeFrame(*can(0x100, 1, {0}), 0, out);
    EXPECT_EQ(std::vector<std::string> {"OtherEngine"}, names(out));
}

TEST(SignalExportDecoderTest, EventTriggeredSlotResolvesEveryFrame)
{
    ExportFixture fixture;
    auto decoder = fixture.decoder();
    std::vector<DecodedMessage> out;
    // Frames in the 0x3A slot decode by their first data byte: 0x11 gives SeatStatus, 0x10 gives
    // DoorStatus and 0x22 matches nothing.
    auto slot = [](std::vector<uint8_t> data) { return Drivers::LINMessage(0x3A, 0, data); };
    // A collision (no data) first: nothing, and later frames still resolve by their first byte.
    decoder->decodeFrame(slot({}), 0, out);
    EXPECT_TRUE(out.empty());
    decoder->decodeFrame(slot({0x11, 0x40}), 0, out);
    EXPECT_EQ(std::vector<std::string> {"SeatStatus"}, names(out));
    decoder->decodeFrame(slot({0x10, 0x40}), 0, out);
    EXPECT_EQ(std::vector<std::string> {"DoorStatus"}, names(out));
    decoder->decodeFrame(slot({0x22, 0x40}), 0, out);
    EXPECT_TRUE(out.empty());

    // With the decoder's second channel list set to LIN2, the slot frame on LIN1 gives no result.
    auto onOtherChannel = fixture.decoder({}, {"LIN2"});
    onOtherChannel->decodeFrame(slot({0x11, 0x40}), 0, out);
    EXPECT_TRUE(out.empty());
}

TEST(SignalExportDecoderTest, CompletedTransferFollowsTheFramesOwnMessage)
{
    ExportFixture fixture;
    auto decoder = fixture.decoder();
    std::vector<DecodedMessage> out;
    // This frame announces a 20-byte transfer (bytes 1 and 2 hold 20 + 0 × 256) and decodes to no
    // message of its own.
    decoder->decodeFrame(*can(0x1CECFF00, 0, {0x20, 20, 0, 3, 0xFF, 0xCA, 0xFE, 0x00}, true), 1.0, out);
    EXPECT_TRUE(out.empty());
    // Each data packet decodes as TPDT on its own. Its first byte counts 1, 2 and 3, and the other
    // seven bytes are payload.
    decoder->decodeFrame(*can(0x1CEBFF00, 0, {1, 1, 2, 3, 4, 5, 6, 7}, true), 1.01, out);
    EXPECT_EQ(std::vector<std::string> {"TPDT"}, names(out));
    decoder->decodeFrame(*can(0x1CEBFF00, 0, {2, 8, 9, 10, 11, 12, 13, 14}, true), 1.02, out);
    // The third packet completes the transfer. It brings the payload to 21 bytes, of which only
    // the announced 20 are kept, so the data runs from 1 to 20 and DM1Long follows the TPDT
    // result.
    decoder->decodeFrame(*can(0x1CEBFF00, 0, {3, 15, 16, 17, 18, 19, 20, 21}, true), 1.03, out);
    ASSERT_EQ((std::vector<std::string> {"TPDT", "DM1Long"}), names(out));
    ASSERT_EQ(20u, out[1].data->size());
    EXPECT_EQ(1, out[1].data->front());
    EXPECT_EQ(20, out[1].data->back());

    // Transfers are collected only on channels whose databases know J1939.
    DbcDatabase plain = fixture.dbc;
    // With isJ1939 cleared on every message, the announcement and its two packets yield nothing,
    // not even TPDT.
    for (DbcMessage& m : plain.messages)
        m.isJ1939 = false;
    plain.rebuildIndex();
    SignalExportDecoder noJ1939({{&plain, {}}}, {});
    noJ1939.decodeFrame(*can(0x1CECFF00, 0, {0x20, 9, 0, 2, 0xFF, 0xCA, 0xFE, 0x00}, true), 1.0, out);
    noJ1939.decodeFrame(*can(0x1CEBFF00, 0, {1, 1, 2, 3, 4, 5, 6, 7}, true), 1.01, out);
    noJ1939.decodeFrame(*can(0x1CEBFF00, 0, {2, 8, 9, 10, 11, 12, 13, 14}, true), 1.02, out);
    EXPECT_TRUE(out.empty());
}

TEST(SignalExportDecoderTest, ListsTheSignalsThatOccurInTheLog)
{
    ExportFixture fixture;
    // Each entry reads channel:message.signal [unit] xN. The test fixes the order as well as the
    // content, and both multiplexed pages of Muxed show x2.
    const auto signals = listExportableSignals(fixture.log.frames, *fixture.decoder());
    std::vector<std::string> listed;
    for (const ExportableSignal& s : signals)
        listed.push_back(s.channel + ":" + s.messageName + "." + s.signalName + " [" + s.unit + "] x"
                         + std::to_string(s.frameCount));
    const std::vector<std::string> expected = {
        "CAN1:DM1Long.Lamp [] x1",        "CAN1:DM1Long.Tail [] x1",       "CAN1:Engine.Speed [rpm] x2",
        "CAN1:Engine.Temp [degC] x2",     "CAN1:Engine.Torque [Nm] x2",    "CAN1:Float.Ratio [] x2",
        "CAN1:Muxed.Selector [] x2",      "CAN1:Muxed.PageA [] x2",        "CAN1:Muxed.PageB [V] x2",
        "CAN1:Muxed.Always [] x2",        "CAN1:TPDT.Seq [] x3",           "CAN2:Engine.Speed [rpm] x1",
        "CAN2:Engine.Temp [degC] x1",     "CAN2:Engine.Torque [Nm] x1",    "LIN1:DoorStatus.DoorOpen [] x2",
        "LIN1:DoorStatus.WindowPos [%] x2", "LIN1:SeatStatus.SeatPos [%] x1",
    };
    EXPECT_EQ(expected, listed);
}

} // namespace
