/*
 * Drives the Filters page: two combo boxes whose item data is the engine value (empty for All), an
 * ID line, a rule table and an expression editor. Each edit of the quick filter or the table goes
 * through applyToEngine, which clears the shared engine and adds back every rule built from the
 * current widgets, then reports filteringEnabled and filtersChanged. The m_updatingTable flag and
 * signal blockers keep edits made by code from rebuilding the rules cell by cell; the setters
 * rebuild once at the end instead. The expression is only compiled here to mark its editor and is
 * then handed on by signal.
 */
#include "gui/widgets/FiltersPanel.h"

#include "ui_FiltersPanel.h"

#include "core/filters/FilterEngine.h"
#include "core/filters/FilterExpression.h"
#include "gui/util/FlagGuard.h"
#include "gui/util/UiScale.h"
#include "gui/widgets/FiltersPanelRules.h"
#include "infrastructure/logging/LogManager.h"
#include "gui/util/TableKeys.h"

#include <QEvent>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableWidgetItem>

#include <optional>
#include <string>
#include <utility>

namespace GUI::Widgets {

using Core::Models::FilterRuleConfig;
using GUI::Util::scaled;

namespace {

// Column order of the rule table; the widths array in the constructor is indexed by column minus
// one, so Action, ID Min and ID Max get 70, 90 and 90 before scaling.
enum RuleColumn { ColumnOn = 0, ColumnAction = 1, ColumnIdMin = 2, ColumnIdMax = 3, ColumnName = 4, RuleColumnCount = 5 };

const char kInvalidExpressionStyle[] = "QPlainTextEdit { border: 1px solid #e81123; }";

// A cell that was never given an item reads as an empty text, which ruleRecordFromCells then
// treats like any unparsable entry.
QString cellText(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

using GUI::Util::FlagGuard;

} // namespace

FiltersPanel::FiltersPanel(QWidget* parent) : QWidget(parent), ui(new Ui::FiltersPanel)
{
    ui->setupUi(this);

    // The first item's data is an empty string, which the rule builders read as no bus or
    // direction condition; its text is left empty here and set to the translated All in
    // retranslateTexts, so a language change never alters the data.
    ui->comboBus->addItem(QString(), QString());
    ui->comboBus->addItem(QStringLiteral("CAN"), QStringLiteral("CAN"));
    ui->comboBus->addItem(QStringLiteral("LIN"), QStringLiteral("LIN"));
    ui->comboDir->addItem(QString(), QString());
    ui->comboDir->addItem(QStringLiteral("Rx"), QStringLiteral("Rx"));
    ui->comboDir->addItem(QStringLiteral("Tx"), QStringLiteral("Tx"));

    QTableWidget* table = ui->ruleTable;
    table->setColumnCount(RuleColumnCount);
    const int widths[] = {70, 90, 90};
    for (int column = ColumnOn + 1; column < ColumnName; ++column)
        table->setColumnWidth(column, scaled(widths[column - ColumnOn - 1]));
    // The switch column as narrow as its title allows, in each language.
    table->horizontalHeader()->setSectionResizeMode(ColumnOn, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    retranslateTexts();

    // editingFinished fires on Enter or when the field loses focus, so a partly typed range is not
    // applied at each key.
    connect(ui->editId, &QLineEdit::editingFinished, this, &FiltersPanel::onIdFilterChanged);
    connect(ui->comboBus, qOverload<int>(&QComboBox::currentIndexChanged), this, &FiltersPanel::onBusFilterChanged);
    connect(ui->comboDir, qOverload<int>(&QComboBox::currentIndexChanged), this, &FiltersPanel::onDirFilterChanged);
    connect(ui->addRuleButton, &QPushButton::clicked, this, &FiltersPanel::onAddRuleClicked);
    connect(ui->removeRuleButton, &QPushButton::clicked, this, &FiltersPanel::onRemoveRuleClicked);
    // itemChanged also fires when the On check box is toggled, which is how enabling or disabling
    // a rule reaches the engine.
    connect(table, &QTableWidget::itemChanged, this, &FiltersPanel::onRuleTableChanged);
    // The expression is checked when the user leaves the editor, not at every key.
    ui->editAdvanced->installEventFilter(this);
    // Tab leaves the expression (and so checks it) instead of typing a tab character into it.
    ui->editAdvanced->setTabChangesFocus(true);
}

FiltersPanel::~FiltersPanel()
{
    delete ui;
}

void FiltersPanel::retranslateTexts()
{
    ui->comboBus->setItemText(0, tr("All"));
    ui->comboDir->setItemText(0, tr("All"));
    ui->editId->setPlaceholderText(tr("e.g. 0x100 or 100-1FF (hex)"));
    ui->editAdvanced->setPlaceholderText(
        tr("e.g.  id == 0x100 && dlc > 4 && data[0] == 0xFF\n"
           "fields: id dlc ch data[N] dir(rx/tx) bus(can/lin)\n"
           "ops: == != > < >= <=   logic: && || !  ( )\n"
           "applied when you click away; combined with quick filter (AND)"));
    GUI::Util::letTabLeave(ui->ruleTable);
    ui->ruleTable->setHorizontalHeaderLabels({tr("On"), tr("Action"), tr("ID Min"), tr("ID Max"), tr("Name")});
    ui->ruleTable->setToolTip(tr("Each row: Action (Pass/Block) over CAN ID range [ID Min, ID Max] (hex).\n"
                                 "Block wins; if any Pass rule exists it acts as a whitelist."));
}

void FiltersPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // retranslateUi resets the texts from the form, so retranslateTexts must follow it to put
        // back the texts set only in code, such as the All items and the headers.
        ui->retranslateUi(this);
        retranslateTexts();
    }
    QWidget::changeEvent(event);
}

bool FiltersPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->editAdvanced && event->type() == QEvent::FocusOut)
        checkAdvancedExpression();
    return QWidget::eventFilter(watched, event);
}

