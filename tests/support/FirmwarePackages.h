#pragma once

// Firmware packages of the maker's interface for tests: a 40-byte header, sections of 10 and 6
// bytes and an 8-byte trailer (tag at offset 56, trailer length at 58).

#include <QByteArray>

#include <cstdint>

namespace TestSupport {

inline void putLe16(QByteArray& bytes, int at, uint32_t value)
{
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char((value >> 8) & 0xFF);
}

inline void putLe32(QByteArray& bytes, int at, uint32_t value)
{
    putLe16(bytes, at, value & 0xFFFF);
    putLe16(bytes, at + 2, value >> 16);
}

// Byte 4, which the program does not examine, names the hardware generation the package is for
// in the stand-in device library (0: any).
inline QByteArray firmwarePackage(uint8_t major, uint8_t minor, uint16_t patch, uint8_t hardware = 0)
{
    QByteArray bytes(40 + 10 + 6 + 8, '\0');
    putLe32(bytes, 0, 0x96F3B83D);
    bytes[4] = char(hardware);
    putLe16(bytes, 8, 40);
    putLe16(bytes, 10, 10);
    putLe32(bytes, 12, 6);
    bytes[20] = char(major);
    bytes[21] = char(minor);
    putLe16(bytes, 22, patch);
    putLe16(bytes, 56, 0x6907);
    putLe16(bytes, 58, 8);
    return bytes;
}

} // namespace TestSupport
