/*
 * Checks the free codec functions: decodeSignal and encodeSignal over Intel and Motorola bit
 * numbering, integer and float value types, clamping and short data, plus decodeRawInteger,
 * signalByteSpan and the precomputed SignalDecodeStep. Fixed tables pin single cases; exhaustive
 * and random loops compare the library with referenceRaw, a one-bit-at-a-time walk of the DBC
 * numbering, and with decodeSignal itself. The random loops use fixed seeds, so any failure
 * repeats on the next run.
 */
#include "core/databases/SignalCodec.h"
#include "core/databases/SignalDecodeStep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using Core::Services::DbcSignal;
using Core::Services::decodeRawInteger;
using Core::Services::decodeSignal;
using Core::Services::encodeSignal;

namespace {

// Defaults: unsigned, integer value type 0, factor 1, offset 0.
DbcSignal makeSignal(uint16_t start, uint16_t length, bool intel, bool isSigned = false, int valueType = 0,
                     double factor = 1.0, double offset = 0.0) {
    DbcSignal s;
    s.name = "S";
    s.startBit = start;
    s.bitLength = length;
    s.isLittleEndian = intel;
    s.isSigned = isSigned;
    s.valueType = valueType;
    s.factor = factor;
    s.offset = offset;
    return s;
}

// The frame bits as the DBC numbering walks them, one bit at a time: the reference the fast
// byte-wise path must agree with.
uint64_t referenceRaw(const DbcSignal& s, const std::vector<uint8_t>& data) {
    uint64_t raw = 0;
    uint16_t bit = s.startBit;
    for (unsigned i = 0; i < s.bitLength; ++i) {
        // The byte index never decreases along either walk, so the first bit past the data ends it
        // and the raw bits not reached stay 0.
        if (bit / 8u >= data.size()) break;
        // Intel fills raw from its lowest bit up; Motorola's start bit is the most significant, so
        // it fills from the top down.
        const unsigned rawBit = s.isLittleEndian ? i : s.bitLength - 1 - i;
        if ((data[bit / 8] >> (bit % 8)) & 1) raw |= uint64_t{1} << rawBit;
        // Motorola steps down within a byte and, after bit 0 of a byte, jumps 15 to bit 7 of the
        // next: start 3 length 12 reads bits 3..0 of byte 0 then 15..8, so {0xAB, 0xCD} yields
        // 0xBCD.
        bit = s.isLittleEndian ? uint16_t(bit + 1) : uint16_t(bit % 8 ? bit - 1 : bit + 15);
    }
    return raw;
}

}  // namespace

