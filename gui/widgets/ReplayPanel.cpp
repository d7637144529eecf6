/*
 * Loads a CAN/LIN log file on a background loader, shows its frames in a four-column table and
 * replays them in one of two ways. ReplayFrameModel holds pointers to the panel's frame vector and
 * breakpoint set, so the panel must call reset() or rowChanged() after changing either. Without
 * "Send to bus", a single-shot precise timer drives onTick on the GUI thread, which publishes
 * time-shifted copies of the frames on the event bus. With it, the run goes to m_sender, which
 * reads the frames in place and is polled every 50 ms. m_position, m_playing, the pacing anchor
 * and the sent/skipped/dropped counts are shared by both paths, and stopSender must run before the
 * sender's counts and index are read back.
 */
#include "gui/widgets/ReplayPanel.h"

#include "gui/util/LogFileTexts.h"

#include "core/projects/ProjectManager.h"
#include "gui/dialogs/MessageDialog.h"
#include "gui/dialogs/SignalExportDialog.h"
#include "gui/util/PlainToolTip.h"

// The database records name members `signals`, which Qt defines as a keyword macro.
#undef signals
#include "core/hardware/FrameEvents.h"
#include "core/logfiles/LogRecorder.h"
#include "core/projects/Project.h"
#include "core/replay/ReplaySendRule.h"
#include "drivers/interface/CANMessage.h"
#include "drivers/interface/LINMessage.h"
#include "infrastructure/events/EventBus.h"
#include "gui/util/TableKeys.h"

#include <QBrush>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace GUI::Widgets {

using Core::Services::ReplayEndReason;
using Core::Services::ReplayFrame;

namespace {

// Message types 0 to 2 are labelled CAN and 3 to 5 LIN; any other type gives an empty label. The
// label is used in the table's channel column and as the bus name of published events.
QString busText(uint8_t type)
{
    if (type <= 2)
        return QStringLiteral("CAN");
    if (type >= 3 && type <= 5)
        return QStringLiteral("LIN");
    return QString();
}

// Frames due at once go out in turns, so that input and repaints get the event loop in between:
// a turn ends after 2,000 frames or once it has published for 8 ms (the clock is read every 64
// frames), whichever comes first. The subscribers' queued work for a turn's frames runs before
// the next turn, and takes about as long again, so input waits for some 20 ms at most even when
// a long log plays far faster than the window can show it.
constexpr int kMaxFramesPerTurn = 2000;
constexpr int kFramesPerClockLook = 64;
constexpr qint64 kTurnBudgetNs = 8000000;

// The frame's log time in whole microseconds, halves to even.
qint64 frameMicros(double timeS)
{
    // Anchoring and stamping both round through this function, so the frame a run is anchored at
    // gets exactly the anchor's time in whole microseconds.
    return static_cast<qint64>(std::nearbyint(timeS * 1000000.0));
}

} // namespace

// --- frame table --------------------------------------------------------------------------------

ReplayFrameModel::ReplayFrameModel(const std::vector<ReplayFrame>* frames, const QSet<int>* breakpoints,
                                   QObject* parent)
    : QAbstractTableModel(parent), m_frames(frames), m_breakpoints(breakpoints)
{
}

ReplayFrameModel::~ReplayFrameModel() = default;

// A valid parent has no rows, so views treat the model as a flat list with one row per loaded
// frame.
int ReplayFrameModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_frames->size());
}

int ReplayFrameModel::columnCount(const QModelIndex& parent) const
{
    // The four columns are time, channel, ID and data, in the order of the headers that setHeaders
    // receives.
    return parent.isValid() ? 0 : 4;
}

// Each call reads the frame straight from the panel's vector without caching. The row bound check
// covers a view that asks before the panel's reset reaches it.
QVariant ReplayFrameModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(m_frames->size()))
        return QVariant();
    if (role == Qt::BackgroundRole)
        return m_breakpoints->contains(index.row()) ? QVariant(QBrush(QColor(150, 40, 40))) : QVariant();
    if (role != Qt::DisplayRole)
        return QVariant();
    const ReplayFrame& frame = (*m_frames)[static_cast<std::size_t>(index.row())];
    const Drivers::BaseMessage* message = frame.message.get();
    switch (index.column()) {
    // Six decimals show the log time in microsecond steps, e.g. 1.25 s shows as 1.250000.
    case 0: return QString::number(frame.timeS, 'f', 6);
    // Channels are shown one-based: a CAN message on channel 0 shows as "CAN1".
    case 1: return message ? busText(message->type) + QString::number(message->channel + 1) : QString();
    // The ID is written in hex with no padding and the whole text is upper-cased.
    case 2: return message ? QStringLiteral("0x%1").arg(message->id, 0, 16).toUpper() : QString();
    case 3: {
        if (!message)
            return QString();
        QString text;
        // Each byte takes three characters: two hex digits and one separating space.
        text.reserve(static_cast<int>(message->data.size()) * 3);
        for (std::size_t i = 0; i < message->data.size(); ++i) {
            if (i > 0)
                text += QLatin1Char(' ');
            // Each byte is zero-padded to two digits, so the bytes 0x0A and 0xFF show as "0A FF".
            text += QStringLiteral("%1").arg(message->data[i], 2, 16, QLatin1Char('0')).toUpper();
        }
        return text;
    }
    default: return QVariant();
    }
}

QVariant ReplayFrameModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display headers come from m_headers; a section beyond the list falls back to
    // Qt's default header.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

void ReplayFrameModel::setHeaders(const QStringList& headers)
{
    m_headers = headers;
    // All four sections are reported as changed, so a language change repaints the whole header.
    emit headerDataChanged(Qt::Horizontal, 0, 3);
}

void ReplayFrameModel::reset()
{
    // The panel has already swapped the frame vector; an empty begin/end pair only tells views to
    // drop their cached rows and read everything again.
    beginResetModel();
    endResetModel();
}

