/*
 * Tests FilterExpression. compile turns filter text into a tree, matches checks a Message against
 * that tree, and tokenize exposes the lexer on its own. A failed compile leaves no tree, and with
 * no tree matches accepts every frame. Each test walks a table of cases, and SCOPED_TRACE names
 * the text of any case that fails.
 */
#include "core/filters/FilterExpression.h"

#include <gtest/gtest.h>

using Core::Bus::FrameId;
using Core::Bus::Message;
using Core::Bus::Protocol;

namespace {

// Builds a test frame whose DLC is the payload length, so frame(0x100, false, {0xFF, 0x01}) has
// dlc 2. Channel and direction default to 0, which the evaluation cases read as ch 1 and dir rx.
Message frame(uint32_t id, bool extended = false, std::vector<uint8_t> data = {}, Protocol protocol = Protocol::CAN,
              uint8_t channel = 0, int32_t direction = 0) {
    Message m(FrameId(id, extended), "F", static_cast<uint16_t>(data.size()), protocol);
    m.setData(data);
    m.channel = channel;
    m.direction = direction;
    return m;
}

}  // namespace

TEST(FilterExpression, CompileErrors) {
    struct Case { std::string text; std::string error; };
    std::string longChain = "id == 0";
    // Gives 5001 comparisons joined by || with no nesting at all, so the "too complex" limit is
    // reached by length alone, not only by the depth of parentheses or repeated '!'.
    for (int i = 0; i < 5000; ++i) longChain += " || id == 1";
    // Error strings must match exactly. Keywords are lowercased before they are reported, so
    // 'Speed' becomes 'speed' and 'Both' becomes 'both'. A bare "0x" reports all of the remaining
    // text after "near". Values beyond signed 64 bits are invalid numbers. Data indexes above 63
    // are rejected, even 4294967301 and 0x100000005, which would wrap to 5 in 32 bits.
    const Case cases[] = {
        {"id = 5", "unexpected character '='"},
        {"id == 5 & dlc == 1", "unexpected character '&'"},
        {"id == 5 | dlc == 1", "unexpected character '|'"},
        {"data[-1] == 0", "unexpected character '-'"},
        {"id == 5 $", "unexpected character '$'"},
        {"id == 0x", "invalid number near '0x'"},
        {"id == 0x && dlc == 1", "invalid number near '0x && dlc == 1'"},
        {"id == 0xZZ", "invalid number '0xZZ'"},
        {"id == 99999999999999999999", "invalid number '99999999999999999999'"},
        {"id == 0x8000000000000000", "invalid number '0x8000000000000000'"},
        {"id == 5 5", "expected end of expression"},
        {"(id == 5", "expected ')'"},
        {"\v", "expected a field (id/dlc/ch/data/dir/bus)"},
        {"== 5", "expected a field (id/dlc/ch/data/dir/bus)"},
        {"id == 1 &&", "expected a field (id/dlc/ch/data/dir/bus)"},
        {"5 == id", "expected a field (id/dlc/ch/data/dir/bus)"},
        {"Speed > 3", "unknown field 'speed'"},
        {"data == 1", "expected '[' after data"},
        {"data[x] == 1", "expected byte index in data[...]"},
        {"data[64] == 0", "data index out of range"},
        {"data[0x7FFFFFFF] == 0", "data index out of range"},
        {"data[4294967296] == 0", "data index out of range"},
        {"data[4294967301] == 0", "data index out of range"},
        {"data[0x100000005] == 0", "data index out of range"},
        {"data[1 == 0", "expected ']'"},
        {"id 5", "expected comparison operator"},
        {"id", "expected comparison operator"},
        {"id ! 5", "invalid operator '!'"},
        {"id && 5", "invalid operator '&&'"},
        {"id || 5", "invalid operator '||'"},
        {"id == rx", "expected a number"},
        {"dlc >=", "expected a number"},
        {"dir > rx", "dir only supports == / !="},
        {"BUS <= can", "bus only supports == / !="},
        {"dir == 1", "expected rx/tx or can/lin"},
        {"bus == j1939", "invalid value 'j1939' for bus"},
        {"DIR == Both", "invalid value 'both' for dir"},
        {"dir == can", "invalid value 'can' for dir"},
        {std::string(300, '(') + "id == 1" + std::string(300, ')'), "expression too complex"},
        {std::string(100000, '!') + "id == 1", "expression too complex"},
        {longChain, "expression too complex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FilterExpression e;
        std::string error;
        // The error text is only written on failure, and each case here must fail.
        EXPECT_FALSE(e.compile(c.text, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(e.matches(frame(0x123)));  // no tree: everything passes
        // A null error pointer is allowed: compile still reports the failure through its return
        // value.
        EXPECT_FALSE(e.compile(c.text, nullptr));
    }
}

TEST(FilterExpression, Evaluation) {
    // Fixtures for the evaluation cases. ext is extended, has channel 1 and direction 1 (tx). lin
    // and j1939 differ from the others only in protocol. fd64 carries 64 bytes of 0xAA.
    const Message std100 = frame(0x100, false, {0xFF, 0x01});
    const Message ext = frame(0x18FEF100, true, {1, 2, 3, 4, 5, 6, 7, 8}, Protocol::CAN, 1, 1);
    const Message lin = frame(0x21, false, {0x10}, Protocol::LIN);
    const Message fd64 = frame(0x7FF, false, std::vector<uint8_t>(64, 0xAA), Protocol::CAN_FD);
    const Message j1939 = frame(0x18FEF100, true, {}, Protocol::J1939);
    const Message id12 = frame(12);
    const Message id1 = frame(1);

    struct Case { std::string text; const Message* message; bool expected; };
    // Empty or whitespace-only text compiles and matches everything. Field names and the
    // rx/tx/can/lin keywords are case-insensitive. A number ends at the first non-digit, so "12ab"
    // reads as 12 and "0x1G" as 1. "bus == can" also accepts CAN_FD and J1939 frames. ch is one
    // more than Message::channel. A leading '!' negates the whole comparison that follows it, so
    // "!id == 1" is true for id 0x100.
    const Case cases[] = {
        {"", &std100, true},
        {" \t\r\n", &lin, true},
        {"id >= 0x100 && id <= 0x1FF && dir == rx", &std100, true},
        {"id >= 0x100 && id <= 0x1FF && dir == rx", &ext, false},
        {"!(bus == lin) || data[0] == 0xFF", &lin, false},
        {"!(bus == lin) || data[0] == 0x10", &lin, true},
        {"ID == 0x7ff", &fd64, true},
        {"Id==2047", &fd64, true},
        {"id == 0X7FF", &fd64, true},
        {"id == 0x0x7FF", &fd64, true},  // strtoll takes a second prefix in base 16
        {"id == 12ab", &id12, true},  // the run reads as 12
        {"id == 0x1G", &id1, true},
        {"dir == RX", &std100, true},
        {"dir == tx", &ext, true},
        {"bus != Lin", &std100, true},
        {"bus == can", &fd64, true},
        {"bus == can", &j1939, true},
        {"bus == lin", &lin, true},
        {"ch == 1", &std100, true},
        {"ch == 2", &ext, true},
        {"data[7] != 0", &std100, false},  // too few bytes: false for every operator
        {"data[7] == 8", &ext, true},
        {"data[63] == 0xAA", &fd64, true},
        {"data[0x3F] != 0xAA", &fd64, false},
        {"dlc == 64", &fd64, true},
        {"dlc == 2", &std100, true},
        {"dlc > 1 && dlc < 3", &std100, true},
        {"id != 0x100", &std100, false},
        {"id > 0xFF", &std100, true},
        {"id < 0x100", &std100, false},
        {"id <= 0x100", &std100, true},
        {"id == 1 || id == 0x100 && dlc == 5", &std100, false},  // && binds tighter
        {"id == 0x100 || id == 1 && dlc == 5", &std100, true},
        {"(id == 0x100 || id == 1) && dlc == 5", &std100, false},
        {"!id == 1 && dlc == 2", &std100, true},
        {"!!id == 0x100", &std100, true},
        {"!(id == 0x100)", &std100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FilterExpression e;
        std::string error;
        // ASSERT ends the whole test at the first case that fails to compile, and it prints the
        // compiler's message.
        ASSERT_TRUE(e.compile(c.text, &error)) << error;
        EXPECT_EQ(e.matches(*c.message), c.expected);
    }
}

// A failed compile drops the tree from the earlier successful compile instead of keeping it, so
// the filter falls back to passing every frame. Whitespace-only text likewise replaces a tree with
// no tree.
TEST(FilterExpression, FailedCompileDropsEarlierTree) {
    FilterExpression e;
    ASSERT_TRUE(e.compile("id == 1", nullptr));
    EXPECT_FALSE(e.matches(frame(2)));
    std::string error = "unchanged on success";
    EXPECT_FALSE(e.compile("id ==", &error));
    EXPECT_TRUE(e.matches(frame(2)));
    ASSERT_TRUE(e.compile("id == 1", &error));
    ASSERT_TRUE(e.compile("   ", &error));
    EXPECT_TRUE(e.matches(frame(2)));
}

TEST(FilterExpression, Tokens) {
    // No spaces are needed between tokens. "!" and "!=" lex as different operators. Number tokens
    // are compared by their parsed value (0x1f gives 31) and other tokens by their text. The
    // stream ends with an End token whose text is empty.
    const auto tokens = FilterExpression::tokenize("data[3]>=0x1f||!(dir!=tx)");
    std::vector<std::pair<FilterTokenKind, std::string>> got;
    for (const auto& t : tokens) got.emplace_back(t.kind, t.kind == FilterTokenKind::Number ? std::to_string(t.value) : t.text);
    const std::vector<std::pair<FilterTokenKind, std::string>> expected = {
        {FilterTokenKind::Identifier, "data"}, {FilterTokenKind::LeftBracket, "["}, {FilterTokenKind::Number, "3"},
        {FilterTokenKind::RightBracket, "]"}, {FilterTokenKind::Operator, ">="}, {FilterTokenKind::Number, "31"},
        {FilterTokenKind::Operator, "||"}, {FilterTokenKind::Operator, "!"}, {FilterTokenKind::LeftParen, "("},
        {FilterTokenKind::Identifier, "dir"}, {FilterTokenKind::Operator, "!="}, {FilterTokenKind::Identifier, "tx"},
        {FilterTokenKind::RightParen, ")"}, {FilterTokenKind::End, ""}};
    EXPECT_EQ(got, expected);
}
