#pragma once

#include "core/logfiles/HexDigits.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Core::LogFiles {

// "0x" and the identifier in upper-case hex: the name a message read from a log file gets.
// Built on the stack, because readers name millions of messages.
struct HexName {
    char text[12];
    std::size_t size;
    operator std::string_view() const { return std::string_view(text, size); }
};

inline HexName hexName(uint32_t id)
{
    HexName name {{'0', 'x'}, 0};
    int n = 0;
    for (uint32_t rest = id;; rest >>= 4) {
        ++n;
        if (rest < 16)
            break;
    }
    for (int i = n - 1; i >= 0; --i, id >>= 4)
        name.text[2 + i] = kUpperHexDigits[id & 0xF];
    name.size = static_cast<std::size_t>(2 + n);
    return name;
}

} // namespace Core::LogFiles
