#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace Core::Services {

// One "physical_value" entry of an encoding: raw values minimum..maximum (both included) map to
// raw × scale + offset in unit.
struct LdfPhysicalRange {
    int64_t minimum = 0;
    int64_t maximum = 0;
    double scale = 1.0;
    double offset = 0.0;
    std::string unit;
};

// One signal of an LDF file, with the encoding its representation assigned already applied.
struct LdfSignal {
    std::string name;
    uint8_t length = 0;  // bits
    // The initial value, least significant byte first: (length + 7) / 8 bytes of a scalar value,
    // or the bytes of a byte-array value as written. Empty when the file gives none.
    std::vector<uint8_t> initValue;
    std::string publisher;
    std::vector<std::string> subscribers;
    std::string encodingName;
    int32_t encodingKind = 0;  // 0 raw, 1 physical, 2 logical, 3 BCD
    // The last physical range's conversion: what a single linear view of the signal (the message
    // layout) uses. Decoding picks the range that holds the raw value.
    double scale = 1.0;
    double offset = 0.0;
    std::string unit;
    std::map<int64_t, std::string> logicalValues;  // raw value -> text
    std::vector<LdfPhysicalRange> physicalRanges;  // in file order
};

// A decoded signal: a number or a logical-value text.
using LdfSignalValue = std::variant<double, std::string>;

}  // namespace Core::Services
