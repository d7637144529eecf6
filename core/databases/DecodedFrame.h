#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Core::Services {

class DatabaseSnapshot;
struct DbcMessage;

// One signal of a decoded frame: its physical value and, for a signal with value descriptions,
// the raw number they are keyed by.
struct DecodedSignalValue {
    double value = 0.0;
    int64_t raw = 0;
    bool hasRaw = false;   // raw holds a number (only looked at for signals with descriptions)
    bool carried = true;   // false for a multiplexed signal this frame does not carry
};

// What the signal decoder made of one received frame, kept with the frame so that the message
// monitor shows the same values without decoding the frame a second time.
//
// `message` is the message the monitor names the frame by: the first database (in search order,
// among those applying to the frame's channel) with an exact identifier match, else the first
// with a J1939 parameter-group match; null when no database describes the frame. `values`
// holds one entry per signal of that message, in its order. The snapshot keeps the message alive.
struct DecodedFrame {
    std::shared_ptr<const DatabaseSnapshot> snapshot;
    const DbcMessage* message = nullptr;
    std::vector<DecodedSignalValue> values;
};

}  // namespace Core::Services
