/*
 * Lets the user build a list of frames to send in order, edit them in a table, and run them as a
 * timed sequence. The `steps` vector is the model: refreshTable rebuilds every row from it, with
 * plain items for the text columns and combo boxes for the channel and type columns. Edits from
 * cells and combos are checked into `steps` and then trigger a deferred rebuild, and `updating`
 * keeps the panel's own table changes from being taken as edits. onStart turns each enabled step
 * into a device frame and starts `runner`; a 50 ms timer then polls the runner to highlight the
 * step last sent and show progress until finishRun. sequenceChanged fires after each accepted
 * change to the steps or the loop count.
 */
#include "gui/widgets/SequencePanel.h"

#include "core/services/SequencePlan.h"
#include "gui/dialogs/MessageDialog.h"
#include "gui/util/CellComboBoxes.h"
#include "gui/util/FormTexts.h"
#include "infrastructure/logging/LogManager.h"
#include "gui/util/TableKeys.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <system_error>
#include <utility>

using Core::Models::SequenceStep;
using Core::Services::SequenceEndReason;
using Core::Services::SequencePlan;

namespace GUI::Widgets {

namespace {

// Translation context for the type labels in kTypes. It must equal the context string inside each
// QT_TRANSLATE_NOOP entry, or typeLabel finds no translation.
const char* const kSequenceContext = "GUI::Widgets::SequencePanel";

// Pairs the value stored in a step's type with the text the type combo shows for it.
struct TypeEntry {
    const char* value;
    const char* label;
};

// typeLabel searches these entries in order. Values that typeValues offers but that are not listed
// here are shown untranslated.
const TypeEntry kTypes[] = {
    {"Standard", QT_TRANSLATE_NOOP("GUI::Widgets::SequencePanel", "Standard")},
    {"Extended", QT_TRANSLATE_NOOP("GUI::Widgets::SequencePanel", "Extended")},
    {"Standard+RTR", QT_TRANSLATE_NOOP("GUI::Widgets::SequencePanel", "Standard remote")},
    {"Extended+RTR", QT_TRANSLATE_NOOP("GUI::Widgets::SequencePanel", "Extended remote")},
    {"Standard+FD", QT_TRANSLATE_NOOP("GUI::Widgets::SequencePanel", "Standard FD")},
    {"Extended+FD", QT_TRANSLATE_NOOP("GUI::Widgets::SequencePanel", "Extended FD")},
    {"Standard+FD+BRS", QT_TRANSLATE_NOOP("GUI::Widgets::SequencePanel", "Standard FD + BRS")},
    {"Extended+FD+BRS", QT_TRANSLATE_NOOP("GUI::Widgets::SequencePanel", "Extended FD + BRS")},
    {"Data", QT_TRANSLATE_NOOP("GUI::Widgets::SequencePanel", "Data")},
    {"Header only", QT_TRANSLATE_NOOP("GUI::Widgets::SequencePanel", "Header only")},
};

// Returns the translated label for a known value. An unknown value comes back unchanged, so "Foo"
// is shown as "Foo".
QString typeLabel(const QString& value)
{
    for (const TypeEntry& entry : kTypes) {
        if (value == QLatin1String(entry.value))
            return QCoreApplication::translate(kSequenceContext, entry.label);
    }
    return value;
}

// Built with the same context string that the QT_TRANSLATE_NOOP marks in retranslateUi carry.
constexpr GUI::Util::FormTexts sequenceFormText("SequencePanel");

// The columns are On, Name, Channel, ID, Type, Data and Then Wait, in that order. refreshTable,
// onCellChanged and the header labels all rely on these indices.
constexpr int kSequenceColumns = 7;
// The least widths of the channel and type columns, whose cells hold combo boxes.
constexpr int kChannelColumn = 2;
constexpr int kTypeColumn = 4;
// In pixels. Each value is used both as the fixed width of its column and as the least width
// passed to fitComboColumn.
constexpr int kChannelColumnWidth = 96;
constexpr int kTypeColumnWidth = 176;

// The themes style table items, and a style sheet draws an item without the item's own
// background; the row of the step last sent must show even so.
class RowHighlightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Fills the cell with the item's BackgroundRole brush before the default painting, so the
    // highlight that highlightRow sets stays visible under a style sheet.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QVariant background = index.data(Qt::BackgroundRole);
        // Only a brush with a style is painted. The empty QBrush() that highlightRow gives
        // unhighlighted rows has NoBrush, so those rows keep the theme's look.
        if (background.canConvert<QBrush>()) {
            const QBrush brush = background.value<QBrush>();
            if (brush.style() != Qt::NoBrush)
                painter->fillRect(option.rect, brush);
        }
        QStyledItemDelegate::paint(painter, option, index);
    }
};
// Alpha 70 of 255, so the fill is drawn partly transparent over the cell.
const QColor kStepHighlight(21, 181, 179, 70);

} // namespace

