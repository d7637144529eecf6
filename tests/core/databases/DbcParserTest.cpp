/*
 * Exercises DbcParser on fixture files and on inline DBC text, checking the resulting DbcDatabase
 * field by field: messages, signals, multiplexing, J1939 and CAN FD marks, value tables, comments,
 * attributes and numbers. LogCapture records what the parser logs, so most tests also assert the
 * exact warning, error or debug lines. The last test checks that the same problems are kept in the
 * database's warnings report. Support helpers load a fixture or text and find messages and signals
 * by name, and tests that reuse one parser check that each parse starts from an empty state.
 */
#include "core/databases/DbcParser.h"

#include "support/DbcFixtures.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using Core::Services::DbcDatabase;
using Core::Services::DbcMessage;
using Core::Services::DbcParser;
using Core::Services::DbcSignal;
using TestSupport::LogCapture;
using Level = LogCapture::Level;

using TestSupport::dbcFixture;
using TestSupport::dbcMessage;
using TestSupport::dbcSignal;
using TestSupport::parseDbcFixture;
using TestSupport::parseDbcText;

TEST(DbcParserFixtures, SignalLayoutAndByteOrders) {
    const DbcParser parser = parseDbcFixture("byte_orders.dbc");
    // db refers into the parser, which owns the database, so the parser must outlive every use of
    // db.
    const DbcDatabase& db = parser.database();
    EXPECT_EQ(db.version, "1.0");
    EXPECT_EQ(db.nodes, (std::vector<std::string>{"ECU1", "ECU2", "Gateway"}));
    ASSERT_EQ(db.messages.size(), 3u);
    EXPECT_EQ(db.filePath, dbcFixture("byte_orders.dbc"));

    const DbcMessage& engine = db.messages[0];
    EXPECT_EQ(engine.id, 256u);
    EXPECT_FALSE(engine.isExtended);
    EXPECT_EQ(engine.dlc, 8);
    EXPECT_EQ(engine.transmitter, "ECU1");
    EXPECT_FALSE(engine.isFd);
    EXPECT_TRUE(engine.brs);
    ASSERT_EQ(engine.signals.size(), 5u);

    struct Row { const char* name; uint16_t start, length; bool intel, isSigned; double factor, offset, min, max;
                 const char* unit; const char* receivers; };
    // The minimum and maximum match the raw extremes scaled by factor and offset: for TorqueReq,
    // -32768 × 0.5 − 100 = -16484 and 32767 × 0.5 − 100 = 16283.5; for EngineSpeed, 65535 × 0.25 =
    // 16383.75.
    const Row rows[] = {
        {"EngineSpeed", 0, 16, true, false, 0.25, 0, 0, 16383.75, "rpm", "Gateway"},
        {"CoolantTemp", 16, 8, true, true, 1, -40, -40, 215, "degC", "Gateway,ECU2"},
        {"ThrottlePos", 31, 12, false, false, 0.1, 0, 0, 100, "%", "Gateway"},
        {"TorqueReq", 39, 16, false, true, 0.5, -100, -16484, 16283.5, "Nm", "ECU2"},
        {"Flag", 63, 1, true, false, 1, 0, 0, 1, "", "Vector__XXX"},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const DbcSignal& s = engine.signals[i];
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(s.name, rows[i].name);
        EXPECT_EQ(s.startBit, rows[i].start);
        EXPECT_EQ(s.bitLength, rows[i].length);
        EXPECT_EQ(s.isLittleEndian, rows[i].intel);
        EXPECT_EQ(s.isSigned, rows[i].isSigned);
        EXPECT_DOUBLE_EQ(s.factor, rows[i].factor);
        EXPECT_DOUBLE_EQ(s.offset, rows[i].offset);
        EXPECT_DOUBLE_EQ(s.minimum, rows[i].min);
        EXPECT_DOUBLE_EQ(s.maximum, rows[i].max);
        EXPECT_EQ(s.unit, rows[i].unit);
        EXPECT_EQ(s.receivers, rows[i].receivers);
        EXPECT_EQ(s.multiplexer, "");
        EXPECT_EQ(s.valueType, 0);
    }

    const DbcMessage& body = db.messages[1];
    EXPECT_EQ(body.id, 0x400u);
    EXPECT_TRUE(body.isExtended);
    EXPECT_FALSE(body.isJ1939);  // no J1939 marks in this file
}

// SIG_VALTYPE_ is honoured only when the length fits: NotAFloat is 16 bits, so it stays integer
// (0) with a warning, while the 32-bit big-endian signal still becomes single.
TEST(DbcParserFixtures, FloatValueTypes) {
    LogCapture log;
    const DbcParser parser = parseDbcFixture("floats.dbc");
    const DbcMessage& m = parser.database().messages.at(0);
    EXPECT_EQ(dbcSignal(m, "Single").valueType, 1);
    EXPECT_EQ(dbcSignal(m, "Double").valueType, 2);
    EXPECT_EQ(dbcSignal(m, "NotAFloat").valueType, 0);
    EXPECT_EQ(dbcSignal(m, "BigEndianSingle").valueType, 1);
    EXPECT_TRUE(log.contains(Level::Warning,
        "DbcParser: SIG_VALTYPE_ declares float for NotAFloat but bitLength=16 (expected 32) — keeping as integer"));
    EXPECT_TRUE(log.contains(Level::Debug, "DbcParser: SIG_VALTYPE_ Double = double64"));
}

// The combined mark m2M makes SubSelector a page of Selector and a switch of its own; SubValue
// records SubSelector as its switch, plain pages record none, and a valid file logs no warning.
TEST(DbcParserFixtures, MultiplexerMarksIncludingCombined) {
    LogCapture log;
    const DbcParser parser = parseDbcFixture("multiplexed.dbc");
    const DbcMessage& m = parser.database().messages.at(0);
    ASSERT_EQ(m.signals.size(), 6u);
    const std::pair<const char*, const char*> marks[] = {
        {"Selector", "M"}, {"PageA", "m0"}, {"PageB", "m1"}, {"SubSelector", "m2M"}, {"SubValue", "m3"}, {"Always", ""}};
    // The signal Always carries no mark, so its expected multiplexer text is empty.
    for (const auto& [name, mark] : marks) EXPECT_EQ(dbcSignal(m, name).multiplexer, mark) << name;
    EXPECT_EQ(dbcSignal(m, "SubSelector").bitLength, 4);
    EXPECT_EQ(dbcSignal(m, "SubValue").multiplexorSwitch, "SubSelector");
    EXPECT_TRUE(dbcSignal(m, "PageA").multiplexorSwitch.empty());
    EXPECT_TRUE(log.texts(Level::Warning).empty());
}

