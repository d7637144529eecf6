/*
 * Tracks per-byte bit changes between successive frames of one row. update diffs two frames, adds
 * every changed bit to stickyBits and stamps lastChangeTime only for unmasked bits. changeAge and
 * changedBits read that state, and maskChangedBits folds stickyBits into the mask.
 */
#include "core/databases/ByteChangeTracker.h"

#include <algorithm>
#include <chrono>

namespace Core::Services {

int64_t ByteChangeTracker::nowMs() {
    const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
    // Adding 1 keeps a real reading from ever being 0, the value lastChangeTime uses for no
    // change.
    return std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() + 1;
}

void ByteChangeTracker::resize(std::size_t n) {
    // Existing entries keep their values; added bytes start with no change and no mask.
    lastChangeTime.resize(n, 0);
    recentBits.resize(n, 0);
    stickyBits.resize(n, 0);
    mask.resize(n, 0);
}

bool ByteChangeTracker::update(const std::vector<uint8_t>& previous, const std::vector<uint8_t>& current,
                               int64_t now) {
    resize(current.size());  // no allocation while the length stays
    bool changed = false;
    const std::size_t common = std::min(previous.size(), current.size());
    for (std::size_t i = 0; i < common; ++i) {
        const uint8_t diff = previous[i] ^ current[i];
        if (diff == 0) continue;
        stickyBits[i] |= diff;
        // For example, 0x0F to 0x1F gives a diff of 0x10; with a mask of 0x10, visible is 0, so
        // only stickyBits records the change.
        const uint8_t visible = diff & static_cast<uint8_t>(~mask[i]);
        if (visible != 0) {
            lastChangeTime[i] = now;
            recentBits[i] = visible;
            changed = true;
        }
    }
    return changed;
}

int64_t ByteChangeTracker::changeAge(std::size_t i, int64_t now, int64_t window) const {
    if (i >= lastChangeTime.size() || lastChangeTime[i] == 0) return -1;
    const int64_t age = now - lastChangeTime[i];
    // A change later than now, or one at least window old, yields -1.
    return age >= 0 && age < window ? age : -1;
}

uint8_t ByteChangeTracker::changedBits(std::size_t i) const {
    if (i >= stickyBits.size()) return 0;
    return stickyBits[i] & static_cast<uint8_t>(~mask[i]);
}

bool ByteChangeTracker::hasMask() const {
    return std::any_of(mask.begin(), mask.end(), [](uint8_t m) { return m != 0; });
}

void ByteChangeTracker::clearMask() { std::fill(mask.begin(), mask.end(), 0); }

void ByteChangeTracker::maskChangedBits() {
    for (std::size_t i = 0; i < mask.size(); ++i) {
        mask[i] |= stickyBits[i];
        // The highlight is cleared when no unmasked recent bit remains.
        if ((recentBits[i] & static_cast<uint8_t>(~mask[i])) == 0) {
            lastChangeTime[i] = 0;
            recentBits[i] = 0;
        }
    }
}

}  // namespace Core::Services
