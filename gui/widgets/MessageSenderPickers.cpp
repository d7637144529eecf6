// The Transmit page's database pickers: one DBC message or LDF frame into the form, several into
// the list, with DBC start values, LDF initial values and the choice of LIN slave nodes on the bus.

#include "gui/widgets/MessageSenderWidget.h"

#include "core/databases/DbcActiveSignals.h"
#include "core/databases/SignalCodec.h"
#include "core/projects/Project.h"
#include "gui/dialogs/MessageDialog.h"
#include "gui/dialogs/TarvoDialog.h"
#include "gui/widgets/TransmitRows.h"
#include "infrastructure/logging/LogManager.h"
#include "gui/util/TableKeys.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

// The databases' records name members `signals`, which Qt makes a keyword; no Qt signal is declared below.
#undef signals

namespace GUI::Widgets {

using Core::Bus::FrameId;
using Core::Bus::Message;
using Core::Bus::Protocol;
namespace Rows = TransmitRows;

namespace {

// The pickers' own dialog type, so a test or style sheet can tell them apart.
class PickerDialog : public GUI::Dialogs::TarvoDialog {
public:
    using TarvoDialog::TarvoDialog;
};

// The roles start at 256, the value of Qt::UserRole, so they never collide with Qt's own item
// roles; they are stored on each row's first cell.
enum PickRole { RoleId = 256, RoleExtended, RoleDlc, RolePath, RoleIndex, RoleFd, RoleBrs };

// Cuts after the last '/' or '\', whichever comes later; with neither, lastIndexOf gives -1 and
// the whole text is kept, e.g. "C:\db\body.dbc" gives "body.dbc".
QString fileNameOf(const QString& path)
{
    const int cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// A read-only, row-selecting table; a double click accepts the dialog, so the double-clicked row
// becomes the current row that the caller reads as the pick.
QTableWidget* pickerTable(QDialog* dialog, const QStringList& headers, bool multi)
{
    auto* table = new QTableWidget(0, headers.size(), dialog);
    GUI::Util::letTabLeave(table);
    table->setHorizontalHeaderLabels(headers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setVisible(false);
    QObject::connect(table, &QTableWidget::cellDoubleClicked, dialog, &QDialog::accept);
    return table;
}

// The table takes ownership of each new item; cells past the end of texts stay empty.
void setPickerRow(QTableWidget* table, int row, const QStringList& texts)
{
    for (int c = 0; c < texts.size(); ++c)
        table->setItem(row, c, new QTableWidgetItem(texts[c]));
}

// selectedRows follows selection order, so Ctrl-clicking row 5 and then row 2 yields [5, 2];
// sorting gives [2, 5] and the list rows are added in table order.
QList<int> selectedRowsAscending(const QTableWidget* table)
{
    QList<int> out;
    for (const QModelIndex& index : table->selectionModel()->selectedRows())
        out << index.row();
    std::sort(out.begin(), out.end());
    return out;
}

// True only when the LDF names a master node and the frame's publisher is some other node; an LDF
// with no master node counts every frame as master-published.
bool publishedBySlave(const Core::Services::LdfDatabase& ldf, const Core::Services::LdfFrame& frame)
{
    const auto master = std::find_if(ldf.nodes.begin(), ldf.nodes.end(), [](const auto& n) { return n.isMaster; });
    return master != ldf.nodes.end() && frame.publisher != master->name;
}

QStringList ldfRowTexts(const Core::Services::LdfFrame& frame, const QString& path)
{
    // The identifier is padded to two hex digits and the whole text is upper-cased, prefix
    // included, so id 0x3c is shown as "0X3C".
    return {QString::fromStdString(frame.name), QStringLiteral("0x%1").arg(frame.id, 2, 16, QLatin1Char('0')).toUpper(),
            QString::number(frame.length), QString::fromStdString(frame.publisher), fileNameOf(path)};
}

void setupPicker(PickerDialog& dialog, const char* objectName, const QString& title)
{
    dialog.setObjectName(QLatin1String(objectName));
    dialog.setWindowTitle(title);
    // Every picker opens at 640 by 420; the slave node group later adds height to this.
    dialog.resize(640, 420);
}

} // namespace

void MessageSenderWidget::onSelectFromDbcClicked()
{
    // The combo keeps the bus type under Qt::UserRole; LIN opens the LDF picker and every other
    // bus the DBC picker.
    if (channelCombo->currentData(Qt::UserRole).toString() == QLatin1String("LIN"))
        selectLdfFrameIntoForm();
    else
        selectDbcMessageIntoForm();
}

// Builds one row per message across all DBCs of the project; the first cell carries the
// identifier, format, length, file path and index, so a pick never depends on the display text.
QTableWidget* MessageSenderWidget::buildDbcMessageTable(QDialog* dialog, bool multiSelect)
{
    QTableWidget* table = pickerTable(dialog, {tr("Name"), tr("CAN ID"), tr("Ext"), tr("DLC"), tr("DBC File")},
                                      multiSelect);
    table->setObjectName(multiSelect ? QStringLiteral("dbcMultiPickerTable") : QStringLiteral("dbcPickerTable"));
    // Without a project the table is returned with its headers and no rows.
    if (m_project == nullptr)
        return table;
    for (const auto& [path, dbc] : m_project->dbcDatabases()) {
        for (int i = 0; i < static_cast<int>(dbc.messages.size()); ++i) {
            const Core::Services::DbcMessage& m = dbc.messages[static_cast<size_t>(i)];
            const int row = table->rowCount();
            table->insertRow(row);
            setPickerRow(table, row,
                         {QString::fromStdString(m.name), QStringLiteral("0x%1").arg(m.id, 0, 16).toUpper(),
                          m.isExtended ? tr("Yes") : tr("No"), QString::number(m.dlc), fileNameOf(path)});
            QTableWidgetItem* item = table->item(row, 0);
            item->setData(RoleId, static_cast<uint>(m.id));
            item->setData(RoleExtended, m.isExtended);
            item->setData(RoleDlc, static_cast<int>(m.dlc));
            // RolePath and RoleIndex let onAddFromDbcClicked find the same message again in the
            // project's DBC map after the dialog closes.
            item->setData(RolePath, path);
            item->setData(RoleIndex, i);
            item->setData(RoleFd, m.isFd);
            item->setData(RoleBrs, m.brs);
        }
    }
    table->resizeColumnsToContents();
    return table;
}

// Places OK and Cancel in their own footer row; a TarvoDialog is also told which row is its
// footer.
void MessageSenderWidget::addPickerButtons(QDialog* dialog, QBoxLayout* layout)
{
    auto* footer = new QHBoxLayout();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    footer->addWidget(buttons);
    layout->addLayout(footer);
    if (auto* tarvo = qobject_cast<GUI::Dialogs::TarvoDialog*>(dialog))
        tarvo->setFooterRow(footer);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

// Collects each distinct non-master node name over all LDFs and shows one checkbox per name; the
// returned function writes the checks into absentSlaveNodes and must be called only after the
// dialog is accepted, so Cancel leaves the set unchanged.
std::function<void()> MessageSenderWidget::addSlaveNodeGroup(QDialog* dialog, QBoxLayout* layout)
{
    QStringList names;
    if (m_project != nullptr) {
        for (const auto& [path, ldf] : m_project->ldfDatabases()) {
            for (const auto& node : ldf.nodes) {
                const QString name = QString::fromStdString(node.name);
                if (!node.isMaster && !names.contains(name))
                    names << name;
            }
        }
    }
    if (names.isEmpty())
        return [] {};
    auto* group = new QGroupBox(tr("Slave nodes actually on the bus"), dialog);
    group->setObjectName(QStringLiteral("ldfSlaveNodesGroup"));
    auto* groupLayout = new QVBoxLayout(group);
    auto* boxesRow = new QHBoxLayout();
    QList<QCheckBox*> boxes;
    for (const QString& name : names) {
        auto* box = new QCheckBox(name, group);
        box->setObjectName(QStringLiteral("ldfSlaveNode_") + name);
        box->setProperty("node", name);
        // A box starts unchecked only for a node the user marked absent before, so the choice
        // carries from one picker to the next.
        box->setChecked(!absentSlaveNodes.contains(name));
        boxesRow->addWidget(box);
        boxes << box;
    }
    boxesRow->addStretch();
    groupLayout->addLayout(boxesRow);
    auto* note = new QLabel(tr("Checked: frames this node publishes are sent as header only, and the node "
                               "answers.\nUnchecked: the node is not on the bus, so this device sends its frames "
                               "with data."),
                            group);
    note->setWordWrap(true);
    groupLayout->addWidget(note);
    layout->addWidget(group);
    // Grows the dialog by 160 pixels so the new group does not squeeze the table.
    dialog->resize(dialog->width(), dialog->height() + 160);
    // The boxes are children of the dialog, so this function must run before the dialog is
    // destroyed; both callers run it right after exec returns.
    return [this, boxes] { applySlaveNodeChecks(boxes); };
}

// Returns false after the information box when there is no DBC, and also on Cancel or when no row
// is current; pick is filled only on true.
bool MessageSenderWidget::selectDbcMessage(DbcPick& pick)
{
    if (m_project == nullptr || m_project->dbcDatabases().empty()) {
        GUI::Dialogs::MessageDialog::information(this, tr("Select from DBC"), tr("No DBC loaded in current project."));
        return false;
    }
    PickerDialog dialog(this);
    setupPicker(dialog, "dbcPickerDialog", tr("Select Message from DBC"));
    auto* layout = new QVBoxLayout(&dialog);
    QTableWidget* table = buildDbcMessageTable(&dialog, false);
    layout->addWidget(table);
    addPickerButtons(&dialog, layout);
    // currentRow is -1 when no row was ever made current, for example on OK with an untouched
    // table.
    if (dialog.exec() != QDialog::Accepted || table->currentRow() < 0)
        return false;
    const QTableWidgetItem* item = table->item(table->currentRow(), 0);
    if (item == nullptr)
        return false;
    pick.id = item->data(RoleId).toUInt();
    pick.extended = item->data(RoleExtended).toBool();
    pick.dlc = item->data(RoleDlc).toInt();
    pick.name = item->text();
    pick.fd = item->data(RoleFd).toBool();
    pick.brs = item->data(RoleBrs).toBool();
    return true;
}

void MessageSenderWidget::selectDbcMessageIntoForm()
{
    DbcPick pick;
    if (!selectDbcMessage(pick))
        return;
    // Extended is set before the identifier, so onExtendedFrameToggled has already raised the spin
    // box maximum and a 29-bit identifier is not clamped to the 11-bit limit.
    extendedFrameCheckBox->setChecked(pick.extended);
    canIdSpinBox->setValue(static_cast<int>(pick.id));
    // FD is set only while the checkbox is enabled; its toggle handler checks BRS by default, so
    // BRS is then set to the database value, and the length comes last so the FD length range and
    // rounding already apply.
    fdFrameCheckBox->setChecked(pick.fd && fdFrameCheckBox->isEnabled());
    if (fdFrameCheckBox->isChecked())
        brsCheckBox->setChecked(pick.brs);
    dataLengthSpinBox->setValue(pick.dlc);
    LogManager::getInstance().info("Selected DBC message: " + pick.name.toStdString() + " (0x"
                                   + QString::number(pick.id, 16).toUpper().toStdString() + ")");
}

// Fills the form from one LDF frame: the identifier, the length capped to the classic maximum and,
// on a master channel, the header-only check for frames a present slave publishes.
void MessageSenderWidget::selectLdfFrameIntoForm()
{
    if (m_project == nullptr || m_project->ldfDatabases().empty()) {
        GUI::Dialogs::MessageDialog::information(this, tr("Select from LDF"), tr("No LDF loaded in current project."));
        return;
    }
    PickerDialog dialog(this);
    setupPicker(dialog, "ldfPickerDialog", tr("Select Frame from LDF"));
    auto* layout = new QVBoxLayout(&dialog);
    QTableWidget* table =
        pickerTable(&dialog, {tr("Name"), tr("LIN ID"), tr("Length"), tr("Publisher"), tr("LDF File")}, false);
    table->setObjectName(QStringLiteral("ldfPickerTable"));
    for (const auto& [path, ldf] : m_project->ldfDatabases()) {
        for (const auto& frame : ldf.frames) {
            const int row = table->rowCount();
            table->insertRow(row);
            setPickerRow(table, row, ldfRowTexts(frame, path));
            QTableWidgetItem* item = table->item(row, 0);
            // Here roles 256, 257 and 258 hold the frame identifier, its length and whether a
            // slave publishes it.
            item->setData(256, static_cast<int>(frame.id));
            item->setData(257, static_cast<int>(frame.length));
            item->setData(258, publishedBySlave(ldf, frame));
        }
    }
    table->resizeColumnsToContents();
    layout->addWidget(table);
    // The slave node group is offered only while the RTR box is enabled, which
    // updateFormForChannel and onFdFrameToggled turn off on a slave LIN channel.
    std::function<void()> apply = [] {};
    if (rtrCheckBox->isEnabled())
        apply = addSlaveNodeGroup(&dialog, layout);
    addPickerButtons(&dialog, layout);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Node choices are applied on any accepted dialog, even when no frame row is current.
    apply();
    if (table->currentRow() < 0 || table->item(table->currentRow(), 0) == nullptr)
        return;
    const QTableWidgetItem* item = table->item(table->currentRow(), 0);
    const int id = item->data(256).toInt();
    canIdSpinBox->setValue(id);
    dataLengthSpinBox->setValue(std::min(item->data(257).toInt(), Rows::kMaxClassicLength));
    if (rtrCheckBox->isEnabled()) {
        // The publisher is read from column 3, the text ldfRowTexts placed there.
        const QString publisher = table->item(table->currentRow(), 3)->text();
        // Header only when a slave publishes the frame and that slave is not marked absent;
        // otherwise this side sends the data itself.
        rtrCheckBox->setChecked(item->data(258).toBool() && !absentSlaveNodes.contains(publisher));
    }
    LogManager::getInstance().info("Selected LDF frame: " + item->text().toStdString() + " (id=0x"
                                   + QString::number(id, 16).toUpper().toStdString() + ")");
}

// Uses the combo's channel when it is on the same bus with a number of 1 or more, else the first
// channel of that bus, else 1; with the combo on LIN 2 and channels {LIN1, CAN3}, asking for CAN
// gives 3.
int MessageSenderWidget::pickerTargetChannel(const QString& bus) const
{
    if (channelCombo->currentData(Qt::UserRole).toString() == bus) {
        const int number = channelCombo->currentData(Qt::UserRole + 1).toInt();
        if (number >= 1)
            return number;
    }
    for (const auto& c : channels) {
        if (c.busType == bus)
            return c.channelIndex;
    }
    return 1;
}

// Takes the new rows by value and moves them into the list, so the caller's vector is left empty.
void MessageSenderWidget::appendPickedRows(std::vector<Message> added, const QString& summary)
{
    // The new rows only move nothing: every existing row keeps its check state (and its run).
    const QVector<bool> checks = cyclicChecks();
    for (Message& m : added)
        rows.push_back(std::move(m));
    // New rows go only at the end, so each saved check still lines up with its old row index after
    // the rebuild.
    rebuildTable();
    restoreCyclicChecks(checks);
    emit messagesChanged();
    LogManager::getInstance().info(summary.toStdString());
}

void MessageSenderWidget::onAddFromDbcClicked()
{
    if (m_project == nullptr || m_project->dbcDatabases().empty()) {
        GUI::Dialogs::MessageDialog::information(this, tr("Add from DBC"), tr("No DBC loaded in current project."));
        return;
    }
    PickerDialog dialog(this);
    setupPicker(dialog, "dbcMultiPickerDialog", tr("Add Messages from DBC"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(tr("Hold Ctrl or Shift to select several messages."), &dialog));
    QTableWidget* table = buildDbcMessageTable(&dialog, true);
    layout->addWidget(table);
    addPickerButtons(&dialog, layout);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Rows come in table order, so the list keeps the order in which the databases list their
    // messages.
    const QList<int> picked = selectedRowsAscending(table);
    if (picked.isEmpty())
        return;
    const int channel = pickerTargetChannel(QStringLiteral("CAN"));
    std::vector<Message> added;
    int unfit = 0;
    for (int row : picked) {
        const QTableWidgetItem* item = table->item(row, 0);
        const auto& dbcs = m_project->dbcDatabases();
        // The message is found again by file path and index; if that DBC or index no longer exists
        // the row is skipped without being counted as unfit.
        const auto db = dbcs.find(item->data(RolePath).toString());
        const int index = item->data(RoleIndex).toInt();
        if (db == dbcs.end() || index < 0 || index >= static_cast<int>(db->second.messages.size()))
            continue;
        const Core::Services::DbcMessage& m = db->second.messages[static_cast<size_t>(index)];
        // A database may hold an identifier its format cannot carry; such a message is no row.
        if (!FrameId::isValid(m.id, m.isExtended)) {
            ++unfit;
            continue;
        }
        // An FD message's length is capped at the FD maximum and then rounded up to a length FD
        // allows; a classic one is capped at the classic maximum.
        const int length = m.isFd ? Rows::roundUpFdLength(std::min<int>(m.dlc, Rows::kMaxFdLength))
                                   : std::min<int>(m.dlc, Rows::kMaxClassicLength);
        std::vector<uint8_t> data(static_cast<size_t>(length), 0);
        for (const auto& s : m.signals) {
            // A multiplexed signal's bits belong to a group the start values may not select.
            if (!s.hasStartValue || Core::Services::isMultiplexedSignal(s))
                continue;
            // The value passed is startValue * factor + offset, e.g. a start value of 10 with
            // factor 0.5 and offset -5 gives 0.
            Core::Services::encodeSignal(s, s.startValue * s.factor + s.offset, data);
        }
        Message out(FrameId(m.id, m.isExtended), m.name, static_cast<uint16_t>(length), Protocol::CAN);
        out.setData(std::move(data));
        // The channel number from the combo starts at 1 while Message.channel starts at 0, so CAN
        // 2 is stored as 1.
        out.channel = static_cast<uint8_t>(channel - 1);
        out.fd = m.isFd;
        out.brs = m.isFd && m.brs;
        out.direction = Message::kDirectionTx;
        added.push_back(std::move(out));
    }
    // The count covers every picked row, including those skipped as unfit or no longer found.
    QString summary = QStringLiteral("Added %1 messages from DBC to transmit list").arg(picked.size());
    if (unfit > 0)
        summary += QStringLiteral(" (%1 skipped: identifier does not fit its format)").arg(unfit);
    appendPickedRows(std::move(added), summary);
}

void MessageSenderWidget::onAddFromLdfClicked()
{
    if (m_project == nullptr || m_project->ldfDatabases().empty()) {
        GUI::Dialogs::MessageDialog::information(this, tr("Add from LDF"), tr("No LDF loaded in current project."));
        return;
    }
    const int channel = pickerTargetChannel(QStringLiteral("LIN"));
    // Decides whether the frames are added for a master or a slave role; on a slave channel no
    // frame is sent as header only.
    const bool slaveChannel = linSlaveChannelSet.contains(channel);
    PickerDialog dialog(this);
    setupPicker(dialog, "ldfMultiPickerDialog", tr("Add Frames from LDF"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(tr("Hold Ctrl or Shift to select several frames."), &dialog));
    QTableWidget* table =
        pickerTable(&dialog, {tr("Name"), tr("LIN ID"), tr("Length"), tr("Publisher"), tr("LDF File")}, true);
    table->setObjectName(QStringLiteral("ldfMultiPickerTable"));
    // Each entry points into the project's LDF map, so the pointers are valid only while that map
    // is unchanged; each row's first cell keeps its entry index under role 256.
    struct Entry {
        const Core::Services::LdfDatabase* ldf;
        const Core::Services::LdfFrame* frame;
        bool slavePublished;
    };
    std::vector<Entry> entries;
    for (const auto& [path, ldf] : m_project->ldfDatabases()) {
        for (const auto& frame : ldf.frames) {
            const int row = table->rowCount();
            table->insertRow(row);
            setPickerRow(table, row, ldfRowTexts(frame, path));
            table->item(row, 0)->setData(256, static_cast<int>(entries.size()));
            entries.push_back({&ldf, &frame, publishedBySlave(ldf, frame)});
        }
    }
    table->resizeColumnsToContents();
    layout->addWidget(table);
    std::function<void()> apply = [] {};
    // The slave node question is asked only for a master channel, the only case where header-only
    // frames are built.
    if (!slaveChannel)
        apply = addSlaveNodeGroup(&dialog, layout);
    addPickerButtons(&dialog, layout);
    if (dialog.exec() != QDialog::Accepted)
        return;
    apply();
    const QList<int> picked = selectedRowsAscending(table);
    std::vector<Message> added;
    int unfit = 0;
    for (int row : picked) {
        const Entry& e = entries[static_cast<size_t>(table->item(row, 0)->data(256).toInt())];
        // Identifiers above kMaxLinId cannot be carried by LIN and are counted in the summary
        // instead of being added.
        if (e.frame->id > Rows::kMaxLinId) {
            ++unfit;
            continue;
        }
        const int length = std::min<int>(e.frame->length, Rows::kMaxClassicLength);
        std::vector<uint8_t> data(static_cast<size_t>(length), 0);
        for (const auto& placement : e.frame->signals) {
            const Core::Services::LdfSignal* signal = e.ldf->signalByName(placement.signalName);
            if (signal == nullptr)
                continue;
            // Copies the initial value bit by bit, bit i coming from byte i/8, bit i%8; e.g. start
            // bit 12, length 4 and initial byte 0x05 set frame bits 12 and 14, so data[1] becomes
            // 0x50; bits past the frame length are dropped.
            for (int i = 0; i < signal->length && static_cast<size_t>(i / 8) < signal->initValue.size(); ++i) {
                if ((signal->initValue[static_cast<size_t>(i / 8)] >> (i % 8)) & 1) {
                    const int bit = placement.startBit + i;
                    if (bit < length * 8)
                        data[static_cast<size_t>(bit / 8)] |= static_cast<uint8_t>(1u << (bit % 8));
                }
            }
        }
        // A frame with an empty name gets the fixed name "LIN Frame" in the list.
        Message out(FrameId(e.frame->id, false), e.frame->name.empty() ? std::string("LIN Frame") : e.frame->name,
                    static_cast<uint16_t>(length), Protocol::LIN);
        out.setData(std::move(data));
        out.channel = static_cast<uint8_t>(channel - 1);
        // Header only when added for a master channel, published by a slave and that slave is not
        // marked absent.
        out.remote = !slaveChannel && e.slavePublished
                     && !absentSlaveNodes.contains(QString::fromStdString(e.frame->publisher));
        out.direction = Message::kDirectionTx;
        added.push_back(std::move(out));
    }
    QString summary = QStringLiteral("Added %1 frames from LDF to transmit list").arg(picked.size());
    if (unfit > 0)
        summary += QStringLiteral(" (%1 skipped: identifier above 0x3F)").arg(unfit);
    appendPickedRows(std::move(added), summary);
}

} // namespace GUI::Widgets
