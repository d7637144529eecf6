/*
 * Checks TextLineBuilder's hex byte and fixed-point decimal output against the same text built
 * with snprintf. Byte runs are tried at several lengths in both letter cases, and signed values at
 * several decimal counts and field widths.
 */
#include "core/logfiles/TextLineBuilder.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using Core::LogFiles::TextLineBuilder;

namespace {

// The same text through printf's integer conversions, which know no locale.
std::string referenceDecimal(int64_t value, int decimals, int width)
{
    // scale is 10 to the power decimals; with 6 decimals it is 1000000, so 1500000 splits into 1
    // and 500000.
    uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const bool negative = value < 0;
    // The negation is done in unsigned arithmetic so that INT64_MIN gets its magnitude
    // 9223372036854775808, which int64_t negation cannot hold.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char body[64];
    // The fraction is zero-padded to exactly decimals digits: 1500000 with 3 decimals gives 1500
    // and 0, printed as "1500.000".
    std::snprintf(body, sizeof body, "%s%" PRIu64 ".%0*" PRIu64, negative ? "-" : "", magnitude / scale, decimals,
        magnitude % scale);
    char padded[80];
    // Right-aligns the body in width; width 0 pads nothing, and a body longer than width is kept
    // whole.
    std::snprintf(padded, sizeof padded, "%*s", width, body);
    return padded;
}

// Every byte value in both cases, in runs that end at every offset of the four-byte stores.
TEST(TextLineBuilder, SpacedBytesMatchTheReferenceForEveryValue)
{
    for (const bool upper : {true, false}) {
        for (std::size_t count : {0u, 1u, 2u, 3u, 8u, 64u, 256u}) {
            std::vector<uint8_t> bytes(count);
            std::string expected = "x";
            for (std::size_t i = 0; i < count; ++i) {
                // Because 7 and 256 share no factor, the 256-byte run takes every byte value once
                // as i*7 wraps modulo 256.
                bytes[i] = static_cast<uint8_t>(255 - i * 7);
                char cell[8];
                std::snprintf(cell, sizeof cell, upper ? " %02X" : " %02x", bytes[i]);
                expected += cell;
            }
            expected += "|";
            // The 'x' before and the '|' after show that spacedBytes neither drops nor overwrites
            // its neighbours, and that a count of 0 appends nothing.
            TextLineBuilder line;
            line.ch('x');
            line.spacedBytes(bytes.data(), count, upper);
            line.ch('|');
            EXPECT_EQ(expected, std::string(line.data(), line.size())) << count << (upper ? " upper" : " lower");
        }
    }
}

TEST(TextLineBuilder, DecimalsMatchTheReferenceForEveryDigitCount)
{
    // The values sit on both sides of each digit-count step, and include both int64_t extremes.
    const int64_t values[] = {0, 1, 9, 10, 99, 100, 999999, 1000000, 1500000, 12345678, 123456789012,
        -1, -1500000, 9999999999999, INT64_MAX, INT64_MIN};
    for (const int decimals : {1, 3, 6}) {
        for (const int width : {0, 12, 13}) {
            for (const int64_t value : values) {
                TextLineBuilder line;
                line.decimal(value, decimals, static_cast<std::size_t>(width));
                EXPECT_EQ(std::string(line.data(), line.size()), referenceDecimal(value, decimals, width))
                    << value << " with " << decimals << " decimals in " << width;
            }
        }
    }
}

} // namespace
