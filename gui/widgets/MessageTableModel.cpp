/*
 * Serves the monitor's prepared rows to Qt views: each row holds finished cell texts, and data()
 * maps the display, tooltip, alignment, background and foreground roles onto them. Rows arrive in
 * batches through appendRows, are overwritten in place by updateRow, and leave from the front
 * through dropFirstRows or all at once through clear. Each of these keeps m_matchCount in step
 * with the current find text and scope, so matchCount() is read without a scan; only setFind
 * recounts every row. Bit masks are applied through each row's change tracker, and the data column
 * is then repainted.
 */
#include "gui/widgets/MessageTableModel.h"

#include "gui/util/PlainToolTip.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>

#include <bitset>

namespace GUI::Widgets {

namespace {

QString trModel(const char* text)
{
    return QCoreApplication::translate("MessageTableModel", text);
}

// Translucent (alpha 64 of 255), so the row's own background still shows under the find highlight.
const QColor kFindBackground(217, 164, 40, 64);
const QColor kErrorForeground(232, 74, 74, 255);

} // namespace

MessageTableModel::MessageTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int MessageTableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: any valid parent index has no children, which is the rule Qt views expect from
    // a table model.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int MessageTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kMessageColumnCount;
}

QVariant MessageTableModel::data(const QModelIndex& index, int role) const
{
    // Out-of-range indexes, negative ones included, give an empty variant instead of indexing the
    // deque.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount() || index.column() < 0
        || index.column() >= kMessageColumnCount)
        return QVariant();
    const MessageRow& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: return row.cell(index.column());
    case Qt::ToolTipRole:
        // Only two cells carry tooltips: the name cell when the row has J1939 text, and the data
        // cell when the row has a change tracker.
        if (index.column() == kColumnName && !row.j1939Text.isEmpty())
            return GUI::Util::plainToolTip(row.j1939Text);
        if (index.column() == kColumnData && row.tracker)
            return GUI::Util::plainToolTip(changedBitsToolTip(*row.tracker));
        return QVariant();
    case Qt::TextAlignmentRole: return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        // matchesFind is false while the find text is empty, so no row is highlighted without a
        // search.
        if (matchesFind(row))
            return QBrush(kFindBackground);
        return QVariant();
    case Qt::ForegroundRole:
        if (row.error)
            return QBrush(kErrorForeground);
        return QVariant();
    default: return QVariant();
    }
}

QVariant MessageTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // Row headers are 1-based: row 0 is shown as 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    // QT_TRANSLATE_NOOP only marks the titles for extraction; trModel translates them on each call
    // in the same context, so the headers follow the current language once refreshHeaders has told
    // the views.
    static const char* const kTitles[kMessageColumnCount] = {
        QT_TRANSLATE_NOOP("MessageTableModel", "No."),
        QT_TRANSLATE_NOOP("MessageTableModel", "Time"),
        QT_TRANSLATE_NOOP("MessageTableModel", "ID"),
        QT_TRANSLATE_NOOP("MessageTableModel", "Type"),
        QT_TRANSLATE_NOOP("MessageTableModel", "Length"),
        QT_TRANSLATE_NOOP("MessageTableModel", "Data"),
        QT_TRANSLATE_NOOP("MessageTableModel", "Direction"),
        QT_TRANSLATE_NOOP("MessageTableModel", "Channel"),
        QT_TRANSLATE_NOOP("MessageTableModel", "Msg Name"),
        QT_TRANSLATE_NOOP("MessageTableModel", "Signals"),
    };
    if (section < 0 || section >= kMessageColumnCount)
        return QVariant();
    return trModel(kTitles[section]);
}

void MessageTableModel::appendRows(std::vector<MessageRow> rows)
{
    if (rows.empty())
        return;
    const int first = rowCount();
    // The new rows take the indexes after the current last one: with 5 rows present and 3
    // appended, rows 5 to 7 are announced.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    for (MessageRow& row : rows) {
        // The match is tested before the move, because the row is moved-from afterwards.
        if (matchesFind(row))
            ++m_matchCount;
        m_rows.push_back(std::move(row));
    }
    endInsertRows();
}

