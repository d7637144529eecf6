/*
 * Exercises LdfParser through parse on inline texts and parseFile on fixture files, checking the
 * LdfDatabase it fills: nodes, signals, frames, encodings, representations, schedule tables,
 * event-triggered and sporadic frames, and the link speed. Failures are checked by their exact
 * error text and line. Passed-over parts are checked by the warnings logged through LogCapture and
 * kept in db.warnings. The helpers report a failed parse as a test failure but still return the
 * database, so the expectations after them run.
 */
#include "TarvoPaths.h"
#include "core/databases/LdfParser.h"

#include "support/FileContents.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace Core::Services;
using TestSupport::LogCapture;
using Level = LogCapture::Level;

namespace {

// Each error case puts this first, so the lines of its own statements are counted from 2.
const std::string kVersion = "LIN_protocol_version = \"2.1\";\n";  // line 1 of most texts below

std::string fixture(const std::string& name) { return std::string(TARVO_FIXTURES_DIR) + "/ldf/" + name; }

LdfDatabase parseFixture(const std::string& name) {
    LdfDatabase db;
    std::string error;
    // EXPECT rather than ASSERT, so the database is returned even when parsing fails.
    EXPECT_TRUE(LdfParser::parseFile(fixture(name), db, error)) << error;
    return db;
}

LdfDatabase parseText(const std::string& text) {
    LdfDatabase db;
    std::string error;
    EXPECT_TRUE(LdfParser::parse(text, db, error)) << error;
    return db;
}

// An absent name throws, which ends the test instead of dereferencing a null pointer.
const LdfSignal& signal(const LdfDatabase& db, const std::string& name) {
    const LdfSignal* s = db.signalByName(name);
    if (!s) throw std::runtime_error("no signal " + name);
    return *s;
}

// Collects the masters or the slaves, in the order they were declared.
std::vector<std::string> nodeNames(const LdfDatabase& db, bool master) {
    std::vector<std::string> names;
    for (const LdfNode& n : db.nodes) {
        if (n.isMaster == master) names.push_back(n.name);
    }
    return names;
}

}  // namespace

