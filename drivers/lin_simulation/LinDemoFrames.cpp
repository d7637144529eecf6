/*
 * Builds the four demo rows of the simulated LIN frame pool and turns a row and a counter into a
 * payload. Each row pairs an identifier, a length and a period with a generator of the counter.
 * linDemoPayload always fits a generator's output to the row's length.
 */
#include "drivers/lin_simulation/LinDemoFrames.h"

#include <cmath>

namespace Drivers {

namespace {

// Two little-endian 16-bit values following one sine wave over 200 steps, evaluated
// left to right with the literal 3.14159 so payloads are repeatable to the bit.
std::vector<uint8_t> sinePair(uint64_t x)
{
    // The wave repeats every 200 counts.
    const double r = static_cast<double>(x % 200);
    // s runs from 0 to 1; at x = 0 it is exactly 0.5.
    const double s = std::sin(r / 200.0 * 2 * 3.14159) * 0.5 + 0.5;
    // The casts truncate toward zero: at x = 0, a = 5000 and b = 1900, giving bytes 0x88 0x13 0x6C
    // 0x07.
    const auto a = static_cast<uint16_t>(static_cast<int64_t>(s * 10000.0));
    const auto b = static_cast<uint16_t>(static_cast<int64_t>(s * 2200.0 + 800.0));
    return {static_cast<uint8_t>(a & 0xFF), static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(b & 0xFF),
            static_cast<uint8_t>(b >> 8)};
}

} // namespace

std::vector<LinDemoFrame> defaultLinDemoFrames()
{
    std::vector<LinDemoFrame> rows;
    rows.push_back({0x10, 4, 100, sinePair});
    // The level steps once every 5 counts and wraps after 16 levels: x = 37 gives 7.
    rows.push_back({0x20, 1, 500, [](uint64_t x) { return std::vector<uint8_t>{static_cast<uint8_t>((x / 5) & 0x0F)}; }});
    // The first byte cycles 0 to 3, changing every 10 counts; the second runs 50 to 99. For
    // example, x = 123 gives 0 and 73.
    rows.push_back({0x30, 2, 1000, [](uint64_t x) {
                        return std::vector<uint8_t>{static_cast<uint8_t>((x / 10) & 0x03),
                                                    static_cast<uint8_t>(50 + x % 50)};
                    }});
    // The counter is ignored; the payload never changes.
    rows.push_back({0x38, 3, 2000, [](uint64_t) { return std::vector<uint8_t>{0x16, 0x03, 0x01}; }});
    return rows;
}

std::vector<uint8_t> linDemoPayload(const LinDemoFrame& row, uint64_t x)
{
    // A row without a generator yields an empty payload, which the resize then turns into zeros.
    std::vector<uint8_t> payload = row.generator ? row.generator(x) : std::vector<uint8_t>();
    // Cuts longer output and zero-pads shorter output: four generated bytes for a length of 2 keep
    // only the first two.
    payload.resize(row.length, 0);
    return payload;
}

} // namespace Drivers