namespace SequenceRows {

// True only when parseChannel accepts the text and marks it as LIN. Text that does not parse
// counts as not LIN.
bool isLinChannel(const QString& channel)
{
    bool lin = false;
    int number = 0;
    return SequencePlan::parseChannel(channel, lin, number) && lin;
}

// Builds names from the bus type and index: bus "CAN" with index 1 gives "CAN1". With no channels
// it falls back to CAN1 and CAN2. A current channel missing from the list is appended in upper
// case so the combo can still show it. The check ignores case, so "can1" does not add a second
// "CAN1".
QStringList channelItems(const QVector<Core::Hardware::ChannelRef>& channels, const QString& current)
{
    QStringList items;
    for (const Core::Hardware::ChannelRef& ref : channels)
        items << QStringLiteral("%1%2").arg(ref.busType).arg(ref.channelIndex);
    if (items.isEmpty())
        items << QStringLiteral("CAN1") << QStringLiteral("CAN2");
    if (!current.isEmpty() && !items.contains(current, Qt::CaseInsensitive))
        items << current.toUpper();
    return items;
}

// Maps a step's flags to one stored type value. On LIN, the remote flag selects "Header only". On
// CAN, FD+BRS wins over FD, and FD wins over RTR: an extended FD step with BRS and remote set
// gives "Extended+FD+BRS".
QString typeValueOf(const SequenceStep& step)
{
    if (isLinChannel(step.channel))
        return step.remote ? QStringLiteral("Header only") : QStringLiteral("Data");
    QString value = step.extended ? QStringLiteral("Extended") : QStringLiteral("Standard");
    if (step.canFd && step.brs)
        value += QStringLiteral("+FD+BRS");
    else if (step.canFd)
        value += QStringLiteral("+FD");
    else if (step.remote)
        value += QStringLiteral("+RTR");
    return value;
}

// Offers the two LIN values or the four classic CAN values. The step's own value is appended when
// it is not among them, so the FD types appear only on a step that is already FD.
QStringList typeValues(const SequenceStep& step)
{
    QStringList values;
    if (isLinChannel(step.channel))
        values << QStringLiteral("Data") << QStringLiteral("Header only");
    else
        values << QStringLiteral("Standard") << QStringLiteral("Extended") << QStringLiteral("Standard+RTR")
               << QStringLiteral("Extended+RTR");
    const QString own = typeValueOf(step);
    if (!values.contains(own))
        values << own;
    return values;
}

// The inverse of typeValueOf. The LIN values clear all CAN flags and set remote only for "Header
// only". The CAN values set each flag by the substring it contains: "Standard+FD+BRS" gives
// extended false, canFd true, brs true, remote false.
void applyTypeValue(SequenceStep& step, const QString& value)
{
    if (value == QLatin1String("Data") || value == QLatin1String("Header only")) {
        step.extended = false;
        step.canFd = false;
        step.brs = false;
        step.remote = value == QLatin1String("Header only");
        return;
    }
    step.extended = value.startsWith(QLatin1String("Extended"));
    step.canFd = value.contains(QLatin1String("+FD"));
    step.brs = value.contains(QLatin1String("+BRS"));
    step.remote = value.contains(QLatin1String("+RTR"));
}

// Upper-case hex with a lower-case prefix: 2047 becomes "0x7FF".
QString formatId(uint32_t value)
{
    return QStringLiteral("0x") + QString::number(value, 16).toUpper();
}

// Fails when parseData rejects the text or it holds more than maxBytes bytes. On success it writes
// two upper-case hex digits per byte, separated by spaces, so bytes 1 and 171 give "01 AB". On
// failure `normalized` is left untouched.
bool normalizeData(const QString& text, int maxBytes, QString& normalized)
{
    std::vector<uint8_t> bytes;
    if (!SequencePlan::parseData(text, bytes) || bytes.size() > size_t(maxBytes))
        return false;
    QStringList texts;
    for (uint8_t byte : bytes)
        texts << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    normalized = texts.join(QLatin1Char(' '));
    return true;
}

// The ID limit comes from idLimit and depends on whether the step is on LIN and on its extended
// flag.
bool parseStepId(const SequenceStep& step, const QString& text, uint32_t& value)
{
    return SequencePlan::parseId(text, SequencePlan::idLimit(isLinChannel(step.channel), step.extended), value);
}

} // namespace SequenceRows

