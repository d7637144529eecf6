#pragma once

#include "core/databases/DbcMessage.h"
#include "core/databases/DbcValueDescription.h"

#include <cstdint>
#include <map>
#include <string>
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

    // Open addressing without a node per entry, so that building and dropping the index for a
    // large file costs two allocations. Key: identifier with bit 31 set for extended messages,
    // or the J1939 parameter group; value: index of the first message with it.
    struct IndexSlot {
        uint32_t key = 0;
        uint32_t message = kNoSlot;
    };
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
    static void insertFirst(std::vector<IndexSlot>& table, uint32_t key, uint32_t message);
    static const DbcMessage* lookup(const std::vector<IndexSlot>& table, uint32_t key,
                                    const std::vector<DbcMessage>& messages);

    std::vector<IndexSlot> m_byId;
    std::vector<IndexSlot> m_byPgn;  // first message with isJ1939 per parameter group
    size_t m_indexedCount = 0;
    bool m_indexed = false;
    bool m_hasJ1939 = false;
};

}  // namespace Core::Services
