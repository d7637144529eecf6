/*
 * Drives the ECU flashing page: a loaded image, a form describing the programming sequence, custom
 * request steps and the run controls. Every form edit goes through emitConfig, which reports the
 * whole configuration as JSON unless m_updating is set while code fills the form. Starting a run
 * reads and checks the form, asks for confirmation, picks a key source (a seed-key library or a
 * prompt on the GUI thread), and hands backend, settings, sequence and image to a FlashEngine
 * whose queued signals feed the log, the progress and onFinished. A failed run may leave a resume
 * point that Resume passes to the next engine.
 */
#include "gui/widgets/FlashPanel.h"

#include "core/diagnostics/SeedKeyDll.h"
#include "core/diagnostics/SeedKeyLibraryTrust.h"
#include "core/diagnostics/UdsTexts.h"
#include "gui/dialogs/InputDialog.h"
#include "gui/dialogs/MessageDialog.h"
#include "gui/util/FlagGuard.h"
#include "gui/util/FormTexts.h"
#include "gui/widgets/FlashPanelTexts.h"
#include "infrastructure/logging/LogManager.h"
#include "gui/util/TableKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace GUI::Widgets {

using Core::Diagnostics::FlashCustomStep;
using Core::Diagnostics::FlashEngine;
using Core::Diagnostics::FlashImage;
using Core::Diagnostics::FlashRunResult;
using Core::Diagnostics::FlashSequence;

namespace {

constexpr GUI::Util::FormTexts form("FlashPanel");

// Zero-padded upper-case hexadecimal: upperHex(0x1F, 4) gives "001F".
QString upperHex(uint32_t value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// Marked for translation in the FlashPanel context but stored untranslated; the index is the stage
// number kept as each combo item's data, so the order here is the stage order.
const char* const kStageTexts[] = {
    QT_TRANSLATE_NOOP("FlashPanel", "Before programming session"),
    QT_TRANSLATE_NOOP("FlashPanel", "After security access"),
    QT_TRANSLATE_NOOP("FlashPanel", "After download"),
    QT_TRANSLATE_NOOP("FlashPanel", "At the end"),
};

QString defaultChooser(bool save, QWidget* parent, const QString& caption, const QString& start, const QString& filter)
{
    return save ? QFileDialog::getSaveFileName(parent, caption, start, filter)
                : QFileDialog::getOpenFileName(parent, caption, start, filter);
}

// A key typed on the GUI thread, handed to the engine's thread that waits for it.
struct KeyAnswer {
    // Guards answered and text; ready is signalled once the GUI side has stored an answer.
    std::mutex mutex;
    std::condition_variable ready;
    bool answered = false;
    QString text;
};

} // namespace

FlashPanel::FlashPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FlashPanel"));
    // The file choosers, the confirmation and the key prompt are kept as function members, and
    // every later use calls these members rather than the dialogs directly.
    m_openFile = [](QWidget* p, const QString& c, const QString& s, const QString& f) {
        return defaultChooser(false, p, c, s, f);
    };
    m_saveFile = [](QWidget* p, const QString& c, const QString& s, const QString& f) {
        return defaultChooser(true, p, c, s, f);
    };
    m_confirm = [this](const QString& text) {
        return Dialogs::MessageDialog::question(this, tr("Start Flashing"), text,
                                                Dialogs::MessageDialog::Yes | Dialogs::MessageDialog::No,
                                                Dialogs::MessageDialog::No, Dialogs::MessageDialog::Warning)
               == Dialogs::MessageDialog::Yes;
    };
    m_keyPrompt = [this](const QString& text) {
        return Dialogs::InputDialog::getText(this, tr("Security Access"), text);
    };
    buildUi();
    // Shows a default-constructed sequence, then derives the file, addressing and button state
    // from the still empty page.
    fillForm(FlashSequence{});
    refreshFileDisplay();
    refreshAddressing();
    refreshButtons();
}

FlashPanel::~FlashPanel()
{
    // The engine's destructor cancels and joins; a key prompt still waiting gives up on cancel.
    if (m_engine)
        m_engine->cancel();
    m_engine.reset();
}

QCheckBox* FlashPanel::newCheck(const char* text)
{
    // Each check box reports the configuration on toggle; emitConfig stays silent while m_updating
    // is set.
    auto* box = texted(new QCheckBox(m_settingsArea), text);
    connect(box, &QCheckBox::toggled, this, [this] { emitConfig(); });
    return box;
}

QString FlashPanel::formText(const char* text)
{
    return form(text);
}

void FlashPanel::bindText(std::function<void()> apply)
{
    // Applied once now and replayed by retranslateUi at each language change.
    apply();
    m_formTexts.push_back(std::move(apply));
}

void FlashPanel::changeEvent(QEvent* event)
{
    // Only once buildUi has created the widgets the stored texts refer to.
    if (event->type() == QEvent::LanguageChange && btnStart != nullptr)
        retranslateUi();
    QWidget::changeEvent(event);
}

// The form's texts and what the page shows of its file, settings and back-end; a status or log
// line already written stays as it was written.
void FlashPanel::retranslateUi()
{
    for (const auto& apply : m_formTexts)
        apply();
    for (int row = 0; row < tableSteps->rowCount(); ++row) {
        // The stage combos are cell widgets created per row, not bound texts, so their items are
        // retranslated here by index.
        if (auto* combo = qobject_cast<QComboBox*>(tableSteps->cellWidget(row, 0))) {
            for (int stage = 0; stage < combo->count(); ++stage)
                combo->setItemText(stage, form(kStageTexts[stage]));
        }
    }
    refreshFileDisplay();
    refreshAddressing();
    refreshButtons();
}

