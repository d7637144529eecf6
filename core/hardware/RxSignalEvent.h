#pragma once

#include "infrastructure/events/EventBus.h"

#include <cstdint>
#include <string>

namespace Core::Hardware {

// One decoded signal value, published once per signal on the thread that delivered its frame.
// The base's time is when the frame was decoded; every signal of one frame carries the same.
class RxSignalEvent : public Infrastructure::Events::TypedEvent<RxSignalEvent> {
public:
    std::string bus;  // of the frame's RxFrameEvent: "CAN", "LIN" or empty
    int channel = 0;  // counted from 0; shown as bus + (channel + 1), e.g. "CAN1"
    std::string messageName;
    std::string signalName;
    double value = 0.0;    // physical value
    uint32_t frameId = 0;  // the received identifier, or for a J1939 transfer the one rebuilt with priority 6
};

} // namespace Core::Hardware
