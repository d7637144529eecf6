/*
 * Lets the user pick a LIN schedule table from the project's LDF files and a master LIN channel,
 * shows the table's slots and runs it on the device through the hardware hub. refreshTables fills
 * the table list; buildSlots and adoptBuild turn the selection into m_slots and skip counts.
 * fillSlotTable shows the slots, and updateState decides what may be pressed. Start loads
 * publisher data and the slot list through applyToDevice, and a one-second timer then polls
 * whole-table and per-slot statistics. While running, m_slots stays the table on the device.
 * pendingKey holds a requested table until it is listed, and runningKey holds the table last
 * loaded.
 */
#include "gui/widgets/LinSchedulePanel.h"

#include "core/hardware/HardwareHub.h"
#include "core/projects/Project.h"
#include "gui/util/FormTexts.h"
#include "gui/util/UiScale.h"
#include "infrastructure/logging/LogManager.h"
#include "gui/util/TableKeys.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace GUI::Widgets {

namespace {

// The first five columns are #, Frame, ID, Type and Slot (ms). Columns 5 to 8 are the counters
// that onStatsTimer rewrites.
constexpr int kSlotColumns = 9;
// Statistics address one slot with one byte, and 255 stands for the whole table.
constexpr uint8_t kWholeTable = 255;
// The longest table offered to the device. Slot indices 0 to 254 therefore fit one byte and never
// collide with kWholeTable.
constexpr int kMaxScheduleSlots = 255;
// A stopped report within this many ms of the last load does not clear running.
constexpr qint64 kLoadGraceMs = 500;

constexpr GUI::Util::FormTexts formText("LinSchedulePanel");

// Starting values for each statistics query: not running, with current slot 0xFF.
Drivers::LinScheduleStats presetStats()
{
    Drivers::LinScheduleStats stats;
    stats.running = false;
    stats.currentSlot = 0xFF;
    return stats;
}

} // namespace

// Columns are configured after setupUi has built the table. The viewport filter lets eventFilter
// refit the columns on every resize. retranslate sets the texts before updateState sets the
// buttons.
LinSchedulePanel::LinSchedulePanel(QWidget* parent)
    : QWidget(parent)
{
    setupUi();
    tblSlots->setColumnCount(kSlotColumns);
    tblSlots->verticalHeader()->hide();
    tblSlots->horizontalHeader()->setStretchLastSection(false);
    tblSlots->horizontalHeader()->setMinimumSectionSize(GUI::Util::scaled(40));
    tblSlots->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    tblSlots->viewport()->installEventFilter(this);
    statsTimer = new QTimer(this);
    statsTimer->setInterval(1000);
    connect(statsTimer, &QTimer::timeout, this, &LinSchedulePanel::onStatsTimer);
    connect(btnStart, &QPushButton::clicked, this, &LinSchedulePanel::onStartClicked);
    connect(btnStop, &QPushButton::clicked, this, &LinSchedulePanel::onStopClicked);
    connect(cmbSchedule, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &LinSchedulePanel::onScheduleChanged);
    // The custom-table row and the switching-rules group are built and get texts, but they stay
    // hidden.
    for (QWidget* hidden : std::initializer_list<QWidget*>{lblCustom, btnNewTable, btnCopyTable, btnEditTable,
                                                          btnDeleteTable, grpRules})
        hidden->hide();
    retranslate();
    updateState();
}

LinSchedulePanel::~LinSchedulePanel() = default;

