#pragma once

// A member here is named `signals`, which Qt defines as a keyword macro: lifted while this header
// is read, so that it may follow any Qt header.
#pragma push_macro("signals")
#undef signals

#include "core/databases/DbcSignal.h"
#include "core/databases/SignalCodec.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <type_traits>
#include <vector>

namespace Core::Services {

// Which signals of a message a frame carries. A multiplexed message reuses the same bits for
// different signals, chosen by the value of a switch signal; only the chosen ones are in the
// frame, the others would decode to garbage.
//
// Signal i of a message is present when:
//  - an "SG_MUL_VAL_" line ties it to a switch (`multiplexorSwitch`, a signal of the same
//    message): when the switch's raw value lies in one of its `multiplexRanges` and the switch is
//    itself present; switches chain this way. Some writers mark such a multiplexed multiplexor
//    "M" rather than "m<k>M"; the line decides either way;
//  - else, with no mark or the multiplexor mark "M": always;
//  - else, multiplexed ("m<k>" or "m<k>M"): when the raw value of the message's first multiplexor
//    marked exactly "M" that no "SG_MUL_VAL_" line ties to a switch equals k; always when the
//    message has no such multiplexor.
// A switch whose bits are not all inside the data (or that has no integer value: a length of 0 or
// above 64, a negative value) selects nothing, so the signals it selects are absent. A switch
// chain that loops back on itself selects nothing either. The signal's own bits are not looked
// at: bits past the end of the data decode as 0 (decodeSignal).
//
// `signals` is the message's signal list: a std::vector of DbcSignal or of a type derived from it.
// The signals are found by their position, so a switch named by `multiplexorSwitch` must be in
// the same list.

// True when a switch selects the signal: an "m<k>" mark or an "SG_MUL_VAL_" line.
inline bool isMultiplexedSignal(const DbcSignal& signal);

// True when the message has at least one multiplexed signal; otherwise every signal is present.
template <typename SignalList>
bool hasMultiplexedSignals(const SignalList& signals);

// Whether signal `index` is present in a frame carrying `data`.
template <typename SignalList>
bool isSignalActive(const SignalList& signals, size_t index, const uint8_t* data, size_t size);

template <typename SignalList>
bool isSignalActive(const SignalList& signals, size_t index, const std::vector<uint8_t>& data) {
    return isSignalActive(signals, index, data.data(), data.size());
}

// Every signal at once: `active[i]` is 1 when signal i is present, else 0. Each switch is read once,
// so a frame costs linear time in the number of signals; `active` keeps its capacity from call to
// call, so a caller that keeps it allocates nothing per frame. Returns the number present.
template <typename SignalList>
size_t activeSignals(const SignalList& signals, const uint8_t* data, size_t size, std::vector<uint8_t>& active);

template <typename SignalList>
size_t activeSignals(const SignalList& signals, const std::vector<uint8_t>& data, std::vector<uint8_t>& active) {
    return activeSignals(signals, data.data(), data.size(), active);
}

// ---- implementation ----------------------------------------------------------------------------

namespace ActiveSignalsDetail {

constexpr size_t kNone = static_cast<size_t>(-1);

inline bool hasMultiplexedMark(const DbcSignal& s) { return !s.multiplexer.empty() && s.multiplexer[0] == 'm'; }
inline bool isMultiplexed(const DbcSignal& s) { return hasMultiplexedMark(s) || !s.multiplexorSwitch.empty(); }
inline bool isPlainMultiplexor(const DbcSignal& s) {
    return s.multiplexer.size() == 1 && s.multiplexer[0] == 'M' && s.multiplexorSwitch.empty();
}

// k of an "m<k>" mark ("m" alone is 0); false when the digits do not fit 64 bits.
inline bool markValue(const std::string& mark, uint64_t& value) {
    value = 0;
    for (size_t i = 1; i < mark.size() && mark[i] >= '0' && mark[i] <= '9'; ++i) {
        const uint64_t digit = static_cast<uint64_t>(mark[i] - '0');
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

// The switch's raw value; false when the frame does not carry all of its bits or it has no
// non-negative integer value.
inline bool switchValue(const DbcSignal& sw, const uint8_t* data, size_t size, uint64_t& value) {
    const unsigned n = sw.bitLength;
    if (n == 0 || n > 64 || signalByteSpan(sw) > size) return false;
    uint64_t raw = SignalCodecDetail::extractRaw(sw, data, size);
    if ((sw.valueType == 1 && n == 32) || (sw.valueType == 2 && n == 64)) {
        const double x = std::round(SignalCodecDetail::rawToNumber(sw, raw));
        if (!(x >= 0.0 && x < 18446744073709551616.0)) return false;
        value = static_cast<uint64_t>(x);
        return true;
    }
    if (sw.isSigned && ((raw >> (n - 1)) & 1u)) return false;
    value = raw;
    return true;
}

// Whether the switch value selects the multiplexed signal `s`; `byRanges` when its switch came
// from its "SG_MUL_VAL_" ranges, else the mark's value decides.
inline bool selects(const DbcSignal& s, bool byRanges, uint64_t value) {
    if (byRanges) {
        for (const DbcMultiplexRange& r : s.multiplexRanges) {
            if (value >= r.low && value <= r.high) return true;
        }
        return false;
    }
    uint64_t k;
    return markValue(s.multiplexer, k) && k == value;
}

template <typename SignalList>
const DbcSignal& at(const SignalList& signals, size_t i) {
    static_assert(std::is_base_of_v<DbcSignal, std::decay_t<decltype(signals[0])>>,
                  "the signal list holds DbcSignal records or records derived from them");
    return signals[i];
}

template <typename SignalList>
size_t findByName(const SignalList& signals, const std::string& name) {
    for (size_t i = 0; i < signals.size(); ++i) {
        if (at(signals, i).name == name) return i;
    }
    return kNone;
}

template <typename SignalList>
size_t firstPlainMultiplexor(const SignalList& signals) {
    for (size_t i = 0; i < signals.size(); ++i) {
        if (isPlainMultiplexor(at(signals, i))) return i;
    }
    return kNone;
}

}  // namespace ActiveSignalsDetail

inline bool isMultiplexedSignal(const DbcSignal& signal) { return ActiveSignalsDetail::isMultiplexed(signal); }

template <typename SignalList>
bool hasMultiplexedSignals(const SignalList& signals) {
    for (size_t i = 0; i < signals.size(); ++i) {
        if (ActiveSignalsDetail::isMultiplexed(ActiveSignalsDetail::at(signals, i))) return true;
    }
    return false;
}

template <typename SignalList>
bool isSignalActive(const SignalList& signals, size_t index, const uint8_t* data, size_t size) {
    using namespace ActiveSignalsDetail;
    size_t plain = kNone;
    bool plainSearched = false;
    // Up the chain of switches; every link must select the one below it. A chain longer than the
    // list has looped.
    for (size_t steps = 0; steps <= signals.size(); ++steps) {
        const DbcSignal& s = at(signals, index);
        if (!isMultiplexed(s)) return true;
        size_t sw = s.multiplexorSwitch.empty() ? kNone : findByName(signals, s.multiplexorSwitch);
        const bool byRanges = sw != kNone;
        if (!byRanges) {
            // A switch name that names no signal leaves the mark to decide.
            if (!hasMultiplexedMark(s)) return true;
            if (!plainSearched) {
                plain = firstPlainMultiplexor(signals);
                plainSearched = true;
            }
            sw = plain;
            if (sw == kNone) return true;
        }
        uint64_t value;
        if (!switchValue(at(signals, sw), data, size, value) || !selects(s, byRanges, value)) return false;
        index = sw;
    }
    return false;
}

template <typename SignalList>
size_t activeSignals(const SignalList& signals, const uint8_t* data, size_t size, std::vector<uint8_t>& active) {
    using namespace ActiveSignalsDetail;
    const size_t n = signals.size();
    if (!hasMultiplexedSignals(signals)) {
        active.assign(n, 1);
        return n;
    }
    // Per signal: present, absent, not yet known, or being resolved (a chain that reaches a
    // signal being resolved has looped).
    enum : uint8_t { kAbsent = 0, kPresent = 1, kUnknown = 2, kResolving = 3 };
    active.assign(n, kPresent);
    for (size_t i = 0; i < n; ++i) {
        if (isMultiplexed(at(signals, i))) active[i] = kUnknown;
    }
    const size_t plain = firstPlainMultiplexor(signals);
    uint64_t plainValue = 0;
    const bool plainHasValue = plain != kNone && switchValue(at(signals, plain), data, size, plainValue);
    // Consecutive signals usually name the same switch: its position and value are remembered.
    const std::string* lastName = nullptr;
    size_t lastSwitch = kNone;
    const auto switchOf = [&](const DbcSignal& s) {
        if (s.multiplexorSwitch.empty()) return kNone;
        if (!lastName || *lastName != s.multiplexorSwitch) {
            lastName = &s.multiplexorSwitch;
            lastSwitch = findByName(signals, s.multiplexorSwitch);
        }
        return lastSwitch;
    };
    size_t valueOf = kNone;
    uint64_t lastValue = 0;
    bool lastHasValue = false;
    const auto switchHasValue = [&](size_t sw, uint64_t& value) {
        if (sw != valueOf) {
            valueOf = sw;
            lastHasValue = switchValue(at(signals, sw), data, size, lastValue);
        }
        value = lastValue;
        return lastHasValue;
    };
    // Signal c once the presence of its switch is known (a switch still being resolved there
    // closes a loop, and counts as absent).
    const auto settle = [&](size_t c, size_t sw) {
        const DbcSignal& s = at(signals, c);
        bool present;
        uint64_t value;
        if (sw != kNone) {
            present = active[sw] == kPresent && switchHasValue(sw, value) && selects(s, true, value);
        } else if (!hasMultiplexedMark(s) || plain == kNone) {
            present = true;
        } else {
            present = plainHasValue && selects(s, false, plainValue);
        }
        active[c] = present ? kPresent : kAbsent;
    };

    // The chain of a signal whose switch is itself multiplexed and not yet settled; chains are
    // short, so the common ones live on the stack.
    size_t shortChain[16];
    std::vector<size_t> longChain;
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        if (active[i] == kUnknown) {
            const size_t sw = switchOf(at(signals, i));
            if (sw == kNone || active[sw] != kUnknown) {
                settle(i, sw);
            } else {
                // Walk up until a switch whose presence is known, then settle the chain top down.
                size_t length = 0;
                size_t cur = i;
                while (true) {
                    active[cur] = kResolving;
                    if (length < std::size(shortChain)) {
                        shortChain[length] = cur;
                    } else {
                        if (length == std::size(shortChain)) longChain.assign(shortChain, shortChain + length);
                        longChain.push_back(cur);
                    }
                    ++length;
                    const size_t up = switchOf(at(signals, cur));
                    if (up == kNone || active[up] != kUnknown) break;
                    cur = up;
                }
                for (size_t k = length; k-- > 0;) {
                    const size_t c = length <= std::size(shortChain) ? shortChain[k] : longChain[k];
                    settle(c, switchOf(at(signals, c)));
                }
            }
        }
        count += active[i];
    }
    return count;
}

}  // namespace Core::Services

#pragma pop_macro("signals")