QLineEdit* FlashPanel::newHexField()
{
    auto* edit = new QLineEdit(m_settingsArea);
    edit->setMaximumWidth(90);
    // Hex fields report the configuration when editing finishes, not at each key.
    connect(edit, &QLineEdit::editingFinished, this, [this] { emitConfig(); });
    return edit;
}

void FlashPanel::buildUi()
{
    auto* top = new QVBoxLayout(this);

    // File
    auto* fileBox = titled(new QGroupBox(this), "File");
    auto* fileLayout = new QVBoxLayout(fileBox);
    auto* fileRow = new QHBoxLayout;
    editFile = new QLineEdit(fileBox);
    editFile->setObjectName(QStringLiteral("flashFilePath"));
    editFile->setReadOnly(true);
    bindText([widget = editFile] { widget->setPlaceholderText(form("Intel HEX, S-record (S19 / S28 / S37) or BIN")); });
    auto* btnBrowse = texted(new QPushButton(fileBox), "Browse…");
    btnBrowse->setObjectName(QStringLiteral("flashBrowse"));
    connect(btnBrowse, &QPushButton::clicked, this, &FlashPanel::browseFile);
    labelBinStart = texted(new QLabel(fileBox), "BIN start address");
    // loadFile parses this field at every load, so it must hold the right address before a BIN
    // file is chosen.
    editBinStart = new QLineEdit(form("00000000"), fileBox);
    editBinStart->setObjectName(QStringLiteral("flashBinStart"));
    bindText([widget = editBinStart] { widget->setToolTip(form("Address of the first byte of a BIN file (hex)")); });
    editBinStart->setMaximumWidth(100);
    connect(editBinStart, &QLineEdit::editingFinished, this, [this] { emitConfig(); });
    fileRow->addWidget(editFile, 1);
    fileRow->addWidget(btnBrowse);
    fileRow->addWidget(labelBinStart);
    fileRow->addWidget(editBinStart);
    fileLayout->addLayout(fileRow);
    tableSegments = new QTableWidget(0, 3, fileBox);
    GUI::Util::letTabLeave(tableSegments);
    tableSegments->setObjectName(QStringLiteral("flashSegments"));
    bindText([this] { tableSegments->setHorizontalHeaderLabels({form("Start"), form("End"), form("Length")}); });
    tableSegments->horizontalHeader()->setStretchLastSection(true);
    tableSegments->verticalHeader()->hide();
    // The segments are only displayed; refreshFileDisplay rewrites every row from m_image.
    tableSegments->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableSegments->setMaximumHeight(110);
    fileLayout->addWidget(tableSegments);
    labelSummary = new QLabel(fileBox);
    labelSummary->setObjectName(QStringLiteral("flashSummary"));
    fileLayout->addWidget(labelSummary);
    top->addWidget(fileBox);

    // ECU
    auto* ecuBox = titled(new QGroupBox(this), "ECU");
    auto* ecuLayout = new QVBoxLayout(ecuBox);
    labelAddressing = new QLabel(ecuBox);
    labelAddressing->setObjectName(QStringLiteral("flashAddressing"));
    labelKey = new QLabel(ecuBox);
    labelKey->setObjectName(QStringLiteral("flashKey"));
    labelKey->setWordWrap(true);
    labelHint = new QLabel(ecuBox);
    labelHint->setObjectName(QStringLiteral("flashHint"));
    labelHint->setWordWrap(true);
    ecuLayout->addWidget(labelAddressing);
    ecuLayout->addWidget(labelKey);
    ecuLayout->addWidget(labelHint);
    top->addWidget(ecuBox);

    auto* splitter = new QSplitter(Qt::Horizontal, this);

    // Sequence
    auto* scroll = new QScrollArea(splitter);
    scroll->setWidgetResizable(true);
    // Parent of every setting control; refreshButtons disables it during a run so the sequence
    // cannot change under the engine.
    m_settingsArea = titled(new QGroupBox, "Sequence");
    m_settingsArea->setObjectName(QStringLiteral("flashSettings"));
    auto* settings = new QFormLayout(m_settingsArea);
    chkExtended = newCheck("Extended session (10 03)");
    settings->addRow(chkExtended);
    chkPreCheck = newCheck("Pre-programming check routine (31 01)");
    editPreCheckRid = newHexField();
    editPreCheckRid->setObjectName(QStringLiteral("flashPreCheckRid"));
    bindText([widget = editPreCheckRid] { widget->setToolTip(form("Pre-programming check routine ID")); });
    settings->addRow(chkPreCheck, editPreCheckRid);
    chkDisableDtc = newCheck("Disable DTC setting, functional (85 82)");
    settings->addRow(chkDisableDtc);
    chkDisableComm = newCheck("Disable communication, functional (28 83 01)");
    settings->addRow(chkDisableComm);
    chkSecurity = newCheck("Security access (27), level");
    chkSecurity->setObjectName(QStringLiteral("flashSecurity"));
    editSecurityLevel = newHexField();
    editSecurityLevel->setObjectName(QStringLiteral("flashSecurityLevel"));
    bindText([widget = editSecurityLevel] {
        widget->setToolTip(form("Request-seed sub-function, an odd hex value such as 01 or 11"));
    });
    settings->addRow(chkSecurity, editSecurityLevel);
    chkErase = newCheck("Erase each segment, routine (31 01)");
    editEraseRid = newHexField();
    editEraseRid->setObjectName(QStringLiteral("flashEraseRid"));
    bindText([widget = editEraseRid] {
        widget->setToolTip(form("Routine ID (hex); start address and length of the segment are appended"));
    });
    settings->addRow(chkErase, editEraseRid);
    auto* sizes = new QHBoxLayout;
    spinAddressBytes = new QSpinBox(m_settingsArea);
    spinLengthBytes = new QSpinBox(m_settingsArea);
    // Address and length field sizes are limited to 1 to 4 bytes.
    for (QSpinBox* spin : {spinAddressBytes, spinLengthBytes}) {
        spin->setRange(1, 4);
        connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, [this] { emitConfig(); });
        sizes->addWidget(spin);
    }
    settings->addRow(texted(new QLabel(m_settingsArea), "Address / length bytes"), sizes);
    editDataFormat = newHexField();
    editDataFormat->setObjectName(QStringLiteral("flashDataFormat"));
    bindText([widget = editDataFormat] {
        widget->setToolTip(form("Compression / encryption method (hex); 00 = none"));
    });
    settings->addRow(texted(new QLabel(m_settingsArea), "Data format (34)"), editDataFormat);
    spinMaxBlock = new QSpinBox(m_settingsArea);
    // 0 shows the special value text and, as its tooltip says, leaves the block length to the ECU.
    spinMaxBlock->setRange(0, 0xFFFF);
    bindText([widget = spinMaxBlock] { widget->setSpecialValueText(form("From ECU")); });
    bindText([widget = spinMaxBlock] {
        widget->setToolTip(form("Largest Transfer Data request, including service ID and block counter; 0 uses the "
                                "length the ECU reports"));
    });
    settings->addRow(texted(new QLabel(m_settingsArea), "Max block length"), spinMaxBlock);
    spinRetries = new QSpinBox(m_settingsArea);
    spinRetries->setRange(0, 10);
    settings->addRow(texted(new QLabel(m_settingsArea), "Retries per block"), spinRetries);
    for (QSpinBox* spin : {spinMaxBlock, spinRetries})
        connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, [this] { emitConfig(); });
    chkCheck = newCheck("Check routine after download (31 01)");
    editCheckRid = newHexField();
    editCheckRid->setObjectName(QStringLiteral("flashCheckRid"));
    bindText([widget = editCheckRid] { widget->setToolTip(form("Check routine ID")); });
    settings->addRow(chkCheck, editCheckRid);
    chkCheckCrc = newCheck("Append CRC32 of all data to the check routine");
    settings->addRow(chkCheckCrc);
    chkReset = newCheck("ECU reset (11 01)");
    settings->addRow(chkReset);
    chkRestoreComm = newCheck("Enable communication and DTC setting again, functional (28 80 01, 85 81)");
    settings->addRow(chkRestoreComm);

    tableSteps = new QTableWidget(0, 4, m_settingsArea);
    GUI::Util::letTabLeave(tableSteps);
    tableSteps->setObjectName(QStringLiteral("flashCustomSteps"));
    bindText([this] {
        tableSteps->setHorizontalHeaderLabels(
            {form("When"), form("Request (hex)"), form("Functional"), form("Ignore negative")});
    });
    tableSteps->horizontalHeader()->setStretchLastSection(true);
    // A request is a few bytes; its column grows with the longest one, never below its title.
    tableSteps->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tableSteps->setMinimumHeight(90);
    // Covers edits of the request text and ticks in the two check columns; rows added by code are
    // filled under m_updating so they report nothing.
    connect(tableSteps, &QTableWidget::itemChanged, this, [this] { emitConfig(); });
    settings->addRow(texted(new QLabel(m_settingsArea), "Custom steps"));
    settings->addRow(tableSteps);
    auto* stepButtons = new QHBoxLayout;
    auto* btnAdd = texted(new QPushButton(m_settingsArea), "Add");
    auto* btnRemove = texted(new QPushButton(m_settingsArea), "Remove");
    auto* btnImport = texted(new QPushButton(m_settingsArea), "Import…");
    bindText([widget = btnImport] { widget->setToolTip(form("Load a sequence saved with Export")); });
    auto* btnExport = texted(new QPushButton(m_settingsArea), "Export…");
    bindText([widget = btnExport] {
        widget->setToolTip(form("Save this sequence to a file, for example to use the same one on another PC"));
    });
    connect(btnAdd, &QPushButton::clicked, this, [this] {
        addStepRow(FlashCustomStep{});
        emitConfig();
    });
    connect(btnRemove, &QPushButton::clicked, this, [this] {
        // With no current row the table is left as it is and nothing is reported.
        const int row = tableSteps->currentRow();
        if (row >= 0) {
            tableSteps->removeRow(row);
            emitConfig();
        }
    });
    connect(btnImport, &QPushButton::clicked, this, &FlashPanel::importClicked);
    connect(btnExport, &QPushButton::clicked, this, &FlashPanel::exportClicked);
    for (QPushButton* button : {btnAdd, btnRemove, btnImport, btnExport})
        stepButtons->addWidget(button);
    settings->addRow(stepButtons);
    scroll->setWidget(m_settingsArea);

    // Run
    auto* runArea = new QWidget(splitter);
    auto* runLayout = new QVBoxLayout(runArea);
    runLayout->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout;
    btnStart = texted(new QPushButton(runArea), "Start flashing");
    btnStart->setObjectName(QStringLiteral("flashStart"));
    btnStart->setProperty("class", QStringLiteral("primary"));
    btnResume = texted(new QPushButton(runArea), "Resume");
    btnResume->setObjectName(QStringLiteral("flashResume"));
    bindText([this] { btnResume->setToolTip(tr("Continue from the block that failed, without erasing again")); });
    btnCancel = texted(new QPushButton(runArea), "Cancel");
    btnCancel->setObjectName(QStringLiteral("flashCancel"));
    connect(btnStart, &QPushButton::clicked, this, &FlashPanel::startFlashing);
    connect(btnResume, &QPushButton::clicked, this, &FlashPanel::resumeFlashing);
    connect(btnCancel, &QPushButton::clicked, this, &FlashPanel::cancelFlashing);
    buttons->addWidget(btnStart);
    buttons->addWidget(btnResume);
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    runLayout->addLayout(buttons);
    progressBar = new QProgressBar(runArea);
    progressBar->setObjectName(QStringLiteral("flashProgress"));
    // Progress is kept in tenths of a percent: onProgress scales written over total to 0..1000.
    progressBar->setRange(0, 1000);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);
    runLayout->addWidget(progressBar);
    labelProgress = new QLabel(runArea);
    labelProgress->setObjectName(QStringLiteral("flashProgressText"));
    runLayout->addWidget(labelProgress);
    labelStatus = new QLabel(runArea);
    labelStatus->setObjectName(QStringLiteral("flashStatus"));
    labelStatus->setWordWrap(true);
    runLayout->addWidget(labelStatus);
    logView = new QPlainTextEdit(runArea);
    logView->setObjectName(QStringLiteral("flashLog"));
    logView->setReadOnly(true);
    runLayout->addWidget(logView, 1);

    splitter->addWidget(scroll);
    splitter->addWidget(runArea);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    // The settings' width as their widest row asks would leave the run side narrower than its
    // three buttons, and "Start flashing" lost its first and last letters: start at about 4 to 3.
    splitter->setSizes({600, 450});
    top->addWidget(splitter, 1);
}

