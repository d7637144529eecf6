/*
 * Checks the LDF lexer's readers for integers, numbers, names and quoted strings, and its skipping
 * of statements and brace blocks, along with the comment stripping of LdfParser. For every input
 * the tests check the result and also the unread tail, taken from the lexer's public text and pos
 * fields. A fresh lexer is built for each case, and SCOPED_TRACE names the input that failed.
 */
#include "core/databases/LdfLexer.h"
#include "core/databases/LdfParser.h"

#include "support/DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

using Core::Services::LdfLexer;
using Core::Services::LdfParser;

namespace {

// One integer input with its expected success, value and unread tail. A failing case expects 0,
// which is the value the loop stores before the call.
struct IntegerCase {
    std::string text;
    bool ok;
    int64_t value;
    std::string rest;  // what the lexer has not taken yet
};

struct NumberCase {
    std::string text;
    bool ok;
    double value;
    std::string rest;
};

// Returns the unread tail as text.substr(pos). It is empty when pos equals the text length, and
// substr would throw if pos ever went past the end.
std::string rest(const LdfLexer& lexer) { return lexer.text.substr(lexer.pos); }

}  // namespace

// Leading blanks are skipped and either x or X starts hex. Leading zeros stay decimal, so 007
// gives 7. INT64_MAX is accepted, while one more, or 2^64 in hex, fails with all its digits
// consumed. A plus sign fails and is left in place.
TEST(LdfLexer, ReadInteger) {
    const IntegerCase cases[] = {
        {"  42;", true, 42, ";"},
        {"-17,", true, -17, ","},
        {"0x1F}", true, 31, "}"},
        {"0X3c", true, 60, ""},
        {"-0x10", true, -16, ""},
        {"007", true, 7, ""},
        {"9223372036854775807", true, std::numeric_limits<int64_t>::max(), ""},
        {"9223372036854775808", false, 0, ""},
        {"0x10000000000000000", false, 0, ""},
        {"0xZ", false, 0, "Z"},  // the prefix stays taken
        {"-x", false, 0, "x"},   // and so does the sign
        {"+5", false, 0, "+5"},
        {"abc", false, 0, "abc"},
        {"", false, 0, ""},
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(c.text);
        LdfLexer lexer(c.text);
        int64_t value = 0;
        EXPECT_EQ(lexer.readInteger(value), c.ok);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(rest(lexer), c.rest);
    }
}

// A number stops at its second dot. An exponent is taken only when a digit follows the letter and
// its optional sign, so 4e+x leaves e+x. 1e400 overflows a double and fails, and a lone - or .
// fails after being consumed.
TEST(LdfLexer, ReadNumber) {
    const NumberCase cases[] = {
        {"19.2 kbps", true, 19.2, " kbps"},
        {"-.5", true, -0.5, ""},
        {"1.2.3", true, 1.2, ".3"},
        {"5.", true, 5.0, ""},
        {"5.6785558246e-04,", true, 5.6785558246e-04, ","},
        {"3.5E+02", true, 350.0, ""},
        {"1.222E09 ", true, 1.222e9, " "},
        {"2e", true, 2.0, "e"},          // no digit after the letter: not an exponent
        {"2 ms", true, 2.0, " ms"},
        {"4e+x", true, 4.0, "e+x"},
        {"1e400", false, 0.0, ""},
        {"-", false, 0.0, ""},
        {".", false, 0.0, ""},
        {"ms", false, 0.0, "ms"},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        LdfLexer lexer(c.text);
        double value = 0.0;
        EXPECT_EQ(lexer.readNumber(value), c.ok);
        EXPECT_DOUBLE_EQ(value, c.value);
        EXPECT_EQ(rest(lexer), c.rest);
    }
}

// The application runs in the user's locale; a decimal comma there must not change a number.
TEST(LdfLexer, ReadNumberIgnoresTheLocale) {
    // Without a locale that uses a decimal comma there is nothing to show, so the test is skipped
    // rather than passed.
    TestSupport::DecimalCommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma is installed";
    const std::string text = "12.75";
    LdfLexer lexer(text);
    double value = 0.0;
    EXPECT_TRUE(lexer.readNumber(value));
    EXPECT_DOUBLE_EQ(value, 12.75);
}

TEST(LdfLexer, NamesQuotesAndStatements) {
    const std::string text = "  _Name1: \"a b\" \"open";
    LdfLexer lexer(text);
    // A name may start with an underscore and go on with digits.
    EXPECT_EQ(lexer.readIdentifier(), "_Name1");
    EXPECT_EQ(lexer.readIdentifier(), "");  // ':' starts no name and is not taken
    EXPECT_FALSE(lexer.expect(';'));
    EXPECT_TRUE(lexer.expect(':'));
    EXPECT_EQ(lexer.readQuotedString(), "a b");
    EXPECT_EQ(lexer.readQuotedString(), "open");  // a missing closing quote takes the rest
    EXPECT_TRUE(lexer.atEnd());
    // At the end, peek gives '\0' instead of reading past the text.
    EXPECT_EQ(lexer.peek(), '\0');

    // A leading digit starts no name, and there is no quote to read, so both calls give "" and
    // take nothing. skipStatement takes everything through the ';', and with no ';' left it runs
    // to the end.
    const std::string digits = "9abc x; y";
    LdfLexer other(digits);
    EXPECT_EQ(other.readIdentifier(), "");
    EXPECT_EQ(other.readQuotedString(), "");
    other.skipStatement();
    EXPECT_EQ(rest(other), " y");
    other.skipStatement();
    EXPECT_TRUE(other.atEnd());
}

// line starts at 1 and rises for each newline passed, whether by reading, by skipStatement or by
// skipBraces. Reading b passes two newlines, giving 3. skipBraces passes the nested block's two
// newlines, giving 6. at() prefixes the current line.
TEST(LdfLexer, CountsLinesItPasses) {
    const std::string text = "a\n\nb;\nc {\n{ }\n}\n d";
    LdfLexer lexer(text);
    EXPECT_EQ(lexer.readIdentifier(), "a");
    EXPECT_EQ(lexer.line, 1);
    EXPECT_EQ(lexer.readIdentifier(), "b");
    EXPECT_EQ(lexer.line, 3);
    lexer.skipStatement();
    EXPECT_EQ(lexer.readIdentifier(), "c");
    EXPECT_EQ(lexer.line, 4);
    lexer.skipWhitespace();
    lexer.skipBraces();
    EXPECT_EQ(lexer.line, 6);
    EXPECT_EQ(lexer.readIdentifier(), "d");
    EXPECT_EQ(lexer.line, 7);
    EXPECT_EQ(lexer.at("oops"), "line 7: oops");
}

// A line comment is dropped up to its newline. A block comment's body turns into spaces while its
// newlines stay. The markers are found inside quotes as well, and a single slash is no marker.
TEST(LdfLexer, StripComments) {
    const struct {
        std::string text;
        std::string stripped;
    } cases[] = {
        {"a // note\nb", "a \nb"},
        {"a // note", "a "},
        {"a /* x\ny */b", "a   \n  b"},   // newlines stay so line numbers hold
        {"a /* open\n", "a      \n"},    // an unclosed block runs to the end
        {"\"km//h\";\nx", "\"km\nx"},    // markers count inside quotes too
        {"1/2 * 3", "1/2 * 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LdfParser::stripComments(c.text), c.stripped);
    }
}
