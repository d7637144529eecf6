/*
 * Checks message lookup in DbcDatabase and the J1939 identifier helpers. findMessage matches
 * identifier and frame format exactly. findMessageForFrame falls back to the parameter group
 * number for messages flagged J1939, and findByPgn finds a message by the PGN within an
 * identifier. Each lookup must answer the same whether it scans the messages or uses the index
 * from rebuildIndex. Lookups must also follow edits made after indexing, and copies must answer
 * from their own message list.
 */
#include "core/databases/DbcDatabase.h"
#include "core/databases/J1939Id.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using Core::Services::DbcDatabase;
using Core::Services::DbcMessage;
using Core::Services::decodeJ1939Id;
using Core::Services::encodeJ1939Id;

namespace {

// Builds a bare message with only identifier, format, name and J1939 flag set.
DbcMessage msg(uint32_t id, bool extended, const std::string& name, bool j1939 = false) {
    DbcMessage m;
    m.id = id;
    m.isExtended = extended;
    m.name = name;
    m.isJ1939 = j1939;
    return m;
}

// StdFirst and StdSecond share standard 0x100 to show the first duplicate wins, and Ext100 has the
// same number as an extended frame. NotJ1939 has a J1939-shaped identifier but no flag. ExactLater
// and J1939Earlier share PGN 0xFEF3, so an exact identifier match can be told apart from a PGN
// match.
DbcDatabase sample() {
    DbcDatabase db;
    db.messages = {
        msg(0x100, false, "StdFirst"),
        msg(0x100, false, "StdSecond"),
        msg(0x100, true, "Ext100"),
        msg(0x18FEF100, true, "EEC1", true),
        msg(0x18EA00F9, true, "Request", true),
        msg(0x18FEF200, true, "NotJ1939"),
        msg(0x18FEF300, true, "ExactLater"),
        msg(0x18FEF3AA, true, "J1939Earlier", true),
    };
    return db;
}

}  // namespace

TEST(J1939Id, DecodeAndEncode) {
    // Each row gives a raw identifier and its expected priority, PGN, source, destination and PDU1
    // flag. Re-encoding must return the identifier with bits above 28 cleared.
    struct Case { uint32_t id; uint8_t priority; uint32_t pgn; uint8_t source, destination; bool pdu1; };
    // In 0x18EA55F9, PDU format 0xEA is below 0xF0, so it is PDU1: 0x55 is the destination and the
    // PGN keeps 0x00 in its low byte. In 0x18FEF100, 0xFE is PDU2, so the low byte belongs to the
    // PGN and the destination reads 255.
    const Case cases[] = {
        {0x18FEF100, 6, 0xFEF1, 0x00, 255, false},
        {0x18EA55F9, 6, 0xEA00, 0xF9, 0x55, true},
        {0xFCFEF1FE, 7, 0xFEF1, 0xFE, 255, false},  // bits 29..31 ignored
        {0x03EFFF01, 0, 0x3EF00, 0x01, 0xFF, true},  // extended data page, PDU1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto j = decodeJ1939Id(c.id);
        EXPECT_EQ(j.priority, c.priority);
        EXPECT_EQ(j.pgn, c.pgn);
        EXPECT_EQ(j.sourceAddress, c.source);
        EXPECT_EQ(j.destinationAddress, c.destination);
        EXPECT_EQ(j.isPdu1, c.pdu1);
        EXPECT_EQ(encodeJ1939Id(j.priority, j.pgn, j.destinationAddress, j.sourceAddress), c.id & 0x1FFFFFFF);
    }
    EXPECT_EQ(encodeJ1939Id(6, 0xFEF1, 0x12, 0x00), 0x18FEF100u);  // PDU2 ignores the destination
    EXPECT_EQ(encodeJ1939Id(6, 0xEA00, 0x55, 0xF9), 0x18EA55F9u);
    // All-ones inputs are clipped so the result fits in 29 bits.
    EXPECT_EQ(encodeJ1939Id(0xFF, 0xFFFFFFFF, 0xFF, 0xFF), 0x1FFFFFFFu);
}