// ---- Form -------------------------------------------------------------------------------------

FlashSequence FlashPanel::readForm(bool* ok, QString* error) const
{
    FlashSequence sequence;
    bool good = true;
    QString firstError;
    // Only the first problem is kept for the message, but every field is still read so the
    // returned sequence is complete.
    const auto problem = [&good, &firstError](const QString& text) {
        if (good)
            firstError = text;
        good = false;
    };
    // On failure the field keeps its default and the message names the limit, for example
    // "Security level must be a hex value up to 7F."; limits of 0xFFFF show four digits.
    const auto hexField = [&problem](const QLineEdit* edit, const QString& name, uint32_t maximum, auto& field) {
        uint32_t value = 0;
        if (parseFlashHexField(edit->text(), maximum, &value)) {
            // The limit passed in keeps the value within the field's own type, so this cast loses
            // nothing (0x7F for a byte, 0xFFFF for a routine ID).
            field = static_cast<std::remove_reference_t<decltype(field)>>(value);
            return;
        }
        problem(tr("%1 must be a hex value up to %2.").arg(name, upperHex(maximum, maximum < 256 ? 2 : 4)));
    };

    sequence.extendedSession = chkExtended->isChecked();
    sequence.preCheck = chkPreCheck->isChecked();
    hexField(editPreCheckRid, tr("Pre-programming check routine ID"), 0xFFFF, sequence.preCheckRid);
    sequence.disableDtc = chkDisableDtc->isChecked();
    sequence.disableComm = chkDisableComm->isChecked();
    sequence.security = chkSecurity->isChecked();
    hexField(editSecurityLevel, tr("Security level"), 0x7F, sequence.securityLevel);
    // Checked only if no earlier field failed, so a parse error is reported first: level 02 with
    // security on is rejected, 01 or 11 pass.
    if (good && sequence.security && sequence.securityLevel % 2 == 0)
        problem(tr("The security level must be odd, for example 01 or 11."));
    sequence.erase = chkErase->isChecked();
    hexField(editEraseRid, tr("Erase routine ID"), 0xFFFF, sequence.eraseRid);
    sequence.addressBytes = static_cast<uint8_t>(spinAddressBytes->value());
    sequence.lengthBytes = static_cast<uint8_t>(spinLengthBytes->value());
    hexField(editDataFormat, tr("Data format"), 0xFF, sequence.dataFormat);
    sequence.maxBlockLength = static_cast<uint16_t>(spinMaxBlock->value());
    // The spin box ranges keep these casts lossless: 0..65535 and 0..10.
    sequence.blockRetries = static_cast<uint8_t>(spinRetries->value());
    sequence.check = chkCheck->isChecked();
    hexField(editCheckRid, tr("Check routine ID"), 0xFFFF, sequence.checkRid);
    sequence.checkCrc = chkCheckCrc->isChecked();
    sequence.reset = chkReset->isChecked();
    sequence.restoreComm = chkRestoreComm->isChecked();

    for (int row = 0; row < tableSteps->rowCount(); ++row) {
        FlashCustomStep step;
        // A row's combo data is its stage number, 0 to 3.
        if (auto* combo = qobject_cast<QComboBox*>(tableSteps->cellWidget(row, 0)))
            step.stage = combo->currentData().toInt();
        const QTableWidgetItem* request = tableSteps->item(row, 1);
        step.request = request ? request->text().trimmed() : QString();
        const QTableWidgetItem* functional = tableSteps->item(row, 2);
        const QTableWidgetItem* ignore = tableSteps->item(row, 3);
        step.functional = functional && functional->checkState() == Qt::Checked;
        step.ignoreNegative = ignore && ignore->checkState() == Qt::Checked;
        std::vector<uint8_t> bytes;
        // A request must parse as hex bytes and not be empty, such as "31 01 02 03"; the row is
        // kept in the sequence even when rejected.
        if (good && (!Core::Diagnostics::parseHexBytes(step.request, bytes) || bytes.empty()))
            problem(tr("Custom step %1: the request must be hex bytes, for example 31 01 02 03.").arg(row + 1));
        sequence.customSteps.append(step);
    }
    if (ok)
        *ok = good;
    if (error && !good)
        *error = firstError;
    return sequence;
}

