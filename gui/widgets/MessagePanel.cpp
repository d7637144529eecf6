// Before any Qt object header: the databases have members named "signals", which Qt makes a keyword.
#include "core/projects/Project.h"

#include "gui/widgets/MessagePanel.h"

#include "core/databases/J1939Id.h"
#include "gui/widgets/DataBytesDelegate.h"
#include "gui/widgets/MessageTableModel.h"
#include "infrastructure/logging/LogManager.h"
#include "gui/util/TableKeys.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QSpacerItem>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <exception>

namespace GUI::Widgets {

using Core::Bus::Message;
using Core::Bus::Protocol;

namespace {

// QSettings key for the display mode, stored as an int. loadSettings reads 0 as Hex, 1 as Physical
// and any other value (the default 2 included) as Both.
const char kDisplayModeKey[] = "messagePanel/displayMode";
// QSettings key for whether overwrite mode is on; it reads as false when never stored.
const char kOverwriteModeKey[] = "messagePanel/overwriteMode";
// Starting pixel width of each table column, by column index, applied in setupModel. The array is
// sized by kMessageColumnCount, so it needs exactly one entry per column.
const int kColumnWidths[kMessageColumnCount] = {80, 210, 110, 90, 110, 260, 150, 90, 200, 320};


} // namespace

// Builds the key that gives each frame its own row in overwrite mode. The same id gets separate
// rows per channel, for LIN or J1939, and for extended frames, because those flags are ORed above
// the channel. Example: channel 2, J1939, extended gives channelWord 2 | 0x200 | 0x400 = 0x602.
// For channel numbers below 256 the flag bits never overlap the channel itself.
OverwriteKey OverwriteKey::of(const Message& message)
{
    OverwriteKey key;
    key.id = message.id();
    key.channelWord = message.channel;
    if (message.protocol() == Protocol::LIN)
        key.channelWord |= 0x100;
    if (message.protocol() == Protocol::J1939)
        key.channelWord |= 0x200;
    if (message.extended())
        key.channelWord |= 0x400;
    return key;
}

// The order matters. setupModel needs the table view built by setupUi. loadSettings hides columns
// on that model and creates the timers. Slots are connected last, so restoring the stored modes
// fires no handler.
MessagePanel::MessagePanel(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<MessagePanelUi>()), m_clock(&Core::Services::ByteChangeTracker::nowMs)
{
    // The hash map grows its bucket count once it holds as many keys as buckets, so lookups in
    // flushOverwrite stay short.
    m_overwriteMap.max_load_factor(1.0f);
    LogManager::getInstance().debug("Creating MessagePanel");
    setupUi();
    setupModel();
    loadSettings();
    setupConnections();
}

// Stopping the flush timer here keeps a timeout from reaching onUpdateTimer while the panel is
// being torn down.
MessagePanel::~MessagePanel()
{
    LogManager::getInstance().debug("Destroying MessagePanel");
    if (m_updateTimer)
        m_updateTimer->stop();
}

// Builds the widget tree. It is top to bottom: group box, hidden find bar, table, display and
// overwrite row, then the button row. Labels stay empty until retranslateUi fills them at the end.
void MessagePanel::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MessagePanel"));
    resize(800, 600);

    ui->mainLayout = new QVBoxLayout(this);
    ui->mainLayout->setObjectName(QStringLiteral("mainLayout"));
    ui->mainLayout->setSpacing(8);
    ui->mainLayout->setContentsMargins(8, 8, 8, 8);

    ui->messageGroup = new QGroupBox(this);
    ui->messageGroup->setObjectName(QStringLiteral("messageGroup"));
    QFont groupFont = ui->messageGroup->font();
    groupFont.setPointSize(9);
    groupFont.setWeight(75);
    ui->messageGroup->setFont(groupFont);
    ui->mainLayout->addWidget(ui->messageGroup);

    ui->messageLayout = new QVBoxLayout(ui->messageGroup);
    ui->messageLayout->setObjectName(QStringLiteral("messageLayout"));
    ui->messageLayout->setSpacing(6);

