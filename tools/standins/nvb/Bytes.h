#pragma once

// Little-endian access to the records the host hands over. The library reads records by byte
// offset, the way a C library on the other side of the call would.

#include <cstddef>
#include <cstdint>
#include <string>

namespace NvbStandin {

inline uint16_t getU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t getU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline void putU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void putU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Record sizes and offsets.
constexpr size_t kCanFrameSize = 72;   // id 0-3, flags 4, length 5, data 6-69
constexpr size_t kLinFrameSize = 16;   // id 0, length 1, data 2-9, checksum 10, flags 11
constexpr size_t kTimestampSize = 8;   // ms low 0-3, ms high 4-5, us 6-7
constexpr size_t kTimingSize = 8;
constexpr size_t kFilterRangeSize = 12;
constexpr size_t kDeviceInfoSize = 260;
constexpr size_t kAutoResponseSize = 104;
constexpr size_t kScheduleEntrySize = 8;
constexpr size_t kScheduleStatsSize = 28;

namespace CanFlag {
constexpr uint8_t Remote = 0x01;
constexpr uint8_t Extended = 0x02;
constexpr uint8_t Fd = 0x04;
constexpr uint8_t Brs = 0x08;
constexpr uint8_t Esi = 0x10;
constexpr uint8_t Echo = 0x20;
constexpr uint8_t Error = 0x40;
} // namespace CanFlag

namespace LinFlag {
constexpr uint8_t Enhanced = 0x01;      // received
constexpr uint8_t HeaderOnly = 0x02;    // to send
constexpr uint8_t ChecksumError = 0x04; // received
constexpr uint8_t SentHere = 0x08;      // received
constexpr uint8_t NoResponse = 0x10;    // received
constexpr uint8_t Classic = 0x20;       // to send
} // namespace LinFlag

} // namespace NvbStandin
