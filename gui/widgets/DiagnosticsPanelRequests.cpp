// The Diagnostics page's request runner: one request at a time on a worker thread, the waiting
// line, the result texts every action shows, and the request history with its detail view,
// clipboard copy and CSV export.

#include "gui/widgets/DiagnosticsPanel.h"

#include "core/diagnostics/SeedKeyDll.h"
#include "core/diagnostics/UdsTexts.h"
#include "gui/dialogs/MessageDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>

#include <chrono>

namespace GUI::Widgets {

using Core::Diagnostics::bytesToHex;
using Drivers::DiagResult;
using Drivers::DiagStatus;

namespace {

// Runs each UDS request off the GUI thread and turns its outcome into what the page shows.
// runRequest checks the form's addressing, marks the page busy and starts a worker that configures
// the back-end when m_needsConfigure is set and then sends the request. finishRequest receives the
// outcome on the GUI thread, clears the busy state, records a history row and hands the result to
// the caller's callback. m_busy, m_waitTicker and lblStatus are shared: the status line shows the
// running wait time until finishRequest stops the ticker. The static text builders feed the
// history table, its CSV and clipboard exports, and the service pages' result labels.
QString trPanel(const char* text, int n = -1)
{
    return QCoreApplication::translate("GUI::Widgets::DiagnosticsPanel", text, nullptr, n);
}

// Time of day to the millisecond, for example 14:03:07.125; the CSV export uses its own format
// that adds the date.
QString timeText(const QDateTime& time)
{
    return time.toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString addressingText(bool functional)
{
    return functional ? trPanel("Functional") : trPanel("Physical");
}

// Zero-padded to at least two upper-case digits: 0x7 gives "07", and 0x1A3 gives "1A3".
QString hexByte(uint32_t value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

// Positive answers get the OK colour, and negative, not-connected and error results get red. Every
// other status, such as a timeout or an unsupported request, falls to the warning colour.
QString resultColour(DiagStatus status)
{
    switch (status) {
    case DiagStatus::Positive: return QString::fromLatin1(DiagnosticsPanel::kColourOk);
    case DiagStatus::Negative:
    case DiagStatus::NotConnected:
    case DiagStatus::Error: return QString::fromLatin1(DiagnosticsPanel::kColourError);
    default: return QString::fromLatin1(DiagnosticsPanel::kColourWarning);
    }
}

} // namespace

// Joining first lets a running request end before any member goes; the queued result it posts then
// meets a destroyed page and is dropped. The child widgets are still alive here because QWidget
// deletes its children only after this body runs, so the tick box can still be read to switch
// keep-alive off on the back-end.
DiagnosticsPanel::~DiagnosticsPanel()
{
    if (m_worker.joinable())
        m_worker.join();
    if (m_backend && chkTesterPresent->isChecked())
        m_backend->setTesterPresent(0);
}

// Title and body are HTML-escaped but the colour is not. An empty body gives the bold title alone.
QString DiagnosticsPanel::htmlBlock(const QString& title, const QString& colour, const QString& body)
{
    QString html = QStringLiteral("<b style=\"color:%1\">%2</b>").arg(colour, title.toHtmlEscaped());
    if (!body.isEmpty())
        html += QLatin1Char(' ') + body.toHtmlEscaped();
    return html;
}

// A negative elapsedMs leaves the time out; the result labels pass -1 for this. A positive result
// with no response bytes means the request carried the suppress-positive-response bit.
QString DiagnosticsPanel::resultSummaryHtml(const DiagResult& result, int64_t elapsedMs)
{
    const QString time = elapsedMs < 0 ? QString() : trPanel(" (%1 ms)").arg(elapsedMs);
    const QString ok = QString::fromLatin1(kColourOk);
    const QString warning = QString::fromLatin1(kColourWarning);
    const QString error = QString::fromLatin1(kColourError);
    switch (result.status) {
    case DiagStatus::Positive:
        if (result.response.empty())
            return htmlBlock(trPanel("Done"), ok, trPanel("The ECU was asked not to send a positive response.") + time);
        return htmlBlock(trPanel("Positive response"), ok,
                         trPanel("%n byte(s)", int(result.response.size())) + time);
    case DiagStatus::Negative: {
        QString html = htmlBlock(trPanel("Negative response · NRC 0x%1 %2")
                                     .arg(hexByte(result.nrc), Core::Diagnostics::nrcName(result.nrc)),
                                 error, QString());
        // The hint goes on its own line, and only when UdsTexts has one for that code.
        const QString hint = Core::Diagnostics::nrcHint(result.nrc);
        if (!hint.isEmpty())
            html += QStringLiteral("<br>") + hint.toHtmlEscaped();
        return html;
    }
    case DiagStatus::Timeout:
        return htmlBlock(trPanel("No response"), warning,
                         trPanel("The ECU did not respond. Check that the bitrate matches the bus, the request / "
                                 "response IDs are correct, the ECU is powered, and the termination and wiring are "
                                 "in place."));
    case DiagStatus::Busy:
        return htmlBlock(trPanel("Device busy"), warning, trPanel("The previous request has not finished. Try again."));
    case DiagStatus::Mismatch:
        return htmlBlock(trPanel("Response does not match"), warning,
                         trPanel("The response was not for this request (possibly a late reply to an earlier "
                                 "request) and was ignored. Send the request again."));
    case DiagStatus::NotConnected:
        return htmlBlock(trPanel("Not connected"), error,
                         trPanel("Connect the device and open the CAN channel in Hardware."));
    case DiagStatus::NotSupported:
        return htmlBlock(trPanel("Not supported"), error,
                         trPanel("The device firmware does not support this. Update the firmware."));
    case DiagStatus::InvalidRequest: return htmlBlock(trPanel("Invalid request"), error, QString());
    default: return htmlBlock(trPanel("Error"), error, QString::fromStdString(result.errorText));
    }
}

// InvalidRequest and any other unlisted status read as Error.
QString DiagnosticsPanel::statusName(const DiagResult& result)
{
    switch (result.status) {
    case DiagStatus::Positive:
        return result.response.empty() ? trPanel("No response needed") : trPanel("Positive");
    case DiagStatus::Negative: return trPanel("Negative");
    case DiagStatus::Timeout: return trPanel("Timeout");
    case DiagStatus::Busy: return trPanel("Busy");
    case DiagStatus::Mismatch: return trPanel("Mismatch");
    case DiagStatus::NotConnected: return trPanel("Not connected");
    case DiagStatus::NotSupported: return trPanel("Not supported");
    default: return trPanel("Error");
    }
}

// Gives the NRC name for a negative answer, the requested service's name for a positive one, and
// nothing for any other status or an empty request.
QString DiagnosticsPanel::resultDetail(const Bytes& request, const DiagResult& result)
{
    if (result.status == DiagStatus::Negative)
        return Core::Diagnostics::nrcName(result.nrc);
    if (result.status != DiagStatus::Positive)
        return QString();
    if (result.response.empty())
        return trPanel("Positive response suppressed");
    return request.empty() ? QString() : Core::Diagnostics::udsServiceName(request.front());
}

// An optional 0x prefix is stripped. Empty or non-hex text fails and leaves value untouched, as
// does a number too large for toUInt.
bool DiagnosticsPanel::parseHexValue(const QString& text, uint32_t& value)
{
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    bool ok = false;
    const uint parsed = digits.toUInt(&ok, 16);
    if (!ok)
        return false;
    value = parsed;
    return true;
}

QString DiagnosticsPanel::csvField(const QString& text)
{
    // Text is quoted only when it holds a comma, a quote or a newline, and inner quotes are
    // doubled, so a"b becomes "a""b".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Only the result column goes through csvField; the time, addressing and hex columns are written
// as they are.
QString DiagnosticsPanel::historyCsv(const QVector<HistoryEntry>& history)
{
    QString text = QStringList{trPanel("Time"), trPanel("Addressing"), trPanel("Request"), trPanel("Response"),
                               trPanel("Result"), trPanel("Time taken (ms)")}
                       .join(QLatin1Char(','))
                   + QLatin1Char('\n');
    for (const HistoryEntry& entry : history) {
        const QString result = statusName(entry.result) + QLatin1Char(' ') + resultDetail(entry.request, entry.result);
        text += QStringList{entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                            addressingText(entry.functional), bytesToHex(entry.request),
                            bytesToHex(entry.result.response), csvField(result), QString::number(entry.elapsedMs)}
                    .join(QLatin1Char(','))
                + QLatin1Char('\n');
    }
    return text;
}

QString DiagnosticsPanel::historyClipboardText(const QVector<HistoryEntry>& history)
{
    QString text;
    // The first arg call fills %1 to %5 with strings, so the second arg call puts the elapsed time
    // into %6.
    for (const HistoryEntry& entry : history)
        text += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6 ms\n")
                    .arg(timeText(entry.time), addressingText(entry.functional), bytesToHex(entry.request),
                         bytesToHex(entry.result.response),
                         statusName(entry.result) + QLatin1Char(' ') + resultDetail(entry.request, entry.result))
                    .arg(entry.elapsedMs);
    return text;
}

void DiagnosticsPanel::runRequest(const Bytes& request, bool functional, ResultCallback callback)
{
    // Returns without a message when there is no back-end or a request is running;
    // updateActionState disables the action buttons in both cases.
    if (!m_backend || m_busy)
        return;
    Core::Models::EcuPreset addressing;
    QString error;
    if (!validateAddressing(addressing, error)) {
        showError(error);
        return;
    }
    // A functional request needs a non-zero functional ID, and validateAddressing leaves that ID
    // at 0 when the field is empty.
    if (functional && addressing.functionalId == 0) {
        showError(tr("Enter a functional ID to use functional addressing."));
        return;
    }
    // A worker that has posted its result may still be joinable. Joining here lets m_worker take
    // the new thread, because assigning to a joinable std::thread would terminate the program.
    if (m_worker.joinable())
        m_worker.join();

    // The flag is cleared before the worker runs so the next request skips configure.
    // finishRequest sets it again if configure failed.
    const bool configureFirst = m_needsConfigure;
    m_needsConfigure = false;
    // The worker keeps its own reference, so a back-end swapped out by setBackend stays alive
    // until this request ends.
    std::shared_ptr<Drivers::DiagBackend> backend = m_backend;
    m_busy = true;
    updateActionState();

    // refreshWaitLine fills %1 with the seconds on each tick of m_waitTicker; here it starts at
    // 0.0.
    m_waitText = tr("Waiting for the ECU response… %1 s");
    m_elapsed.start();
    m_waitTicker.start();
    showStatus(m_waitText.arg(0.0, 0, 'f', 1), QString());

    QPointer<DiagnosticsPanel> page(this);
    m_worker = std::thread([page, backend, addressing, configureFirst, request, functional,
                            callback = std::move(callback)]() {
        // The measured time covers configure as well as the request.
        const auto start = std::chrono::steady_clock::now();
        DiagResult result;
        bool configureFailed = false;
        if (configureFirst) {
            result = backend->configure(addressing);
            // When configure fails, its result is passed on as the outcome and the request is not
            // sent.
            configureFailed = result.status != DiagStatus::Positive;
        }
        if (!configureFailed)
            result = backend->request(request, functional);
        const int64_t elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // The page's destructor joins this thread before its QObject part goes, so the page is
        // alive here; a call posted to a page destroyed afterwards is dropped with its events.
        DiagnosticsPanel* context = page.data();
        if (!context)
            return;
        // The lambda runs on the page's thread, where the QPointer is checked again in case the
        // page went between posting and delivery.
        QMetaObject::invokeMethod(
            context,
            [page, request, functional, result, elapsed, configureFailed, callback]() {
                if (page)
                    page->finishRequest(request, functional, result, elapsed, configureFailed, callback);
            },
            Qt::QueuedConnection);
    });
}

void DiagnosticsPanel::finishRequest(const Bytes& request, bool functional, const DiagResult& result,
                                     int64_t elapsedMs, bool configureFailed, const ResultCallback& callback)
{
    // The ticker stops before updateActionState is called, so that call sees no wait in progress
    // and clears the waiting line.
    m_waitTicker.stop();
    m_busy = false;
    updateActionState();
    // A failed configure is not recorded in the history and the callback is not called. The next
    // request tries configure again.
    if (configureFailed) {
        m_needsConfigure = true;
        showError(result.status == DiagStatus::NotSupported
                      ? tr("The device firmware does not support custom transport parameters. Update the device "
                           "firmware, or restore the defaults in Transport.")
                      : tr("The addressing could not be applied to the device."));
        return;
    }
    addHistoryEntry({QDateTime::currentDateTime(), functional, request, result, elapsedMs});
    showStatus(QString(), QString());
    // Only failures that carry no service-specific meaning go to the shared status line. Positive,
    // negative, not-supported and invalid results are left to each callback's own label.
    switch (result.status) {
    case DiagStatus::Timeout:
    case DiagStatus::Busy:
    case DiagStatus::Mismatch:
    case DiagStatus::NotConnected:
    case DiagStatus::Error: lblStatus->setText(resultSummaryHtml(result, elapsedMs)); break;
    default: break;
    }
    // The callback runs last, after the busy state is cleared, so it may start another request or
    // overwrite the status line.
    if (callback)
        callback(request, result);
}

void DiagnosticsPanel::refreshWaitLine()
{
    // For example, 1530 ms elapsed shows as 1.5 s.
    showStatus(m_waitText.arg(double(m_elapsed.elapsed()) / 1000.0, 0, 'f', 1), QString());
}

void DiagnosticsPanel::showStatus(const QString& text, const QString& colour)
{
    // An empty colour gives plain escaped text with no span around it.
    if (colour.isEmpty())
        lblStatus->setText(text.toHtmlEscaped());
    else
        lblStatus->setText(QStringLiteral("<span style=\"color:%1\">%2</span>").arg(colour, text.toHtmlEscaped()));
}

Core::Models::EcuPreset DiagnosticsPanel::formAddressing() const
{
    // Starts from the current preset so that settings the form does not show are kept. The name is
    // dropped because the edited addressing may not match any saved preset.
    Core::Models::EcuPreset preset = m_config.current();
    preset.name.clear();
    if (cmbChannel->currentIndex() >= 0)
        preset.channel = cmbChannel->currentData().toInt();
    // Text that does not parse keeps the preset's value; validateAddressing rejects such input
    // before any request uses it.
    uint32_t value = 0;
    if (parseHexValue(edtRequestId->text(), value))
        preset.requestId = value;
    if (parseHexValue(edtResponseId->text(), value))
        preset.responseId = value;
    preset.functionalId = 0;
    if (!edtFunctionalId->text().trimmed().isEmpty() && parseHexValue(edtFunctionalId->text(), value))
        preset.functionalId = value;
    // Index 1 of the ID type combo selects 29-bit identifiers.
    preset.extendedId = cmbIdType->currentIndex() == 1;
    preset.p2TimeoutMs = spnP2->value();
    preset.txPadding = chkPadding->isChecked();
    if (parseHexValue(edtPadByte->text(), value) && value <= 0xFF)
        preset.padByte = uint8_t(value);
    preset.fcBlockSize = uint8_t(spnBlockSize->value());
    preset.fcStMin = uint8_t(spnStMin->value());
    preset.nBsMs = uint16_t(spnNBs->value());
    preset.nCrMs = uint16_t(spnNCr->value());
    return preset;
}

bool DiagnosticsPanel::validateAddressing(Core::Models::EcuPreset& preset, QString& error) const
{
    // Standard identifiers have 11 bits (up to 0x7FF) and extended ones have 29 bits, so with
    // standard IDs selected the value 800 fails.
    const uint32_t limit = cmbIdType->currentIndex() == 1 ? 0x1FFFFFFF : 0x7FF;
    uint32_t requestId = 0;
    uint32_t responseId = 0;
    uint32_t functionalId = 0;
    uint32_t padByte = 0;
    if (!parseHexValue(edtRequestId->text(), requestId) || requestId > limit) {
        error = tr("The request ID is not a valid CAN ID.");
        return false;
    }
    if (!parseHexValue(edtResponseId->text(), responseId) || responseId > limit) {
        error = tr("The response ID is not a valid CAN ID.");
        return false;
    }
    if (!edtFunctionalId->text().trimmed().isEmpty()
        && (!parseHexValue(edtFunctionalId->text(), functionalId) || functionalId > limit)) {
        error = tr("The functional ID is not a valid CAN ID.");
        return false;
    }
    if (!parseHexValue(edtPadByte->text(), padByte) || padByte > 0xFF) {
        error = tr("The padding byte must be a hex value from 00 to FF.");
        return false;
    }
    // The validated values replace the ones formAddressing read, because formAddressing keeps a
    // preset's value when a field fails to parse.
    preset = formAddressing();
    preset.requestId = requestId;
    preset.responseId = responseId;
    preset.functionalId = functionalId;
    preset.padByte = uint8_t(padByte);
    return true;
}

void DiagnosticsPanel::updateActionState()
{
    // The action buttons need a back-end and no running request, while the channel can be changed
    // without a back-end.
    const bool enabled = m_backend && !m_busy;
    for (QWidget* w : std::initializer_list<QWidget*>{btnRead, btnWrite, btnReadDtc, btnClearDtc, btnRequestSeed,
                                                       btnSendKey, btnRoutine, btnReset, btnSendRaw, btnSessionDefault,
                                                       btnSessionProgramming, btnSessionExtended, didPresetBox,
                                                       chkTesterPresent})
        w->setEnabled(enabled);
    cmbChannel->setEnabled(!m_busy);
    // With a back-end, the status line is cleared only when nothing is waiting, so a running
    // request keeps its wait line.
    if (m_backend) {
        if (!m_busy && !m_waitTicker.isActive())
            showStatus(QString(), QString());
    } else {
        showStatus(m_unavailableHint.isEmpty() ? tr("Connect a MZR-NVB (or the simulated CAN device) in Hardware and "
                                                    "open a CAN channel to use diagnostics.")
                                               : m_unavailableHint,
                   QString());
    }
}

void DiagnosticsPanel::addHistoryEntry(const HistoryEntry& entry)
{
    // The entry's index in m_history equals its table row, and showHistoryDetail relies on that.
    m_history.append(entry);
    const int row = tblHistory->rowCount();
    tblHistory->insertRow(row);
    const QFont mono = txtDetail->font();
    const auto cell = [&](int column, const QString& text, bool monospace) {
        auto* item = new QTableWidgetItem(text);
        if (monospace)
            item->setFont(mono);
        tblHistory->setItem(row, column, item);
        return item;
    };
    cell(0, timeText(entry.time), true);
    cell(1, addressingText(entry.functional), false);
    cell(2, bytesToHex(entry.request, 8), true);
    QTableWidgetItem* response = cell(
        3, entry.result.response.empty() ? QStringLiteral("—") : bytesToHex(entry.result.response, 8), true);
    QTableWidgetItem* result =
        cell(4, statusName(entry.result) + QStringLiteral("  ") + resultDetail(entry.request, entry.result), false);
    const QColor colour(resultColour(entry.result.status));
    result->setForeground(colour);
    result->setToolTip(result->text());
    // Only a negative result also gets the result colour on its response cell.
    if (entry.result.status == DiagStatus::Negative)
        response->setForeground(colour);
    QTableWidgetItem* taken = cell(5, tr("%1 ms").arg(entry.elapsedMs), false);
    taken->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Selects and scrolls to the new row so the latest request is in view.
    tblHistory->setCurrentCell(row, 0);
    tblHistory->scrollToBottom();
    lblHistoryCount->setText(tr("%n record(s)", nullptr, tblHistory->rowCount()));
}

void DiagnosticsPanel::showHistoryDetail(int row)
{
    // A row outside the history, such as -1 when no row is selected, clears the detail view.
    if (row < 0 || row >= m_history.size()) {
        lblDetailTitle->clear();
        txtDetail->clear();
        lblDetailExplain->clear();
        return;
    }
    const HistoryEntry& entry = m_history.at(row);
    lblDetailTitle->setText(tr("%1 · %2 addressing · %3 ms")
                                .arg(timeText(entry.time), entry.functional ? tr("functional") : tr("physical"))
                                .arg(entry.elapsedMs));
    txtDetail->setPlainText(tr("Request:  %1\nResponse: %2")
                                .arg(bytesToHex(entry.request), entry.result.response.empty()
                                                                    ? tr("(none)")
                                                                    : bytesToHex(entry.result.response)));
    // The time is left out here because the title above already shows it.
    lblDetailExplain->setText(resultSummaryHtml(entry.result, -1));
}

void DiagnosticsPanel::copyHistory()
{
    QApplication::clipboard()->setText(historyClipboardText(m_history));
}

void DiagnosticsPanel::exportCsv(const QString& title, const QString& fileName, const QString& text)
{
    // setSaveFileChooser can replace this chooser; it returns an empty path when cancelled.
    const QString path = m_chooseSaveFile(
        this, title, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/') + fileName,
        tr("CSV files (*.csv)"));
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    // The UTF-8 byte-order mark lets spreadsheet programs read the text as UTF-8. Text mode writes
    // newlines in the platform's form.
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    // QSaveFile writes to a temporary file and replaces the target only on commit. A failed open,
    // short write or commit therefore leaves any existing file as it was, and the write is skipped
    // when open fails.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Text) && file.write(bytes) == bytes.size()
                         && file.commit();
    if (!written) {
        file.cancelWriting();
        Dialogs::MessageDialog::warning(this, title, tr("Cannot write the file."));
    }
}

void DiagnosticsPanel::exportHistory()
{
    exportCsv(tr("Export request history"), QStringLiteral("diagnostics.csv"), historyCsv(m_history));
}

void DiagnosticsPanel::clearHistory()
{
    // The history list and the table are cleared together so row indexes stay matched.
    m_history.clear();
    tblHistory->setRowCount(0);
    lblDetailTitle->clear();
    txtDetail->clear();
    lblDetailExplain->clear();
    lblHistoryCount->clear();
}

} // namespace GUI::Widgets