    // The find bar stays hidden until it is opened.
    ui->findBar = new QWidget(ui->messageGroup);
    ui->findBar->setObjectName(QStringLiteral("findBar"));
    ui->findBar->hide();
    ui->findBarLayout = new QHBoxLayout(ui->findBar);
    ui->findBarLayout->setObjectName(QStringLiteral("findBarLayout"));
    ui->findBarLayout->setSpacing(6);
    ui->findBarLayout->setContentsMargins(0, 0, 0, 0);
    ui->findEdit = new QLineEdit(ui->findBar);
    ui->findEdit->setObjectName(QStringLiteral("findEdit"));
    ui->findEdit->setMinimumWidth(220);
    ui->findEdit->setClearButtonEnabled(true);
    ui->findBarLayout->addWidget(ui->findEdit);
    ui->findScopeCombo = new QComboBox(ui->findBar);
    ui->findScopeCombo->setObjectName(QStringLiteral("findScopeCombo"));
    // Five empty entries. retranslateUi fills them by index from its five-entry scope list, so the
    // two counts must match.
    for (int i = 0; i < 5; ++i)
        ui->findScopeCombo->addItem(QString());
    ui->findBarLayout->addWidget(ui->findScopeCombo);
    ui->findPrevButton = new QPushButton(ui->findBar);
    ui->findPrevButton->setObjectName(QStringLiteral("findPrevButton"));
    ui->findBarLayout->addWidget(ui->findPrevButton);
    ui->findNextButton = new QPushButton(ui->findBar);
    ui->findNextButton->setObjectName(QStringLiteral("findNextButton"));
    ui->findBarLayout->addWidget(ui->findNextButton);
    ui->findStatusLabel = new QLabel(ui->findBar);
    ui->findStatusLabel->setObjectName(QStringLiteral("findStatusLabel"));
    ui->findBarLayout->addWidget(ui->findStatusLabel);
    ui->findBarLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ui->findCloseButton = new QPushButton(ui->findBar);
    ui->findCloseButton->setObjectName(QStringLiteral("findCloseButton"));
    ui->findBarLayout->addWidget(ui->findCloseButton);
    ui->messageLayout->addWidget(ui->findBar);

    ui->messageTableView = new QTableView(ui->messageGroup);
    ui->messageTableView->setObjectName(QStringLiteral("messageTableView"));
    ui->messageLayout->addWidget(ui->messageTableView);

    ui->displayModeLayout = new QHBoxLayout();
    ui->displayModeLayout->setObjectName(QStringLiteral("displayModeLayout"));
    ui->displayModeLayout->setSpacing(8);
    ui->displayModeLabel = new QLabel(ui->messageGroup);
    ui->displayModeLabel->setObjectName(QStringLiteral("displayModeLabel"));
    ui->displayModeLabel->setContentsMargins(0, 0, 0, 2);
    ui->displayModeLayout->addWidget(ui->displayModeLabel);
    ui->rbDisplayHex = new QRadioButton(ui->messageGroup);
    ui->rbDisplayHex->setObjectName(QStringLiteral("rbDisplayHex"));
    ui->displayModeLayout->addWidget(ui->rbDisplayHex);
    ui->rbDisplayPhysical = new QRadioButton(ui->messageGroup);
    ui->rbDisplayPhysical->setObjectName(QStringLiteral("rbDisplayPhysical"));
    ui->displayModeLayout->addWidget(ui->rbDisplayPhysical);
    ui->rbDisplayBoth = new QRadioButton(ui->messageGroup);
    ui->rbDisplayBoth->setObjectName(QStringLiteral("rbDisplayBoth"));
    // Both is only the starting choice; loadSettings then checks the stored mode.
    ui->rbDisplayBoth->setChecked(true);
    ui->displayModeLayout->addWidget(ui->rbDisplayBoth);
    ui->displayModeLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ui->overwriteButton = new QPushButton(ui->messageGroup);
    ui->overwriteButton->setObjectName(QStringLiteral("overwriteButton"));
    ui->overwriteButton->setCheckable(true);
    ui->displayModeLayout->addWidget(ui->overwriteButton);
    ui->maskChangesButton = new QPushButton(ui->messageGroup);
    ui->maskChangesButton->setObjectName(QStringLiteral("maskChangesButton"));
    // The mask buttons stay disabled until overwrite mode is on. loadSettings and
    // onOverwriteToggled enable the mask-changes button for that mode.
    ui->maskChangesButton->setEnabled(false);
    ui->displayModeLayout->addWidget(ui->maskChangesButton);
    ui->clearMaskButton = new QPushButton(ui->messageGroup);
    ui->clearMaskButton->setObjectName(QStringLiteral("clearMaskButton"));
    ui->clearMaskButton->setEnabled(false);
    ui->displayModeLayout->addWidget(ui->clearMaskButton);
    ui->maskStatusLabel = new QLabel(ui->messageGroup);
    ui->maskStatusLabel->setObjectName(QStringLiteral("maskStatusLabel"));
    // The mask status label is hidden until a mask is in use.
    ui->maskStatusLabel->hide();
    ui->displayModeLayout->addWidget(ui->maskStatusLabel);
    ui->messageLayout->addLayout(ui->displayModeLayout);

