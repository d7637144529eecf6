/*
 * Builds the simulated CAN device's demo rows. Each row holds a generator that turns the worker's
 * pass counter into a payload, mostly a sine wave mapped to a range and packed as bytes.
 */
#include "drivers/can_simulation/CanDemoFrames.h"

#include <cmath>

namespace Drivers {

namespace {

std::vector<uint8_t> littleEndian16(int64_t value)
{
    // Only the low 16 bits survive, low byte first: 0x1234 gives {0x34, 0x12}, and -1 wraps to
    // {0xFF, 0xFF}.
    const auto v = static_cast<uint16_t>(value & 0xFFFF);
    return {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)};
}

// Maps the wave from [-1, 1] to [0, 1] and scales it; truncation toward zero.
int64_t scaledWave(uint64_t x, uint64_t period, double scale, double offset)
{
    // With scale 2200 and offset 800, zero phase gives 0.5*2200+800 = 1900; at a quarter period
    // the wave lies just under 1, so the sum falls just short of 3000 and truncation yields 2999.
    return static_cast<int64_t>(std::trunc((canDemoWave(x, period) * 0.5 + 0.5) * scale + offset));
}

} // namespace

double canDemoWave(uint64_t x, uint64_t period)
{
    // x is reduced modulo period first, so the angle covers one cycle; every row below passes a
    // non-zero period.
    double angle = static_cast<double>(x % period) / static_cast<double>(period);
    angle = angle * 2.0;
    angle = angle * 3.14159;
    return std::sin(angle);
}

std::vector<CanDemoFrame> defaultCanDemoFrames()
{
    std::vector<CanDemoFrame> rows;
    rows.push_back({0x100, false, 2, 200, [](uint64_t x) { return littleEndian16(scaledWave(x, 400, 2200.0, 800.0)); }});
    rows.push_back({0x200, false, 2, 200, [](uint64_t x) { return littleEndian16(scaledWave(x, 200, 12000.0, 0.0)); }});
    rows.push_back({0x300, false, 1, 200, [](uint64_t x) {
                        return std::vector<uint8_t>{static_cast<uint8_t>(scaledWave(x, 200, 100.0, 0.0))};
                    }});
    rows.push_back({0x400, false, 1, 500, [](uint64_t x) {
                        // Toggles every 25 passes: passes 0 to 24 give 0, and passes 25 to 49 give
                        // 1.
                        return std::vector<uint8_t>{static_cast<uint8_t>((x / 25) & 1)};
                    }});
    rows.push_back({0x7E8, false, 8, 1000, [](uint64_t x) {
                        // This 16-bit value is placed high byte first, unlike the rows that use
                        // littleEndian16.
                        const auto v = static_cast<uint16_t>(scaledWave(x, 50, 16383.0, 0.0) & 0xFFFF);
                        return std::vector<uint8_t>{0x04, 0x41, 0x0C, static_cast<uint8_t>(v >> 8),
                                                    static_cast<uint8_t>(v & 0xFF), 0x00, 0x00, 0x00};
                    }});
    // A counter that rises by one every four passes and wraps after 0xFFFF.
    rows.push_back({0x500, false, 2, 1000, [](uint64_t x) { return littleEndian16(static_cast<int64_t>((x >> 2) & 0xFFFF)); }});
    return rows;
}

} // namespace Drivers
