// The transmit list of the Transmit page: the table as the editor of `rows`, its cell edits, the
// project's stored form of the list, and the signal editor's binding to the selected row.

#include "gui/widgets/MessageSenderWidget.h"

#include "core/projects/Project.h"
#include "gui/widgets/TransmitRows.h"
#include "gui/widgets/TxSignalEditor.h"
#include "infrastructure/logging/LogManager.h"

#include <algorithm>

#include <QComboBox>
#include <QStyledItemDelegate>
#include <QTableWidget>

// The databases' records name members `signals`, which Qt makes a keyword; no Qt signal is declared below.
#undef signals

namespace GUI::Widgets {

using Core::Bus::FrameId;
using Core::Bus::Message;
using Core::Bus::Protocol;
namespace Rows = TransmitRows;

namespace {

// Column order of the transmit table; the column constants of MessageSenderCyclic.cpp rely on
// these positions.
enum SenderColumn { ColName, ColId, ColType, ColLength, ColData, ColBus, ColChannel, ColPeriod, ColSent, ColCyclic };

// Type cell: offers keys, shows labels, commits the key into the cell's user data.
class FrameTypeDelegate : public QStyledItemDelegate {
public:
    // keys gives the frame type keys offered for a cell, label turns a key into the shown text.
    FrameTypeDelegate(QObject* parent, std::function<QStringList(const QModelIndex&)> keys,
                      std::function<QString(const QString&)> label)
        : QStyledItemDelegate(parent), keysFunction(std::move(keys)), labelFunction(std::move(label))
    {
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* combo = new QComboBox(parent);
        for (const QString& key : keysFunction(index))
            combo->addItem(labelFunction(key), key);
        return combo;
    }
    // The editor is preselected by the key stored in the cell's user data; an unknown key leaves
    // the combo box at its first entry.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* combo = static_cast<QComboBox*>(editor);
        const int i = combo->findData(index.data(Qt::UserRole));
        if (i >= 0)
            combo->setCurrentIndex(i);
    }
    // Only the key is written, to Qt::UserRole; the shown text is refreshed later by the queued
    // table rebuild, while applyCellEdit reads the key from the user data.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* combo = static_cast<QComboBox*>(editor);
        model->setData(index, combo->currentData(), Qt::UserRole);
    }

private:
    std::function<QStringList(const QModelIndex&)> keysFunction;
    std::function<QString(const QString&)> labelFunction;
};

// Bus and Channel cells: a choice among the texts the page offers for the row.
class DynamicComboBoxDelegate : public QStyledItemDelegate {
public:
    DynamicComboBoxDelegate(QObject* parent, std::function<QStringList(const QModelIndex&)> items)
        : QStyledItemDelegate(parent), itemsFunction(std::move(items))
    {
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* combo = new QComboBox(parent);
        combo->addItems(itemsFunction(index));
        return combo;
    }
    // The current choice is found by its exact shown text, and the chosen text is written back as
    // the cell text.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* combo = static_cast<QComboBox*>(editor);
        const int i = combo->findText(index.data(Qt::DisplayRole).toString(), Qt::MatchExactly);
        if (i >= 0)
            combo->setCurrentIndex(i);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    }

private:
    std::function<QStringList(const QModelIndex&)> itemsFunction;
};

// Every protocol other than LIN shows as "CAN"; these texts are compared with the channels'
// busType.
QString busText(const Message& row)
{
    return row.protocol() == Protocol::LIN ? QStringLiteral("LIN") : QStringLiteral("CAN");
}

// Returns whether the whole text parsed in `base`; on failure *value is still written (0).
bool readInt(const QString& text, int base, qlonglong* value)
{
    bool ok = false;
    *value = text.toLongLong(&ok, base);
    return ok;
}

} // namespace

