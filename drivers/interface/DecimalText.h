#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace Drivers {

// The unsigned decimal number a parameter text begins with: its leading digits, up to the
// first character that is not one ("19200:n" gives 19200). None when the text does not begin
// with a digit (a sign is not accepted: "-1" must not wrap to a huge rate) or the number
// exceeds `limit`.
inline std::optional<uint32_t> leadingDecimal(const std::string& text, uint32_t limit = UINT32_MAX)
{
    uint64_t value = 0;
    size_t at = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + static_cast<uint64_t>(text[at] - '0');
        if (value > limit)
            return std::nullopt;
    }
    if (at == 0)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

// Lower-case hexadecimal without leading zeros ("3e9"), as driver messages quote codes.
inline std::string lowerHex(uint32_t value)
{
    char text[12];
    std::snprintf(text, sizeof(text), "%x", value);
    return text;
}

} // namespace Drivers
