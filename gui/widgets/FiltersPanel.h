#pragma once

#include "core/projects/ProjectSectionRecords.h"

#include <QString>
#include <QVector>
#include <QWidget>

#include <memory>

namespace Core::Managers {
class FilterEngine;
}

namespace Ui {
class FiltersPanel;
}

namespace GUI::Widgets {

// The "Filters" page: a quick filter (one identifier or range, a bus, a direction), a table of
// pass and block rules over identifier ranges, and the filter expression. The quick filter and
// the table become the shared filter engine's rules at every change; the expression is only
// checked here and handed on through advancedExpressionChanged, since the main window applies
// it. Without an engine the page edits its widgets and builds no rules. Nothing here shows a
// dialog: bad input is ignored or marked on its editor. GUI thread only.
class FiltersPanel : public QWidget {
    Q_OBJECT

public:
    explicit FiltersPanel(QWidget* parent = nullptr);
    ~FiltersPanel() override;

    void setFilterEngine(std::shared_ptr<Core::Managers::FilterEngine> engine);

    // Fill the page from a project; each rebuilds the engine rules (the expression is checked).
    void setQuickFilter(const QString& id, const QString& bus, const QString& direction);
    void setRules(const QVector<Core::Models::FilterRuleConfig>& rules);
    void setAdvancedExpression(const QString& text);

    // Read back for saving into the project.
    bool isFilteringEnabled() const { return m_filteringActive; }
    QString idFilterText() const;
    QString busFilter() const;
    QString directionFilter() const;
    QVector<Core::Models::FilterRuleConfig> rulesFromTable() const;

signals:
    void filtersChanged();
    void filteringEnabled(bool enabled);
    void advancedExpressionChanged(QString expr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void onIdFilterChanged();
    void onBusFilterChanged(int index);
    void onDirFilterChanged(int index);
    void onAddRuleClicked();
    void onRemoveRuleClicked();
    void onRuleTableChanged();

    // For callers that act on the whole page at once (by name); the page has no buttons for them.
    void onApplyClicked();
    void onClearClicked();

private:
    void retranslateTexts();
    void applyToEngine();
    void addRuleRow(const Core::Models::FilterRuleConfig& rule);
    void checkAdvancedExpression();
    void quickFilterChanged();

    Ui::FiltersPanel* ui = nullptr;
    std::shared_ptr<Core::Managers::FilterEngine> m_filterEngine;
    bool m_filteringActive = false;
    bool m_updatingTable = false;
};

} // namespace GUI::Widgets
