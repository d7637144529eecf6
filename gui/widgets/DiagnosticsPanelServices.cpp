// The Diagnostics page's services: sessions and keep-alive, reading and writing data
// identifiers, trouble codes, security access, routines, ECU reset and custom requests. Each
// sends one request through runRequest and shows its answer in its own result label.

#include "gui/widgets/DiagnosticsPanel.h"

#include "core/diagnostics/DidPresets.h"
#include "core/diagnostics/SeedKeyDll.h"
#include "core/diagnostics/UdsTexts.h"
#include "gui/dialogs/MessageDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

namespace GUI::Widgets {

using Core::Diagnostics::bytesToHex;
using Core::Diagnostics::parseHexBytes;
using Drivers::DiagResult;
using Drivers::DiagStatus;

namespace {

// Turns each UDS service on the page into request bytes and sends them through runRequest, after
// checking the form fields and showing an error when one is not valid. Each callback runs on the
// GUI thread once its request ends and writes its service's result label. Some callbacks also
// update shared state: m_session through session changes and reset, and m_dtcs through reading and
// clearing trouble codes, which exportDtcs needs. Security access takes two steps: requestSeed
// stores the level, onSeedReceived shows the seed and may have the seed-key library compute the
// key, and sendKey answers with the next level up.
QString hexUpper(uint32_t value, int width = 0)
{
    return QStringLiteral("%1").arg(value, width, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// ---- Sessions and keep-alive -------------------------------------------------------------

void DiagnosticsPanel::requestSession(uint8_t session)
{
    // Puts the session buttons back to the session in force, so a clicked button shows as checked
    // only once the ECU accepts.
    refreshSessionState();
    // 0x10 is DiagnosticSessionControl. A negative answer goes to the status line here because
    // finishRequest leaves negative results to the callback.
    runRequest({0x10, session}, false, [this, session](const Bytes&, const DiagResult& result) {
        if (result.status == DiagStatus::Positive)
            m_session = session;
        else if (result.status == DiagStatus::Negative)
            lblStatus->setText(resultSummaryHtml(result, -1));
        refreshSessionState();
    });
}

void DiagnosticsPanel::onKeepAliveToggled(bool ticked)
{
    // m_loading stops tick-box changes made while settings load from reaching the back-end.
    if (m_loading || !m_backend)
        return;
    // An interval of 0 switches keep-alive off.
    const int interval = ticked ? m_config.testerPresentMs : 0;
    if (m_needsConfigure) {
        // The back-end learns the addressing only with a request, so one goes first.
        std::weak_ptr<Drivers::DiagBackend> backend = m_backend;
        // 3E 80 is TesterPresent with the suppress bit set, so a positive result carries no
        // response bytes. The weak pointer lets the callback use the back-end only if it is still
        // the page's current one, without keeping it alive.
        runRequest({0x3E, 0x80}, false, [this, backend, interval](const Bytes&, const DiagResult&) {
            // A back-end replaced meanwhile was already switched off by setBackend.
            if (auto alive = backend.lock(); alive && alive == m_backend)
                alive->setTesterPresent(interval);
            refreshSessionState();
        });
        return;
    }
    m_backend->setTesterPresent(interval);
    refreshSessionState();
}

void DiagnosticsPanel::refreshSessionState()
{
    btnSessionDefault->setChecked(m_session == 1);
    btnSessionProgramming->setChecked(m_session == 2);
    btnSessionExtended->setChecked(m_session == 3);
    if (!m_backend) {
        lblSessionState->clear();
        return;
    }
    // Any session value other than 1 or 2 is shown as the extended session.
    QString text = m_session == 1   ? tr("Default session")
                   : m_session == 2 ? tr("Programming session")
                                    : tr("Extended session");
    if (chkTesterPresent->isChecked())
        text += tr(" · keep-alive on");
    lblSessionState->setText(
        QStringLiteral("<b style=\"color:%1\">%2</b>").arg(QLatin1String(kColourOk), text.toHtmlEscaped()));
}

// ---- Data identifiers ----------------------------------------------------------------------

void DiagnosticsPanel::onReadClicked()
{
    uint32_t did = 0;
    // At most four hex digits are accepted: F190 passes, while 1F190 is above 0xFFFF and is
    // rejected.
    if (!parseHexValue(edtDid->text(), did) || did > 0xFFFF) {
        showError(tr("Enter the DID as 4 hex digits, for example F190."));
        return;
    }
    readDid(uint16_t(did));
}

void DiagnosticsPanel::readDid(uint16_t did)
{
    // 0x22 is ReadDataByIdentifier, with the DID's high byte first: F190 gives 22 F1 90.
    runRequest({0x22, uint8_t(did >> 8), uint8_t(did & 0xFF)}, false,
               [this](const Bytes& request, const DiagResult& result) { showReadResult(request, result); });
}

void DiagnosticsPanel::showReadResult(const Bytes&, const DiagResult& result)
{
    lblReadResult->setText(resultSummaryHtml(result, -1));
    txtReadData->clear();
    // A positive answer starts with the service byte and the echoed DID, so 62 F1 90 41 42 shows
    // the data 41 42 both as text and as hex.
    if (result.status != DiagStatus::Positive || result.response.size() < 3)
        return;
    const Bytes data(result.response.begin() + 3, result.response.end());
    txtReadData->setPlainText(tr("Text: %1\nHex:  %2 (%3 bytes)")
                                  .arg(Core::Diagnostics::bytesToAscii(data), bytesToHex(data))
                                  .arg(data.size()));
}

void DiagnosticsPanel::rebuildDidPresetButtons()
{
    // Removes every old button before the new set is added; deleting a button also ends its click
    // connection.
    while (QLayoutItem* item = didPresetLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QVector<Core::Models::DidPreset> presets = Core::Diagnostics::didPresetsToShow(m_config);
    // Buttons fill a two-column grid: preset 0 goes to (0,0), preset 1 to (0,1) and preset 2 to
    // (1,0).
    for (int i = 0; i < presets.size(); ++i) {
        const uint16_t did = presets.at(i).did;
        auto* button = new QPushButton(QStringLiteral("%1 %2").arg(hexUpper(did), presets.at(i).name), didPresetBox);
        button->setObjectName(QStringLiteral("btnDid%1").arg(hexUpper(did)));
        // Two to a line: three of the longer names do not fit beside the history at the window's
        // default size.
        didPresetLayout->addWidget(button, i / 2, i % 2);
        button->show(); // the box may be on screen already
        connect(button, &QPushButton::clicked, this, [this, did] {
            edtDid->setText(hexUpper(did));
            readDid(did);
        });
    }
    // New buttons follow the box's enabled state, which updateActionState sets from the back-end
    // and busy state.
    updateActionState();
}

void DiagnosticsPanel::writeDid()
{
    uint32_t did = 0;
    if (!parseHexValue(edtWriteDid->text(), did) || did > 0xFFFF) {
        showError(tr("Enter the DID as 4 hex digits, for example F190."));
        return;
    }
    Bytes data;
    // Index 1 reads the field as hex bytes; any other index sends the text's Latin-1 bytes.
    if (cmbWriteFormat->currentIndex() == 1) {
        if (!parseHexBytes(edtWriteData->text(), data)) {
            showError(tr("The data is not valid hex."));
            return;
        }
    } else {
        const QByteArray latin1 = edtWriteData->text().toLatin1();
        data.assign(latin1.begin(), latin1.end());
    }
    if (data.empty()) {
        showError(tr("Enter the data to write."));
        return;
    }
    // 0x2E is WriteDataByIdentifier: the DID's high byte comes first, then the data, as in 2E F1
    // 90 41 42.
    Bytes request{0x2E, uint8_t(did >> 8), uint8_t(did & 0xFF)};
    request.insert(request.end(), data.begin(), data.end());
    runRequest(request, false,
               [this](const Bytes&, const DiagResult& result) { lblWriteResult->setText(resultSummaryHtml(result, -1)); });
}

// ---- Trouble codes -------------------------------------------------------------------------

QVector<DiagnosticsPanel::DtcRecord> DiagnosticsPanel::parseDtcRecords(const Bytes& response)
{
    QVector<DtcRecord> records;
    // Skips the three header bytes (service, sub-function and availability mask) and reads 4-byte
    // records, so 59 02 FF 12 34 56 08 gives code 0x123456 with status 08. A partial record at the
    // end is dropped.
    for (size_t at = 3; at + 4 <= response.size(); at += 4)
        records.append({uint32_t(response[at]) << 16 | uint32_t(response[at + 1]) << 8 | response[at + 2],
                        response[at + 3]});
    return records;
}

QString DiagnosticsPanel::dtcCsv(const QVector<DtcRecord>& records)
{
    // Each record becomes one row: the formatted code, the raw 6-digit code, the status byte and
    // its bit names, with the names passed through csvField.
    QString text = QStringList{tr("DTC"), tr("Raw"), tr("Status byte"), tr("Status")}.join(QLatin1Char(','))
                   + QLatin1Char('\n');
    for (const DtcRecord& record : records)
        text += QStringList{Core::Diagnostics::formatDtcCode(record.code), hexUpper(record.code, 6),
                            hexUpper(record.status, 2),
                            csvField(Core::Diagnostics::dtcStatusBitNames(record.status).join(QStringLiteral(" / ")))}
                    .join(QLatin1Char(','))
                + QLatin1Char('\n');
    return text;
}

void DiagnosticsPanel::readDtcs()
{
    static constexpr uint8_t kMasks[] = {0xFF, 0x08, 0x04, 0x01};
    const int index = cmbDtcMask->currentIndex();
    // A combo index outside the four masks falls back to FF.
    const uint8_t mask = index >= 0 && index < 4 ? kMasks[index] : 0xFF;
    // 0x19 0x02 asks for the trouble codes whose status matches the mask.
    runRequest({0x19, 0x02, mask}, false,
               [this](const Bytes& request, const DiagResult& result) { showDtcs(request, result); });
}

void DiagnosticsPanel::showDtcs(const Bytes&, const DiagResult& result)
{
    // The table and m_dtcs are emptied first, so a failed read leaves nothing stale to export.
    tblDtc->setRowCount(0);
    m_dtcs.clear();
    if (result.status != DiagStatus::Positive || result.response.size() < 3) {
        lblDtcSummary->setText(resultSummaryHtml(result, -1));
        return;
    }
    m_dtcs = parseDtcRecords(result.response);
    lblDtcSummary->setText(
        tr("%n DTC(s) · status availability mask %1", nullptr, m_dtcs.size()).arg(hexUpper(result.response[2], 2)));
    for (const DtcRecord& record : m_dtcs) {
        const int row = tblDtc->rowCount();
        tblDtc->insertRow(row);
        tblDtc->setItem(row, 0, new QTableWidgetItem(Core::Diagnostics::formatDtcCode(record.code)));
        const Bytes code{uint8_t(record.code >> 16), uint8_t(record.code >> 8), uint8_t(record.code)};
        tblDtc->setItem(row, 1,
                        new QTableWidgetItem(QStringLiteral("%1 · %2").arg(bytesToHex(code), hexUpper(record.status, 2))));
        const QStringList names = Core::Diagnostics::dtcStatusBitNames(record.status);
        auto* status = new QTableWidgetItem(names.join(QStringLiteral(" · ")));
        status->setToolTip(names.join(QLatin1Char('\n')));
        tblDtc->setItem(row, 2, status);
    }
}

void DiagnosticsPanel::clearDtcs()
{
    if (!Dialogs::MessageDialog::confirmDestructive(
            this, tr("Clear DTCs"), tr("Clear all trouble codes stored in the ECU? This cannot be undone."),
            tr("Clear")))
        return;
    // 0x14 with group FF FF FF asks to clear every stored code. The table is emptied only on a
    // positive answer.
    runRequest({0x14, 0xFF, 0xFF, 0xFF}, false, [this](const Bytes&, const DiagResult& result) {
        lblDtcSummary->setText(resultSummaryHtml(result, -1));
        if (result.status == DiagStatus::Positive) {
            tblDtc->setRowCount(0);
            m_dtcs.clear();
        }
    });
}

void DiagnosticsPanel::exportDtcs()
{
    if (m_dtcs.isEmpty()) {
        showStatus(tr("Read the DTCs first."), QString::fromLatin1(kColourWarning));
        return;
    }
    exportCsv(tr("Export DTCs"), QStringLiteral("dtc.csv"), dtcCsv(m_dtcs));
}

// ---- Security access -----------------------------------------------------------------------

void DiagnosticsPanel::requestSeed()
{
    uint32_t level = 0;
    // The level comes from the first two characters of the combo text, so an entry starting with
    // 03 requests level 3. Seed requests need an odd level from 01 to 7F.
    if (!parseHexValue(cmbSecLevel->currentText().left(2), level) || level < 0x01 || level > 0x7F
        || level % 2 == 0) {
        showError(tr("The security level must be an odd hex value, for example 01."));
        return;
    }
    // sendKey and the key computation use this stored level after the seed arrives.
    m_securityLevel = uint8_t(level);
    runRequest({0x27, m_securityLevel}, false,
               [this](const Bytes& request, const DiagResult& result) { onSeedReceived(request, result); });
}

void DiagnosticsPanel::onSeedReceived(const Bytes&, const DiagResult& result)
{
    edtSeed->clear();
    lblSecResult->setText(resultSummaryHtml(result, -1));
    if (result.status != DiagStatus::Positive || result.response.size() < 2)
        return;
    // The seed follows the service byte and the echoed level: 67 01 AA BB gives the seed AA BB.
    const Bytes seed(result.response.begin() + 2, result.response.end());
    edtSeed->setText(bytesToHex(seed));
    // An all-zero seed is taken to mean the level is already unlocked, and no key is computed.
    if (!seed.empty() && std::all_of(seed.begin(), seed.end(), [](uint8_t b) { return b == 0; })) {
        lblSecResult->setText(htmlBlock(tr("Already unlocked"), QString::fromLatin1(kColourOk), QString()));
        return;
    }
    // Unless the library is enabled and loaded, the user types the key and sends it.
    if (!m_config.useSeedKeyDll || !m_seedKeyDll->isLoaded())
        return;
    Bytes key;
    QString error;
    if (m_seedKeyDll->computeKey(seed, m_securityLevel, m_config.seedKeyOptions.toStdString(), &key, &error)) {
        edtKey->setText(bytesToHex(key));
        // sendKey is posted to run after this callback returns, and it reads the key back from
        // edtKey.
        QTimer::singleShot(0, this, &DiagnosticsPanel::sendKey);
    } else {
        lblSecResult->setText(htmlBlock(error, QString::fromLatin1(kColourError), QString()));
    }
}

void DiagnosticsPanel::sendKey()
{
    Bytes key;
    if (!parseHexBytes(edtKey->text(), key) || key.empty()) {
        showError(tr("Enter the key as hex bytes, for example 12 34 56 78."));
        return;
    }
    // The level is captured now so the result label names the level the key was sent for. The key
    // request uses level + 1, so level 01 sends 27 02 followed by the key.
    const uint8_t level = m_securityLevel;
    Bytes request{0x27, uint8_t(level + 1)};
    request.insert(request.end(), key.begin(), key.end());
    runRequest(request, false, [this, level](const Bytes&, const DiagResult& result) {
        if (result.status == DiagStatus::Positive)
            lblSecResult->setText(
                htmlBlock(tr("Unlocked (level %1)").arg(hexUpper(level, 2)), QString::fromLatin1(kColourOk), QString()));
        else
            lblSecResult->setText(resultSummaryHtml(result, -1));
    });
}

// ---- Routines, reset and custom requests ----------------------------------------------------

void DiagnosticsPanel::runRoutine()
{
    uint32_t routine = 0;
    if (!parseHexValue(edtRoutineId->text(), routine) || routine > 0xFFFF) {
        showError(tr("Enter the routine ID as 4 hex digits, for example FF00."));
        return;
    }
    Bytes parameters;
    if (!edtRoutineParams->text().trimmed().isEmpty() && !parseHexBytes(edtRoutineParams->text(), parameters)) {
        showError(tr("The parameters are not valid hex."));
        return;
    }
    // 0x31 is RoutineControl. The type combo's index plus one is the sub-function, followed by the
    // routine ID high byte first and then any parameters.
    Bytes request{0x31, uint8_t(cmbRoutineType->currentIndex() + 1), uint8_t(routine >> 8), uint8_t(routine & 0xFF)};
    request.insert(request.end(), parameters.begin(), parameters.end());
    runRequest(request, false, [this](const Bytes&, const DiagResult& result) {
        QString text = resultSummaryHtml(result, -1);
        // Result bytes follow the service byte, the type and the 2-byte ID, so they start at index
        // 4.
        if (result.status == DiagStatus::Positive && result.response.size() > 4)
            text += QStringLiteral("<br>")
                    + tr("Result: %1")
                          .arg(bytesToHex(Bytes(result.response.begin() + 4, result.response.end())))
                          .toHtmlEscaped();
        lblRoutineResult->setText(text);
    });
}

void DiagnosticsPanel::resetEcu()
{
    // Sub-function 1 is used unless the key reset (2) or soft reset (3) button is ticked.
    const uint8_t type = rbKeyReset->isChecked() ? 0x02 : rbSoftReset->isChecked() ? 0x03 : 0x01;
    if (!Dialogs::MessageDialog::confirmDestructive(
            this, tr("Reset ECU"), tr("Reset the ECU now? Communication with it stops briefly during the reset."),
            tr("Reset")))
        return;
    runRequest({0x11, type}, false, [this](const Bytes&, const DiagResult& result) {
        lblResetResult->setText(resultSummaryHtml(result, -1));
        if (result.status == DiagStatus::Positive) {
            // After a positive reset, the page shows the default session again.
            m_session = 1;
            refreshSessionState();
        }
    });
}

DiagnosticsPanel::Bytes DiagnosticsPanel::withSuppressBit(Bytes request)
{
    // Only requests with at least two bytes whose service has a sub-function are changed, so 10 03
    // becomes 10 83. A one-byte request is returned unchanged.
    if (request.size() >= 2 && Drivers::udsServiceHasSubFunction(request[0]))
        request[1] |= 0x80;
    return request;
}

QStringList DiagnosticsPanel::rememberRequest(QStringList list, const QString& text)
{
    // Duplicates are dropped first, so [A, B, C] with B gives [B, A, C]; the oldest items go once
    // the list is longer than kMaxRawRequests.
    list.removeAll(text);
    list.prepend(text);
    while (list.size() > kMaxRawRequests)
        list.removeLast();
    return list;
}

void DiagnosticsPanel::sendRawRequest()
{
    Bytes request;
    if (!parseHexBytes(cmbRaw->currentText(), request) || request.empty()) {
        showError(tr("Enter the request as hex bytes, for example 22 F1 90."));
        return;
    }
    if (chkSuppress->isChecked())
        request = withSuppressBit(request);
    QStringList items;
    for (int i = 0; i < cmbRaw->count(); ++i)
        items << cmbRaw->itemText(i);
    // The list stores the request as sent, in bytesToHex form and with the suppress bit if it is
    // ticked, rather than the typed text.
    items = rememberRequest(items, bytesToHex(request));
    cmbRaw->clear();
    cmbRaw->addItems(items);
    cmbRaw->setCurrentIndex(0);
    runRequest(request, chkFunctional->isChecked(),
               [this](const Bytes&, const DiagResult& result) { lblRawResult->setText(resultSummaryHtml(result, -1)); });
}

} // namespace GUI::Widgets
