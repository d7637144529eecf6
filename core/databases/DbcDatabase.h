#pragma once

#include "core/databases/DbcMessage.h"
#include "core/databases/DbcMessageList.h"
#include "core/databases/DbcValueDescription.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace Core::Services {

// The in-memory form of one DBC file.
//
// Lookups return the first matching message in file order. They go through an index so that a
// received frame costs the same for 10 or 3,000 messages; the parser builds it, and code that
// changes `messages` afterwards calls rebuildIndex(). Until then lookups scan the list, so they
// stay correct whatever changed: a message added or removed, or an identifier, extended flag or
// J1939 flag edited in place (the list notices every access that could change a message).
// A placeholder message (DbcMessage::isPlaceholder) is never returned.
class DbcDatabase {
public:
    std::string version;
    DbcMessageList messages;
    std::map<std::string, std::string> attributes;
    std::vector<std::string> nodes;
    std::string filePath;
    std::map<std::string, std::vector<DbcValueDescription>> valueTables;

    const DbcMessage* findMessage(uint32_t id, bool extended) const;
    const DbcMessage* findMessageForFrame(uint32_t id, bool extended) const;
    const DbcMessage* findByPgn(uint32_t id) const;
    bool hasJ1939() const;

    // Indexes `messages` by identifier and by J1939 parameter group.
    void rebuildIndex();

private:
    bool indexValid() const { return m_indexStamp != 0 && messages.stamp() == m_indexStamp; }
    const DbcMessage* scanExact(uint32_t id, bool extended) const;
    const DbcMessage* scanPgn(uint32_t pgn) const;

    // Key: identifier with bit 31 set for extended messages; value: index of the first such message.
    std::unordered_map<uint32_t, uint32_t> m_byId;
    std::unordered_map<uint32_t, uint32_t> m_byPgn;  // first message with isJ1939 per parameter group
    uint64_t m_indexStamp = 0;  // the stamp of the messages the index was built from
    bool m_hasJ1939 = false;
};

}  // namespace Core::Services