TEST(SignalCodec, DecodeTable) {
    struct Case {
        const char* what;
        DbcSignal signal;
        std::vector<uint8_t> data;
        double expected;
    };
    // Short data reads missing bytes as 0: Motorola's first byte is the high one, giving 0xAB00,
    // Intel's the low one, giving 0x00FF. Length 0 or 65 gives 0 without the offset, a start
    // beyond the data gives raw 0 and so just the offset 3, and Motorola 59/12 keeps only the 0xF
    // from byte 7.
    const Case cases[] = {
        {"intel byte with factor and offset", makeSignal(0, 8, true, false, 0, 0.5, 10), {0x12}, 0x12 * 0.5 + 10},
        {"motorola 16 bits", makeSignal(7, 16, false), {0x12, 0x34}, 0x1234},
        {"motorola nibble and byte", makeSignal(3, 12, false), {0xAB, 0xCD}, 0xBCD},
        {"intel past the data end", makeSignal(0, 16, true), {0xFF}, 0x00FF},
        {"motorola past the data end", makeSignal(7, 16, false), {0xAB}, 0xAB00},
        {"signed 4 bits, only the sign bit", makeSignal(0, 4, true, true), {0x08}, -8},
        {"signed 64 bits all set", makeSignal(0, 64, true, true), std::vector<uint8_t>(8, 0xFF), -1},
        {"unsigned 64 bits all set", makeSignal(0, 64, true), std::vector<uint8_t>(8, 0xFF), 18446744073709551615.0},
        {"float32", makeSignal(0, 32, true, false, 1), {0x00, 0x00, 0x80, 0x3F}, 1.0},
        {"float32 motorola", makeSignal(7, 32, false, false, 1), {0x3F, 0x80, 0x00, 0x00}, 1.0},
        {"float type on 16 bits is an integer", makeSignal(0, 16, true, false, 1), {0x01, 0x02}, 0x0201},
        {"double64 with factor", makeSignal(0, 64, true, false, 2, 2, 1), {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, 3.0},
        {"factor 0 yields the offset", makeSignal(0, 8, true, false, 0, 0, 7), {0xFF}, 7},
        {"length 0 yields 0 whatever the offset", makeSignal(0, 0, true, false, 0, 1, 5), {0xFF}, 0},
        {"length 65 yields 0", makeSignal(0, 65, true, false, 0, 1, 5), std::vector<uint8_t>(9, 0xFF), 0},
        {"motorola start in the last byte stops at the end", makeSignal(59, 12, false), std::vector<uint8_t>(8, 0xFF), 0xF00},
        {"start bit beyond the data", makeSignal(64, 8, true, false, 0, 1, 3), std::vector<uint8_t>(8, 0xFF), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(decodeSignal(c.signal, c.data), c.expected);
    }
}

TEST(SignalCodec, EncodeTable) {
    struct Case {
        const char* what;
        DbcSignal signal;
        double physical;
        std::vector<uint8_t> before;
        std::vector<uint8_t> after;
    };
    const std::vector<uint8_t> zero8(8, 0);
    const auto le64 = [](uint64_t v) {
        std::vector<uint8_t> out(8);
        for (int i = 0; i < 8; ++i) out[i] = uint8_t(v >> (8 * i));
        return out;
    };
    // 64-bit integers clamp at 9.2e18 signed and 1.8e19 unsigned, while 60 bits clamp to their
    // exact limits. Traces: 0xA at bit 4 keeps the low nibble 5, giving 0xA5; 0xBCD keeps byte 0's
    // high nibble F, giving 0xFB 0xCD; (0 − −10) / 0.5 = 20; signed −2.5 rounds to −3 = 0xFD.
    const Case cases[] = {
        {"unsigned clamps high", makeSignal(0, 8, true), 300, {0}, {0xFF}},
        {"unsigned clamps low", makeSignal(0, 8, true), -5, {0x55}, {0x00}},
        {"halves round away from zero", makeSignal(0, 8, true), 2.5, {0}, {3}},
        {"signed negative half", makeSignal(0, 8, true, true), -2.5, {0}, {0xFD}},
        {"signed clamps low", makeSignal(0, 8, true, true), -200, {0}, {0x80}},
        {"signed 64 clamps at 9.2e18", makeSignal(0, 64, true, true), 1e19, zero8, le64(9200000000000000000ull)},
        {"unsigned 64 clamps at 1.8e19", makeSignal(0, 64, true), 2e19, zero8, le64(18000000000000000000ull)},
        {"unsigned 60 bits clamps to all ones", makeSignal(0, 60, true), 1e30, zero8, le64((uint64_t{1} << 60) - 1)},
        {"signed 60 bits clamps to the largest positive", makeSignal(0, 60, true, true), 1e30, zero8,
         le64((uint64_t{1} << 59) - 1)},
        {"other bits stay", makeSignal(4, 4, true), 0xA, {0x05, 0xFF}, {0xA5, 0xFF}},
        {"motorola spans bytes", makeSignal(3, 12, false), 0xBCD, {0xF0, 0x00}, {0xFB, 0xCD}},
        {"motorola past the end writes byte 0 only", makeSignal(7, 16, false), 0xABCD, {0x00}, {0xAB}},
        {"intel past the end writes byte 0 only", makeSignal(0, 16, true), 0xABCD, {0x00}, {0xCD}},
        {"factor 0 writes nothing", makeSignal(0, 8, true, false, 0, 0), 10, {0x11}, {0x11}},
        {"length 0 writes nothing", makeSignal(0, 0, true), 10, {0x11}, {0x11}},
        {"length 65 writes nothing", makeSignal(0, 65, true), 10, {0x11}, {0x11}},
        {"NaN into an integer writes nothing", makeSignal(0, 8, true), std::nan(""), {0x11}, {0x11}},
        {"infinity into an integer writes nothing", makeSignal(0, 8, true, true),
         std::numeric_limits<double>::infinity(), {0x11}, {0x11}},
        {"factor and offset", makeSignal(0, 8, true, false, 0, 0.5, -10), 0, {0}, {20}},
        {"float32", makeSignal(0, 32, true, false, 1), 1.0, {0, 0, 0, 0}, {0x00, 0x00, 0x80, 0x3F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> data = c.before;
        encodeSignal(c.signal, c.physical, data);
        EXPECT_EQ(data, c.after);
    }
}

TEST(SignalCodec, FloatNaNStillEncodesItsBitPattern) {
    // Unlike integer signals, where NaN writes nothing, a double64 signal stores NaN's bit pattern
    // and decodes it back as NaN.
    const DbcSignal s = makeSignal(0, 64, true, false, 2);
    std::vector<uint8_t> data(8, 0);
    encodeSignal(s, std::nan(""), data);
    EXPECT_TRUE(std::isnan(decodeSignal(s, data)));
}

TEST(SignalCodec, RawIntegerForValueDescriptions) {
    int64_t raw = 0;
    // Signed 8-bit 0xFF is −1: the raw integer ignores factor 0.5 and offset 100.
    ASSERT_TRUE(decodeRawInteger(makeSignal(0, 8, true, true, 0, 0.5, 100), {0xFF}, raw));
    EXPECT_EQ(raw, -1);
    ASSERT_TRUE(decodeRawInteger(makeSignal(0, 64, true), std::vector<uint8_t>(8, 0xFF), raw));
    EXPECT_EQ(raw, -1);  // the bit pattern, as a 64-bit value description would hold it
    ASSERT_TRUE(decodeRawInteger(makeSignal(0, 32, true, false, 1), {0x00, 0x00, 0x20, 0x40}, raw));
    EXPECT_EQ(raw, 3);  // 2.5 rounds away from zero
    EXPECT_FALSE(decodeRawInteger(makeSignal(0, 32, true, false, 1), {0x00, 0x00, 0xC0, 0x7F}, raw));  // NaN
    // Length 0 has no raw integer to give.
    EXPECT_FALSE(decodeRawInteger(makeSignal(0, 0, true), {0xFF}, raw));
    // 64 bits that straddle nine bytes, both byte orders
    ASSERT_TRUE(decodeRawInteger(makeSignal(4, 64, true), {0x10, 0, 0, 0, 0, 0, 0, 0, 0x0F}, raw));
    // Intel start 4 covers bits 4..67: byte 0's 0x10 sets raw bit 0 and byte 8's 0x0F raw bits
    // 60..63; Motorola start 3 takes byte 0's low nibble as the top four bits and byte 8's high
    // nibble as the bottom four.
    EXPECT_EQ(uint64_t(raw), 0xF000000000000001ull);
    ASSERT_TRUE(decodeRawInteger(makeSignal(3, 64, false), {0x0F, 0, 0, 0, 0, 0, 0, 0, 0x10}, raw));
    EXPECT_EQ(uint64_t(raw), 0xF000000000000001ull);
}

// The bytes a signal reaches: the examples, then every start and length of both byte orders
// against the bit walk (the last byte any of its bits lies in).
TEST(SignalCodec, ByteSpan) {
    using Core::Services::signalByteSpan;
    EXPECT_EQ(signalByteSpan(makeSignal(7, 16, false)), 2u);
    EXPECT_EQ(signalByteSpan(makeSignal(3, 12, false)), 2u);
    EXPECT_EQ(signalByteSpan(makeSignal(7, 8, false)), 1u);
    EXPECT_EQ(signalByteSpan(makeSignal(60, 8, true)), 9u);
    // Length 0 reaches no byte, so the span is 0 whatever the start.
    EXPECT_EQ(signalByteSpan(makeSignal(5, 0, true)), 0u);
    for (bool intel : {true, false}) {
        for (uint16_t start = 0; start < 64; ++start) {
            for (uint16_t length = 1; length <= 64; ++length) {
                size_t last = 0;
                uint16_t bit = start;
                for (unsigned i = 0; i < length; ++i) {
                    last = std::max<size_t>(last, bit / 8u);
                    bit = intel ? uint16_t(bit + 1) : uint16_t(bit % 8 ? bit - 1 : bit + 15);
                }
                ASSERT_EQ(signalByteSpan(makeSignal(start, length, intel)), last + 1) << start << "|" << length << intel;
            }
        }
    }
}

// Random signals of every shape: the fast path agrees with the bit walk, and encoding then
// decoding gives the value back.
TEST(SignalCodecProperty, RandomSignalsRoundTrip) {
    // Fixed seed: the same 20000 signals on every run.
    std::mt19937_64 rng(20240607);
    for (int iteration = 0; iteration < 20000; ++iteration) {
        const size_t size = std::uniform_int_distribution<size_t>(1, 64)(rng);
        const int kind = std::uniform_int_distribution<int>(0, 5)(rng);  // 0..3 integer, 4 float32, 5 double64
        DbcSignal s;
        s.isLittleEndian = rng() & 1;
        s.isSigned = rng() & 1;
        s.bitLength = kind == 4 ? 32 : kind == 5 ? 64 : uint16_t(std::uniform_int_distribution<int>(1, 64)(rng));
        s.valueType = kind == 4 ? 1 : kind == 5 ? 2 : 0;
        const unsigned totalBits = unsigned(size) * 8;
        // A signal longer than the data cannot be placed, so the iteration is skipped.
        if (s.bitLength > totalBits) continue;
        // a start bit that keeps every bit inside the data
        if (s.isLittleEndian) {
            s.startBit = uint16_t(std::uniform_int_distribution<unsigned>(0, totalBits - s.bitLength)(rng));
        } else {
            // first counts bits in big-endian order (bit 7 of byte 0 is 0); the formula maps it to
            // DBC numbering, e.g. 10 becomes start 13, byte 1 bit 5, and first + length ≤
            // totalBits keeps the Motorola walk inside the data.
            const unsigned first = std::uniform_int_distribution<unsigned>(0, totalBits - s.bitLength)(rng);
            s.startBit = uint16_t((first / 8) * 8 + (7 - first % 8));
        }
        SCOPED_TRACE(testing::Message() << "start " << s.startBit << " length " << s.bitLength << " intel "
                                        << s.isLittleEndian << " signed " << s.isSigned << " type " << s.valueType
                                        << " size " << size);

        std::vector<uint8_t> data(size);
        for (auto& b : data) b = uint8_t(rng());
        const std::vector<uint8_t> original = data;

        // decoding agrees with the bit-by-bit walk
        const uint64_t mask = s.bitLength == 64 ? ~uint64_t{0} : (uint64_t{1} << s.bitLength) - 1;
        uint64_t raw = referenceRaw(s, data);
        double expected;
        if (s.valueType == 1) {
            float f;
            uint32_t bits = uint32_t(raw);
            std::memcpy(&f, &bits, 4);
            expected = f;
        } else if (s.valueType == 2) {
            std::memcpy(&expected, &raw, 8);
        } else if (s.isSigned && ((raw >> (s.bitLength - 1)) & 1)) {
            // Sign extension: a set top bit ORs in every bit above the signal, so 4-bit 0x8
            // becomes −8.
            expected = double(int64_t(raw | ~mask));
        } else {
            expected = s.isSigned ? double(int64_t(raw)) : double(raw);
        }
        if (s.valueType == 0) {
            int64_t bits = 0;
            ASSERT_TRUE(decodeRawInteger(s, data, bits));
            // Only the signal's bits are compared, since a signed raw integer may come back
            // sign-extended.
            ASSERT_EQ(uint64_t(bits) & mask, raw);
        }
        const double decoded = decodeSignal(s, data);
        // NaN compares unequal to itself, so a float NaN is only checked to stay NaN and the round
        // trip is skipped.
        if (std::isnan(expected)) {
            ASSERT_TRUE(std::isnan(decoded));
            continue;
        }
        ASSERT_EQ(decoded, expected);

        // re-encoding the decoded value into cleared data restores the signal's bits only
        std::vector<uint8_t> cleared(size, 0);
        encodeSignal(s, decoded, cleared);
        // Integers over 53 bits may not survive the trip through double, so the bit-exact checks
        // run only where the decoded double holds the raw value exactly.
        const bool exactInDouble = s.valueType != 0 || s.bitLength <= 53;
        if (exactInDouble) {
            ASSERT_EQ(referenceRaw(s, cleared), raw);
        }
        // and writing it over the original data changes nothing
        std::vector<uint8_t> same = original;
        encodeSignal(s, decoded, same);
        if (exactInDouble) {
            // Writing the signal's own value back must leave every other bit of the random data
            // unchanged.
            ASSERT_EQ(same, original);
        }

        // a random in-range physical value survives encode then decode with factor and offset
        if (s.valueType == 0 && s.bitLength <= 52) {
            s.factor = 0.25;
            s.offset = -3;
            // With bitLength at most 52, r × 0.25 − 3 is a multiple of 0.25 held exactly in a
            // double, so the decoded value can be compared for equality.
            const int64_t lo = s.isSigned ? -(int64_t{1} << (s.bitLength - 1)) : 0;
            const int64_t hi = s.isSigned ? (int64_t{1} << (s.bitLength - 1)) - 1 : int64_t(mask);
            const int64_t r = std::uniform_int_distribution<int64_t>(lo, hi)(rng);
            const double physical = double(r) * 0.25 - 3;
            std::vector<uint8_t> buffer = original;
            encodeSignal(s, physical, buffer);
            ASSERT_EQ(decodeSignal(s, buffer), physical);
        }
    }
}

// The precomputed decode step gives decodeSignal's value bit for bit: every start, length, byte
// order and value type, on frames shorter than, exactly and longer than eight bytes.
TEST(SignalCodecProperty, DecodeStepMatchesDecodeSignal) {
    std::mt19937 rng(7);
    const size_t sizes[] = {0, 3, 7, 8, 12, 64};
    for (int round = 0; round < 20000; ++round) {
        DbcSignal s;
        // Lengths lean toward 64, 32 and 0, and about one in fifty is 65; start bits up to 79 and
        // the sizes 0 and 64 exercise data that is empty, short and long.
        const unsigned choice = rng() % 10;
        s.bitLength = static_cast<uint16_t>(choice == 0 ? 64 : choice == 1 ? 32 : choice == 2 ? 0 : 1 + rng() % 64);
        if (rng() % 50 == 0) s.bitLength = 65;
        s.startBit = static_cast<uint16_t>(rng() % 80);
        s.isLittleEndian = rng() % 2 == 0;
        s.isSigned = rng() % 2 == 0;
        s.valueType = static_cast<int32_t>(rng() % 3);
        s.factor = (rng() % 4 == 0) ? 1.0 : 0.125 * static_cast<double>(1 + rng() % 9);
        s.offset = static_cast<double>(static_cast<int>(rng() % 200) - 100);
        // The step is built once per signal and reused for every data size below.
        const Core::Services::SignalDecodeStep step = Core::Services::SignalDecodeStep::of(s);
        for (size_t size : sizes) {
            std::vector<uint8_t> data(size);
            for (auto& b : data) b = static_cast<uint8_t>(rng());
            const double expected = decodeSignal(s, data);
            const double got = Core::Services::decodeStep(step, s, data.data(), data.size());
            SCOPED_TRACE(::testing::Message() << "start " << s.startBit << " length " << s.bitLength
                                              << (s.isLittleEndian ? " intel" : " motorola") << " type " << s.valueType
                                              << " size " << size);
            // Compared as bits: NaN payloads of float signals must come through unchanged too.
            uint64_t a, b;
            // −0.0 and 0.0 also differ as bits, so a sign difference in zero fails here too.
            std::memcpy(&a, &expected, 8);
            std::memcpy(&b, &got, 8);
            ASSERT_EQ(a, b) << expected << " vs " << got;
        }
    }
}
