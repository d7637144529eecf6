/*
 * Shows a list of automatic-response rules as an editable table and, while running, installs the
 * enabled ones into the device's response slots through the hub. An edit flows from a cell or
 * chooser into m_rules, then applyRules reinstalls every slot if running, then rebuildTable
 * recreates all cells and highlights enabled rules that got no slot, and updateState refreshes the
 * buttons and status line. The vectors deviceSlot, rowCounter and rowDurationUs run parallel to
 * m_rules, one entry per row with -1 meaning none. The updating flag makes the table's own change
 * signals ignored while the code writes cells itself, and a one-second timer polls the device's
 * counters for installed rows.
 */
#include "gui/widgets/AutorespPanel.h"

#include "core/hardware/HardwareHub.h"
#include "core/services/SequencePlan.h"
#include "drivers/interface/HardwareTypes.h"
#include "gui/util/CellComboBoxes.h"
#include "gui/util/TableKeys.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using Core::Models::AutoResponseRule;

namespace GUI::Widgets {

namespace {

// Column numbers are used literally throughout: 0 is the check box, 2, 4 and 6 the choosers, 10
// and 11 the read-only counters; this count must match the twelve header labels in retranslate.
constexpr int kColumns = 12;
// Receive channel, format and response channel: combo boxes in the cells.
constexpr int kChooserColumns[] = {2, 4, 6};
// Response slots are numbered in one byte.
constexpr int kMaxSlots = 256;
// Shown in the count and duration cells when the stored value is -1.
const char* const kDash = "\u2014";

} // namespace

namespace AutorespText {

// Joins every digit in the text, wherever it sits: "CAN3" gives "3" and index 2, "C1A2" gives 12
// and index 11.
int channelIndex(const QString& text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits += c;
    }
    bool ok = false;
    const qlonglong number = digits.toLongLong(&ok);
    // No digits make toLongLong fail, so "" and "CAN" give 0, as do "CAN0" and "CAN1"; "CAN300" is
    // capped to 256 and gives 255, which still fits the one-byte channel field.
    return (!ok || number < 2) ? 0 : static_cast<int>(std::min<qlonglong>(number, 256) - 1);
}

bool parseId(const QString& text, bool extendedAllowed, uint32_t& id)
{
    // The ceiling is 0x1FFFFFFF for a 29-bit extended identifier and 0x7FF for an 11-bit standard
    // one.
    return Core::Services::SequencePlan::parseId(text, extendedAllowed ? 0x1FFFFFFFu : 0x7FFu, id);
}

bool parseBytes(const QString& text, bool wildcards, std::vector<uint8_t>& bytes, std::vector<uint8_t>* mask)
{
    // Runs of whitespace separate tokens and empty ones are dropped, so blank text parses to zero
    // bytes and succeeds.
    const QStringList tokens = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (tokens.size() > 8)
        return false;
    std::vector<uint8_t> values;
    std::vector<uint8_t> masks;
    for (const QString& token : tokens) {
        if (wildcards && (token.compare(QLatin1String("XX"), Qt::CaseInsensitive) == 0 || token == QLatin1String("??"))) {
            values.push_back(0);
            masks.push_back(0x00);
            continue;
        }
        bool ok = false;
        const uint value = token.toUInt(&ok, 16);
        // The length check rejects "100" and "0x1" even where base 16 would read them.
        if (!ok || token.size() > 2)
            return false;
        values.push_back(static_cast<uint8_t>(value));
        masks.push_back(0xFF);
    }
    // The outputs are written only on success, so a rejected text leaves the caller's vectors as
    // they were.
    bytes = std::move(values);
    if (mask)
        *mask = std::move(masks);
    return true;
}

bool buildSlotConfig(const AutoResponseRule& rule, Drivers::AutoResponseSlotConfig& config)
{
    uint32_t rxId = 0;
    uint32_t txId = 0;
    std::vector<uint8_t> match, mask, data;
    // The request ID is bounded by the rule's own format while the response ID may always be
    // 29-bit; only the match text takes wildcards and yields a mask.
    if (!parseId(rule.rxId, rule.rxExtended, rxId) || !parseId(rule.txId, true, txId)
        || !parseBytes(rule.match, true, match, &mask) || !parseBytes(rule.txData, false, data, nullptr))
        return false;
    config.requestChannel = static_cast<uint8_t>(channelIndex(rule.rxChannel));
    config.requestId = rxId;
    config.requestExtended = rule.rxExtended;
    config.matchData = match;
    config.matchMask = mask;
    config.responseChannel = static_cast<uint8_t>(channelIndex(rule.txChannel));
    // Clamped to 0..1000 ms, then turned into microseconds: 250 gives 250000, -5 gives 0, 5000
    // gives 1000000.
    config.delayUs = static_cast<uint32_t>(std::clamp(rule.delayMs, 0, 1000)) * 1000u;
    config.response = Drivers::CANMessage(txId, config.responseChannel, data, false);
    // Extended when the ID needs more than 11 bits or the request is extended: 0x123 answering a
    // standard request stays standard, 0x800 becomes extended.
    config.response.isExtended = txId > 0x7FF || rule.rxExtended;
    config.response.timestamp = Drivers::steadyNowNs();
    return true;
}

} // namespace AutorespText

