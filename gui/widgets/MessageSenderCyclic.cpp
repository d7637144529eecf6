// Cyclic sending of the transmit list: one run per checked row, handed to a device periodic slot
// when the device has one free and the row qualifies, else timed by a PC timer on the GUI thread.
// One shared poll reads the device counters, notices a device restart after a PC stall and ends
// runs that reached their count.

#include "gui/widgets/MessageSenderWidget.h"

#include "core/hardware/HardwareHub.h"
#include "drivers/interface/CANMessage.h"
#include "gui/dialogs/MessageDialog.h"
#include "gui/widgets/CyclicPcSender.h"
#include "gui/widgets/TransmitRows.h"
#include "gui/widgets/TxSignalEditor.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>

namespace GUI::Widgets {

using Core::Bus::Message;
using Core::Bus::Protocol;

namespace {

constexpr int kColLength = 3;
constexpr int kColData = 4;
constexpr int kColPeriod = 7;
constexpr int kColCyclic = 9;
// tryDeviceTiming hands the period over in microseconds, so 60000 ms becomes 60,000,000, well
// inside uint32_t; longer periods stay on the PC.
constexpr int kMaxDevicePeriodMs = 60000;
// The poll runs every 250 ms and reads at most 8 device counters per pass; pollCursor carries the
// rest over to the next pass.
constexpr int kPollIntervalMs = 250;
constexpr int kPollReadsPerPass = 8;
// How often the counts of the PC sender thread reach the list.
constexpr int kPcRefreshMs = 100;
// Slot indices travel as one byte; a device claiming more than that cannot be addressed.
constexpr int kMaxSlotCount = 255;

} // namespace

// Without a hub there are no slots, so tryDeviceTiming refuses and every run falls back to PC
// timing.
int MessageSenderWidget::periodicSlotCount() const
{
    if (!hub)
        return 0;
    return std::clamp(static_cast<int>(hub->periodicSlotCount()), 0, kMaxSlotCount);
}

// The status counts runs holding a device slot against the rest; for example 3 runs with 2 on the
// device show "Running (2 timed by device, 1 by PC)", and the tooltip appears only when at least
// one run is device-timed.
void MessageSenderWidget::onStartCyclicClicked()
{
    if (!hasEnabledRows()) {
        GUI::Dialogs::MessageDialog::warning(
            this, tr("Cyclic Send"),
            tr("Message List has no enabled messages.\nAdd messages to the list and check 'Enabled' first."));
        return;
    }
    if (!hardwareConnectedFlag) {
        GUI::Dialogs::MessageDialog::warning(this, tr("Cyclic Send"),
                                             tr("No hardware connected. Please connect to a device first."));
        return;
    }
    // 100 ms is the period used for rows whose cycle time is 0.
    startCyclic(100);
    int device = 0;
    for (const CyclicRun& run : runs)
        device += run.deviceSlot >= 0 ? 1 : 0;
    const int pc = static_cast<int>(runs.size()) - device;
    QString text;
    if (runs.empty() || device == 0)
        text = tr("Running");
    else if (pc == 0)
        text = tr("Running (timed by device)");
    else
        text = tr("Running (%1 timed by device, %2 by PC)").arg(device).arg(pc);
    setCyclicStatus(text, QStringLiteral("sending"));
    cyclicStatusLabel->setToolTip(runs.empty() || device == 0
                                      ? QString()
                                      : tr("Timed by device: the timing does not go through the PC, so the period "
                                           "stays accurate even when the PC is busy."));
}

void MessageSenderWidget::onStopCyclicClicked()
{
    stopCyclic();
    setCyclicStatus(tr("Stopped"), QString());
}

// Builds one run per checked row, all sharing the spin box count as their limit (0 means no limit,
// since every limit check needs limit > 0), then starts them in row order.
void MessageSenderWidget::startCyclic(int defaultPeriodMs)
{
    if (cyclicRunning)
        return;
    // Taken before the loop so every PC run added during this start shares one start point and
    // keeps its phase to the others; pcRunsFrom is cleared afterwards so later restarts use the
    // current time.
    const auto startedAt = std::chrono::steady_clock::now();
    const int fallback = defaultPeriodMs > 0 ? defaultPeriodMs : 100;
    const int limit = countSpinBox->value();
    runs.clear();
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        if (!isRowChecked(r))
            continue;
        CyclicRun run;
        run.row = r;
        run.limit = limit;
        const int period = static_cast<int>(rows[static_cast<size_t>(r)].cycleTimeMs);
        run.periodMs = period > 0 ? period : fallback;
        runs.push_back(run);
    }
    if (runs.empty())
        return;
    cyclicRunning = true;
    // The device's stall recovery count at start; pollDeviceRuns treats any change from this value
    // as a device restart.
    stallRecoveryBaseline = hub ? static_cast<int>(hub->stallRecoveryCount(nullptr)) : 0;
    for (const CyclicRun& run : runs)
        setSentCell(run.row, 0);
    pcRunsFrom = startedAt;
    for (int i = 0; i < static_cast<int>(runs.size()); ++i)
        startRun(i, runs[static_cast<size_t>(i)].periodMs);
    pcRunsFrom = {};
    startCyclicButton->setEnabled(!cyclicRunning);
    stopCyclicButton->setEnabled(cyclicRunning);
    sendOnceButton->setEnabled(true);
    emit cyclicSendingStateChanged(true);
}