void ReplayFrameModel::rowChanged(int row)
{
    // Repaints one row across all four columns, e.g. after a breakpoint toggle changes its
    // background.
    emit dataChanged(index(row, 0), index(row, 3));
}

// --- page ---------------------------------------------------------------------------------------

ReplayPanel::ReplayPanel(QWidget* parent, Clock clock)
    : QWidget(parent), m_clock(clock ? std::move(clock) : Clock([] { return static_cast<qint64>(Drivers::steadyNowNs()); }))
{
    // A clock passed in replaces the steady clock. Every pacing, anchoring and send timestamp read
    // in this file goes through m_clock.
    setObjectName(QStringLiteral("replayPanel"));
    setupUi();
    retranslateUi();
    // Runs before any channel is known, so the send-to-bus box starts unchecked and disabled and
    // its controls start hidden.
    updateSendControls();
    m_pacingTimer = new QTimer(this);
    // onTick arms each next wait itself, so the timer never repeats on its own.
    m_pacingTimer->setSingleShot(true);
    m_pacingTimer->setTimerType(Qt::PreciseTimer);
    connect(m_pacingTimer, &QTimer::timeout, this, &ReplayPanel::onTick);
    m_pollTimer = new QTimer(this);
    // The sender runs outside the event loop, so its progress reaches the table and status only
    // through this 50 ms poll.
    m_pollTimer->setInterval(50);
    connect(m_pollTimer, &QTimer::timeout, this, &ReplayPanel::pollSender);
}

ReplayPanel::~ReplayPanel()
{
    // The sender reads the frames in place: it ends before they go.
    m_sender.stop();
}

void ReplayPanel::setupUi()
{
    auto* layout = new QVBoxLayout(this);

    auto* row1 = new QHBoxLayout;
    m_openButton = new QPushButton(this);
    m_openButton->setObjectName(QStringLiteral("rpOpenBtn"));
    m_pathEdit = new QLineEdit(this);
    m_pathEdit->setObjectName(QStringLiteral("rpPathEdit"));
    m_pathEdit->setReadOnly(true);
    m_playButton = new QPushButton(this);
    m_playButton->setObjectName(QStringLiteral("rpPlayBtn"));
    m_pauseButton = new QPushButton(this);
    m_pauseButton->setObjectName(QStringLiteral("rpPauseBtn"));
    m_stepButton = new QPushButton(this);
    m_stepButton->setObjectName(QStringLiteral("rpStepBtn"));
    m_stopButton = new QPushButton(this);
    m_stopButton->setObjectName(QStringLiteral("rpStopBtn"));
    m_loop = new QCheckBox(this);
    m_loop->setObjectName(QStringLiteral("rpLoop"));
    m_exportButton = new QPushButton(this);
    m_exportButton->setObjectName(QStringLiteral("rpExportSignalsBtn"));
    // Stays disabled until updateStatus finds at least one loaded frame.
    m_exportButton->setEnabled(false);
    row1->addWidget(m_openButton);
    row1->addWidget(m_pathEdit, 1);
    for (QWidget* widget : {static_cast<QWidget*>(m_playButton), static_cast<QWidget*>(m_pauseButton),
                            static_cast<QWidget*>(m_stepButton), static_cast<QWidget*>(m_stopButton),
                            static_cast<QWidget*>(m_loop), static_cast<QWidget*>(m_exportButton)})
        row1->addWidget(widget);
    layout->addLayout(row1);

    auto* row2 = new QHBoxLayout;
    m_speedLabel = new QLabel(this);
    m_speed = new QComboBox(this);
    m_speed->setObjectName(QStringLiteral("rpSpeed"));
    for (const double speed : {0.5, 1.0, 2.0, 5.0, 10.0})
        m_speed->addItem(QString::number(speed) + QLatin1Char('x'), speed);
    // Index 1 is the 1x entry.
    m_speed->setCurrentIndex(1);
    m_fixed = new QCheckBox(this);
    m_fixed->setObjectName(QStringLiteral("rpFixed"));
    m_fixedMs = new QSpinBox(this);
    m_fixedMs->setObjectName(QStringLiteral("rpFixedMs"));
    // The fixed delay between frames is 1 to 10,000 ms, starts at 10 ms, and can only be edited
    // while "Fixed delay" is checked (see the toggled connection below).
    m_fixedMs->setRange(1, 10000);
    m_fixedMs->setValue(10);
    m_fixedMs->setSuffix(QStringLiteral(" ms"));
    m_fixedMs->setEnabled(false);
    row2->addWidget(m_speedLabel);
    row2->addWidget(m_speed);
    row2->addSpacing(12);
    row2->addWidget(m_fixed);
    row2->addWidget(m_fixedMs);
    row2->addStretch();
    layout->addLayout(row2);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("rpStatus"));
    m_status->setTextFormat(Qt::PlainText);
    layout->addWidget(m_status);
    m_seek = new QSlider(Qt::Horizontal, this);
    m_seek->setObjectName(QStringLiteral("rpSeek"));
    m_seek->setEnabled(false);
    layout->addWidget(m_seek);

    auto* row5 = new QHBoxLayout;
    m_sendToBus = new QCheckBox(this);
    m_sendToBus->setObjectName(QStringLiteral("rpSendToBus"));
    m_skipTx = new QCheckBox(this);
    m_skipTx->setObjectName(QStringLiteral("rpSkipTx"));
    m_idsLabel = new QLabel(this);
    m_idMode = new QComboBox(this);
    m_idMode->setObjectName(QStringLiteral("rpIdMode"));
    for (int mode = 0; mode < 3; ++mode)
        m_idMode->addItem(QString(), mode);
    m_idList = new QLineEdit(this);
    m_idList->setObjectName(QStringLiteral("rpIdList"));
    // Enabled by updateSendControls only when a mode other than 0 is chosen.
    m_idList->setEnabled(false);
    row5->addWidget(m_sendToBus);
    row5->addSpacing(12);
    row5->addWidget(m_skipTx);
    row5->addSpacing(12);
    row5->addWidget(m_idsLabel);
    row5->addWidget(m_idMode);
    row5->addWidget(m_idList, 1);
    layout->addLayout(row5);

    // Holds the "Channels:" label first and a stretch last. rebuildChannelMap inserts a label, a
    // combo box and a spacing for each source channel between them.
    m_channelRow = new QWidget(this);
    auto* channelLayout = new QHBoxLayout(m_channelRow);
    channelLayout->setContentsMargins(0, 0, 0, 0);
    m_channelsLabel = new QLabel(m_channelRow);
    channelLayout->addWidget(m_channelsLabel);
    channelLayout->addStretch();
    layout->addWidget(m_channelRow);

    m_sendWarn = new QLabel(this);
    m_sendWarn->setObjectName(QStringLiteral("rpSendWarn"));
    m_sendWarn->setWordWrap(true);
    layout->addWidget(m_sendWarn);

    m_table = new QTableView(this);
    GUI::Util::letTabLeave(m_table);
    m_table->setObjectName(QStringLiteral("rpTable"));
    // The model reads m_log.frames and m_breakpoints through these pointers, so both members must
    // stay in place for as long as the table exists.
    m_model = new ReplayFrameModel(&m_log.frames, &m_breakpoints, m_table);
    m_table->setModel(m_model);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_table, 1);

    connect(m_openButton, &QPushButton::clicked, this, &ReplayPanel::onOpen);
    connect(m_playButton, &QPushButton::clicked, this, &ReplayPanel::onPlay);
    connect(m_pauseButton, &QPushButton::clicked, this, &ReplayPanel::onPause);
    connect(m_stepButton, &QPushButton::clicked, this, &ReplayPanel::onStep);
    connect(m_stopButton, &QPushButton::clicked, this, &ReplayPanel::onStop);
    connect(m_exportButton, &QPushButton::clicked, this, &ReplayPanel::onExportSignals);
    connect(m_fixed, &QCheckBox::toggled, m_fixedMs, &QSpinBox::setEnabled);
    connect(m_table, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { onRowDoubleClicked(index.row(), index.column()); });
    connect(m_seek, &QSlider::valueChanged, this, &ReplayPanel::onSeek);
    // Pacing edits only matter during playback, and onPacingChanged ignores them otherwise.
    connect(m_speed, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ReplayPanel::onPacingChanged);
    connect(m_fixed, &QCheckBox::toggled, this, &ReplayPanel::onPacingChanged);
    connect(m_fixedMs, QOverload<int>::of(&QSpinBox::valueChanged), this, &ReplayPanel::onPacingChanged);
    connect(m_sendToBus, &QCheckBox::toggled, this, [this] {
        // A message left from an earlier run or ID error is dropped when the send mode changes.
        m_statusMessage.clear();
        updateSendControls();
        updateStatus();
    });
    connect(m_skipTx, &QCheckBox::toggled, this, [this] { applySendFilter(); });
    connect(m_idList, &QLineEdit::textChanged, this, [this] { applySendFilter(); });
    // Changing the mode re-enables or disables the ID list and parses it again through
    // updateSendControls.
    connect(m_idMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ReplayPanel::updateSendControls);
}

