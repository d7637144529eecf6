#pragma once

#include <cstdint>
#include <string>

namespace Core::Bus {

// Bus protocol of a named bus message. This numbering belongs to the bus model only;
// the driver frame type byte (Drivers::BaseMessage::type) is a different numbering and
// is never cast into this one.
enum class Protocol : int32_t {
    CAN = 0,
    CAN_FD = 1,
    LIN = 2,
    J1939 = 3,
    MCNET = 4,
    FLEXRAY = 5,
};

std::string protocolToString(Protocol protocol);

// Largest data length a message of this protocol may carry.
uint16_t maxDataLength(Protocol protocol) noexcept;

} // namespace Core::Bus