void FiltersPanel::setFilterEngine(std::shared_ptr<Core::Managers::FilterEngine> engine)
{
    m_filterEngine = std::move(engine);
}

QString FiltersPanel::idFilterText() const
{
    return ui->editId->text().trimmed();
}

QString FiltersPanel::busFilter() const
{
    return ui->comboBus->currentData().toString();
}

QString FiltersPanel::directionFilter() const
{
    return ui->comboDir->currentData().toString();
}

// Rows become records in table order and the row index is each record's id, so removing a row
// renumbers every row after it. Example: On checked, Action "block", ID Min "200", ID Max "100"
// give an enabled block record over 0x100 to 0x200.
QVector<FilterRuleConfig> FiltersPanel::rulesFromTable() const
{
    const QTableWidget* table = ui->ruleTable;
    QVector<FilterRuleConfig> records;
    records.reserve(table->rowCount());
    for (int row = 0; row < table->rowCount(); ++row) {
        FilterRuleCells cells;
        const QTableWidgetItem* on = table->item(row, ColumnOn);
        cells.checked = on && on->checkState() == Qt::Checked;
        cells.action = cellText(table, row, ColumnAction);
        cells.idMin = cellText(table, row, ColumnIdMin);
        cells.idMax = cellText(table, row, ColumnIdMax);
        cells.name = cellText(table, row, ColumnName);
        records.append(ruleRecordFromCells(cells, row));
    }
    return records;
}

void FiltersPanel::applyToEngine()
{
    // Without an engine nothing changes, not even m_filteringActive.
    if (!m_filterEngine)
        return;
    // The engine's rules are replaced as a whole: cleared first, then the quick filter's rule (if
    // any) and one rule per enabled row are added in that order.
    m_filterEngine->clearRules();
    const std::vector<Core::Managers::FilterRule> rules =
        filterEngineRules(idFilterText(), busFilter(), directionFilter(), rulesFromTable());
    for (const Core::Managers::FilterRule& rule : rules)
        m_filterEngine->addRule(rule);
    // Filtering counts as active when at least one rule was built; an empty ID text, All, All and
    // no enabled row leave it off.
    const bool active = !rules.empty();
    m_filteringActive = active;
    emit filteringEnabled(active);
    LogManager::getInstance().debug(std::string("Filter rules updated from UI, active=") + (active ? "1" : "0"));
}

void FiltersPanel::addRuleRow(const FilterRuleConfig& rule)
{
    // The guard keeps the itemChanged signals of the five new items from rebuilding the engine
    // once per cell; callers apply the rules themselves afterwards.
    FlagGuard updating(m_updatingTable);
    const FilterRuleCells cells = cellsFromRuleRecord(rule);
    QTableWidget* table = ui->ruleTable;
    const int row = table->rowCount();
    table->insertRow(row);
    auto* on = new QTableWidgetItem;
    // No ItemIsEditable flag: the On cell can be ticked but its text not edited.
    on->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    on->setCheckState(cells.checked ? Qt::Checked : Qt::Unchecked);
    table->setItem(row, ColumnOn, on);
    table->setItem(row, ColumnAction, new QTableWidgetItem(cells.action));
    table->setItem(row, ColumnIdMin, new QTableWidgetItem(cells.idMin));
    table->setItem(row, ColumnIdMax, new QTableWidgetItem(cells.idMax));
    table->setItem(row, ColumnName, new QTableWidgetItem(cells.name));
}

