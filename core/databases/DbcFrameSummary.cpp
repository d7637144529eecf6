#include "core/databases/DbcFrameSummary.h"

#include "core/databases/DbcActiveSignals.h"
#include "core/databases/SignalCodec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace Core::Services {

QString dbcMessageName(const DbcMessage* message) {
    if (!message) return QString();
    return QString::fromStdString(message->name);
}

namespace {

// A physical value with four significant digits as QString::number writes it (its rounding of
// ties differs from printf's). The monitor writes a few values per frame and most repeat from
// frame to frame, so the last texts are kept per thread, one slot per hash of the value.
void appendValue(std::string& out, double value) {
    struct Slot {
        uint64_t bits = 0;
        uint8_t length = 0;  // 0: empty
        char text[31];
    };
    thread_local std::array<Slot, 256> slots;
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Slot& slot = slots[(bits * 0x9E3779B97F4A7C15ull) >> 56];
    if (slot.length == 0 || slot.bits != bits) {
        const QString text = QString::number(value, 'g', 4);  // ASCII only
        slot.bits = bits;
        slot.length = static_cast<uint8_t>(std::min<int>(text.size(), sizeof slot.text));
        for (int i = 0; i < slot.length; ++i) slot.text[i] = static_cast<char>(text[i].unicode());
    }
    out.append(slot.text, slot.length);
}

void appendSignalText(std::string& out, const DbcSignal& signal, const DecodedSignalValue& decoded) {
    out += signal.name;
    out += '=';
    // A DBC keys value descriptions by raw value: with a factor other than 1 the physical value
    // would pick the wrong text.
    if (!signal.valueDescriptions.empty() && decoded.hasRaw) {
        for (const DbcValueDescription& d : signal.valueDescriptions) {
            if (d.value == decoded.raw) {
                out += d.description;
                return;
            }
        }
    }
    appendValue(out, decoded.value);
    if (!signal.unit.empty()) {
        out += ' ';
        out += signal.unit;
    }
}

DecodedSignalValue decodeForText(const DbcSignal& signal, const std::vector<uint8_t>& data) {
    DecodedSignalValue decoded;
    decoded.value = decodeSignal(signal, data);
    if (!signal.valueDescriptions.empty()) decoded.hasRaw = decodeRawInteger(signal, data, decoded.raw);
    return decoded;
}

// The summary of the carried signals; `carried(i)` tells whether the frame carries signal i and
// `value(i)` gives its value.
template <typename Carried, typename Value>
void appendSummary(std::string& out, const DbcMessage& message, size_t total, int maxSignals, Carried carried,
                   Value value) {
    const size_t shown = std::min(static_cast<size_t>(maxSignals), total);
    size_t written = 0;
    for (size_t i = 0; i < message.signals.size() && written < shown; ++i) {
        if (!carried(i)) continue;
        if (written++ > 0) out += "; ";
        appendSignalText(out, message.signals[i], value(i));
    }
    if (shown < total) {
        if (written > 0) out += "; ";
        out += "\u2026(+";
        out += std::to_string(total - shown);
        out += ')';
    }
}

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

}  // namespace

QString dbcSignalText(const DbcSignal& signal, const DecodedSignalValue& decoded) {
    std::string text;
    appendSignalText(text, signal, decoded);
    return fromUtf8(text);
}

QString dbcSignalText(const DbcSignal& signal, const std::vector<uint8_t>& data) {
    return dbcSignalText(signal, decodeForText(signal, data));
}

QString dbcSignalSummary(const DbcMessage* message, const std::vector<uint8_t>& data, int maxSignals) {
    if (!message || message->signals.empty() || maxSignals <= 0) return QString();
    // Only the signals the frame carries: the other pages of a multiplexed message would decode
    // the same bits into values that mean nothing.
    thread_local std::vector<uint8_t> active;
    const size_t total = activeSignals(message->signals, data, active);
    std::string text;
    appendSummary(
        text, *message, total, maxSignals, [&](size_t i) { return active[i] != 0; },
        [&](size_t i) { return decodeForText(message->signals[i], data); });
    return fromUtf8(text);
}

void appendDbcSignalSummary(std::string& out, const DbcMessage* message, const DecodedValues& values, int maxSignals) {
    if (!message || message->signals.empty() || maxSignals <= 0 || values.size() != message->signals.size()) return;
    const size_t total = static_cast<size_t>(
        std::count_if(values.begin(), values.end(), [](const DecodedSignalValue& v) { return v.carried; }));
    appendSummary(
        out, *message, total, maxSignals, [&](size_t i) { return values[i].carried; },
        [&](size_t i) { return values[i]; });
}

QString dbcSignalSummary(const DbcMessage* message, const DecodedValues& values, int maxSignals) {
    std::string text;
    appendDbcSignalSummary(text, message, values, maxSignals);
    return fromUtf8(text);
}

}  // namespace Core::Services