AutorespPanel::AutorespPanel(QWidget* parent)
    : QWidget(parent)
{
    // A name given before construction is kept.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("AutorespPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    auto* tools = new QHBoxLayout();
    tools->setSpacing(8);
    // Each button is parented to the panel and added to the tool row in call order; the stretch
    // pushes Start and Stop to the right end.
    const auto button = [this, tools](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        tools->addWidget(b);
        return b;
    };
    addButton = button("autorespAddButton");
    removeButton = button("autorespRemoveButton");
    clearButton = button("autorespClearButton");
    tools->addStretch(1);
    startButton = button("autorespStartButton");
    stopButton = button("autorespStopButton");
    layout->addLayout(tools);
    noSlotsHint = new QLabel(this);
    noSlotsHint->setObjectName(QStringLiteral("autorespNoSlotsHint"));
    noSlotsHint->setWordWrap(true);
    layout->addWidget(noSlotsHint);
    table = new QTableWidget(this);
    table->setObjectName(QStringLiteral("autorespTable"));
    GUI::Util::letTabLeave(table);
    table->setColumnCount(kColumns);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    // The choosers' columns are sized after each rebuild: a column sized to its contents takes a
    // box's size hint, which leaves too little room for the text under the theme.
    for (const int column : kChooserColumns)
        table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Fixed);
    layout->addWidget(table);
    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("autorespStatusLabel"));
    layout->addWidget(statusLabel);

    // Only onStart starts the timer and onStop or a disconnect stops it.
    pageTimer = new QTimer(this);
    pageTimer->setInterval(1000);
    connect(pageTimer, &QTimer::timeout, this, &AutorespPanel::refreshCounters);
    connect(addButton, &QPushButton::clicked, this, &AutorespPanel::onAdd);
    connect(removeButton, &QPushButton::clicked, this, &AutorespPanel::onRemove);
    connect(clearButton, &QPushButton::clicked, this, &AutorespPanel::onClear);
    connect(startButton, &QPushButton::clicked, this, &AutorespPanel::onStart);
    connect(stopButton, &QPushButton::clicked, this, &AutorespPanel::onStop);
    connect(table, &QTableWidget::itemChanged, this, &AutorespPanel::onItemChanged);
    // Header labels are set before the first rebuild because rebuildTable sizes the chooser
    // columns from the header's size hints.
    retranslate();
    rebuildTable();
    updateState();
}

AutorespPanel::~AutorespPanel()
{
    // Leaves the device with no slots of this panel installed; when disconnected there is nothing
    // to clear.
    if (running && connected)
        clearDeviceSlots();
}

void AutorespPanel::retranslate()
{
    addButton->setText(tr("Add Rule"));
    removeButton->setText(tr("Remove"));
    clearButton->setText(tr("Clear All"));
    startButton->setText(tr("Start"));
    stopButton->setText(tr("Stop"));
    noSlotsHint->setText(tr("This device has no automatic-response slots. Update the device firmware."));
    table->setHorizontalHeaderLabels({tr("On"), tr("Name"), tr("Rx Channel"), tr("Rx ID"), tr("Format"), tr("Match"),
                                      tr("Tx Channel"), tr("Tx ID"), tr("Tx Data"), tr("Delay (ms)"), tr("Count"),
                                      tr("Duration")});
}

void AutorespPanel::changeEvent(QEvent* event)
{
    // The table check keeps a language change that arrives before the table exists from touching
    // null widgets.
    if (event->type() == QEvent::LanguageChange && table) {
        retranslate();
        rebuildTable();
        updateState();
    }
    QWidget::changeEvent(event);
}

