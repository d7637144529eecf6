// The message monitor's find bar, bit masks and row copy.

#include "gui/widgets/MessagePanel.h"
#include "gui/widgets/MessageTableModel.h"
#include "infrastructure/logging/LogManager.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace GUI::Widgets {

// Each shortcut uses WidgetWithChildrenShortcut, so it fires only while focus is inside this
// panel.
void MessagePanel::setupShortcuts()
{
    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, &MessagePanel::openFind);
    auto* next = new QShortcut(QKeySequence(Qt::Key_F3), this);
    next->setContext(Qt::WidgetWithChildrenShortcut);
    // F3 and Shift+F3 do nothing while the find bar is hidden.
    connect(next, &QShortcut::activated, this, [this] {
        if (!ui->findBar->isHidden())
            findStep(true);
    });
    auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this);
    previous->setContext(Qt::WidgetWithChildrenShortcut);
    connect(previous, &QShortcut::activated, this, [this] {
        if (!ui->findBar->isHidden())
            findStep(false);
    });
    // Parented to the find bar, so Escape closes find only when focus is inside the bar.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), ui->findBar);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &MessagePanel::closeFind);

    connect(ui->findButton, &QPushButton::clicked, this, &MessagePanel::openFind);
    // Each keystroke restarts the timer, so the search runs once after typing pauses. Its timeout
    // calls applyFind.
    connect(ui->findEdit, &QLineEdit::textChanged, m_findTimer, qOverload<>(&QTimer::start));
    connect(ui->findEdit, &QLineEdit::returnPressed, this, &MessagePanel::onFindReturnPressed);
    // A scope change applies at once, with no delay.
    connect(ui->findScopeCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, &MessagePanel::applyFind);
    connect(ui->findNextButton, &QPushButton::clicked, this, [this] { findStep(true); });
    connect(ui->findPrevButton, &QPushButton::clicked, this, [this] { findStep(false); });
    connect(ui->findCloseButton, &QPushButton::clicked, this, &MessagePanel::closeFind);
    connect(m_findTimer, &QTimer::timeout, this, &MessagePanel::applyFind);
}

void MessagePanel::openFind()
{
    // closeFind clears the model's find. Reopening re-applies the existing text, but only when the
    // bar was hidden and the text is not blank.
    const bool wasHidden = ui->findBar->isHidden();
    ui->findBar->show();
    ui->findEdit->setFocus(Qt::ShortcutFocusReason);
    // Selecting the old text lets fresh typing replace it.
    ui->findEdit->selectAll();
    if (wasHidden && !ui->findEdit->text().trimmed().isEmpty())
        applyFind();
}

// Sets the model's find text and scope, resets the position, and jumps to a match counted from the
// current row. Returns when the bar is hidden or there is no model.
void MessagePanel::applyFind()
{
    if (!m_model || ui->findBar->isHidden())
        return;
    m_findTimer->stop();
    // Keeps the combo index within the five scopes 0 to 4 that setFind is given.
    const int scope = std::clamp(ui->findScopeCombo->currentIndex(), 0, 4);
    m_model->setFind(ui->findEdit->text(), scope);
    m_findRow = -1;
    m_findOrdinal = 0;
    const QModelIndex current = ui->messageTableView->currentIndex();
    // Passes the row above the current one, where findStep passes the current row. With no current
    // row, both start from -1.
    const int from = current.isValid() ? current.row() - 1 : -1;
    const int row = m_model->nextMatch(from, true);
    if (row >= 0)
        goToRow(row);
    updateFindLabel();
}

// Records the row and its ordinal, so updateFindLabel can show "n of m".
void MessagePanel::goToRow(int row)
{
    const QModelIndex target = m_model->index(row, 0);
    ui->messageTableView->setCurrentIndex(target);
    ui->messageTableView->scrollTo(target, QAbstractItemView::PositionAtCenter);
    m_findRow = row;
    m_findOrdinal = m_model->matchOrdinal(row);
}

void MessagePanel::findStep(bool forward)
{
    if (!m_model)
        return;
    // While the timer is still pending, the typed text is not yet in the model. It is applied
    // instead of stepping over stale matches.
    if (m_findTimer->isActive()) {
        applyFind();
        return;
    }
    if (!m_model->findText().isEmpty()) {
        const QModelIndex current = ui->messageTableView->currentIndex();
        const int row = m_model->nextMatch(current.isValid() ? current.row() : -1, forward);
        if (row >= 0)
            goToRow(row);
    }
    updateFindLabel();
}

void MessagePanel::onFindReturnPressed()
{
    if (m_findTimer->isActive())
        applyFind();
    // Shift+Return steps backward and plain Return steps forward.
    findStep(!(QApplication::keyboardModifiers() & Qt::ShiftModifier));
}

void MessagePanel::closeFind()
{
    m_findTimer->stop();
    ui->findBar->hide();
    m_model->setFind(QString(), 0);
    m_findRow = -1;
    m_findOrdinal = 0;
    updateFindLabel();
    // Hands focus back to the table, since the focused edit has just been hidden.
    ui->messageTableView->setFocus();
}

void MessagePanel::updateFindLabel()
{
    if (!m_model || m_model->findText().isEmpty()) {
        ui->findStatusLabel->clear();
        return;
    }
    const int matches = m_model->matchCount();
    if (matches > 0) {
        // "n of m" is shown only while on a located match. Otherwise the label shows the total
        // match count.
        if (m_findRow >= 0 && m_findOrdinal > 0)
            ui->findStatusLabel->setText(trMessagePanel("%1 of %2").arg(m_findOrdinal).arg(matches));
        else
            ui->findStatusLabel->setText(trMessagePanel("%n match(es)", matches));
    } else {
        ui->findStatusLabel->setText(trMessagePanel("No matches"));
    }
}

void MessagePanel::onMaskChangesClicked()
{
    m_model->maskChangedBits();
    updateMaskLabel();
    LogManager::getInstance().info("MessagePanel: masked changed bits");
}

void MessagePanel::onClearMaskClicked()
{
    m_model->clearMasks();
    updateMaskLabel();
    LogManager::getInstance().info("MessagePanel: cleared bit mask");
}

void MessagePanel::updateMaskLabel()
{
    // Masks count only in overwrite mode. Outside it, the total is 0, so the clear button is
    // disabled and the label hidden.
    const int total = m_overwrite && m_model ? m_model->maskedBitCount() : 0;
    ui->clearMaskButton->setEnabled(total > 0);
    ui->maskStatusLabel->setText(total > 0 ? trMessagePanel("Masked %n bit(s)", total) : QString());
    ui->maskStatusLabel->setVisible(total > 0);
}

void MessagePanel::copySelectedRows()
{
    QItemSelectionModel* selection = ui->messageTableView->selectionModel();
    if (!selection || !selection->hasSelection())
        return;
    QModelIndexList selected = selection->selectedRows(0);
    if (selected.isEmpty())
        return;
    // selectedRows follows selection order, so rows are sorted to copy them top to bottom.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex& index : selected) {
        QStringList cells;
        for (int column = 0; column < kMessageColumnCount; ++column) {
            // Hidden columns are skipped, so the copy matches what the table shows.
            if (ui->messageTableView->isColumnHidden(column))
                continue;
            cells << m_model->index(index.row(), column).data(Qt::DisplayRole).toString();
        }
        // Tab between cells and newline between rows.
        lines << cells.join(QLatin1Char('\t'));
    }
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')), QClipboard::Clipboard);
    LogManager::getInstance().info("Copied " + std::to_string(lines.size()) + " message row(s) to clipboard");
}

} // namespace GUI::Widgets