void MessageSenderWidget::setupListDelegates()
{
    // The Type choices depend on the row's Bus cell text, compared without case.
    auto keys = [this](const QModelIndex& index) {
        const QTableWidgetItem* bus = messageTableWidget->item(index.row(), ColBus);
        if (bus && bus->text().compare(QLatin1String("LIN"), Qt::CaseInsensitive) == 0)
            return Rows::linFrameTypeKeys();
        // Every CAN form, CAN FD among them: a choice without the row's own form would turn the
        // row into its first entry when the editor closes.
        return Rows::canFrameTypeKeys();
    };
    // Keys without a label source are shown as they are.
    auto label = [this](const QString& key) {
        const char* source = Rows::frameTypeLabelSource(key);
        return source ? tr(source) : key;
    };
    messageTableWidget->setItemDelegateForColumn(ColType, new FrameTypeDelegate(this, keys, label));
    // Distinct bus types of the channels in the order first seen, or only "CAN" when no channel is
    // known.
    auto busNames = [this](const QModelIndex&) {
        QStringList names;
        for (const auto& c : channels) {
            if (!names.contains(c.busType))
                names << c.busType;
        }
        return names.isEmpty() ? QStringList{QStringLiteral("CAN")} : names;
    };
    messageTableWidget->setItemDelegateForColumn(ColBus, new DynamicComboBoxDelegate(this, busNames));
    // The 1-based channel numbers of the channels whose bus type equals the row's Bus cell, or "1"
    // when none matches.
    auto numbers = [this](const QModelIndex& index) {
        const QTableWidgetItem* bus = messageTableWidget->item(index.row(), ColBus);
        QStringList out;
        for (const auto& c : channels) {
            if (bus && c.busType == bus->text())
                out << QString::number(c.channelIndex);
        }
        return out.isEmpty() ? QStringList{QStringLiteral("1")} : out;
    };
    messageTableWidget->setItemDelegateForColumn(ColChannel, new DynamicComboBoxDelegate(this, numbers));
}

