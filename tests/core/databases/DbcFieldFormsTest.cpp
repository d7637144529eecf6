// Forms that DBC files from the field use and other tools read: each fixture holds one, and
// loads with everything it says.
#include "core/databases/DbcParser.h"

#include "support/DbcFixtures.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

using namespace Core::Services;
using TestSupport::dbcMessage;
using TestSupport::dbcSignal;
using TestSupport::parseDbcFixture;
using TestSupport::parseDbcText;
using TestSupport::LogCapture;
using Level = LogCapture::Level;

namespace {

std::vector<std::string> signalNames(const DbcMessage& m) {
    std::vector<std::string> names;
    for (const DbcSignal& s : m.signals) names.push_back(s.name);
    return names;
}

std::string repeated(const std::string& piece, size_t bytes) {
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes) text += piece;
    return text;
}

}  // namespace

// A comment closed by a quote, blanks and the semicolon ends there: the value table and the
// message after it are read.
TEST(DbcFieldForms, CommentWithBlanksBeforeItsSemicolon) {
    LogCapture log;
    const DbcParser parser = parseDbcFixture("comment_blank_before_semicolon.dbc");
    const DbcDatabase& db = parser.database();
    ASSERT_EQ(db.messages.size(), 2u);
    const DbcMessage& speed = dbcMessage(db, "Speed");
    EXPECT_EQ(speed.comment, "Vehicle speed and gear");
    EXPECT_EQ(dbcSignal(speed, "Speed").comment, "km/h");
    EXPECT_EQ(dbcSignal(speed, "Gear").comment, "Selected gear,\nas the driver sees it");
    EXPECT_EQ(dbcSignal(speed, "Gear").valueDescriptions.size(), 4u);
    EXPECT_EQ(db.valueTables.at("Gears").size(), 4u);
    const DbcMessage& status = dbcMessage(db, "Status");
    EXPECT_EQ(dbcSignal(status, "Ready").comment, "Ready to drive");
    EXPECT_EQ(dbcSignal(status, "Ready").valueDescriptions.size(), 2u);
    EXPECT_TRUE(log.texts(Level::Warning).empty());
}

// A comment without its semicolon, and one whose quote never closes, end where the next statement
// begins, each with one warning: the message, comment, value table and values after them are read.
TEST(DbcFieldForms, UnterminatedComments) {
    LogCapture log;
    const DbcParser parser = parseDbcFixture("comment_unterminated.dbc");
    const DbcDatabase& db = parser.database();
    ASSERT_EQ(db.messages.size(), 2u);
    const DbcMessage& first = dbcMessage(db, "First");
    EXPECT_EQ(dbcSignal(first, "Closed").comment, "Quote closed, semicolon missing");
    EXPECT_EQ(dbcSignal(first, "Open").comment, "Quote never closed;\nand a second line");
    EXPECT_EQ(dbcSignal(first, "Closed").valueDescriptions.size(), 2u);
    const DbcMessage& second = dbcMessage(db, "Second");
    EXPECT_EQ(signalNames(second), std::vector<std::string>{"Level"});
    EXPECT_EQ(second.comment, "Read as usual");
    EXPECT_EQ(db.valueTables.count("OnOff"), 1u);
    EXPECT_EQ(log.texts(Level::Warning),
              (std::vector<std::string>{
                  "DbcParser: Comment at line 22 has no closing quote and semicolon; read up to line 22",
                  "DbcParser: Comment at line 23 has no closing quote and semicolon; read up to line 24"}));
}