void ReplayPanel::retranslateUi()
{
    m_openButton->setText(tr("Open Log…"));
    m_pathEdit->setPlaceholderText(tr("No log loaded"));
    m_playButton->setText(tr("Play"));
    m_pauseButton->setText(tr("Pause"));
    m_stepButton->setText(tr("Step"));
    m_stopButton->setText(tr("Stop"));
    m_loop->setText(tr("Loop"));
    m_exportButton->setText(tr("Export Signals…"));
    m_exportButton->setToolTip(
        tr("Decode this log with the DBC / LDF files in the project and export the signals to a CSV file."));
    m_speedLabel->setText(tr("Speed:"));
    m_fixed->setText(tr("Fixed delay"));
    m_sendToBus->setText(tr("Send to bus"));
    m_skipTx->setText(tr("Skip frames this computer sent while recording (Tx)"));
    m_idsLabel->setText(tr("IDs:"));
    m_idMode->setItemText(0, tr("All IDs"));
    m_idMode->setItemText(1, tr("Only these IDs"));
    m_idMode->setItemText(2, tr("All except these IDs"));
    m_idList->setPlaceholderText(tr("Hex, e.g. 7DF, 7E0-7EF"));
    m_channelsLabel->setText(tr("Channels:"));
    m_sendWarn->setText(tr("Replay sends the CAN frames in the log to the bus and may change the state of the vehicle "
                           "or bench. LIN frames and error frames are not sent. The message page shows the frames the "
                           "device actually sent."));
    m_model->setHeaders({tr("Time"), tr("Channel"), tr("ID"), tr("Data")});
    // The channel map's labels and "Don't send" entries are built with tr(), so they are rebuilt
    // on each language change.
    rebuildChannelMap();
    updateSendControls();
    updateStatus();
}