// The channel and type columns keep fixed widths, Data (column 5) stretches, and the other columns
// fit their contents.
SequencePanel::SequencePanel(QWidget* parent)
    : QWidget(parent)
{
    setupUi();
    // A dynamic property that a style sheet can select on.
    seqStartButton->setProperty("class", QStringLiteral("primary"));
    seqStartButton->setIcon(QIcon(QStringLiteral(":/icons/play.svg")));
    seqStopButton->setIcon(QIcon(QStringLiteral(":/icons/stop.svg")));
    QHeaderView* header = seqTable->horizontalHeader();
    for (int column = 0; column < kSequenceColumns; ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(kChannelColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(kTypeColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(5, QHeaderView::Stretch);
    seqTable->setColumnWidth(kChannelColumn, kChannelColumnWidth);
    seqTable->setColumnWidth(kTypeColumn, kTypeColumnWidth);

    // Polls the runner every 50 ms while a run is in progress. onStart starts the timer and
    // finishRun stops it.
    progressTimer = new QTimer(this);
    progressTimer->setInterval(50);
    connect(progressTimer, &QTimer::timeout, this, &SequencePanel::onProgress);
    connect(seqTable, &QTableWidget::itemChanged, this, &SequencePanel::onCellChanged);
    connect(seqTable, &QTableWidget::itemSelectionChanged, this, &SequencePanel::updateButtons);
    connect(seqAddButton, &QPushButton::clicked, this, &SequencePanel::onAddStep);
    connect(seqAddFromListButton, &QPushButton::clicked, this, &SequencePanel::onAddFromList);
    connect(seqRemoveButton, &QPushButton::clicked, this, &SequencePanel::onRemove);
    connect(seqUpButton, &QPushButton::clicked, this, [this] { onMove(-1); });
    connect(seqDownButton, &QPushButton::clicked, this, [this] { onMove(1); });
    connect(seqClearButton, &QPushButton::clicked, this, &SequencePanel::onClearAll);
    connect(seqStartButton, &QPushButton::clicked, this, &SequencePanel::onStart);
    connect(seqStopButton, &QPushButton::clicked, this, &SequencePanel::stop);
    // A change of the loop count counts as a sequence change, except while setSequence sets the
    // value with `updating` raised.
    connect(seqLoopsSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, [this] {
        if (!updating)
            emit sequenceChanged();
    });
    refreshTable();
    updateButtons();
}

// Calls the runner directly rather than stop(). stop() would also set the status, rebuild the
// table and emit runningChanged.
SequencePanel::~SequencePanel()
{
    runner.stop();
}

void SequencePanel::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SequencePanel"));
    mainLayout = new QVBoxLayout(this);
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    mainLayout->setSpacing(8);
    toolbarLayout = new QHBoxLayout();
    toolbarLayout->setObjectName(QStringLiteral("toolbarLayout"));
    toolbarLayout->setSpacing(8);
    // Creates a named button and adds it to the toolbar, so the order of the calls below is the
    // order shown.
    const auto button = [this](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        toolbarLayout->addWidget(b);
        return b;
    };
    seqAddButton = button("seqAddButton");
    seqAddFromListButton = button("seqAddFromListButton");
    seqRemoveButton = button("seqRemoveButton");
    seqUpButton = button("seqUpButton");
    seqDownButton = button("seqDownButton");
    seqClearButton = button("seqClearButton");
    toolbarLayout->addStretch(1);
    mainLayout->addLayout(toolbarLayout);

    seqHintLabel = new QLabel(this);
    seqHintLabel->setObjectName(QStringLiteral("seqHintLabel"));
    seqHintLabel->setWordWrap(true);
    mainLayout->addWidget(seqHintLabel);

    seqTable = new QTableWidget(this);
    GUI::Util::letTabLeave(seqTable);
    seqTable->setObjectName(QStringLiteral("seqTable"));
    seqTable->setColumnCount(kSequenceColumns);
    seqTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    seqTable->setSelectionMode(QAbstractItemView::SingleSelection);
    // Without this delegate the row highlight would not show under a style sheet; see
    // RowHighlightDelegate.
    seqTable->setItemDelegate(new RowHighlightDelegate(seqTable));
    mainLayout->addWidget(seqTable);

    runLayout = new QHBoxLayout();
    runLayout->setObjectName(QStringLiteral("runLayout"));
    runLayout->setSpacing(8);
    seqLoopsLabel = new QLabel(this);
    seqLoopsLabel->setObjectName(QStringLiteral("seqLoopsLabel"));
    seqLoopsSpin = new QSpinBox(this);
    seqLoopsSpin->setObjectName(QStringLiteral("seqLoopsSpin"));
    // 0 means until stopped; retranslateUi sets the special value text that is shown for it.
    seqLoopsSpin->setRange(0, 1000000);
    seqLoopsSpin->setValue(1);
    seqStartButton = new QPushButton(this);
    seqStartButton->setObjectName(QStringLiteral("seqStartButton"));
    seqStopButton = new QPushButton(this);
    seqStopButton->setObjectName(QStringLiteral("seqStopButton"));
    seqStatusLabel = new QLabel(this);
    seqStatusLabel->setObjectName(QStringLiteral("seqStatusLabel"));
    runLayout->addWidget(seqLoopsLabel);
    runLayout->addWidget(seqLoopsSpin);
    runLayout->addWidget(seqStartButton);
    runLayout->addWidget(seqStopButton);
    runLayout->addWidget(seqStatusLabel);
    runLayout->addStretch(1);
    mainLayout->addLayout(runLayout);
    // Runs last, because it sets texts on every widget made above.
    retranslateUi();
}

void SequencePanel::retranslateUi()
{
    seqAddButton->setText(sequenceFormText(QT_TRANSLATE_NOOP("SequencePanel", "Add Step")));
    seqAddFromListButton->setText(sequenceFormText(QT_TRANSLATE_NOOP("SequencePanel", "Add from Message List")));
    seqAddFromListButton->setToolTip(sequenceFormText(QT_TRANSLATE_NOOP(
        "SequencePanel", "Copy the selected rows of the message list as steps (all rows if none is selected)")));
    seqRemoveButton->setText(sequenceFormText(QT_TRANSLATE_NOOP("SequencePanel", "Remove")));
    seqUpButton->setText(sequenceFormText(QT_TRANSLATE_NOOP("SequencePanel", "Move Up")));
    seqDownButton->setText(sequenceFormText(QT_TRANSLATE_NOOP("SequencePanel", "Move Down")));
    seqClearButton->setText(sequenceFormText(QT_TRANSLATE_NOOP("SequencePanel", "Clear All")));
    seqHintLabel->setText(sequenceFormText(QT_TRANSLATE_NOOP(
        "SequencePanel", "Each step sends one frame, then waits the given time before the next step. With a "
                         "wait of 0 the next step goes out right after it. Timing is done by the PC.")));
    // The order of these labels must match the column indices used by refreshTable and
    // onCellChanged.
    seqTable->setHorizontalHeaderLabels({sequenceFormText(QT_TRANSLATE_NOOP("SequencePanel", "On")),
                                         sequenceFormText(QT_TRANSLATE_NOOP("SequencePanel", "Name")),
                                         sequenceFormText(QT_TRANSLATE_NOOP("SequencePanel", "Channel")),
                                         sequenceFormText(QT_TRANSLATE_NOOP("SequencePanel", "ID")),
                                         sequenceFormText(QT_TRANSLATE_NOOP("SequencePanel", "Type")),
                                         sequenceFormText(QT_TRANSLATE_NOOP("SequencePanel", "Data")),
                                         sequenceFormText(QT_TRANSLATE_NOOP("SequencePanel", "Then Wait (ms)"))});
    seqLoopsLabel->setText(sequenceFormText(QT_TRANSLATE_NOOP("SequencePanel", "Repeat:")));
    seqLoopsSpin->setToolTip(
        sequenceFormText(QT_TRANSLATE_NOOP("SequencePanel", "How many times to run the whole sequence (0 = until stopped)")));
    seqStartButton->setText(sequenceFormText(QT_TRANSLATE_NOOP("SequencePanel", "Start Sequence")));
    seqStopButton->setText(sequenceFormText(QT_TRANSLATE_NOOP("SequencePanel", "Stop")));
    seqLoopsSpin->setSpecialValueText(tr("Until stopped"));
}

// The seqTable check makes an event that arrives before the widgets exist do nothing.
void SequencePanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange && seqTable) {
        retranslateUi();
        // Rebuilding the table recreates the type combos, so typeLabel translates their labels
        // again.
        refreshTable();
        updateButtons();
    }
    // A new style sheet reaches the combo boxes in no fixed order: measure them once all have it.
    if (event->type() == QEvent::StyleChange && seqTable)
        QTimer::singleShot(0, this, &SequencePanel::fitComboColumns);
    QWidget::changeEvent(event);
}

