/*
 * Turns a DBC message or an LDF frame into one signal list and reads or writes single signal
 * values in a frame's data bytes. fromDbcMessage copies each DBC signal and derives its
 * multiplexing role from the mark. fromLdfFrame looks up each placed signal by name and gives it a
 * little-endian unsigned integer view. The signal codec does the bit work for reads and writes.
 * Writes keep integer raws within rawMin..rawMax and return what decodes back, so a caller can
 * compare that with what it asked for.
 */
#include "core/databases/MessageLayout.h"

#include "core/databases/DbcActiveSignals.h"
#include "core/databases/SignalCodec.h"

#include <cmath>
#include <limits>

namespace Core::Services {

namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

// The multiplexing role a DBC mark gives: "M" selects, "m<k>" is present at k, "m<k>M" both.
void applyMark(LayoutSignal& signal) {
    const std::string& mark = signal.multiplexer;
    if (mark == "M") {
        signal.isMultiplexor = true;
        return;
    }
    if (mark.empty() || mark[0] != 'm') return;
    int64_t value = 0;
    // Only the digits right after 'm' count, and the value is capped at INT32_MAX at each step so
    // value * 10 cannot overflow. For example, "m3M" gives multiplexValue 3 and isMultiplexor
    // true.
    for (size_t i = 1; i < mark.size() && mark[i] >= '0' && mark[i] <= '9'; ++i) {
        value = std::min<int64_t>(value * 10 + (mark[i] - '0'), std::numeric_limits<int32_t>::max());
    }
    signal.multiplexValue = static_cast<int32_t>(value);
    signal.isMultiplexor = mark.size() > 1 && mark.back() == 'M';
}

// round() of a value that is not NaN, kept within [low, high]; infinities go to the bounds.
int64_t roundInto(double x, int64_t low, int64_t high) {
    const double r = std::round(x);  // halfway cases away from zero
    // 2^63 is the first double above every int64; -2^63 is an int64.
    if (r >= 9223372036854775808.0) return high;
    if (r < -9223372036854775808.0) return low;
    const int64_t value = static_cast<int64_t>(r);
    return value < low ? low : (value > high ? high : value);
}

// Below this the codec refuses to encode: raw = (physical - offset) / factor has no meaning.
constexpr double kEncodableFactor = 2.220446049250313e-16;
// Below this a factor counts as zero when reading raw values.
constexpr double kZeroFactor = 1e-300;

}  // namespace

MessageLayout MessageLayout::fromDbcMessage(const DbcMessage& message) {
    MessageLayout layout;
    layout.name = message.name;
    layout.signals.reserve(message.signals.size());
    for (const DbcSignal& source : message.signals) {
        LayoutSignal signal;
        // Copies the DBC record into the base part; applyMark then fills the two LayoutSignal
        // fields from its mark.
        static_cast<DbcSignal&>(signal) = source;
        applyMark(signal);
        layout.signals.push_back(std::move(signal));
    }
    return layout;
}

MessageLayout MessageLayout::fromLdfFrame(const LdfDatabase& database, const LdfFrame& frame) {
    MessageLayout layout;
    layout.name = frame.name;
    for (const LdfSignalPlacement& placement : frame.signals) {
        const LdfSignal* source = database.signalByName(placement.signalName);
        // Skipped placements make a layout index differ from the placement's index in
        // frame.signals.
        if (!source || source->length == 0) continue;
        LayoutSignal signal;
        signal.name = source->name;
        signal.startBit = placement.startBit;
        signal.bitLength = source->length;
        signal.isLittleEndian = true;
        signal.isSigned = false;
        signal.valueType = 0;
        // A single linear view: the physical encoding's last range. Value texts of any encoding.
        if (source->encodingKind == 1) {
            signal.factor = source->scale;
            signal.offset = source->offset;
            signal.unit = source->unit;
        }
        // Of several subscribers only the first becomes the receiver.
        if (!source->subscribers.empty()) signal.receivers = source->subscribers.front();
        signal.valueDescriptions.reserve(source->logicalValues.size());
        for (const auto& [raw, text] : source->logicalValues) signal.valueDescriptions.push_back({raw, text});
        layout.signals.push_back(std::move(signal));
    }
    return layout;
}

int MessageLayout::signalByteSpan(int index) const {
    return static_cast<int>(Core::Services::signalByteSpan(signals[index]));
}

std::string MessageLayout::valueDescription(int index, int64_t raw) const {
    for (const DbcValueDescription& d : signals[index].valueDescriptions) {
        if (d.value == raw) return d.description;
    }
    return std::string();
}