// Multiplexer marks touching the colon, a name touching the colon, and a signal line in the first
// column are signals.
TEST(DbcFieldForms, SignalLineForms) {
    LogCapture log;
    const DbcParser parser = parseDbcFixture("signal_forms.dbc");
    const DbcMessage& m = parser.database().messages.at(0);
    struct Row { const char* name; const char* mark; uint16_t start; double offset; const char* receivers; };
    const Row rows[] = {
        {"Mux", "M", 0, 0, "ECU2"}, {"Mode", "m0", 8, 0, "ECU2"}, {"Level", "m1", 8, 0, "ECU2"},
        {"Flat", "", 16, 0, "ECU2"}, {"Tight", "", 24, -10, "ECU2,ECU3"}};
    ASSERT_EQ(m.signals.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const DbcSignal& s = m.signals[i];
        EXPECT_EQ(s.name, rows[i].name);
        EXPECT_EQ(s.multiplexer, rows[i].mark);
        EXPECT_EQ(s.startBit, rows[i].start);
        EXPECT_EQ(s.offset, rows[i].offset);
        EXPECT_EQ(s.receivers, rows[i].receivers);
    }
    EXPECT_EQ(dbcSignal(m, "Mode").valueDescriptions.size(), 2u);
    EXPECT_TRUE(log.texts(Level::Warning).empty());

    // The longest name that lets the rest of the line match, as with message names.
    const DbcDatabase db = parseDbcText(
        "BO_ 1 A: 8 X\n SG_ A:B : 0|8@1+ (1,0) [0|1] \"\" X\n SG_ C:D: 8|8@1+ (1,0) [0|1] \"\" X\n"
        " SG_ E:16|8@1+ (1,0) [0|1] \"\" X\n SG_ F m2M: 24|4@1+ (1,0) [0|1] \"\" X\n");
    EXPECT_EQ(signalNames(db.messages.at(0)), (std::vector<std::string>{"A:B", "C:D", "E", "F"}));
    EXPECT_EQ(db.messages.at(0).signals.at(1).startBit, 8);
    EXPECT_EQ(db.messages.at(0).signals.at(3).multiplexer, "m2M");
}

// Blank lines and remark lines between the signal lines of a message do not end its list.
TEST(DbcFieldForms, BlankAndRemarkLinesBetweenSignals) {
    LogCapture log;
    const DbcParser parser = parseDbcFixture("blank_lines_between_signals.dbc");
    const DbcDatabase& db = parser.database();
    const DbcMessage& spaced = dbcMessage(db, "Spaced");
    EXPECT_EQ(signalNames(spaced), (std::vector<std::string>{"First", "Second", "Third", "Fourth"}));
    EXPECT_EQ(dbcSignal(spaced, "Fourth").comment, "After two remarks and two blank lines");
    EXPECT_EQ(signalNames(dbcMessage(db, "Next")), std::vector<std::string>{"Only"});
    EXPECT_TRUE(log.texts(Level::Warning).empty());
}

