#pragma once

#include "gui/widgets/MessageRow.h"

#include <QAbstractTableModel>
#include <QString>

#include <deque>
#include <memory>
#include <vector>

namespace GUI::Widgets {

// Which cells the monitor's find looks at (the index of the find bar's scope choice).
enum FindScope : int { kFindAll = 0, kFindId = 1, kFindName = 2, kFindData = 3, kFindSignals = 4 };

// The rows of the message monitor's table: finished texts built by the monitor, served with
// tooltips, colours and find highlights. It keeps the find state (text, scope, number of matching
// rows) up to date as rows come, change and go, and reaches each overwrite row's change tracker for
// the bit masks.
//
// GUI thread only; no locks.
class MessageTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit MessageTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void appendRows(std::vector<MessageRow> rows);
    // An out-of-range row is ignored. The new row brings the tracker the row is to keep.
    void updateRow(int row, MessageRow content);
    // Removes the first n rows; returns how many of them matched the find.
    int dropFirstRows(int n);
    // Removes every row; the find text and scope stay.
    void clear();
    const MessageRow* rowAt(int row) const;

    // The text is trimmed; the same text and scope again changes nothing.
    void setFind(const QString& text, int scope);
    QString findText() const { return m_findText; }
    int findScope() const { return m_findScope; }
    int matchCount() const { return m_matchCount; }
    bool rowMatches(const MessageRow& row) const;
    bool isMatchRow(int row) const;
    // The next matching row after `from` (or the first/last one when `from` is not a row), with
    // wrap-around; -1 when nothing matches.
    int nextMatch(int from, bool forward) const;
    // The 1-based position of `row` among the matching rows; 0 without a find text.
    int matchOrdinal(int row) const;

    void maskChangedBits();
    void clearMasks();
    int maskedBitCount() const;
    void repaintDataColumn();
    void refreshHeaders();

    static QString changedBitsToolTip(const Core::Services::ByteChangeTracker& tracker);

private:
    bool matchesFind(const MessageRow& row) const { return !m_findText.isEmpty() && rowMatches(row); }

    std::deque<MessageRow> m_rows;
    QString m_findText;
    int m_findScope = kFindAll;
    int m_matchCount = 0;
};

} // namespace GUI::Widgets