QJsonObject FlashPanel::configObject() const
{
    QJsonObject config;
    // readForm is called without ok, so the configuration is reported even when a field does not
    // parse.
    config.insert(QStringLiteral("sequence"), readForm().toJson());
    if (!m_filePath.isEmpty())
        config.insert(QStringLiteral("file"), m_filePath);
    uint32_t binStart = 0;
    // A start address of 0 or one that does not parse is left out; applyConfig reads a missing
    // value as 0.
    if (parseFlashHexField(editBinStart->text(), 0xFFFFFFFFu, &binStart) && binStart != 0)
        config.insert(QStringLiteral("binStart"), static_cast<qint64>(binStart));
    return config;
}

void FlashPanel::fillForm(const FlashSequence& sequence)
{
    // Every setter below would otherwise report the configuration through emitConfig.
    Util::FlagGuard guard(m_updating);
    chkExtended->setChecked(sequence.extendedSession);
    chkPreCheck->setChecked(sequence.preCheck);
    editPreCheckRid->setText(upperHex(sequence.preCheckRid, 4));
    chkDisableDtc->setChecked(sequence.disableDtc);
    chkDisableComm->setChecked(sequence.disableComm);
    chkSecurity->setChecked(sequence.security);
    editSecurityLevel->setText(upperHex(sequence.securityLevel, 2));
    chkErase->setChecked(sequence.erase);
    editEraseRid->setText(upperHex(sequence.eraseRid, 4));
    spinAddressBytes->setValue(sequence.addressBytes);
    spinLengthBytes->setValue(sequence.lengthBytes);
    editDataFormat->setText(upperHex(sequence.dataFormat, 2));
    spinMaxBlock->setValue(sequence.maxBlockLength);
    spinRetries->setValue(sequence.blockRetries);
    chkCheck->setChecked(sequence.check);
    editCheckRid->setText(upperHex(sequence.checkRid, 4));
    chkCheckCrc->setChecked(sequence.checkCrc);
    chkReset->setChecked(sequence.reset);
    chkRestoreComm->setChecked(sequence.restoreComm);
    // Old rows are dropped first, so the table holds exactly the sequence's steps.
    tableSteps->setRowCount(0);
    for (const FlashCustomStep& step : sequence.customSteps)
        addStepRow(step);
}

