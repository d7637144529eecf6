#pragma once

#include "core/bus/Message.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The monitor's one-line filter language, e.g. `id >= 0x100 && id <= 0x1FF && dir == rx` or
// `!(bus == lin) || data[0] == 0xFF`. Compiled once into a tree, then tested per message.

enum class FilterNodeKind { And = 0, Or = 1, Not = 2, Comparison = 3 };
enum class FilterField { Id = 0, Dlc = 1, Channel = 2, Data = 3, Direction = 4, Bus = 5 };
enum class FilterCompareOp { Equal = 0, NotEqual = 1, Greater = 2, Less = 3, GreaterEqual = 4, LessEqual = 5 };

struct FilterNode {
    FilterNodeKind kind = FilterNodeKind::And;
    std::unique_ptr<FilterNode> left;
    std::unique_ptr<FilterNode> right;
    FilterField field = FilterField::Id;
    int32_t byteIndex = 0;
    FilterCompareOp op = FilterCompareOp::Equal;
    bool isNumber = true;
    int64_t number = 0;
    std::string text;  // "rx"/"tx" or "can"/"lin", lower case
};

enum class FilterTokenKind { Identifier = 0, Number = 1, Operator = 2, LeftBracket = 3, RightBracket = 4,
                             LeftParen = 5, RightParen = 6, End = 7 };

struct FilterToken {
    FilterTokenKind kind = FilterTokenKind::End;
    std::string text;
    int64_t value = 0;
};

class FilterExpression {
public:
    FilterExpression() = default;
    FilterExpression(FilterExpression&&) noexcept = default;
    FilterExpression& operator=(FilterExpression&&) noexcept = default;

    // Drops the current tree first. Blank text: true, no tree. On an error: false, no tree (every
    // message then matches) and the error text in *error when error is not null.
    bool compile(const std::string& text, std::string* error);

    // True without a tree.
    bool matches(const Core::Bus::Message& message) const;

    // The token list of a text, as the parser sees it (throws std::runtime_error with the error text).
    static std::vector<FilterToken> tokenize(const std::string& text);

private:
    std::unique_ptr<FilterNode> m_root;
};