// Builds the widget tree by hand: a toolbar row, the custom-table row, the status label, the slot
// table and the rules group, each with an object name.
void LinSchedulePanel::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("LinSchedulePanel"));
    resize(1000, 500);
    const auto named = [](QObject* object, const char* name) { object->setObjectName(QLatin1String(name)); };
    mainLayout = new QVBoxLayout(this);
    named(mainLayout, "mainLayout");
    mainLayout->setSpacing(8);
    toolbarLayout = new QHBoxLayout();
    named(toolbarLayout, "toolbarLayout");
    toolbarLayout->setSpacing(8);
    lblSchedule = new QLabel(this);
    named(lblSchedule, "lblSchedule");
    cmbSchedule = new QComboBox(this);
    named(cmbSchedule, "cmbSchedule");
    cmbSchedule->setMinimumWidth(260);
    lblChannel = new QLabel(this);
    named(lblChannel, "lblChannel");
    cmbChannel = new QComboBox(this);
    named(cmbChannel, "cmbChannel");
    btnStart = new QPushButton(this);
    named(btnStart, "btnStart");
    btnStop = new QPushButton(this);
    named(btnStop, "btnStop");
    for (QWidget* w : std::initializer_list<QWidget*>{lblSchedule, cmbSchedule, lblChannel, cmbChannel, btnStart,
                                                     btnStop})
        toolbarLayout->addWidget(w);
    toolbarLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mainLayout->addLayout(toolbarLayout);

    customRowLayout = new QHBoxLayout();
    named(customRowLayout, "customRowLayout");
    lblCustom = new QLabel(this);
    named(lblCustom, "lblCustom");
    btnNewTable = new QPushButton(this);
    named(btnNewTable, "btnNewTable");
    btnCopyTable = new QPushButton(this);
    named(btnCopyTable, "btnCopyTable");
    btnEditTable = new QPushButton(this);
    named(btnEditTable, "btnEditTable");
    btnDeleteTable = new QPushButton(this);
    named(btnDeleteTable, "btnDeleteTable");
    for (QWidget* w : std::initializer_list<QWidget*>{lblCustom, btnNewTable, btnCopyTable, btnEditTable,
                                                     btnDeleteTable})
        customRowLayout->addWidget(w);
    customRowLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mainLayout->addLayout(customRowLayout);

    lblStatus = new QLabel(this);
    named(lblStatus, "lblStatus");
    lblStatus->setWordWrap(true);
    mainLayout->addWidget(lblStatus);
    tblSlots = new QTableWidget(this);
    GUI::Util::letTabLeave(tblSlots);
    named(tblSlots, "tblSlots");
    tblSlots->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblSlots->setSelectionBehavior(QAbstractItemView::SelectRows);
    mainLayout->addWidget(tblSlots);

    grpRules = new QGroupBox(this);
    named(grpRules, "grpRules");
    rulesLayout = new QVBoxLayout(grpRules);
    named(rulesLayout, "rulesLayout");
    tblRules = new QTableWidget(grpRules);
    GUI::Util::letTabLeave(tblRules);
    named(tblRules, "tblRules");
    tblRules->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblRules->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblRules->setSelectionMode(QAbstractItemView::SingleSelection);
    tblRules->setColumnCount(4);
    rulesLayout->addWidget(tblRules);
    rulesButtonLayout = new QHBoxLayout();
    named(rulesButtonLayout, "rulesButtonLayout");
    btnAddRule = new QPushButton(grpRules);
    named(btnAddRule, "btnAddRule");
    btnEditRule = new QPushButton(grpRules);
    named(btnEditRule, "btnEditRule");
    btnDeleteRule = new QPushButton(grpRules);
    named(btnDeleteRule, "btnDeleteRule");
    rulesButtonLayout->addWidget(btnAddRule);
    rulesButtonLayout->addWidget(btnEditRule);
    rulesButtonLayout->addWidget(btnDeleteRule);
    rulesButtonLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    rulesLayout->addLayout(rulesButtonLayout);
    mainLayout->addWidget(grpRules);
}