void ReplayPanel::changeEvent(QEvent* event)
{
    // Every language change re-sets all texts, including the model's headers and the channel map.
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

// --- loading ------------------------------------------------------------------------------------

void ReplayPanel::onOpen()
{
    // Filters are joined with ";;", the separator QFileDialog expects between filter entries.
    const QStringList filters = {tr("Log files (*.asc *.blf *.trc)"), tr("ASC logs (*.asc)"), tr("BLF logs (*.blf)"),
                                 tr("PCAN trace (*.trc)"), tr("All files (*)")};
    const QString path = QFileDialog::getOpenFileName(this, tr("Open log"), QString(), filters.join(";;"));
    // An empty path means the dialog was cancelled, and nothing changes.
    if (!path.isEmpty())
        loadReplayFileInBackground(path);
}

namespace {

// An ASC file keeps its lines' order; BLF and TRC records are put in time order.
Core::Services::ReplayLog readReplayFile(const QString& path)
{
    const std::string file = path.toStdString();
    const auto format = Core::Services::LogRecorder::formatForPath(file);
    // The second argument is true for every format but ASC, which asks the loader to sort the
    // records by time.
    return Core::Services::loadReplayLog(file, format != Core::Services::LogFormat::ASC);
}

} // namespace

int ReplayPanel::loadReplayFile(const QString& path)
{
    // Reads on the calling thread and returns the frame count now loaded, or 0 when the read was
    // refused and the old log stays.
    return applyRead(path, readReplayFile(path));
}

void ReplayPanel::loadReplayFileInBackground(const QString& path)
{
    // One file at a time: Open Log waits until this one is in.
    const bool started = m_loader.start<Core::Services::ReplayLog>(
        [path] { return readReplayFile(path); },
        [this, path](Core::Services::ReplayLog read) {
            // The loading name is cleared first, so that the status written next no longer says
            // Loading.
            m_loadingName.clear();
            m_openButton->setEnabled(true);
            // A refused file leaves applyRead's status untouched, so this call replaces the stale
            // Loading text; a loaded file has already refreshed the status.
            if (applyRead(path, std::move(read)) == 0)
                updateStatus();
        });
    if (!started)
        return;
    // Set only once the load has really started.
    m_loadingName = QFileInfo(path).fileName();
    m_openButton->setEnabled(false);
    updateStatus();
}

int ReplayPanel::applyRead(const QString& path, Core::Services::ReplayLog read)
{
    // The file is read before anything is let go: a file that cannot be read keeps the log there is.
    if (!read.ok) {
        QString text = tr("Cannot read the log file:\n%1").arg(path);
        // The refusal text may be empty, in which case the dialog shows only the path.
        const QString reason = Util::logRefusalText(read.refusal, read.version);
        if (!reason.isEmpty())
            text += QStringLiteral("\n\n") + reason;
        Dialogs::MessageDialog::warning(this, tr("Open log"), text);
        return 0;
    }
    // A file with no frame (empty, or no log of the kind its name says) would only replace the
    // log there is with nothing.
    if (read.frames.empty()) {
        Dialogs::MessageDialog::warning(this, tr("Open log"), tr("The file holds no frames:\n%1").arg(path));
        return 0;
    }
    // The sender reads the old frames in place, so it is stopped before they are replaced; this
    // also moves the position back to frame 0.
    onStop();
    clearRunCounts();
    // Breakpoints are row numbers into the old log and mean nothing in the new one.
    m_breakpoints.clear();
    m_log = std::move(read);
    applyLoadedFile(path);
    // A damaged file is still loaded with the frames read before the damage, and the warning gives
    // their count.
    if (m_log.damagedAt != Core::LogFiles::LogImport::kIntact)
        Dialogs::MessageDialog::warning(this, Util::logDamageTitle(),
            path + QStringLiteral("\n\n") + Util::logDamageText(m_log.damagedAt, m_log.frames.size()));
    return static_cast<int>(m_log.frames.size());
}

void ReplayPanel::applyLoadedFile(const QString& path)
{
    // m_filePath is also passed to the signal export dialog as the log's name.
    m_filePath = path;
    m_pathEdit->setText(path);
    // Must follow the move into m_log, because the model reads the vector through its pointer.
    m_model->reset();
    const int count = static_cast<int>(m_log.frames.size());
    // Signals are blocked so that setting the range and value does not reach onSeek. For 1,000
    // frames the range is 0 to 999, and an empty log gives 0 to 0 with the slider disabled.
    const bool blocked = m_seek->blockSignals(true);
    m_seek->setRange(0, std::max(0, count - 1));
    m_seek->setValue(0);
    m_seek->setEnabled(count > 0);
    m_seek->blockSignals(blocked);
    rebuildChannelMap();
    updateStatus();
}

// The column is ignored; a double-click anywhere on a row adds or removes its breakpoint, and the
// row is repainted.
void ReplayPanel::onRowDoubleClicked(int row, int)
{
    if (row < 0 || row >= static_cast<int>(m_log.frames.size()))
        return;
    if (m_breakpoints.contains(row))
        m_breakpoints.remove(row);
    else
        m_breakpoints.insert(row);
    m_model->rowChanged(row);
}

void ReplayPanel::rebuildChannelMap()
{
    auto* layout = static_cast<QHBoxLayout*>(m_channelRow->layout());
    // Old widgets are hidden and unparented at once rather than only deleted later, so that the
    // findChildren call in applySendFilter below no longer sees the old combo boxes.
    for (QWidget* child : m_channelRow->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child == m_channelsLabel)
            continue;
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
    // After the label at 0 and the stretch at the end, every remaining layout item is removed,
    // including spacings and entries whose widgets are already gone.
    while (layout->count() > 2)
        delete layout->takeAt(1);

    // Only CAN frames are sent to the bus, so only their channels get a map entry.
    std::vector<int> sources;
    for (const ReplayFrame& frame : m_log.frames) {
        if (dynamic_cast<const Drivers::CANMessage*>(frame.message.get()) != nullptr)
            sources.push_back(frame.message->channel);
    }
    std::sort(sources.begin(), sources.end());
    // Sorted, unique source channels: a log with frames on channels 1, 0, 1 gives the entries 0
    // and 1.
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());

    int at = 1;
    for (const int source : sources) {
        auto* label = new QLabel(tr("CAN%1 →").arg(source + 1), m_channelRow);
        auto* combo = new QComboBox(m_channelRow);
        combo->setObjectName(QStringLiteral("rpMap_%1").arg(source));
        combo->setProperty("srcChannel", source);
        for (const int channel : m_openCanChannels)
            combo->addItem(QStringLiteral("CAN%1").arg(channel), channel - 1);
        combo->addItem(tr("Don't send"), -1);
        // The chosen entry is the user's earlier choice for this source, else the open channel
        // with the same number, else the first open channel, else "Don't send". For example,
        // source 2 with open channels 1 and 2 has no matching data and gets CAN1.
        int selected = -1;
        const auto choice = m_channelChoices.find(source);
        // The lower bound of -1 keeps a saved "Don't send".
        if (choice != m_channelChoices.end() && choice->second >= -1)
            selected = combo->findData(choice->second);
        if (selected < 0)
            selected = combo->findData(source);
        if (selected < 0)
            selected = m_openCanChannels.isEmpty() ? combo->count() - 1 : 0;
        combo->setCurrentIndex(selected);
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this, combo, source] {
            // Choices are kept per source channel, so a rebuild after a language change or a
            // device change restores them.
            m_channelChoices[source] = combo->currentData().toInt();
            applySendFilter();
        });
        // Inserting from position 1 keeps the label first and the stretch last.
        layout->insertWidget(at++, label);
        layout->insertWidget(at++, combo);
        layout->insertSpacing(at++, 12);
    }
    // The send filter's channel map has to follow the new combo boxes.
    applySendFilter();
}

