/*
 * Turns a filter text into a tree and tests frames against it. tokenize splits the text into
 * tokens that end with an End token. Parser builds the tree by recursive descent, with || binding
 * weakest, then &&, then ! and parentheses. evaluate walks the tree for each message. Every
 * lexical or grammar error is thrown as std::runtime_error and is caught only in compile, which
 * then leaves no tree. The parser counts nesting and comparisons so that recursively evaluating
 * and freeing the tree stays bounded.
 */
#include "core/filters/FilterExpression.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace {

// The cast to unsigned char keeps bytes above 127 from becoming negative values, which the
// <cctype> functions do not accept.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool isAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool isAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Lowers ASCII letters only, independent of the C locale, so 'ID' or 'Rx' compare the same
// everywhere.
std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// The number of a run, read as strtoll would: up to the first character that is not a digit of
// the base. Returns false when no digit was read or the value does not fit 64 bits.
bool readNumber(const std::string& digits, int base, int64_t& value) {
    int64_t result = 0;
    size_t i = 0;
    // strtoll takes one more hexadecimal prefix in base 16.
    if (base == 16 && digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(digits[2]))) {
        i = 2;
    }
    const size_t first = i;
    for (; i < digits.size(); ++i) {
        const char c = digits[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'z') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z') d = c - 'A' + 10;
        else break;
        // A letter beyond the base ends the run like any other character: in base 10 every letter
        // does, in base 16 'g' onward does.
        if (d >= base) break;
        // Overflow is tested before multiplying, because result*base+d fits exactly when result <=
        // (INT64_MAX-d)/base; in base 10 the run 9223372036854775808 fails here on its last digit.
        if (result > (INT64_MAX - d) / base) return false;
        result = result * base + d;
    }
    // No digit was consumed, e.g. an empty run or one starting with 'g' in base 16.
    if (i == first) return false;
    value = result;
    return true;
}

// Works over a token list that always ends with an End token.
class Parser {
public:
    explicit Parser(std::vector<FilterToken> tokens) : m_tokens(std::move(tokens)) {}

    std::unique_ptr<FilterNode> parse() {
        auto root = expression();
        // Requiring End here rejects trailing tokens, e.g. 'id == 1 )' or 'id == 1 dlc == 2'.
        expect(FilterTokenKind::End, "end of expression");
        return root;
    }

private:
    const FilterToken& current() const { return m_tokens[m_pos]; }
    void advance() {
        // Stays on the final End token, so advancing at the end is harmless and current() always
        // stays in range.
        if (m_pos + 1 < m_tokens.size()) ++m_pos;
    }
    bool isOperator(const char* text) const {
        return current().kind == FilterTokenKind::Operator && current().text == text;
    }
    void expect(FilterTokenKind kind, const std::string& description) {
        if (current().kind != kind) throw std::runtime_error("expected " + description);
        advance();
    }

    static std::unique_ptr<FilterNode> binary(FilterNodeKind kind, std::unique_ptr<FilterNode> left,
                                              std::unique_ptr<FilterNode> right) {
        auto node = std::make_unique<FilterNode>();
        node->kind = kind;
        node->left = std::move(left);
        node->right = std::move(right);
        return node;
    }

    // Lowest precedence: a || b && c builds Or(a, And(b, c)), and chains fold to the left, so a ||
    // b || c is Or(Or(a, b), c).
    std::unique_ptr<FilterNode> expression() {
        auto node = andTerm();
        while (isOperator("||")) {
            advance();
            node = binary(FilterNodeKind::Or, std::move(node), andTerm());
        }
        return node;
    }

    std::unique_ptr<FilterNode> andTerm() {
        auto node = unary();
        while (isOperator("&&")) {
            advance();
            node = binary(FilterNodeKind::And, std::move(node), unary());
        }
        return node;
    }

    // Nesting and length are bounded: the tree is evaluated and freed recursively, and an
    // expression read from a project file must not be able to exhaust the stack.
    void enter() {
        if (++m_nesting > kMaxNesting) throw std::runtime_error("expression too complex");
    }

    // Every '!' and every '(' passes through here, so each adds one level, and roughly 256 nested
    // levels throw. After a throw the counter is not restored, because the parser is discarded.
    std::unique_ptr<FilterNode> unary() {
        enter();
        auto node = unaryInner();
        --m_nesting;
        return node;
    }

    std::unique_ptr<FilterNode> unaryInner() {
        if (isOperator("!")) {
            advance();
            auto node = std::make_unique<FilterNode>();
            node->kind = FilterNodeKind::Not;
            // '!' takes a single unary operand, so in !id == 1 && dlc == 2 only id == 1 is
            // negated.
            node->left = unary();
            return node;
        }
        if (current().kind == FilterTokenKind::LeftParen) {
            advance();
            auto node = expression();
            expect(FilterTokenKind::RightParen, "')'");
            return node;
        }
        return comparison();
    }

