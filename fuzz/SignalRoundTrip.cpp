#include "fuzz/SignalRoundTrip.h"

#include "core/databases/SignalCodec.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace Fuzz {

using Core::Services::DbcSignal;
namespace Detail = Core::Services::SignalCodecDetail;

namespace {

std::string describe(const DbcSignal& s, std::size_t size)
{
    return "signal start " + std::to_string(s.startBit) + " length " + std::to_string(s.bitLength)
        + (s.isLittleEndian ? " Intel" : " Motorola") + (s.isSigned ? " signed" : " unsigned") + " type "
        + std::to_string(s.valueType) + " in " + std::to_string(size) + " bytes";
}

// A frame of exactly `size` bytes in heap memory of its own.
std::unique_ptr<uint8_t[]> copyOf(const uint8_t* frame, std::size_t size)
{
    std::unique_ptr<uint8_t[]> out(new uint8_t[size]);
    if (size > 0)
        std::memcpy(out.get(), frame, size);
    return out;
}

}  // namespace

void checkSignalCodec(const DbcSignal& signal, const uint8_t* frame, std::size_t size, uint64_t pattern)
{
    std::unique_ptr<uint8_t[]> data = copyOf(frame, size);
    const double physical = Core::Services::decodeSignal(signal, data.get(), size);
    Core::Services::encodeSignal(signal, physical, data.get(), size);

    const unsigned n = signal.bitLength;
    if (n == 0 || n > 64)
        return;
    const uint64_t mask = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    const bool inside = Core::Services::signalByteSpan(signal) <= size;

    // The fast walk and the exact one read the same bits wherever the fast one applies.
    uint64_t fast = 0;
    if (Detail::extractRawFast(signal, data.get(), size, fast)) {
        if (!inside)
            fail("the fast walk read a signal that reaches past the frame: " + describe(signal, size));
        if (fast != Detail::extractRawPartial(signal, data.get(), size))
            fail("fast and exact bit walks disagree: " + describe(signal, size));
    }

    // A raw value written reads back, and only the signal's own bits change.
    std::unique_ptr<uint8_t[]> before = copyOf(frame, size);
    std::unique_ptr<uint8_t[]> written = copyOf(frame, size);
    Core::Services::encodeRawSignal(signal, pattern, written.get(), size);
    std::unique_ptr<uint8_t[]> ones(new uint8_t[size ? size : 1]());
    Core::Services::encodeRawSignal(signal, ~uint64_t{0}, ones.get(), size);
    for (std::size_t i = 0; i < size; ++i) {
        if ((written[i] & ~ones[i]) != (before[i] & ~ones[i]))
            fail("writing a signal changed a bit outside it: " + describe(signal, size));
    }
    if (!inside)
        return;
    const uint64_t raw = Detail::extractRaw(signal, written.get(), size);
    if (raw != (pattern & mask))
        fail("raw value written does not read back: " + describe(signal, size));

    // A physical value decoded and encoded again gives the raw value back where the arithmetic is
    // exact: integers of up to 32 bits with the usual factors and offsets, and floats.
    const bool isFloat = (signal.valueType == 1 && n == 32) || (signal.valueType == 2 && n == 64);
    if (isFloat) {
        if (signal.factor != 1.0 || signal.offset != 0.0)
            return;
        const double x = Detail::rawToNumber(signal, raw);
        if (std::isnan(x) || x == 0.0)
            return;  // NaN payloads are not kept, and adding the offset 0 turns -0 into +0
    } else if (n > 32 || !std::isfinite(signal.factor) || !std::isfinite(signal.offset)
               || std::fabs(signal.factor) < 1e-6 || std::fabs(signal.factor) > 1e6 || std::fabs(signal.offset) > 1e6) {
        return;
    }
    std::unique_ptr<uint8_t[]> again = copyOf(frame, size);
    Core::Services::encodeSignal(signal, Core::Services::decodeSignal(signal, written.get(), size), again.get(), size);
    if (Detail::extractRaw(signal, again.get(), size) != raw)
        fail("physical value decoded and encoded again gives another raw value: " + describe(signal, size));
}

}  // namespace Fuzz
