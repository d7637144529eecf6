/*
 * Turns the Filters page's texts into project rule records and engine rules, with no widget
 * involved. Table cells pass through ruleRecordFromCells into records, and cellsFromRuleRecord
 * goes back for display; filterEngineRules joins the quick filter's optional rule with one rule
 * per enabled record. Every identifier range becomes a pair of greater-or-equal and less-or-equal
 * conditions on the decimal identifier.
 */
#include "gui/widgets/FiltersPanelRules.h"

#include <algorithm>
#include <string>
#include <utility>

namespace GUI::Widgets {

using Core::Managers::FilterAction;
using Core::Managers::FilterCondition;
using Core::Managers::FilterOperator;
using Core::Managers::FilterRule;
using Core::Managers::FilterType;
using Core::Models::FilterRuleConfig;

namespace {

// The engine reads identifier values as decimal (or "0x") numbers; the page always writes decimal.
FilterCondition identifierCondition(FilterOperator op, uint32_t value)
{
    // Example: 0x1FF is stored as the text "511".
    return FilterCondition(FilterType::MessageId, op, "messageId", std::to_string(value));
}

void addRange(std::vector<FilterCondition>& conditions, uint32_t first, uint32_t last)
{
    // The bounds are ordered here, so addRange(0x200, 0x100) gives >= 256 and <= 512.
    conditions.push_back(identifierCondition(FilterOperator::GreaterOrEqual, std::min(first, last)));
    conditions.push_back(identifierCondition(FilterOperator::LessOrEqual, std::max(first, last)));
}

} // namespace

uint32_t parseHexValue(const QString& text, bool* ok)
{
    QString digits = text.trimmed();
    // Only one prefix is dropped; "0x1ff" reads 511, while "0x" alone leaves no digits and sets ok
    // to false.
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits.remove(0, 2);
    return digits.toUInt(ok, 16);
}

QString identifierCellText(uint32_t value)
{
    // The digits come out in lower case and toUpper raises the whole text, prefix included: 511
    // becomes "0X1FF".
    return QStringLiteral("0x%1").arg(value, 0, 16).toUpper();
}

std::vector<FilterCondition> quickIdConditions(const QString& idText)
{
    std::vector<FilterCondition> conditions;
    const QString text = idText.trimmed();
    if (text.isEmpty())
        return conditions;
    // A dash at the very start is not a range separator; such a text is read whole and fails.
    const int dash = text.indexOf(QLatin1Char('-'));
    bool ok = false;
    // No dash, or one at position 0, means a single identifier: "1FF" gives equals 511, and "-5"
    // fails to parse and gives nothing.
    if (dash <= 0) {
        const uint32_t value = parseHexValue(text, &ok);
        if (ok)
            conditions.push_back(identifierCondition(FilterOperator::Equals, value));
        return conditions;
    }
    bool lastOk = false;
    // Split at the first dash: "100-1FF" gives 256 to 511; "100-" leaves an empty second half,
    // which fails, so no condition is added.
    const uint32_t first = parseHexValue(text.left(dash), &ok);
    const uint32_t last = parseHexValue(text.mid(dash + 1), &lastOk);
    if (ok && lastOk)
        addRange(conditions, first, last);
    return conditions;
}

std::optional<FilterRule> quickFilterRule(const QString& idText, const QString& bus, const QString& direction)
{
    FilterRule rule("quick", "Quick Filter");
    rule.conditions = quickIdConditions(idText);
    if (!bus.isEmpty())
        rule.conditions.emplace_back(FilterType::BusType, FilterOperator::Equals, "busType", bus.toStdString());
    if (!direction.isEmpty())
        rule.conditions.emplace_back(FilterType::Direction, FilterOperator::Equals, "direction",
                                     direction.toStdString());
    // Example: empty ID, bus "CAN" and empty direction give a rule with one bus condition; all
    // three empty give no rule at all.
    if (rule.conditions.empty())
        return std::nullopt;
    return rule;
}

std::vector<FilterRule> tableFilterRules(const QVector<FilterRuleConfig>& records)
{
    std::vector<FilterRule> rules;
    for (int i = 0; i < records.size(); ++i) {
        const FilterRuleConfig& record = records[i];
        if (!record.enabled)
            continue;
        // Names and ids use the position among all records, disabled ones included, so records 0
        // and 2 enabled give rule_0 and rule_2 with priorities 1 and 3.
        const QString name = record.name.isEmpty() ? QStringLiteral("Rule %1").arg(i + 1) : record.name;
        FilterRule rule(QStringLiteral("rule_%1").arg(i).toStdString(), name.toStdString());
        rule.priority = i + 1;
        // Only the exact lower-case "block" blocks, which is the form ruleRecordFromCells writes;
        // any other type passes.
        rule.action = record.type == QLatin1String("block") ? FilterAction::Block : FilterAction::Pass;
        addRange(rule.conditions, record.idMin, record.idMax);
        rules.push_back(std::move(rule));
    }
    return rules;
}

std::vector<FilterRule> filterEngineRules(const QString& idText, const QString& bus, const QString& direction,
                                          const QVector<FilterRuleConfig>& records)
{
    std::vector<FilterRule> rules;
    if (std::optional<FilterRule> quick = quickFilterRule(idText, bus, direction))
        rules.push_back(std::move(*quick));
    for (FilterRule& rule : tableFilterRules(records))
        rules.push_back(std::move(rule));
    return rules;
}

FilterRuleConfig ruleRecordFromCells(const FilterRuleCells& cells, int row)
{
    FilterRuleConfig record;
    record.id = QStringLiteral("rule_%1").arg(row);
    record.enabled = cells.checked;
    // The action text is trimmed and compared ignoring case, so " BLOCK" becomes block and an
    // empty or misspelt cell becomes pass.
    record.type = cells.action.trimmed().compare(QLatin1String("block"), Qt::CaseInsensitive) == 0
                      ? QStringLiteral("block")
                      : QStringLiteral("pass");
    bool ok = false;
    record.idMin = parseHexValue(cells.idMin, &ok);
    if (!ok)
        record.idMin = 0;
    record.idMax = parseHexValue(cells.idMax, &ok);
    if (!ok)
        record.idMax = 0x7FF;
    // Example: ID Min "200" and an empty ID Max give 0x200 to 0x7FF; ID Min "7FF" and ID Max "100"
    // are swapped to 0x100 to 0x7FF.
    if (record.idMin > record.idMax)
        std::swap(record.idMin, record.idMax);
    record.name = cells.name.trimmed();
    return record;
}

FilterRuleCells cellsFromRuleRecord(const FilterRuleConfig& record)
{
    FilterRuleCells cells;
    cells.checked = record.enabled;
    // Shown texts are capitalised, and ruleRecordFromCells reads them back ignoring case.
    cells.action = record.type.compare(QLatin1String("block"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Block")
                                                                                          : QStringLiteral("Pass");
    cells.idMin = identifierCellText(record.idMin);
    cells.idMax = identifierCellText(record.idMax);
    cells.name = record.name;
    return cells;
}

} // namespace GUI::Widgets