    std::unique_ptr<FilterNode> comparison() {
        if (current().kind != FilterTokenKind::Identifier) {
            throw std::runtime_error("expected a field (id/dlc/ch/data/dir/bus)");
        }
        // Field names are case-insensitive, so 'ID' and 'Id' both select the identifier.
        const std::string name = lower(current().text);
        advance();
        // A flat && or || chain does not raise nesting, but it yields a left-leaning tree as deep
        // as its length; counting comparisons over the whole text bounds that depth at 4096.
        if (++m_comparisons > kMaxComparisons) throw std::runtime_error("expression too complex");

        auto node = std::make_unique<FilterNode>();
        node->kind = FilterNodeKind::Comparison;
        if (name == "id") node->field = FilterField::Id;
        else if (name == "dlc") node->field = FilterField::Dlc;
        else if (name == "ch") node->field = FilterField::Channel;
        else if (name == "dir") node->field = FilterField::Direction;
        else if (name == "bus") node->field = FilterField::Bus;
        else if (name == "data") node->field = FilterField::Data;
        else throw std::runtime_error("unknown field '" + name + "'");

        if (node->field == FilterField::Data) {
            expect(FilterTokenKind::LeftBracket, "'[' after data");
            if (current().kind != FilterTokenKind::Number) {
                throw std::runtime_error("expected byte index in data[...]");
            }
            // The whole number is checked: data[4294967301] is out of range, not byte 5.
            const int64_t index = current().value;
            // Whether the byte exists is known only per message, and is checked in evaluate.
            if (index < 0 || index > 63) throw std::runtime_error("data index out of range");
            node->byteIndex = static_cast<int32_t>(index);
            advance();
            expect(FilterTokenKind::RightBracket, "']'");
        }

        if (current().kind != FilterTokenKind::Operator) throw std::runtime_error("expected comparison operator");
        const std::string& op = current().text;
        if (op == "==") node->op = FilterCompareOp::Equal;
        else if (op == "!=") node->op = FilterCompareOp::NotEqual;
        else if (op == ">") node->op = FilterCompareOp::Greater;
        else if (op == "<") node->op = FilterCompareOp::Less;
        else if (op == ">=") node->op = FilterCompareOp::GreaterEqual;
        else if (op == "<=") node->op = FilterCompareOp::LessEqual;
        else throw std::runtime_error("invalid operator '" + op + "'");
        advance();

        // Direction and bus compare words, so only equality tests are accepted; the word is stored
        // in lower case for evaluate.
        if (node->field == FilterField::Direction || node->field == FilterField::Bus) {
            if (node->op != FilterCompareOp::Equal && node->op != FilterCompareOp::NotEqual) {
                throw std::runtime_error(name + " only supports == / !=");
            }
            if (current().kind != FilterTokenKind::Identifier) throw std::runtime_error("expected rx/tx or can/lin");
            const std::string word = lower(current().text);
            const bool valid = node->field == FilterField::Direction ? (word == "rx" || word == "tx")
                                                                     : (word == "can" || word == "lin");
            if (!valid) throw std::runtime_error("invalid value '" + word + "' for " + name);
            node->isNumber = false;
            node->text = word;
            advance();
            return node;
        }

        // id, dlc, ch and data take a number and accept all six operators.
        if (current().kind != FilterTokenKind::Number) throw std::runtime_error("expected a number");
        node->isNumber = true;
        node->number = current().value;
        advance();
        return node;
    }

    static constexpr int kMaxNesting = 256;
    static constexpr int kMaxComparisons = 4096;

    std::vector<FilterToken> m_tokens;
    size_t m_pos = 0;
    int m_nesting = 0;
    int m_comparisons = 0;
};

// The trailing return covers only op values outside the enumerators.
bool compare(int64_t value, FilterCompareOp op, int64_t operand) {
    switch (op) {
    case FilterCompareOp::Equal: return value == operand;
    case FilterCompareOp::NotEqual: return value != operand;
    case FilterCompareOp::Greater: return value > operand;
    case FilterCompareOp::Less: return value < operand;
    case FilterCompareOp::GreaterEqual: return value >= operand;
    case FilterCompareOp::LessEqual: return value <= operand;
    }
    return false;
}