TEST(DbcDatabase, Lookups) {
    DbcDatabase db = sample();
    // The same checks run first by scanning and then after rebuildIndex, so both paths must agree.
    for (bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "scanned");
        if (indexed) db.rebuildIndex();
        const auto name = [](const DbcMessage* m) { return m ? m->name : std::string("(null)"); };
        // StdFirst, not StdSecond: the first of duplicate entries wins. 0x80000100 is not taken as
        // extended 0x100.
        EXPECT_EQ(name(db.findMessage(0x100, false)), "StdFirst");
        EXPECT_EQ(name(db.findMessage(0x100, true)), "Ext100");
        EXPECT_EQ(name(db.findMessage(0x101, false)), "(null)");
        EXPECT_EQ(name(db.findMessage(0x80000100, true)), "(null)");
        // same parameter group from another sender and priority
        EXPECT_EQ(name(db.findMessageForFrame(0x0CFEF117, true)), "EEC1");
        EXPECT_EQ(name(db.findMessageForFrame(0x18FEF1FE, true)), "EEC1");
        EXPECT_EQ(name(db.findMessageForFrame(0x18EA55F9, true)), "Request");  // other destination
        EXPECT_EQ(name(db.findMessageForFrame(0x0CFEF217, true)), "(null)");   // not marked J1939
        EXPECT_EQ(name(db.findMessageForFrame(0x18FEF300, true)), "ExactLater");  // exact match first
        // 0x18FEF301 has no exact match, so the PGN 0xFEF3 match, J1939Earlier, is returned.
        EXPECT_EQ(name(db.findMessageForFrame(0x18FEF301, true)), "J1939Earlier");
        EXPECT_EQ(name(db.findMessageForFrame(0x100, false)), "StdFirst");
        EXPECT_EQ(name(db.findMessageForFrame(0x7F1, false)), "(null)");  // standard frames never by PGN
        // Priority and source bits in the argument do not affect the PGN match.
        EXPECT_EQ(name(db.findByPgn(0x0CFEF117)), "EEC1");
        EXPECT_EQ(name(db.findByPgn(0x00FEF1AA)), "EEC1");
        EXPECT_TRUE(db.hasJ1939());
    }
}

// Many messages: the index answers every identifier as the plain scan does, also for keys that
// share table slots, duplicates (first one wins), placeholders and standard numbers above 0x7FF
// that malformed files carry.
TEST(DbcDatabase, IndexAgreesWithScanOnLargeDatabases) {
    // 6000 generated messages. Standard identifiers wrap at 2048, so S5 and S2053 share 5.
    // Extended identifiers step by 0x100 modulo 0x1FFFFF, and every fifth one is flagged J1939.
    DbcDatabase indexed;
    for (uint32_t k = 0; k < 3000; ++k) {
        indexed.messages.push_back(msg(k % 2048, false, "S" + std::to_string(k)));
        indexed.messages.push_back(msg(0x18F00000u + (k << 8) % 0x1FFFFF, true, "E" + std::to_string(k), k % 5 == 0));
    }
    // 0x900 does not fit 11 bits, yet it must still be found as a standard identifier.
    indexed.messages.push_back(msg(0x900, false, "LongStandard"));
    indexed.messages.push_back(msg(0x100, true, "ExtendedLow"));
    DbcMessage placeholder = msg(0x555, false, "Placeholder");
    placeholder.isPlaceholder = true;
    // The placeholder goes to the front with 0x555, the same identifier as S1365, and findMessage
    // is expected to pass over it.
    indexed.messages.insert(indexed.messages.cbegin(), placeholder);
    // The copy is made before rebuildIndex, so it answers by scanning.
    const DbcDatabase scanned = indexed;  // a copy whose lookups scan until indexed
    indexed.rebuildIndex();

    std::vector<std::pair<uint32_t, bool>> probes = {{0x900, false}, {0x900, true}, {0x100, true}, {0x555, false},
                                                     {0x7FF, false}, {0x800, false}, {0x1FFFFFFF, true},
                                                     {0xFFFFFFFF, false}, {0xFFFFFFFF, true}, {0, true}};
    // Each identifier is also probed with its low byte flipped, which reaches PGN matches from
    // other senders as well as absent identifiers.
    for (const DbcMessage& m : scanned.messages) {
        probes.emplace_back(m.id, m.isExtended);
        probes.emplace_back(m.id ^ 0xFF, m.isExtended);  // other senders and absent identifiers
    }
    const auto nameOf = [](const DbcMessage* m) { return m ? m->name : std::string("(none)"); };
    for (const auto& [id, extended] : probes) {
        SCOPED_TRACE(std::to_string(id) + (extended ? " extended" : " standard"));
        // ASSERT stops at the first disagreement, so thousands of probes cannot flood the output.
        ASSERT_EQ(nameOf(indexed.findMessage(id, extended)), nameOf(scanned.findMessage(id, extended)));
        ASSERT_EQ(nameOf(indexed.findMessageForFrame(id, extended)), nameOf(scanned.findMessageForFrame(id, extended)));
        ASSERT_EQ(nameOf(indexed.findByPgn(id)), nameOf(scanned.findByPgn(id)));
    }
    EXPECT_EQ(nameOf(indexed.findMessage(0x555, false)), "S1365");  // the placeholder before it is skipped
    EXPECT_EQ(nameOf(indexed.findMessage(0x900, false)), "LongStandard");
    EXPECT_EQ(nameOf(indexed.findMessage(5, false)), "S5");  // not S2053, which comes later
}

