#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Core::Services {

// The changed-bit state of one monitor row in overwrite mode: per data byte, when its last visible
// change happened and which bits changed then, which bits ever changed, and which bits the user
// masked (masked bits no longer count as changes). Each vector has one element per byte of the
// latest frame. Used on one thread.
struct ByteChangeTracker {
    std::vector<int64_t> lastChangeTime;  // nowMs of the last change in unmasked bits; 0 = none
    std::vector<uint8_t> recentBits;      // unmasked bits of that change
    std::vector<uint8_t> stickyBits;      // every bit that ever changed, masked or not
    std::vector<uint8_t> mask;            // 0xFF: the whole byte is masked

    // Steady-clock milliseconds plus 1, so that 0 never stands for a real time.
    static int64_t nowMs();

    // Records the changes from `previous` to `current` at `now`; true when an unmasked bit changed.
    // Bytes that only `current` has record no change; bytes beyond it are dropped with their mask.
    // Allocates only when the data length changes.
    bool update(const std::vector<uint8_t>& previous, const std::vector<uint8_t>& current, int64_t now);

    void resize(std::size_t n);

    // Milliseconds since byte i last changed, when that lies in [0, window); else -1.
    int64_t changeAge(std::size_t i, int64_t now, int64_t window) const;

    // Bits of byte i that ever changed and are not masked; 0 outside the data.
    uint8_t changedBits(std::size_t i) const;

    bool hasMask() const;
    void clearMask();
    // Masks every bit that changed so far; a byte whose recent change is now wholly masked loses
    // its highlight at once.
    void maskChangedBits();
};

}  // namespace Core::Services