// Also rebuilds the slot rows, because their Type column holds translated words, and then
// refreshes the status text.
void LinSchedulePanel::retranslate()
{
    lblSchedule->setText(formText(QT_TRANSLATE_NOOP("LinSchedulePanel", "Schedule table:")));
    lblChannel->setText(formText(QT_TRANSLATE_NOOP("LinSchedulePanel", "Channel:")));
    btnStart->setText(formText(QT_TRANSLATE_NOOP("LinSchedulePanel", "Start")));
    btnStop->setText(formText(QT_TRANSLATE_NOOP("LinSchedulePanel", "Stop")));
    lblCustom->setText(formText(QT_TRANSLATE_NOOP("LinSchedulePanel", "Custom tables")));
    btnNewTable->setText(formText(QT_TRANSLATE_NOOP("LinSchedulePanel", "New…")));
    btnCopyTable->setText(formText(QT_TRANSLATE_NOOP("LinSchedulePanel", "Copy…")));
    btnEditTable->setText(formText(QT_TRANSLATE_NOOP("LinSchedulePanel", "Edit…")));
    btnDeleteTable->setText(formText(QT_TRANSLATE_NOOP("LinSchedulePanel", "Delete")));
    grpRules->setTitle(formText(QT_TRANSLATE_NOOP("LinSchedulePanel", "Automatic switching")));
    btnAddRule->setText(formText(QT_TRANSLATE_NOOP("LinSchedulePanel", "Add…")));
    btnEditRule->setText(formText(QT_TRANSLATE_NOOP("LinSchedulePanel", "Edit…")));
    btnDeleteRule->setText(formText(QT_TRANSLATE_NOOP("LinSchedulePanel", "Delete")));
    tblSlots->setHorizontalHeaderLabels({tr("#"), tr("Frame"), tr("ID"), tr("Type"), tr("Slot (ms)"), tr("Sent"),
                                         tr("Late"), tr("No response"), tr("Collisions")});
    tblRules->setHorizontalHeaderLabels({tr("On"), tr("While running"), tr("When"), tr("Switch to")});
    btnStart->setToolTip(tr("The device sends the headers by itself on time, as LIN master. Changing the schedule "
                            "table while running switches at the end of the current slot."));
    fillSlotTable();
    updateState();
}

void LinSchedulePanel::changeEvent(QEvent* event)
{
    // retranslate only runs once tblSlots exists.
    if (event->type() == QEvent::LanguageChange && tblSlots)
        retranslate();
    QWidget::changeEvent(event);
}

void LinSchedulePanel::showEvent(QShowEvent* event)
{
    // The schedule list is rebuilt from the project every time the page is shown, so LDF files
    // loaded in the meantime appear.
    refreshTables();
    QWidget::showEvent(event);
}

bool LinSchedulePanel::eventFilter(QObject* watched, QEvent* event)
{
    // Only resizes of the slot table's viewport refit the columns. The event is passed on, not
    // consumed.
    if (tblSlots && watched == tblSlots->viewport() && event->type() == QEvent::Resize)
        fitSlotColumns();
    return QWidget::eventFilter(watched, event);
}

void LinSchedulePanel::setProject(Core::Models::Project* newProject)
{
    project = newProject;
    refreshTables();
}

// The event bus is accepted and ignored.
void LinSchedulePanel::setEventBus(std::shared_ptr<Infrastructure::Events::EventBus> bus)
{
    (void)bus;
}

// Only channels not in `slaves` are offered. The channel chosen before stays selected if it is
// still listed, otherwise the first entry is taken. Signals are blocked while the box is refilled.
void LinSchedulePanel::setLinChannels(const QVector<int>& channels, const QSet<int>& slaves)
{
    linChannels = channels;
    slaveChannels = slaves;
    const QVariant remembered = cmbChannel->currentData();
    {
        const QSignalBlocker blocker(cmbChannel);
        cmbChannel->clear();
        for (int number : linChannels) {
            if (!slaveChannels.contains(number))
                cmbChannel->addItem(QStringLiteral("LIN%1").arg(number), number);
        }
        const int index = remembered.isValid() ? cmbChannel->findData(remembered) : -1;
        cmbChannel->setCurrentIndex(index >= 0 ? index : 0);
    }
    updateState();
}

