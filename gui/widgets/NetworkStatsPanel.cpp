/*
 * Counts frames per channel and per message ID and shows the counts in two tables that a
 * one-second timer refreshes. Frames come from RxFrameEvents on the event bus; take() emits
 * frameSeen or errorSeen directly on the page's own thread, and from any other thread adds the
 * record to m_relay, whose handlers copy new channel texts into m_numberedChannels and call
 * runRecord for each record, with the channel given as a number. Both paths end in onFrameSeen and
 * onErrorSeen, which update ChannelStats and MessageStats. onTick turns these counters into rates,
 * bus load, cycle times and an OK, LATE or Stopped status, and onClear drops them all. The bus
 * handler holds only the shared guard, which the destructor detaches first.
 */
#include "gui/widgets/NetworkStatsPanel.h"

#pragma push_macro("signals")
#undef signals
#include "core/hardware/CanErrorInfo.h"
#include "core/hardware/FrameEvents.h"
#include "drivers/interface/CANMessage.h"
#pragma pop_macro("signals")
#include "gui/dialogs/MessageDialog.h"
#include "gui/widgets/SignalSeries.h"
#include "infrastructure/events/EventBus.h"
#include "gui/util/TableKeys.h"

#include <QBrush>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace GUI::Widgets {

namespace {

const QColor kLateColour(232, 74, 74);
const QColor kStoppedColour(140, 140, 140);
// Shown in cells that have no value yet, such as the cycle times of a message seen only once, and
// as the status before any verdict.
const QString kNone = QStringLiteral("\u2014");

void setupTable(QTableWidget* table)
{
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// Every cell gets an empty item, so later item(row, column)->setText calls never meet a null item.
int appendRow(QTableWidget* table)
{
    const int row = table->rowCount();
    table->insertRow(row);
    for (int column = 0; column < table->columnCount(); ++column)
        table->setItem(row, column, new QTableWidgetItem());
    return row;
}

// A frame counts as an error either by its common flag or, for CAN frames, by the CAN-specific
// error flag.
bool isErrorFrame(const Drivers::BaseMessage& frame)
{
    if (frame.isError)
        return true;
    const auto* can = dynamic_cast<const Drivers::CANMessage*>(&frame);
    return can != nullptr && can->isErrorFrame;
}

// Writes one header row and then each table row, passing every field through csvField; missing
// header or cell items are written as empty fields.
void writeTable(QTextStream& out, const QTableWidget* table)
{
    QStringList fields;
    for (int column = 0; column < table->columnCount(); ++column) {
        const QTableWidgetItem* header = table->horizontalHeaderItem(column);
        fields << csvField(header ? header->text() : QString());
    }
    out << fields.join(QLatin1Char(',')) << '\n';
    for (int row = 0; row < table->rowCount(); ++row) {
        fields.clear();
        for (int column = 0; column < table->columnCount(); ++column) {
            const QTableWidgetItem* item = table->item(row, column);
            fields << csvField(item ? item->text() : QString());
        }
        out << fields.join(QLatin1Char(',')) << '\n';
    }
}

} // namespace

// Estimated bits on the wire: 8 per data byte plus a fixed 47 (standard) or 67 (extended); an
// 8-byte standard frame gives 64 + 47 = 111 bits.
double canFrameBits(int dlc, bool extended)
{
    return dlc * 8.0 + (extended ? 67.0 : 47.0);
}

// The suffix keeps a standard and an extended frame with the same number apart: channel "CAN1", id
// 256, extended gives "CAN1#256x".
QString messageStatsKey(const QString& channel, uint32_t id, bool extended)
{
    return channel + QLatin1Char('#') + QString::number(id) + (extended ? QStringLiteral("x") : QString());
}

NetworkStatsPanel::NetworkStatsPanel(QWidget* parent)
    : QWidget(parent),
      m_nowUs([] {
          return static_cast<qint64>(std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
      }),
      m_relay(this, BatchRelay<FrameRecord>::Handlers {
                        [this] { m_channelNumbers.copyNewTexts(m_numberedChannels); },
                        [this](const FrameRecord& record) { runRecord(record); },
                        {}}),
      m_guard(std::make_shared<Guard>(this))
{
    setObjectName(QStringLiteral("networkStatsPanel"));
    // take() compares the calling thread with this one to choose between emitting directly and
    // relaying.
    m_pageThread = thread();
    setupUi();
    // Both ends live on the page thread, so a signal emitted there runs its slot at once, while
    // runRecord has m_runChannel set.
    connect(this, &NetworkStatsPanel::frameSeen, this, &NetworkStatsPanel::onFrameSeen);
    connect(this, &NetworkStatsPanel::errorSeen, this, &NetworkStatsPanel::onErrorSeen);
    m_refreshTimer = new QTimer(this);
    // The rates in onTick are counts per tick, so they read as frames per second only because the
    // interval is 1000 ms.
    m_refreshTimer->setInterval(1000);
    connect(m_refreshTimer, &QTimer::timeout, this, &NetworkStatsPanel::onTick);
    m_refreshTimer->start();
    retranslateUi();
}

NetworkStatsPanel::~NetworkStatsPanel()
{
    // The guard is detached first, so a bus callback still delivering can no longer reach the
    // page, then the relay, and only then the subscription goes.
    m_guard->detach();
    m_relay.detach();
    if (m_eventBus && !m_rxHandlerId.empty())
        m_eventBus->unsubscribe(m_rxHandlerId);
}

void NetworkStatsPanel::take(const std::string& bus, int channel, const FrameRecord& record)
{
    if (QThread::currentThread() != m_pageThread) {
        m_relay.add([&](std::vector<FrameRecord>& records) {
            records.push_back(record);
            // The record is copied into the batch with its channel replaced by a number from
            // m_channelNumbers, so the batch keeps no bus string.
            records.back().channel = m_channelNumbers.number(bus, channel);
        });
        return;
    }
    // On the page thread m_runChannel stays kNoRunChannel, so the records are found by channel
    // text in the hashes.
    emitRecord(m_ownThreadChannels.text(bus, channel), record);
}

void NetworkStatsPanel::runRecord(const FrameRecord& record)
{
    // m_runChannel is set only while the record is emitted, so channelRecord and messageRecord can
    // use their number caches; reset afterwards, direct calls use the text lookup again.
    m_runChannel = record.channel;
    emitRecord(m_numberedChannels[record.channel], record);
    m_runChannel = kNoRunChannel;
}

void NetworkStatsPanel::emitRecord(const QString& channel, const FrameRecord& record)
{
    // For an error report the error count travels in the dlc field, as setEventBus builds it.
    if (record.errorReport)
        emit errorSeen(channel, record.dlc);
    else
        emit frameSeen(channel, record.id, record.dlc, record.extended, record.isError, record.isTx, record.tUs);
}

void NetworkStatsPanel::setEventBus(std::shared_ptr<Infrastructure::Events::EventBus> bus)
{
    // A second call replaces the old subscription; a null bus only ends it.
    if (m_eventBus && !m_rxHandlerId.empty()) {
        m_eventBus->unsubscribe(m_rxHandlerId);
        m_rxHandlerId.clear();
    }
    m_eventBus = std::move(bus);
    if (!m_eventBus)
        return;
    // The handler captures a copy of the guard, not this, so it reaches the page only through
    // guard->deliver.
    std::shared_ptr<Guard> guard = m_guard;
    // Sent frames are counted from the device's echo of each (flagged isTx), as the window counts
    // them: every device echoes what it sends, also the frames it sends on its own, while the
    // transmit event follows only the frames the program hands it, which would count twice.
    m_rxHandlerId = m_eventBus->generateHandlerId();
    m_eventBus->subscribe<Core::Hardware::RxFrameEvent>(m_rxHandlerId, [guard](const Core::Hardware::RxFrameEvent& e) {
        guard->deliver([&e](NetworkStatsPanel& page) {
            // While paused, frames are dropped here, so the counters do not include the paused
            // time.
            if (page.m_paused.load() || !e.message)
                return;
            const Drivers::BaseMessage& frame = *e.message;
            // Error frames are decoded into an error-frame count; a count of 0 is ignored, and
            // error frames never reach the message table.
            if (isErrorFrame(frame)) {
                const uint16_t count =
                    Core::Hardware::CanErrorInfo::fromDeviceStatus(frame.id, frame.data).errorFrameCount;
                if (count != 0)
                    page.take(e.bus, e.channel, FrameRecord {0, 0, 0, count, true, false, false, false});
                return;
            }
            page.take(e.bus, e.channel,
                      FrameRecord {frame.id, 0, frame.timestamp / 1000, static_cast<int>(frame.data.size()), false,
                                   frame.isExtended, false, frame.isTx});
        });
    });
}

void NetworkStatsPanel::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    m_pauseBox = new QCheckBox(this);
    m_pauseBox->setObjectName(QStringLiteral("nsPause"));
    m_clearButton = new QPushButton(this);
    m_clearButton->setObjectName(QStringLiteral("nsClearBtn"));
    m_exportButton = new QPushButton(this);
    m_exportButton->setObjectName(QStringLiteral("nsExportBtn"));
    m_bitrateLabel = new QLabel(this);
    m_bitrate = new QSpinBox(this);
    m_bitrate->setObjectName(QStringLiteral("nsBitrate"));
    // In kbit/s, from 10 to 8000, starting at 500; onTick multiplies it by 1000 for the bus load.
    m_bitrate->setRange(10, 8000);
    m_bitrate->setValue(500);
    m_bitrate->setSingleStep(50);
    m_summary = new QLabel(this);
    row->addWidget(m_pauseBox);
    row->addWidget(m_clearButton);
    row->addWidget(m_exportButton);
    row->addSpacing(12);
    row->addWidget(m_bitrateLabel);
    row->addWidget(m_bitrate);
    row->addStretch();
    row->addWidget(m_summary);
    layout->addLayout(row);

    // Six channel columns and nine message columns; onTick addresses cells by these column
    // indexes, and retranslateUi gives the same number of titles.
    m_channelTable = new QTableWidget(0, 6, this);
    GUI::Util::letTabLeave(m_channelTable);
    m_channelTable->setObjectName(QStringLiteral("nsChanTable"));
    setupTable(m_channelTable);
    m_channelTable->setMaximumHeight(140);
    layout->addWidget(m_channelTable, 0);

    m_messageTable = new QTableWidget(0, 9, this);
    GUI::Util::letTabLeave(m_messageTable);
    m_messageTable->setObjectName(QStringLiteral("nsMsgTable"));
    setupTable(m_messageTable);
    // Records remember their table row by index, so sorting would make them write into the wrong
    // rows.
    m_messageTable->setSortingEnabled(false);
    layout->addWidget(m_messageTable, 1);

    connect(m_pauseBox, &QCheckBox::toggled, this, &NetworkStatsPanel::onPauseToggled);
    connect(m_clearButton, &QPushButton::clicked, this, &NetworkStatsPanel::onClear);
    connect(m_exportButton, &QPushButton::clicked, this, &NetworkStatsPanel::onExport);
}

void NetworkStatsPanel::retranslateUi()
{
    m_pauseBox->setText(tr("Pause"));
    m_clearButton->setText(tr("Clear"));
    m_exportButton->setText(tr("Export CSV…"));
    m_bitrateLabel->setText(tr("Bitrate (kbit/s):"));
    m_channelTable->setHorizontalHeaderLabels(
        {tr("Channel"), tr("Rx"), tr("Tx"), tr("Errors"), tr("Rate (f/s)"), tr("Bus load")});
    m_messageTable->setHorizontalHeaderLabels({tr("Channel"), tr("ID"), tr("DLC"), tr("Count"), tr("Rate (f/s)"),
                                               tr("Cycle (ms)"), tr("Min (ms)"), tr("Max (ms)"), tr("Status")});
    onTick();
}

void NetworkStatsPanel::changeEvent(QEvent* event)
{
    // Skipped until setupUi has created the widgets that retranslateUi writes to.
    if (event->type() == QEvent::LanguageChange && m_summary != nullptr)
        retranslateUi();
    QWidget::changeEvent(event);
}

ChannelStats& NetworkStatsPanel::channelRecord(const QString& channel)
{
    // During a relay replay, the channel number indexes m_channelByNumber directly and skips the
    // hash lookup by text.
    if (m_runChannel != kNoRunChannel && m_runChannel < m_channelByNumber.size()
        && m_channelByNumber[m_runChannel] != nullptr)
        return *m_channelByNumber[m_runChannel];
    // The hash creates a record on first sight; a record without a table row gets one here, with
    // the channel text in column 0.
    ChannelStats& record = m_channels[channel];
    if (record.row < 0) {
        record.row = appendRow(m_channelTable);
        m_channelTable->item(record.row, 0)->setText(channel);
    }
    // Records stay where they are in the hash until Clear, which empties this list too.
    if (m_runChannel != kNoRunChannel) {
        // The vector grows to the channel number, filling the gaps with null entries.
        if (m_runChannel >= m_channelByNumber.size())
            m_channelByNumber.resize(m_runChannel + 1, nullptr);
        m_channelByNumber[m_runChannel] = &record;
    }
    return record;
}

MessageStats& NetworkStatsPanel::messageRecord(const QString& channel, uint32_t id, bool extended)
{
    // Packs the channel number from bit 33 up, the extended flag into bit 32 and the 32-bit id
    // below, so channel 2, extended, id 0x100 gives (2 << 33) | (1 << 32) | 0x100 and no two keys
    // collide. The value is 0 and unused outside a replay.
    const uint64_t number = m_runChannel == kNoRunChannel
                                ? 0
                                : (uint64_t {m_runChannel} << 33) | (uint64_t {extended} << 32) | id;
    if (m_runChannel != kNoRunChannel) {
        const auto found = m_messageByNumber.find(number);
        if (found != m_messageByNumber.end())
            return *found->second;
    }
    MessageStats& msg = m_messages[messageStatsKey(channel, id, extended)];
    if (msg.row < 0) {
        msg.channel = channel;
        msg.id = id;
        msg.extended = extended;
        msg.row = appendRow(m_messageTable);
        m_messageTable->item(msg.row, 0)->setText(channel);
        // Zero-padded upper-case hex, 3 digits for standard and 8 for extended IDs: standard id 5
        // is shown as 0x005.
        m_messageTable->item(msg.row, 1)->setText(
            QStringLiteral("0x") + QStringLiteral("%1").arg(id, extended ? 8 : 3, 16, QLatin1Char('0')).toUpper());
    }
    if (m_runChannel != kNoRunChannel)
        m_messageByNumber.emplace(number, &msg);
    return msg;
}

void NetworkStatsPanel::onFrameSeen(const QString& channel, uint id, int dlc, bool extended, bool isError, bool isTx,
                                    qlonglong tUs)
{
    // Every frame, error frames included, counts on its channel and adds its bits to the bus load.
    ChannelStats& ch = channelRecord(channel);
    if (isTx) {
        ++ch.sent;
        ++m_totalSent;
    } else {
        ++ch.received;
        ++m_totalReceived;
    }
    if (isError) {
        ++ch.errors;
        ++m_totalErrors;
    }
    ch.busBits += canFrameBits(dlc, extended);
    // Error frames stop here and get no message entry.
    if (isError)
        return;

    MessageStats& msg = messageRecord(channel, id, extended);
    ++msg.count;
    msg.dlc = dlc;
    if (!isTx)
        msg.rxSeen = true;
    // A gap is taken only when a previous time exists and time has not gone backwards; times 1000
    // and 11000 µs give a 10 ms gap. A backwards time only restarts measuring from the new one.
    if (msg.lastTimeUs >= 0 && tUs >= msg.lastTimeUs) {
        const double gap = (tUs - msg.lastTimeUs) / 1000.0;
        ++msg.gapCount;
        msg.gapSumMs += gap;
        if (msg.minGapMs < 0 || gap < msg.minGapMs)
            msg.minGapMs = gap;
        if (gap > msg.maxGapMs)
            msg.maxGapMs = gap;
    }
    msg.lastTimeUs = tUs;
    // The status check uses this clock time, not the frame timestamp, so it does not depend on the
    // device's time base.
    msg.lastSeenUs = m_nowUs();
}

void NetworkStatsPanel::onErrorSeen(const QString& channel, int count)
{
    ChannelStats& ch = channelRecord(channel);
    ch.errors += static_cast<uint64_t>(count);
    m_totalErrors += static_cast<uint64_t>(count);
}

void NetworkStatsPanel::onTick()
{
    // Paused, the tables hold still for reading: no frame is counted, so rates would fall to 0 and
    // every message would turn late although the bus goes on as before.
    if (m_paused.load())
        return;
    // In bit/s; 500 kbit/s is taken when the spin box does not exist.
    const double bitrate = m_bitrate != nullptr ? m_bitrate->value() * 1000.0 : 500000.0;
    const qint64 now = m_nowUs();
    for (MessageStats& msg : m_messages) {
        if (msg.row < 0)
            continue;
        // Frames since the previous tick; with the 1 s timer this is frames per second.
        const uint64_t rate = msg.count - msg.countAtLastRefresh;
        msg.countAtLastRefresh = msg.count;
        auto cell = [&](int column) { return m_messageTable->item(msg.row, column); };
        cell(2)->setText(QString::number(msg.dlc));
        cell(3)->setText(QString::number(msg.count));
        cell(4)->setText(QString::number(rate));
        double mean = 0.0;
        if (msg.gapCount > 0) {
            mean = msg.gapSumMs / static_cast<double>(msg.gapCount);
            cell(5)->setText(QString::number(mean, 'f', 1));
            cell(6)->setText(QString::number(msg.minGapMs, 'f', 1));
            cell(7)->setText(QString::number(msg.maxGapMs, 'f', 1));
        } else {
            for (int column = 5; column <= 7; ++column)
                cell(column)->setText(kNone);
        }
        QString status = kNone;
        QBrush brush;
        // A verdict needs at least 3 gaps. The allowed silence is 2.5 times the mean gap but at
        // least 300 ms: a mean of 100 ms allows 300 ms, a mean of 200 ms allows 500 ms. A silent
        // message is LATE when any of its frames was received, Stopped when only sent frames were
        // seen.
        if (msg.gapCount >= 3 && mean > 0 && msg.lastSeenUs >= 0) {
            const double silence = (now - msg.lastSeenUs) / 1000.0;
            const double limit = std::max(2.5 * mean, 300.0);
            if (silence <= limit) {
                status = tr("OK");
            } else if (msg.rxSeen) {
                status = tr("LATE");
                brush = QBrush(kLateColour);
            } else {
                status = tr("Stopped");
                brush = QBrush(kStoppedColour);
            }
        }
        cell(8)->setText(status);
        // The brush goes on all nine cells; the default brush takes the colour away again once the
        // status is back to OK.
        for (int column = 0; column < 9; ++column)
            cell(column)->setForeground(brush);
    }
    for (ChannelStats& ch : m_channels) {
        if (ch.row < 0)
            continue;
        const uint64_t rate = (ch.received - ch.receivedAtLastRefresh) + (ch.sent - ch.sentAtLastRefresh);
        ch.receivedAtLastRefresh = ch.received;
        ch.sentAtLastRefresh = ch.sent;
        // Bits counted since the last tick divided by the bit rate: 1000 frames of 111 bits at 500
        // kbit/s give 111000 / 500000 = 22.2%. busBits restarts from 0 for the next tick.
        const double load = bitrate > 0 ? ch.busBits / bitrate * 100.0 : 0.0;
        ch.busBits = 0.0;
        auto cell = [&](int column) { return m_channelTable->item(ch.row, column); };
        cell(1)->setText(QString::number(ch.received));
        cell(2)->setText(QString::number(ch.sent));
        cell(3)->setText(QString::number(ch.errors));
        cell(3)->setForeground(ch.errors > 0 ? QBrush(kLateColour) : QBrush());
        cell(4)->setText(QString::number(rate));
        cell(5)->setText(QString::number(load, 'f', 1) + QLatin1Char('%'));
    }
    refreshSummary();
}

void NetworkStatsPanel::refreshSummary()
{
    m_summary->setText(tr("Frames: %1  ·  Rx %2 / Tx %3  ·  IDs: %4  ·  Errors: %5")
                           .arg(m_totalReceived + m_totalSent)
                           .arg(m_totalReceived)
                           .arg(m_totalSent)
                           .arg(m_messages.size())
                           .arg(m_totalErrors));
}

void NetworkStatsPanel::onClear()
{
    // The number caches point into the hashes, so they are emptied together with them.
    m_channelByNumber.clear();
    m_messageByNumber.clear();
    m_messages.clear();
    m_channels.clear();
    m_channelTable->setRowCount(0);
    m_messageTable->setRowCount(0);
    m_totalReceived = 0;
    m_totalSent = 0;
    m_totalErrors = 0;
    refreshSummary();
}

void NetworkStatsPanel::onPauseToggled(bool paused)
{
    // Atomic because the bus handler reads m_paused from the thread that delivers the events.
    m_paused.exchange(paused);
}

bool NetworkStatsPanel::exportCsv(const QString& path)
{
    // One file with a [Channels] and a [Messages] section, each with its header row; the result is
    // whether saveTextFile succeeded.
    return Util::saveTextFile(path, [this](QTextStream& out) {
        out << "[Channels]\n";
        writeTable(out, m_channelTable);
        out << "\n[Messages]\n";
        writeTable(out, m_messageTable);
    });
}

void NetworkStatsPanel::onExport()
{
    const QString path = m_chooseSaveFile(this, tr("Export statistics CSV"), QStringLiteral("network_stats.csv"),
                                          tr("CSV files (*.csv);;All files (*)"));
    // An empty path means the chooser was cancelled; nothing is written.
    if (path.isEmpty())
        return;
    if (!exportCsv(path))
        Dialogs::MessageDialog::warning(this, tr("Export statistics CSV"), tr("Could not write %1").arg(path));
}

} // namespace GUI::Widgets
