/*
 * Indexes a database's parsed messages for fast lookup by identifier and J1939 parameter group,
 * and caches each message's signal decode steps. rebuildIndex fills the tables and then stamps the
 * message list. Every query checks that stamp through indexValid and, if it no longer matches,
 * scans the list linearly with the same first-match and no-placeholder rules.
 */
#include "core/databases/DbcDatabase.h"

#include "core/databases/J1939Id.h"

namespace Core::Services {

namespace {
constexpr uint32_t kStandardIds = 0x800;

uint32_t pgnOf(uint32_t id) { return decodeJ1939Id(id).pgn; }
}  // namespace

void DbcDatabase::rebuildIndex() {
    // Every one of the 0x800 slots is reset to kNone, so positions left from an earlier build
    // never survive.
    m_byStandardId.assign(kStandardIds, IdIndex::kNone);
    m_byExtendedId.clear();
    m_byLongStandardId.clear();
    m_byPgn.clear();
    m_hasJ1939 = false;
    const DbcMessageList& list = messages;
    size_t extended = 0;
    for (const DbcMessage& m : list) extended += m.isExtended ? 1 : 0;
    // Counting the extended messages first lets their table be sized once rather than grow.
    m_byExtendedId.reserve(extended);
    // The first entry of a key is kept: first match in file order wins.
    for (size_t i = 0; i < list.size(); ++i) {
        const DbcMessage& m = list[i];
        if (m.isPlaceholder) continue;
        const auto position = static_cast<uint32_t>(i);
        if (m.isExtended) {
            m_byExtendedId.add(m.id, position);
        } else if (m.id >= kStandardIds) {
            m_byLongStandardId.add(m.id, position);
        } else if (m_byStandardId[m.id] == IdIndex::kNone) {
            m_byStandardId[m.id] = position;
        }
        if (m.isJ1939) {
            m_hasJ1939 = true;
            m_byPgn.add(pgnOf(m.id), position);
        }
    }
    m_steps.clear();
    m_steps.resize(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        std::vector<SignalDecodeStep>& steps = m_steps[i];
        steps.reserve(list[i].signals.size());
        for (const DbcSignal& signal : list[i].signals) steps.push_back(SignalDecodeStep::of(signal));
    }
    // The stamp is taken last, so the index counts as valid only once every table and step list is
    // complete.
    m_indexStamp = messages.restamp();
}

const SignalDecodeStep* DbcDatabase::decodeSteps(const DbcMessage& message, size_t& count) const {
    count = 0;
    if (!indexValid() || messages.empty()) return nullptr;
    // This method is const, so the const data() is called and the stamp is left alone.
    const auto first = reinterpret_cast<uintptr_t>(messages.data());
    const auto at = reinterpret_cast<uintptr_t>(&message);
    if (at < first || at >= first + messages.size() * sizeof(DbcMessage)) return nullptr;
    // The index comes from the address offset: a message at data() + 3 * sizeof(DbcMessage) gives
    // i = 3. A message from any other list fails the range check above.
    const size_t i = (at - first) / sizeof(DbcMessage);
    // Signals are part of the message: any change to them went through a non-const access that
    // took the index away, so the counts still agree.
    count = m_steps[i].size();
    return count == 0 ? nullptr : m_steps[i].data();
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
    // The fallback keeps results correct after an edit, at linear cost.
    if (!indexValid()) return scanExact(id, extended);
    uint32_t position = IdIndex::kNone;
    if (extended) position = m_byExtendedId.find(id);
    else if (id < kStandardIds) position = m_byStandardId[id];
    else position = m_byLongStandardId.find(id);
    return position == IdIndex::kNone ? nullptr : &messages[position];
}

const DbcMessage* DbcDatabase::findByPgn(uint32_t id) const {
    const uint32_t pgn = pgnOf(id);
    if (!indexValid()) return scanPgn(pgn);
    const uint32_t position = m_byPgn.find(pgn);
    return position == IdIndex::kNone ? nullptr : &messages[position];
}

const DbcMessage* DbcDatabase::findMessageForFrame(uint32_t id, bool extended) const {
    if (const DbcMessage* exact = findMessage(id, extended)) return exact;
    // A standard frame has no parameter group, so its lookup ends at the exact match.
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