// Refills every cell from rows with itemChanged suppressed; a cycle time of 0 is replaced by the
// default in the row itself. Every row comes back checked with a Sent count of 0, so callers that
// must keep checks restore them afterwards.
void MessageSenderWidget::rebuildTable()
{
    suppressItemChanged = true;
    messageTableWidget->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        Message& row = rows[static_cast<size_t>(i)];
        if (row.cycleTimeMs == 0)
            row.cycleTimeMs = Rows::kDefaultPeriodMs;
        const QString key = Rows::frameTypeKey(row);
        const char* label = Rows::frameTypeLabelSource(key);
        auto* type = new QTableWidgetItem(label ? tr(label) : key);
        // The key kept in Qt::UserRole is what FrameTypeDelegate and applyCellEdit work with; the
        // text is only its label.
        type->setData(Qt::UserRole, key);
        auto* sent = new QTableWidgetItem(QStringLiteral("0"));
        sent->setFlags(sent->flags() & ~Qt::ItemIsEditable);
        auto* cyclic = new QTableWidgetItem(QString());
        cyclic->setFlags((cyclic->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        cyclic->setCheckState(Qt::Checked);
        messageTableWidget->setItem(i, ColName, new QTableWidgetItem(QString::fromStdString(row.name())));
        messageTableWidget->setItem(i, ColId, new QTableWidgetItem(Rows::formatIdentifier(row.id())));
        messageTableWidget->setItem(i, ColType, type);
        messageTableWidget->setItem(i, ColLength, new QTableWidgetItem(QString::number(row.length())));
        messageTableWidget->setItem(i, ColData, new QTableWidgetItem(Rows::formatDataBytes(row.data())));
        messageTableWidget->setItem(i, ColBus, new QTableWidgetItem(busText(row)));
        // Channels are stored 0-based and shown 1-based.
        messageTableWidget->setItem(i, ColChannel, new QTableWidgetItem(QString::number(row.channel + 1)));
        messageTableWidget->setItem(i, ColPeriod, new QTableWidgetItem(QString::number(row.cycleTimeMs)));
        messageTableWidget->setItem(i, ColSent, sent);
        messageTableWidget->setItem(i, ColCyclic, cyclic);
    }
    suppressItemChanged = false;
    updateSignalEditor();
}

// A row without a Cyclic item is recorded as checked here, while isRowChecked treats it as
// unchecked.
QVector<bool> MessageSenderWidget::cyclicChecks() const
{
    QVector<bool> checks;
    for (int r = 0; r < messageTableWidget->rowCount(); ++r) {
        const QTableWidgetItem* item = messageTableWidget->item(r, ColCyclic);
        checks << (item == nullptr || item->checkState() == Qt::Checked);
    }
    return checks;
}

void MessageSenderWidget::restoreCyclicChecks(const QVector<bool>& checks)
{
    suppressItemChanged = true;
    // Only rows present in both are restored; with 3 saved checks and 4 rows, the fourth keeps the
    // checked state rebuildTable gave it.
    const int n = qMin(checks.size(), messageTableWidget->rowCount());
    for (int r = 0; r < n; ++r) {
        if (QTableWidgetItem* item = messageTableWidget->item(r, ColCyclic))
            item->setCheckState(checks[r] ? Qt::Checked : Qt::Unchecked);
    }
    suppressItemChanged = false;
}

void MessageSenderWidget::rebuildTableKeepingChecks()
{
    const QVector<bool> checks = cyclicChecks();
    rebuildTable();
    restoreCyclicChecks(checks);
    emit messagesChanged();
}

bool MessageSenderWidget::isRowChecked(int row) const
{
    const QTableWidgetItem* item = messageTableWidget->item(row, ColCyclic);
    return item != nullptr && item->checkState() == Qt::Checked;
}

// The previous suppress flag is restored rather than cleared, since this may be called while a
// caller already suppresses itemChanged.
void MessageSenderWidget::setSentCell(int row, int sent)
{
    if (QTableWidgetItem* item = messageTableWidget->item(row, ColSent)) {
        const bool was = suppressItemChanged;
        suppressItemChanged = true;
        item->setText(QString::number(sent));
        suppressItemChanged = was;
    }
}

// Status changes only when something was running.
void MessageSenderWidget::stopCyclicForRowChange()
{
    if (!cyclicRunning)
        return;
    stopCyclic();
    setCyclicStatus(tr("Stopped"), QString());
}

// formData rejects an invalid form before anything changes.
void MessageSenderWidget::onAddMessageClicked()
{
    std::vector<uint8_t> bytes;
    if (!formData(bytes))
        return;
    // Add keeps every row's check state: it moves no row, so a running run keeps its row too.
    const QVector<bool> checks = cyclicChecks();
    rows.push_back(buildMessageFromForm());
    rebuildTable();
    restoreCyclicChecks(checks);
    emit messagesChanged();
}

// Runs refer to rows by index, and erasing shifts the rows below, so a running send is stopped
// first.
void MessageSenderWidget::onRemoveMessageClicked()
{
    const int row = messageTableWidget->currentRow();
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return;
    stopCyclicForRowChange();
    rows.erase(rows.begin() + row);
    rebuildTable();
    emit messagesChanged();
}

void MessageSenderWidget::onClearMessagesClicked()
{
    stopCyclicForRowChange();
    rows.clear();
    rebuildTable();
    emit messagesChanged();
}

// Applies one cell's text to rows[rowIndex] and returns whether it was accepted; the row changes
// only on true, and the caller redraws the table either way.
bool MessageSenderWidget::applyCellEdit(int rowIndex, int column, const QString& text, QTableWidgetItem* item)
{
    Message& r = rows[static_cast<size_t>(rowIndex)];
    const bool lin = r.protocol() == Protocol::LIN;
    qlonglong n = 0;
    switch (column) {
    case ColName:
        if (text.isEmpty())
            return false;
        r.setName(text.toStdString());
        return true;
    // A "0x" prefix (any case) means hex, else decimal; values outside 0 to 0xFFFFFFFF or refused
    // by withIdentifier are rejected.
    case ColId: {
        const bool hex = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
        if (!readInt(hex ? text.mid(2) : text, hex ? 16 : 10, &n) || n < 0 || n > 0xFFFFFFFFLL)
            return false;
        std::optional<Message> changed = Rows::withIdentifier(r, static_cast<uint32_t>(n));
        if (!changed)
            return false;
        r = *changed;
        return true;
    }
    // The key is looked up, ignoring case, in the LIN keys first and then in the CAN keys. In the
    // CAN list an odd index means extended, 2 and 3 remote, 4 and up FD, 6 and up bit rate switch:
    // index 3 gives an extended remote classic frame.
    case ColType: {
        const QString key = item->data(Qt::UserRole).toString();
        auto find = [&key](const QStringList& keys) {
            for (int i = 0; i < keys.size(); ++i) {
                if (keys[i].compare(key, Qt::CaseInsensitive) == 0)
                    return i;
            }
            return -1;
        };
        Message next = r;
        const int linIndex = find(Rows::linFrameTypeKeys());
        const int canIndex = linIndex >= 0 ? -1 : find(Rows::canFrameTypeKeys());
        if (linIndex < 0 && canIndex < 0)
            return false;
        bool extended = false;
        if (linIndex >= 0) {
            // LIN index 1 is the header-only form, kept in the remote flag.
            next.remote = linIndex == 1;
            next.fd = false;
            next.brs = false;
        } else {
            if (lin && canIndex != 0 && canIndex != 2)
                return false;  // a LIN row has no extended or FD form
            extended = canIndex % 2 == 1;
            next.remote = canIndex == 2 || canIndex == 3;
            next.fd = canIndex >= 4;
            next.brs = canIndex >= 6;
        }
        if (!Core::Bus::FrameId::isValid(next.id(), extended))
            return false;
        next.setFrameId(FrameId(next.id(), extended));
        const int count = static_cast<int>(next.data().size());
        // The data is fitted to the new form: FD rounds the byte count up to an FD length, classic
        // cuts it to kMaxClassicLength, padding with zeros where it grows.
        const int fitted = next.fd ? Rows::roundUpFdLength(count) : qMin(count, Rows::kMaxClassicLength);
        if (fitted != count) {
            std::vector<uint8_t> data = next.data();
            data.resize(static_cast<size_t>(fitted), 0);
            next.setLength(static_cast<uint16_t>(fitted));
            next.setData(std::move(data));
        }
        r = next;
        return true;
    }
    case ColLength: {
        if (!readInt(text, 10, &n) || n < 0)
            return false;
        // Capped at 1000 before narrowing to int so a huge number cannot overflow; it is then
        // refused above the FD or classic maximum, and an FD CAN length is rounded up to a valid
        // FD length.
        int length = static_cast<int>(qMin<qlonglong>(n, 1000));
        if (r.fd && !lin) {
            if (length > Rows::kMaxFdLength)
                return false;
            length = Rows::roundUpFdLength(length);
        } else if (length > Rows::kMaxClassicLength) {
            return false;
        }
        r.setLength(static_cast<uint16_t>(length));
        return true;
    }
    case ColData: {
        std::vector<uint8_t> bytes;
        if (!Rows::parseDataBytes(text, bytes))
            return false;
        return Rows::setRowData(r, std::move(bytes));
    }
    // Switching the protocol also needs a channel of the new bus; withProtocol or fitRowChannel
    // refusing leaves the row as it was.
    case ColBus: {
        std::optional<Message> changed = Rows::withProtocol(r, text.compare(QLatin1String("LIN"), Qt::CaseInsensitive) == 0);
        if (!changed)
            return false;
        if (!Rows::fitRowChannel(*changed, channels))
            return false;
        r = *changed;
        return true;
    }
    // The text is the 1-based number and must belong to a channel of the row's bus; "2" on CAN is
    // stored as channel 1.
    case ColChannel: {
        if (!readInt(text, 10, &n))
            return false;
        for (const auto& c : channels) {
            if (c.busType == busText(r) && c.channelIndex == n) {
                r.channel = static_cast<uint8_t>(qBound<qlonglong>(0, n - 1, 255));
                return true;
            }
        }
        return false;
    }
    // Other columns (Sent, Cyclic) are accepted without changing the row.
    case ColPeriod:
        if (!readInt(text, 10, &n) || n < 1 || n > Rows::kMaxPeriodMs)
            return false;
        r.cycleTimeMs = static_cast<uint32_t>(n);
        return true;
    default:
        return true;
    }
}

// Check box changes only reach a running send; other edits go through applyCellEdit, and a thrown
// exception counts as a rejection.
void MessageSenderWidget::onMessageTableItemChanged(QTableWidgetItem* item)
{
    if (suppressItemChanged || item == nullptr || item->tableWidget() == nullptr)
        return;
    const int row = item->row();
    const int column = item->column();
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return;
    if (column == ColSent)
        return;
    if (column == ColCyclic) {
        if (cyclicRunning)
            onRunRowEdited(row, ColCyclic);
        emit messagesChanged();
        return;
    }
    const QString text = item->text().trimmed();
    bool accepted = false;
    try {
        accepted = applyCellEdit(row, column, text, item);
    } catch (const std::exception&) {
        accepted = false;  // the bus model refused; the row keeps its old value
    }
    if (accepted) {
        if (cyclicRunning)
            onRunRowEdited(row, column);
    } else {
        LogManager::getInstance().warning("Message table edit rejected (row=" + std::to_string(row) + ", col="
                                          + std::to_string(column) + "): " + text.toStdString());
    }
    // The rebuild is queued, not run here: rebuilding replaces the table items, which would delete
    // the item this handler was given while its signal is still being delivered. The rebuild shows
    // the accepted value or puts the old one back.
    QMetaObject::invokeMethod(this, [this] { rebuildTableKeepingChecks(); }, Qt::QueuedConnection);
}

// Configs that rowFromConfig refuses are skipped and logged; checks are collected only for rows
// kept, so they stay aligned with the table.
void MessageSenderWidget::setMessages(const QVector<Core::Models::TransmitMessageConfig>& configs)
{
    stopCyclicForRowChange();
    rows.clear();
    QVector<bool> checks;
    for (const auto& config : configs) {
        QString reason;
        std::optional<Message> row = Rows::rowFromConfig(config, &reason);
        if (!row) {
            LogManager::getInstance().warning("Transmit list entry \"" + config.name.toStdString()
                                              + "\" skipped: " + reason.toStdString());
            continue;
        }
        rows.push_back(*row);
        checks << config.cyclic;
    }
    rebuildTable();
    restoreCyclicChecks(checks);
}

// Each row is stored with its position and its current check state.
QVector<Core::Models::TransmitMessageConfig> MessageSenderWidget::messages() const
{
    QVector<Core::Models::TransmitMessageConfig> out;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
        out << Rows::configFromRow(rows[static_cast<size_t>(i)], i, isRowChecked(i));
    return out;
}

// Rows of the selected cells, sorted and without duplicates; when nothing is selected the whole
// list is returned, but a selection of out-of-range rows only gives an empty list.
QVector<Core::Models::TransmitMessageConfig> MessageSenderWidget::selectedMessages() const
{
    const QVector<Core::Models::TransmitMessageConfig> all = messages();
    QVector<int> selected;
    for (const QTableWidgetItem* item : messageTableWidget->selectedItems())
        selected << item->row();
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    QVector<Core::Models::TransmitMessageConfig> out;
    for (int row : selected) {
        if (row >= 0 && row < all.size())
            out << all[row];
    }
    return out.isEmpty() && selected.isEmpty() ? all : out;
}

// Binds the signal editor to the topmost selected row, or clears it when nothing is selected.
void MessageSenderWidget::updateSignalEditor()
{
    if (signalEditor == nullptr)
        return;
    const QList<QTableWidgetItem*> selected = messageTableWidget->selectedItems();
    int row = -1;
    for (const QTableWidgetItem* item : selected) {
        if (row < 0 || item->row() < row)
            row = item->row();
    }
    if (row < 0 || row >= static_cast<int>(rows.size())) {
        editorRow = -1;
        editorSignature.clear();
        signalEditor->clear(QString());
        return;
    }
    const Message& m = rows[static_cast<size_t>(row)];
    const bool lin = m.protocol() == Protocol::LIN;
    // The key identifies bus, channel, extended flag, identifier and row; if it is unchanged and
    // the editor is still bound, only the data is refreshed, so the editor is not rebuilt on every
    // redraw.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(lin ? QStringLiteral("LIN") : QStringLiteral("CAN"))
                            .arg(m.channel)
                            .arg(!lin && m.extended() ? 1 : 0)
                            .arg(m.id())
                            .arg(row);
    // Remote and LIN header-only frames have no data to edit.
    if (m.remote) {
        editorRow = -1;
        editorSignature.clear();
        signalEditor->clear(lin ? tr("Header-only LIN frames carry no data.") : tr("Remote frames carry no data."));
        return;
    }
    std::optional<Core::Services::MessageLayout> layout;
    if (m_project != nullptr) {
        if (lin) {
            const QString channel = QStringLiteral("LIN") + QString::number(m.channel + 1);
            // The LIN identifier is its low 6 bits; the database owning the found frame is the one
            // whose frameById returns that same frame object.
            if (const auto* frame = m_project->findLdfFrame(static_cast<uint8_t>(m.id() & 0x3F), channel)) {
                for (const auto& [path, ldf] : m_project->ldfDatabases()) {
                    if (ldf.frameById(frame->id) == frame) {
                        layout = Core::Services::MessageLayout::fromLdfFrame(ldf, *frame);
                        break;
                    }
                }
            }
        } else {
            const QString channel = QStringLiteral("CAN") + QString::number(m.channel + 1);
            if (const auto* message = m_project->findDbcMessage(m.id(), m.extended(), channel))
                layout = Core::Services::MessageLayout::fromDbcMessage(*message);
        }
    }
    // A layout without signals is handled like a missing one: the editor is cleared with a hint to
    // edit the bytes directly.
    if (layout && !layout->signals.empty()) {
        if (key == editorSignature && signalEditor->isBound()) {
            signalEditor->setData(m.data());
            return;
        }
        editorRow = row;
        editorSignature = key;
        const QString title = QStringLiteral("%1 (0x%2)")
                                  .arg(QString::fromStdString(layout->name))
                                  .arg(QString::number(m.id(), 16).toUpper());
        signalEditor->setMessage(*layout, title, m.data());
        return;
    }
    editorRow = -1;
    editorSignature.clear();
    signalEditor->clear(lin ? tr("This frame is not in the loaded LDF files, or it has no signals. Edit the data "
                                 "bytes directly.")
                            : tr("This message is not in the loaded DBC files, or it has no signals. Edit the "
                                 "data bytes directly."));
}

} // namespace GUI::Widgets