bool evaluate(const FilterNode& node, const Core::Bus::Message& message) {
    switch (node.kind) {
    // And and Or short-circuit, so the right side is skipped once the left decides.
    case FilterNodeKind::And: return evaluate(*node.left, message) && evaluate(*node.right, message);
    case FilterNodeKind::Or: return evaluate(*node.left, message) || evaluate(*node.right, message);
    case FilterNodeKind::Not: return !evaluate(*node.left, message);
    case FilterNodeKind::Comparison: break;
    }
    if (!node.isNumber) {
        std::string word;
        if (node.field == FilterField::Direction) {
            // A direction value of 1 reads as tx and any other value as rx; bus is lin only for
            // LIN frames and can for every other protocol.
            word = message.direction == 1 ? "tx" : "rx";
        } else {
            word = message.protocol() == Core::Bus::Protocol::LIN ? "lin" : "can";
        }
        const bool equal = word == node.text;
        return node.op == FilterCompareOp::NotEqual ? !equal : equal;
    }
    int64_t value = 0;
    switch (node.field) {
    case FilterField::Id: value = message.id(); break;
    case FilterField::Dlc: value = message.length(); break;
    // ch is one-based in the language: ch == 1 matches a frame on channel 0.
    case FilterField::Channel: value = static_cast<int64_t>(message.channel) + 1; break;
    case FilterField::Data: {
        const auto& data = message.data();
        // A byte the frame lacks makes the comparison false whatever the operator. On a 4-byte
        // frame, data[5] == 0 and data[5] != 0 are both false, while !(data[5] == 0) is true.
        if (node.byteIndex < 0 || static_cast<size_t>(node.byteIndex) >= data.size()) return false;
        value = data[static_cast<size_t>(node.byteIndex)];
        break;
    }
    default: return false;
    }
    return compare(value, node.op, node.number);
}

}  // namespace

// Skips whitespace and always appends an End token, which the parser relies on. Number tokens
// carry their value and have empty text; identifiers keep their original case.
std::vector<FilterToken> FilterExpression::tokenize(const std::string& text) {
    std::vector<FilterToken> tokens;
    size_t i = 0;
    const size_t n = text.size();
    auto push = [&](FilterTokenKind kind, std::string tokenText, int64_t value = 0) {
        tokens.push_back(FilterToken{kind, std::move(tokenText), value});
    };
    while (i < n) {
        const char c = text[i];
        if (isSpace(c)) {
            ++i;
            continue;
        }
        if (isAlpha(c) || c == '_') {
            const size_t start = i;
            while (i < n && (isAlnum(text[i]) || text[i] == '_')) ++i;
            push(FilterTokenKind::Identifier, text.substr(start, i - start));
            continue;
        }
        if (isDigit(c)) {
            const size_t start = i;
            int base = 10;
            size_t digitsStart = i;
            // A 0x or 0X prefix switches to hexadecimal, and readNumber sees only the characters
            // after it.
            if (c == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
                base = 16;
                digitsStart = i + 2;
            }
            i = digitsStart;
            while (i < n && isAlnum(text[i])) ++i;
            // '0x' with no letter or digit after it, e.g. at the end of the text, is an error.
            if (i == digitsStart) throw std::runtime_error("invalid number near '" + text.substr(start) + "'");
            int64_t value = 0;
            if (!readNumber(text.substr(digitsStart, i - digitsStart), base, value)) {
                throw std::runtime_error("invalid number '" + text.substr(start, i - start) + "'");
            }
            push(FilterTokenKind::Number, std::string(), value);
            continue;
        }
        // A NUL past the end lets the two-character checks run without reading out of range.
        const char next = i + 1 < n ? text[i + 1] : '\0';
        switch (c) {
        case '!':
            if (next == '=') { push(FilterTokenKind::Operator, "!="); i += 2; }
            else { push(FilterTokenKind::Operator, "!"); ++i; }
            continue;
        case '<':
        case '>':
            if (next == '=') { push(FilterTokenKind::Operator, std::string{c, '='}); i += 2; }
            else { push(FilterTokenKind::Operator, std::string(1, c)); ++i; }
            continue;
        case '=':
        case '&':
        case '|':
            // A single '=', '&' or '|' falls through to the error below, since these operators
            // must be doubled.
            if (next == c) {
                push(FilterTokenKind::Operator, std::string(2, c));
                i += 2;
                continue;
            }
            break;
        case '(': push(FilterTokenKind::LeftParen, "("); ++i; continue;
        case ')': push(FilterTokenKind::RightParen, ")"); ++i; continue;
        case '[': push(FilterTokenKind::LeftBracket, "["); ++i; continue;
        case ']': push(FilterTokenKind::RightBracket, "]"); ++i; continue;
        default: break;
        }
        throw std::runtime_error(std::string("unexpected character '") + c + "'");
    }
    push(FilterTokenKind::End, std::string());
    return tokens;
}

bool FilterExpression::compile(const std::string& text, std::string* error) {
    m_root.reset();
    // Text made only of spaces, tabs, CR and LF means no filter: success with no tree, so every
    // message matches.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return true;
    try {
        Parser parser(tokenize(text));
        m_root = parser.parse();
        return true;
    } catch (const std::runtime_error& e) {
        // A failed compile also leaves no tree, so matches passes every message instead of keeping
        // the previous filter.
        m_root.reset();
        if (error) *error = e.what();
        return false;
    }
}

bool FilterExpression::matches(const Core::Bus::Message& message) const {
    if (!m_root) return true;
    return evaluate(*m_root, message);
}