void MessageTableModel::updateRow(int row, MessageRow content)
{
    if (row < 0 || row >= rowCount())
        return;
    MessageRow& target = m_rows[static_cast<std::size_t>(row)];
    // The count changes by the difference between the new and the old row: old matching and new
    // not gives -1, both matching gives 0. With no find text the count stays 0.
    if (!m_findText.isEmpty())
        m_matchCount += (rowMatches(content) ? 1 : 0) - (rowMatches(target) ? 1 : 0);
    // The whole row is replaced, its tracker included.
    target = std::move(content);
    emit dataChanged(index(row, 0), index(row, kMessageColumnCount - 1), {Qt::DisplayRole});
}

int MessageTableModel::dropFirstRows(int n)
{
    if (n < 1)
        return 0;
    // n is clamped to the row count, so asking for 10 rows of 4 removes 4, and an empty model
    // returns 0.
    n = std::min(n, rowCount());
    if (n == 0)
        return 0;
    int removedMatches = 0;
    // Matches are counted before the erase, while the rows still exist; the caller gets the number
    // to adjust its own find position.
    if (!m_findText.isEmpty()) {
        for (int i = 0; i < n; ++i)
            removedMatches += rowMatches(m_rows[static_cast<std::size_t>(i)]) ? 1 : 0;
        m_matchCount -= removedMatches;
    }
    beginRemoveRows(QModelIndex(), 0, n - 1);
    m_rows.erase(m_rows.begin(), m_rows.begin() + n);
    endRemoveRows();
    return removedMatches;
}

void MessageTableModel::clear()
{
    beginResetModel();
    m_rows.clear();
    // Frees the deque's blocks too: a cleared monitor should give its memory back.
    m_rows.shrink_to_fit();
    // The find text and scope are kept, so rows appended later are matched against them again.
    m_matchCount = 0;
    endResetModel();
}

const MessageRow* MessageTableModel::rowAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    // A pointer into the deque, which no longer points at a row once that row is dropped or the
    // model cleared.
    return &m_rows[static_cast<std::size_t>(row)];
}

void MessageTableModel::setFind(const QString& text, int scope)
{
    const QString trimmed = text.trimmed();
    // A change that disappears on trimming, such as a trailing space, neither recounts nor
    // repaints.
    if (trimmed == m_findText && scope == m_findScope)
        return;
    m_findText = trimmed;
    m_findScope = scope;
    m_matchCount = 0;
    if (!m_findText.isEmpty()) {
        for (const MessageRow& row : m_rows)
            m_matchCount += rowMatches(row) ? 1 : 0;
    }
    // Only the highlight depends on the find, so only BackgroundRole is announced, over all cells.
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, kMessageColumnCount - 1), {Qt::BackgroundRole});
}

bool MessageTableModel::rowMatches(const MessageRow& row) const
{
    // A case-insensitive substring test on the finished cell text: the query "1a" matches an ID
    // cell reading "0x1A3".
    auto contains = [&](int column) { return row.cell(column).indexOf(m_findText, 0, Qt::CaseInsensitive) >= 0; };
    switch (m_findScope) {
    case kFindId: return contains(kColumnId);
    case kFindName: return contains(kColumnName);
    case kFindData: return contains(kColumnData);
    case kFindSignals: return contains(kColumnSignals);
    // kFindAll and any unknown scope value search the ID, name, data and signals cells; the time,
    // type, length, direction and channel cells are never searched.
    default:
        return contains(kColumnId) || contains(kColumnName) || contains(kColumnData) || contains(kColumnSignals);
    }
}

bool MessageTableModel::isMatchRow(int row) const
{
    const MessageRow* r = rowAt(row);
    return r && matchesFind(*r);
}