// Tries the device slot first, then the PC sender thread, and only then a QTimer on the GUI
// thread; a run that already reached its limit is marked finished and not started.
void MessageSenderWidget::startRun(int runIndex, int periodMs)
{
    CyclicRun& run = runs[static_cast<size_t>(runIndex)];
    run.periodMs = periodMs;
    if (run.limit > 0 && run.sent >= run.limit) {
        run.finished = true;
        return;
    }
    if (tryDeviceTiming(run, periodMs)) {
        // The poll timer is created once and shared by every device run.
        if (devicePollTimer == nullptr) {
            devicePollTimer = new QTimer(this);
            devicePollTimer->setInterval(kPollIntervalMs);
            connect(devicePollTimer, &QTimer::timeout, this, &MessageSenderWidget::pollDeviceRuns);
        }
        if (!devicePollTimer->isActive())
            devicePollTimer->start();
        return;
    }
    // startOnPcSender fails only when the send or convert function is missing, which leaves the
    // per-run GUI timer, created once and reused on restarts.
    if (startOnPcSender(run, periodMs))
        return;
    if (run.timer == nullptr) {
        run.timer = new QTimer(this);
        // Precise: a coarse timer may fire up to 5 % of the period late, which shows on a bus.
        run.timer->setTimerType(Qt::PreciseTimer);
        connect(run.timer, &QTimer::timeout, this, [this, runIndex] { onCyclicTimer(runIndex); });
    }
    run.timer->setInterval(periodMs);
    run.timer->start();
}

// A row qualifies for a device slot only with a hub, at least one slot, a CAN (not LIN) non-FD
// frame and a period of 1 to 60000 ms.
bool MessageSenderWidget::tryDeviceTiming(CyclicRun& run, int periodMs)
{
    if (!hub || run.row < 0 || run.row >= static_cast<int>(rows.size()))
        return false;
    const int slotCount = periodicSlotCount();
    if (slotCount <= 0)
        return false;
    const Message& row = rows[static_cast<size_t>(run.row)];
    if (row.protocol() == Protocol::LIN)
        return false;
    if (periodMs < 1 || periodMs > kMaxDevicePeriodMs)
        return false;
    if (row.fd)
        return false;
    // Slots are taken per channel: the lowest slot index no other run uses on this row's channel
    // is chosen, so two channels may both use slot 0.
    int freeSlot = -1;
    for (int s = 0; s < slotCount && freeSlot < 0; ++s) {
        const bool taken = std::any_of(runs.begin(), runs.end(), [&](const CyclicRun& other) {
            return &other != &run && other.deviceSlot == s && other.deviceChannel == row.channel;
        });
        if (!taken)
            freeSlot = s;
    }
    if (freeSlot < 0)
        return false;
    Drivers::CANMessage frame(row.id(), row.channel, TransmitRows::sentBytes(row), false);
    frame.type = Drivers::FrameType::Can20A;
    frame.isExtended = row.extended();
    frame.isRemote = row.remote;
    // The device gets only what is left of the limit; with limit 10 and 4 already sent it gets 6,
    // and 0 is passed when there is no limit.
    const int remaining = run.limit > 0 ? run.limit - run.sent : 0;
    if (!hub->setPeriodic(static_cast<uint8_t>(freeSlot), frame, static_cast<uint32_t>(periodMs) * 1000u,
                          static_cast<uint32_t>(remaining)))
        return false;
    // On hand-over the GUI timer stops, and sentAtHandOver records the count so far, because the
    // device counter counts only from this hand-over: with 4 sent before and a device count of 6,
    // sent becomes 10.
    if (run.timer)
        run.timer->stop();
    run.deviceChannel = row.channel;
    run.deviceSlot = freeSlot;
    run.sentAtHandOver = run.sent;
    run.finished = false;
    return true;
}

