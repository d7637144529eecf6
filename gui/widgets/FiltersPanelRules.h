#pragma once

#include "core/filters/FilterRule.h"
#include "core/projects/ProjectSectionRecords.h"

#include <QString>
#include <QVector>

#include <cstdint>
#include <optional>
#include <vector>

// How the Filters page turns what the user typed into the filter engine's rules and the project's
// rule records. No widget here: the page reads its cells and hands the texts over.

namespace GUI::Widgets {

// A hexadecimal identifier as the user types it: blanks around it and one "0x" prefix (any case)
// are dropped. ok is false for anything else that is not an unsigned hexadecimal number.
uint32_t parseHexValue(const QString& text, bool* ok);

// An identifier as the rule table shows it: "0X" and upper-case hexadecimal digits (511 -> 0X1FF).
QString identifierCellText(uint32_t value);

// The identifier conditions of the quick filter's ID text: one identifier (equal) or a range
// "a-b" in either order (greater or equal the smaller, less or equal the larger). A text that does
// not parse gives none; that is not an error, the quick filter then tests bus and direction only.
std::vector<Core::Managers::FilterCondition> quickIdConditions(const QString& idText);

// The quick filter as one engine rule "quick", or nothing when it tests nothing.
// bus and direction are the combo data: empty for "All".
std::optional<Core::Managers::FilterRule> quickFilterRule(const QString& idText, const QString& bus,
                                                          const QString& direction);

// The engine rules of the table's records: one per enabled record, with ids by table position
// ("rule_<position>") and priority position + 1. Disabled records give no rule but keep their place.
std::vector<Core::Managers::FilterRule> tableFilterRules(const QVector<Core::Models::FilterRuleConfig>& records);

// Every engine rule of a filters section, as the page and a project applied without the page both
// set them: the quick filter's rule first, then the table's.
std::vector<Core::Managers::FilterRule> filterEngineRules(const QString& idText, const QString& bus,
                                                          const QString& direction,
                                                          const QVector<Core::Models::FilterRuleConfig>& records);

// The texts of one table row as the user left them; a missing cell reads as an empty text.
struct FilterRuleCells {
    bool checked = false;
    QString action;
    QString idMin;
    QString idMax;
    QString name;
};

// The project record of the table row at `row`: block only for the action "block" in any case,
// identifiers that do not parse fall back to 0 and 0x7FF, a reversed range is put in order.
Core::Models::FilterRuleConfig ruleRecordFromCells(const FilterRuleCells& cells, int row);

// The cells a record is shown in (the record's id and channels are not shown).
FilterRuleCells cellsFromRuleRecord(const Core::Models::FilterRuleConfig& record);

} // namespace GUI::Widgets
