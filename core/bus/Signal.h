#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Core::Bus {

// A signal attached to a bus message. It travels with copies of its message and carries
// no behaviour of its own; decoding is done by the database codecs.
struct Signal {
    struct ValueEntry {
        std::string description;
        uint32_t rawFrom = 0;
        uint32_t rawTo = 0;
        std::string comment;
    };

    std::string name;
    uint32_t startBit = 0;
    uint8_t littleEndian = 1;
    uint32_t bitLength = 0;
    uint8_t isSigned = 0;
    int64_t rawMinimum = 0;
    int64_t rawMaximum = 0;
    double factor = 1.0;
    double offset = 0.0;
    std::string unit;
    uint32_t multiplexValue = 0;
    double initialValue = 0.0;
    int64_t minimum = 0;
    int64_t maximum = 0;
    uint32_t cycleTimeMs = 0;
    std::vector<ValueEntry> valueEntries;
};

} // namespace Core::Bus