void AutorespPanel::setRules(const QVector<AutoResponseRule>& newRules)
{
    m_rules = newRules;
    // Reinstalling before the rebuild lets the highlighting reflect the new slot assignment; this
    // path does not emit rowsChanged.
    if (running)
        applyRules();
    rebuildTable();
    updateState();
}

void AutorespPanel::setAvailableChannels(const QVector<int>& channels)
{
    // An empty list falls back to channels 1 and 2.
    canChannels = channels.isEmpty() ? QVector<int>{1, 2} : channels;
    rebuildTable();
}

void AutorespPanel::setHardwareConnected(bool isConnected)
{
    connected = isConnected;
    if (!isConnected && running) {
        running = false;
        pageTimer->stop();
        // The slots are marked free without hub calls, since the device is gone.
        std::fill(deviceSlot.begin(), deviceSlot.end(), -1);
        rebuildTable();
    }
    updateState();
}

void AutorespPanel::setHardwareHub(std::shared_ptr<Core::Hardware::HardwareHub> newHub)
{
    hub = std::move(newHub);
    updateState();
}

// The device's count bounds a loop over one-byte slot numbers: negative means none.
int AutorespPanel::deviceLimit() const
{
    // Clamping keeps a reported count above 256 within one-byte slot numbers; no hub means 0.
    return hub ? std::clamp(hub->autoResponseSlotCount(), 0, kMaxSlots) : 0;
}

void AutorespPanel::clearDeviceSlots()
{
    for (int& slot : deviceSlot) {
        if (slot >= 0 && hub)
            hub->clearAutoResponse(static_cast<uint8_t>(slot));
        // Reset even when there is no hub, so no row keeps a slot afterwards.
        slot = -1;
    }
}

// Reinstalls from scratch, numbering slots densely from 0 in row order. Rules 0 enabled, 1
// disabled, 2 enabled but with a bad ID, 3 enabled get slots 0 and 1 on rows 0 and 3. A failed
// install does not use up its number, and the next rule tries the same one.
void AutorespPanel::applyRules()
{
    clearDeviceSlots();
    // The vectors are resized before the hub check so they match the rows even with no hub.
    deviceSlot = QVector<int>(m_rules.size(), -1);
    rowCounter = QVector<int>(m_rules.size(), -1);
    rowDurationUs = QVector<int>(m_rules.size(), -1);
    if (!hub)
        return;
    const int limit = deviceLimit();
    int next = 0;
    for (int row = 0; row < m_rules.size() && next < limit; ++row) {
        if (!m_rules[row].enabled)
            continue;
        Drivers::AutoResponseSlotConfig config;
        if (!AutorespText::buildSlotConfig(m_rules[row], config))
            continue;
        if (hub->setAutoResponse(static_cast<uint8_t>(next), config)) {
            deviceSlot[row] = next;
            // An installed row shows 0 instead of a dash; its duration stays -1 until the device
            // reports an answer.
            rowCounter[row] = 0;
            ++next;
        }
    }
}

