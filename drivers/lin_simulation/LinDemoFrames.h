#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace Drivers {

// One row of the simulated LIN device's frame pool. The pool feeds the demo traffic and
// answers the slave-response slots of a running schedule table.
struct LinDemoFrame {
    uint8_t id = 0;
    uint8_t length = 0;
    uint32_t periodMs = 0; // 0: never sent by the demo traffic
    // Payload for a counter (the demo pass, or the schedule's headers sent); empty means
    // `length` zero bytes.
    std::function<std::vector<uint8_t>(uint64_t)> generator;
};

// The four built-in rows: two slowly varying 16-bit values, a 4-bit level, a pair of
// status bytes and a fixed identification frame.
std::vector<LinDemoFrame> defaultLinDemoFrames();

// The row's payload for `x`, cut or zero-padded to the row's length.
std::vector<uint8_t> linDemoPayload(const LinDemoFrame& row, uint64_t x);

} // namespace Drivers
