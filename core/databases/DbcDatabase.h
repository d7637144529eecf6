#pragma once

#include "core/databases/DbcMessage.h"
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
// changes `messages` afterwards calls rebuildIndex(). Should the list grow or shrink without a
// rebuild, lookups notice and fall back to scanning, so they stay correct either way.
class DbcDatabase {
public:
    std::string version;
    std::vector<DbcMessage> messages;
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
    bool indexValid() const { return m_indexedCount == messages.size() && m_indexed; }
    const DbcMessage* scanExact(uint32_t id, bool extended) const;
    const DbcMessage* scanPgn(uint32_t pgn) const;

    // Key: identifier with bit 31 set for extended messages; value: index of the first such message.
    std::unordered_map<uint32_t, uint32_t> m_byId;
    std::unordered_map<uint32_t, uint32_t> m_byPgn;  // first message with isJ1939 per parameter group
    size_t m_indexedCount = 0;
    bool m_indexed = false;
    bool m_hasJ1939 = false;
};

}  // namespace Core::Services