// Used by onAddFromList. While no provider is set, the message list counts as empty.
void SequencePanel::setMessageListProvider(MessageListProvider provider)
{
    messageListProvider = std::move(provider);
}

void SequencePanel::setAvailableChannels(const QVector<Core::Hardware::ChannelRef>& channels)
{
    availableChannels = channels;
    // Rebuilds the channel combos so they offer the new channels.
    refreshTable();
}

void SequencePanel::setHardwareConnected(bool connected)
{
    hardwareConnected = connected;
    // Losing the device during a run ends the run. finishRun updates the buttons itself, hence the
    // early return.
    if (!connected && running) {
        finishRun(tr("Device disconnected, sequence stopped"));
        return;
    }
    updateButtons();
}

// Stops any run first. Raising `updating` keeps the spin box's valueChanged from emitting
// sequenceChanged. A negative loop count is clamped to 0, which means until stopped.
void SequencePanel::setSequence(const QVector<SequenceStep>& newSteps, int loopCount)
{
    stop();
    steps = newSteps;
    updating = true;
    seqLoopsSpin->setValue(std::max(0, loopCount));
    updating = false;
    setStatus(QString());
    refreshTable();
    updateButtons();
}

int SequencePanel::loops() const
{
    return seqLoopsSpin->value();
}

