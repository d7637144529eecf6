#pragma once

// CAN and CAN FD payload lengths as ISO 11898-1 defines them, shared by the drivers that put
// frames into device records.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Drivers {

constexpr size_t kClassicCanMaxBytes = 8;
constexpr size_t kCanFdMaxBytes = 64;

// The payload length of a CAN FD length code (only its low four bits count).
inline size_t canFdLengthOfDlc(uint8_t dlc)
{
    static constexpr uint8_t kLengths[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};
    return kLengths[dlc & 0x0F];
}

// The smallest CAN FD length code whose payload holds `bytes` (15 beyond 64 bytes).
inline uint8_t canFdDlcOfLength(size_t bytes)
{
    uint8_t dlc = 0;
    while (dlc < 15 && canFdLengthOfDlc(dlc) < bytes)
        ++dlc;
    return dlc;
}

// The CAN FD payload length a frame of `bytes` goes out with: the next valid length.
inline size_t canFdLength(size_t bytes)
{
    return canFdLengthOfDlc(canFdDlcOfLength(bytes));
}

// The reason a frame too long for its kind is refused ("CAN FD", "Classic CAN", "LIN").
inline std::string payloadTooLong(const char* kind, size_t bytes, size_t limit)
{
    return std::string(kind) + " frame has " + std::to_string(bytes) + " data bytes, the limit is " +
           std::to_string(limit);
}

} // namespace Drivers
