#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Core::Services {

// Maps 32-bit keys (identifiers, parameter groups) to positions in a list, built once and then
// only read. Open addressing with linear probing over a power-of-two table at most half full, so
// a lookup is one multiplication and, nearly always, one or two adjacent slots: no string, no
// node, no division. The first position added for a key wins.
class IdIndex {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    void clear() {
        m_slots.clear();
        m_shift = 32;
        m_size = 0;
    }

    // Sizes the table for `count` keys; call before add.
    void reserve(std::size_t count) {
        std::size_t capacity = 8;
        unsigned bits = 3;
        while (capacity < count * 2) {
            capacity <<= 1;
            ++bits;
        }
        m_slots.assign(capacity, Slot{0, kNone});
        m_shift = 32 - bits;
        m_size = 0;
    }

    // Adds the key unless it is already there. Grows the table when more keys arrive than reserved.
    void add(uint32_t key, uint32_t position) {
        if ((m_size + 1) * 2 > m_slots.size()) grow();
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = slotOf(key);; i = (i + 1) & mask) {
            Slot& slot = m_slots[i];
            if (slot.position == kNone) {
                slot = Slot{key, position};
                ++m_size;
                return;
            }
            if (slot.key == key) return;
        }
    }

    // The position stored for the key, kNone when there is none.
    uint32_t find(uint32_t key) const {
        if (m_size == 0) return kNone;
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = slotOf(key);; i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (slot.position == kNone) return kNone;
            if (slot.key == key) return slot.position;
        }
    }

    std::size_t size() const { return m_size; }

private:
    struct Slot {
        uint32_t key;
        uint32_t position;
    };

    // Fibonacci hashing: the top bits of key * 2^32/phi spread neighbouring identifiers apart.
    std::size_t slotOf(uint32_t key) const { return static_cast<std::size_t>((key * 0x9E3779B9u) >> m_shift); }

    void grow() {
        std::vector<Slot> old;
        old.swap(m_slots);
        reserve(old.empty() ? 4 : old.size());
        for (const Slot& slot : old) {
            if (slot.position != kNone) add(slot.key, slot.position);
        }
    }

    std::vector<Slot> m_slots;
    unsigned m_shift = 32;
    std::size_t m_size = 0;
};

}  // namespace Core::Services