// Copies the Tx, ID and channel settings into m_sendFilter. Returns false only when the ID list
// does not parse while a mode other than 0 is chosen.
bool ReplayPanel::applySendFilter()
{
    m_sendFilter.skipTx = m_skipTx->isChecked();
    // With no current item, mode 0 is used.
    m_sendFilter.idFilter.mode = m_idMode->currentIndex() >= 0 ? m_idMode->currentData().toInt() : 0;
    QString text = m_idList->text();
    // Two other separator characters are rewritten to a plain comma and semicolon before parsing.
    text.replace(QChar(0xFF0C), QLatin1Char(',')).replace(QChar(0xFF1B), QLatin1Char(';'));
    std::string badToken;
    const QString messageBefore = m_statusMessage;
    const bool parsed = m_sendFilter.idFilter.parse(text.toStdString(), &badToken);
    bool result = true;
    // In mode 0 the list is not used, so a list that does not parse raises no error there.
    if (parsed || m_sendFilter.idFilter.mode == 0) {
        m_idList->setStyleSheet(QString());
        m_idList->setToolTip(QString());
        // The ID error set below is the only status message built from a text starting with a
        // quote, so only such a message is cleared here and any other message stays.
        if (m_statusMessage.startsWith(QLatin1Char('"')))
            m_statusMessage.clear();
    } else {
        const QString error
            = tr("\"%1\" is not a valid ID. Use hex IDs or ranges, e.g. 7DF, 7E0-7EF.").arg(QString::fromStdString(badToken));
        m_idList->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #c0392b; }"));
        m_idList->setToolTip(GUI::Util::plainToolTip(error));
        m_statusMessage = error;
        result = false;
    }
    // Source channels set to "Don't send" (data -1) are left out of the map.
    m_sendFilter.channelMap.clear();
    for (QComboBox* combo : m_channelRow->findChildren<QComboBox*>()) {
        const int target = combo->currentData().toInt();
        if (target >= 0)
            m_sendFilter.channelMap[combo->property("srcChannel").toInt()] = target;
    }
    // The status is only rewritten when this call changed its message.
    if (m_statusMessage != messageBefore)
        updateStatus();
    return result;
}

// --- pacing -------------------------------------------------------------------------------------

double ReplayPanel::speedFactor() const
{
    bool ok = false;
    const double speed = m_speed->currentData().toDouble(&ok);
    // Missing data or a speed of zero or less falls back to 1x.
    return ok && speed > 0 ? speed : 1.0;
}

qint64 ReplayPanel::dueTimeMs(int index) const
{
    const int start = m_pacingStartIndex;
    if (m_fixed->isChecked())
        return (static_cast<qint64>(index) - start) * m_fixedMs->value();
    if (index < 0 || index >= static_cast<int>(m_log.frames.size()) || start >= static_cast<int>(m_log.frames.size()))
        return 0;
    // A frame logged earlier than the start frame counts as due at once instead of getting a
    // negative time.
    const double seconds = std::max(m_log.frames[static_cast<std::size_t>(index)].timeS
                                         - m_log.frames[static_cast<std::size_t>(start)].timeS,
                                     0.0);
    const double ms = seconds * 1000.0 / speedFactor();
    // Very long gaps at a slow speed saturate at INT64_MAX instead of overflowing the conversion.
    return ms >= 9.0e18 ? INT64_MAX : static_cast<qint64>(ms);
}

void ReplayPanel::restartPacingClock()
{
    const int count = static_cast<int>(m_log.frames.size());
    // After the end, m_position equals the count and is clamped to the last frame; logs with fewer
    // than two frames start at 0.
    m_pacingStartIndex = count < 2 ? 0 : std::clamp(m_position, 0, count - 1);
    m_pacingStartNs = m_clock();
}

qint64 ReplayPanel::pacingElapsedNs() const
{
    return m_clock() - m_pacingStartNs;
}

// Shifts log time onto the clock, so that the frame at the current position is stamped "now" and
// later frames keep their gaps from it.
void ReplayPanel::anchorFileTime()
{
    if (m_log.frames.empty())
        return;
    const int anchor = std::clamp(m_position, 0, static_cast<int>(m_log.frames.size()) - 1);
    const qint64 anchorMicros = frameMicros(m_log.frames[static_cast<std::size_t>(anchor)].timeS);
    const qint64 now = m_clock();
    // Floor division to microseconds that also holds for negative clock values: -1,500 ns gives -2
    // µs.
    const qint64 nowMicros = now >= 0 ? now / 1000 : -((-now + 999) / 1000);
    m_timeOffsetNs = (nowMicros - anchorMicros) * 1000;
    m_anchored = true;
    // The shift is only announced while frames are published on the event bus rather than sent to
    // it.
    if (!m_sendToBus->isChecked())
        emit fileTimeZeroChanged(m_timeOffsetNs);
}

