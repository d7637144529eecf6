#include "core/databases/DbcDatabase.h"

#include "core/databases/J1939Id.h"

namespace Core::Services {

namespace {
constexpr uint32_t kExtendedKey = 0x80000000u;

uint32_t idKey(uint32_t id, bool extended) { return extended ? (id | kExtendedKey) : id; }
uint32_t pgnOf(uint32_t id) { return decodeJ1939Id(id).pgn; }
}  // namespace

namespace {
size_t slotOf(uint32_t key, size_t mask) { return static_cast<size_t>((key * 0x9E3779B1u) >> 7) & mask; }

// A power of two with at least twice the room of `count`.
size_t tableSize(size_t count) {
    size_t size = 16;
    while (size < 2 * count) size *= 2;
    return size;
}
}  // namespace

void DbcDatabase::insertFirst(std::vector<IndexSlot>& table, uint32_t key, uint32_t message) {
    const size_t mask = table.size() - 1;
    for (size_t i = slotOf(key, mask);; i = (i + 1) & mask) {
        IndexSlot& slot = table[i];
        if (slot.message == kNoSlot) {
            slot = IndexSlot{key, message};
            return;
        }
        // The first entry of a key stays: first match in file order wins.
        if (slot.key == key) return;
    }
}

const DbcMessage* DbcDatabase::lookup(const std::vector<IndexSlot>& table, uint32_t key,
                                      const std::vector<DbcMessage>& messages) {
    if (table.empty()) return nullptr;
    const size_t mask = table.size() - 1;
    for (size_t i = slotOf(key, mask);; i = (i + 1) & mask) {
        const IndexSlot& slot = table[i];
        if (slot.message == kNoSlot) return nullptr;
        if (slot.key == key) return &messages[slot.message];
    }
}

void DbcDatabase::rebuildIndex() {
    m_hasJ1939 = false;
    size_t j1939Count = 0;
    for (const DbcMessage& m : messages) j1939Count += m.isJ1939 ? 1 : 0;
    m_byId.assign(tableSize(messages.size()), IndexSlot{});
    m_byPgn.assign(j1939Count ? tableSize(j1939Count) : 0, IndexSlot{});
    for (size_t i = 0; i < messages.size(); ++i) {
        const DbcMessage& m = messages[i];
        insertFirst(m_byId, idKey(m.id, m.isExtended), static_cast<uint32_t>(i));
        if (m.isJ1939) {
            m_hasJ1939 = true;
            insertFirst(m_byPgn, pgnOf(m.id), static_cast<uint32_t>(i));
        }
    }
    m_indexedCount = messages.size();
    m_indexed = true;
}

const DbcMessage* DbcDatabase::scanExact(uint32_t id, bool extended) const {
    for (const DbcMessage& m : messages) {
        if (m.id == id && m.isExtended == extended) return &m;
    }
    return nullptr;
}

const DbcMessage* DbcDatabase::scanPgn(uint32_t pgn) const {
    for (const DbcMessage& m : messages) {
        if (m.isJ1939 && pgnOf(m.id) == pgn) return &m;
    }
    return nullptr;
}

const DbcMessage* DbcDatabase::findMessage(uint32_t id, bool extended) const {
    if (!indexValid()) return scanExact(id, extended);
    // An identifier with bit 31 set would alias the extended key space; no message can have one.
    if (id & kExtendedKey) return nullptr;
    return lookup(m_byId, idKey(id, extended), messages);
}

const DbcMessage* DbcDatabase::findByPgn(uint32_t id) const {
    const uint32_t pgn = pgnOf(id);
    if (!indexValid()) return scanPgn(pgn);
    return lookup(m_byPgn, pgn, messages);
}

const DbcMessage* DbcDatabase::findMessageForFrame(uint32_t id, bool extended) const {
    if (const DbcMessage* exact = findMessage(id, extended)) return exact;
    if (!extended) return nullptr;
    return findByPgn(id);
}

bool DbcDatabase::hasJ1939() const {
    if (indexValid()) return m_hasJ1939;
    for (const DbcMessage& m : messages) {
        if (m.isJ1939) return true;
    }
    return false;
}

}  // namespace Core::Services