// A row whose Cyclic box is unchecked is skipped on each tick while its timer keeps going; a row
// without a Cyclic item counts as checked here.
void MessageSenderWidget::onCyclicTimer(int runIndex)
{
    if (!cyclicRunning || runIndex < 0 || runIndex >= static_cast<int>(runs.size()))
        return;
    const int row = runs[static_cast<size_t>(runIndex)].row;
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return;
    if (messageTableWidget->item(row, kColCyclic) != nullptr && !isRowChecked(row))
        return;
    emitSend(rows[static_cast<size_t>(row)]);
    // emitSend can end cyclic sending, which clears runs, so the run is looked up again only after
    // this check.
    if (!cyclicRunning)
        return;
    CyclicRun& run = runs[static_cast<size_t>(runIndex)];
    ++run.sent;
    setSentCell(run.row, run.sent);
    if (run.limit > 0 && run.sent >= run.limit) {
        run.timer->stop();
        finishIfAllDone();
    }
}

// A changed stall recovery count means the device restarted and its slots are gone: each device
// run folds in its last readable counter, gives up its slot and is started again, on the device or
// the PC.
void MessageSenderWidget::pollDeviceRuns()
{
    if (!cyclicRunning || !hub)
        return;
    const int stalls = static_cast<int>(hub->stallRecoveryCount(nullptr));
    if (stalls != stallRecoveryBaseline) {
        stallRecoveryBaseline = stalls;
        for (int i = 0; i < static_cast<int>(runs.size()); ++i) {
            CyclicRun& run = runs[static_cast<size_t>(i)];
            if (run.deviceSlot < 0 || run.finished)
                continue;
            uint32_t count = 0;
            if (hub->periodicStats(run.deviceChannel, static_cast<uint8_t>(run.deviceSlot), &count))
                run.sent = std::max(run.sent, run.sentAtHandOver + static_cast<int>(count));
            run.sentAtHandOver = run.sent;
            run.deviceSlot = -1;
            startRun(i, run.periodMs);
        }
        return;
    }
    // Normal pass, round robin from pollCursor: runs without a device slot are visited but cost no
    // read; with 20 device runs and the cursor at 0, runs 0 to 7 are read and the cursor moves to
    // 8.
    const int n = static_cast<int>(runs.size());
    int visited = 0;
    int reads = 0;
    bool finishedOne = false;
    while (visited < n && reads < kPollReadsPerPass) {
        CyclicRun& run = runs[static_cast<size_t>((pollCursor + visited) % n)];
        ++visited;
        if (run.deviceSlot < 0 || run.finished)
            continue;
        ++reads;
        uint32_t count = 0;
        if (!hub->periodicStats(run.deviceChannel, static_cast<uint8_t>(run.deviceSlot), &count))
            continue;
        run.sent = std::max(run.sent, run.sentAtHandOver + static_cast<int>(count));
        setSentCell(run.row, run.sent);
        if (run.limit > 0 && run.sent >= run.limit) {
            run.finished = true;
            finishedOne = true;
        }
    }
    pollCursor = n > 0 ? (pollCursor + visited) % n : 0;
    if (finishedOne)
        finishIfAllDone();
}