    ui->buttonLayout = new QHBoxLayout();
    ui->buttonLayout->setObjectName(QStringLiteral("buttonLayout"));
    ui->buttonLayout->setSpacing(8);
    // The button icons come from the Qt resource system, and their texts come from retranslateUi.
    ui->clearButton = new QPushButton(QIcon(QStringLiteral(":/icons/clear.svg")), QString(), ui->messageGroup);
    ui->clearButton->setObjectName(QStringLiteral("clearButton"));
    ui->buttonLayout->addWidget(ui->clearButton);
    ui->saveButton = new QPushButton(QIcon(QStringLiteral(":/icons/save.svg")), QString(), ui->messageGroup);
    ui->saveButton->setObjectName(QStringLiteral("saveButton"));
    ui->buttonLayout->addWidget(ui->saveButton);
    ui->loadButton = new QPushButton(QIcon(QStringLiteral(":/icons/load.svg")), QString(), ui->messageGroup);
    ui->loadButton->setObjectName(QStringLiteral("loadButton"));
    ui->buttonLayout->addWidget(ui->loadButton);
    ui->findButton = new QPushButton(QIcon(QStringLiteral(":/icons/search.svg")), QString(), ui->messageGroup);
    ui->findButton->setObjectName(QStringLiteral("findButton"));
    ui->buttonLayout->addWidget(ui->findButton);
    ui->buttonLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ui->messageCountLabel = new QLabel(ui->messageGroup);
    ui->messageCountLabel->setObjectName(QStringLiteral("messageCountLabel"));
    QFont countFont = ui->messageCountLabel->font();
    countFont.setWeight(75);
    ui->messageCountLabel->setFont(countFont);
    ui->buttonLayout->addWidget(ui->messageCountLabel);
    ui->messageLayout->addLayout(ui->buttonLayout);

    // All visible texts are set in one place, so a language change can refill them through
    // changeEvent.
    retranslateUi();
}

// Sets every user-visible text. It runs once from setupUi and again on each LanguageChange.
void MessagePanel::retranslateUi()
{
    setWindowTitle(trMessagePanel("Message Panel"));
    ui->messageGroup->setTitle(trMessagePanel("Message Monitor"));
    ui->findEdit->setPlaceholderText(trMessagePanel("Find ID, name, data or signal"));
    ui->findEdit->setToolTip(trMessagePanel("Case-insensitive. Enter / F3: next match, Shift+Enter / Shift+F3: previous "
                                     "match, Esc: close."));
    // QT_TRANSLATE_NOOP only marks the strings for extraction; trMessagePanel translates them in
    // the loop below. The array order is the scope combo order: 0 All Columns, 1 ID, 2 Name, 3
    // Data, 4 Signals.
    const char* const scopes[] = {QT_TRANSLATE_NOOP("MessagePanel", "All Columns"),
                                  QT_TRANSLATE_NOOP("MessagePanel", "ID"), QT_TRANSLATE_NOOP("MessagePanel", "Name"),
                                  QT_TRANSLATE_NOOP("MessagePanel", "Data"),
                                  QT_TRANSLATE_NOOP("MessagePanel", "Signals")};
    for (int i = 0; i < 5; ++i)
        ui->findScopeCombo->setItemText(i, trMessagePanel(scopes[i]));
    ui->findScopeCombo->setToolTip(trMessagePanel("Columns to search"));
    ui->findPrevButton->setText(trMessagePanel("Previous"));
    ui->findPrevButton->setToolTip(trMessagePanel("Previous match (Shift+F3)"));
    ui->findNextButton->setText(trMessagePanel("Next"));
    ui->findNextButton->setToolTip(trMessagePanel("Next match (F3)"));
    ui->findCloseButton->setText(trMessagePanel("Close"));
    ui->findCloseButton->setToolTip(trMessagePanel("Close the find bar (Esc)"));
    ui->displayModeLabel->setText(trMessagePanel("Display:"));
    ui->rbDisplayHex->setText(trMessagePanel("Hex"));
    ui->rbDisplayHex->setToolTip(trMessagePanel("Show raw hex bytes only (hide DBC-decoded signals column)"));
    ui->rbDisplayPhysical->setText(trMessagePanel("Physical"));
    ui->rbDisplayPhysical->setToolTip(trMessagePanel("Show DBC-decoded signals only (hide raw data column)"));
    ui->rbDisplayBoth->setText(trMessagePanel("Both"));
    ui->rbDisplayBoth->setToolTip(trMessagePanel("Show both raw hex and DBC-decoded signals"));
    ui->overwriteButton->setText(trMessagePanel("Overwrite"));
    ui->overwriteButton->setToolTip(trMessagePanel("Overwrite mode: one row per CAN/LIN ID, updated in place. Off = "
                                            "scrolling append (every frame a new row)."));
    ui->maskChangesButton->setText(trMessagePanel("Mask Changed Bits"));
    ui->maskChangesButton->setToolTip(trMessagePanel("Overwrite mode: ignore the bits that have changed so far (counters, "
                                              "checksums). After that, only new changes are highlighted."));
    ui->clearMaskButton->setText(trMessagePanel("Clear Mask"));
    ui->clearMaskButton->setToolTip(trMessagePanel("Highlight changes in all bits again"));
    ui->clearButton->setText(trMessagePanel("Clear"));
    ui->saveButton->setText(trMessagePanel("Save"));
    ui->loadButton->setText(trMessagePanel("Load"));
    ui->findButton->setText(trMessagePanel("Find"));
    ui->findButton->setToolTip(trMessagePanel("Find messages by ID, name, data or signal (Ctrl+F)"));
    // This resets the count to 0. The next flush tick calls refreshCountLabel, which puts back the
    // real count or the loading text.
    ui->messageCountLabel->setText(trMessagePanel("Messages: %1").arg(0));
}

