#pragma once

// A member here is named `signals`, which Qt defines as a keyword macro: lifted while this header
// is read, so that it may follow any Qt header.
#pragma push_macro("signals")
#undef signals

#include "core/databases/DbcMessage.h"
#include "core/databases/DbcSignal.h"
#include "core/databases/LdfDatabase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Core::Services {

// One signal of a layout: the DBC signal record with its multiplexing role spelled out.
struct LayoutSignal : DbcSignal {
    bool isMultiplexor = false;
    int32_t multiplexValue = -1;  // the multiplexor value at which it is present; -1: always present
};

// The signal layout of one DBC message or LDF frame, independent of the database it came from, so
// that the pages reading and editing signal values treat CAN and LIN alike. A value: it owns
// copies of everything and outlives the database.
//
// Reads and writes go through the signal codec. Writes keep an integer signal's raw value within
// the range its bits can hold and return what reads back, so a caller can tell the user when the
// value had to change. Every per-signal operation takes a valid position in `signals`.
class MessageLayout {
public:
    std::string name;
    std::vector<LayoutSignal> signals;

    static MessageLayout fromDbcMessage(const DbcMessage& message);
    // Placed signals the database lacks, and signals of length 0, are left out.
    static MessageLayout fromLdfFrame(const LdfDatabase& database, const LdfFrame& frame);

    // Data bytes, counted from byte 0, the signal needs; 0 for a length of 0.
    int signalByteSpan(int index) const;
    // The first value description of this raw value; empty when there is none.
    std::string valueDescription(int index, int64_t raw) const;
    // The data holds the whole signal and, for a multiplexed signal, its multiplexor selects it
    // (extended multiplexing included: the message's one active-signal rule decides).
    bool isSignalActive(int index, const std::vector<uint8_t>& data) const;
    bool isFloatSignal(int index) const;
    double physicalValue(int index, const std::vector<uint8_t>& data) const;
    // The raw bits as an integer (sign-extended for signed signals, at most INT64_MAX for
    // unsigned ones); 0 for a float signal or a factor below 1e-300 in magnitude.
    int64_t rawValue(int index, const std::vector<uint8_t>& data) const;
    // The raw range of an integer signal; both 0 for a float signal and for a length of 0.
    int64_t rawMax(int index) const;
    int64_t rawMin(int index) const;
    // Writes the value with its raw value rounded and kept within rawMin..rawMax (a float signal
    // takes it as it is); returns the physical value that reads back. A value that is no number
    // writes nothing.
    double setPhysicalValue(int index, double value, std::vector<uint8_t>& data) const;
    // Writes the raw value, kept within rawMin..rawMax, exactly; returns the raw value that reads
    // back. A float signal is left as it is and gives 0.
    int64_t setRawValue(int index, int64_t raw, std::vector<uint8_t>& data) const;
};

}  // namespace Core::Services

#pragma pop_macro("signals")
