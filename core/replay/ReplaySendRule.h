#pragma once

#include "core/replay/ReplayEngine.h"

#include <cstdint>
#include <memory>

namespace Drivers {
class BaseMessage;
class CANMessage;
}

namespace Core::Services {

// A data length a controller can put on the bus: 0 to 8 bytes for classic CAN; for CAN FD one of
// 0 to 8, 12, 16, 20, 24, 32, 48 or 64.
bool sendableCanLength(std::size_t length, bool fd);

// The copy of a loaded frame that a replay puts on the bus, or null when the frame is skipped: only
// CAN frames without error flags, of a sendable length, not transmitted by the recording computer
// while `skipTx` is set, passed by the identifier filter and mapped to a target channel. The copy
// gets the target channel, cleared transmitted and error-state flags, the time `nowNs` and the
// CAN FD frame type when it is FD. The page's single steps and the sender thread both use it.
std::shared_ptr<Drivers::CANMessage> replayCopyToSend(const Drivers::BaseMessage* message,
                                                      const ReplaySendFilter& filter, int64_t nowNs);

} // namespace Core::Services
