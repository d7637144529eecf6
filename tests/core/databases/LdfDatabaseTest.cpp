/*
 * Builds LdfDatabase contents by hand, calls buildIndex, and checks the lookups by frame id, frame
 * name, signal name and event-triggered id. It also checks how an event-triggered frame resolves
 * to one of its frames from the first data byte. A table then runs decodeSignal over raw, BCD,
 * logical and physical encodings, including placements that cannot decode.
 */
#include "core/databases/LdfDatabase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

using namespace Core::Services;

namespace {

// Placements pair a signal name with its start bit, as in {"Raw12", 4}.
LdfFrame frame(const std::string& name, uint8_t id, uint8_t length, std::vector<LdfSignalPlacement> placements = {}) {
    LdfFrame f;
    f.name = name;
    f.id = id;
    f.length = length;
    f.signals = std::move(placements);
    return f;
}

LdfSignal rawSignal(const std::string& name, uint8_t length) {
    LdfSignal s;
    s.name = name;
    s.length = length;
    return s;
}

LdfPhysicalRange range(int64_t minimum, int64_t maximum, double scale, double offset, const std::string& unit) {
    return LdfPhysicalRange{minimum, maximum, scale, offset, unit};
}

}  // namespace

TEST(LdfDatabase, LookupsByIdentifierAndName) {
    LdfDatabase db;
    EXPECT_EQ(db.frameById(1), nullptr);
    EXPECT_EQ(db.frameByName("A"), nullptr);
    EXPECT_EQ(db.signalByName("S"), nullptr);
    EXPECT_EQ(db.findEventTriggeredFrame(1), nullptr);

    // Two frames share id 0x01 and two signals share the name "S"; the index keeps the later entry
    // for each.
    db.frames = {frame("A", 0x01, 2), frame("B", 0x01, 2), frame("C", 0x45, 8)};
    db.signals = {rawSignal("S", 8), rawSignal("S", 4)};
    db.buildIndex();
    EXPECT_EQ(db.frameById(0x01), &db.frames[1]);  // the later one wins
    EXPECT_EQ(db.frameByName("A"), &db.frames[0]);
    EXPECT_EQ(db.frameById(0x45), &db.frames[2]);
    // 0x45 & 0x3F is 0x05, yet looking up 0x05 finds nothing.
    EXPECT_EQ(db.frameById(0x05), nullptr);  // no masking to six bits
    EXPECT_EQ(db.signalByName("S"), &db.signals[1]);
    EXPECT_EQ(db.frameByName("a"), nullptr);

    // A stale index entry never points outside the list.
    db.frames.pop_back();
    EXPECT_EQ(db.frameById(0x45), nullptr);
}

TEST(LdfDatabase, EventTriggeredFrames) {
    LdfDatabase db;
    db.frames = {frame("Left", 0x05, 2), frame("Right", 0x06, 2), frame("Plain", 0x10, 2)};
    db.eventTriggeredFrames = {{"Event", 0x3A, "Resolver", {"Missing", "Right", "Left"}},
                               {"Again", 0x3A, "", {"Left"}}};
    db.buildIndex();
    // Both event-triggered frames use 0x3A, but here the first one is returned, unlike the frame
    // and signal lookups above.
    ASSERT_EQ(db.findEventTriggeredFrame(0x3A), &db.eventTriggeredFrames[0]);
    EXPECT_EQ(db.findEventTriggeredFrame(0x10), nullptr);  // only an unconditional frame has it

    const LdfEventTriggeredFrame& event = db.eventTriggeredFrames[0];
    // The first data byte picks the frame by id, searching only the event's own list; "Missing"
    // names no frame and is passed over.
    EXPECT_EQ(db.resolveEventTriggeredFrame(event, {0xC5, 1}), &db.frames[0]);  // 0xC5 & 0x3F = 5
    EXPECT_EQ(db.resolveEventTriggeredFrame(event, {0x06}), &db.frames[1]);
    EXPECT_EQ(db.resolveEventTriggeredFrame(event, {0x10}), nullptr);  // not one of its frames
    EXPECT_EQ(db.resolveEventTriggeredFrame(event, {}), nullptr);
}