void ReplayPanel::publishFrame(int index)
{
    // Without an event bus nothing is published; frames with no message are skipped as well.
    if (!m_eventBus || index < 0 || index >= static_cast<int>(m_log.frames.size()))
        return;
    const ReplayFrame& frame = m_log.frames[static_cast<std::size_t>(index)];
    if (!frame.message)
        return;
    // Subscribers may keep what they are handed (the monitor, the recorder, scripts), and the sender
    // thread and a later pass read the loaded frame again: each publication gets its own copy.
    std::shared_ptr<Drivers::BaseMessage> copy = Drivers::cloneMessage(*frame.message);
    // With the offset from anchorFileTime, a frame at log time 2.5 s anchored at log time 2.0 s is
    // stamped 0.5 s after the anchoring moment.
    copy->timestamp = frameMicros(frame.timeS) * 1000 + m_timeOffsetNs;
    const Core::Hardware::RxFrameEvent event(busText(copy->type).toStdString(), copy->channel, copy);
    m_eventBus->publish(event);
}

// Returns false only when sending failed and replay was stopped; a frame that the send filter
// leaves out is counted as skipped and still counts as handled.
bool ReplayPanel::sendFrameToBus(int index)
{
    std::shared_ptr<Drivers::CANMessage> copy = Core::Services::replayCopyToSend(
        m_log.frames[static_cast<std::size_t>(index)].message.get(), m_sendFilter, m_clock());
    if (!copy) {
        ++m_skipped;
        return true;
    }
    // A missing send function counts the same as a failed send.
    if (m_send && m_send(std::move(copy))) {
        ++m_sent;
        return true;
    }
    abortSendToBus(tr("No device connected, replay stopped."));
    return false;
}

void ReplayPanel::selectRow(int row)
{
    if (row >= 0 && row < static_cast<int>(m_log.frames.size()))
        m_table->selectRow(row);
}

// Starts or resumes playback from m_position. Sending to the bus goes to the sender thread;
// otherwise the timer path anchors, restarts pacing and handles the first due frames at once.
void ReplayPanel::onPlay()
{
    const int count = static_cast<int>(m_log.frames.size());
    if (count == 0 || m_playing)
        return;
    // Play after the end starts again at frame 0 with a new time anchor.
    if (m_position >= count) {
        m_position = 0;
        m_anchored = false;
    }
    if (m_sendToBus->isChecked()) {
        m_statusMessage.clear();
        // An ID list that does not parse keeps play from starting, and the status shows why.
        if (!applySendFilter()) {
            updateStatus();
            return;
        }
        // Counts are only reset when a run starts at the first frame, so they add up across pause
        // and resume.
        if (m_position == 0)
            clearRunCounts();
    }
    // Set before updateSendControls, so the send-to-bus box is disabled for the run.
    m_playing = true;
    updateSendControls();
    if (m_sendToBus->isChecked()) {
        startSendToBus();
        return;
    }
    // Lets the frame playback paused on for a breakpoint go out on resume instead of stopping
    // there again.
    m_firstAfterPlay = true;
    m_loopRestartPending = false;
    // The anchor survives a pause, so resumed frames continue the earlier timestamps; stop, seek
    // and end of log clear it.
    if (!m_anchored)
        anchorFileTime();
    // Pacing restarts at the current position each time, so time spent paused is not caught up
    // with a burst.
    restartPacingClock();
    onTick();
}

void ReplayPanel::onTick()
{
    const int count = static_cast<int>(m_log.frames.size());
    if (!m_playing || count == 0)
        return;
    // A loop pass is anchored and paced anew once the 200 ms wait is over, so its timestamps
    // follow on from now.
    if (m_loopRestartPending) {
        m_loopRestartPending = false;
        anchorFileTime();
        restartPacingClock();
    }
    if (m_position < count) {
        const qint64 turnStartNs = m_clock();
        // Read once per turn: every frame due at the start of the turn goes out in it, up to the
        // turn's limits.
        const qint64 elapsedMs = (turnStartNs - m_pacingStartNs) / 1000000;
        int replayed = 0;
        while (replayed < kMaxFramesPerTurn && m_position < count && elapsedMs >= dueTimeMs(m_position)) {
            // Playback stops before the breakpoint frame is sent, leaving the position and
            // selection on it.
            if (m_breakpoints.contains(m_position) && !m_firstAfterPlay) {
                m_playing = false;
                m_pacingTimer->stop();
                selectRow(m_position);
                updateSendControls();
                updateStatus();
                return;
            }
            m_firstAfterPlay = false;
            if (!m_sendToBus->isChecked()) {
                publishFrame(m_position);
            } else if (!sendFrameToBus(m_position)) {
                // A failed send has already stopped playback and set the status in abortSendToBus.
                return;
            }
            ++m_position;
            ++replayed;
            if (replayed % kFramesPerClockLook == 0 && m_clock() - turnStartNs >= kTurnBudgetNs)
                break;
        }
        // The selection and status are refreshed at most every 50 ms while frames flow, and always
        // once the last frame has gone.
        if (replayed > 0
            && (m_position >= count || !m_refreshClock.isValid() || m_refreshClock.elapsed() >= 50)) {
            selectRow(m_position - 1);
            updateStatus();
            m_refreshClock.restart();
        }
        if (m_position < count) {
            // A negative delay means playback is behind and is clamped to 0, so a turn cut short
            // by its limits goes on after pending events rather than at once.
            const qint64 delay = dueTimeMs(m_position) - pacingElapsedNs() / 1000000;
            // A wait longer than a timer can hold is armed in steps: the next tick finds nothing
            // due yet and arms the rest.
            m_pacingTimer->start(static_cast<int>(std::clamp<qint64>(delay, 0, INT_MAX)));
            return;
        }
        // When looping, the position goes back to 0 and the next tick, 200 ms later, re-anchors
        // before replaying.
        if (m_loop->isChecked()) {
            m_position = 0;
            m_loopRestartPending = true;
            m_pacingTimer->start(200);
            return;
        }
    }
    // Reached at the end of the log without looping, or when the position was already at the end.
    m_playing = false;
    updateSendControls();
    updateStatus();
}

void ReplayPanel::onPause()
{
    // Copies the sender's position and counts back before play is marked as stopped; the time
    // anchor is kept for resuming.
    stopSender();
    m_playing = false;
    m_pacingTimer->stop();
    updateSendControls();
    updateStatus();
}