// The key is also kept in pendingKey, so a table that is not listed yet is selected by
// refreshTables once its LDF file appears.
void LinSchedulePanel::setLinSchedule(const QString& key)
{
    pendingKey = key;
    const int index = cmbSchedule->findData(key, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        cmbSchedule->setCurrentIndex(index);
}

// With nothing selected, the requested key still waiting in pendingKey is reported, so it is not
// lost while unlisted.
QString LinSchedulePanel::linSchedule() const
{
    if (cmbSchedule->currentIndex() < 0)
        return pendingKey;
    return cmbSchedule->currentData().toString();
}

// Keeps the current selection, or the pending key while the list is empty. Entries read "file ·
// table" and carry "path|table" as data, e.g. "body.ldf|Normal".
void LinSchedulePanel::refreshTables()
{
    const QString remembered = cmbSchedule->count() == 0 ? pendingKey : cmbSchedule->currentData().toString();
    // Signals stay blocked while the box refills, so onScheduleChanged does not run for the
    // intermediate selections.
    cmbSchedule->blockSignals(true);
    cmbSchedule->clear();
    if (project) {
        // The project keeps its LDF files in a map ordered by path.
        for (const auto& [path, ldf] : project->ldfDatabases()) {
            for (const Core::Services::LdfScheduleTable& table : ldf.scheduleTables) {
                const QString name = QString::fromStdString(table.name);
                cmbSchedule->addItem(QStringLiteral("%1 · %2").arg(QFileInfo(path).fileName(), name),
                                     path + QLatin1Char('|') + name);
            }
        }
    }
    const int found = cmbSchedule->findData(remembered, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A found key ends the wait in pendingKey. If the key is not found, the first entry stays
    // selected with no signal, and pendingKey survives only while the list has entries.
    if (found >= 0) {
        cmbSchedule->setCurrentIndex(found);
        cmbSchedule->blockSignals(false);
        pendingKey.clear();
    } else {
        cmbSchedule->blockSignals(false);
        if (cmbSchedule->count() == 0)
            pendingKey.clear();
    }
    // While running, m_slots is the table on the device, so it is not rebuilt and the statistics
    // rows stay tied to it.
    if (!running) {
        adoptBuild(buildSlots());
        fillSlotTable();
    }
    updateState();
}

// Replaces the slot list and both skip counts together, so the status text matches the rows shown.
void LinSchedulePanel::adoptBuild(const LinScheduleBuild& build)
{
    m_slots = build.slotList;
    skippedNotFound = build.skippedNotFound;
    skippedUnsupported = build.skippedUnsupported;
}

// The combo data is the one-based channel number, and the driver index is one less: LIN2 gives 1.
// An empty list or a non-positive number gives 0.
int LinSchedulePanel::channelIndex() const
{
    const int value = cmbChannel->count() == 0 ? 0 : cmbChannel->currentData().toInt();
    return value <= 0 ? 0 : value - 1;
}

// Splits the key at its last '|' into the LDF path and the table name. dynamicAllowed is true
// unless a connected hub reports deviceRunsLinSchedule() false.
LinScheduleBuild LinSchedulePanel::buildSlots() const
{
    if (cmbSchedule->currentIndex() < 0 || project == nullptr)
        return {};
    const QString key = cmbSchedule->currentData().toString();
    const int bar = key.lastIndexOf(QLatin1Char('|'));
    const Core::Services::LdfDatabase* ldf = project->ldfDatabase(key.left(bar));
    if (bar < 0 || ldf == nullptr)
        return {};
    const bool dynamicAllowed = connected && hub ? hub->deviceRunsLinSchedule() : true;
    return buildLinScheduleSlots(*ldf, key.mid(bar + 1), dynamicAllowed);
}

// A choice made by the user replaces any pending key. The current build is saved first, so it can
// be restored if the device refuses the new table.
void LinSchedulePanel::onScheduleChanged()
{
    pendingKey.clear();
    emit selectionChanged();
    const QVector<LinScheduleSlot> previousSlots = m_slots;
    const int previousNotFound = skippedNotFound;
    const int previousUnsupported = skippedUnsupported;
    adoptBuild(buildSlots());
    fillSlotTable();
    // While running, the new table is loaded and started on the device at once. An empty build is
    // not sent.
    if (running && !m_slots.isEmpty()) {
        if (applyToDevice(true)) {
            runningKey = cmbSchedule->currentData().toString();
        } else {
            // The device still runs the old table: show that table again, so its statistics land on
            // its own rows.
            const int previous =
                cmbSchedule->findData(runningKey, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (previous >= 0) {
                // Blocked so that restoring the old selection does not re-enter this handler.
                const QSignalBlocker blocker(cmbSchedule);
                cmbSchedule->setCurrentIndex(previous);
            }
            m_slots = previousSlots;
            skippedNotFound = previousNotFound;
            skippedUnsupported = previousUnsupported;
            fillSlotTable();
            lblStatus->setText(tr("Could not switch the schedule table on the device."));
        }
    }
    updateState();
}

void LinSchedulePanel::fillSlotTable()
{
    // Existing items get new text and missing ones are created, so every cell in columns 5 to 8
    // has an item when onStatsTimer writes to it.
    tblSlots->setRowCount(m_slots.size());
    const auto setText = [this](int row, int column, const QString& text) {
        QTableWidgetItem* item = tblSlots->item(row, column);
        if (item == nullptr) {
            item = new QTableWidgetItem();
            tblSlots->setItem(row, column, item);
        }
        item->setText(text);
    };
    for (int row = 0; row < m_slots.size(); ++row) {
        const LinScheduleSlot& slot = m_slots[row];
        // Type precedence is event-triggered, then sporadic, then the publish direction with ", on
        // collision" appended for a collision-resolution slot.
        QString type = slot.entry.masterPublishes ? tr("Master publishes") : tr("Read slave response");
        if (slot.entry.eventTriggered)
            type = tr("Event-triggered");
        else if (slot.entry.sporadic)
            type = tr("Sporadic (sent when updated)");
        else if (slot.entry.collisionResolution)
            type = tr("%1, on collision").arg(type);
        setText(row, 0, QString::number(row + 1));
        setText(row, 1, slot.name);
        setText(row, 2, QStringLiteral("0x") + QStringLiteral("%1").arg(slot.entry.id, 2, 16, QLatin1Char('0')).toUpper());
        setText(row, 3, type);
        // A sporadic slot with group size 0 shows "-". Otherwise slotTimeUs is shown in ms: 10000
        // us gives "10".
        setText(row, 4,
                slot.entry.sporadic && slot.entry.sporadicGroupSize == 0
                    ? QStringLiteral("-")
                    : QString::number(slot.entry.slotTimeUs / 1000.0, 'g', 6));
        // Counters start at zero. "-" marks counters that do not apply: no response for
        // master-published slots, and collisions for all but event-triggered slots.
        setText(row, 5, QStringLiteral("0"));
        setText(row, 6, QStringLiteral("0"));
        setText(row, 7, slot.entry.masterPublishes ? QStringLiteral("-") : QStringLiteral("0"));
        setText(row, 8, slot.entry.eventTriggered ? QStringLiteral("0") : QStringLiteral("-"));
    }
    fitSlotColumns();
}

// Each column wants the largest of its content hint, header hint and minimum width. Spare viewport
// width is shared in proportion to those wants, and the last column takes the rounding remainder.
// With wants totalling 600 in an 800 px viewport, a column wanting 100 gets 200*100/600 = 33 px
// more.
void LinSchedulePanel::fitSlotColumns()
{
    QHeaderView* header = tblSlots->horizontalHeader();
    int want[kSlotColumns];
    int total = 0;
    for (int column = 0; column < kSlotColumns; ++column) {
        want[column] = std::max({static_cast<QAbstractItemView*>(tblSlots)->sizeHintForColumn(column), header->sectionSizeHint(column),
                                 header->minimumSectionSize()});
        total += want[column];
    }
    if (total <= 0)
        return;
    // A viewport narrower than the total wants gives no extra, so the columns keep their wanted
    // widths and the table grows wider than the viewport.
    const int extra = std::max(0, tblSlots->viewport()->width() - total);
    int given = 0;
    for (int column = 0; column < kSlotColumns - 1; ++column) {
        const int share = extra * want[column] / total;
        given += share;
        tblSlots->setColumnWidth(column, want[column] + share);
    }
    tblSlots->setColumnWidth(kSlotColumns - 1, want[kSlotColumns - 1] + extra - given);
}

// The device's count feeds loops and one-byte slot numbers: a negative count means none, and no
// table longer than a byte can address (255 is the whole table) is offered to it.
int LinSchedulePanel::deviceCapacity() const
{
    if (!hub)
        return 0;
    // A count of 300 is offered as 255, and a count of -1 becomes 0, which blockReason reads as no
    // schedule support.
    return std::clamp(hub->linScheduleSlotCount(), 0, kMaxScheduleSlots);
}

// Checks, in order, the connection, a master channel, device support, loaded tables and then the
// table size. The first failure is the reason, and an empty string means Start may be offered. The
// size check uses m_slots, so it reflects the table last built.
QString LinSchedulePanel::blockReason() const
{
    if (!connected)
        return tr("Connect a device with a LIN channel opened as master to run a schedule table.");
    if (cmbChannel->count() == 0)
        return tr("Open a LIN channel as master to run a schedule table.");
    const int capacity = deviceCapacity();
    if (capacity < 1)
        return tr("This device does not run schedule tables itself. Update the device firmware.");
    if (cmbSchedule->count() == 0)
        return tr("Load an LDF file with schedule tables first.");
    if (capacity < m_slots.size())
        return tr("This schedule table has %1 slots; the device supports up to %2.").arg(m_slots.size()).arg(capacity);
    return QString();
}

// While running, only the buttons and the channel box change, so the statistics line written by
// onStatsTimer is kept. Otherwise the status shows the block reason, or else the skip counts, with
// unsupported slots reported before missing frames.
void LinSchedulePanel::updateState()
{
    const QString reason = blockReason();
    // Start also needs a non-empty table and no schedule already running.
    btnStart->setEnabled(reason.isEmpty() && !m_slots.isEmpty() && !running);
    btnStop->setEnabled(running);
    cmbChannel->setEnabled(!running);
    if (running)
        return;
    if (!reason.isEmpty())
        lblStatus->setText(reason);
    else if (skippedUnsupported >= 1)
        lblStatus->setText(tr("%1 event-triggered or sporadic slot(s) skipped: update the device firmware to run them.")
                               .arg(skippedUnsupported));
    else if (skippedNotFound >= 1)
        lblStatus->setText(tr("%1 slot(s) skipped: frame not found in the LDF file.").arg(skippedNotFound));
    else
        lblStatus->clear();
}

// Bytes from linDataProvider, when it returns true with any data, take the place of the slot's own
// bytes and are cut to eight. Otherwise the slot's data is used.
std::vector<uint8_t> LinSchedulePanel::publisherData(const LinScheduleSlot& slot) const
{
    if (linDataProvider) {
        std::vector<uint8_t> bytes;
        if (linDataProvider(channelIndex(), slot.entry.id, &bytes) && !bytes.empty()) {
            if (bytes.size() > 8)
                bytes.resize(8);
            return bytes;
        }
    }
    return slot.data;
}

// Sets the publisher data of each master-published slot first, then sends the entry list, then
// optionally starts the table. Any refused call returns false at once. loadTime restarts after a
// successful load, so onStatsTimer can ignore early stopped reports.
bool LinSchedulePanel::applyToDevice(bool start)
{
    if (!hub || m_slots.isEmpty())
        return false;
    const auto channel = static_cast<uint8_t>(channelIndex());
    std::vector<Drivers::LinScheduleEntry> entries;
    for (LinScheduleSlot& slot : m_slots) {
        entries.push_back(slot.entry);
        if (slot.entry.masterPublishes) {
            // publishedData records what the device was given, so republishData sends only
            // changes.
            slot.publishedData = publisherData(slot);
            if (!hub->setLinPublisher(channel, slot.entry.id, slot.publishedData))
                return false;
        }
    }
    if (!hub->setLinSchedule(channel, entries))
        return false;
    loadTime.restart();
    // With start false, the table is loaded without being started.
    return start ? hub->startLinSchedule(channel) : true;
}

void LinSchedulePanel::onStartClicked()
{
    // The table is rebuilt on Start, so it reflects the current device and project. An empty build
    // does nothing, not even a status text.
    const LinScheduleBuild build = buildSlots();
    if (build.slotList.isEmpty())
        return;
    adoptBuild(build);
    fillSlotTable();
    // A table the device cannot hold is never sent to it.
    if (!blockReason().isEmpty()) {
        updateState();
        return;
    }
    // runningKey remembers the table on the device, so a failed switch can restore that table's
    // selection.
    if (applyToDevice(true)) {
        running = true;
        runningKey = cmbSchedule->currentData().toString();
        statsTimer->start();
        LogManager::getInstance().info("[LinSchedulePanel] schedule started: " + runningKey.toStdString());
        updateState();
    } else {
        lblStatus->setText(tr("Could not start the schedule table on the device."));
        LogManager::getInstance().warning("[LinSchedulePanel] start failed");
    }
}

void LinSchedulePanel::onStopClicked()
{
    if (hub)
        hub->stopLinSchedule(static_cast<uint8_t>(channelIndex()));
    // The device is told to stop before running is cleared. A last statistics poll then shows the
    // final counts, labelled Stopped.
    running = false;
    statsTimer->stop();
    onStatsTimer();
    updateState();
}

void LinSchedulePanel::setHardwareConnected(bool isConnected)
{
    connected = isConnected;
    // A disconnect ends the run without contacting the device. refreshTables then rebuilds,
    // because the allowed slot kinds depend on the connection.
    if (!isConnected) {
        running = false;
        statsTimer->stop();
    }
    refreshTables();
}

void LinSchedulePanel::setHardwareHub(std::shared_ptr<Core::Hardware::HardwareHub> newHub)
{
    // The hub supplies the device capacity that updateState checks.
    hub = std::move(newHub);
    updateState();
}

void LinSchedulePanel::setLinDataProvider(LinDataProvider provider)
{
    linDataProvider = std::move(provider);
}

// While running, sends new bytes for the master-published slots whose data differs from what the
// device last got. publishedData advances only when the hub accepts, so a refused update is sent
// again on the next call.
void LinSchedulePanel::republishData()
{
    if (!running || !hub)
        return;
    const auto channel = static_cast<uint8_t>(channelIndex());
    for (LinScheduleSlot& slot : m_slots) {
        if (!slot.entry.masterPublishes)
            continue;
        const std::vector<uint8_t> data = publisherData(slot);
        if (data == slot.publishedData)
            continue;
        if (hub->setLinPublisher(channel, slot.entry.id, data))
            slot.publishedData = data;
    }
}

// Polls the whole-table counters into the status line, then each row's counters, stopping at the
// first refused per-slot query.
void LinSchedulePanel::onStatsTimer()
{
    if (!hub || !connected)
        return;
    const auto channel = static_cast<uint8_t>(channelIndex());
    Drivers::LinScheduleStats whole = presetStats();
    if (hub->linScheduleStats(channel, kWholeTable, whole)) {
        // A stopped report while the panel is running ends the run, unless the table was loaded
        // within kLoadGraceMs. A report 300 ms after loading is ignored, and one at 1200 ms clears
        // running.
        if (!whole.running && running) {
            const bool justLoaded = loadTime.isValid() && loadTime.elapsed() <= kLoadGraceMs;
            if (!justLoaded) {
                running = false;
                statsTimer->stop();
                updateState();
            }
        }
        lblStatus->setText(tr("%1 · cycles %2 · headers sent %3 · late %4 (max %5 us) · no response %6 · inserted %7 "
                              "· collisions %8")
                               .arg(running ? tr("Running") : tr("Stopped"))
                               .arg(whole.cycles)
                               .arg(whole.headersSent)
                               .arg(whole.late)
                               .arg(whole.maxLateUs)
                               .arg(whole.noResponseCount)
                               .arg(whole.inserted)
                               .arg(whole.collisions));
    }
    if (!m_slots.isEmpty()) {
        // i stays below 255, so no row is ever queried as kWholeTable.
        const int rows = std::min({tblSlots->rowCount(), int(m_slots.size()), kMaxScheduleSlots});
        for (int i = 0; i < rows; ++i) {
            Drivers::LinScheduleStats stats = presetStats();
            if (!hub->linScheduleStats(channel, static_cast<uint8_t>(i), stats))
                break;
            const LinScheduleSlot& slot = m_slots[i];
            tblSlots->item(i, 5)->setText(QString::number(stats.headersSent));
            tblSlots->item(i, 6)->setText(QString::number(stats.late));
            tblSlots->item(i, 7)->setText(slot.entry.masterPublishes ? QStringLiteral("-")
                                                                     : QString::number(stats.noResponseCount));
            tblSlots->item(i, 8)->setText(slot.entry.eventTriggered ? QString::number(stats.collisions)
                                                                    : QStringLiteral("-"));
        }
    }
    // Growing counters can outgrow their columns, and one refit covers all four.
    for (int column = 5; column <= 8; ++column) {
        if (tblSlots->columnWidth(column) < static_cast<QAbstractItemView*>(tblSlots)->sizeHintForColumn(column)) {
            fitSlotColumns();
            break;
        }
    }
}

} // namespace GUI::Widgets