// Each case is a broken text and the full error it must produce. The line is the one the lexer
// stands on when it gives up, so a length missing at the end of a line is reported on the next
// line, where the reader stopped. A section keyword without its brace is reported where the next
// token stands. An unquoted protocol version counts as missing, and an open block comment is
// reported at the line where it starts.
TEST(LdfParser, ErrorTextsWithTheirLines) {
    // A frame identifier above a byte gets the same message whether or not it exceeds 32 bits. A
    // second frame reusing an identifier written in another base (1 and 0x01) is caught. A signal
    // length must lie between 0 and 64, and an overflowing delay fails rather than loading. A
    // semicolon after a frame body stands where the next frame name should be, and CR LF counts as
    // one line.
    const struct {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        {"empty file", "", "missing required LIN_protocol_version"},
        {"comments only", "// LIN\n/* nothing */\n", "missing required LIN_protocol_version"},
        {"unquoted version", "LIN_protocol_version = 2.1;\n", "missing required LIN_protocol_version"},
        {"speed without number", kVersion + "LIN_speed = fast;\n", "line 2: LIN_speed expects number"},

        {"nodes open at the end", kVersion + "Nodes {", "Nodes section: unexpected EOF"},
        {"nodes word", kVersion + "Nodes {\n  Master: A;\n  7;\n}", "line 4: expected Master/Slaves in Nodes"},
        {"nodes colon", kVersion + "Nodes {\n  Master A;\n}", "line 3: expected ':' after Master"},

        {"signals open at the end", kVersion + "Signals {", "Signals section: unexpected EOF"},
        {"signal name", kVersion + "Signals {\n  8;\n}", "line 3: expected signal name in Signals"},
        {"signal colon", kVersion + "Signals {\n  S 8;\n}", "line 3: expected ':' after signal name S"},
        {"signal length on the next line", kVersion + "Signals {\n  S:\n    x;\n}", "line 4: signal S expects length"},
        {"signal init value", kVersion + "Signals {\n  S: 8, on;\n}", "line 3: signal S expects init value"},
        {"signal init list", kVersion + "Signals {\n  S: 16, {1, on};\n}", "line 3: signal S expects init value"},
        {"signal init list unclosed", kVersion + "Signals {\n  S: 16, {1, 2;\n}", "line 3: signal S expects init value"},
        // Left open at the end of a file ending in a newline: the statement reader finds nothing.
        {"signals unterminated", kVersion + "Signals {\n  S: 8;\n", "line 4: expected signal name in Signals"},

        {"frames open at the end", kVersion + "Frames {", "Frames section: unexpected EOF"},
        {"frame name", kVersion + "Frames {\n  1: 1, M, 8 { }\n}", "line 3: expected frame name in Frames"},
        {"frame colon", kVersion + "Frames {\n  F 1, M, 8 { }\n}", "line 3: expected ':' after frame name F"},
        {"frame id", kVersion + "Frames {\n  F: one, M, 8 { }\n}", "line 3: frame F expects id"},
        {"frame comma after id", kVersion + "Frames {\n  F: 1 M, 8 { }\n}", "line 3: expected ',' after frame id"},
        {"frame comma after publisher", kVersion + "Frames {\n  F: 1, M 8 { }\n}",
         "line 3: expected ',' after frame publisher"},
        {"frame length", kVersion + "Frames {\n  F: 1, M, eight { }\n}", "line 3: frame F expects length"},
        {"frame body", kVersion + "Frames {\n  F: 1, M, 8 S, 0;\n}", "line 3: expected '{' for frame F body"},
        {"placement name", kVersion + "Frames {\n  F: 1, M, 8 {\n    7, 0;\n  }\n}",
         "line 4: expected signal name in frame F"},
        {"placement comma", kVersion + "Frames {\n  F: 1, M, 8 {\n    S 0;\n  }\n}",
         "line 4: expected ',' after S in frame body"},
        {"placement start bit", kVersion + "Frames {\n  F: 1, M, 8 {\n    S, first;\n  }\n}",
         "line 4: expected startBit for S"},
        {"semicolon after a frame", kVersion + "Frames {\n  F: 1, M, 8 { S, 0; };\n}",
         "line 3: expected frame name in Frames"},

        {"encodings open at the end", kVersion + "Signal_encoding_types {",
         "Signal_encoding_types section: unexpected EOF"},
        {"encoding name", kVersion + "Signal_encoding_types {\n  7 { }\n}", "line 3: expected encoding name"},
        {"encoding brace", kVersion + "Signal_encoding_types {\n  E logical_value, 0, \"off\";\n}",
         "line 3: expected '{' after encoding E"},

        {"representation open at the end", kVersion + "Signal_representation {",
         "Signal_representation section: unexpected EOF"},
        {"representation name", kVersion + "Signal_representation {\n  : S;\n}",
         "line 3: expected encoding name in representation"},
        {"representation colon", kVersion + "Signal_representation {\n  E S;\n}", "line 3: expected ':' after E"},

        {"schedules open at the end", kVersion + "Schedule_tables {", "Schedule_tables section: unexpected EOF"},
        {"schedule name", kVersion + "Schedule_tables {\n  1 { }\n}", "line 3: expected schedule name"},
        {"schedule brace", kVersion + "Schedule_tables {\n  T F delay 10 ms;\n}",
         "line 3: expected '{' after schedule T"},

        {"event-triggered open at the end", kVersion + "Event_triggered_frames {",
         "Event_triggered_frames section: unexpected EOF"},
        {"event-triggered open after blanks", kVersion + "Event_triggered_frames {\n  ",
         "Event_triggered_frames section: unexpected EOF"},
        {"sporadic open at the end", kVersion + "Sporadic_frames {\n", "Sporadic_frames section: unexpected EOF"},

        // Cut, damaged or out of range: refused rather than loaded with parts missing or wrong.
        {"skipped section cut at the end", kVersion + "Diagnostic_signals {\n  MasterReqB0: 8, 0;\n",
         "line 2: section 'Diagnostic_signals' is not closed before the end of the file"},
        {"block comment never closed", kVersion + "Nodes {\n  Master: A, 5 ms, 0 ms;\n}\n/* open\nFrames {\n}\n",
         "line 5: comment \"/*\" is not closed before the end of the file"},
        {"section without its brace", kVersion + "Signals\n  S: 8, 0, A, B;\n}\n", "line 3: expected '{' after Signals"},
        {"two frames with one identifier", kVersion + "Frames {\n  A: 1, M, 1 { }\n  B: 0x01, M, 1 { }\n}",
         "line 4: frame B has identifier 1 of frame A"},
        {"signal wider than 64 bits", kVersion + "Signals {\n  S: 300, 0, A;\n}",
         "line 3: signal S length 300 is not between 0 and 64 bits"},
        {"frame identifier beyond 32 bits", kVersion + "Frames {\n  F: 4294967297, M, 8 { }\n}",
         "line 3: frame F identifier 4294967297 does not fit a byte"},
        {"frame identifier beyond a byte", kVersion + "Frames {\n  F: 300, M, 8 { }\n}",
         "line 3: frame F identifier 300 does not fit a byte"},
        {"delay out of range", kVersion + "Schedule_tables {\n  T {\n    F delay 1e400 ms;\n  }\n}",
         "line 4: delay of F in schedule T is out of range"},

        {"lines across a block comment", kVersion + "/* one\n two */ Nodes {\n  7;\n}",
         "line 4: expected Master/Slaves in Nodes"},
        {"CR LF line ends", "LIN_protocol_version = \"2.1\";\r\nNodes {\r\n  7;\r\n}\r\n",
         "line 3: expected Master/Slaves in Nodes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LdfDatabase db;
        // Preset text, so the check proves a failing parse writes its own error instead of leaving
        // the old one.
        std::string error = "stale";
        EXPECT_FALSE(LdfParser::parse(c.text, db, error));
        EXPECT_EQ(error, c.error);
        // What was read before the failure is kept, but nothing is indexed.
        EXPECT_TRUE(db.frameIndexById.empty());
        EXPECT_TRUE(db.signalIndexByName.empty());
    }
}

// Each rate is kept twice. speedBps is rounded to whole bit/s. speedKbps equals speedBps divided
// by 1000 with the fraction dropped in every row: 19200 gives 19, 10417 gives 10 and 10 gives 0.
// Only kbps, or no word at all, scales by 1000. A negative rate becomes 0, and one too large for
// 32 bits leaves both fields at their maximum.
TEST(LdfParser, Speed) {
    const struct {
        std::string value;
        uint32_t kbps;
        uint32_t bps;
    } cases[] = {
        {"19.2 kbps", 19, 19200},
        {"19200 bps", 19, 19200},
        {"10.417 kbps", 10, 10417},
        {"10.4", 10, 10400},       // no unit: kbps
        {"9.6 Kbps", 0, 10},       // any other word, letter case included, is bit/s
        {"1.92e1 kbps", 19, 19200},
        {"-5 kbps", 0, 0},
        {"1e12 kbps", std::numeric_limits<uint32_t>::max(), std::numeric_limits<uint32_t>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const LdfDatabase db = parseText(kVersion + "LIN_speed = " + c.value + ";\n");
        EXPECT_EQ(db.speedKbps, c.kbps);
        EXPECT_EQ(db.speedBps, c.bps);
    }
}

// A byte order mark and a bare LIN_description_file statement are passed over. Stray statements
// and the big-endian flag go by without a warning, and Diagnostic_frames is skipped whole, nested
// braces included. Section keywords match by letter case, so "nodes" is skipped with a warning and
// only Body becomes master. Without LIN_speed the speed stays 0, and parsing from text leaves
// filePath empty.
TEST(LdfParser, HeaderStatementsAndTopLevel) {
    LogCapture log;
    const LdfDatabase db = parseText(
        "\xEF\xBB\xBF"  // a byte order mark is passed over
        "LIN_description_file;\n"
        "LIN_protocol_version = \"2.2\";\n"
        "LIN_language_version = \"2.2\";\n"
        "Channel_name = \"DB\";\n"
        "Stray \"text\" 12;\n"
        "LIN_sig_byte_order_big_endian;\n"
        "Diagnostic_frames {\n"
        "  MasterReq: 0x3c { MasterReqB0, 0; { nested } }\n"
        "}\n"
        "nodes { Master: Lower, 1 ms, 0 ms; }\n"
        "Nodes { Master: Body, 5 ms, 0.1 ms; }\n");
    EXPECT_EQ(db.protocolVersion, "2.2");
    EXPECT_EQ(db.languageVersion, "2.2");
    EXPECT_EQ(db.speedKbps, 0u);
    EXPECT_EQ(db.filePath, "");
    EXPECT_EQ(nodeNames(db, true), std::vector<std::string>{"Body"});
    EXPECT_EQ(log.texts(Level::Warning),
              (std::vector<std::string>{"LDF parser: skipping unknown/v1.x section 'Diagnostic_frames' at line 7",
                                        "LDF parser: skipping unknown/v1.x section 'nodes' at line 10"}));
    // The closing Info line counts what was kept, joined by middle dots.
    EXPECT_TRUE(log.contains(Level::Info, "LDF parsed: protocol=2.2 \u00B7 nodes=1 \u00B7 frames=0 \u00B7 signals=0"));
}

// Slave names may be parted by spaces or commas, and an unknown Nodes entry such as Extra is
// ignored. A subscriber list ends at the first word that is no name. Signal_representation may
// come before or after the encodings, and each occurrence applies with the encodings known at that
// point. Event-triggered frames need an identifier, with or without a collision table before it.
TEST(LdfParser, SectionReaders) {
    LogCapture log;
    const LdfDatabase db = parseText(kVersion + R"(
Nodes {
  Master: CEM, 5 ms, 0.1 ms;
  Slaves: LSM RSM, DSM;
  Extra: Ignored;
}
Signals {
  Bare: 4;
  Wide: 12, -1, CEM;
  Huge: 64, 1, CEM, LSM;
  Cut: 8, 0, CEM, LSM, 9RSM, DSM;
}
Frames {
  Empty: 0x01, CEM, 2 { }
  Twice: 0x02, CEM, 2 { Bare, 0; Bare, 4 anything here; }
  High: 0x45, LSM, 8 { Wide, 0; }
  Same: 0x03, RSM, 1 { Cut, 0; }
}
Signal_representation {
  Later: Bare;
}
Signal_encoding_types {
  Later { logical_value, 1, "one"; }
  Ascii { ascii_value; }
  Fraction { physical_value, 0.5, 10, 2, 0, "u"; }
  Mixed { logical_value, 0, "zero"; physical_value, 1, 9, 2, 1, "x"; bcd_value; }
}
Signal_representation {
  Ascii: Wide, Unknown, Huge;
  Fraction: Cut 7 Wide;
}
Schedule_tables {
  Idle { }
  Main { Twice delay 5 ms; 7up delay 1 ms; MasterReq delay 10 ms; }
}
Event_triggered_frames {
  WithTable: Resolver, 0x3A, Twice, Same;
  Plain: 59, High;
  TooHigh: 64, High;
  Negative: -1, High;
  Missing: Resolver, High;
}
Sporadic_frames {
  Nothing: ;
  Some: Twice, High;
}
)");
    EXPECT_EQ(nodeNames(db, true), std::vector<std::string>{"CEM"});
    // Slaves keep their declared order across the space and the comma.
    EXPECT_EQ(nodeNames(db, false), (std::vector<std::string>{"LSM", "RSM", "DSM"}));

    const LdfSignal& bare = signal(db, "Bare");
    EXPECT_TRUE(bare.initValue.empty());
    EXPECT_TRUE(bare.publisher.empty());
    EXPECT_TRUE(bare.subscribers.empty());
    // Assigned before its encoding was defined: the name only.
    EXPECT_EQ(bare.encodingName, "Later");
    EXPECT_EQ(bare.encodingKind, 0);
    EXPECT_TRUE(bare.logicalValues.empty());

    // Initial values take length/8 bytes rounded up, low byte first. -1 in 12 bits fills two bytes
    // with 0xFF, and 1 in 64 bits gives eight bytes starting with 1.
    EXPECT_EQ(signal(db, "Wide").initValue, (std::vector<uint8_t>{0xFF, 0xFF}));
    EXPECT_EQ(signal(db, "Wide").publisher, "CEM");
    EXPECT_EQ(signal(db, "Huge").initValue, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
    // After the length and initial value, the first name is the publisher and the rest are
    // subscribers.
    EXPECT_EQ(signal(db, "Huge").subscribers, std::vector<std::string>{"LSM"});
    EXPECT_EQ(signal(db, "Cut").subscribers, std::vector<std::string>{"LSM"});  // ends at "9RSM"

    // An ASCII-only encoding is raw; a name that is no signal is passed over.
    EXPECT_EQ(signal(db, "Huge").encodingName, "Ascii");
    EXPECT_EQ(signal(db, "Huge").encodingKind, 0);
    // The representation list ends at "7": Wide keeps the encoding named first.
    EXPECT_EQ(signal(db, "Wide").encodingName, "Ascii");
    // A fractional minimum leaves its fraction behind, where it becomes the scale.
    const LdfSignal& cut = signal(db, "Cut");
    EXPECT_EQ(cut.encodingKind, 1);
    EXPECT_DOUBLE_EQ(cut.scale, 0.5);
    EXPECT_DOUBLE_EQ(cut.offset, 10.0);
    EXPECT_EQ(cut.unit, "");

    ASSERT_EQ(db.frames.size(), 4u);
    EXPECT_TRUE(db.frameByName("Empty")->signals.empty());
    ASSERT_EQ(db.frameByName("Twice")->signals.size(), 2u);
    // The same signal may be placed twice, and the words after start bit 4 are skipped up to the
    // semicolon.
    EXPECT_EQ(db.frameByName("Twice")->signals[1].startBit, 4);
    EXPECT_EQ(db.frameById(0x03)->name, "Same");
    EXPECT_EQ(db.frameById(0x45)->name, "High");
    // No frame has 0x05, so the lookup gives nullptr.
    EXPECT_EQ(db.frameById(0x05), nullptr);

    ASSERT_EQ(db.scheduleTables.size(), 2u);
    // A table with no entries, such as Idle, is still kept.
    EXPECT_TRUE(db.scheduleTables[0].entries.empty());
    ASSERT_EQ(db.scheduleTables[1].entries.size(), 2u);  // "7up" is dropped
    EXPECT_EQ(db.scheduleTables[1].entries[0].name, "Twice");
    EXPECT_EQ(db.scheduleTables[1].entries[0].delayMs, 5.0);
    // Entries are kept by name without a check against Frames, since MasterReq is no frame of this
    // text.
    EXPECT_EQ(db.scheduleTables[1].entries[1].name, "MasterReq");

    // Only two of the five are kept. 59 and 0x3A (58) stay, while 64 and -1 are refused. Missing
    // has no number after its table name. Each refused frame is logged by name, in declaration
    // order.
    ASSERT_EQ(db.eventTriggeredFrames.size(), 2u);
    EXPECT_EQ(db.eventTriggeredFrames[0].name, "WithTable");
    EXPECT_EQ(db.eventTriggeredFrames[0].collisionScheduleTable, "Resolver");
    EXPECT_EQ(db.eventTriggeredFrames[0].id, 0x3A);
    EXPECT_EQ(db.eventTriggeredFrames[0].frames, (std::vector<std::string>{"Twice", "Same"}));
    EXPECT_EQ(db.eventTriggeredFrames[1].collisionScheduleTable, "");
    EXPECT_EQ(db.eventTriggeredFrames[1].id, 59);
    EXPECT_EQ(log.texts(Level::Warning),
              (std::vector<std::string>{"LDF parser: event-triggered frame without valid id, skipped: TooHigh",
                                        "LDF parser: event-triggered frame without valid id, skipped: Negative",
                                        "LDF parser: event-triggered frame without valid id, skipped: Missing"}));

    // Nothing, with no items, is dropped without a warning.
    ASSERT_EQ(db.sporadicFrames.size(), 1u);
    EXPECT_EQ(db.sporadicFrames[0].name, "Some");
    EXPECT_EQ(db.sporadicFrames[0].items, (std::vector<std::string>{"Twice", "High"}));
}

// encodingKind is 0 with no representation (E) and 2 for logical values only (A). It is 1 for a
// physical range, even after a logical value (C). It is 3 for bcd_value, which wins over the
// logical value beside it (D). A repeated logical value keeps the last text, so 1 maps to "on".
TEST(LdfParser, EncodingKindsAndValueTexts) {
    const LdfDatabase db = parseText(kVersion + R"(
Signals { A: 8; B: 8; C: 8; D: 8; E: 8; }
Signal_encoding_types {
  Logical { logical_value, 0, "off"; logical_value, 1, "first"; logical_value, 1, "on"; }
  Physical { physical_value, 0, 100, 0.5, -10, "degC"; }
  Both { logical_value, 255, "invalid"; physical_value, 0, 254, 2, 0, "rpm"; }
  Bcd { bcd_value; logical_value, 99, "n/a"; }
}
Signal_representation { Logical: A; Physical: B; Both: C; Bcd: D; }
)");
    EXPECT_EQ(signal(db, "A").encodingKind, 2);
    EXPECT_EQ(signal(db, "A").logicalValues, (std::map<int64_t, std::string>{{0, "off"}, {1, "on"}}));
    EXPECT_EQ(signal(db, "B").encodingKind, 1);
    EXPECT_EQ(signal(db, "B").unit, "degC");
    EXPECT_EQ(signal(db, "C").encodingKind, 1);  // physical, and still keeps its value texts
    EXPECT_EQ(signal(db, "C").logicalValues.at(255), "invalid");
    EXPECT_EQ(signal(db, "D").encodingKind, 3);
    EXPECT_EQ(signal(db, "E").encodingKind, 0);
}

TEST(LdfParser, ByteArrayInitialValues) {
    const LdfDatabase db = parseFixture("byte_array.ldf");
    EXPECT_EQ(signal(db, "SerialNumber").initValue, (std::vector<uint8_t>{0x12, 0x34, 0x56}));
    EXPECT_EQ(signal(db, "SerialNumber").publisher, "Seat");
    EXPECT_EQ(signal(db, "SerialNumber").subscribers, std::vector<std::string>{"Gateway"});
    EXPECT_EQ(signal(db, "Calibration").initValue, (std::vector<uint8_t>{1, 2}));
    EXPECT_TRUE(signal(db, "Empty").initValue.empty());
    EXPECT_EQ(signal(db, "Position").initValue, std::vector<uint8_t>{0x7F});
    EXPECT_EQ(db.frames.size(), 2u);

    LogCapture log;
    // An element above 255 keeps its low 8 bits, so 0x1FF gives 0xFF. This only warns, with the
    // line, and the text still loads.
    const LdfDatabase wide = parseText(kVersion + "Signals {\n  S: 16, {0x1FF, 2}, A, B;\n}\n");
    EXPECT_EQ(signal(wide, "S").initValue, (std::vector<uint8_t>{0xFF, 2}));
    EXPECT_TRUE(log.contains(Level::Warning,
                             "LDF parser: line 3: initial value element 511 of signal S does not fit a byte, low 8 bits kept"));
}

TEST(LdfParser, ScheduleCommandsAndFractionalDelays) {
    // Command slots are kept as entries under their command names, in file order, with fractional
    // millisecond delays.
    const LdfDatabase db = parseFixture("schedule_commands.ldf");
    ASSERT_EQ(db.scheduleTables.size(), 2u);
    const struct {
        const char* name;
        double delayMs;
    } configure[] = {{"AssignNAD", 10.0},
                     {"AssignFrameIdRange", 12.5},
                     {"ConditionalChangeNAD", 10.0},
                     {"FreeFormat", 7.25},
                     {"SaveConfiguration", 20.0}},
      run[] = {{"MirrorStatus", 2.5}, {"MasterReq", 10.0}, {"SlaveResp", 10.0}};
    const auto check = [](const LdfScheduleTable& table, const auto& expected) {
        SCOPED_TRACE(table.name);
        // An ASSERT here returns only from the lambda, so the other table is still checked.
        ASSERT_EQ(table.entries.size(), std::size(expected));
        for (size_t i = 0; i < table.entries.size(); ++i) {
            EXPECT_EQ(table.entries[i].name, expected[i].name);
            EXPECT_DOUBLE_EQ(table.entries[i].delayMs, expected[i].delayMs);
        }
    };
    check(db.scheduleTables[0], configure);
    check(db.scheduleTables[1], run);
}

TEST(LdfParser, MultiRangeEncodingKeepsEveryRange) {
    const LdfDatabase db = parseFixture("multi_range.ldf");
    const LdfSignal& voltage = signal(db, "BatteryVoltage");
    EXPECT_EQ(voltage.encodingKind, 1);
    // Every range of the encoding is kept, in order.
    ASSERT_EQ(voltage.physicalRanges.size(), 3u);
    EXPECT_EQ(voltage.physicalRanges[1].minimum, 64);
    EXPECT_EQ(voltage.physicalRanges[1].maximum, 191);
    EXPECT_DOUBLE_EQ(voltage.physicalRanges[1].scale, 0.0104);
    EXPECT_DOUBLE_EQ(voltage.physicalRanges[1].offset, 11.0);
    EXPECT_EQ(voltage.physicalRanges[1].unit, "Volt");
    // The signal's own conversion is the last range's, for views that know only one.
    EXPECT_DOUBLE_EQ(voltage.scale, 0.0625);
    EXPECT_DOUBLE_EQ(voltage.offset, 13.0);
    EXPECT_EQ(voltage.unit, "V");
    EXPECT_EQ(voltage.logicalValues,
              (std::map<int64_t, std::string>{{0, "under voltage"}, {254, "over voltage"}, {255, "invalid"}}));
    EXPECT_EQ(signal(db, "Temperature").logicalValues.at(255), "Not available");
}

TEST(LdfParser, SpeedFixtureKeepsTheExactRate) {
    const LdfDatabase db = parseFixture("speed_19_2.ldf");
    EXPECT_EQ(db.speedKbps, 19u);
    EXPECT_EQ(db.speedBps, 19200u);
}

// A missing path and a folder both fail to open, report the path, and leave protocolVersion as it
// was. A successful load records the path.
TEST(LdfParser, Files) {
    TestSupport::TemporaryFolder folder;
    LdfDatabase db;
    db.protocolVersion = "untouched";
    std::string error;
    EXPECT_FALSE(LdfParser::parseFile(folder.file("missing.ldf"), db, error));
    EXPECT_EQ(error, "Cannot open file: " + folder.file("missing.ldf"));
    EXPECT_EQ(db.protocolVersion, "untouched");
    EXPECT_FALSE(LdfParser::parseFile(folder.path(), db, error));
    EXPECT_EQ(error, "Cannot open file: " + folder.path());

    const std::string path = folder.file("lin.ldf");
    TestSupport::writeFile(path, kVersion + "Nodes { Master: M, 1 ms, 0 ms; }\n");
    EXPECT_TRUE(LdfParser::parseFile(path, db, error)) << error;
    EXPECT_EQ(db.filePath, path);
    EXPECT_EQ(db.protocolVersion, "2.1");

    // A file that fails to parse leaves no path behind.
    TestSupport::writeFile(path, "Nodes { Master: M; }\n");
    // Fails because LIN_protocol_version is missing, and it clears the path left by the previous
    // load.
    EXPECT_FALSE(LdfParser::parseFile(path, db, error));
    EXPECT_EQ(db.filePath, "");
}

// What the parser passes over is counted and its texts kept with their lines, as the log says
// them, so that the program can show a file that loaded only in part.
TEST(LdfParser, SkippedPartsAreReportedWithTheDatabase) {
    using Entries = std::vector<std::pair<int32_t, std::string>>;
    const std::string frames = "Frames {\n  F: 0x01, M, 1 { S, 0; }\n}\n";  // lines 2-4 after kVersion
    // expected holds each reported entry as its line and text, without the "LDF parser: " prefix
    // the log adds. loggedOnly lists warnings that reach the log but not db.warnings.
    struct Case {
        const char* what;
        std::string text;
        Entries expected;
        std::vector<std::string> loggedOnly = {};  // warnings in the log that are not reported
    };
    const Case cases[] = {
        {"clean", kVersion + frames, {}},
        {"a section it does not know", kVersion + frames + "Vendor_extras {\n  Trim: 0x3c { }\n}\n",
         {{5, "skipping unknown/v1.x section 'Vendor_extras' at line 5"}}},
        // Logged, but the program has no use for them: no part of the file a user works with is lost.
        {"standard sections it has no use for",
         kVersion + frames + "Diagnostic_frames {\n  MasterReq: 0x3c { }\n}\nNode_attributes {\n  B { }\n}\n",
         {},
         {"LDF parser: skipping unknown/v1.x section 'Diagnostic_frames' at line 5",
          "LDF parser: skipping unknown/v1.x section 'Node_attributes' at line 8"}},
        {"an initial value element wider than a byte", kVersion + "Signals {\n  S: 16, {0x1FF, 2}, A, B;\n}\n",
         {{3, "line 3: initial value element 511 of signal S does not fit a byte, low 8 bits kept"}}},
        {"an event-triggered frame without an identifier",
         kVersion + frames + "Event_triggered_frames {\n  E: Table, F;\n}\n",
         {{6, "event-triggered frame without valid id, skipped: E"}}},
        {"cut after a statement's first word", kVersion + frames + "Channel",
         {{5, "line 5: statement Channel is not finished before the end of the file"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        const LdfDatabase db = parseText(c.text);
        // The count equals the number of first entries here, since each case reports at most one.
        EXPECT_EQ(db.warnings.count, c.expected.size());
        Entries first;
        for (const auto& entry : db.warnings.first) first.emplace_back(entry.line, entry.text);
        EXPECT_EQ(first, c.expected);
        // The expected log lists the loggedOnly warnings first, then each reported text with the
        // prefix the log writes.
        std::vector<std::string> logged = c.loggedOnly;
        for (const auto& entry : c.expected) logged.push_back("LDF parser: " + entry.second);
        EXPECT_EQ(log.texts(Level::Warning), logged);
    }
}
