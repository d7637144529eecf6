#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Core::Managers {

// What a condition tests. Values 4, 5, 6 and above 7 are unsupported and never hold.
enum class FilterType : int { MessageId = 0, BusType = 1, DataLength = 2, Always = 3, Direction = 7 };

// How a condition compares. Numbers take 0-5, texts 0, 1, 6, 7 and 10; 8 and 9 fit neither.
enum class FilterOperator : int {
    Equals = 0,
    NotEquals = 1,
    GreaterThan = 2,
    LessThan = 3,
    GreaterOrEqual = 4,
    LessOrEqual = 5,
    Contains = 6,
    NotContains = 7,
    Regex = 10
};

// Block rules win over pass rules; every action other than Block passes.
enum class FilterAction : int { Pass = 0, Block = 1 };

// One test of a rule. The filters page fills `field` with its key text ("messageId", "busType",
// "direction"); the engine reads only type, op and value.
struct FilterCondition {
    FilterCondition(FilterType conditionType, FilterOperator conditionOp, std::string conditionField,
                    std::string conditionValue)
        : type(conditionType), op(conditionOp), field(std::move(conditionField)), value(std::move(conditionValue))
    {
    }

    FilterType type;
    FilterOperator op;
    std::string field;
    std::string value;  // identifier or length as a number text, or "CAN"/"LIN", "Rx"/"Tx", a pattern
};

// A pass or block rule as the filters page builds it (the quick filter is the rule "quick",
// "Quick Filter"); the engine keeps its own copy.
struct FilterRule {
    FilterRule(std::string ruleId, std::string ruleName) : id(std::move(ruleId)), name(std::move(ruleName)) {}

    std::string id;
    std::string name;
    std::string description;
    bool enabled = true;
    std::vector<FilterCondition> conditions;  // a rule without conditions never matches
    bool requireAll = true;                   // every condition, or any one
    int priority = 0;                         // the page's row number; filtering ignores it
    FilterAction action = FilterAction::Pass;
};

}  // namespace Core::Managers