// Creates the model and configures the table view around it. The data column gets its own delegate
// so byte changes can be highlighted.
void MessagePanel::setupModel()
{
    m_model = new MessageTableModel(this);
    QTableView* view = ui->messageTableView;
    view->setModel(m_model);
    view->setAlternatingRowColors(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    GUI::Util::letTabLeave(view);
    // Rows stay in arrival order. m_overwriteMap and m_keptMessages both address a frame by its
    // row position, so reordering rows would make them point at the wrong frames.
    view->setSortingEnabled(false);
    view->setShowGrid(true);
    view->setGridStyle(Qt::SolidLine);
    view->setWordWrap(false);
    view->setCornerButtonEnabled(true);
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->verticalHeader()->setVisible(false);
    // Rows all have one height; a fixed size keeps the hidden header from measuring 200,000 rows.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Applies the starting widths; the user can still resize because the sections are Interactive.
    for (int i = 0; i < kMessageColumnCount; ++i)
        view->setColumnWidth(i, kColumnWidths[i]);
    // All columns use ModelBackgroundDelegate except the data column. There DataBytesDelegate
    // takes over, and it gets the same clock the row trackers are updated with, so fading is
    // measured on one time base.
    view->setItemDelegate(new ModelBackgroundDelegate(view));
    m_delegate = new DataBytesDelegate(m_model, view);
    m_delegate->setClock(m_clock);
    view->setItemDelegateForColumn(kColumnData, m_delegate);
}

// Restores the display and overwrite modes and creates the flush, continuation and find timers. It
// must run after setupModel, because setDisplayMode hides model columns.
void MessagePanel::loadSettings()
{
    QSettings settings;
    const int storedMode = settings.value(kDisplayModeKey, 2).toInt();
    const MessageDisplayMode mode = storedMode == 0 ? MessageDisplayMode::Hex
        : storedMode == 1                           ? MessageDisplayMode::Physical
                                                    : MessageDisplayMode::Both;
    // The blockers stop the toggled signal, so restoring the checks does not also run
    // onDisplayModeRadioToggled. setDisplayMode below applies the mode exactly once.
    for (QRadioButton* button : {ui->rbDisplayHex, ui->rbDisplayPhysical, ui->rbDisplayBoth}) {
        const QSignalBlocker blocker(button);
        button->setChecked((button == ui->rbDisplayHex && mode == MessageDisplayMode::Hex)
                           || (button == ui->rbDisplayPhysical && mode == MessageDisplayMode::Physical)
                           || (button == ui->rbDisplayBoth && mode == MessageDisplayMode::Both));
    }
    // setDisplayMode also writes the mode back to QSettings, so an out-of-range stored value is
    // replaced by that of Both.
    setDisplayMode(mode);

    m_overwrite = settings.value(kOverwriteModeKey, false).toBool();
    {
        // Blocked so restoring the check does not run onOverwriteToggled, which would clear the
        // list.
        const QSignalBlocker blocker(ui->overwriteButton);
        ui->overwriteButton->setChecked(m_overwrite);
    }
    ui->maskChangesButton->setEnabled(m_overwrite);
    // Clear and Save start disabled. refreshCountLabel turns them on once m_keptMessages holds a
    // frame.
    ui->clearButton->setEnabled(false);
    ui->saveButton->setEnabled(false);
    updateMaskLabel();
    refreshCountLabel();

    // The periodic flush moves queued frames into the table every kFlushIntervalMs. The
    // zero-interval single-shot timer runs the next slice in the next turn of the event loop
    // whenever a flush stopped with frames still waiting.
    m_updateTimer = new QTimer(this);
    m_updateTimer->setInterval(kFlushIntervalMs);
    connect(m_updateTimer, &QTimer::timeout, this, &MessagePanel::onUpdateTimer);
    m_updateTimer->start();
    m_continueTimer = new QTimer(this);
    m_continueTimer->setSingleShot(true);
    m_continueTimer->setInterval(0);
    connect(m_continueTimer, &QTimer::timeout, this, &MessagePanel::onUpdateTimer);

    ui->displayModeLabel->setContentsMargins(0, 0, 0, 2);
    ui->findBar->hide();
    // The find timer is single-shot, so each restart pushes its one timeout kFindDebounceMs
    // further out.
    m_findTimer = new QTimer(this);
    m_findTimer->setSingleShot(true);
    m_findTimer->setInterval(kFindDebounceMs);
}

// Connects the buttons, the table and the radio buttons to their slots, then installs the keyboard
// shortcuts.
void MessagePanel::setupConnections()
{
    connect(ui->clearButton, &QPushButton::clicked, this, &MessagePanel::onClearClicked);
    connect(ui->saveButton, &QPushButton::clicked, this, &MessagePanel::onSaveClicked);
    connect(ui->loadButton, &QPushButton::clicked, this, &MessagePanel::onLoadClicked);
    // clicked is emitted for mouse clicks, so moving the current row with the keyboard does not
    // emit messageSelected.
    connect(ui->messageTableView, &QTableView::clicked, this, &MessagePanel::onMessageSelectionChanged);
    // All three radio buttons share one slot. It reads sender() and acts only for the button that
    // became checked.
    for (QRadioButton* button : {ui->rbDisplayHex, ui->rbDisplayPhysical, ui->rbDisplayBoth})
        connect(button, &QRadioButton::toggled, this, &MessagePanel::onDisplayModeRadioToggled);
    // Toggling overwrite goes through onOverwriteToggled, which clears the list before the other
    // mode starts.
    connect(ui->overwriteButton, &QPushButton::toggled, this, &MessagePanel::onOverwriteToggled);
    connect(ui->maskChangesButton, &QPushButton::clicked, this, &MessagePanel::onMaskChangesClicked);
    connect(ui->clearMaskButton, &QPushButton::clicked, this, &MessagePanel::onClearMaskClicked);
    setupShortcuts();
}

// An empty function falls back to ByteChangeTracker::nowMs. The delegate gets the same clock so
// its fading agrees with the times flushOverwrite gives the trackers.
void MessagePanel::setClock(std::function<int64_t()> clock)
{
    m_clock = clock ? std::move(clock) : std::function<int64_t()>(&Core::Services::ByteChangeTracker::nowMs);
    m_delegate->setClock(m_clock);
}

// The copying overload. It queues a copy with no decoded frame attached.
void MessagePanel::addMessage(const Message& message, uint64_t sequence)
{
    queueMessage(Message(message), sequence);
}

// The moving overload, which carries the decoder's record along to the row build.
void MessagePanel::addMessage(Message message, uint64_t sequence,
                              std::shared_ptr<const Core::Services::DecodedFrame> decoded)
{
    queueMessage(std::move(message), sequence, std::move(decoded));
}

// A sequence of 0 means the caller has none, so the next number is taken. A J1939 transfer
// completed by this frame is queued right behind it and gets the same sequence. Frames only wait
// in m_pending here; rows are built on the next flush.
void MessagePanel::queueMessage(Message&& message, uint64_t sequence,
                                std::shared_ptr<const Core::Services::DecodedFrame> decoded)
{
    if (sequence == 0)
        sequence = nextSequenceNumber();
    const Message& queued =
        m_pending.emplace_back(PendingMessage {std::move(message), sequence, std::move(decoded)}).message;
    if (reassemblesJ1939(queued))
        feedJ1939(queued, sequence);
}

// Reassembly needs all three: a bound project, an extended non-LIN frame, and a J1939 database for
// the frame's channel in the project.
bool MessagePanel::reassemblesJ1939(const Message& message) const
{
    return m_project && mayCarryJ1939(message)
        && m_project->hasJ1939ForChannel(Core::Models::channelName(false, message.channel));
}

// A cheap check that needs no project. LIN frames and standard-id frames are never J1939.
bool MessagePanel::mayCarryJ1939(const Message& message)
{
    return message.protocol() != Protocol::LIN && message.extended();
}

// One bit per channel number 0 to 255, set when the project has J1939 for that channel. Without a
// project every bit is false.
std::bitset<256> MessagePanel::j1939Channels() const
{
    std::bitset<256> channels;
    if (!m_project)
        return channels;
    for (std::size_t channel = 0; channel < channels.size(); ++channel)
        channels[channel] =
            m_project->hasJ1939ForChannel(Core::Models::channelName(false, static_cast<uint8_t>(channel)));
    return channels;
}

// Only a finished transfer produces a queue entry; frames in the middle of a transfer add nothing.
void MessagePanel::feedJ1939(const Message& message, uint64_t sequence)
{
    if (std::optional<Message> assembled = completedTransfer(m_reassembler, message))
        m_pending.emplace_back(PendingMessage {std::move(*assembled), sequence});
}

// Feeds one frame to the reassembler. When the frame completes a transfer, it builds one extended
// J1939 message: its id comes from the transfer's PGN and addresses, and its data is the whole
// payload. It takes the completing frame's timestamp, channel and direction. The timestamp is
// passed to the reassembler divided by 10.
std::optional<Message> MessagePanel::completedTransfer(Core::Services::J1939Reassembler& reassembler,
                                                       const Message& message)
{
    Core::Services::J1939Transfer transfer;
    if (!reassembler.onFrame(message.channel, message.id(), message.data(), message.timestamp / 10, transfer))
        return std::nullopt;
    try {
        const uint32_t id = Core::Services::encodeJ1939Id(6, transfer.pgn, transfer.destinationAddress,
                                                          transfer.sourceAddress);
        std::vector<uint8_t> data = std::move(transfer.data);
        Message assembled(Core::Bus::FrameId(id, true), "J1939 TP", Protocol::J1939, std::move(data),
                          message.timestamp);
        assembled.channel = message.channel;
        assembled.direction = message.direction;
        return assembled;
    } catch (const std::exception& e) {
        LogManager::getInstance().warning(std::string("J1939 TP message dropped: ") + e.what());
        return std::nullopt;
    }
}

// Returns the panel to its empty state: rows, kept frames, queue, overwrite keys, counts, time
// origin and find position. A fresh reassembler also discards any J1939 transfer that was half
// received.
void MessagePanel::clear()
{
    m_model->clear();
    m_keptMessages.clear();
    // A loaded file can queue millions of frames at once; the room they took is not kept.
    m_pending.release();
    m_overwriteMap.clear();
    m_lastChangeTime = 0;
    m_receivedCount = 0;
    m_sequenceCounter = 0;
    m_rowTexts.resetTimeOrigin();
    // Replaced rather than kept, so frames that arrive after a clear cannot finish a transfer
    // begun before it.
    m_reassembler = Core::Services::J1939Reassembler();
    m_findRow = -1;
    m_findOrdinal = 0;
    refreshCountLabel();
    updateMaskLabel();
    updateFindLabel();
    LogManager::getInstance().info("Message list cleared");
}

// The project is not owned. Row texts use it for decoding, and reassemblesJ1939 consults it for
// every queued frame.
void MessagePanel::setProject(Core::Models::Project* project)
{
    m_project = project;
    m_rowTexts.setProject(project);
    LogManager::getInstance().debug(std::string("MessagePanel project bound: ") + (project ? "yes" : "no"));
}

// Row times are shown relative to this timestamp.
void MessagePanel::setTimeZero(int64_t timestamp)
{
    m_rowTexts.setTimeOrigin(timestamp);
}

void MessagePanel::selectAll()
{
    ui->messageTableView->selectAll();
}

// Runs on each periodic tick and on each continuation. Either way it flushes only one slice, so
// input and painting keep running.
void MessagePanel::onUpdateTimer()
{
    if (m_overwrite)
        flushOverwrite(false);
    else
        flushScrolling(false);
}

// Drains the whole queue at once. The pending continuation is stopped first, because nothing will
// be left for it to do.
void MessagePanel::flushNow()
{
    m_continueTimer->stop();
    if (m_overwrite)
        flushOverwrite(true);
    else
        flushScrolling(true);
}

// Overwrite mode keeps one row per OverwriteKey, updated in place. The data column is repainted
// while the last byte change is younger than kFadeRepaintMs, so highlights can fade even when no
// frames arrive. m_lastChangeTime 0 means no change yet.
void MessagePanel::flushOverwrite(bool all)
{
    const int64_t fadeNow = m_clock();
    if (m_lastChangeTime != 0 && fadeNow - m_lastChangeTime < kFadeRepaintMs)
        m_model->repaintDataColumn();
    if (!m_pending.done()) {
        const int64_t now = m_clock();
        // A loaded file brings its millions of frames at once: they go a slice per turn of the
        // event loop, as in scrolling mode.
        Infrastructure::Events::WorkSlice slice(kFlushSlice, kRowsPerClockRead);
        while (!m_pending.done()) {
            PendingMessage& entry = m_pending.front();
            const OverwriteKey key = OverwriteKey::of(entry.message);
            MessageRow row = buildRow(entry);
            auto found = m_overwriteMap.find(key);
            if (found != m_overwriteMap.end()) {
                const int r = found->second;
                const MessageRow* current = m_model->rowAt(r);
                // The row's tracker is carried over, so its change history and mask outlive the
                // rebuilt row. A fresh tracker is made only if the current row has none.
                row.tracker = current && current->tracker ? current->tracker
                                                          : std::make_shared<Core::Services::ByteChangeTracker>();
                // Row r of the model and entry r of m_keptMessages hold the same frame. Overwrite
                // mode never drops rows, so that pairing holds. The tracker compares the previous
                // bytes with the new ones.
                const std::size_t kept = static_cast<std::size_t>(r);
                if (row.tracker->update(m_keptMessages.data(kept), entry.message.data(), now))
                    m_lastChangeTime = now;
                m_model->updateRow(r, std::move(row));
                m_keptMessages.replace(kept, entry.message);
            } else {
                // A new key gets the next row index, recorded before the append, so later frames
                // with the same key find it.
                const int r = m_model->rowCount();
                m_overwriteMap.emplace(key, r);
                row.tracker = std::make_shared<Core::Services::ByteChangeTracker>();
                // The first sighting is compared with empty data, and the result is ignored, so a
                // new row never sets m_lastChangeTime.
                row.tracker->update({}, entry.message.data(), now);
                std::vector<MessageRow> one;
                one.push_back(std::move(row));
                m_model->appendRows(std::move(one));
                m_keptMessages.push_back(entry.message);
            }
            ++m_receivedCount;
            m_pending.pop();
            // Unless all is set, the loop stops when the slice's time is spent. Example: 50,000
            // frames from a loaded file go over several event-loop turns, each taking as many as
            // fit in kFlushSlice.
            if (!all && slice.spent())
                break;
        }
        // An empty queue releases its memory. Otherwise consumed entries are dropped and the
        // continuation timer runs the rest on the next turn.
        if (m_pending.done()) {
            m_pending.release();
        } else {
            m_pending.dropConsumed();
            m_continueTimer->start();
        }
    }
    refreshCountLabel();
    // Updated rows may have stopped matching the find text, so the current match is checked again.
    revalidateFindRow();
    if (!m_model->findText().isEmpty())
        updateFindLabel();
}

// Keeps the current find match only while its row still matches, and refreshes its ordinal. An
// ordinal of 0 is taken as no current match, and so is a row that no longer matches.
void MessagePanel::revalidateFindRow()
{
    if (m_model->findText().isEmpty() || m_findRow < 0)
        return;
    if (m_model->isMatchRow(m_findRow)) {
        m_findOrdinal = m_model->matchOrdinal(m_findRow);
        if (m_findOrdinal == 0)
            m_findRow = -1;
    } else {
        m_findRow = -1;
        m_findOrdinal = 0;
    }
}

// Scrolling mode appends one row per frame and drops the oldest rows beyond m_rowCap.
void MessagePanel::flushScrolling(bool all)
{
    if (!m_pending.done()) {
        QScrollBar* bar = ui->messageTableView->verticalScrollBar();
        // Within 4 of the maximum counts as at the bottom. This is read before rows are added, so
        // a user who was following the newest row keeps following it.
        const bool atBottom = bar->value() >= bar->maximum() - 4;

        // Rows that the cap would drop before they are all shown (a large file loaded at once)
        // are never built; they still count, and the first of them still fixes the time origin.
        const std::size_t cap = static_cast<std::size_t>(m_rowCap);
        const std::size_t waiting = m_pending.waiting();
        if (waiting > cap) {
            if (!m_rowTexts.timeOriginSet())
                m_rowTexts.setTimeOrigin(m_pending.front().message.timestamp);
            m_receivedCount += waiting - cap;
            m_pending.pop(waiting - cap);
        }
        // At full bus load a tick brings ten thousand frames: building all their rows at once
        // would hold input, painting and the frames behind them for as long. A slice of rows
        // goes per turn of the event loop, and the rest follow at once in the next turns.
        Infrastructure::Events::WorkSlice slice(kFlushSlice, kRowsPerClockRead);
        std::vector<MessageRow> rows;
        // The reservation is limited, because a slice can stop long before every waiting frame is
        // built.
        rows.reserve(std::min(m_pending.waiting(), kRowsPerClockRead * 16));
        while (!m_pending.done()) {
            PendingMessage& entry = m_pending.front();
            rows.push_back(buildRow(entry));
            // Kept frames are pushed in row order, which keeps entry i paired with model row i.
            m_keptMessages.push_back(entry.message);
            // The decoder's record goes back for the decoder's next frames now, not with the queue.
            entry.decoded.reset();
            m_pending.pop();
            if (!all && slice.spent())
                break;
        }
        // Counts only the frames built in this pass; the skipped ones were counted above.
        m_receivedCount += rows.size();
        if (m_pending.done()) {
            m_pending.release();
        } else {
            m_pending.dropConsumed();
            m_continueTimer->start();
        }
        // Rows are appended after the queue bookkeeping, so a continuation is already scheduled
        // when the model grows.
        m_model->appendRows(std::move(rows));

        // Rows beyond the cap go from the front. The find row shifts by excess, while the ordinal
        // drops by what dropFirstRows returns. Example: find row 150 with excess 100 becomes row
        // 50; find row 80 would become -20, so the match is cleared.
        const int excess = m_model->rowCount() - m_rowCap;
        if (excess > 0) {
            const int removed = m_model->dropFirstRows(excess);
            if (m_findRow >= 0) {
                m_findOrdinal -= removed;
                m_findRow -= excess;
                if (m_findRow < 0) {
                    m_findRow = -1;
                    m_findOrdinal = 0;
                }
            }
            // m_keptMessages is trimmed by the same count, which keeps it paired with the model
            // rows.
            if (m_keptMessages.size() >= static_cast<std::size_t>(excess))
                m_keptMessages.dropFront(static_cast<std::size_t>(excess));
            // When at the bottom, the view follows the newest row. Otherwise the scroll bar moves
            // up by the dropped row count, so the rows being viewed stay in place.
            if (atBottom)
                ui->messageTableView->scrollToBottom();
            else
                bar->setValue(bar->value() - excess);
        } else if (atBottom) {
            ui->messageTableView->scrollToBottom();
        }
    }
    refreshCountLabel();
    if (!m_model->findText().isEmpty())
        updateFindLabel();
}

// While m_loadingName is set, the label shows the loading text instead of the count. In overwrite
// mode the count includes every frame, not just rows. Clear and Save follow whether any frame is
// kept.
void MessagePanel::refreshCountLabel()
{
    ui->messageCountLabel->setText(m_loadingName.isEmpty()
                                       ? trMessagePanel("Messages: %1").arg(static_cast<qulonglong>(m_receivedCount))
                                       : trMessagePanel("Loading %1…").arg(m_loadingName));
    const bool hasRows = !m_keptMessages.empty();
    ui->clearButton->setEnabled(hasRows);
    ui->saveButton->setEnabled(hasRows);
}

// The button goes through the same clear() that mode changes use.
void MessagePanel::onClearClicked()
{
    clear();
    LogManager::getInstance().info("Clear messages requested");
}

// Hex hides the signals column, Physical hides the data column, and Both shows both. The choice is
// stored at once, so the next start restores it.
void MessagePanel::setDisplayMode(MessageDisplayMode mode)
{
    m_displayMode = mode;
    ui->messageTableView->setColumnHidden(kColumnSignals, mode == MessageDisplayMode::Hex);
    ui->messageTableView->setColumnHidden(kColumnData, mode == MessageDisplayMode::Physical);
    QSettings().setValue(kDisplayModeKey, static_cast<int>(mode));
    const char* name = mode == MessageDisplayMode::Hex ? "Hex" : mode == MessageDisplayMode::Physical ? "Physical" : "Both";
    LogManager::getInstance().debug(std::string("MessagePanel display mode set to ") + name);
}

// toggled fires for the button that was unchecked too; returning for it makes each switch set the
// mode once.
void MessagePanel::onDisplayModeRadioToggled()
{
    auto* button = qobject_cast<QRadioButton*>(sender());
    if (!button || !button->isChecked())
        return;
    if (button == ui->rbDisplayHex)
        setDisplayMode(MessageDisplayMode::Hex);
    else if (button == ui->rbDisplayPhysical)
        setDisplayMode(MessageDisplayMode::Physical);
    else if (button == ui->rbDisplayBoth)
        setDisplayMode(MessageDisplayMode::Both);
}

// Switching modes clears the list. Overwrite mode addresses rows through m_overwriteMap, which
// scrolling mode never fills, so rows from one mode cannot carry into the other.
void MessagePanel::onOverwriteToggled(bool on)
{
    m_overwrite = on;
    ui->maskChangesButton->setEnabled(on);
    clear();
    QSettings().setValue(kOverwriteModeKey, on);
    LogManager::getInstance().info(std::string("MessagePanel overwrite mode: ") + (on ? "on" : "off"));
}

// Recovers the id from the id column's display text: an optional 0x prefix is stripped and the
// rest is read as hex. Example: "0x7DF" emits 0x7DF. Text that is not plain hex is ignored without
// emitting anything.
void MessagePanel::onMessageSelectionChanged()
{
    const QModelIndex current = ui->messageTableView->currentIndex();
    if (!current.isValid())
        return;
    QString text = m_model->index(current.row(), kColumnId).data(Qt::DisplayRole).toString().trimmed();
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = text.mid(2);
    bool ok = false;
    const uint32_t id = text.toUInt(&ok, 16);
    if (!ok)
        return;
    emit messageSelected(id);
    LogManager::getInstance().debug("Message selected: 0x" + QString::number(id, 16).toUpper().toStdString());
}

// On LanguageChange the widget texts, the model's header texts and the find status are refilled
// before the base class handles the event.
void MessagePanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        m_model->refreshHeaders();
        updateFindLabel();
    }
    QWidget::changeEvent(event);
}

} // namespace GUI::Widgets