void FiltersPanel::checkAdvancedExpression()
{
    const QString text = ui->editAdvanced->toPlainText().trimmed();
    std::string error;
    FilterExpression expression;
    // An empty expression counts as valid and clears any earlier error marking; otherwise compile
    // fills error for the tooltip.
    if (text.isEmpty() || expression.compile(text.toStdString(), &error)) {
        ui->editAdvanced->setStyleSheet(QString());
        ui->editAdvanced->setToolTip(QString());
    } else {
        ui->editAdvanced->setStyleSheet(QString::fromLatin1(kInvalidExpressionStyle));
        ui->editAdvanced->setToolTip(tr("Expression error: ") + QString::fromStdString(error));
    }
    // Handed on even when invalid: the main window compiles it itself, and a text that does not
    // compile lets every frame through there.
    emit advancedExpressionChanged(text);
}

void FiltersPanel::quickFilterChanged()
{
    applyToEngine();
    emit filtersChanged();
}

void FiltersPanel::onIdFilterChanged()
{
    quickFilterChanged();
}

void FiltersPanel::onBusFilterChanged(int)
{
    quickFilterChanged();
}

void FiltersPanel::onDirFilterChanged(int)
{
    quickFilterChanged();
}

void FiltersPanel::onAddRuleClicked()
{
    FilterRuleConfig rule;
    // The new row is named after the row count at this moment: with two rows it becomes Rule 3.
    rule.name = tr("Rule %1").arg(ui->ruleTable->rowCount() + 1);
    addRuleRow(rule);
    applyToEngine();
    emit filtersChanged();
}

void FiltersPanel::onRemoveRuleClicked()
{
    const int row = ui->ruleTable->currentRow();
    if (row < 0)
        return;
    {
        // The guard covers the removal only, so applyToEngine below rebuilds the rules once from
        // the remaining rows.
        FlagGuard updating(m_updatingTable);
        ui->ruleTable->removeRow(row);
    }
    applyToEngine();
    emit filtersChanged();
}

void FiltersPanel::onRuleTableChanged()
{
    // Set while code fills or empties the table; those changes are followed by one explicit
    // applyToEngine.
    if (m_updatingTable)
        return;
    applyToEngine();
    emit filtersChanged();
}

void FiltersPanel::onApplyClicked()
{
    applyToEngine();
    // Rebuilds the engine rules and re-checks and re-emits the expression, as though every editor
    // had just been left.
    checkAdvancedExpression();
    emit filtersChanged();
}

void FiltersPanel::onClearClicked()
{
    ui->editId->clear();
    // The combo signals are not blocked here, so a combo not already on All rebuilds the rules on
    // the way; the clearRules call below leaves the engine empty either way.
    ui->comboBus->setCurrentIndex(0);
    ui->comboDir->setCurrentIndex(0);
    ui->editAdvanced->clear();
    {
        FlagGuard updating(m_updatingTable);
        ui->ruleTable->setRowCount(0);
    }
    // The engine is emptied directly instead of through applyToEngine, which would find no rules
    // to add after the steps above.
    if (m_filterEngine)
        m_filterEngine->clearRules();
    checkAdvancedExpression();
    m_filteringActive = false;
    emit filtersChanged();
    emit filteringEnabled(false);
}

void FiltersPanel::setQuickFilter(const QString& id, const QString& bus, const QString& direction)
{
    {
        // Blocked so that setting three editors triggers one rebuild below, not one per editor.
        const QSignalBlocker blockId(ui->editId);
        const QSignalBlocker blockBus(ui->comboBus);
        const QSignalBlocker blockDir(ui->comboDir);
        ui->editId->setText(id);
        // Exact, case-sensitive match of the item data; anything else selects "All".
        const int busIndex = ui->comboBus->findData(bus, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        ui->comboBus->setCurrentIndex(busIndex < 0 ? 0 : busIndex);
        const int dirIndex =
            ui->comboDir->findData(direction, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        ui->comboDir->setCurrentIndex(dirIndex < 0 ? 0 : dirIndex);
        applyToEngine();
        emit filtersChanged();
    }
}

void FiltersPanel::setRules(const QVector<FilterRuleConfig>& rules)
{
    {
        // Rows are replaced under the guard; the rules are rebuilt once after all rows exist.
        FlagGuard updating(m_updatingTable);
        ui->ruleTable->setRowCount(0);
        for (const FilterRuleConfig& rule : rules)
            addRuleRow(rule);
    }
    applyToEngine();
    emit filtersChanged();
}

void FiltersPanel::setAdvancedExpression(const QString& text)
{
    {
        // Blocked while the text is set; checkAdvancedExpression then marks the editor and emits
        // the text once.
        const QSignalBlocker block(ui->editAdvanced);
        ui->editAdvanced->setPlainText(text);
    }
    checkAdvancedExpression();
}

} // namespace GUI::Widgets