void FlashPanel::addStepRow(const FlashCustomStep& step)
{
    // Guarded so inserting items does not report the configuration; the caller reports once when
    // it needs to.
    Util::FlagGuard guard(m_updating);
    const int row = tableSteps->rowCount();
    tableSteps->insertRow(row);
    auto* combo = new QComboBox(tableSteps);
    for (int stage = 0; stage < 4; ++stage)
        combo->addItem(form(kStageTexts[stage]), stage);
    // findData returns -1 for an unknown stage, which qBound turns into the first stage: stage 7
    // is shown as stage 0.
    combo->setCurrentIndex(qBound(0, combo->findData(step.stage), 3));
    // Changing a row's stage reports the configuration like any other edit.
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { emitConfig(); });
    tableSteps->setCellWidget(row, 0, combo);
    tableSteps->setItem(row, 1, new QTableWidgetItem(step.request));
    for (int column : {2, 3}) {
        auto* item = new QTableWidgetItem;
        // Without ItemIsEditable these cells only toggle; column 2 holds functional, column 3
        // ignore negative.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState((column == 2 ? step.functional : step.ignoreNegative) ? Qt::Checked : Qt::Unchecked);
        tableSteps->setItem(row, column, item);
    }
}

void FlashPanel::emitConfig()
{
    if (!m_updating)
        emit configChanged(configObject());
}

void FlashPanel::applyConfig(const QJsonObject& config)
{
    // The form is filled and the BIN start set before the file is loaded, since loadFile parses
    // that field.
    fillForm(FlashSequence::fromJson(config.value(QStringLiteral("sequence")).toObject()));
    {
        Util::FlagGuard guard(m_updating);
        // A missing binStart reads as 0 and is shown as 00000000.
        const auto binStart = static_cast<uint32_t>(config.value(QStringLiteral("binStart")).toDouble(0));
        editBinStart->setText(upperHex(binStart, 8));
    }
    // A new configuration drops the image and any resume point of an earlier run.
    m_image.clear();
    m_filePath.clear();
    m_keptRun.reset();
    m_resumable = false;
    const QString file = config.value(QStringLiteral("file")).toString();
    // If the file cannot be loaded its path is still kept, so it is shown and saved again with the
    // next configuration.
    if (!file.isEmpty() && !loadFile(file))
        m_filePath = file;
    refreshFileDisplay();
    // Replaces the summary just set by refreshFileDisplay.
    if (m_image.empty() && !file.isEmpty())
        labelSummary->setText(tr("The file used last time cannot be loaded. Select it again."));
    refreshButtons();
}