TEST(DbcDatabase, EmptyAndChangedAfterIndexing) {
    DbcDatabase empty;
    // An empty database answers null to every lookup and reports no J1939, before and after
    // indexing.
    EXPECT_EQ(empty.findMessage(1, false), nullptr);
    EXPECT_EQ(empty.findMessageForFrame(0x18FEF100, true), nullptr);
    EXPECT_EQ(empty.findByPgn(0x18FEF100), nullptr);
    EXPECT_FALSE(empty.hasJ1939());
    empty.rebuildIndex();
    EXPECT_FALSE(empty.hasJ1939());

    DbcDatabase db = sample();
    db.rebuildIndex();
    // The message is appended after rebuildIndex, yet lookups must still find it.
    db.messages.push_back(msg(0x222, false, "Added"));  // no rebuild: lookups still see it
    ASSERT_NE(db.findMessage(0x222, false), nullptr);
    EXPECT_EQ(db.findMessage(0x222, false)->name, "Added");

    // a copy answers from its own messages
    db.rebuildIndex();
    // The copy's result must point into its own messages, not the original's.
    const DbcDatabase copy = db;
    EXPECT_EQ(copy.findMessage(0x222, false), &copy.messages.back());
}

// Messages edited in place after the index was built: the next lookup answers from the edit.
TEST(DbcDatabase, LookupsFollowMessagesEditedInPlace) {
    using Edit = std::function<void(DbcDatabase&)>;
    // found is the expected findMessageForFrame result for id and extended after the edit.
    // foundOld is what findMessage(0x100, standard) returns.
    struct Case {
        const char* name;
        Edit edit;
        uint32_t id;
        bool extended;
        const char* found;     // by findMessageForFrame; nullptr: none
        const char* foundOld;  // the first message's old identifier, standard
    };
    // Moving StdFirst to 0x321 leaves StdSecond as the first standard 0x100. Clearing EEC1's flag
    // leaves 0x0CFEF117 unmatched. Adding 1 to every identifier leaves no standard 0x100 at all.
    const Case cases[] = {
        {"identifier", [](DbcDatabase& db) { db.messages[0].id = 0x321; }, 0x321, false, "StdFirst", "StdSecond"},
        {"identifier through a reference", [](DbcDatabase& db) { DbcMessage& m = db.messages.front(); m.id = 0x321; },
         0x321, false, "StdFirst", "StdSecond"},
        {"extended flag", [](DbcDatabase& db) { db.messages[1].isExtended = true; db.messages[1].id = 0x7AB; }, 0x7AB,
         true, "StdSecond", "StdFirst"},
        {"J1939 flag set", [](DbcDatabase& db) { db.messages[5].isJ1939 = true; }, 0x0CFEF2FE, true, "NotJ1939",
         "StdFirst"},
        {"J1939 flag cleared", [](DbcDatabase& db) { db.messages.at(3).isJ1939 = false; }, 0x0CFEF117, true, nullptr,
         "StdFirst"},
        {"message replaced", [](DbcDatabase& db) { db.messages[0] = msg(0x555, false, "Replacement"); }, 0x555, false,
         "Replacement", "StdSecond"},
        {"list replaced, same size",
         [](DbcDatabase& db) {
             db.messages = {msg(1, false, "A"), msg(2, false, "B"), msg(3, false, "C"), msg(4, false, "D"),
                            msg(5, false, "E"), msg(6, false, "F"), msg(7, false, "G"), msg(0x100, false, "H")};
         },
         7, false, "G", "H"},
        {"list replaced by a vector",
         [](DbcDatabase& db) {
             std::vector<DbcMessage> messages(7, msg(9, false, "Nine"));
             messages.push_back(msg(0x100, false, "Hundred"));
             db.messages = std::move(messages);
         },
         9, false, "Nine", "Hundred"},
        {"erased and added back", [](DbcDatabase& db) {
             // Erasing the front makes StdSecond the first standard 0x100, ahead of the appended
             // Last.
             db.messages.erase(db.messages.cbegin());
             db.messages.push_back(msg(0x100, false, "Last"));
         },
         0x100, true, "Ext100", "StdSecond"},
        {"every message visited", [](DbcDatabase& db) { for (DbcMessage& m : db.messages) m.id += 1; }, 0x101, false,
         "StdFirst", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DbcDatabase db = sample();
        db.rebuildIndex();
        c.edit(db);
        // Each case is checked first against the index built before the edit and then after
        // rebuilding it.
        for (int pass = 0; pass < 2; ++pass) {  // before and after the index is rebuilt
            const DbcDatabase& view = db;
            const DbcMessage* m = view.findMessageForFrame(c.id, c.extended);
            EXPECT_EQ(m ? m->name : "none", c.found ? c.found : "none");
            const DbcMessage* old = view.findMessage(0x100, false);
            EXPECT_EQ(old ? old->name : "none", c.foundOld ? c.foundOld : "none");
            db.rebuildIndex();
        }
    }

    // Reading a database does not take its index away from a copy or the original.
    DbcDatabase db = sample();
    db.rebuildIndex();
    const DbcDatabase copy = db;
    // moved is its own copy, so editing it must leave copy and db unchanged.
    DbcDatabase moved = DbcDatabase(copy);
    moved.messages[2].id = 0x200;
    EXPECT_EQ(copy.findMessage(0x100, true)->name, "Ext100");
    EXPECT_EQ(moved.findMessage(0x200, true)->name, "Ext100");
    // After the edit, moved no longer holds extended 0x100.
    EXPECT_EQ(moved.findMessage(0x100, true), nullptr);
    EXPECT_EQ(db.findMessage(0x100, true)->name, "Ext100");
}
