#pragma once

// Layouts of the BLF binary log format shared by the BLF writer and reader, and the LIN
// checksum and CAN FD length tables that the text formats use as well.
// All multi-byte integers in a BLF file are little-endian.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Core::LogFiles {

// LIN 2.x checksum over the first n bytes (never more than the vector holds), starting from the
// protected identifier for the enhanced model and from 0 for the classic one.
uint8_t linChecksum(uint32_t identifier, const std::vector<uint8_t>& data, uint32_t n, bool enhanced);
uint8_t linChecksum(uint32_t identifier, const uint8_t* data, uint32_t n, bool enhanced);
// Identifier bits 0-5 with the two parity bits.
uint8_t linProtectedId(uint32_t identifier);

// CAN FD data length code of a byte count (0-8 as is; above 8 the first table length that holds
// it; above 64 gives 15), and the byte count of a code (code AND 15).
uint8_t canFdDlcFromLength(std::size_t length);
uint8_t canFdLengthFromDlc(uint8_t dlc);

namespace Blf {

constexpr uint32_t kFileHeaderSize = 144;
constexpr uint32_t kObjectHeaderSize = 32;    // object header version 1
constexpr uint32_t kContainerHeaderSize = 32; // base header plus the container fields
constexpr uint32_t kContainerChunk = 0x20000; // uncompressed bytes per log container
// Largest container payload or object the reader accepts; real writers use 128 KiB.
constexpr uint32_t kMaxContainerSize = 64u * 1024u * 1024u;

// Object types
constexpr uint32_t kCanMessage = 1;
constexpr uint32_t kCanError = 2;
constexpr uint32_t kLogContainer = 10;
constexpr uint32_t kLinMessage = 11;
constexpr uint32_t kLinCrcError = 12;
constexpr uint32_t kLinSendError = 15;
constexpr uint32_t kLinMessage2 = 57;
constexpr uint32_t kLinSendError2 = 58;
constexpr uint32_t kLinCrcError2 = 60;
constexpr uint32_t kLinReceiveError2 = 61;
constexpr uint32_t kCanErrorExt = 73;
constexpr uint32_t kCanMessage2 = 86;
constexpr uint32_t kCanFdMessage = 100;
constexpr uint32_t kCanFdMessage64 = 101;

// Body sizes written
constexpr uint32_t kCanMessageBody = 16;
constexpr uint32_t kCanFdMessageBody = 84;
constexpr uint32_t kCanErrorExtBody = 32;
constexpr uint32_t kLinSendError2Body = 72;
constexpr uint32_t kLinFrame2Body = 152; // LIN_MESSAGE2, LIN_CRC_ERROR2, LIN_RCV_ERROR2

// Object header flags: time stamp unit
constexpr uint32_t kTimeTenMicroseconds = 1;
constexpr uint32_t kTimeNanoseconds = 2;

// Container compression methods
constexpr uint16_t kStored = 0;
constexpr uint16_t kZlib = 2;

// CAN_MESSAGE flags and identifier bits
constexpr uint8_t kFlagTx = 0x01;
constexpr uint8_t kFlagRemote = 0x80;
constexpr uint32_t kExtendedIdBit = 0x80000000u;

// CAN_FD_MESSAGE FD flags
constexpr uint8_t kFdEdl = 0x01;
constexpr uint8_t kFdBrs = 0x02;
constexpr uint8_t kFdEsi = 0x04;

// CAN_ERROR_EXT flags: the error code byte holds a CAN-Core error code
constexpr uint32_t kErrorExtCoreCodeValid = 0x02;

inline void put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void putDouble(uint8_t* p, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put64(p, bits);
}
inline uint16_t get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t get32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)
        | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t get64(const uint8_t* p)
{
    return static_cast<uint64_t>(get32(p)) | (static_cast<uint64_t>(get32(p + 4)) << 32);
}

// A Windows SYSTEMTIME made from or read into 100-ns ticks since 1970 (local time).
void writeSystemTime(uint8_t* p, int64_t ticks);
// False when the fields are not a valid date of the years 1601-9999 (a writer with no time base
// leaves them zero) or the local-time conversion fails. Dates before 1980 are kept: a log whose
// frames start at 0 s has its time base at 1970.
bool readSystemTime(const uint8_t* p, int64_t& ticks);

} // namespace Blf
} // namespace Core::LogFiles
