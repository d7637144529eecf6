/*
 * Gives each Protocol its display name and its largest data length: 8 bytes for LIN, 1785 for
 * J1939 and 64 for every other value.
 */
#include "core/bus/Protocol.h"

namespace Core::Bus {

std::string protocolToString(Protocol protocol)
{
    switch (protocol) {
    case Protocol::CAN: return "CAN";
    case Protocol::CAN_FD: return "CAN_FD";
    case Protocol::LIN: return "LIN";
    case Protocol::J1939: return "J1939";
    case Protocol::MCNET: return "MCNET";
    case Protocol::FLEXRAY: return "FLEXRAY";
    }
    // Reached only by a value outside the enumerators.
    return "UNKNOWN";
}

uint16_t maxDataLength(Protocol protocol) noexcept
{
    switch (protocol) {
    case Protocol::LIN: return 8;
    case Protocol::J1939: return 1785;
    default: return 64;
    }
}

} // namespace Core::Bus
