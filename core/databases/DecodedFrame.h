#pragma once

#include "core/databases/RecycledBlocks.h"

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

// Decoded values in recycled memory: made on a driver's thread, let go on the GUI thread.
using DecodedValues = std::vector<DecodedSignalValue, RecyclingAllocator<DecodedSignalValue>>;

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
    DecodedValues values;
};

// A new empty record, the record and its control block in one recycled block (see
// RecycledBlocks.h): the decoder makes one per received frame on a driver's thread.
inline std::shared_ptr<DecodedFrame> makeDecodedFrame() {
    return std::allocate_shared<DecodedFrame>(RecyclingAllocator<DecodedFrame>());
}

}  // namespace Core::Services