int MessageTableModel::nextMatch(int from, bool forward) const
{
    const int n = rowCount();
    // -1 without a find text, without matches or without rows; the count check avoids a full loop
    // that cannot succeed.
    if (m_findText.isEmpty() || m_matchCount <= 0 || n == 0)
        return -1;
    int candidate;
    // From a valid row the search starts at its neighbour with wrap-around: with n = 10, from 9
    // forward starts at 0 and from 0 backward at 9. From -1 it starts at the first or last row
    // itself, so that row can be found.
    if (from >= 0 && from < n)
        candidate = forward ? (from + 1) % n : (from + n - 1) % n;
    else
        candidate = forward ? 0 : n - 1;
    // At most n tests, so every row is tried once; `from` itself comes last and is returned when
    // it is the only match.
    for (int tested = 0; tested < n; ++tested) {
        if (rowMatches(m_rows[static_cast<std::size_t>(candidate)]))
            return candidate;
        candidate = forward ? (candidate + 1) % n : (candidate + n - 1) % n;
    }
    return -1;
}

int MessageTableModel::matchOrdinal(int row) const
{
    if (m_findText.isEmpty())
        return 0;
    // Counts matching rows from 0 up to `row` inclusive: with matches at rows 2, 5 and 8, row 5
    // gives 2. A row past the end is clamped to the last row.
    const int last = std::min(row, rowCount() - 1);
    int ordinal = 0;
    for (int i = 0; i <= last; ++i)
        ordinal += rowMatches(m_rows[static_cast<std::size_t>(i)]) ? 1 : 0;
    return ordinal;
}

void MessageTableModel::maskChangedBits()
{
    for (MessageRow& row : m_rows) {
        if (row.tracker)
            row.tracker->maskChangedBits();
    }
    repaintDataColumn();
}

void MessageTableModel::clearMasks()
{
    for (MessageRow& row : m_rows) {
        if (row.tracker)
            row.tracker->clearMask();
    }
    repaintDataColumn();
}

int MessageTableModel::maskedBitCount() const
{
    int total = 0;
    for (const MessageRow& row : m_rows) {
        if (!row.tracker)
            continue;
        // Counts the set bits of every mask byte: bytes 0x0F and 0x80 give 4 + 1 = 5.
        for (uint8_t byte : row.tracker->mask)
            total += static_cast<int>(std::bitset<8>(byte).count());
    }
    return total;
}

void MessageTableModel::repaintDataColumn()
{
    if (m_rows.empty())
        return;
    emit dataChanged(index(0, kColumnData), index(rowCount() - 1, kColumnData), {Qt::DisplayRole});
}

void MessageTableModel::refreshHeaders()
{
    emit headerDataChanged(Qt::Horizontal, 0, kMessageColumnCount - 1);
}

QString MessageTableModel::changedBitsToolTip(const Core::Services::ByteChangeTracker& tracker)
{
    QStringList lines;
    const std::size_t bytes = tracker.stickyBits.size();
    for (std::size_t i = 0; i < bytes; ++i) {
        // Each byte with at least one changed bit gives one line; bit j of byte i is also named as
        // DBC bit i*8+j, so byte 2 bit 3 is DBC bit 19.
        const uint8_t bits = tracker.changedBits(i);
        if (bits == 0)
            continue;
        QStringList entries;
        for (int j = 0; j < 8; ++j) {
            if (bits & (1u << j))
                entries << trModel("bit %1 (DBC bit %2)").arg(j).arg(static_cast<qulonglong>(i * 8 + j));
        }
        lines << trModel("Byte %1: %2").arg(static_cast<qulonglong>(i)).arg(entries.join(trModel(", ")));
    }
    // Without any changed byte there is a single "No changes yet" line and no heading.
    if (lines.isEmpty())
        lines << trModel("No changes yet");
    else
        lines.prepend(trModel("Changed bits:"));
    if (tracker.hasMask())
        lines << trModel("Masked bits are not shown.");
    return lines.join("\n");
}

} // namespace GUI::Widgets
