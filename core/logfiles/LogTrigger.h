#pragma once

#include "core/bus/Message.h"
#include "core/databases/MessageLayout.h"

#include <cstdint>

namespace Core::Services {

// What starts a trigger file.
struct LogTriggerCondition {
    static constexpr int32_t kFrameIdentifier = 0;
    static constexpr int32_t kSignalValue = 1;
    static constexpr int32_t kErrorFrame = 2;

    static constexpr int32_t kGreater = 0;
    static constexpr int32_t kGreaterOrEqual = 1;
    static constexpr int32_t kLess = 2;
    static constexpr int32_t kLessOrEqual = 3;
    static constexpr int32_t kEqual = 4;
    static constexpr int32_t kNotEqual = 5;

    int32_t kind = kFrameIdentifier; // any other value never fires
    int32_t bus = -1;     // 0: CAN frames only (protocol not LIN), 1: LIN frames only, other: any
    int32_t channel = -1; // 0-based channel the frame must come from; negative: any
    uint32_t id = 0;      // frame identifier (kinds 0 and 1)
    MessageLayout layout; // the message that carries the signal (kind 1)
    uint32_t signalIndex = 0;
    int32_t op = kGreater; // comparison of kind 1
    double threshold = 0.0; // physical value the signal is compared with
};

struct LogTriggerConfig {
    LogTriggerCondition condition;
    double preTriggerSeconds = 0.0;   // window kept before the trigger
    double postTriggerSeconds = 10.0; // recording after the trigger; 0 records until stopped
    int32_t triggerCount = 1;         // trigger files to write
};

// The armed form of a condition, with the outcome of the last signal comparison (a signal
// trigger fires once per rising edge).
struct LogTrigger : LogTriggerCondition {
    bool lastResult = false;

    LogTrigger() = default;
    explicit LogTrigger(const LogTriggerCondition& condition) : LogTriggerCondition(condition) {}

    // True when the frame fires the trigger; a frame that reaches the signal comparison updates
    // lastResult. `countAsError` makes the frame count as an error frame.
    bool matches(const Core::Bus::Message& message, bool countAsError);
};

} // namespace Core::Services
