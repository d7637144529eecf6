/*
 * Implements the forward-only cursor over comment-free LDF text. Each reader skips leading white
 * space, consumes what it recognises and leaves pos just past it. Line is kept in step either one
 * character at a time through advance or in bulk through moveTo, which counts the newlines it
 * jumps over. Character classes are tested on the unsigned byte, so bytes above 127 never reach
 * the C library as negative values.
 */
#include "core/databases/LdfLexer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

namespace Core::Services {

namespace {
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool isLdfDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool isLdfHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool startsName(char c) { return c == '_' || std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool continuesName(char c) { return c == '_' || std::isalnum(static_cast<unsigned char>(c)) != 0; }
}  // namespace

// The newline is counted as it is passed, so afterwards line is the line of the character now
// under pos.
void LdfLexer::advance() {
    if (atEnd()) return;
    if (text[pos] == '\n') ++line;
    ++pos;
}

// Jumps to end, clamped to the text's size, adding the newlines in between to line; a target at or
// before pos is ignored, so the cursor never moves back.
void LdfLexer::moveTo(size_t end) {
    end = std::min(end, text.size());
    if (end <= pos) return;
    line += static_cast<int32_t>(std::count(text.begin() + pos, text.begin() + end, '\n'));
    pos = end;
}

void LdfLexer::skipWhitespace() {
    while (!atEnd() && isSpace(text[pos])) advance();
}

bool LdfLexer::expect(char c) {
    skipWhitespace();
    // The end test matters only for c == 0, which peek would otherwise match at the end of the
    // text.
    if (peek() != c || atEnd()) return false;
    advance();
    return true;
}

std::string LdfLexer::readIdentifier() {
    skipWhitespace();
    if (atEnd() || !startsName(text[pos])) return std::string();
    const size_t start = pos;
    size_t end = start + 1;
    while (end < text.size() && continuesName(text[end])) ++end;
    pos = end;  // a name holds no newline
    return text.substr(start, end - start);
}

bool LdfLexer::readInteger(int64_t& out) {
    skipWhitespace();
    bool negative = false;
    if (peek() == '-') {
        negative = true;
        advance();
    }
    int base = 10;
    // The prefix is taken only when x directly follows the 0, so "0" alone is decimal zero. Digits
    // are then read in the chosen base: "0x1G" reads as 1 and leaves pos at G, and "-0x10" gives
    // -16.
    if (peek() == '0' && pos + 1 < text.size() && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
    }
    const size_t start = pos;
    size_t end = start;
    while (end < text.size() && (base == 16 ? isLdfHexDigit(text[end]) : isLdfDigit(text[end]))) ++end;
    pos = end;
    if (end == start) return false;
    int64_t value = 0;
    // from_chars reads the digit run without its sign, so a value above INT64_MAX fails. Because
    // the sign is applied afterwards, "-9223372036854775808" is also rejected.
    const auto result = std::from_chars(text.data() + start, text.data() + end, value, base);
    if (result.ec != std::errc() || result.ptr != text.data() + end) return false;
    out = negative ? -value : value;
    return true;
}

bool LdfLexer::readNumber(double& out) {
    skipWhitespace();
    const size_t start = pos;
    size_t end = start;
    if (end < text.size() && text[end] == '-') ++end;
    bool digits = false;
    bool point = false;
    // A second '.' ends the number, so "1.2.3" reads as 1.2 and leaves pos at ".3".
    for (; end < text.size(); ++end) {
        const char c = text[end];
        if (isLdfDigit(c)) {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // An exponent is taken only when a digit follows it: "2e" is 2 and a word starting with e.
    if (digits && end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        if (exponent < text.size() && isLdfDigit(text[exponent])) {
            while (exponent < text.size() && isLdfDigit(text[exponent])) ++exponent;
            end = exponent;
        }
    }
    // pos moves before the checks, so a failed read still consumes what it scanned: a lone "-" or
    // "." is passed over. The schedule-table reader relies on this to tell digits that overflow
    // apart from no number at all.
    pos = end;
    if (!digits) return false;
    double value = 0.0;
    const auto result = std::from_chars(text.data() + start, text.data() + end, value);
    // Digits outside a double's range make from_chars report an error, so "1e999" fails.
    if (result.ec != std::errc() || result.ptr != text.data() + end) return false;
    out = value;
    return true;
}

std::string LdfLexer::readQuotedString() {
    skipWhitespace();
    if (peek() != '"' || atEnd()) return std::string();
    const size_t start = pos + 1;
    size_t close = text.find('"', start);
    if (close == std::string::npos) close = text.size();
    std::string value = text.substr(start, close - start);
    // moveTo is used because a quoted string may span lines, and their newlines must still be
    // counted.
    moveTo(close == text.size() ? close : close + 1);
    return value;
}

void LdfLexer::skipStatement() {
    const size_t semicolon = text.find(';', pos);
    moveTo(semicolon == std::string::npos ? text.size() : semicolon + 1);
}

// Depth rises at each '{', and a '}' that brings it to 0 or below ends the walk. Started at a '{',
// the match is found: "{a{b}c}" ends after the last brace. Started elsewhere, the first '}' ends
// it.
bool LdfLexer::skipBraces() {
    int depth = 0;
    while (!atEnd()) {
        const char c = text[pos];
        advance();
        if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth <= 0) {
            return true;
        }
    }
    return false;
}

std::string LdfLexer::at(const std::string& message) const {
    return "line " + std::to_string(line) + ": " + message;
}

}  // namespace Core::Services
