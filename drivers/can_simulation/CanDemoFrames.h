#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace Drivers {

// One row of the simulated CAN device's demo traffic.
struct CanDemoFrame {
    uint32_t id = 0;
    bool extended = false;
    uint8_t length = 0;
    uint32_t periodMs = 0; // 0: never sent
    // Payload for the worker's pass counter; empty means `length` zero bytes.
    std::function<std::vector<uint8_t>(uint64_t)> generator;
};

// The six built-in rows: slowly varying values (engine-like speed, temperatures, a
// toggling flag, an OBD-II engine-speed response and a counter) so that a user without
// hardware sees changing traffic.
std::vector<CanDemoFrame> defaultCanDemoFrames();

// Sine wave over `period` steps of the pass counter, evaluated exactly as the device
// model does it (the literal 3.14159, not full-precision pi) so payloads are repeatable.
double canDemoWave(uint64_t x, uint64_t period);

} // namespace Drivers
