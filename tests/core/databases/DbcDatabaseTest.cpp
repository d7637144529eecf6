#include "core/databases/DbcDatabase.h"
#include "core/databases/J1939Id.h"

#include <gtest/gtest.h>

using Core::Services::DbcDatabase;
using Core::Services::DbcMessage;
using Core::Services::decodeJ1939Id;
using Core::Services::encodeJ1939Id;

namespace {

DbcMessage msg(uint32_t id, bool extended, const std::string& name, bool j1939 = false) {
    DbcMessage m;
    m.id = id;
    m.isExtended = extended;
    m.name = name;
    m.isJ1939 = j1939;
    return m;
}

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
    struct Case { uint32_t id; uint8_t priority; uint32_t pgn; uint8_t source, destination; bool pdu1; };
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
    EXPECT_EQ(encodeJ1939Id(0xFF, 0xFFFFFFFF, 0xFF, 0xFF), 0x1FFFFFFFu);
}

TEST(DbcDatabase, Lookups) {
    DbcDatabase db = sample();
    for (bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "scanned");
        if (indexed) db.rebuildIndex();
        const auto name = [](const DbcMessage* m) { return m ? m->name : std::string("(null)"); };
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
        EXPECT_EQ(name(db.findMessageForFrame(0x18FEF301, true)), "J1939Earlier");
        EXPECT_EQ(name(db.findMessageForFrame(0x100, false)), "StdFirst");
        EXPECT_EQ(name(db.findMessageForFrame(0x7F1, false)), "(null)");  // standard frames never by PGN
        EXPECT_EQ(name(db.findByPgn(0x0CFEF117)), "EEC1");
        EXPECT_EQ(name(db.findByPgn(0x00FEF1AA)), "EEC1");
        EXPECT_TRUE(db.hasJ1939());
    }
}

TEST(DbcDatabase, EmptyAndChangedAfterIndexing) {
    DbcDatabase empty;
    EXPECT_EQ(empty.findMessage(1, false), nullptr);
    EXPECT_EQ(empty.findMessageForFrame(0x18FEF100, true), nullptr);
    EXPECT_EQ(empty.findByPgn(0x18FEF100), nullptr);
    EXPECT_FALSE(empty.hasJ1939());
    empty.rebuildIndex();
    EXPECT_FALSE(empty.hasJ1939());

    DbcDatabase db = sample();
    db.rebuildIndex();
    db.messages.push_back(msg(0x222, false, "Added"));  // no rebuild: lookups still see it
    ASSERT_NE(db.findMessage(0x222, false), nullptr);
    EXPECT_EQ(db.findMessage(0x222, false)->name, "Added");

    // a copy answers from its own messages
    db.rebuildIndex();
    const DbcDatabase copy = db;
    EXPECT_EQ(copy.findMessage(0x222, false), &copy.messages.back());
}