TEST(DbcParserFixtures, J1939MarksAndFrameFormats) {
    const DbcParser parser = parseDbcFixture("j1939.dbc");
    const DbcDatabase& db = parser.database();
    EXPECT_EQ(db.attributes.at("ProtocolType"), "J1939");

    const DbcMessage& eec1 = dbcMessage(db, "EEC1");
    EXPECT_EQ(eec1.id, 0x18FEF100u);
    EXPECT_TRUE(eec1.isExtended);
    EXPECT_TRUE(eec1.isJ1939);
    EXPECT_TRUE(dbcMessage(db, "RequestPG").isJ1939);

    const DbcMessage& fd = dbcMessage(db, "FdOverride");  // its own frame format line (14) wins
    EXPECT_TRUE(fd.hasFrameFormat);
    EXPECT_TRUE(fd.isFd);
    EXPECT_FALSE(fd.isJ1939);

    const DbcMessage& standard = dbcMessage(db, "StandardMsg");  // format 3 on an 11-bit message
    EXPECT_TRUE(standard.hasFrameFormat);
    EXPECT_FALSE(standard.isJ1939);
    // The database as a whole reports J1939 although FdOverride and StandardMsg are not J1939
    // messages.
    EXPECT_TRUE(db.hasJ1939());

    // other priority and source address, same parameter group
    EXPECT_EQ(db.findMessageForFrame(0x0CFEF117, true), &eec1);
    EXPECT_EQ(db.findMessageForFrame(0x18EA55F9, true), &dbcMessage(db, "RequestPG"));
}

TEST(DbcParserFixtures, J1939ByFrameFormatDefaultAlone) {
    // Only the database-wide default frame format marks messages here: 2566844672 has bit 31 set,
    // so it is the extended id 0x18FEF100 and counts as J1939, while the 11-bit id 100 does not.
    const DbcDatabase db = parseDbcText(
        "BO_ 2566844672 EEC1: 8 Engine\n SG_ S : 0|8@1+ (1,0) [0|255] \"\" X\n\n"
        "BO_ 100 Std: 8 Engine\n\n"
        "BA_DEF_DEF_  \"VFrameFormat\"  \"J1939PG\";\n");
    EXPECT_TRUE(db.messages.at(0).isJ1939);
    EXPECT_FALSE(db.messages.at(1).isJ1939);
}

// A 64-byte FD frame places its last signal at bit 504 = 63 × 8, in the last of its bytes; an
// extended FD message can lack the bit-rate switch, and a classic frame format still sets
// hasFrameFormat.
TEST(DbcParserFixtures, CanFdFrameFormatAndBitRateSwitch) {
    const DbcParser parser = parseDbcFixture("canfd.dbc");
    const DbcDatabase& db = parser.database();
    const DbcMessage& fd = dbcMessage(db, "FdFrame");
    EXPECT_EQ(fd.dlc, 64);
    EXPECT_TRUE(fd.isFd);
    EXPECT_TRUE(fd.brs);
    const DbcMessage& ext = dbcMessage(db, "FdExtended");
    EXPECT_TRUE(ext.isExtended);
    EXPECT_EQ(ext.id, 0x601u);
    EXPECT_TRUE(ext.isFd);
    EXPECT_FALSE(ext.brs);
    EXPECT_FALSE(ext.isJ1939);
    const DbcMessage& classic = dbcMessage(db, "ClassicFrame");
    EXPECT_TRUE(classic.hasFrameFormat);
    EXPECT_FALSE(classic.isFd);
    EXPECT_EQ(dbcSignal(fd, "Last").startBit, 504);
}

TEST(DbcParserFixtures, ValueTablesAndDescriptions) {
    LogCapture log;
    const DbcParser parser = parseDbcFixture("value_tables.dbc");
    const DbcDatabase& db = parser.database();
    ASSERT_EQ(db.valueTables.size(), 2u);  // the empty table is not stored
    ASSERT_EQ(db.valueTables.at("GearTable").size(), 2u);  // the later table of the name replaced the first
    EXPECT_EQ(db.valueTables.at("GearTable")[1].description, "R");
    EXPECT_EQ(db.valueTables.at("SignedTable")[0].value, -1);

    const DbcMessage& m = db.messages.at(0);
    const auto& gear = dbcSignal(m, "Gear").valueDescriptions;
    ASSERT_EQ(gear.size(), 5u);  // a repeated raw value stays
    EXPECT_EQ(gear[4].value, 3);
    EXPECT_EQ(gear[4].description, "DriveAgain");
    EXPECT_EQ(dbcSignal(m, "Mode").valueDescriptions.at(0).value, -1);
    // a hexadecimal number is read as such
    ASSERT_EQ(dbcSignal(m, "Scaled").valueDescriptions.size(), 3u);
    // The third Scaled entry is written in hexadecimal and reads as 16, that is 0x10.
    EXPECT_EQ(dbcSignal(m, "Scaled").valueDescriptions[2].value, 16);
    EXPECT_TRUE(log.contains(Level::Warning, "DbcParser: VAL_ referenced unknown signal Missing"));
    EXPECT_TRUE(log.contains(Level::Debug, "DbcParser: VAL_ for Gear (5 entries)"));
}

// A signal comment keeps its line breaks and inner indentation, and semicolons inside the text do
// not end it; the debug log quotes the general and message comments and gives the message id in
// hex.
TEST(DbcParserFixtures, CommentsOverSeveralLines) {
    LogCapture log;
    const DbcParser parser = parseDbcFixture("comments.dbc");
    const DbcMessage& m = parser.database().messages.at(0);
    EXPECT_EQ(m.comment, "Message comment");
    EXPECT_EQ(dbcSignal(m, "Documented").comment, "First line\n  second line\nthird line");
    EXPECT_EQ(dbcSignal(m, "Plain").comment, "Semicolons; inside and a quote-semicolon only at the end");
    EXPECT_TRUE(log.contains(Level::Debug, "DbcParser: General comment: \"A general comment about the whole database\""));
    EXPECT_TRUE(log.contains(Level::Debug, "DbcParser: Comment for message 0x700: \"Message comment\""));
}

// GenSigStartValue lands on the signal as startValue, not in the database attributes, while
// GenMsgCycleTime keeps everything after its name, object keyword and message id included, as its
// value.
TEST(DbcParserFixtures, StartValuesAndAttributes) {
    const DbcParser parser = parseDbcFixture("start_values.dbc");
    const DbcDatabase& db = parser.database();
    const DbcSignal& standard = dbcSignal(dbcMessage(db, "WithStart"), "Level");
    EXPECT_TRUE(standard.hasStartValue);
    EXPECT_DOUBLE_EQ(standard.startValue, 20.0);
    EXPECT_FALSE(dbcSignal(dbcMessage(db, "WithStart"), "Mode").hasStartValue);
    // same number, extended flag told apart
    const DbcSignal& extended = dbcSignal(dbcMessage(db, "WithStartExt"), "Level");
    EXPECT_DOUBLE_EQ(extended.startValue, -35.0);

    EXPECT_EQ(db.attributes.at("BusType"), "CAN FD");
    EXPECT_EQ(db.attributes.at("GenMsgCycleTime"), "BO_ 1793 100");
    EXPECT_EQ(db.attributes.count("GenSigStartValue"), 0u);
}

// The version text keeps its inner blank, and the namespace block's keywords become neither nodes
// nor messages.
TEST(DbcParserFixtures, NamespaceBlockAndNodes) {
    const DbcParser parser = parseDbcFixture("ns_nodes.dbc");
    const DbcDatabase& db = parser.database();
    EXPECT_EQ(db.version, "build 42");
    EXPECT_EQ(db.nodes, (std::vector<std::string>{"One", "Two", "Three"}));
    ASSERT_EQ(db.messages.size(), 1u);
    EXPECT_EQ(db.messages[0].signals.size(), 1u);
}