void FlashPanel::setSettingsSource(SettingsSource source)
{
    m_settings = std::move(source);
    refreshAddressing();
}

// ---- File -------------------------------------------------------------------------------------

bool FlashPanel::loadFile(const QString& path, QString* error)
{
    uint32_t binStart = 0;
    // The field is checked for every file type; a text that does not parse blocks loading any
    // file.
    if (!parseFlashHexField(editBinStart->text(), 0xFFFFFFFFu, &binStart)) {
        if (error)
            *error = tr("The BIN start address must be hex, for example 08000000.");
        return false;
    }
    Core::Diagnostics::FlashSegments image;
    // On failure m_image and m_filePath keep their earlier values.
    if (!FlashImage::load(path, binStart, image, error))
        return false;
    m_image = std::move(image);
    m_filePath = path;
    // Any resume point is discarded together with the old image.
    m_keptRun.reset();
    m_resumable = false;
    refreshFileDisplay();
    refreshButtons();
    return true;
}

void FlashPanel::browseFile()
{
    // The chooser starts in the folder of the current file.
    const QString path = m_openFile(this, tr("Select Flash File"), QFileInfo(m_filePath).absolutePath(),
                                    tr("Flash files (*.hex *.ihex *.s19 *.s28 *.s37 *.srec *.mot *.bin);;All files (*)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!loadFile(path, &error)) {
        // A file that fails to load leaves the earlier image in place and reports the reason in a
        // dialog.
        Dialogs::MessageDialog::warning(this, tr("Flash File"), error);
        return;
    }
    appendLog(tr("Loaded %1: %2 in %3 segment(s)")
                  .arg(QFileInfo(path).fileName(), flashSizeText(FlashImage::totalSize(m_image)))
                  .arg(m_image.size()));
    emitConfig();
}

void FlashPanel::refreshFileDisplay()
{
    const QString shown = QDir::toNativeSeparators(m_filePath);
    editFile->setText(shown);
    editFile->setToolTip(shown);
    // With no file or a .bin suffix the BIN start field stays enabled, so it can be set before
    // choosing a BIN file.
    const bool binary = m_filePath.isEmpty() || QFileInfo(m_filePath).suffix().compare(QLatin1String("bin"), Qt::CaseInsensitive) == 0;
    labelBinStart->setEnabled(binary);
    editBinStart->setEnabled(binary);
    // The table is resized to the image's segment count and each row's items replaced.
    tableSegments->setRowCount(static_cast<int>(m_image.size()));
    for (int row = 0; row < static_cast<int>(m_image.size()); ++row) {
        const auto& segment = m_image[static_cast<size_t>(row)];
        // Inclusive end: a 256-byte segment at 08000000 ends at 080000FF.
        const auto end = static_cast<uint32_t>(segment.start + segment.data.size() - 1);
        tableSegments->setItem(row, 0, new QTableWidgetItem(upperHex(segment.start, 8)));
        tableSegments->setItem(row, 1, new QTableWidgetItem(upperHex(end, 8)));
        tableSegments->setItem(row, 2, new QTableWidgetItem(flashSizeText(segment.data.size())));
    }
    labelSummary->setText(flashSummaryText(m_image));
}

void FlashPanel::showEvent(QShowEvent* event)
{
    // The settings are read through m_settings each time the page is shown, so the labels follow
    // their current values.
    refreshAddressing();
    QWidget::showEvent(event);
}

void FlashPanel::refreshAddressing()
{
    // Without a settings source both labels are left empty.
    if (!m_settings) {
        labelAddressing->clear();
        labelKey->clear();
        return;
    }
    const Core::Models::DiagnosticsConfig config = m_settings();
    labelAddressing->setText(flashAddressingText(config));
    labelKey->setText(flashKeyText(config));
}

void FlashPanel::refreshButtons()
{
    // Start needs a backend, no run and a loaded image; Resume also needs a kept resume point;
    // Cancel only while running and not yet cancelling.
    const bool idle = m_backend && !m_running;
    btnStart->setEnabled(idle && !m_image.empty());
    btnResume->setEnabled(idle && m_keptRun.has_value() && m_resumable);
    btnCancel->setEnabled(m_running && !m_cancelling);
    m_settingsArea->setEnabled(!m_running);
    // The hint shows only when there is no backend; the text given to setBackend replaces the
    // default one when not empty.
    if (!m_backend && !m_running) {
        labelHint->setText(m_hint.isEmpty() ? tr("Connect MZR-NVB (or the simulated CAN device) on the Hardware page first.")
                                            : m_hint);
        labelHint->show();
    } else {
        labelHint->clear();
        labelHint->hide();
    }
}

void FlashPanel::setBackend(std::shared_ptr<Drivers::DiagBackend> backend, const QString& hint)
{
    // The backend is not swapped under a running engine; the call is ignored.
    if (m_running)
        return;
    m_backend = std::move(backend);
    m_hint = hint;
    if (!m_backend) {
        // Losing the backend also drops any resume point, so Resume stays off after reconnecting.
        m_keptRun.reset();
        m_resumable = false;
    }
    refreshAddressing();
    refreshButtons();
}

// ---- Sequence files ---------------------------------------------------------------------------

bool FlashPanel::exportSequence(const QString& path, QString* error) const
{
    // Exports the form as it reads, even with fields that do not parse.
    const QByteArray bytes = QJsonDocument(readForm().toJson()).toJson(QJsonDocument::Indented);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit; a short write
    // or failed commit leaves any existing file as it was.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    file.cancelWriting();
    if (error)
        *error = tr("The file cannot be written.");
    return false;
}

bool FlashPanel::importSequence(const QString& path, QString* error)
{
    QFile file(path);
    QJsonParseError parseError{};
    const QJsonDocument document =
        file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &parseError) : QJsonDocument();
    // A file that cannot be opened, is not JSON, or holds a JSON array all end here.
    if (!document.isObject()) {
        if (error)
            *error = tr("This is not a flash sequence file.");
        return false;
    }
    // The form is filled under m_updating and then reported once with emitConfig.
    fillForm(FlashSequence::fromJson(document.object()));
    emitConfig();
    return true;
}