void AutorespPanel::rebuildTable()
{
    // Every setItem below fires itemChanged, which onItemChanged ignores while this is true.
    updating = true;
    const int count = m_rules.size();
    for (QVector<int>* v : {&deviceSlot, &rowCounter, &rowDurationUs}) {
        // A length change, such as a rule added while stopped, resets all entries to -1.
        if (v->size() != count)
            *v = QVector<int>(count, -1);
    }
    table->setRowCount(count);
    const QColor highlight = palette().color(QPalette::Highlight).lighter(170);
    const auto chooser = [this](int row, int column, const QVector<int>& items, int current) {
        auto* combo = new QComboBox();
        combo->setObjectName(QStringLiteral("autorespCombo_%1_%2").arg(row).arg(column));
        for (int value : items)
            combo->addItem(column == 4 ? QString() : QStringLiteral("CAN%1").arg(value), value);
        // A value not in the list gives findData -1, so the first item is selected.
        combo->setCurrentIndex(std::max(0, combo->findData(current)));
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [this, row, column, combo] { onChooserChanged(row, column, combo->currentData().toInt()); });
        if (QWidget* old = table->cellWidget(row, column))
            old->hide();
        table->setCellWidget(row, column, combo);
        return combo;
    };
    for (int row = 0; row < count; ++row) {
        const AutoResponseRule& rule = m_rules[row];
        auto* on = new QTableWidgetItem();
        on->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        on->setCheckState(rule.enabled ? Qt::Checked : Qt::Unchecked);
        table->setItem(row, 0, on);
        const QString texts[] = {rule.name, rule.rxId, rule.match, rule.txId, rule.txData, QString::number(rule.delayMs)};
        const int columns[] = {1, 3, 5, 7, 8, 9};
        for (int i = 0; i < 6; ++i)
            table->setItem(row, columns[i], new QTableWidgetItem(texts[i]));
        for (const auto& [column, text] : {std::pair<int, QString>{2, rule.rxChannel}, {6, rule.txChannel}}) {
            QVector<int> items = canChannels;
            // A rule whose channel is not among the available ones gets it appended so the box can
            // still show it: channels {1, 2} and "CAN4" give {1, 2, 4}.
            const int number = AutorespText::channelIndex(text) + 1;
            if (!items.contains(number))
                items << number;
            chooser(row, column, items, number);
        }
        QComboBox* format = chooser(row, 4, {0, 1}, rule.rxExtended ? 1 : 0);
        format->setItemText(0, tr("Standard"));
        format->setItemText(1, tr("Extended"));
        // No ItemIsEditable flag, so the counter cells are read-only.
        for (const int column : {10, 11}) {
            auto* item = new QTableWidgetItem();
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            table->setItem(row, column, item);
        }
        showCounters(row);

        // Any enabled rule left without a slot while running is marked, whether it fell past the
        // limit, had invalid text or failed to install.
        const bool beyond = running && rule.enabled && deviceSlot[row] < 0;
        for (int column = 0; column < kColumns; ++column) {
            if (QTableWidgetItem* item = table->item(row, column)) {
                item->setBackground(beyond ? QBrush(highlight) : QBrush());
                item->setToolTip(beyond ? tr("Beyond the device limit, this entry will not reply") : QString());
            }
            if (QWidget* widget = table->cellWidget(row, column))
                widget->setToolTip(beyond ? tr("Beyond the device limit, this entry will not reply") : QString());
        }
    }
    // Done after all rows exist so each column fits its widest box.
    for (const int column : kChooserColumns)
        GUI::Util::fitComboColumn(table, column, table->horizontalHeader()->sectionSizeHint(column));
    updating = false;
}

void AutorespPanel::showCounters(int row)
{
    QTableWidgetItem* countItem = table->item(row, 10);
    QTableWidgetItem* durationItem = table->item(row, 11);
    if (countItem == nullptr || durationItem == nullptr)
        return;
    // Called both from inside a rebuild, where updating is already true, and from the timer, so
    // the previous value is restored, not cleared.
    const bool wasUpdating = std::exchange(updating, true);
    countItem->setText(rowCounter[row] < 0 ? QString::fromUtf8(kDash) : QString::number(rowCounter[row]));
    const int us = rowDurationUs[row];
    durationItem->setText(us < 0 ? QString::fromUtf8(kDash)
                                 : us < 1000 ? tr("%1 µs").arg(us) : tr("%1 ms").arg(us / 1000.0, 0, 'f', 1));
    updating = wasUpdating;
}

void AutorespPanel::refreshCounters()
{
    if (!running || !hub)
        return;
    // Bounded by both lengths so a row count out of step with deviceSlot cannot index past either.
    for (int row = 0; row < deviceSlot.size() && row < table->rowCount(); ++row) {
        uint32_t responses = 0;
        uint32_t latencyUs = 0;
        // Rows without a slot, or whose read fails, keep their previous values.
        if (deviceSlot[row] < 0 || !hub->autoResponseStats(static_cast<uint8_t>(deviceSlot[row]), &responses, &latencyUs))
            continue;
        // Clamped because the counters are stored as int.
        rowCounter[row] = static_cast<int>(std::min<uint32_t>(responses, INT32_MAX));
        // The latency is shown only once at least one answer was counted.
        rowDurationUs[row] = responses > 0 ? static_cast<int>(std::min<uint32_t>(latencyUs, INT32_MAX)) : -1;
        showCounters(row);
    }
}

