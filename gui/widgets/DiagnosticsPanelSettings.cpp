// The Diagnostics page's settings: the addressing and transport form, ECU presets, the seed-key
// library, and the exchange with the main window (back-end hand-over, applyConfig and
// configChanged).

#include "gui/widgets/DiagnosticsPanel.h"

#include "core/diagnostics/SeedKeyDll.h"
#include "core/diagnostics/SeedKeyLibraryTrust.h"
#include "gui/dialogs/InputDialog.h"
#include "gui/dialogs/MessageDialog.h"
#include "gui/util/FlagGuard.h"
#include "infrastructure/logging/LogManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStandardPaths>

namespace GUI::Widgets {

namespace {

// Uppercase hex with no prefix or zero padding, e.g. 0x7E0 gives "7E0".
QString hexId(uint32_t value)
{
    return QString::number(value, 16).toUpper();
}

// Compares only the request ID, the response ID and the ID type. The functional ID and the timing
// fields are not checked here, so callers that care about them test them separately.
bool isObdStandard(const Core::Models::EcuPreset& preset)
{
    return preset.requestId == 0x7E0 && preset.responseId == 0x7E8 && !preset.extendedId;
}

} // namespace

void DiagnosticsPanel::setBackend(std::shared_ptr<Drivers::DiagBackend> backend, const QVector<int>& canChannels,
                                  const QString& unavailableText)
{
    // Tester present is switched off on the outgoing back end only when a different object
    // replaces it and the box is ticked. Handing over the same back end again leaves it running.
    if (m_backend && m_backend != backend && chkTesterPresent->isChecked())
        m_backend->setTesterPresent(0);
    m_backend = std::move(backend);
    m_canChannels = canChannels;
    m_unavailableHint = unavailableText;
    ++m_setBackendCount;
    // Any hand-over marks the addressing as needing to be configured again on the back end.
    m_needsConfigure = true;
    {
        // While the guard holds m_loading, handlers that test it (onAddressingEdited,
        // onSeedKeyDllToggled) return early, so rebuilding the combo box and unticking the box
        // store and emit nothing.
        Util::FlagGuard loading(m_loading);
        m_session = 1;
        cmbChannel->clear();
        for (int channel : canChannels)
            cmbChannel->addItem(QStringLiteral("CAN%1").arg(channel), channel);
        // The saved channel is reselected if the new list has it, otherwise the first entry is
        // used. For example, saved channel 2 with channels {0, 1} selects CAN0. An empty list
        // makes findData return -1, and index 0 is then set on an empty combo box.
        const int index = cmbChannel->findData(m_config.current().channel);
        cmbChannel->setCurrentIndex(index >= 0 ? index : 0);
        chkTesterPresent->setChecked(false);
    }
    refreshSessionState();
    updateActionState();
}

// Replaces the whole settings and pushes them into the addressing form, the preset box, the DID
// buttons, the tester-present label and the seed-key section.
void DiagnosticsPanel::applyConfig(const Core::Models::DiagnosticsConfig& config)
{
    m_config = config;
    applyAddressingToForm(m_config.current());
    rebuildEcuPresets();
    rebuildDidPresetButtons();
    chkTesterPresent->setText(tr("Every %1 ms").arg(m_config.testerPresentMs));
    m_needsConfigure = true;
    // The previous library is always unloaded first, so an empty path leaves none loaded. A saved
    // path is loaded as named by the project (chosenByUser false), which goes through the
    // confirmation question.
    m_seedKeyDll->unload();
    if (!m_config.seedKeyDll.isEmpty()) {
        QString error;
        // On failure only an error is shown. m_config keeps the path, and updateSeedKeyUi then
        // shows the box unticked because nothing is loaded.
        if (!loadSeedKeyDll(m_config.seedKeyDll, &error, false))
            showError(tr("Seed-key DLL not loaded: %1").arg(error));
    }
    updateSeedKeyUi();
}

Core::Models::DiagnosticsConfig DiagnosticsPanel::currentConfig() const
{
    Core::Models::DiagnosticsConfig config = m_config;
    // The form overrides the stored current addressing, so the result reflects what the widgets
    // show.
    config.current() = formAddressing();
    return config;
}

void DiagnosticsPanel::emitConfig()
{
    emit configChanged(currentConfig());
}

// Fills every addressing and transport field from the preset under the loading guard, so no edit
// handler fires once per field. If the preset's channel is not in the list, the channel selection
// is left unchanged.
void DiagnosticsPanel::applyAddressingToForm(const Core::Models::EcuPreset& preset)
{
    Util::FlagGuard loading(m_loading);
    const int index = cmbChannel->findData(preset.channel);
    if (index >= 0)
        cmbChannel->setCurrentIndex(index);
    edtRequestId->setText(hexId(preset.requestId));
    edtResponseId->setText(hexId(preset.responseId));
    // A functional ID of 0 is shown as an empty field.
    edtFunctionalId->setText(preset.functionalId == 0 ? QString() : hexId(preset.functionalId));
    cmbIdType->setCurrentIndex(preset.extendedId ? 1 : 0);
    spnP2->setValue(preset.p2TimeoutMs);
    chkPadding->setChecked(preset.txPadding);
    // The pad byte is shown as two uppercase hex digits, e.g. 0x0C gives "0C".
    edtPadByte->setText(QStringLiteral("%1").arg(preset.padByte, 2, 16, QLatin1Char('0')).toUpper());
    spnBlockSize->setValue(preset.fcBlockSize);
    spnStMin->setValue(preset.fcStMin);
    spnNBs->setValue(preset.nBsMs);
    spnNCr->setValue(preset.nCrMs);
}

void DiagnosticsPanel::onAddressingEdited()
{
    if (m_loading)
        return;
    m_needsConfigure = true;
    m_config.current() = formAddressing();
    const Core::Models::EcuPreset& now = m_config.current();
    // Selects "OBD standard" (index 0) only when the addressing matches it and the functional ID
    // is 0x7DF. Any other edit selects "Custom", the last item, even when the values equal a saved
    // preset; rebuildEcuPresets, by contrast, does match saved presets.
    cmbPreset->setCurrentIndex(isObdStandard(now) && now.functionalId == 0x7DF ? 0 : cmbPreset->count() - 1);
    emitConfig();
}

void DiagnosticsPanel::restoreTransportDefaults()
{
    {
        // The fields are set silently, then the edit handler runs once below, so the settings are
        // stored and emitted a single time rather than once per field.
        Util::FlagGuard loading(m_loading);
        chkPadding->setChecked(true);
        edtPadByte->setText(QStringLiteral("CC"));
        spnBlockSize->setValue(8);
        spnStMin->setValue(0);
        spnNBs->setValue(1000);
        spnNCr->setValue(1000);
    }
    onAddressingEdited();
}

// The items are index 0 OBD standard, 1..n the saved presets in order, and n+1 Custom. An OBD
// match wins. Otherwise the first saved preset with the same request ID, response ID and ID type
// is chosen, else Custom. For example, with two presets where the current addressing matches the
// second, index 2 is selected.
void DiagnosticsPanel::rebuildEcuPresets()
{
    cmbPreset->clear();
    cmbPreset->addItem(tr("OBD standard"));
    for (const Core::Models::EcuPreset& preset : m_config.presets)
        cmbPreset->addItem(preset.name);
    cmbPreset->addItem(tr("Custom"));
    const Core::Models::EcuPreset& now = m_config.current();
    int index = cmbPreset->count() - 1;
    if (isObdStandard(now)) {
        index = 0;
    } else {
        for (int i = 0; i < m_config.presets.size(); ++i) {
            const Core::Models::EcuPreset& saved = m_config.presets.at(i);
            if (saved.requestId == now.requestId && saved.responseId == now.responseId
                && saved.extendedId == now.extendedId) {
                index = i + 1;
                break;
            }
        }
    }
    cmbPreset->setCurrentIndex(index);
}

void DiagnosticsPanel::onPresetActivated(int index)
{
    Core::Models::EcuPreset preset;
    // Index 0 applies a default-constructed EcuPreset, and index k applies saved preset k-1.
    // Custom or any other index returns without changing anything.
    if (index >= 1 && index <= m_config.presets.size())
        preset = m_config.presets.at(index - 1);
    else if (index != 0)
        return;
    // The form's channel is kept, so choosing a preset never changes the CAN channel.
    preset.channel = formAddressing().channel;
    applyAddressingToForm(preset);
    m_needsConfigure = true;
    // Reading back from the form stores the values the widgets actually hold, such as spin box
    // values clamped to their ranges.
    m_config.current() = formAddressing();
    emitConfig();
}

void DiagnosticsPanel::savePreset()
{
    bool ok = false;
    const QString name = Dialogs::InputDialog::getText(this, tr("Save ECU preset"),
                                                       tr("Preset name (for example, the ECU name):"), QString(), &ok, 40)
                             .trimmed();
    // Cancelling or entering a blank name (after trimming) saves nothing.
    if (!ok || name.isEmpty())
        return;
    Core::Models::EcuPreset preset = formAddressing();
    preset.name = name;
    bool replaced = false;
    // The loop does not break, so every preset with this name is overwritten. A new name is
    // appended at the end.
    for (Core::Models::EcuPreset& saved : m_config.presets) {
        if (saved.name == name) {
            saved = preset;
            replaced = true;
        }
    }
    if (!replaced)
        m_config.presets.append(preset);
    rebuildEcuPresets();
    emitConfig();
}

// ---- Seed-key library ------------------------------------------------------------------------

bool DiagnosticsPanel::confirmSeedKeyLibrary(const QString& path)
{
    // No is the default button; only an explicit Yes returns true.
    const int answer = Dialogs::MessageDialog::question(
        this, tr("Seed-Key DLL"),
        tr("The project asks to load the seed-key DLL\n%1\n\nIt runs inside this program with your rights. Load it "
           "only if you trust the project and the file.")
            .arg(QDir::toNativeSeparators(path)),
        Dialogs::MessageDialog::Yes | Dialogs::MessageDialog::No, Dialogs::MessageDialog::No,
        Dialogs::MessageDialog::Warning);
    return answer == Dialogs::MessageDialog::Yes;
}

bool DiagnosticsPanel::loadSeedKeyDll(const QString& path, QString* error, bool chosenByUser)
{
    // Each call gets a fresh trust object. A project-named path is passed confirmSeedKeyLibrary as
    // the callback used to ask the user. The error pointer may be nullptr, as browseSeedKeyDll
    // passes when reloading.
    Core::Diagnostics::SeedKeyLibraryTrust trust;
    const bool loaded =
        chosenByUser ? m_seedKeyDll->loadChosenByUser(path, trust, error)
                     : m_seedKeyDll->loadNamedByProject(
                           path, trust, [this](const QString& file) { return confirmSeedKeyLibrary(file); }, error);
    if (loaded)
        LogManager::getInstance().info(("Seed-key DLL loaded: " + path
                                        + (m_seedKeyDll->hasGenerateKeyExOpt() ? " (GenerateKeyExOpt)" : ""))
                                           .toStdString());
    return loaded;
}

void DiagnosticsPanel::onSeedKeyDllToggled(bool ticked)
{
    if (m_loading)
        return;
    // Ticking with no library loaded opens the file picker. If nothing is loaded afterwards, the
    // box is unticked and this call returns before changing the settings.
    if (ticked && !m_seedKeyDll->isLoaded()) {
        browseSeedKeyDll();
        if (!m_seedKeyDll->isLoaded()) {
            chkSeedKeyDll->setChecked(false);
            return;
        }
    }
    // Unticking keeps the library loaded and only clears the use flag.
    m_config.useSeedKeyDll = ticked;
    updateSeedKeyUi();
    emitConfig();
}

void DiagnosticsPanel::browseSeedKeyDll()
{
#ifdef Q_OS_WIN
    const QString filter = tr("DLL files (*.dll)");
#else
    // The suppliers' libraries for this system are shared objects.
    const QString filter = tr("DLL files (*.dll *.so)");
#endif
    // The picker starts at the saved library path, or in Documents when none is saved.
    const QString start = m_config.seedKeyDll.isEmpty()
                              ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                              : m_config.seedKeyDll;
    const QString path = m_chooseOpenFile(this, tr("Select Seed-Key DLL"), start, filter);
    // An empty path from the chooser means it was cancelled.
    if (path.isEmpty())
        return;
    QString error;
    if (loadSeedKeyDll(path, &error, true)) {
        m_config.seedKeyDll = path;
        m_config.useSeedKeyDll = true;
        updateSeedKeyUi();
        emitConfig();
        return;
    }
    Dialogs::MessageDialog::warning(this, tr("Seed-Key DLL"), error);
    // After a failed choice, the saved library is loaded again as project-named, which can ask for
    // confirmation again. Its error is ignored.
    if (!m_config.seedKeyDll.isEmpty())
        loadSeedKeyDll(m_config.seedKeyDll, nullptr, false);
    updateSeedKeyUi();
}

void DiagnosticsPanel::updateSeedKeyUi()
{
    const bool loaded = m_seedKeyDll->isLoaded();
    // The box is ticked only when a library is loaded and the settings ask to use it.
    const bool inUse = loaded && m_config.useSeedKeyDll;
    {
        // The guard keeps onSeedKeyDllToggled from treating this tick as a user change.
        Util::FlagGuard loading(m_loading);
        chkSeedKeyDll->setChecked(inUse);
    }
    const QString shown = QDir::toNativeSeparators(m_config.seedKeyDll);
    edtSeedKeyDll->setText(shown);
    edtSeedKeyDll->setToolTip(shown);
    // The options field appears only for a loaded library that has GenerateKeyExOpt.
    const bool options = loaded && m_seedKeyDll->hasGenerateKeyExOpt();
    lblSeedKeyOptions->setVisible(options);
    edtSeedKeyOptions->setVisible(options);
    // The text is rewritten only when it differs, so an equal value leaves the field and its
    // cursor untouched.
    if (edtSeedKeyOptions->text() != m_config.seedKeyOptions)
        edtSeedKeyOptions->setText(m_config.seedKeyOptions);
    lblSecHint->setText(inUse ? tr("After the seed arrives, the key is calculated with the DLL and sent automatically.")
                              : tr("The key algorithm is defined by the ECU supplier. Select the supplier's seed-key "
                                   "DLL above, or calculate the key with the supplier's tool and paste it here."));
}

} // namespace GUI::Widgets
