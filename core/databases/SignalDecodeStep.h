#pragma once

#include "core/databases/DbcSignal.h"
#include "core/databases/SignalCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Core::Services {

// What decoding one signal needs, worked out once from its DbcSignal: a few bytes per signal that
// sit side by side for a whole message, so the receive path reads one short array instead of the
// signals' large records. An integer signal inside the first eight bytes of a frame of eight or
// more is one 64-bit load, two shifts and a conversion, without a branch on its byte order or
// sign (signals of both kinds alternate within a message, which a branch predictor cannot
// learn). Gives exactly decodeSignal's value. A step holds no pointer into its database, so a
// copy of the database can keep it.
struct SignalDecodeStep {
    double factor = 1.0;
    double offset = 0.0;
    // The signal's bits, moved to the top of the word (left) and back down to bit 0 (right),
    // from the frame's first eight bytes read little-endian (Intel) or big-endian (Motorola).
    uint8_t leftShift = 0;
    uint8_t rightShift = 0;
    bool littleEndian = true;
    bool isSigned = false;
    // Signals beyond byte 7, float and double signals, unsigned 64-bit signals and lengths of 0
    // or above 64 take the general path.
    bool fast = false;

    static SignalDecodeStep of(const DbcSignal& s) {
        SignalDecodeStep step;
        step.factor = s.factor;
        step.offset = s.offset;
        step.littleEndian = s.isLittleEndian;
        step.isSigned = s.isSigned;
        const unsigned n = s.bitLength;
        if (n == 0 || n > 64) return step;
        if ((s.valueType == 1 && n == 32) || (s.valueType == 2 && n == 64)) return step;
        if (n == 64 && !s.isSigned) return step;  // above 2^63: no signed conversion holds it
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        if (signalByteSpan(s) > 8) return step;
        if (s.isLittleEndian) {
            step.leftShift = static_cast<uint8_t>(64 - (s.startBit + n));
        } else {
            // In big-endian bit order (0 = bit 7 of byte 0) the signal is a run from `first`.
            step.leftShift = static_cast<uint8_t>((s.startBit / 8u) * 8u + (7u - s.startBit % 8u));
        }
        step.rightShift = static_cast<uint8_t>(64 - n);
        step.fast = true;
#endif
        return step;
    }
};

// `signal` is the signal the step was made of; only the general path reads it.
inline double decodeStep(const SignalDecodeStep& step, const DbcSignal& signal, const uint8_t* data, size_t size) {
    if (!step.fast || size < 8) return decodeSignal(signal, data, size);
    uint64_t word;
    std::memcpy(&word, data, 8);
    const uint64_t ordered = step.littleEndian ? word : __builtin_bswap64(word);
    const uint64_t top = ordered << step.leftShift;
    // An arithmetic shift extends the sign; unsigned values here are below 2^63.
    const int64_t signedValue = static_cast<int64_t>(top) >> step.rightShift;
    const auto unsignedValue = static_cast<int64_t>(top >> step.rightShift);
    const int64_t value = step.isSigned ? signedValue : unsignedValue;
    return static_cast<double>(value) * step.factor + step.offset;
}

}  // namespace Core::Services
