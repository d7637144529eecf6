#pragma once

// A member here is named `signals`, which Qt defines as a keyword macro: lifted while this header
// is read, so that it may follow any Qt header.
#pragma push_macro("signals")
#undef signals

#include <cstdint>
#include <string>
#include <vector>

namespace Core::Services {

// Where one signal sits in a frame: bit n is bit n mod 8 of data byte n div 8, and the signal's
// least significant bit comes first.
struct LdfSignalPlacement {
    std::string signalName;
    uint16_t startBit = 0;
};

// An unconditional frame.
struct LdfFrame {
    std::string name;
    uint8_t id = 0;      // as written, low 8 bits (not limited to 0..63)
    uint8_t length = 0;  // bytes, as written
    std::string publisher;
    std::vector<LdfSignalPlacement> signals;  // in file order
};

// A frame slot shared by several unconditional frames; the first data byte says which one answered.
struct LdfEventTriggeredFrame {
    std::string name;
    uint8_t id = 0;  // 0..63
    std::string collisionScheduleTable;  // empty when none is named
    std::vector<std::string> frames;
};

// A name with the names it lists: one sporadic frame and its associated frames.
struct LdfNamedList {
    std::string name;
    std::vector<std::string> items;
};

}  // namespace Core::Services

#pragma pop_macro("signals")