// A namespace block whose keywords are not indented and that runs into the next statements
// without a blank line: the first line that holds more than keywords ends it.
TEST(DbcParserContent, NamespaceBlockWithoutBlankLine) {
    {
        LogCapture log;
        // Here the block ends at BU_: A B, so both nodes and the message come through, and nothing
        // is warned about.
        const DbcDatabase db = parseDbcText("NS_ :\nNS_DESC_\nCM_\nBS_:\nBU_: A B\nBO_ 1 M: 8 A\n"
                                            " SG_ S : 0|8@1+ (1,0) [0|1] \"\" B\n");
        EXPECT_EQ(db.nodes, (std::vector<std::string>{"A", "B"}));
        ASSERT_EQ(db.messages.size(), 1u);
        EXPECT_EQ(db.messages[0].signals.size(), 1u);
        EXPECT_TRUE(log.texts(Level::Warning).empty());
    }
    {
        // Two keywords on one indented line stay in the block, and the VAL_TABLE_ line with its
        // list ends it.
        const DbcDatabase db = parseDbcText("NS_ :\n\tNS_DESC_ CM_\nVAL_TABLE_ T 1 \"a\" ;\nBO_ 1 M: 8 A\n");
        EXPECT_EQ(db.valueTables.count("T"), 1u);
        EXPECT_EQ(db.messages.size(), 1u);
    }
    // A real file reshaped so: every blank line of it removed.
    std::ifstream in(dbcFixture("value_tables.dbc"));
    std::string text, line;
    // Without its blank lines the fixture's namespace block runs straight into the statements
    // after it, yet the result must match the fixture read normally: three nodes, two tables and
    // three signals.
    while (std::getline(in, line)) {
        if (!line.empty()) text += line + "\n";
    }
    const DbcDatabase db = parseDbcText(text);
    EXPECT_EQ(db.nodes, (std::vector<std::string>{"ECU1", "ECU2", "Gateway"}));
    EXPECT_EQ(db.valueTables.size(), 2u);
    ASSERT_EQ(db.messages.size(), 1u);
    EXPECT_EQ(db.messages[0].signals.size(), 3u);
}

// The database taken from the parser keeps its lookup index: lookups and decode steps work
// without rebuilding it.
TEST(DbcParserContent, TakenDatabaseKeepsItsIndex) {
    DbcParser parser;
    parser.parseContent("BO_ 256 A: 8 N\n SG_ S : 0|8@1+ (1,0) [0|255] \"\" N\n\n"
                        "BO_ 2566844672 B: 8 N\n SG_ T : 8|8@1+ (2,0) [0|510] \"\" N\n");
    // 2566844672 is the extended id 0x18FEF100 with bit 31 set; after takeDatabase the parser
    // holds an empty database.
    const DbcDatabase db = parser.takeDatabase();
    EXPECT_TRUE(parser.database().messages.empty());
    ASSERT_EQ(db.messages.size(), 2u);
    const DbcMessage* a = db.findMessage(256, false);
    const DbcMessage* b = db.findMessage(0x18FEF100, true);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->name, "A");
    EXPECT_EQ(b->name, "B");
    size_t count = 0;
    // decodeSteps finds B through the index that moved with the database, and count comes back as
    // 1 for B's single signal.
    EXPECT_NE(db.decodeSteps(*b, count), nullptr) << "the index came along";
    EXPECT_EQ(count, 1u);
}

// errors.dbc mixes lines the parser recovers from with lines it drops; the exact warning and error
// lists pin their line numbers, and the debug lines show that the good message was still read.
TEST(DbcParserFixtures, UnusableLinesAreReportedAndSkipped) {
    LogCapture log;
    DbcParser parser;
    ASSERT_TRUE(parser.parseFile(dbcFixture("errors.dbc")));
    const DbcDatabase& db = parser.database();
    ASSERT_EQ(db.messages.size(), 1u);
    const DbcMessage& good = db.messages[0];
    // The line with an unreadable factor is lost; a name touching the colon and a signal line in
    // the first column are signals as other tools read them.
    std::vector<std::string> names;
    for (const DbcSignal& s : good.signals) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Fine", "NoSpace", "AfterBad", "Unindented", "Orphan"}));
    EXPECT_EQ(good.transmitters, (std::vector<std::string>{"ECU1", "ECU2"}));

    // The signal line after a message line that cannot be read belongs to no message.
    const std::vector<std::string> warnings = log.texts(Level::Warning);
    const std::vector<std::string> expectedWarnings = {
        "DbcParser: Failed to parse message line 26: BO_ 289 NoTransmitter: 8",
        "DbcParser: Signal line without parent message at line 27",
    };
    EXPECT_EQ(warnings, expectedWarnings);
    const std::vector<std::string> errors = log.texts(Level::Error);
    const std::vector<std::string> expectedErrors = {
        "DbcParser: Parse error at line 18: invalid stod argument",
        "DbcParser: Parse error at line 24: stoul argument out of range",
    };
    EXPECT_EQ(errors, expectedErrors);
    // lastError holds the later of the two errors, without the DbcParser prefix that the log adds.
    EXPECT_EQ(parser.lastError(), "Parse error at line 24: stoul argument out of range");
    EXPECT_TRUE(log.contains(Level::Debug, "DbcParser: SIG_VALTYPE_ Fine = integer"));
    EXPECT_TRUE(log.contains(Level::Debug, "DbcParser: Message BO_ 0x120 Good DLC=8"));
    EXPECT_TRUE(log.contains(Level::Debug, "DbcParser:   Signal SG_ Fine [0|8@Intel]"));
}

// The fixture's Windows code page text must come out as UTF-8 in units, comments and value
// descriptions alike.
TEST(DbcParserFixtures, WindowsCodePageTextBecomesUtf8) {
    const DbcParser parser = parseDbcFixture("cp1252_units.dbc");
    const DbcMessage& m = parser.database().messages.at(0);
    EXPECT_EQ(dbcSignal(m, "Temperature").unit, "\u00b0C");
    EXPECT_EQ(dbcSignal(m, "Temperature").comment, "Au\u00dfentemperatur");
    EXPECT_EQ(dbcSignal(m, "Price").unit, "\u20ac");
    ASSERT_EQ(dbcSignal(m, "Price").valueDescriptions.size(), 2u);
    EXPECT_EQ(dbcSignal(m, "Price").valueDescriptions[1].description, "m\u00e4\u00dfig");
}

// The byte order mark is skipped and the CR LF endings are stripped, also inside the multi-line
// comment, which keeps a plain line feed between its lines.
TEST(DbcParserFixtures, Utf8WithByteOrderMarkAndCrLf) {
    const DbcParser parser = parseDbcFixture("utf8_bom_crlf.dbc");
    const DbcDatabase& db = parser.database();
    EXPECT_EQ(db.version, "1.0");  // the mark does not hide the first statement
    const DbcMessage& m = db.messages.at(0);
    EXPECT_EQ(dbcSignal(m, "Temperature").unit, "\u00b0C");
    EXPECT_EQ(dbcSignal(m, "Torque").unit, "N\u00b7m");
    EXPECT_EQ(dbcSignal(m, "Torque").receivers, "ECU2");
    EXPECT_EQ(m.comment, "Zeile eins\nZeile zwei");
}

