#include "core/databases/SignalCodec.h"

#include <cmath>

namespace Core::Services {

namespace {

// Visits the frame bits of a signal in order; i-th visited bit carries raw bit rawBit(i).
// Positions are 16-bit, as the DBC start bit is; the walk ends at the first bit beyond the data.
template <typename Visit>
void walkBits(const DbcSignal& signal, size_t size, Visit visit) {
    const unsigned n = signal.bitLength;
    uint16_t bit = signal.startBit;
    for (unsigned i = 0; i < n; ++i) {
        if (static_cast<size_t>(bit / 8) >= size) return;
        const unsigned rawBit = signal.isLittleEndian ? i : n - 1 - i;
        visit(bit, rawBit);
        if (signal.isLittleEndian) {
            bit = static_cast<uint16_t>(bit + 1);
        } else {
            bit = static_cast<uint16_t>(bit % 8 != 0 ? bit - 1 : bit + 15);
        }
    }
}

}  // namespace

uint64_t SignalCodecDetail::extractRawPartial(const DbcSignal& signal, const uint8_t* data, size_t size) {
    uint64_t raw = 0;
    walkBits(signal, size, [&](uint16_t bit, unsigned rawBit) {
        if ((data[bit / 8] >> (bit % 8)) & 1u) raw |= uint64_t{1} << rawBit;
    });
    return raw;
}

bool decodeRawInteger(const DbcSignal& signal, const uint8_t* data, size_t size, int64_t& raw) {
    const unsigned n = signal.bitLength;
    if (n == 0 || n > 64) return false;
    uint64_t bits = SignalCodecDetail::extractRaw(signal, data, size);
    const bool isFloat = (signal.valueType == 1 && n == 32) || (signal.valueType == 2 && n == 64);
    if (isFloat) {
        const double x = SignalCodecDetail::rawToNumber(signal, bits);
        // Only values that llround can represent; 2^63 itself is already out of range.
        if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return false;
        raw = std::llround(x);
        return true;
    }
    if (signal.isSigned && n < 64 && ((bits >> (n - 1)) & 1u)) bits |= ~uint64_t{0} << n;
    raw = static_cast<int64_t>(bits);
    return true;
}

void encodeSignal(const DbcSignal& signal, double physical, uint8_t* data, size_t size) {
    const unsigned n = signal.bitLength;
    if (n == 0 || n > 64) return;
    if (std::fabs(signal.factor) < 2.220446049250313e-16) return;
    const double x = (physical - signal.offset) / signal.factor;

    uint64_t raw = 0;
    if (signal.valueType == 1 && n == 32) {
        const float f = static_cast<float>(x);
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        raw = bits;
    } else if (signal.valueType == 2 && n == 64) {
        std::memcpy(&raw, &x, sizeof raw);
    } else {
        // A value that is no number has no integer to stand for; leave the frame as it was.
        if (!std::isfinite(x)) return;
        const double r = std::round(x);  // halfway cases away from zero
        if (signal.isSigned) {
            int64_t value;
            if (n == 64) {
                const double lo = -9.2e18, hi = 9.2e18;
                value = static_cast<int64_t>(r < lo ? lo : (r > hi ? hi : r));
            } else {
                // Compare against the exact powers of two: 2^(n-1) - 1 is not a double for large n.
                const int64_t maxValue = (int64_t{1} << (n - 1)) - 1;
                const int64_t minValue = -maxValue - 1;
                const double limit = std::ldexp(1.0, static_cast<int>(n - 1));
                if (r < -limit) value = minValue;
                else if (r >= limit) value = maxValue;
                else value = static_cast<int64_t>(r);
            }
            raw = static_cast<uint64_t>(value);
            if (n < 64) raw &= (uint64_t{1} << n) - 1;
        } else {
            if (n == 64) {
                const double hi = 1.8e19;
                raw = r < 0 ? 0 : static_cast<uint64_t>(r > hi ? hi : r);
            } else {
                const uint64_t maxValue = (uint64_t{1} << n) - 1;
                const double limit = std::ldexp(1.0, static_cast<int>(n));
                if (r < 0) raw = 0;
                else if (r >= limit) raw = maxValue;
                else raw = static_cast<uint64_t>(r);
            }
        }
    }

    encodeRawSignal(signal, raw, data, size);
}

void encodeRawSignal(const DbcSignal& signal, uint64_t raw, uint8_t* data, size_t size) {
    if (signal.bitLength == 0 || signal.bitLength > 64) return;
    walkBits(signal, size, [&](uint16_t bit, unsigned rawBit) {
        const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
        if ((raw >> rawBit) & 1u) data[bit / 8] |= mask;
        else data[bit / 8] &= static_cast<uint8_t>(~mask);
    });
}

}  // namespace Core::Services
