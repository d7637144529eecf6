#include "core/databases/DbcDatabase.h"

#include "core/databases/J1939Id.h"

namespace Core::Services {

namespace {
constexpr uint32_t kExtendedKey = 0x80000000u;

uint32_t idKey(uint32_t id, bool extended) { return extended ? (id | kExtendedKey) : id; }
uint32_t pgnOf(uint32_t id) { return decodeJ1939Id(id).pgn; }
}  // namespace

void DbcDatabase::rebuildIndex() {
    m_byId.clear();
    m_byPgn.clear();
    m_hasJ1939 = false;
    const DbcMessageList& list = messages;
    m_byId.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const DbcMessage& m = list[i];
        if (m.isPlaceholder) continue;
        // emplace keeps the first entry of a key: first match in file order wins.
        m_byId.emplace(idKey(m.id, m.isExtended), static_cast<uint32_t>(i));
        if (m.isJ1939) {
            m_hasJ1939 = true;
            m_byPgn.emplace(pgnOf(m.id), static_cast<uint32_t>(i));
        }
    }
    m_indexStamp = messages.restamp();
}

const DbcMessage* DbcDatabase::scanExact(uint32_t id, bool extended) const {
    for (const DbcMessage& m : messages) {
        if (m.id == id && m.isExtended == extended && !m.isPlaceholder) return &m;
    }
    return nullptr;
}

const DbcMessage* DbcDatabase::scanPgn(uint32_t pgn) const {
    for (const DbcMessage& m : messages) {
        if (m.isJ1939 && !m.isPlaceholder && pgnOf(m.id) == pgn) return &m;
    }
    return nullptr;
}

const DbcMessage* DbcDatabase::findMessage(uint32_t id, bool extended) const {
    if (!indexValid()) return scanExact(id, extended);
    // An identifier with bit 31 set would alias the extended key space; no message can have one.
    if (id & kExtendedKey) return nullptr;
    auto it = m_byId.find(idKey(id, extended));
    return it == m_byId.end() ? nullptr : &messages[it->second];
}

const DbcMessage* DbcDatabase::findByPgn(uint32_t id) const {
    const uint32_t pgn = pgnOf(id);
    if (!indexValid()) return scanPgn(pgn);
    auto it = m_byPgn.find(pgn);
    return it == m_byPgn.end() ? nullptr : &messages[it->second];
}

const DbcMessage* DbcDatabase::findMessageForFrame(uint32_t id, bool extended) const {
    if (const DbcMessage* exact = findMessage(id, extended)) return exact;
    if (!extended) return nullptr;
    return findByPgn(id);
}

bool DbcDatabase::hasJ1939() const {
    if (indexValid()) return m_hasJ1939;
    for (const DbcMessage& m : messages) {
        if (m.isJ1939 && !m.isPlaceholder) return true;
    }
    return false;
}

}  // namespace Core::Services