TEST(DbcParserContent, LineRules) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::pair<std::string, size_t>> messages;  // name, number of signals
    };
    const Case cases[] = {
        {"namespace block ends at the first statement, without an empty line",
         "NS_ :\n\tCM_\nBO_ 1 A: 8 X\n SG_ S : 0|8@1+ (1,0) [0|1] \"\" X\n", {{"A", 1}}},
        {"namespace line without colon is no block", "NS_\nBO_ 1 A: 8 X\n", {{"A", 0}}},
        {"a signal line in the first column is a signal line",
         "BO_ 1 A: 8 X\n SG_ S1 : 0|8@1+ (1,0) [0|1] \"\" X\nSG_ S2 : 8|8@1+ (1,0) [0|1] \"\" X\n"
         " SG_ S3 : 16|8@1+ (1,0) [0|1] \"\" X\n",
         {{"A", 3}}},
        {"blank and remark lines between signal lines",
         "BO_ 1 A: 8 X\n SG_ S1 : 0|8@1+ (1,0) [0|1] \"\" X\n\n  \t\n# remark\n   // remark\n"
         " SG_ S2 : 8|8@1+ (1,0) [0|1] \"\" X\n",
         {{"A", 2}}},
        {"message line without transmitter: its signals belong to no message",
         "BO_ 1 A: 8 X\n SG_ S1 : 0|8@1+ (1,0) [0|1] \"\" X\nBO_ 2 B: 8\n SG_ S2 : 8|8@1+ (1,0) [0|1] \"\" X\n",
         {{"A", 1}}},
        {"message number out of range: its signals belong to no message",
         "BO_ 1 A: 8 X\n SG_ S1 : 0|8@1+ (1,0) [0|1] \"\" X\nBO_ 4294967296 B: 8 X\n SG_ S2 : 8|8@1+ (1,0) [0|1] \"\" X\n",
         {{"A", 1}}},
        {"message line without transmitter after an empty line",
         "BO_ 1 A: 8 X\n\nBO_ 2 B: 8\n SG_ S2 : 8|8@1+ (1,0) [0|1] \"\" X\n", {{"A", 0}}},
        {"signal lines after another statement belong to no message",
         "BO_ 1 A: 8 X\nBS_:\n SG_ S1 : 0|8@1+ (1,0) [0|1] \"\" X\n", {{"A", 0}}},
        {"colon inside a message name", "BO_ 5 A:B: 8 X\n", {{"A:B", 0}}},
        {"signal line with tab indent and odd spacing",
         "BO_ 1 A : 8 X\n\tSG_ S :0|8@1+(1 , 0)[0 | 1]\"u\"\n", {{"A", 1}}},
        {"comment lines keep the message open",
         "BO_ 1 A: 8 X\nCM_ \"x\";\nBA_ \"a\" 1;\n SG_ S : 0|8@1+ (1,0) [0|1] \"\" X\n", {{"A", 1}}},
        {"a value line ends the message",
         "BO_ 1 A: 8 X\nVAL_ 1 S 0 \"a\";\n SG_ S : 0|8@1+ (1,0) [0|1] \"\" X\n", {{"A", 0}}},
        {"carriage return inside a line", "BO_ 1 A: 8 X\r\r\n SG_ S : 0|8@1+ (1,0) [0|1] \"\" X\n", {{"A", 1}}},
    };
    // Each case lists the expected messages in order with their signal counts; when a message line
    // fails to read, its signals have no parent and are lost with it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DbcDatabase db = parseDbcText(c.text);
        ASSERT_EQ(db.messages.size(), c.messages.size());
        for (size_t i = 0; i < c.messages.size(); ++i) {
            EXPECT_EQ(db.messages[i].name, c.messages[i].first);
            EXPECT_EQ(db.messages[i].signals.size(), c.messages[i].second);
        }
    }
}

TEST(DbcParserContent, NumbersAndIdentifiers) {
    LogCapture log;
    const DbcDatabase db = parseDbcText(
        "BO_ 2566844926 Ext: 8 X\n"
        " SG_ Big : 65537|65600@1+ (1e3,-2.5E-1) [-1|+1] \"\" X\n"
        " SG_ Hex : 0|8@1+ (0x10,0) [0|1] \"\" X\n"
        "\nBO_ 99999999999 Overflow: 8 X\n");
    ASSERT_EQ(db.messages.size(), 1u);
    // 2566844926 − 2^31 = 419361278 = 0x18FEF1FE: bit 31 marks the id as extended and is cleared
    // from the stored id.
    EXPECT_EQ(db.messages[0].id, 0x18FEF1FEu);
    EXPECT_TRUE(db.messages[0].isExtended);
    const DbcSignal& big = db.messages[0].signals.at(0);
    // Both numbers keep their low 16 bits: 65537 − 65536 = 1 and 65600 − 65536 = 64.
    EXPECT_EQ(big.startBit, 1);   // low 16 bits
    EXPECT_EQ(big.bitLength, 64);
    // 1e3 and -2.5E-1 use exponents, and the maximum +1 carries a leading plus.
    EXPECT_DOUBLE_EQ(big.factor, 1000.0);
    EXPECT_DOUBLE_EQ(big.offset, -0.25);
    EXPECT_DOUBLE_EQ(big.maximum, 1.0);
    EXPECT_DOUBLE_EQ(db.messages[0].signals.at(1).factor, 16.0);
    EXPECT_TRUE(log.contains(Level::Error, "DbcParser: Parse error at line 5: stoul argument out of range"));
}

TEST(DbcParserContent, OnlyAnEmptyVersion) {
    LogCapture log;
    DbcParser parser;
    // parseContent still succeeds without any message; that case is only a warning.
    EXPECT_TRUE(parser.parseContent("VERSION \"\""));
    EXPECT_EQ(parser.database().version, "");
    EXPECT_TRUE(parser.database().messages.empty());
    EXPECT_TRUE(log.contains(Level::Warning, "DbcParser: No messages found in DBC content"));
}

