#pragma once

#include <cstdint>

namespace Core::Services {

// The parts of a 29-bit J1939 identifier.
struct J1939Id {
    uint8_t priority = 0;
    uint32_t pgn = 0;  // PDU specific byte cleared for PDU1 groups
    uint8_t sourceAddress = 0;
    uint8_t destinationAddress = 255;  // 255 (global) for PDU2 groups
    bool isPdu1 = false;
};

// Bits 29..31 of the argument are ignored.
constexpr J1939Id decodeJ1939Id(uint32_t id) {
    J1939Id result;
    result.priority = static_cast<uint8_t>((id >> 26) & 0x7u);
    result.pgn = (id >> 8) & 0x3FFFFu;
    result.sourceAddress = static_cast<uint8_t>(id & 0xFFu);
    const uint32_t pduFormat = (id >> 16) & 0xFFu;
    if (pduFormat < 240) {
        result.isPdu1 = true;
        result.destinationAddress = static_cast<uint8_t>((id >> 8) & 0xFFu);
        result.pgn &= 0x3FF00u;
    } else {
        result.isPdu1 = false;
        result.destinationAddress = 255;
    }
    return result;
}

// The destination takes the PDU specific byte only for PDU1 groups; the result fits 29 bits.
constexpr uint32_t encodeJ1939Id(uint8_t priority, uint32_t pgn, uint8_t destinationAddress,
                                 uint8_t sourceAddress) {
    uint32_t id = (static_cast<uint32_t>(priority & 0x7u) << 26) | ((pgn & 0x3FFFFu) << 8) | sourceAddress;
    if (((pgn >> 8) & 0xFFu) < 240) {
        id = (id & ~0xFF00u) | (static_cast<uint32_t>(destinationAddress) << 8);
    }
    return id;
}

}  // namespace Core::Services
