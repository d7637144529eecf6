#pragma once

#include "drivers/interface/BaseMessage.h"

#include <memory>

namespace Core::Services {

// One frame of a loaded log, as the replay sender and the signal export read it.
struct ReplayFrame {
    double timeS = 0.0; // the frame's time in the log, in seconds from the log's time base
    std::shared_ptr<Drivers::BaseMessage> message; // a Drivers::CANMessage or Drivers::LINMessage; may be empty
};

} // namespace Core::Services