void SequencePanel::stop()
{
    // Does nothing when idle, so it is harmless as a slot or when called twice.
    if (!running)
        return;
    runner.stop();
    // Uses the %n plural form with the number of frames sent so far.
    finishRun(tr("Stopped: sent %n frame(s)", nullptr, runner.sentCount.load()));
}

// The convert function turns a built message into a device frame in onStart. The send function is
// handed to the runner.
void SequencePanel::setSequenceSender(ConvertFunction convert, SendFunction send)
{
    convertFunction = std::move(convert);
    sendFunction = std::move(send);
}

void SequencePanel::setStatus(const QString& text)
{
    // Kept so that updateButtons can put the same text back on the label.
    m_statusText = text;
    seqStatusLabel->setText(text);
}

// Rebuilds every row from `steps`. `updating` stays raised throughout so that setItem,
// setCheckState and setCurrentIndex run none of the edit handlers.
void SequencePanel::refreshTable()
{
    updating = true;
    // Replaced combo boxes are deleted later; hidden now, they cannot show over the new ones.
    for (int row = 0; row < seqTable->rowCount(); ++row) {
        // Columns 2 and 4 are the channel and type columns, the only ones holding cell widgets.
        for (int column : {2, 4}) {
            if (QWidget* old = seqTable->cellWidget(row, column)) {
                old->hide();
                old->setObjectName(QString());
                seqTable->removeCellWidget(row, column);
            }
        }
    }
    seqTable->setRowCount(steps.size());
    const Qt::ItemFlags readOnly = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // While a run is in progress, items are neither checkable nor editable and the combos are
    // disabled, so the steps cannot change.
    const Qt::ItemFlags checkFlags = running ? readOnly : (readOnly | Qt::ItemIsUserCheckable);
    const Qt::ItemFlags textFlags = running ? readOnly : (readOnly | Qt::ItemIsEditable);
    for (int row = 0; row < steps.size(); ++row) {
        const SequenceStep& step = steps[row];
        auto* on = new QTableWidgetItem();
        on->setFlags(checkFlags);
        on->setCheckState(step.enabled ? Qt::Checked : Qt::Unchecked);
        seqTable->setItem(row, 0, on);
        // Pairs each text with the column at the same index in `columns`.
        const QString texts[] = {step.name, step.canId, step.data, QString::number(step.delayMs)};
        const int columns[] = {1, 3, 5, 6};
        for (int i = 0; i < 4; ++i) {
            auto* item = new QTableWidgetItem(texts[i]);
            item->setFlags(textFlags);
            seqTable->setItem(row, columns[i], item);
        }

        auto* channelCombo = new QComboBox();
        channelCombo->setObjectName(QStringLiteral("seqCh_%1").arg(row));
        for (const QString& channel : SequenceRows::channelItems(availableChannels, step.channel))
            channelCombo->addItem(channel, channel);
        // Matches the upper-cased channel against the item data without regard to case. No match
        // returns -1, which is clamped to the first item.
        const int channelIndex = channelCombo->findData(step.channel.toUpper(), Qt::UserRole, Qt::MatchFixedString);
        channelCombo->setCurrentIndex(std::max(0, channelIndex));
        channelCombo->setEnabled(!running);
        // Each rebuild makes new combos, so the captured row always refers to the step this combo
        // was built for.
        connect(channelCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [this, row, channelCombo] { onChannelChanged(row, channelCombo); });
        seqTable->setCellWidget(row, kChannelColumn, channelCombo);

        auto* typeCombo = new QComboBox();
        typeCombo->setObjectName(QStringLiteral("seqType_%1").arg(row));
        for (const QString& value : SequenceRows::typeValues(step))
            typeCombo->addItem(typeLabel(value), value);
        // A value that is not found falls back to the first entry.
        typeCombo->setCurrentIndex(std::max(0, typeCombo->findData(SequenceRows::typeValueOf(step))));
        typeCombo->setEnabled(!running);
        connect(typeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [this, row, typeCombo] { onTypeChanged(row, typeCombo); });
        seqTable->setCellWidget(row, kTypeColumn, typeCombo);
    }
    updating = false;
    fitComboColumns();
    // During a run the step last sent stays highlighted across rebuilds; -1 clears every row.
    highlightRow(running ? highlightedRow : -1);
}

// The fixed widths are the least the two combo columns take: where the theme's padding or a
// language's longer labels need more, the column widens so that no channel number or type name
// is cut off.
void SequencePanel::fitComboColumns()
{
    GUI::Util::fitComboColumn(seqTable, kChannelColumn, kChannelColumnWidth);
    GUI::Util::fitComboColumn(seqTable, kTypeColumn, kTypeColumnWidth);
}

