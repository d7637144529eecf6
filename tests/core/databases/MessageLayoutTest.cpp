/*
 * Checks MessageLayout, built from a DBC message or an LDF frame: the multiplex role read from a
 * signal's mark, which signals are active in given data, byte spans, raw ranges, clamped raw and
 * physical writes, float signals and value descriptions. The helpers build a DbcSignal and wrap it
 * as the only signal of a message named M, so every per-signal call here uses index 0. Table rows
 * run under SCOPED_TRACE or stream their name, so a failure points at its row.
 */
#include "core/databases/LdfParser.h"
#include "core/databases/MessageLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace Core::Services;

namespace {

using Bytes = std::vector<uint8_t>;
// The int64_t limits, where the tests expect 63- and 64-bit raw ranges, raw writes and raw reads
// to stop.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// mark goes into multiplexer and intel selects little-endian order; fields not passed keep
// DbcSignal's defaults until a test sets them.
DbcSignal dbcSignal(const std::string& name, uint16_t start, uint16_t length, const std::string& mark = "",
                    bool intel = true, bool isSigned = false) {
    DbcSignal s;
    s.name = name;
    s.startBit = start;
    s.bitLength = length;
    s.isLittleEndian = intel;
    s.isSigned = isSigned;
    s.multiplexer = mark;
    return s;
}

// A layout of one signal, for the per-signal operations.
MessageLayout single(const DbcSignal& signal) {
    DbcMessage message;
    message.name = "M";
    message.signals = {signal};
    return MessageLayout::fromDbcMessage(message);
}

}  // namespace

TEST(MessageLayout, FromDbcMessageTakesTheMultiplexRoleFromTheMark) {
    // Rows: an empty mark gives neither role; M a multiplexor; m12 the value 12; m alone 0; m3M
    // both roles; an unknown form such as x1 neither; a value too large for int32 saturates at its
    // maximum. -1 stands for no multiplex value.
    const struct {
        std::string mark;
        bool isMultiplexor;
        int32_t multiplexValue;
    } cases[] = {{"", false, -1},  {"M", true, -1},  {"m12", false, 12}, {"m", false, 0},
                 {"m3M", true, 3}, {"x1", false, -1}, {"m99999999999", false, std::numeric_limits<int32_t>::max()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mark);
        // Motorola, signed and starting at bit 8, so the checks below can tell copied fields from
        // the helper's defaults.
        DbcSignal s = dbcSignal("S", 8, 12, c.mark, false, true);
        s.factor = 0.25;
        s.unit = "rpm";
        s.valueDescriptions = {{1, "one"}};
        s.multiplexorSwitch = "Other";
        const MessageLayout layout = single(s);
        EXPECT_EQ(layout.name, "M");
        ASSERT_EQ(layout.signals.size(), 1u);
        const LayoutSignal& l = layout.signals[0];
        EXPECT_EQ(l.isMultiplexor, c.isMultiplexor);
        EXPECT_EQ(l.multiplexValue, c.multiplexValue);
        // Every field of the DBC record comes along.
        EXPECT_EQ(l.startBit, 8);
        EXPECT_FALSE(l.isLittleEndian);
        EXPECT_TRUE(l.isSigned);
        EXPECT_EQ(l.factor, 0.25);
        EXPECT_EQ(l.unit, "rpm");
        EXPECT_EQ(l.multiplexer, c.mark);
        EXPECT_EQ(l.multiplexorSwitch, "Other");
        EXPECT_EQ(layout.valueDescription(0, 1), "one");
    }
}