void ReplayPanel::onStop()
{
    // Counts are not cleared here; the next play from frame 0 clears them.
    stopSender();
    m_playing = false;
    m_pacingTimer->stop();
    m_position = 0;
    m_anchored = false;
    m_loopRestartPending = false;
    updateSendControls();
    updateStatus();
}

// While playing, Step only pauses. Otherwise it handles exactly one frame at m_position, with no
// pacing, and advances by one.
void ReplayPanel::onStep()
{
    const int count = static_cast<int>(m_log.frames.size());
    if (count == 0)
        return;
    if (m_playing) {
        onPause();
        return;
    }
    if (m_position >= count) {
        m_position = 0;
        m_anchored = false;
    }
    const bool toBus = m_sendToBus->isChecked();
    // An ID list that does not parse stops the step before anything is sent.
    if (toBus && !applySendFilter()) {
        updateStatus();
        return;
    }
    if (!toBus) {
        if (!m_anchored)
            anchorFileTime();
        // Stepped frames get anchored timestamps, so steps taken after one another keep the log's
        // gaps relative to the anchor.
        publishFrame(m_position);
    } else if (!sendFrameToBus(m_position)) {
        return;
    }
    selectRow(m_position);
    ++m_position;
    updateStatus();
}

void ReplayPanel::onSeek(int index)
{
    const int count = static_cast<int>(m_log.frames.size());
    if (count == 0)
        return;
    // The sender was started at an index, so it has to stop and start again to continue from the
    // new one.
    const bool senderWasRunning = m_sender.running();
    if (senderWasRunning)
        stopSender();
    m_position = std::clamp(index, 0, count - 1);
    selectRow(m_position);
    // The anchor is dropped so that the next frame to go out is stamped "now".
    m_anchored = false;
    if (senderWasRunning && m_playing) {
        startSendToBus();
    } else if (m_playing) {
        // During timer playback the seeked frame is due at once and stamped with the current time.
        anchorFileTime();
        restartPacingClock();
    }
    updateStatus();
}

void ReplayPanel::onPacingChanged()
{
    if (!m_playing)
        return;
    // The sender copied its pacing at start, so it is restarted with the new settings. The timer
    // path only restarts its clock at the current position, so the new pacing applies from now.
    if (m_sender.running() || m_pollTimer->isActive()) {
        stopSender();
        startSendToBus();
    } else {
        restartPacingClock();
    }
}

// --- send-to-bus run ----------------------------------------------------------------------------

void ReplayPanel::startSendToBus()
{
    // A snapshot of pacing, breakpoints and filter is taken here; changes during the run reach the
    // sender only through a restart.
    Core::Services::ReplayPacing pacing;
    pacing.speed = speedFactor();
    pacing.fixedIntervalMs = m_fixed->isChecked() ? m_fixedMs->value() : 0;
    pacing.loop = m_loop->isChecked();
    pacing.loopDelayMs = 200;
    pacing.breakpoints = std::set<int>(m_breakpoints.cbegin(), m_breakpoints.cend());
    // Baseline of the dropped counter, so that the status only counts frames the transmit queue
    // dropped during this run.
    m_droppedAtRunStart = m_droppedCounter ? m_droppedCounter() : 0;
    // The sender reads m_log.frames through this pointer, which is why the destructor and
    // applyRead stop it first.
    m_sender.start(&m_log.frames, m_position, pacing, m_sendFilter, m_send);
    m_pollTimer->start();
}

int ReplayPanel::droppedSinceRunStart() const
{
    if (!m_droppedCounter)
        return 0;
    const uint64_t now = m_droppedCounter();
    // A counter at or below the baseline gives 0, and larger differences are capped at INT_MAX.
    return now > m_droppedAtRunStart ? static_cast<int>(std::min<uint64_t>(now - m_droppedAtRunStart, INT_MAX)) : 0;
}

void ReplayPanel::clearRunCounts()
{
    m_sent = 0;
    m_skipped = 0;
    m_dropped = 0;
}

void ReplayPanel::stopSender()
{
    // Does nothing when no run is active and no poll is pending, so repeated calls cannot add the
    // counts twice.
    if (!m_sender.running() && !m_pollTimer->isActive())
        return;
    m_sender.stop();
    m_pollTimer->stop();
    // Resumes, seeks and the status all continue from where the sender got to.
    m_position = m_sender.currentIndex();
    m_sent += m_sender.sentCount();
    m_skipped += m_sender.skippedCount();
    // Frames the full queue let go never reached the bus; taken at the end of the run so that
    // the ones still waiting in the queue when it stopped are counted too.
    m_dropped += droppedSinceRunStart();
    // The baseline moves to the current count, so frames already added to m_dropped are not
    // counted again.
    m_droppedAtRunStart = m_droppedCounter ? m_droppedCounter() : 0;
}

void ReplayPanel::pollSender()
{
    if (m_sender.running()) {
        const int index = m_sender.currentIndex();
        // Selects the last frame sent, with the index capped at the frame count.
        if (index > 0)
            selectRow(std::min(static_cast<int>(m_log.frames.size()), index) - 1);
        m_position = index;
        updateStatus();
        return;
    }
    // The end reason is read before stopSender changes the sender's state.
    const ReplayEndReason reason = m_sender.endReason();
    stopSender();
    m_playing = false;
    if (reason == ReplayEndReason::Breakpoint) {
        // After a breakpoint the position stays on the breakpoint frame, which is the one
        // selected.
        selectRow(m_position);
    } else {
        if (reason == ReplayEndReason::SendFailed)
            m_statusMessage = tr("No device connected, replay stopped.");
        if (m_position > 0)
            selectRow(m_position - 1);
    }
    updateSendControls();
    updateStatus();
}