// Where a comment statement ends: at a quote that only blanks separate from a semicolon; one that
// lacks either ends where the next statement begins, with a warning, and keeps its text.
TEST(DbcParserContent, CommentEnds) {
    const std::string before = "BO_ 1 A: 8 X\n SG_ S : 0|8@1+ (1,0) [0|1] \"\" X\n\n";
    const std::string after = "BO_ 2 B: 8 X\n SG_ T : 0|8@1+ (1,0) [0|1] \"\" X\n\nVAL_TABLE_ V 0 \"Zero\" ;\n";
    struct Case {
        const char* what;
        std::string comment;
        const char* text;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"blank before the semicolon", "CM_ SG_ 1 S \"km/h\" ;\n", "km/h", {}},
        {"tab and blanks before the semicolon", "CM_ SG_ 1 S \"km/h\"\t  ;\n", "km/h", {}},
        {"over lines, blanks before the semicolon", "CM_ SG_ 1 S \"open\n still open\" ;\n", "open\n still open", {}},
        {"the semicolon on the next line", "CM_ SG_ 1 S \"text\"\n ;\n", "text", {}},
        {"a quote inside the text", "CM_ SG_ 1 S \"say \"hi\" now\";\n", "say \"hi\" now", {}},
        {"prose lines that open with words", "CM_ SG_ 1 S \"first\nVERSION two\nFILTER three\";\n",
         "first\nVERSION two\nFILTER three", {}},
        {"semicolon missing", "CM_ SG_ 1 S \"no semicolon\"\n",
         "no semicolon", {"DbcParser: Comment at line 4 has no closing quote and semicolon; read up to line 4"}},
        {"quote never closed", "CM_ SG_ 1 S \"never closed;\n second line  \n\n",
         "never closed;\n second line", {"DbcParser: Comment at line 4 has no closing quote and semicolon; read up to line 6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        const DbcDatabase db = parseDbcText(before + c.comment + after);
        ASSERT_EQ(db.messages.size(), 2u);
        EXPECT_EQ(db.messages[0].signals.at(0).comment, c.text);
        EXPECT_EQ(db.messages[1].signals.size(), 1u);
        EXPECT_EQ(db.valueTables.count("V"), 1u);
        EXPECT_EQ(log.texts(Level::Warning), c.warnings);
    }

    // A number out of range in a broken comment is that comment's parse error; the statement that
    // ended it is read.
    {
        LogCapture log;
        const DbcDatabase db = parseDbcText(before + "CM_ SG_ 99999999999 S \"broken\n" + after + "CM_ BO_ 4294967296 \"x");
        EXPECT_EQ(db.messages.size(), 2u);
        EXPECT_EQ(log.texts(Level::Error),
                  (std::vector<std::string>{"DbcParser: Parse error at line 4: stoul argument out of range",
                                            "DbcParser: Parse error at line 9: stoul argument out of range"}));
    }

    // A broken comment at the very end keeps its text too.
    LogCapture log;
    const DbcDatabase db = parseDbcText(before + "CM_ SG_ 1 S \"to the end\nof the file");
    EXPECT_EQ(db.messages.at(0).signals.at(0).comment, "to the end\nof the file");
    EXPECT_EQ(log.texts(Level::Warning),
              (std::vector<std::string>{"DbcParser: Comment at line 4 has no closing quote and semicolon; read up to line 5"}));
}

// Decimal and hexadecimal values; an entry that cannot be read is passed over with a warning
// that names the line, and the entries after it are kept.
TEST(DbcParserContent, ValueLists) {
    struct Case { const char* list; std::vector<std::pair<int64_t, std::string>> expected; bool warns; };
    // A value without its text, such as the trailing 2 in the first case, is skipped with a
    // warning; 9223372036854775808 and 0x8000000000000000 exceed INT64_MAX and are skipped, while
    // the limits themselves are kept.
    const Case cases[] = {
        {"0 \"a\" 1 \"b\" 2 ;", {{0, "a"}, {1, "b"}}, true},
        {"-5 \"minus\" +7 \"plus\";", {{-5, "minus"}, {7, "plus"}}, false},
        {"word 1 \"x\";", {{1, "x"}}, true},
        {"1 \"unterminated", {}, true},
        {"- \"lone sign\" 3 \"three\"", {{3, "three"}}, true},
        {"9223372036854775807 \"max\" -9223372036854775808 \"min\" 9223372036854775808 \"over\" 4 \"four\"",
         {{INT64_MAX, "max"}, {INT64_MIN, "min"}, {4, "four"}}, true},
        {"1 \"\" 2 \"two words\";", {{1, ""}, {2, "two words"}}, false},
        {"0x0 \"Off\" 0x1 \"On\" 0XfF \"All\" -0x10 \"Minus\" ;", {{0, "Off"}, {1, "On"}, {255, "All"}, {-16, "Minus"}},
         false},
        {"0 \"a\" 0xZZ \"bad\" 2 \"c\";", {{0, "a"}, {2, "c"}}, true},
        {"0x7FFFFFFFFFFFFFFF \"top\" 0x8000000000000000 \"over\" 1x \"junk\" 5 \"five\"",
         {{INT64_MAX, "top"}, {5, "five"}}, true},
        {";", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        LogCapture log;
        const std::string line = std::string("VAL_TABLE_ T ") + c.list;
        const DbcDatabase db = parseDbcText("BO_ 1 A: 8 X\n\n" + line + "\n");
        std::vector<std::pair<int64_t, std::string>> got;
        if (db.valueTables.count("T")) {
            for (const auto& d : db.valueTables.at("T")) got.emplace_back(d.value, d.description);
        }
        EXPECT_EQ(got, c.expected);
        const std::vector<std::string> warnings = log.texts(Level::Warning);
        if (c.warns) {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find("that cannot be read at line 3: " + line), std::string::npos) << warnings[0];
        } else {
            EXPECT_TRUE(warnings.empty());
        }
    }
    // The same reading for the value descriptions of a signal.
    const DbcDatabase db = parseDbcText("BO_ 100 M: 8 X\n SG_ Sig : 0|8@1+ (1,0) [0|1] \"\" X\n\n"
                                        "VAL_ 100 Sig 0x0 \"Off\" 0x1 \"On\";\n");
    const auto& descriptions = dbcSignal(db.messages.at(0), "Sig").valueDescriptions;
    ASSERT_EQ(descriptions.size(), 2u);
    EXPECT_EQ(descriptions[1].value, 1);
    EXPECT_EQ(descriptions[1].description, "On");
}

// Signals often share a list word for word, on consecutive lines or far apart; each still gets
// the entries its own line gives, and each line's skipped entries are reported, however the lines
// before it read.
TEST(DbcParserContent, RepeatedValueListsKeepTheirOwnEntries) {
    LogCapture log;
    const DbcDatabase db = parseDbcText(
        "BO_ 1 M: 8 X\n SG_ A : 0|8@1+ (1,0) [0|1] \"\" X\n SG_ B : 8|8@1+ (1,0) [0|1] \"\" X\n"
        " SG_ C : 16|8@1+ (1,0) [0|1] \"\" X\n SG_ D : 24|8@1+ (1,0) [0|1] \"\" X\n\n"
        "VAL_ 1 A 0 \"Off\" 1 \"On\" ;\n"
        "VAL_ 1 Missing 0 \"Off\" 1 \"On\" ;\n"
        // A replaced by a list that skips an entry: B, with A's first text, must not get A's new entries.
        "VAL_ 1 A 5 \"Five\" bad ;\n"
        "VAL_ 1 B 0 \"Off\" 1 \"On\" ;\n"
        "VAL_ 1 C 0 \"Off\" 1 \"On\" ;\n"
        "VAL_ 1 D 7 \"Seven\" bad ;\n"
        "VAL_ 1 C 7 \"Seven\" bad ;\n"
        // C no longer holds what its earlier list gave it.
        "VAL_ 1 D 0 \"Off\" 1 \"On\" ;\n");
    const auto entries = [&](const char* name) {
        std::vector<std::pair<int64_t, std::string>> got;
        for (const auto& d : dbcSignal(db.messages.at(0), name).valueDescriptions) got.emplace_back(d.value, d.description);
        return got;
    };
    const std::vector<std::pair<int64_t, std::string>> offOn = {{0, "Off"}, {1, "On"}};
    // Each later VAL_ for a signal replaces its list: A keeps only Five and C only Seven, while B
    // and D keep their own Off and On.
    EXPECT_EQ(entries("A"), (std::vector<std::pair<int64_t, std::string>>{{5, "Five"}}));
    EXPECT_EQ(entries("B"), offOn);
    EXPECT_EQ(entries("C"), (std::vector<std::pair<int64_t, std::string>>{{7, "Seven"}}));
    EXPECT_EQ(entries("D"), offOn);
    const std::vector<std::string> warnings = log.texts(Level::Warning);
    ASSERT_EQ(warnings.size(), 4u);
    EXPECT_NE(warnings[0].find("VAL_ referenced unknown signal Missing"), std::string::npos) << warnings[0];
    for (const int line : {9, 12, 13}) {
        EXPECT_TRUE(log.containsFragment("DbcParser: Skipped 1 value description that cannot be read at line " +
                                         std::to_string(line) + ": "))
            << line;
    }
}

TEST(DbcParserContent, CarriageReturnInsideALineWhereverItStands) {
    // A carriage return inside a line ends the signal's receivers, a value list and an attribute
    // value, whether the file's lines end in line feeds or carriage return and line feed, and
    // whether lines without one come before it or not.
    const std::vector<std::string> lines = {
        "BO_ 1 A: 8 X",
        " SG_ S : 0|8@1+ (1,0) [0|1] \"\" Rx1\rRx2",
        "",
        "VAL_TABLE_ T 1 \"One\"\r 2 \"Two\" ;",
        "VAL_ 1 S 1 \"On\"\r 2 \"Two\" ;",
        "BA_ \"Attr\" 7;\rx",
    };
    struct Case { const char* name; const char* lineEnd; int linesBefore; };
    const Case cases[] = {
        {"line feeds", "\n", 0},
        {"carriage returns and line feeds", "\r\n", 0},
        {"line feeds after plain lines", "\n", 50},
        {"carriage returns and line feeds after plain lines", "\r\n", 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (int i = 0; i < c.linesBefore; ++i) text += "BU_: N" + std::to_string(i) + c.lineEnd;
        for (const std::string& line : lines) text += line + c.lineEnd;
        const DbcDatabase db = parseDbcText(text);
        ASSERT_EQ(db.messages.size(), 1u);
        // Rx1\rRx2 leaves only Rx1 as receivers, each value list keeps only the entry before its
        // carriage return, and the attribute keeps 7.
        const DbcSignal& s = dbcSignal(db.messages[0], "S");
        EXPECT_EQ(s.receivers, "Rx1");
        ASSERT_EQ(s.valueDescriptions.size(), 1u);
        EXPECT_EQ(s.valueDescriptions[0].description, "On");
        ASSERT_EQ(db.valueTables.count("T"), 1u);
        EXPECT_EQ(db.valueTables.at("T").size(), 1u);
        ASSERT_EQ(db.attributes.count("Attr"), 1u);
        EXPECT_EQ(db.attributes.at("Attr"), "7");
    }
}

TEST(DbcParserContent, StatementsFindTheSignalTheyName) {
    // Names of one length that share their first and last eight characters, and a name given
    // twice: each statement reaches the signal it names (a start value every signal of the
    // name, the others the first), never a neighbour that merely looks alike.
    const DbcDatabase db = parseDbcText(
        "BO_ 2566914048 M: 8 X\n"
        " SG_ Signal_AAAA_Value_End : 0|8@1+ (1,0) [0|1] \"\" X\n"
        " SG_ Signal_AAAB_Value_End : 8|8@1+ (1,0) [0|1] \"\" X\n"
        " SG_ Twice : 16|8@1+ (1,0) [0|1] \"\" X\n"
        " SG_ Twice : 24|8@1+ (1,0) [0|1] \"\" X\n"
        " SG_ F : 32|32@1+ (1,0) [0|1] \"\" X\n"
        "\n"
        "CM_ SG_ 2566914048 Signal_AAAB_Value_End \"second\";\n"
        "CM_ SG_ 2566914048 Twice \"twice\";\n"
        "BA_ \"GenSigStartValue\" SG_ 2566914048 Signal_AAAB_Value_End 5;\n"
        "BA_ \"GenSigStartValue\" SG_ 2566914048 Twice 6;\n"
        "VAL_ 2566914048 Signal_AAAB_Value_End 1 \"On\" ;\n"
        "VAL_ 2566914048 Twice 2 \"Two\" ;\n"
        "SIG_VALTYPE_ 2566914048 F : 1;\n");
    ASSERT_EQ(db.messages.size(), 1u);
    const auto& signals = db.messages[0].signals;
    ASSERT_EQ(signals.size(), 5u);
    struct Expected { const char* comment; bool hasStart; double start; size_t values; };
    // In signal order: Signal_AAAA gets nothing, Signal_AAAB the comment, start value 5 and one
    // value, the first Twice the comment, 6 and one value, the second Twice only the start value
    // 6, and F none of these but valueType 1.
    const Expected expected[] = {
        {"", false, 0, 0}, {"second", true, 5, 1}, {"twice", true, 6, 1}, {"", true, 6, 0}, {"", false, 0, 0}};
    for (size_t i = 0; i < signals.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(signals[i].comment, expected[i].comment);
        EXPECT_EQ(signals[i].hasStartValue, expected[i].hasStart);
        EXPECT_EQ(signals[i].startValue, expected[i].start);
        EXPECT_EQ(signals[i].valueDescriptions.size(), expected[i].values);
    }
    EXPECT_EQ(signals[4].valueType, 1);
}

TEST(DbcParserContent, GenericAttributeValues) {
    const DbcDatabase db = parseDbcText(
        "BA_ \"Quoted\" \"a;b\" ;\n"
        "BA_ \"Number\" 42;\n"
        "BA_ \"Repeated\" 1;\nBA_ \"Repeated\" 2;\n"
        "BA_ \"NoSemicolon\" 1\n"
        "BA_ \"\" 3;\n");
    // The quoted value loses its quotes while its inner semicolon stays; a repeated name keeps the
    // last value, and a line without a semicolon or with an empty name stores nothing, which
    // leaves three entries.
    EXPECT_EQ(db.attributes.at("Quoted"), "a;b");
    EXPECT_EQ(db.attributes.at("Number"), "42");
    EXPECT_EQ(db.attributes.at("Repeated"), "2");
    EXPECT_EQ(db.attributes.count("NoSemicolon"), 0u);
    EXPECT_EQ(db.attributes.size(), 3u);

    // A carriage return inside a line ends the value text only where no semicolon follows it:
    // the value runs to the carriage return when blanks from there lead to a semicolon, else to
    // the last semicolon before it. Both the common one-pass form and a line that names the
    // keyword twice (read by search) must agree.
    struct Case { const char* line; const char* name; const char* value; };
    // Traced: in 7;\rx no semicolon follows the carriage return, so the value ends at the
    // semicolon before it, giving 7; in 5; \r\t; only blanks lead to a semicolon, so the value
    // runs to the carriage return, giving 5;.
    const Case cases[] = {
        {"BA_ \"CrThenSemicolon\" \"v\";\r;", "CrThenSemicolon", "\"v\";"},
        {"BA_ \"CrBlankSemicolon\" 5; \r\t;", "CrBlankSemicolon", "5;"},
        {"BA_ \"CrThenText\" 7;\rx", "CrThenText", "7"},
        {"BA_ \"CrOnly\" 7\r;", "CrOnly", "7"},
        {"BA_ \"SearchedCr\" BA_ 8;\r ;", "SearchedCr", "BA_ 8;"},
        {"BA_ \"SearchedCrText\" BA_ 8;\rx", "SearchedCrText", "BA_ 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DbcDatabase withCr = parseDbcText(std::string(c.line) + "\n");
        ASSERT_EQ(withCr.attributes.count(c.name), 1u);
        EXPECT_EQ(withCr.attributes.at(c.name), c.value);
    }
}

TEST(DbcParserContent, ReparseStartsFromScratch) {
    DbcParser parser;
    // 70000000000 exceeds 32 bits and sets lastError; the second parse must clear both that error
    // and the first text's version.
    parser.parseContent("VERSION \"a\"\nBO_ 1 A: 8 X\nBO_ 70000000000 B: 8 X\n");
    EXPECT_FALSE(parser.lastError().empty());
    parser.parseContent("BO_ 2 B: 8 X\n");
    EXPECT_EQ(parser.database().version, "");
    ASSERT_EQ(parser.database().messages.size(), 1u);
    EXPECT_EQ(parser.database().messages[0].name, "B");
    EXPECT_EQ(parser.lastError(), "");
}

TEST(DbcParserContent, ReparseForgetsLookupsOfTheLastFile) {
    // Attribute and identifier lookups are remembered while one file is read; a second file
    // must neither write into the first one's database nor find its messages.
    DbcParser parser;
    // The second text's CM_ BO_ 7 and VAL_ 7 name a message only the first text had, so they must
    // find nothing: B gets only its own comment and no values, and Owner holds only the second
    // value.
    parser.parseContent("BO_ 7 A: 8 X\n SG_ S : 0|8@1+ (1,0) [0|1] \"\" X\n\nCM_ BO_ 7 \"first\";\n"
                        "BA_ \"Owner\" \"one\";\nVAL_ 7 S 1 \"On\" ;\n");
    parser.parseContent("BO_ 9 B: 8 X\n SG_ S : 0|8@1+ (1,0) [0|1] \"\" X\n\nCM_ BO_ 7 \"lost\";\n"
                        "CM_ BO_ 9 \"second\";\nBA_ \"Owner\" \"two\";\nVAL_ 7 S 2 \"Off\" ;\n");
    const DbcDatabase& db = parser.database();
    ASSERT_EQ(db.messages.size(), 1u);
    EXPECT_EQ(db.messages[0].comment, "second");
    EXPECT_TRUE(db.messages[0].signals.at(0).valueDescriptions.empty());
    EXPECT_EQ(db.attributes.at("Owner"), "two");
    EXPECT_EQ(db.attributes.size(), 1u);
}

TEST(DbcParserContent, DecimalsReadExactlyAsTheStandardConversion) {
    // Plain decimals take a shorter road than the others; both must give the double the
    // standard conversion gives, to the last bit.
    const char* const texts[] = {
        "0.1", "0.3", "4.35", "1.15", "0.07", "0.125", "-40", "1000", "5.", "00012.50", "-0",
        "123456789012345", "999999999999999", "0.000000000000001", "1234567.891", "99999999.9999999",
        "9007199254740993", "1234567890123456789", "0.1000000000000000055511151231257827", "2.5e-3", "1E+2",
        "7e", "1.2.3", "0x1A", "3.4028234663852886e38"};
    // Each text becomes a factor that must equal std::strtod on the same text, sign of zero
    // included; where strtod reads only a prefix, as 7 from 7e or 1.2 from 1.2.3, the parser must
    // stop at the same place, and 0x1A must give 26.
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const DbcDatabase db =
            parseDbcText(std::string("BO_ 1 M: 8 X\n SG_ S : 0|8@1+ (") + text + ",0) [0|1] \"\" X\n");
        ASSERT_EQ(db.messages.size(), 1u);
        ASSERT_EQ(db.messages[0].signals.size(), 1u);
        const double expected = std::strtod(text, nullptr);
        const double actual = db.messages[0].signals[0].factor;
        EXPECT_EQ(actual, expected);
        EXPECT_EQ(std::signbit(actual), std::signbit(expected));
    }
}

// Most signals repeat the scaling and range of the line before them; a line that repeats only
// part of it, or all of it and more, still gets its own numbers.
TEST(DbcParserContent, SignalsRepeatingTheScalingOfTheLineBefore) {
    struct Case { const char* numbers; double factor, offset, minimum, maximum; };
    const Case cases[] = {
        {"(1,0) [0|255]", 1, 0, 0, 255},
        {"(1,0) [0|255]", 1, 0, 0, 255},
        {"(1,0) [0|2550]", 1, 0, 0, 2550},
        {"(1,0) [0|255]", 1, 0, 0, 255},
        {"(1,0) [0|259]", 1, 0, 0, 259},
        {"(1,0) [0|25]", 1, 0, 0, 25},
        {"(1,0)  [0|25]", 1, 0, 0, 25},
        {"(0.5,-40) [-40|87.5]", 0.5, -40, -40, 87.5},
        {"(0.5,-40) [-40|87.5]", 0.5, -40, -40, 87.5},
        {"(0.5,-4) [-4|87.5]", 0.5, -4, -4, 87.5},
        {"(1e1,0) [0|255]", 10, 0, 0, 255},
        {"(1,0) [0|255]", 1, 0, 0, 255},
    };
    std::string text = "BO_ 1 M: 8 X\n";
    // Every signal sits at 0|8, so the lines differ only in their numbers: after [0|255] the line
    // [0|2550] adds a digit, [0|25] drops one, and a double blank before [ changes only the
    // spacing, yet each must read its own values.
    for (size_t i = 0; i < std::size(cases); ++i) {
        text += " SG_ S" + std::to_string(i) + " : 0|8@1+ " + cases[i].numbers + " \"\" X\n";
    }
    const DbcDatabase db = parseDbcText(text);
    ASSERT_EQ(db.messages.size(), 1u);
    ASSERT_EQ(db.messages[0].signals.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].numbers);
        const DbcSignal& s = db.messages[0].signals[i];
        EXPECT_EQ(s.factor, cases[i].factor);
        EXPECT_EQ(s.offset, cases[i].offset);
        EXPECT_EQ(s.minimum, cases[i].minimum);
        EXPECT_EQ(s.maximum, cases[i].maximum);
    }
}