// "BO_TX_BU_" names further senders of a message, each once, standard or extended.
TEST(DbcFieldForms, FurtherTransmitters) {
    LogCapture log;
    const DbcParser parser = parseDbcFixture("multiple_transmitters.dbc");
    const DbcDatabase& db = parser.database();
    EXPECT_EQ(dbcMessage(db, "Shared").transmitters, (std::vector<std::string>{"ECU1", "ECU2"}));
    EXPECT_EQ(dbcMessage(db, "SharedExt").transmitters, (std::vector<std::string>{"ECU2", "ECU3"}));
    EXPECT_EQ(dbcMessage(db, "Shared").transmitter, "ECU1");
    EXPECT_TRUE(log.texts(Level::Warning).empty());

    // Repeats are dropped; a line for a message the file lacks, or one that cannot be read, says so.
    LogCapture more;
    const DbcDatabase text = parseDbcText("BO_ 5 M: 8 A\n\nBO_TX_BU_ 5 : A,B;\nBO_TX_BU_ 5:B , C ,A;\n"
                                          "BO_TX_BU_ 2147483653 : D;\nBO_TX_BU_ 6 : A;\nBO_TX_BU_ x : A;\n");
    EXPECT_EQ(text.messages.at(0).transmitters, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(more.texts(Level::Warning),
              (std::vector<std::string>{"DbcParser: BO_TX_BU_ referenced unknown message 2147483653",
                                        "DbcParser: BO_TX_BU_ referenced unknown message 6",
                                        "DbcParser: Failed to parse transmitter line 7: BO_TX_BU_ x : A;"}));
}

// The message that holds signals of no message stays in the database, with its comment and value
// descriptions, but no frame finds it: not by identifier, not by J1939 parameter group.
TEST(DbcFieldForms, IndependentSignalsPlaceholder) {
    const DbcParser parser = parseDbcFixture("independent_signals.dbc");
    const DbcDatabase& db = parser.database();
    ASSERT_EQ(db.messages.size(), 2u);
    const DbcMessage& placeholder = db.messages[0];
    EXPECT_EQ(placeholder.name, "VECTOR__INDEPENDENT_SIG_MSG");
    EXPECT_TRUE(placeholder.isPlaceholder);
    EXPECT_FALSE(placeholder.isJ1939);
    EXPECT_EQ(placeholder.signals.at(0).comment, "Belongs to no message");
    EXPECT_EQ(placeholder.signals.at(0).valueDescriptions.size(), 1u);
    EXPECT_FALSE(db.messages[1].isPlaceholder);
    EXPECT_TRUE(db.messages[1].isJ1939);

    EXPECT_EQ(db.findMessage(placeholder.id, true), nullptr);
    EXPECT_EQ(db.findMessageForFrame(0x0C000003, true), nullptr);  // parameter group 0
    EXPECT_EQ(db.findByPgn(0x18000000), nullptr);
    EXPECT_EQ(db.findMessageForFrame(0x0CF00401, true), &db.messages[1]);
    DbcDatabase unindexed = db;
    unindexed.messages.push_back(DbcMessage());  // lookups fall back to scanning
    EXPECT_EQ(unindexed.findMessageForFrame(0x0C000003, true), nullptr);

    // A real message with identifier 0 and the placeholder never take each other's lines.
    const DbcDatabase both = parseDbcText(
        "BO_ 3221225472 VECTOR__INDEPENDENT_SIG_MSG: 0 Vector__XXX\n SG_ S : 0|8@1+ (1,0) [0|1] \"\" X\n\n"
        "BO_ 2147483648 Zero: 8 X\n SG_ S : 0|8@1+ (1,0) [0|1] \"\" X\n\n"
        "CM_ SG_ 2147483648 S \"real\";\nCM_ SG_ 3221225472 S \"placeholder\";\n"
        "BA_ \"GenSigStartValue\" SG_ 2147483648 S 5;\nCM_ BO_ 0 \"zero\";\n");
    EXPECT_EQ(both.messages.at(0).signals.at(0).comment, "placeholder");
    EXPECT_EQ(both.messages.at(1).signals.at(0).comment, "real");
    EXPECT_FALSE(both.messages.at(0).signals.at(0).hasStartValue);
    EXPECT_TRUE(both.messages.at(1).signals.at(0).hasStartValue);
    EXPECT_EQ(both.messages.at(1).comment, "zero");
    EXPECT_EQ(both.findMessage(0, true), &both.messages.at(1));
}

// A frame format given by number is the entry of the attribute's own list; files without a list
// use the standard order.
TEST(DbcFieldForms, FrameFormatByTheAttributesList) {
    const DbcParser parser = parseDbcFixture("frame_format_list.dbc");
    const DbcDatabase& db = parser.database();
    struct Row { const char* name; bool fd; bool j1939; };
    const Row rows[] = {{"ClassicExt", false, false}, {"FdExt", true, false}, {"Pg", false, true}, {"FdStd", true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dbcMessage(db, row.name).isFd, row.fd);
        EXPECT_EQ(dbcMessage(db, row.name).isJ1939, row.j1939);
    }

    const std::string messages = "BO_ 2566844672 Ext: 8 X\n\nBO_ 2566844928 Other: 8 X\n\n";
    const std::string list = "BA_DEF_ BO_ \"VFrameFormat\" ENUM \"StandardCAN\",\"ExtendedCAN\",\"J1939PG\";\n";
    struct Case {
        const char* what;
        std::string lines;
        bool extJ1939, otherJ1939;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"by name", "BA_ \"VFrameFormat\" BO_ 2566844672 \"J1939PG\";\n", true, false, {}},
        {"standard order without a list", "BA_ \"VFrameFormat\" BO_ 2566844672 3;\n", true, false, {}},
        {"the list read after the values", "BA_ \"VFrameFormat\" BO_ 2566844672 2;\n" + list, true, false, {}},
        {"an entry beyond the list", list + "BA_ \"VFrameFormat\" BO_ 2566844672 3;\n", false, false,
         {"DbcParser: VFrameFormat 3 of Ext is not in the attribute's list of 3 formats"}},
        {"a default by number", list + "BA_DEF_DEF_ \"VFrameFormat\" 2;\nBA_ \"VFrameFormat\" BO_ 2566844928 1;\n",
         true, false, {}},
        {"a default by number, standard order", "BA_DEF_DEF_ \"VFrameFormat\" 3;\n", true, true, {}},
        {"a default by number that is no J1939", list + "BA_DEF_DEF_ \"VFrameFormat\" 1;\n", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        const DbcDatabase text = parseDbcText(messages + c.lines);
        EXPECT_EQ(text.messages.at(0).isJ1939, c.extJ1939);
        EXPECT_EQ(text.messages.at(1).isJ1939, c.otherJ1939);
        EXPECT_EQ(log.texts(Level::Warning), c.warnings);
    }
}

// Limits beyond a double keep the signal, clamped to the nearest double, with a warning.
TEST(DbcFieldForms, LimitsBeyondADouble) {
    LogCapture log;
    const DbcParser parser = parseDbcFixture("limits_out_of_range.dbc");
    const DbcMessage& m = parser.database().messages.at(0);
    ASSERT_EQ(signalNames(m), (std::vector<std::string>{"Huge", "Tiny", "Normal"}));
    EXPECT_EQ(dbcSignal(m, "Huge").minimum, -DBL_MAX);
    EXPECT_EQ(dbcSignal(m, "Huge").maximum, DBL_MAX);
    EXPECT_EQ(dbcSignal(m, "Tiny").minimum, 0.0);
    EXPECT_EQ(log.texts(Level::Warning),
              (std::vector<std::string>{
                  "DbcParser: Signal Huge at line 19: minimum -1e999 does not fit a double, clamped to -1.7976931348623157e+308",
                  "DbcParser: Signal Huge at line 19: maximum 1e999 does not fit a double, clamped to 1.7976931348623157e+308",
                  "DbcParser: Signal Tiny at line 20: minimum 1e-999 does not fit a double, clamped to 0"}));

    // Forms of a number too large or too small; a factor beyond a double is still an error.
    struct Case { const char* limit; double expected; };
    const Case cases[] = {{"123456789e400", DBL_MAX}, {"+0.0001e313", DBL_MAX}, {"-0.000001e-320", -0.0},
                          {"0.0000e99999999999", 0.0}, {"12e-99999999999", 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        const DbcDatabase db = parseDbcText(std::string("BO_ 1 M: 8 X\n SG_ S : 0|8@1+ (1,0) [0|") + c.limit + "] \"\" X\n");
        ASSERT_EQ(db.messages.at(0).signals.size(), 1u);
        EXPECT_EQ(db.messages.at(0).signals[0].maximum, c.expected);
        EXPECT_EQ(std::signbit(db.messages.at(0).signals[0].maximum), std::signbit(c.expected));
    }
    LogCapture errors;
    const DbcDatabase factor = parseDbcText("BO_ 1 M: 8 X\n SG_ S : 0|8@1+ (1e999,0) [0|1] \"\" X\n");
    EXPECT_TRUE(factor.messages.at(0).signals.empty());
    EXPECT_EQ(errors.texts(Level::Error), std::vector<std::string>{"DbcParser: Parse error at line 2: stod argument out of range"});
}

// Lines that are no DBC statement say so; statements the parser has no use for are logged at debug
// level only.
TEST(DbcFieldForms, UnknownLinesAreReported) {
    LogCapture log;
    const DbcDatabase db = parseDbcText("BO_ 1 M: 8 X\nthis is no statement\nEV_ Env: 0 [0|1] \"\" 0 1 DUMMY_NODE_VECTOR0 X;\n"
                                        "SIG_GROUP_ 1 G 1 : S;\n");
    EXPECT_EQ(log.texts(Level::Warning),
              std::vector<std::string>{"DbcParser: Ignored line 2, no DBC statement: this is no statement"});
    EXPECT_TRUE(log.contains(Level::Debug, "DbcParser: Line 3 not used: EV_ Env: 0 [0|1] \"\" 0 1 DUMMY_NODE_VECTOR0 X;"));
}

TEST(DbcFieldForms, ExtendedMultiplexing) {
    LogCapture log;
    const DbcParser parser = parseDbcFixture("extended_multiplexing.dbc");
    const DbcMessage& m = parser.database().messages.at(0);
    struct Row { const char* name; const char* switchName; std::vector<std::pair<uint64_t, uint64_t>> ranges; };
    const Row rows[] = {
        {"Top", "", {}}, {"Sub", "Top", {{1, 1}}}, {"Low", "Top", {{0, 0}, {3, 5}}},
        {"Leaf", "Sub", {{3, 3}}}, {"Other", "Sub", {{2, 2}, {9, 15}}}, {"Always", "", {}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const DbcSignal& s = dbcSignal(m, row.name);
        EXPECT_EQ(s.multiplexorSwitch, row.switchName);
        std::vector<std::pair<uint64_t, uint64_t>> ranges;
        for (const auto& r : s.multiplexRanges) ranges.emplace_back(r.low, r.high);
        EXPECT_EQ(ranges, row.ranges);
    }
    EXPECT_TRUE(log.texts(Level::Warning).empty());
}

// Lines of extended multiplexing the parser cannot use say so; further lines for the same switch
// add ranges, a line naming another switch replaces them.
TEST(DbcFieldForms, ExtendedMultiplexingLines) {
    const std::string message = "BO_ 100 M: 8 X\n SG_ Mux M : 0|8@1+ (1,0) [0|1] \"\" X\n"
                                " SG_ Alt M : 8|8@1+ (1,0) [0|1] \"\" X\n SG_ Page m1 : 16|8@1+ (1,0) [0|1] \"\" X\n\n";
    struct Case {
        const char* what;
        std::string lines;
        const char* switchName;
        std::vector<std::pair<uint64_t, uint64_t>> ranges;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"blanks around the bounds and a missing semicolon", "SG_MUL_VAL_ 100 Page Mux 1 - 2 ,4-4\n", "Mux", {{1, 2}, {4, 4}}, {}},
        {"two lines for one switch", "SG_MUL_VAL_ 100 Page Mux 1-1;\nSG_MUL_VAL_ 100 Page Mux 7-9;\n", "Mux", {{1, 1}, {7, 9}}, {}},
        {"a later switch replaces", "SG_MUL_VAL_ 100 Page Mux 1-1;\nSG_MUL_VAL_ 100 Page Alt 2-2;\n", "Alt", {{2, 2}}, {}},
        {"largest bound", "SG_MUL_VAL_ 100 Page Mux 0-18446744073709551615;\n", "Mux", {{0, UINT64_MAX}}, {}},
        {"bound beyond 64 bits", "SG_MUL_VAL_ 100 Page Mux 0-18446744073709551616;\n", "", {},
         {"DbcParser: Failed to parse extended multiplexing line 6: SG_MUL_VAL_ 100 Page Mux 0-18446744073709551616;"}},
        {"no ranges", "SG_MUL_VAL_ 100 Page Mux ;\n", "", {},
         {"DbcParser: Failed to parse extended multiplexing line 6: SG_MUL_VAL_ 100 Page Mux ;"}},
        {"half a range", "SG_MUL_VAL_ 100 Page Mux 1-;\n", "", {},
         {"DbcParser: Failed to parse extended multiplexing line 6: SG_MUL_VAL_ 100 Page Mux 1-;"}},
        {"unknown signal", "SG_MUL_VAL_ 100 Nobody Mux 1-1;\n", "", {}, {"DbcParser: SG_MUL_VAL_ referenced unknown signal Nobody"}},
        {"unknown switch", "SG_MUL_VAL_ 100 Page Nowhere 1-1;\n", "", {},
         {"DbcParser: SG_MUL_VAL_ for Page names switch Nowhere, which M does not have"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        const DbcDatabase db = parseDbcText(message + c.lines);
        const DbcSignal& page = dbcSignal(db.messages.at(0), "Page");
        EXPECT_EQ(page.multiplexorSwitch, c.switchName);
        std::vector<std::pair<uint64_t, uint64_t>> ranges;
        for (const auto& r : page.multiplexRanges) ranges.emplace_back(r.low, r.high);
        EXPECT_EQ(ranges, c.ranges);
        EXPECT_EQ(log.texts(Level::Warning), c.warnings);
    }
}


// Lines that make a pattern search retry at every occurrence of its keyword, each retry looking to
// the line's end: each costs linear time. At these sizes quadratic work would take minutes.
TEST(DbcFieldForms, LongHostileLinesCostLinearTime) {
    const size_t size = 4u << 20;
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"signal fragments without a comma", " " + repeated("SG_ S : 0|8@1+ (1", size)},
        {"signal fragments without a parenthesis", " " + repeated("SG_ S : 0|8@1+ (1,", size)},
        {"fragments sharing one parenthesis, then blanks",
         " " + repeated("SG_ S : 0|8@1+ (1,", size / 2) + ")" + std::string(size / 2, ' ') + "x"},
        {"fragments sharing one bracket", " " + repeated("SG_ S : 0|8@1+ (1,0) [0|", size / 2) + "1]" + std::string(size / 2, ' ')},
        {"a name of many colons", " SG_ A" + repeated(":0|8@1+ (1", size)},
        {"attribute fragments without a semicolon", repeated("BA_ \"x\" ", size)},
        {"attribute fragments with carriage returns", repeated("BA_ \"x\" a\r", size)},
        {"start values without a semicolon", repeated("BA_ \"GenSigStartValue\" SG_ 1 S 1 ", size)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        const DbcDatabase db = parseDbcText("BO_ 1 M: 8 X\n SG_ Before : 0|8@1+ (1,0) [0|1] \"\" X\n" + c.text +
                                            "\n SG_ After : 8|8@1+ (1,0) [0|1] \"\" X\n");
        ASSERT_EQ(db.messages.size(), 1u);
        EXPECT_EQ(signalNames(db.messages[0]).front(), "Before");
        EXPECT_TRUE(db.attributes.empty());
    }

    // A comment that never closes over many lines is collected in linear time as well.
    const DbcDatabase db = parseDbcText("BO_ 1 M: 8 X\n SG_ S : 0|8@1+ (1,0) [0|1] \"\" X\n\nCM_ SG_ 1 S \"" +
                                        repeated("a line of text \" with a quote\n", size) + "VAL_TABLE_ T 1 \"One\";\n");
    // The text runs to the last quote of the statement.
    EXPECT_GT(db.messages.at(0).signals.at(0).comment.size(), size - 40);
    EXPECT_EQ(db.valueTables.count("T"), 1u);
}