// Setting a background fires itemChanged, so `updating` is raised and then restored to its earlier
// value. With -1 every row is cleared, and item(-1, 1) is null, so nothing scrolls.
void SequencePanel::highlightRow(int highlighted)
{
    const bool wasUpdating = updating;
    updating = true;
    for (int row = 0; row < seqTable->rowCount(); ++row) {
        for (int column = 0; column < kSequenceColumns; ++column) {
            if (QTableWidgetItem* item = seqTable->item(row, column))
                item->setBackground(row == highlighted ? QBrush(kStepHighlight) : QBrush());
        }
    }
    if (QTableWidgetItem* name = seqTable->item(highlighted, 1))
        seqTable->scrollToItem(name);
    updating = wasUpdating;
}

// Returns -1 unless the current row is a valid step and something is selected. The current row can
// outlive clearSelection, as in onStart, so it alone is not enough.
int SequencePanel::selectedRow() const
{
    const int row = seqTable->currentRow();
    const QList<QTableWidgetItem*> selected = seqTable->selectedItems();
    if (row < 0 || row >= steps.size() || selected.isEmpty())
        return -1;
    return row;
}

void SequencePanel::selectRow(int row)
{
    if (row >= 0 && row < seqTable->rowCount())
        seqTable->selectRow(row);
}

// Start needs an idle panel, a connected device and at least one enabled step. Down needs a
// selected row other than the last, and Up needs one other than the first.
void SequencePanel::updateButtons()
{
    const int selected = selectedRow();
    const bool idle = !running;
    const bool anyEnabled = std::any_of(steps.begin(), steps.end(), [](const SequenceStep& s) { return s.enabled; });
    seqAddButton->setEnabled(idle);
    seqAddFromListButton->setEnabled(idle);
    seqLoopsSpin->setEnabled(idle);
    seqRemoveButton->setEnabled(idle && selected >= 0);
    seqUpButton->setEnabled(idle && selected > 0);
    seqDownButton->setEnabled(idle && selected >= 0 && selected < steps.size() - 1);
    seqClearButton->setEnabled(idle && !steps.isEmpty());
    seqStartButton->setEnabled(idle && hardwareConnected && anyEnabled);
    seqStopButton->setEnabled(running);
    seqStartButton->setToolTip(hardwareConnected ? QString() : tr("Connect a device first"));
    // Puts the stored status back on the label.
    seqStatusLabel->setText(m_statusText);
}

// The table must not be rebuilt from inside its own itemChanged or a combo's signal: the item or
// combo that is talking would be deleted under it.
void SequencePanel::scheduleRefresh(bool emitChange)
{
    // Keeps the current row across the rebuild. A rejected edit still rebuilds, so the cell shows
    // the stored value again; only accepted edits emit sequenceChanged.
    QTimer::singleShot(0, this, [this, emitChange] {
        const int keep = seqTable->currentRow();
        refreshTable();
        selectRow(keep);
        updateButtons();
        if (emitChange)
            emit sequenceChanged();
    });
}

void SequencePanel::onCellChanged(QTableWidgetItem* item)
{
    // Ignores changes made by the panel itself. While running, the items are read-only anyway.
    if (updating || running || item == nullptr)
        return;
    const int row = item->row();
    if (row < 0 || row >= steps.size())
        return;
    SequenceStep& step = steps[row];
    const QString text = item->text().trimmed();
    bool accepted = false;
    switch (item->column()) {
    case 0:
        step.enabled = item->checkState() == Qt::Checked;
        accepted = true;
        break;
    case 1:
        step.name = text;
        accepted = true;
        break;
    // A parsed ID is stored in canonical form: a value of 2047 is stored as "0x7FF".
    case 3: {
        uint32_t value = 0;
        accepted = SequenceRows::parseStepId(step, text, value);
        if (accepted)
            step.canId = SequenceRows::formatId(value);
        break;
    }
    case 5: {
        // CAN FD steps take up to 64 data bytes; classic CAN and LIN steps take 8.
        const int limit = step.canFd && !SequenceRows::isLinChannel(step.channel) ? 64 : 8;
        QString normalized;
        accepted = SequenceRows::normalizeData(text, limit, normalized);
        if (accepted)
            step.data = normalized;
        break;
    }
    case 6: {
        bool ok = false;
        const int delay = text.toInt(&ok, 10);
        // Accepts whole numbers from 0 to kMaxDelayMs, so "abc" and "-5" are both rejected.
        accepted = ok && delay >= 0 && delay <= SequencePlan::kMaxDelayMs;
        if (accepted)
            step.delayMs = delay;
        break;
    }
    default:
        // The combo columns have no items, and any other column causes no rebuild.
        return;
    }
    scheduleRefresh(accepted);
}