// A missing file and an empty one each fail with their own lastError; the empty file is written
// into a directory named after the process id, and that directory is removed afterwards.
TEST(DbcParserFile, OpenAndEmptyFailures) {
    LogCapture log;
    DbcParser parser;
    const std::string missing = dbcFixture("does_not_exist.dbc");
    EXPECT_FALSE(parser.parseFile(missing));
    EXPECT_EQ(parser.lastError(), "Failed to open file: " + missing);
    EXPECT_TRUE(log.contains(Level::Error, "DbcParser: Failed to open file: " + missing));

    const auto dir = std::filesystem::temp_directory_path() / ("tarvo_dbc_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string empty = (dir / "empty.dbc").string();
    std::ofstream(empty).close();
    EXPECT_FALSE(parser.parseFile(empty));
    EXPECT_EQ(parser.lastError(), "File is empty: " + empty);
    std::filesystem::remove_all(dir);
}

// Real files hold value tables of tens of kilobytes on one line; a recursive pattern engine
// overflows the stack on them.
TEST(DbcParserContent, MegabyteValueTableOnOneLine) {
    std::string list;
    int64_t count = 0;
    // Entries are appended until the list reaches 1 MiB (1 << 20 = 1,048,576 bytes); count ends as
    // the number of entries, whose values run from 0 to count − 1.
    while (list.size() < (1u << 20)) {
        list += std::to_string(count) + " \"Description of value " + std::to_string(count) + "\" ";
        ++count;
    }
    const std::string text = "BO_ 1 A: 8 X\n SG_ S : 0|32@1+ (1,0) [0|1] \"\" X\n\n"
                             "VAL_TABLE_ Huge " + list + ";\n"
                             "VAL_ 1 S " + list + ";\n"
                             "BA_ \"Long\" \"" + list + "\";\n";
    const DbcDatabase db = parseDbcText(text);
    ASSERT_EQ(db.valueTables.at("Huge").size(), static_cast<size_t>(count));
    EXPECT_EQ(db.valueTables.at("Huge").back().value, count - 1);
    EXPECT_EQ(db.messages.at(0).signals.at(0).valueDescriptions.size(), static_cast<size_t>(count));
    // The attribute keeps the whole list, without the surrounding quotes, as its value, so its
    // length equals the list's.
    EXPECT_EQ(db.attributes.at("Long").size(), list.size());
}

// What the parser passes over is counted and its first texts kept with their lines, as the log
// says them, so that the program can show a file that loaded only in part; a clean file, or one
// whose last statement needs no semicolon, reports nothing. A file cut inside a statement that
// closes with a semicolon is reported, though not logged: the log keeps the lines it always had.
TEST(DbcParserContent, SkippedLinesAreReportedWithTheDatabase) {
    const std::string clean = "VERSION \"\"\n\nBO_ 1 A: 8 X\n SG_ S : 0|8@1+ (1,0) [0|1] \"\" X\n\n";
    std::string manyBadLines;
    for (int i = 0; i < 25; ++i) manyBadLines += "garbage\n";
    using Entries = std::vector<std::pair<int32_t, std::string>>;
    struct Case {
        const char* what;
        std::string text;
        size_t count;
        Entries first;
        bool logged = true;  // the log says the same
    };
    const Case cases[] = {
        {"clean", clean + "VAL_ 1 S 0 \"Off\" 1 \"On\" ;\n", 0, {}},
        {"clean, last line without a line break", clean + "VAL_ 1 S 0 \"Off\" 1 \"On\" ;", 0, {}},
        {"clean, ending with a message", clean + "BO_ 2 B: 8 X", 0, {}},
        {"clean, ending with a signal", clean + "BO_ 2 B: 8 X\n SG_ T : 0|8@1+ (1,0) [0|1] \"\" X", 0, {}},
        {"a message line without its colon", clean + "BO_ 2 B 8 X\n SG_ T : 0|8@1+ (1,0) [0|1] \"\" X\n", 2,
         {{6, "Failed to parse message line 6: BO_ 2 B 8 X"}, {7, "Signal line without parent message at line 7"}}},
        {"cut inside a signal line", clean + "BO_ 2 B: 8 X\n SG_ T : 0|8@1+ (1,0) [0|", 1,
         {{7, "Failed to parse signal line 7: SG_ T : 0|8@1+ (1,0) [0|"}}},
        {"cut inside an attribute value", clean + "BA_ \"GenMsgCycleTime\" BO_ 1 10", 1,
         {{6, "Statement BA_ at line 6 ends the file without its semicolon; the file may be cut short"}}, false},
        {"cut before the semicolon, blanks after", clean + "SIG_VALTYPE_ 1 S : 0  ", 1,
         {{6, "Statement SIG_VALTYPE_ at line 6 ends the file without its semicolon; the file may be cut short"}},
         false},
        {"no semicolon on the last line, then a line break", clean + "SIG_VALTYPE_ 1 S : 0\n\n", 0, {}},
        {"nodes named, ending with a signal", "BU_: X Y\n" + clean + "BO_ 2 B: 8 X\n SG_ T : 0|8@1+ (1,0) [0|1] \"\" X,Y",
         0, {}},
        {"cut inside a receiver's name", "BU_: X Y\n" + clean + "BO_ 2 B: 8 X\n SG_ T : 0|8@1+ (1,0) [0|1] \"\" X,Y2",
         1, {{8, "Statement SG_ at line 8 ends the file with \"Y2\", which names no node; the file may be cut short"}},
         false},
        {"cut before the receivers", "BU_: X Y\n" + clean + "BO_ 2 B: 8 X\n SG_ T : 0|8@1+ (1,0) [0|1] \"\"  ", 1,
         {{8, "Statement SG_ at line 8 ends the file without a node name; the file may be cut short"}}, false},
        {"cut inside a transmitter's name", "BU_: X Y\n" + clean + "BO_ 2 B: 8 Vector__", 1,
         {{7, "Statement BO_ at line 7 ends the file with \"Vector__\", which names no node; the file may be cut short"}},
         false},
        {"cut inside a comment", clean + "CM_ SG_ 1 S \"half a", 1,
         {{6, "Comment at line 6 has no closing quote and semicolon; read up to line 6"}}},
        {"a statement naming a signal that is not there", clean + "VAL_ 1 Missing 0 \"Off\" ;\n", 1,
         {{6, "VAL_ referenced unknown signal Missing"}}},
        {"a number out of range", clean + "BO_ 99999999999 Big: 8 X\n", 1,
         {{6, "Parse error at line 6: stoul argument out of range"}}},
    };
    // The report's entries carry the text without the DbcParser prefix, and count includes entries
    // beyond those kept in first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        const DbcDatabase db = parseDbcText(c.text);
        EXPECT_EQ(db.warnings.count, c.count);
        Entries first;
        for (const auto& entry : db.warnings.first) first.emplace_back(entry.line, entry.text);
        EXPECT_EQ(first, c.first);
        // The log says the same, with its prefix, and nothing more.
        std::vector<std::string> logged;
        for (const LogCapture::Line& line : log.lines()) {
            if (line.level == Level::Warning || line.level == Level::Error) logged.push_back(line.text);
        }
        std::vector<std::string> expected;
        for (const auto& entry : c.first) {
            // Cases marked logged = false, the cut-short reports, expect no warning or error in
            // the log, so only the report records them.
            if (c.logged) expected.push_back("DbcParser: " + entry.second);
        }
        EXPECT_EQ(logged, expected);
    }

    // Past the first twenty only the count grows.
    const DbcDatabase db = parseDbcText(clean + manyBadLines);
    EXPECT_EQ(db.warnings.count, 25u);
    ASSERT_EQ(db.warnings.first.size(), 20u);
    EXPECT_EQ(db.warnings.first.back().line, 25);
    EXPECT_EQ(db.warnings.first.back().text, "Ignored line 25, no DBC statement: garbage");

    // A parser used again starts a new report.
    DbcParser parser;
    parser.parseContent(clean + "garbage\n");
    parser.parseContent(clean);
    EXPECT_TRUE(parser.database().warnings.empty());
}
