#pragma once

#include "core/databases/DbcSignal.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Core::Services {

// Bits of one DBC signal inside a frame's data <-> its physical value.
//
// Frame bit k is bit (k mod 8) of byte (k div 8). An Intel signal visits start, start+1, ...;
// a Motorola signal starts at its most significant bit and walks down each byte and on to bit 7
// of the next one. The walk stops at the end of the data: missing bits read as 0 and are never
// written, and nothing outside the data is ever touched.

namespace SignalCodecDetail {

// Exact bit walk; used when the signal reaches past the end of the data.
uint64_t extractRawPartial(const DbcSignal& signal, const uint8_t* data, size_t size);

// The raw bits of a signal whose bits all lie inside the data, read a byte at a time.
inline bool extractRawFast(const DbcSignal& signal, const uint8_t* data, size_t size, uint64_t& raw) {
    const unsigned n = signal.bitLength;
    const unsigned s = signal.startBit;
    if (signal.isLittleEndian) {
        const unsigned last = s + n - 1;
        if (last / 8 >= size) return false;
        const unsigned firstByte = s / 8;
        const unsigned lastByte = last / 8;
        const unsigned shift = s % 8;
        // Up to 9 bytes: the low 8 fit a 64-bit word after the shift, the ninth adds the top bits.
        uint64_t value = 0;
        const unsigned count = lastByte - firstByte + 1;
        const unsigned low = count > 8 ? 8 : count;
        for (unsigned i = 0; i < low; ++i) value |= static_cast<uint64_t>(data[firstByte + i]) << (8 * i);
        value >>= shift;
        if (count > 8) value |= static_cast<uint64_t>(data[firstByte + 8]) << (64 - shift);
        raw = n == 64 ? value : (value & ((uint64_t{1} << n) - 1));
        return true;
    }
    // Motorola: in big-endian bit order (0 = bit 7 of byte 0) the signal is a contiguous run.
    const unsigned first = (s / 8) * 8 + (7 - s % 8);
    const unsigned last = first + n - 1;
    if (last / 8 >= size) return false;
    const unsigned firstByte = first / 8;
    const unsigned lastByte = last / 8;
    const unsigned tail = 7 - last % 8;  // unused bits below the signal in its last byte
    const unsigned count = lastByte - firstByte + 1;
    uint64_t value = 0;
    if (count <= 8) {
        for (unsigned i = 0; i < count; ++i) value = (value << 8) | data[firstByte + i];
        value >>= tail;
    } else {
        for (unsigned i = 0; i < 8; ++i) value = (value << 8) | data[firstByte + i];
        // Nine bytes: shift the ninth in from below, dropping the bits above the signal.
        value = (value << (8 - tail)) | (static_cast<uint64_t>(data[firstByte + 8]) >> tail);
    }
    raw = n == 64 ? value : (value & ((uint64_t{1} << n) - 1));
    return true;
}

inline uint64_t extractRaw(const DbcSignal& signal, const uint8_t* data, size_t size) {
    uint64_t raw;
    if (extractRawFast(signal, data, size, raw)) return raw;
    return extractRawPartial(signal, data, size);
}

// The value before factor and offset: the integer (sign-extended when signed) or the float.
inline double rawToNumber(const DbcSignal& signal, uint64_t raw) {
    const unsigned n = signal.bitLength;
    if (signal.valueType == 1 && n == 32) {
        const uint32_t bits = static_cast<uint32_t>(raw);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return static_cast<double>(f);
    }
    if (signal.valueType == 2 && n == 64) {
        double d;
        std::memcpy(&d, &raw, sizeof d);
        return d;
    }
    if (signal.isSigned && n < 64 && ((raw >> (n - 1)) & 1u)) raw |= ~uint64_t{0} << n;
    if (signal.isSigned) return static_cast<double>(static_cast<int64_t>(raw));
    return static_cast<double>(raw);
}

}  // namespace SignalCodecDetail

// How many data bytes, counted from byte 0, the signal's bits reach into; 0 for a length of 0.
inline size_t signalByteSpan(const DbcSignal& signal) {
    const size_t n = signal.bitLength;
    const size_t s = signal.startBit;
    if (n == 0) return 0;
    if (signal.isLittleEndian) return (s + n - 1) / 8 + 1;
    // Motorola: the bits left in the start byte below the start bit, then whole bytes upwards.
    const size_t inStartByte = s % 8 + 1;
    if (n <= inStartByte) return s / 8 + 1;
    return s / 8 + 1 + (n - inStartByte + 7) / 8;
}

// The physical value of the signal; 0.0 for a length of 0 or above 64.
inline double decodeSignal(const DbcSignal& signal, const uint8_t* data, size_t size) {
    if (signal.bitLength == 0 || signal.bitLength > 64) return 0.0;
    const uint64_t raw = SignalCodecDetail::extractRaw(signal, data, size);
    const double x = SignalCodecDetail::rawToNumber(signal, raw);
    return x * signal.factor + signal.offset;
}

inline double decodeSignal(const DbcSignal& signal, const std::vector<uint8_t>& data) {
    return decodeSignal(signal, data.data(), data.size());
}

// The raw bits as a signed number (integer signals sign-extended), for matching value descriptions,
// which a DBC keys by raw value. Float signals give their value rounded half away from zero.
// False for a length of 0 or above 64 and for a float that is no integer in range.
bool decodeRawInteger(const DbcSignal& signal, const uint8_t* data, size_t size, int64_t& raw);
inline bool decodeRawInteger(const DbcSignal& signal, const std::vector<uint8_t>& data, int64_t& raw) {
    return decodeRawInteger(signal, data.data(), data.size(), raw);
}

// Writes the signal's bits; all other bits stay. Writes nothing for a length of 0 or above 64,
// a factor below 2^-52 in magnitude, or a value that is not a finite number for an integer signal.
void encodeSignal(const DbcSignal& signal, double physical, uint8_t* data, size_t size);

inline void encodeSignal(const DbcSignal& signal, double physical, std::vector<uint8_t>& data) {
    encodeSignal(signal, physical, data.data(), data.size());
}

// Writes the raw bits themselves, the low `bitLength` of them (two's complement for a negative
// value); all other bits stay. Nothing for a length of 0 or above 64.
void encodeRawSignal(const DbcSignal& signal, uint64_t raw, uint8_t* data, size_t size);

}  // namespace Core::Services