void FlashPanel::exportClicked()
{
    const QString path = m_saveFile(this, tr("Export Flash Sequence"), QStringLiteral("flash_sequence.json"),
                                    tr("Flash sequence (*.json)"));
    QString error;
    // An empty path means the chooser was cancelled.
    if (!path.isEmpty() && !exportSequence(path, &error))
        Dialogs::MessageDialog::warning(this, tr("Export Flash Sequence"), error);
}

void FlashPanel::importClicked()
{
    const QString path = m_openFile(this, tr("Import Flash Sequence"), QString(), tr("Flash sequence (*.json)"));
    QString error;
    if (!path.isEmpty() && !importSequence(path, &error))
        Dialogs::MessageDialog::warning(this, tr("Import Flash Sequence"), error);
}

// ---- Run --------------------------------------------------------------------------------------

void FlashPanel::startFlashing()
{
    run(std::nullopt);
}

void FlashPanel::resumeFlashing()
{
    // Resume passes the kept point; run then skips the erase-and-overwrite question.
    if (m_keptRun && m_resumable)
        run(m_keptRun);
}

void FlashPanel::cancelFlashing()
{
    if (!m_running || !m_engine)
        return;
    // The run is not stopped here: the engine stops after its current request and onFinished
    // reports the outcome.
    m_cancelling = true;
    m_engine->cancel();
    labelStatus->setText(tr("Cancelling after the current request…"));
    refreshButtons();
}

void FlashPanel::appendLog(const QString& line)
{
    logView->appendPlainText(line);
}

void FlashPanel::run(std::optional<Core::Diagnostics::FlashResumePoint> from)
{
    // Also turns away a second start while a run is active, and calls made with no backend or
    // image.
    if (m_running || !m_backend || m_image.empty())
        return;
    bool ok = false;
    QString error;
    const FlashSequence sequence = readForm(&ok, &error);
    if (!ok) {
        Dialogs::MessageDialog::warning(this, tr("ECU flashing"), error);
        return;
    }
    // Without a settings source the engine gets default diagnostics settings.
    const Core::Models::DiagnosticsConfig settings = m_settings ? m_settings() : Core::Models::DiagnosticsConfig{};
    if (!from) {
        // Asked only for a fresh start; the request ID is shown with 8 digits for extended IDs and
        // 3 otherwise, such as 7E0.
        const QString question = tr("Write %1 to the ECU at request ID %2? The ECU memory will be erased and overwritten.")
                                     .arg(QFileInfo(m_filePath).fileName(),
                                          upperHex(settings.requestId, settings.extendedId ? 8 : 3));
        if (!m_confirm(question))
            return;
    }

    FlashEngine::KeySource keys;
    // Set before the engine's thread starts, so that thread only ever reads it.
    auto engineOfRun = std::make_shared<FlashEngine*>(nullptr);
    // The library is used only with security access on, the setting enabled and a library named;
    // otherwise the key is asked from the user.
    if (sequence.security && settings.useSeedKeyDll && !settings.seedKeyDll.isEmpty()) {
        auto dll = std::make_shared<Core::Diagnostics::SeedKeyDll>();
        Core::Diagnostics::SeedKeyLibraryTrust trust;
        QString why;
        // The callback asks the user through m_confirm before the named library is loaded, with
        // the diagnostics page's translation of the question.
        const bool loaded = dll->loadNamedByProject(
            settings.seedKeyDll, trust,
            [this](const QString& file) {
                return m_confirm(QCoreApplication::translate("GUI::Widgets::DiagnosticsPanel",
                                                             "The project asks to load the seed-key DLL\n%1\n\nIt runs "
                                                             "inside this program with your rights. Load it only if "
                                                             "you trust the project and the file.")
                                     .arg(QDir::toNativeSeparators(file)));
            },
            &why);
        if (!loaded) {
            // A library that is not loaded ends the start here, with the reason in the status
            // line.
            labelStatus->setText(tr("Seed-key DLL not loaded: %1").arg(why));
            return;
        }
        // Kept in a member as well as in the key source.
        m_seedKeyDll = dll;
        const std::string options = settings.seedKeyOptions.toStdString();
        // The key source runs on the engine's thread and holds its own copies of the library
        // pointer and the options.
        keys = [dll, options](const std::vector<uint8_t>& seed, uint8_t level, std::vector<uint8_t>* key,
                              QString* why) { return dll->computeKey(seed, level, options, key, why); };
    } else {
        // The engine's thread waits for the user; the question is asked on the GUI thread through
        // the engine, which outlives the wait, and the page, which may not.
        QPointer<FlashPanel> page(this);
        keys = [page, prompt = m_keyPrompt, engineOfRun](const std::vector<uint8_t>& seed, uint8_t level,
                                                         std::vector<uint8_t>* key, QString* why) {
            FlashEngine* engine = *engineOfRun;
            // The answer lives in a shared_ptr held by both the queued call and this wait, so
            // either side can finish first.
            auto answer = std::make_shared<KeyAnswer>();
            const QString text = tr("Seed (level %1): %2\nEnter the key calculated with the ECU supplier's tool (hex):")
                                     .arg(upperHex(level, 2), Core::Diagnostics::bytesToHex(seed));
            // Queued to the engine object; page is checked there, so a page already deleted gives
            // an empty answer instead of a prompt.
            QMetaObject::invokeMethod(
                engine,
                [page, prompt, answer, text] {
                    const QString typed = page ? prompt(text) : QString();
                    std::lock_guard<std::mutex> lock(answer->mutex);
                    answer->text = typed;
                    answer->answered = true;
                    answer->ready.notify_all();
                },
                Qt::QueuedConnection);
            std::unique_lock<std::mutex> lock(answer->mutex);
            // Waits in 50 ms slices so a cancel ends the wait even while the dialog is still open.
            while (!answer->answered && !engine->cancelRequested())
                answer->ready.wait_for(lock, std::chrono::milliseconds(50));
            // No answer, a text that is not hex, or an empty key all fail security access with the
            // same reason.
            if (!answer->answered || !Core::Diagnostics::parseHexBytes(answer->text, *key) || key->empty()) {
                *why = tr("No key was entered");
                return false;
            }
            return true;
        };
    }

    m_engine = std::make_unique<FlashEngine>(m_backend, settings.current(), sequence, m_image, keys);
    *engineOfRun = m_engine.get();
    // Queued connections: the signals come from the engine's thread and are handled on the GUI
    // thread.
    connect(m_engine.get(), &FlashEngine::logLine, this, &FlashPanel::appendLog, Qt::QueuedConnection);
    connect(m_engine.get(), &FlashEngine::progress, this, &FlashPanel::onProgress, Qt::QueuedConnection);
    connect(m_engine.get(), &FlashEngine::finished, this, &FlashPanel::onFinished, Qt::QueuedConnection);
    m_running = true;
    m_cancelling = false;
    // -1 tells onProgress that no progress has been reported yet in this run.
    m_runStartWritten = -1;
    m_rateTime.invalidate();
    // m_runTime covers the whole run, key entry included; m_rateTime is started only by
    // onProgress.
    m_runTime.start();
    labelStatus->setText(tr("Flashing…"));
    progressBar->setValue(0);
    labelProgress->clear();
    refreshButtons();
    // std::nullopt starts from the beginning; a kept resume point continues from the failed block.
    m_engine->start(from);
}