TEST(MessageLayout, Multiplexing) {
    DbcMessage plain;
    // Mux (byte 0) selects A at 1 and B at 2, which share byte 1; Always, in byte 5, has no mark
    // and is active whenever its byte exists.
    plain.signals = {dbcSignal("Mux", 0, 8, "M"), dbcSignal("A", 8, 8, "m1"), dbcSignal("B", 8, 16, "m2"),
                     dbcSignal("Always", 40, 8)};
    // Extended multiplexing: Sub is selected by Mux values 1..2 and itself selects Leaf at 5..7.
    DbcMessage extended;
    extended.signals = {dbcSignal("Mux", 0, 8, "M"), dbcSignal("Sub", 8, 8, "m1M"), dbcSignal("Leaf", 16, 8, "m5")};
    extended.signals[1].multiplexorSwitch = "Mux";
    extended.signals[1].multiplexRanges = {{1, 2}};
    extended.signals[2].multiplexorSwitch = "Sub";
    extended.signals[2].multiplexRanges = {{5, 7}};
    // Its only multiplexor is of the combined form: nothing selects, so all are present.
    DbcMessage combinedOnly;
    combinedOnly.signals = {dbcSignal("Both", 0, 8, "m0M"), dbcSignal("X", 8, 8, "m3")};

    const MessageLayout p = MessageLayout::fromDbcMessage(plain);
    const MessageLayout e = MessageLayout::fromDbcMessage(extended);
    const MessageLayout c = MessageLayout::fromDbcMessage(combinedOnly);
    // Traces: with 5 bytes Always (byte 5) is missing while B (bytes 1..2) still fits; with no
    // bytes even Mux cannot be read, so nothing is active. In the chain Mux is 2, not the 1 in
    // Sub's mark, because Sub's range 1..2 decides; Leaf needs Sub active and Sub's value in 5..7,
    // so Sub 4 drops only Leaf and Mux 3 drops both.
    const struct {
        const char* name;
        const MessageLayout& layout;
        Bytes data;
        std::vector<bool> active;
    } cases[] = {
        {"first value", p, {1, 0, 0, 0, 0, 0}, {true, true, false, true}},
        {"second value", p, {2, 0, 0, 0, 0, 0}, {true, false, true, true}},
        {"no value", p, {3, 0, 0, 0, 0, 0}, {true, false, false, true}},
        {"data too short for the signal", p, {2, 0, 0, 0, 0}, {true, false, true, false}},
        {"data too short for the multiplexor", p, {}, {false, false, false, false}},
        {"chain selected", e, {2, 6, 0}, {true, true, true}},
        {"chain: leaf value outside its range", e, {2, 4, 0}, {true, true, false}},
        {"chain: switch not selected", e, {3, 6, 0}, {true, false, false}},
        {"combined form only", c, {9, 9}, {true, true}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        for (size_t i = 0; i < k.active.size(); ++i) {
            EXPECT_EQ(k.layout.isSignalActive(static_cast<int>(i), k.data), k.active[i]) << k.layout.signals[i].name;
        }
    }
    // multiplexValue comes from the mark alone, without any data.
    EXPECT_EQ(p.signals[2].multiplexValue, 2);
    EXPECT_TRUE(e.signals[1].isMultiplexor);
}

// The span runs from byte 0 to the last byte any bit reaches: Intel 60/8 covers bits 60..67,
// ending in byte 8, so 9; Motorola 63/64 starts at byte 7 and walks through byte 14, so 15; length
// 0 spans nothing.
TEST(MessageLayout, SignalByteSpan) {
    const struct {
        uint16_t start, length;
        bool intel;
        int span;
    } cases[] = {{7, 16, false, 2}, {3, 12, false, 2}, {7, 8, false, 1}, {0, 1, false, 1},
                 {60, 8, true, 9},  {0, 8, true, 1},   {0, 0, true, 0},  {7, 64, false, 8}, {63, 64, false, 15}};
    for (const auto& c : cases) {
        EXPECT_EQ(single(dbcSignal("S", c.start, c.length, "", c.intel)).signalByteSpan(0), c.span)
            << c.start << "/" << c.length << (c.intel ? " Intel" : " Motorola");
    }
}

// Unsigned n bits give 0..2^n−1 and signed n bits −2^(n−1)..2^(n−1)−1, cut to int64, so u64 tops
// out at kMax like u63; length 0 gives 0..0, as does a true float32, while value type 1 on 16 bits
// counts as an integer.
TEST(MessageLayout, RawRange) {
    DbcSignal float32 = dbcSignal("F", 0, 32);
    float32.valueType = 1;
    DbcSignal notFloat = dbcSignal("I", 0, 16);  // float32 type with another length: an integer
    notFloat.valueType = 1;
    const struct {
        DbcSignal signal;
        int64_t min, max;
    } cases[] = {
        {dbcSignal("u8", 0, 8), 0, 255},
        {dbcSignal("s8", 0, 8, "", true, true), -128, 127},
        {dbcSignal("u62", 0, 62), 0, (int64_t{1} << 62) - 1},
        {dbcSignal("u63", 0, 63), 0, kMax},
        {dbcSignal("u64", 0, 64), 0, kMax},
        {dbcSignal("s63", 0, 63, "", true, true), -(int64_t{1} << 62), (int64_t{1} << 62) - 1},
        {dbcSignal("s64", 0, 64, "", true, true), kMin, kMax},
        {dbcSignal("s0", 0, 0, "", true, true), 0, 0},
        {dbcSignal("u0", 0, 0), 0, 0},
        {float32, 0, 0},
        {notFloat, 0, 65535},
    };
    for (const auto& c : cases) {
        const MessageLayout layout = single(c.signal);
        EXPECT_EQ(layout.rawMin(0), c.min) << c.signal.name;
        EXPECT_EQ(layout.rawMax(0), c.max) << c.signal.name;
    }
}

TEST(MessageLayout, ClampedWrites) {
    DbcSignal half = dbcSignal("Half", 8, 8);  // the second byte, factor 0.5
    half.factor = 0.5;
    DbcSignal temp = dbcSignal("Temp", 7, 12, "", false, true);  // Motorola, signed, 0.1 -40
    temp.factor = 0.1;
    temp.offset = -40.0;
    DbcSignal zero = dbcSignal("Zero", 0, 8);
    zero.factor = 0.0;
    zero.offset = 3.0;
    DbcSignal tiny = dbcSignal("Tiny", 0, 8);  // a factor the codec will not divide by
    tiny.factor = 1e-200;
    DbcSignal wide = dbcSignal("Wide", 0, 64, "", true, true);
    DbcSignal big = dbcSignal("Big", 0, 60);
    big.factor = 0.1;
    big.offset = 1e6;
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();

    // Temp trace: −45 becomes raw (−45 + 40) / 0.1 = −50, twelve bits 0xFCE, placed Motorola-style
    // as all of byte 0 and the high nibble of byte 1, leaving its low nibble 0xA; −1000 clamps at
    // raw −2048 = 0x800, read back as −2048 × 0.1 − 40 = −244.8.
    const struct {
        const char* name;
        DbcSignal signal;
        double value;
        Bytes expectedData;
        double readBack;
    } physical[] = {
        {"in range", half, 100.0, {0xAA, 200, 0xAA}, 100.0},
        {"rounded half away from zero", half, 10.25, {0xAA, 21, 0xAA}, 10.5},
        {"above the range", half, 200.0, {0xAA, 255, 0xAA}, 127.5},
        {"below the range", half, -3.0, {0xAA, 0, 0xAA}, 0.0},
        {"infinity", half, inf, {0xAA, 255, 0xAA}, 127.5},
        {"no number writes nothing", half, nan, {0xAA, 0xAA, 0xAA}, 85.0},
        {"Motorola signed", temp, -45.0, {0xFC, 0xEA, 0xAA}, -45.0},
        {"Motorola signed clamped", temp, -1000.0, {0x80, 0x0A, 0xAA}, -244.8},
        {"factor 0", zero, 50.0, {0xAA, 0xAA, 0xAA}, 3.0},
        {"factor too small to encode", tiny, 1.0, {0xAA, 0xAA, 0xAA}, 170 * 1e-200},
    };
    for (const auto& c : physical) {
        SCOPED_TRACE(c.name);
        const MessageLayout layout = single(c.signal);
        Bytes data(3, 0xAA);
        // The returned value is read back from data after the write, so rows that write nothing
        // report the untouched 0xAA = 170 scaled: 170 × 0.5 = 85 for Half, 170 × 0 + 3 = 3 for
        // Zero. For 10.25, 10.25 / 0.5 = 20.5 rounds to 21, read back as 10.5.
        EXPECT_DOUBLE_EQ(layout.setPhysicalValue(0, c.value, data), c.readBack);
        EXPECT_EQ(data, c.expectedData);
    }

    // setRawValue clamps to the signal's range and returns what rawValue then reads. Big's 2^60 −
    // 3 needs more bits than a double's 53-bit mantissa, so that row holds only if raw writes
    // never pass through factor and offset.
    const struct {
        const char* name;
        DbcSignal signal;
        int64_t raw;
        int64_t readBack;
    } raws[] = {
        {"in range", half, 7, 7},
        {"negative into unsigned", half, -3, 0},
        {"above unsigned", half, 1000, 255},
        {"signed below", temp, -5000, -2048},
        {"signed above", temp, 5000, 2047},
        {"64-bit signed maximum, exactly", wide, kMax, kMax},
        {"64-bit signed minimum, exactly", wide, kMin, kMin},
        {"large raw with an offset, exactly", big, (int64_t{1} << 60) - 3, (int64_t{1} << 60) - 3},
    };
    for (const auto& c : raws) {
        SCOPED_TRACE(c.name);
        const MessageLayout layout = single(c.signal);
        Bytes data(8, 0);
        EXPECT_EQ(layout.setRawValue(0, c.raw, data), c.readBack);
        EXPECT_EQ(layout.rawValue(0, data), c.readBack);
    }
}

TEST(MessageLayout, RawValues) {
    DbcSignal u64 = dbcSignal("u64", 0, 64);
    DbcSignal s4 = dbcSignal("s4", 0, 4, "", true, true);
    DbcSignal zero = dbcSignal("zero", 0, 8);
    zero.factor = 0.0;
    DbcSignal scaled = dbcSignal("scaled", 0, 16);
    scaled.factor = 0.1;
    scaled.offset = -40.0;
    // s4's 0x08 has its sign bit set, so −8; Zero's factor 0 makes its raw 0 whatever the byte;
    // scaled reads 0x3039 = 12345 little-endian, with factor and offset ignored.
    const struct {
        DbcSignal signal;
        Bytes data;
        int64_t raw;
    } cases[] = {
        {u64, Bytes(8, 0xFF), kMax},  // beyond the int64 range: the largest raw the layout can take
        {s4, {0x08}, -8},
        {zero, {0x12}, 0},
        {scaled, {0x39, 0x30}, 12345},
        {scaled, {0x39}, 0x39},  // missing bytes read as 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(single(c.signal).rawValue(0, c.data), c.raw) << c.signal.name;
    }
}

// Value type 1 is float32 and 2 double64: setRawValue stores nothing and returns 0, rawValue reads
// 0, and physical writes round-trip the value, for float32 only to float precision, which is why
// 1.5e30 is compared after narrowing to float.
TEST(MessageLayout, FloatSignals) {
    DbcSignal f32 = dbcSignal("F32", 0, 32);
    f32.valueType = 1;
    DbcSignal f64 = dbcSignal("F64", 0, 64);
    f64.valueType = 2;
    f64.factor = 2.0;
    for (const DbcSignal& s : {f32, f64}) {
        SCOPED_TRACE(s.name);
        const MessageLayout layout = single(s);
        EXPECT_TRUE(layout.isFloatSignal(0));
        Bytes data(8, 0);
        EXPECT_EQ(layout.setRawValue(0, 12, data), 0);
        EXPECT_EQ(data, Bytes(8, 0));
        // Neither rounded nor clamped.
        EXPECT_DOUBLE_EQ(layout.setPhysicalValue(0, 1.5e30, data), s.valueType == 1 ? double(1.5e30f) : 1.5e30);
        EXPECT_DOUBLE_EQ(layout.physicalValue(0, data), s.valueType == 1 ? double(1.5e30f) : 1.5e30);
        EXPECT_EQ(layout.rawValue(0, data), 0);
    }
    EXPECT_FALSE(single(dbcSignal("I", 0, 32)).isFloatSignal(0));
}

TEST(MessageLayout, ValueDescriptions) {
    DbcSignal s = dbcSignal("S", 0, 8);
    // Raw 1 appears twice and the first entry wins; a raw value with no entry gives an empty
    // string.
    s.valueDescriptions = {{1, "first"}, {2, "two"}, {1, "second"}, {-1, "minus"}};
    const MessageLayout layout = single(s);
    EXPECT_EQ(layout.valueDescription(0, 1), "first");
    EXPECT_EQ(layout.valueDescription(0, 2), "two");
    EXPECT_EQ(layout.valueDescription(0, -1), "minus");
    EXPECT_EQ(layout.valueDescription(0, 3), "");
}

TEST(MessageLayout, FromLdfFrame) {
    LdfDatabase db;
    std::string error;
    ASSERT_TRUE(LdfParser::parse(R"(LIN_protocol_version = "2.1";
Signals {
  Voltage: 8, 0, Battery, Ecu, Gateway;
  State: 2, 0, Battery;
  Empty: 0, 0, Battery, Ecu;
  Counter: 12, 0, Battery, Ecu;
}
Frames {
  Status: 0x30, Battery, 4 { Voltage, 0; Missing, 8; State, 8; Empty, 10; Counter, 12; }
}
Signal_encoding_types {
  Volts { logical_value, 0, "under voltage"; physical_value, 1, 63, 0.0625, 7.0, "Volt";
          physical_value, 64, 253, 0.0104, 11.0, "V"; logical_value, 255, "invalid"; }
  States { logical_value, 1, "on"; logical_value, 0, "off"; }
}
Signal_representation { Volts: Voltage; States: State; }
)",
                                 db, error))
        << error;
    const MessageLayout layout = MessageLayout::fromLdfFrame(db, *db.frameByName("Status"));
    EXPECT_EQ(layout.name, "Status");
    ASSERT_EQ(layout.signals.size(), 3u);  // the missing and the empty signal are left out

    const LayoutSignal& voltage = layout.signals[0];
    EXPECT_EQ(voltage.name, "Voltage");
    EXPECT_DOUBLE_EQ(voltage.factor, 0.0104);  // the last range
    EXPECT_DOUBLE_EQ(voltage.offset, 11.0);
    EXPECT_EQ(voltage.unit, "V");
    EXPECT_EQ(voltage.receivers, "Ecu");
    EXPECT_TRUE(voltage.isLittleEndian);
    EXPECT_FALSE(voltage.isSigned);
    EXPECT_EQ(voltage.multiplexValue, -1);
    EXPECT_EQ(layout.valueDescription(0, 255), "invalid");

    const LayoutSignal& state = layout.signals[1];
    EXPECT_EQ(state.startBit, 8);
    EXPECT_EQ(state.bitLength, 2);
    EXPECT_EQ(state.factor, 1.0);
    EXPECT_EQ(state.offset, 0.0);
    EXPECT_EQ(state.unit, "");
    EXPECT_EQ(state.receivers, "");
    // States declares on = 1 before off = 0, so the order checked below comes from sorting, not
    // from the text.
    ASSERT_EQ(state.valueDescriptions.size(), 2u);
    EXPECT_EQ(state.valueDescriptions[0].value, 0);  // ascending raw values
    EXPECT_EQ(state.valueDescriptions[0].description, "off");

    // Reads and writes land where the LDF decoder reads them.
    Bytes data(4, 0);
    // Counter (bit 12, 12 bits) puts 0xABC's low nibble C in the high half of byte 1 and 0xAB in
    // byte 2; State (bit 8, 2 bits) then sets byte 1's low bit, giving 0xC1 with the C intact.
    EXPECT_EQ(layout.setRawValue(2, 0xABC, data), 0xABC);
    EXPECT_EQ(layout.setRawValue(1, 1, data), 1);
    EXPECT_EQ(data, (Bytes{0x00, 0xC1, 0xAB, 0x00}));
    LdfSignalValue value;
    ASSERT_TRUE(db.decodeSignal(*db.frameByName("Status"), *db.signalByName("Counter"), data, value));
    EXPECT_EQ(value, LdfSignalValue(double(0xABC)));
    EXPECT_TRUE(layout.isSignalActive(2, data));
    // Two bytes cannot hold Counter's bits in byte 2, so it is inactive there.
    EXPECT_FALSE(layout.isSignalActive(2, Bytes(2, 0)));
}