bool MessageLayout::isSignalActive(int index, const std::vector<uint8_t>& data) const {
    // Checking the byte span first means the codec is only asked about data that holds the whole
    // signal.
    if (data.size() < static_cast<size_t>(signalByteSpan(index))) return false;
    return Core::Services::isSignalActive(signals, static_cast<size_t>(index), data);
}

bool MessageLayout::isFloatSignal(int index) const {
    const LayoutSignal& s = signals[index];
    return (s.valueType == 1 && s.bitLength == 32) || (s.valueType == 2 && s.bitLength == 64);
}

double MessageLayout::physicalValue(int index, const std::vector<uint8_t>& data) const {
    return decodeSignal(signals[index], data);
}

int64_t MessageLayout::rawValue(int index, const std::vector<uint8_t>& data) const {
    const LayoutSignal& s = signals[index];
    if (isFloatSignal(index) || std::fabs(s.factor) < kZeroFactor) return 0;
    if (s.bitLength == 0 || s.bitLength > 64) return 0;
    // The bits themselves: going through the physical value would lose the low bits of large raws.
    uint64_t bits = SignalCodecDetail::extractRaw(s, data.data(), data.size());
    if (s.isSigned) {
        // Sign extension: with length 4 and bits 1010, bit 3 is set, so the bits above are filled
        // and the result is -6.
        if (s.bitLength < 64 && ((bits >> (s.bitLength - 1)) & 1u)) bits |= ~uint64_t{0} << s.bitLength;
        return static_cast<int64_t>(bits);
    }
    // Unsigned 64-bit raws above INT64_MAX saturate instead of turning negative.
    return bits > static_cast<uint64_t>(kInt64Max) ? kInt64Max : static_cast<int64_t>(bits);
}

int64_t MessageLayout::rawMax(int index) const {
    const unsigned n = signals[index].bitLength;
    if (isFloatSignal(index) || n == 0) return 0;
    // For 8 bits this gives 127 signed and 255 unsigned. From 63 bits up an unsigned range passes
    // INT64_MAX, so it stops there.
    if (signals[index].isSigned) return n >= 64 ? kInt64Max : (int64_t{1} << (n - 1)) - 1;
    return n >= 63 ? kInt64Max : (int64_t{1} << n) - 1;
}

int64_t MessageLayout::rawMin(int index) const {
    const unsigned n = signals[index].bitLength;
    if (isFloatSignal(index) || n == 0 || !signals[index].isSigned) return 0;
    // For 8 bits this gives -128.
    return n >= 64 ? kInt64Min : -(int64_t{1} << (n - 1));
}

double MessageLayout::setPhysicalValue(int index, double value, std::vector<uint8_t>& data) const {
    const LayoutSignal& s = signals[index];
    if (isFloatSignal(index)) {
        encodeSignal(s, value, data);
        return decodeSignal(s, data);
    }
    // A factor that counts as zero writes nothing and reports the value already in the data.
    if (std::fabs(s.factor) < kZeroFactor) return decodeSignal(s, data);
    // For example, value 25 with offset -40 and factor 0.5 gives x = 130, which fits 0..255 for an
    // 8-bit unsigned signal.
    const double x = (value - s.offset) / s.factor;
    if (std::isnan(x)) return decodeSignal(s, data);  // no number: nothing to write
    const int64_t raw = roundInto(x, rawMin(index), rawMax(index));
    // A factor between 1e-300 and kEncodableFactor in magnitude writes nothing here, so the
    // returned value is the unchanged one.
    if (std::fabs(s.factor) >= kEncodableFactor) {
        encodeRawSignal(s, static_cast<uint64_t>(raw), data.data(), data.size());
    }
    return decodeSignal(s, data);
}

int64_t MessageLayout::setRawValue(int index, int64_t raw, std::vector<uint8_t>& data) const {
    const LayoutSignal& s = signals[index];
    if (isFloatSignal(index)) return 0;
    // For example, raw 300 on an 8-bit unsigned signal is clamped to 255.
    const int64_t clamped = raw < rawMin(index) ? rawMin(index) : (raw > rawMax(index) ? rawMax(index) : raw);
    if (std::fabs(s.factor) >= kEncodableFactor) {
        encodeRawSignal(s, static_cast<uint64_t>(clamped), data.data(), data.size());
    }
    return rawValue(index, data);
}

}  // namespace Core::Services