TEST(LdfDatabase, DecodeSignal) {
    LdfSignal raw12 = rawSignal("Raw12", 12);
    LdfSignal raw16 = rawSignal("Raw16", 16);
    LdfSignal raw64 = rawSignal("Raw64", 64);
    LdfSignal late = rawSignal("Late", 8);
    LdfSignal empty = rawSignal("Empty", 0);
    LdfSignal tooLong = rawSignal("TooLong", 65);
    LdfSignal unplaced = rawSignal("Unplaced", 8);
    LdfSignal bcd8 = rawSignal("Bcd8", 8);
    bcd8.encodingKind = 3;
    LdfSignal bcd16 = rawSignal("Bcd16", 16);
    // BCD reads the raw value as nibbles: {0x34, 0x12} gives the raw 0x1234, which reads as 1234.
    bcd16.encodingKind = 3;
    LdfSignal logical = rawSignal("Logical", 8);
    logical.encodingKind = 2;
    // Only raw 1 has a text; any other raw value decodes to its decimal text, so 7 gives "7".
    logical.logicalValues = {{1, "on"}};
    LdfSignal voltage = rawSignal("Voltage", 8);
    voltage.encodingKind = 1;
    // Each range has its own scale, offset and unit: raw 10 falls in 1..63, giving 10 × 0.0625 + 7
    // = 7.625 "Volt", and raw 200 falls in 192..253, giving 200 × 0.0625 + 13 = 25.5 "V".
    voltage.physicalRanges = {range(1, 63, 0.0625, 7.0, "Volt"), range(64, 191, 0.0104, 11.0, "Volt"),
                              range(192, 253, 0.0625, 13.0, "V")};
    voltage.logicalValues = {{0, "under voltage"}, {254, "over voltage"}, {255, "Not available"}};
    LdfSignal around = rawSignal("Around", 8);  // a range with a negative lower bound
    around.encodingKind = 1;
    // Raw 5 lies inside −10..10 and gives 5 × 2 = 10. Raw 11 is outside every range and is
    // returned unchanged.
    around.physicalRanges = {range(-10, 10, 2.0, 0.0, "")};
    LdfSignal linear = rawSignal("Linear", 8);  // physical without ranges: the signal's own conversion
    linear.encodingKind = 1;
    // Raw 100 gives 100 × 0.5 − 40 = 10 "degC".
    linear.scale = 0.5;
    linear.offset = -40.0;
    linear.unit = "degC";
    LdfSignal strange = rawSignal("Strange", 8);
    strange.encodingKind = 7;

    // Frame length 8 allows 64 bits, so "Late" at bit 60 with 8 bits ends at bit 68 and fails,
    // even though its data holds 9 bytes. "Unplaced" has no placement in this frame.
    const LdfFrame f = frame("F", 1, 8,
                             {{"Raw12", 4}, {"Raw16", 0}, {"Raw64", 0}, {"Late", 60}, {"Empty", 0}, {"TooLong", 0},
                              {"Bcd8", 0}, {"Bcd16", 0}, {"Logical", 0}, {"Voltage", 0}, {"Around", 0},
                              {"Linear", 0}, {"Strange", 0}, {"Raw12", 40}});
    // An empty database is enough, since decodeSignal is handed the frame and signal directly.
    const LdfDatabase db;
    using Bytes = std::vector<uint8_t>;
    const struct {
        const LdfSignal& signal;
        Bytes data;
        bool ok;
        LdfSignalValue value;
        std::string unit;
    } cases[] = {
        {raw12, {0xAB, 0xCD}, true, 3290.0, ""},  // bits 4..15: 0xCDA; the first placement counts
        {raw16, {0x34}, true, double(0x34), ""},  // bytes missing from the data read as 0
        {raw64, Bytes(8, 0xFF), true, 18446744073709551615.0, ""},
        {late, Bytes(9, 0xFF), false, 0.0, ""},  // 68 bits exceed the declared 8 bytes
        {empty, Bytes(8), false, 0.0, ""},
        {tooLong, Bytes(9), false, 0.0, ""},
        {unplaced, Bytes(8), false, 0.0, ""},
        {bcd8, {0x25}, true, 25.0, ""},
        {bcd8, {0x2F}, true, 20.0, ""},  // a digit above 9 counts as 0
        {bcd16, {0x34, 0x12}, true, 1234.0, ""},
        {logical, {1}, true, std::string("on"), ""},
        {logical, {7}, true, std::string("7"), ""},
        {voltage, {0}, true, std::string("under voltage"), ""},
        {voltage, {10}, true, 7.625, "Volt"},
        {voltage, {100}, true, 100 * 0.0104 + 11.0, "Volt"},
        {voltage, {200}, true, 25.5, "V"},
        {voltage, {254}, true, std::string("over voltage"), ""},
        {voltage, {255}, true, std::string("Not available"), ""},
        {around, {5}, true, 10.0, ""},
        {around, {11}, true, 11.0, ""},  // outside every range: the raw value
        {linear, {100}, true, 10.0, "degC"},
        {strange, {1}, false, 0.0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal.name + " " + std::to_string(c.data.empty() ? -1 : c.data[0]));
        // LdfSignalValue holds either a number or a text. The unit is preset to "stale" and
        // compared only on success, because after a failure its content is not part of the
        // contract.
        LdfSignalValue value = 0.0;
        std::string unit = "stale";
        EXPECT_EQ(db.decodeSignal(f, c.signal, c.data, value, &unit), c.ok);
        EXPECT_EQ(value, c.value);
        if (c.ok) {
            EXPECT_EQ(unit, c.unit);
        }
    }
}
