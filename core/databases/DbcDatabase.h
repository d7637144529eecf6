#pragma once

#include "core/databases/DbcMessage.h"
#include "core/databases/DbcMessageList.h"
#include "core/databases/DbcValueDescription.h"
#include "core/databases/IdIndex.h"
#include "core/databases/ParseWarnings.h"
#include "core/databases/SignalDecodeStep.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Core::Services {

// The in-memory form of one DBC file.
//
// Lookups return the first matching message in file order. They go through an index so that a
// received frame costs the same for 10 or 3,000 messages and hashes no string: a flat table for
// the 2,048 standard identifiers, open-addressing tables for extended identifiers and J1939
// parameter groups. The parser builds it, and code that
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
    ParseWarnings warnings;  // what the parser passed over in the file

    const DbcMessage* findMessage(uint32_t id, bool extended) const;
    const DbcMessage* findMessageForFrame(uint32_t id, bool extended) const;
    const DbcMessage* findByPgn(uint32_t id) const;
    bool hasJ1939() const;

    // The decode steps of one of this database's messages, one per signal in order, made when the
    // index was built; null (and count 0) when the index is not valid or the message is not in
    // `messages`: then decode with the signals themselves.
    const SignalDecodeStep* decodeSteps(const DbcMessage& message, size_t& count) const;

    // Indexes `messages` by identifier and by J1939 parameter group.
    void rebuildIndex();

private:
    bool indexValid() const { return m_indexStamp != 0 && messages.stamp() == m_indexStamp; }
    const DbcMessage* scanExact(uint32_t id, bool extended) const;
    const DbcMessage* scanPgn(uint32_t pgn) const;

    // Values: index of the first such message, IdIndex::kNone for none.
    std::vector<uint32_t> m_byStandardId;  // 2,048 entries once indexed
    IdIndex m_byLongStandardId;  // non-extended messages numbered 0x800 and up (malformed files)
    IdIndex m_byExtendedId;
    IdIndex m_byPgn;  // first message with isJ1939 per parameter group
    // Per message, its signals' steps. Kept per message rather than in one large block: a block of
    // a megabyte, freed and allocated again with each load, leaves the allocator a heap that
    // makes every later allocation slow.
    std::vector<std::vector<SignalDecodeStep>> m_steps;
    uint64_t m_indexStamp = 0;  // the stamp of the messages the index was built from
    bool m_hasJ1939 = false;
};

}  // namespace Core::Services