void AutorespPanel::updateState()
{
    const int limit = connected && hub ? deviceLimit() : 0;
    // The hint and the disabled Start apply only when a connected hub reports no slots; while
    // disconnected Start stays available.
    const bool noSlots = connected && hub && limit < 1;
    noSlotsHint->setVisible(noSlots);
    startButton->setEnabled(!running && !noSlots);
    stopButton->setEnabled(running);
    removeButton->setEnabled(!m_rules.isEmpty());
    clearButton->setEnabled(!m_rules.isEmpty());
    if (running) {
        // The number of rows that hold a device slot.
        const int held = int(std::count_if(deviceSlot.begin(), deviceSlot.end(), [](int s) { return s >= 0; }));
        statusLabel->setText(tr("Running (device replies) · %1 enabled / up to %2").arg(held).arg(limit));
        statusLabel->setProperty("class", QStringLiteral("status-connected"));
    } else {
        statusLabel->setText(tr("Stopped"));
        statusLabel->setProperty("class", QString());
    }
    // Re-polishing makes the style sheet re-evaluate the changed class property.
    statusLabel->style()->unpolish(statusLabel);
    statusLabel->style()->polish(statusLabel);
}

void AutorespPanel::onStart()
{
    if (running)
        return;
    // Set before applyRules and the rebuild so rows without a slot are highlighted; with no hub
    // the panel still runs, holding no slots.
    running = true;
    applyRules();
    pageTimer->start();
    rebuildTable();
    updateState();
}

void AutorespPanel::onStop()
{
    if (!running)
        return;
    // Slots are cleared while still marked running and before the timer stops.
    clearDeviceSlots();
    running = false;
    pageTimer->stop();
    rebuildTable();
    updateState();
}

void AutorespPanel::onAdd()
{
    AutoResponseRule rule;
    rule.name = tr("Rule %1").arg(m_rules.size() + 1);
    // The first available channel, or 1 when the list is empty.
    rule.rxChannel = QStringLiteral("CAN%1").arg(canChannels.value(0, 1));
    rule.txChannel = rule.rxChannel;
    m_rules.append(rule);
    if (running)
        applyRules();
    rebuildTable();
    updateState();
    emit rowsChanged();
}

void AutorespPanel::onRemove()
{
    const int row = table->currentRow();
    if (row < 0 || row >= m_rules.size())
        return;
    m_rules.removeAt(row);
    if (running)
        applyRules();
    rebuildTable();
    updateState();
    emit rowsChanged();
}

void AutorespPanel::onClear()
{
    if (m_rules.isEmpty())
        return;
    m_rules.clear();
    if (running)
        applyRules();
    rebuildTable();
    updateState();
    emit rowsChanged();
}

void AutorespPanel::onItemChanged(QTableWidgetItem* item)
{
    // Ignores cell writes made by rebuildTable and showCounters, and items past the rule list.
    if (updating || item == nullptr || item->row() >= m_rules.size())
        return;
    AutoResponseRule& rule = m_rules[item->row()];
    const QString text = item->text().trimmed();
    switch (item->column()) {
    case 0: rule.enabled = item->checkState() == Qt::Checked; break;
    case 1: rule.name = text; break;
    case 3: rule.rxId = text; break;
    case 5: rule.match = text; break;
    case 7: rule.txId = text; break;
    case 8: rule.txData = text; break;
    case 9: {
        bool ok = false;
        const int delay = text.toInt(&ok);
        // Non-numeric text is dropped and the following rebuild puts the previous delay back in
        // the cell.
        if (ok)
            rule.delayMs = delay;
        break;
    }
    // The counter and chooser columns change no rule, so nothing is rebuilt.
    default: return;
    }
    // Rebuilding the table from inside its own signal would delete the item that is talking.
    QTimer::singleShot(0, this, [this] {
        // Runs on a later event-loop turn, after itemChanged has returned.
        if (running)
            applyRules();
        rebuildTable();
        updateState();
        emit rowsChanged();
    });
}

void AutorespPanel::onChooserChanged(int row, int column, int data)
{
    if (updating || row < 0 || row >= m_rules.size())
        return;
    // Changes the rule and reinstalls if running but does not rebuild the table, so the combo that
    // sent the signal stays in place.
    AutoResponseRule& rule = m_rules[row];
    if (column == 2)
        rule.rxChannel = QStringLiteral("CAN%1").arg(data);
    else if (column == 6)
        rule.txChannel = QStringLiteral("CAN%1").arg(data);
    else
        rule.rxExtended = data == 1;
    if (running)
        applyRules();
    emit rowsChanged();
}

} // namespace GUI::Widgets