// Moving a step between CAN and LIN resets its type to Data or Standard. It then builds a message
// from a copy with empty data to check that the ID still fits the new channel, and sets the ID to
// "0x0" if it does not.
void SequencePanel::onChannelChanged(int row, QComboBox* combo)
{
    if (updating || row < 0 || row >= steps.size())
        return;
    SequenceStep& step = steps[row];
    const bool wasLin = SequenceRows::isLinChannel(step.channel);
    step.channel = combo->currentData().toString();
    const bool isLin = SequenceRows::isLinChannel(step.channel);
    if (wasLin != isLin) {
        SequenceRows::applyTypeValue(step, isLin ? QStringLiteral("Data") : QStringLiteral("Standard"));
        SequenceStep check = step;
        check.data.clear();
        // The message built into here is only used for the check and is then dropped.
        Core::Bus::Message probe(Core::Bus::FrameId{0, false}, "probe", 0, Core::Bus::Protocol::CAN);
        if (!SequencePlan::buildMessage(check, probe))
            step.canId = SequenceRows::formatId(0);
    }
    scheduleRefresh(true);
}

// Applies the chosen type. When it is a standard type, an ID wider than 11 bits is masked: 0x1ABC
// becomes 0x1ABC & 0x7FF = 0x2BC.
void SequencePanel::onTypeChanged(int row, QComboBox* combo)
{
    if (updating || row < 0 || row >= steps.size())
        return;
    SequenceStep& step = steps[row];
    SequenceRows::applyTypeValue(step, combo->currentData().toString());
    uint32_t value = 0;
    // The ID is parsed against the full 29-bit limit, so an extended ID still parses now that the
    // flags say standard.
    if (!step.extended && SequencePlan::parseId(step.canId, 0x1FFFFFFF, value) && value > 0x7FF)
        step.canId = SequenceRows::formatId(value & 0x7FF);
    scheduleRefresh(true);
}

// The new step goes after the selected row, or at the end if none is selected. Its name counts all
// steps, so with three steps it is "Step 4" wherever it lands. It takes the first offered channel.
// A LIN channel gets ID 0x10 and the Data type, and every new step gets eight zero bytes.
void SequencePanel::onAddStep()
{
    SequenceStep step;
    step.name = tr("Step %1").arg(steps.size() + 1);
    step.channel = SequenceRows::channelItems(availableChannels, QString()).value(0, QStringLiteral("CAN1"));
    if (SequenceRows::isLinChannel(step.channel)) {
        step.canId = QStringLiteral("0x10");
        SequenceRows::applyTypeValue(step, QStringLiteral("Data"));
    }
    step.data = QStringLiteral("00 00 00 00 00 00 00 00");
    const int selected = selectedRow();
    const int at = selected >= 0 ? selected + 1 : steps.size();
    steps.insert(at, step);
    setStatus(QString());
    refreshTable();
    selectRow(at);
    updateButtons();
    emit sequenceChanged();
}

// Appends one step per row from the provider, each with a 100 ms wait. Only an upper-case "0X"
// prefix is rewritten to "0x", and the channel is upper-cased to match the combo items.
void SequencePanel::onAddFromList()
{
    const QVector<Core::Models::TransmitMessageConfig> rows =
        messageListProvider ? messageListProvider() : QVector<Core::Models::TransmitMessageConfig>();
    if (rows.isEmpty()) {
        setStatus(tr("The message list is empty"));
        updateButtons();
        return;
    }
    for (const Core::Models::TransmitMessageConfig& row : rows) {
        SequenceStep step;
        step.name = row.name;
        step.canId = row.canId;
        if (step.canId.startsWith(QLatin1String("0X")))
            step.canId = QStringLiteral("0x") + step.canId.mid(2);
        step.data = row.data;
        step.remote = row.remote;
        step.extended = row.extended;
        step.canFd = row.canFd;
        step.brs = row.brs;
        step.channel = row.channel.toUpper();
        step.delayMs = 100;
        steps.append(step);
    }
    setStatus(tr("Added %n step(s) from the message list", nullptr, rows.size()));
    refreshTable();
    selectRow(steps.size() - 1);
    updateButtons();
    emit sequenceChanged();
}

// After removal, the same index is selected again, or the new last row when the removed step was
// the last.
void SequencePanel::onRemove()
{
    const int row = selectedRow();
    if (row < 0 || running)
        return;
    steps.removeAt(row);
    refreshTable();
    if (!steps.isEmpty())
        selectRow(std::min(row, int(steps.size()) - 1));
    updateButtons();
    emit sequenceChanged();
}

// Swaps the selected step with its neighbour: -1 moves it up and 1 moves it down. Out-of-range
// targets are ignored.
void SequencePanel::onMove(int delta)
{
    const int row = selectedRow();
    const int target = row + delta;
    if (row < 0 || running || target < 0 || target >= steps.size())
        return;
    std::swap(steps[row], steps[target]);
    refreshTable();
    selectRow(target);
    updateButtons();
    emit sequenceChanged();
}