// The PC sender thread is created on first use and shares m_send; each run enters it with its
// period, limit and count so far, so a restarted run does not send its limit over again.
bool MessageSenderWidget::startOnPcSender(CyclicRun& run, int periodMs)
{
    if (!m_send || !m_convert)
        return false;
    if (!pcSender)
        pcSender = std::make_unique<CyclicPcSender>(m_send);
    // Inside startCyclic this is the shared start point; on a later restart the run starts from
    // now.
    const auto from = pcRunsFrom == std::chrono::steady_clock::time_point{} ? std::chrono::steady_clock::now()
                                                                              : pcRunsFrom;
    run.pcEntry = pcSender->add(periodMs, run.limit, run.sent, from);
    updatePcFrame(run);
    if (pcRefreshTimer == nullptr) {
        pcRefreshTimer = new QTimer(this);
        pcRefreshTimer->setInterval(kPcRefreshMs);
        connect(pcRefreshTimer, &QTimer::timeout, this, &MessageSenderWidget::refreshPcRuns);
    }
    if (!pcRefreshTimer->isActive())
        pcRefreshTimer->start();
    return true;
}

// The sender thread sends the row as it is now: every change of the row or its check box hands it
// a new frame.
void MessageSenderWidget::updatePcFrame(const CyclicRun& run)
{
    // When the row is unchecked (an absent Cyclic item counts as checked) or fails
    // TransmitRows::withinLimits, the thread is handed a null frame with the flag false instead of
    // the row's frame.
    if (run.pcEntry < 0 || !pcSender || run.row < 0 || run.row >= static_cast<int>(rows.size()))
        return;
    const Message& row = rows[static_cast<size_t>(run.row)];
    const bool enabled = (messageTableWidget->item(run.row, kColCyclic) == nullptr || isRowChecked(run.row))
                         && TransmitRows::withinLimits(row);
    pcSender->setFrame(run.pcEntry, enabled ? m_convert(row) : nullptr, enabled);
}

// Copies the thread's counts into the Sent cells every 100 ms; counts only grow because of
// std::max.
void MessageSenderWidget::refreshPcRuns()
{
    if (!cyclicRunning || !pcSender)
        return;
    bool finishedOne = false;
    bool refused = false;
    for (CyclicRun& run : runs) {
        if (run.pcEntry < 0)
            continue;
        const int count = pcSender->sent(run.pcEntry);
        if (count != run.sent) {
            run.sent = std::max(run.sent, count);
            setSentCell(run.row, run.sent);
        }
        refused = refused || pcSender->refused(run.pcEntry);
        if (!run.finished && pcSender->finished(run.pcEntry)) {
            run.finished = true;
            finishedOne = true;
        }
    }
    // A refused send means the window has nowhere to send: as with a failed send, sending ends.
    if (refused) {
        stopCyclic();
        setCyclicStatus(tr("Stopped"), QString());
        return;
    }
    if (finishedOne)
        finishIfAllDone();
}

// A run with a GUI timer is going while that timer is active; device and PC runs have no timer, so
// their finished flag decides.
void MessageSenderWidget::finishIfAllDone()
{
    for (const CyclicRun& run : runs) {
        const bool going = run.timer ? run.timer->isActive() : !run.finished;
        if (going)
            return;
    }
    stopCyclic();
    setCyclicStatus(tr("Stopped"), QString());
}

// The counter grows on every call, also when nothing is running.
void MessageSenderWidget::stopCyclic()
{
    ++m_stopCyclicCount;
    if (!cyclicRunning)
        return;
    // The poll timers stop first so no poll touches runs while they are released and cleared.
    if (devicePollTimer)
        devicePollTimer->stop();
    if (pcRefreshTimer)
        pcRefreshTimer->stop();
    cyclicRunning = false;
    for (CyclicRun& run : runs) {
        releaseRun(run);
        // deleteLater, not delete: stopCyclic can run inside a timer's own timeout (onCyclicTimer,
        // finishIfAllDone), and deleting the emitting timer there would destroy the sender of the
        // running slot.
        if (run.timer)
            run.timer->deleteLater();
    }
    runs.clear();
    // Joined here, so no frame leaves once sending has stopped (the window may then take its
    // transmit queue away).
    pcSender.reset();
    startCyclicButton->setEnabled(true);
    stopCyclicButton->setEnabled(false);
    sendOnceButton->setEnabled(true);
    emit cyclicSendingStateChanged(false);
}