void FlashPanel::onProgress(qint64 written, qint64 total)
{
    // The rate counts from the first block this run wrote: a resumed run starts part of the way
    // in, and the time the user took to type a key is no transfer time.
    if (m_runStartWritten < 0 || (!m_rateTime.isValid() && written > m_runStartWritten)) {
        if (m_runStartWritten >= 0)
            m_rateTime.start();
        m_runStartWritten = written;
    }
    // Example: 25000 of 100000 bytes sets the bar to 250 of 1000; a total of 0 shows 0.
    progressBar->setValue(total > 0 ? static_cast<int>(written * 1000 / total) : 0);
    // Until the timer runs no rate is shown.
    const QString rate = m_rateTime.isValid()
                             ? flashRateText(written - m_runStartWritten, total - m_runStartWritten, m_rateTime.elapsed())
                             : QString();
    labelProgress->setText(tr("%1 / %2").arg(flashSizeText(static_cast<uint64_t>(written)),
                                             flashSizeText(static_cast<uint64_t>(total)))
                           + rate);
}

void FlashPanel::onFinished(const FlashRunResult& result)
{
    // The engine's thread is waited for before the object is handed to deleteLater, so it is
    // deleted from the event loop after this slot returns.
    if (m_engine) {
        m_engine->wait();
        m_engine.release()->deleteLater();
    }
    m_running = false;
    m_cancelling = false;
    // Shown in seconds with one decimal: 12345 ms gives 12.3.
    const QString seconds = QString::number(static_cast<double>(m_runTime.elapsed()) / 1000.0, 'f', 1);
    switch (result.outcome) {
    case FlashRunResult::Outcome::Done:
        // A completed run leaves nothing to resume.
        m_keptRun.reset();
        m_resumable = false;
        progressBar->setValue(1000);
        labelStatus->setText(tr("Flashing completed in %1 s").arg(seconds));
        break;
    case FlashRunResult::Outcome::Cancelled:
        labelStatus->setText(tr("Cancelled") + QLatin1Char('\n')
                             + tr("The ECU may stay in the programming session; reset it before normal use."));
        break;
    case FlashRunResult::Outcome::Failed: {
        QString text;
        // Addressing and transport failures have fixed texts; any other failure names the step and
        // the engine's message.
        if (result.failure == FlashRunResult::Failure::Addressing)
            text = tr("The addressing could not be applied to the device");
        else if (result.failure == FlashRunResult::Failure::TransportNotSupported)
            text = tr("The device firmware does not support these transport parameters");
        else
            text = tr("Failed at \"%1\": %2").arg(result.step, result.message);
        // A failure keeps the engine's resume point, if any, for Resume.
        m_keptRun = result.resume;
        m_resumable = result.resume.has_value();
        if (m_resumable)
            text += tr(" · Resume continues from the failed block.");
        labelStatus->setText(text);
        break;
    }
    }
    LogManager::getInstance().info(("Flash run ended: " + result.message).toStdString());
    // Re-enables Start and, when a resume point is kept, Resume.
    refreshButtons();
}

} // namespace GUI::Widgets