void SequencePanel::onClearAll()
{
    if (steps.isEmpty() || running)
        return;
    // Nothing is cleared unless the user confirms.
    if (!Dialogs::MessageDialog::confirmDestructive(this, tr("Clear All"), tr("Remove all steps of the sequence?"),
                                                    tr("Clear All")))
        return;
    steps.clear();
    setStatus(QString());
    refreshTable();
    updateButtons();
    emit sequenceChanged();
}

void SequencePanel::onStart()
{
    if (running || !hardwareConnected)
        return;
    // Sized to all steps so frame indices match row numbers; disabled rows keep an empty pointer.
    Core::Services::SequenceRunner::Frames frames(static_cast<size_t>(steps.size()));
    int counted = 0;
    int64_t totalWait = 0;
    for (int row = 0; row < steps.size(); ++row) {
        const SequenceStep& step = steps[row];
        if (!step.enabled)
            continue;
        Core::Bus::Message message(Core::Bus::FrameId{0, false}, "Sequence", 0, Core::Bus::Protocol::CAN);
        QString error;
        // The first step that fails to build or convert stops the start, shows its one-based
        // number and, for a build error, selects its row.
        if (!SequencePlan::buildMessage(step, message, &error)) {
            setStatus(tr("Step %1: %2").arg(row + 1).arg(error));
            selectRow(row);
            updateButtons();
            return;
        }
        std::shared_ptr<Drivers::BaseMessage> frame = convertFunction ? convertFunction(message) : nullptr;
        if (!frame) {
            setStatus(tr("Step %1: %2").arg(row + 1).arg(tr("cannot be sent on this device")));
            updateButtons();
            return;
        }
        frames[static_cast<size_t>(row)] = std::move(frame);
        ++counted;
        totalWait += step.delayMs;
    }
    if (counted == 0) {
        setStatus(tr("No step is enabled"));
        updateButtons();
        return;
    }
    // Repeating until stopped with all waits at 0 ms is refused.
    if (loops() == 0 && totalWait == 0) {
        setStatus(tr("To repeat until stopped, the waits must add up to more than 0 ms"));
        updateButtons();
        return;
    }
    runSteps = steps;
    try {
        // start may throw. The running state below is set only when it succeeds.
        runner.start(runSteps, std::move(frames), loops(), sendFunction);
    } catch (const std::system_error& error) {
        // Without a sender thread nothing runs: say so and stay idle.
        LogManager::getInstance().error(std::string("Sequence could not start: ") + error.what());
        setStatus(tr("The sequence could not be started: %1").arg(QString::fromLocal8Bit(error.what())));
        updateButtons();
        return;
    }
    // The number of enabled steps, which onProgress shows as "of N".
    runStepCount = counted;
    running = true;
    highlightedRow = -1;
    setStatus(tr("Running…"));
    LogManager::getInstance().info("Sequence started: " + std::to_string(counted) + " step(s), loops "
                                   + std::to_string(loops()));
    emit runningChanged(true);
    // Clears the selection, so selectedRow returns -1 and Remove and Move stay off.
    seqTable->clearSelection();
    refreshTable();
    updateButtons();
    progressTimer->start();
}

// Reads the runner's published progress. The position and round are zero-based and shown
// one-based: position 2 in round 0 of 5 steps with 3 loops shows "Step 3 of 5 · round 1 of 3".
void SequencePanel::onProgress()
{
    if (!running)
        return;
    const int current = runner.currentStep;
    if (current >= 0) {
        // Repaints the highlight only when the step changes, not on every tick.
        if (current != highlightedRow) {
            highlightedRow = current;
            highlightRow(current);
        }
        const int position = runner.currentPosition + 1;
        const int round = runner.currentRound + 1;
        if (loops() >= 1)
            setStatus(tr("Step %1 of %2 · round %3 of %4").arg(position).arg(runStepCount).arg(round).arg(loops()));
        else
            setStatus(tr("Step %1 of %2 · round %3").arg(position).arg(runStepCount).arg(round));
    }
    // When the runner has ended by itself, its end reason picks the final text.
    if (!runner.running) {
        if (runner.reason() == SequenceEndReason::SendFailed)
            finishRun(tr("Sending failed, sequence stopped"));
        else
            finishRun(tr("Done: sent %n frame(s)", nullptr, runner.sentCount.load()));
    }
}

// Stops the runner even if it already ended. The rebuild restores editable cells and enabled
// combos and clears the highlight.
void SequencePanel::finishRun(const QString& text)
{
    runner.stop();
    progressTimer->stop();
    running = false;
    highlightedRow = -1;
    setStatus(text);
    LogManager::getInstance().info("Sequence finished: " + std::to_string(runner.sentCount.load()) + " frame(s)");
    emit runningChanged(false);
    refreshTable();
    updateButtons();
}

} // namespace GUI::Widgets
