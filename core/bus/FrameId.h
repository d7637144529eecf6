#pragma once

#include <cstdint>

namespace Core::Bus {

// A bus identifier together with its width (11-bit standard or 29-bit extended).
struct FrameId {
    static constexpr uint32_t kMaxStandardId = 0x7FF;
    static constexpr uint32_t kMaxExtendedId = 0x1FFFFFFF;

    uint32_t id = 0;
    bool extended = false;

    // Throws std::invalid_argument when the identifier does not fit its width.
    FrameId(uint32_t id, bool extended);

    // The same range test for code that holds the two values apart.
    static bool isValid(uint32_t id, bool extended) noexcept
    {
        return extended ? id <= kMaxExtendedId : id <= kMaxStandardId;
    }
    // Throws the range error of the constructor when the pair is not valid.
    static void check(uint32_t id, bool extended);

    bool operator==(const FrameId& other) const noexcept
    {
        return id == other.id && extended == other.extended;
    }
    bool operator!=(const FrameId& other) const noexcept { return !(*this == other); }
};

} // namespace Core::Bus