void ReplayPanel::abortSendToBus(const QString& reason)
{
    // Has no effect while frames are only published rather than sent.
    if (!m_sendToBus->isChecked())
        return;
    stopSender();
    const bool wasPlaying = m_playing;
    m_playing = false;
    m_pacingTimer->stop();
    // The given reason wins; an empty one only sets a generic message when playback was running.
    if (!reason.isEmpty())
        m_statusMessage = reason;
    else if (wasPlaying)
        m_statusMessage = tr("Sending failed, replay stopped.");
    updateSendControls();
    updateStatus();
}

void ReplayPanel::setOpenCanChannels(const QVector<Core::Hardware::ChannelRef>& channels)
{
    QVector<int> numbers = Core::Hardware::canChannelIndices(channels);
    // Sorted, so that the same channels reported in another order change nothing.
    std::sort(numbers.begin(), numbers.end());
    if (numbers == m_openCanChannels)
        return;
    const bool lostLast = numbers.isEmpty() && !m_openCanChannels.isEmpty();
    m_openCanChannels = numbers;
    // Losing the last open channel ends a send-to-bus run. The box is unchecked with signals
    // blocked, because its toggled handler would clear the message abortSendToBus just set.
    if (lostLast && m_sendToBus->isChecked()) {
        abortSendToBus(tr("Device disconnected, replay stopped."));
        const bool blocked = m_sendToBus->blockSignals(true);
        m_sendToBus->setChecked(false);
        m_sendToBus->blockSignals(blocked);
    }
    // Channels that are gone drop out of the combo boxes, and new ones are offered.
    rebuildChannelMap();
    updateSendControls();
}

void ReplayPanel::updateSendControls()
{
    const bool noChannel = m_openCanChannels.isEmpty();
    // Without an open CAN channel the box is unchecked silently, which also skips the toggled
    // handler.
    if (noChannel && m_sendToBus->isChecked()) {
        const bool blocked = m_sendToBus->blockSignals(true);
        m_sendToBus->setChecked(false);
        m_sendToBus->blockSignals(blocked);
    }
    // Send mode cannot change during playback.
    m_sendToBus->setEnabled(!noChannel && !m_playing);
    m_sendToBus->setToolTip(noChannel ? tr("Connect a device with an open CAN channel to send to the bus.") : QString());
    const bool toBus = m_sendToBus->isChecked();
    for (QWidget* widget : {static_cast<QWidget*>(m_skipTx), static_cast<QWidget*>(m_idsLabel),
                            static_cast<QWidget*>(m_idMode), static_cast<QWidget*>(m_idList), m_channelRow,
                            static_cast<QWidget*>(m_sendWarn)})
        widget->setVisible(toBus);
    // In mode 0 ("All IDs") the list is not used and cannot be edited.
    m_idList->setEnabled(m_idMode->currentData().toInt() != 0);
    // Keeps m_sendFilter in step with the controls whenever their state changes.
    applySendFilter();
}

QString ReplayPanel::statusText() const
{
    // Returns the status label's text as last set by updateStatus.
    return m_status->text();
}

void ReplayPanel::updateStatus()
{
    const int count = static_cast<int>(m_log.frames.size());
    m_exportButton->setEnabled(count > 0);
    // A running load wins over every other status.
    if (!m_loadingName.isEmpty()) {
        m_status->setText(tr("Loading %1…").arg(m_loadingName));
    } else if (count == 0) {
        m_status->setText(tr("No log loaded."));
    } else {
        // A position inside the log shows as Paused; position 0 or the end shows as Stopped.
        const QString state = m_playing                              ? tr("Playing")
                              : (m_position > 0 && m_position < count) ? tr("Paused")
                                                                       : tr("Stopped");
        QString text = tr("%1 · %2 / %3 frames").arg(state).arg(std::min(m_position, count)).arg(count);
        if (m_sendToBus->isChecked()) {
            const bool running = m_sender.running();
            // During a run, the live counts of the sender and the dropped counter are added to
            // those of earlier runs.
            const int dropped = m_dropped + (running ? droppedSinceRunStart() : 0);
            // Dropped frames were handed over but never reached the bus, so they are taken out of
            // the sent count: 500 handed over with 20 dropped shows 480 sent.
            const int sent = m_sent + (running ? m_sender.sentCount() : 0) - dropped;
            const int skipped = m_skipped + (running ? m_sender.skippedCount() : 0);
            if (sent > 0 || skipped > 0 || dropped > 0)
                text += QStringLiteral(" · ") + tr("%1 sent to bus, %2 skipped").arg(std::max(sent, 0)).arg(skipped);
            if (dropped > 0)
                text += QStringLiteral(" · ") + tr("%1 dropped (transmit queue full)").arg(dropped);
        }
        if (!m_statusMessage.isEmpty())
            text += QStringLiteral(" · ") + m_statusMessage;
        m_status->setText(text);
    }
    const bool blocked = m_seek->blockSignals(true);
    // The slider follows the position without signals, so this update cannot trigger a seek.
    m_seek->setValue(std::clamp(m_position, 0, std::max(0, count - 1)));
    m_seek->blockSignals(blocked);
}

// --- signal export ------------------------------------------------------------------------------

void ReplayPanel::onExportSignals()
{
    if (m_log.frames.empty())
        return;
    std::vector<Core::Services::DbcDatabaseChannels> dbc;
    std::vector<Core::Services::LdfDatabaseChannels> ldf;
    // Without a current project the export dialog gets no databases to decode with.
    if (const Core::Models::Project* project = Core::Managers::ProjectManager::instance().currentProject()) {
        const auto channelsOf = [project](const QString& path) {
            std::vector<std::string> channels;
            for (const QString& channel : project->databaseChannels(path))
                channels.push_back(channel.toStdString());
            return channels;
        };
        for (const auto& [path, database] : project->dbcDatabases())
            dbc.push_back({&database, channelsOf(path)});
        for (const auto& [path, database] : project->ldfDatabases())
            ldf.push_back({&database, channelsOf(path)});
    }
    Dialogs::SignalExportDialog dialog(&m_log, m_filePath, std::move(dbc), std::move(ldf), this);
    // The dialog runs modally and ends before this method returns.
    dialog.exec();
}

} // namespace GUI::Widgets
