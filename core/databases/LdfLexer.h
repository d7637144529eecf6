#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Core::Services {

// The cursor that every LDF reader shares during one parse: a byte position in the comment-free
// text and the 1-based line of that position. It only moves forward and counts each newline it
// passes, so a message can name the line where a problem was found.
//
// Letters, digits and white space are the C library's classes on the unsigned byte: only ASCII
// letters are letters.
class LdfLexer {
public:
    explicit LdfLexer(const std::string& source) : text(source) {}
    LdfLexer(std::string&&) = delete;  // the lexer keeps a reference to the text

    const std::string& text;
    size_t pos = 0;
    int32_t line = 1;

    bool atEnd() const { return pos >= text.size(); }
    // The next character, or 0 at the end.
    char peek() const { return atEnd() ? '\0' : text[pos]; }
    // Moves past one character.
    void advance();

    void skipWhitespace();
    // After white space: moves past `c` when it comes next.
    bool expect(char c);
    // After white space: a letter or '_' and the letters, digits and '_' after it; empty when
    // none starts here.
    std::string readIdentifier();
    // After white space: [-][0x]digits as a 64-bit signed number. False without a digit (a sign
    // or prefix taken stays taken) or when the digits do not fit.
    bool readInteger(int64_t& out);
    // After white space: [-]digits[.digits][e[+-]digits]. False without a digit or outside the
    // range of a double. Read locale-free: a decimal comma locale changes nothing.
    bool readNumber(double& out);
    // After white space: the text between two double quotes (no escapes; a missing closing quote
    // takes the rest). Empty, moving nothing more, when no quote comes next.
    std::string readQuotedString();
    // Moves past the next ';' (or to the end).
    void skipStatement();
    // At a '{': moves past the matching '}', nested braces included, and returns true; false when
    // the text ends before that '}' (the lexer is then at the end).
    bool skipBraces();

    // "line N: " + message, N being the current line.
    std::string at(const std::string& message) const;

private:
    void moveTo(size_t end);
};

}  // namespace Core::Services
