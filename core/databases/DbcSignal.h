#pragma once

#include "core/databases/DbcMultiplexRange.h"
#include "core/databases/DbcValueDescription.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Core::Services {

// One signal of a DBC message, with its bit position in the DBC numbering (bit n is bit n mod 8 of
// byte n div 8): the least significant bit for Intel signals, the most significant one for Motorola.
struct DbcSignal {
    DbcSignal() = default;
    // The fields a signal line gives, each text built in place (a load builds tens of thousands);
    // an empty one, as the mark of most signals is, costs no call into the string library.
    DbcSignal(std::string_view name, std::string_view multiplexer, uint16_t startBit, uint16_t bitLength,
              bool isLittleEndian, bool isSigned, double factor, double offset, double minimum, double maximum,
              std::string_view unit, std::string_view receivers)
        : name(textOf(name)), startBit(startBit), bitLength(bitLength), isLittleEndian(isLittleEndian),
          isSigned(isSigned), factor(factor), offset(offset), minimum(minimum), maximum(maximum), unit(textOf(unit)),
          receivers(textOf(receivers)), multiplexer(textOf(multiplexer)) {}

    std::string name;
    uint16_t startBit = 0;
    uint16_t bitLength = 0;
    bool isLittleEndian = true;
    bool isSigned = false;
    bool hasStartValue = false;  // startValue below holds the file's value
    int32_t valueType = 0;  // 0 integer, 1 float32 (length 32), 2 double64 (length 64)
    double factor = 1.0;
    double offset = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    std::string unit;
    std::string comment;
    std::string receivers;  // comma-separated node list as written
    // Empty, "M" (the multiplexor), "m<value>" (multiplexed) or "m<value>M" (a multiplexed multiplexor).
    std::string multiplexer;
    std::vector<DbcValueDescription> valueDescriptions;  // keyed by raw value
    double startValue = 0.0;  // raw units
    // Extended multiplexing ("SG_MUL_VAL_"): the switch signal of the same message that selects
    // this one, and the switch values for which it is present. Empty when no such line names the
    // signal; then an "m<value>" mark alone decides (see DbcActiveSignals.h).
    std::string multiplexorSwitch;
    std::vector<DbcMultiplexRange> multiplexRanges;

private:
    static std::string textOf(std::string_view text) { return text.empty() ? std::string() : std::string(text); }
};

}  // namespace Core::Services