// Collects the last count from the PC thread or from clearing the device slot before letting go of
// either; sentAtHandOver is then set to the full count so a later hand-over counts on from here.
void MessageSenderWidget::releaseRun(CyclicRun& run)
{
    if (run.timer)
        run.timer->stop();
    if (run.pcEntry >= 0 && pcSender) {
        run.sent = std::max(run.sent, pcSender->sent(run.pcEntry));
        pcSender->remove(run.pcEntry);
        setSentCell(run.row, run.sent);
        run.pcEntry = -1;
    }
    if (run.deviceSlot >= 0) {
        uint32_t finalCount = 0;
        if (hub && hub->clearPeriodic(run.deviceChannel, static_cast<uint8_t>(run.deviceSlot), &finalCount)) {
            run.sent = std::max(run.sent, run.sentAtHandOver + static_cast<int>(finalCount));
            setSentCell(run.row, run.sent);
        }
        run.deviceSlot = -1;
    }
    run.sentAtHandOver = run.sent;
}

// PC runs only take the new frame. A checked box starts a run only when it is idle (no slot, no
// timer, not finished), and an unchecked box frees a device slot; a GUI-timed run keeps its timer
// and skips unchecked ticks.
void MessageSenderWidget::onRunRowEdited(int row, int column)
{
    auto it = std::find_if(runs.begin(), runs.end(), [row](const CyclicRun& r) { return r.row == row; });
    if (it == runs.end())
        return;
    const int index = static_cast<int>(it - runs.begin());
    CyclicRun& run = *it;
    if (run.pcEntry >= 0) {
        updatePcFrame(run);
        return;
    }
    if (column == kColCyclic) {
        if (isRowChecked(row)) {
            if (run.deviceSlot < 0 && run.timer == nullptr && !run.finished)
                startRun(index, run.periodMs);
        } else if (run.deviceSlot >= 0) {
            releaseRun(run);
        }
        return;
    }
    if (run.deviceSlot < 0)
        return;
    const Message& message = rows[static_cast<size_t>(row)];
    // Length or data edits are first tried in place on the device slot; if that fails, or another
    // column changed, the run is released and started again, which may move it between device and
    // PC.
    if ((column == kColLength || column == kColData)
        && hub->updatePeriodic(run.deviceChannel, static_cast<uint8_t>(run.deviceSlot),
                              TransmitRows::sentBytes(message)))
        return;
    // A period edit restarts with the row's new period, for example 50 ms after editing Period to
    // 50; a 0 cycle time keeps the old period.
    int period = run.periodMs;
    if (column == kColPeriod && message.cycleTimeMs != 0)
        period = static_cast<int>(message.cycleTimeMs);
    releaseRun(run);
    startRun(index, period);
}

// Data from the signal editor is taken only at the row's current byte count; the cell text is
// written with itemChanged suppressed so the edit does not come back as a table edit.
void MessageSenderWidget::onSignalEditorDataEdited(const std::vector<uint8_t>& data)
{
    if (editorRow < 0 || editorRow >= static_cast<int>(rows.size()))
        return;
    Message& row = rows[static_cast<size_t>(editorRow)];
    if (data.size() != row.data().size())
        return;
    row.setData(data);
    if (QTableWidgetItem* cell = messageTableWidget->item(editorRow, kColData)) {
        suppressItemChanged = true;
        cell->setText(TransmitRows::formatDataBytes(data));
        suppressItemChanged = false;
    }
    if (cyclicRunning) {
        auto it = std::find_if(runs.begin(), runs.end(), [this](const CyclicRun& r) { return r.row == editorRow; });
        if (it != runs.end())
            updatePcFrame(*it);
        // A device-timed run whose slot refuses the new bytes is released and restarted, as in
        // onRunRowEdited.
        if (it != runs.end() && it->deviceSlot >= 0
            && !hub->updatePeriodic(it->deviceChannel, static_cast<uint8_t>(it->deviceSlot), row.data())) {
            const int index = static_cast<int>(it - runs.begin());
            releaseRun(*it);
            startRun(index, it->periodMs);
        }
    }
    emit messagesChanged();
}

} // namespace GUI::Widgets
