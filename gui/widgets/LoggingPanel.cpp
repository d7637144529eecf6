/*
 * Provides the logging page, which records bus traffic to an ASC, BLF or TRC file, either from
 * Start onward or as numbered files around a trigger condition. Edits to the path or format are
 * folded into the project's LoggingConfig by reportConfig, which emits configChanged only when the
 * format name or folder actually changes; applyConfig pushes a loaded config back in. Start
 * validates the trigger fields into a LogTriggerConfig, saves them to user settings, makes the
 * folder and starts the shared recorder. While the recorder runs, a 500 ms timer polls it to fill
 * the status labels, enable or disable the controls, and detect a run that ended on its own. The
 * signal list for signal triggers is rebuilt from the project's DBC and LDF files, with each
 * item's bus, file, ID, extended flag and signal name kept in item data.
 */
#include "gui/widgets/LoggingPanel.h"

#include "gui/dialogs/MessageDialog.h"
#include "gui/util/FormTexts.h"

// The database records name members `signals`, which Qt defines as a keyword macro.
#undef signals
#include "core/databases/MessageLayout.h"
#include "core/logfiles/LogRecorder.h"
#include "core/projects/Project.h"
#include "infrastructure/config/UserSettings.h"
#include "infrastructure/logging/LogManager.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>

namespace GUI::Widgets {

using Core::Services::LogRecorder;
using Core::Services::LogTriggerConfig;
using Core::Services::TriggerState;

namespace {

// The index order matches the format combo's items and kFormatNames, so one index selects all
// three. Every extension is four characters long, which the chop(4) calls depend on.
const char* const kExtensions[] = {".asc", ".blf", ".trc"};
// The project file's names of the formats, in the order of the extensions.
const char* const kFormatNames[] = {"asc", "blf", "trc"};
const char* const kSettingsGroup = "logging/trigger";

constexpr GUI::Util::FormTexts loggingFormText("LoggingPanel");

struct TriggerChannel {
    int bus;
    int channel;
};

// Maps the channel combo index to the bus (0 for CAN, 1 for LIN) and zero-based channel; index 0,
// "any channel", maps to -1/-1. Out-of-range indexes, including -1, are clamped to the ends. For
// example, index 3 (LIN1) gives {1, 0}.
TriggerChannel triggerChannelAt(int index)
{
    static const TriggerChannel table[] = {{-1, -1}, {0, 0}, {0, 1}, {1, 0}, {1, 1}};
    return table[std::clamp(index, 0, 4)];
}

// These roles are item-data slots on the signal combo; refreshTriggerSignals writes them and
// lookupTriggerSignal and readTriggerConfig read them.
enum SignalRole { kRoleBus = Qt::UserRole, kRolePath, kRoleId, kRoleExtended, kRoleSignal };

} // namespace

// Any path that does not end in .blf or .trc, including one with no extension at all, maps to ASC
// (index 0).
int formatIndexForPath(const QString& path)
{
    if (path.endsWith(QLatin1String(".blf"), Qt::CaseInsensitive))
        return 1;
    if (path.endsWith(QLatin1String(".trc"), Qt::CaseInsensitive))
        return 2;
    return 0;
}

bool hasLogExtension(const QString& path)
{
    return std::any_of(std::begin(kExtensions), std::end(kExtensions), [&](const char* extension) {
        return path.endsWith(QLatin1String(extension), Qt::CaseInsensitive);
    });
}

// Hours are not wrapped at 24. For example, 3725 s gives "01:02:05" and 90000 s gives "25:00:00".
QString loggingDurationText(qint64 seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Accepts hex digits with an optional 0x prefix, up to the 29-bit extended CAN maximum. An input
// of "0x" alone or "" fails, and so does any value above 1FFFFFFF.
bool parseTriggerId(const QString& text, uint32_t& id)
{
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, 16);
    if (!ok || digits.isEmpty() || value > 0x1FFFFFFFull)
        return false;
    id = static_cast<uint32_t>(value);
    return true;
}

// Returns an empty string on success, having filled layout and signalIndex; otherwise it returns
// the translated reason. The translation context is the class's own, so these texts share
// translations with tr(). On the DBC side, a message missing from its file leaves an empty layout,
// which leads to the "no longer in the database" reason.
QString lookupTriggerSignal(const Core::Models::Project* project, const QComboBox* signalCombo, int index,
                            Core::Services::MessageLayout& layout, uint32_t& signalIndex)
{
    const QString noSignal = QCoreApplication::translate(
        "GUI::Widgets::LoggingPanel", "Choose a signal. Signals come from the DBC / LDF files in the project.");
    if (project == nullptr || signalCombo == nullptr || index < 0 || index >= signalCombo->count())
        return noSignal;
    const int bus = signalCombo->itemData(index, kRoleBus).toInt();
    const QString path = signalCombo->itemData(index, kRolePath).toString();
    const uint32_t id = signalCombo->itemData(index, kRoleId).toUInt();
    const bool extended = signalCombo->itemData(index, kRoleExtended).toBool();
    const std::string name = signalCombo->itemData(index, kRoleSignal).toString().toStdString();
    if (bus == 1) {
        const Core::Services::LdfDatabase* ldf = project->ldfDatabase(path);
        const Core::Services::LdfFrame* frame = ldf ? ldf->frameById(static_cast<uint8_t>(id)) : nullptr;
        if (frame == nullptr)
            return QCoreApplication::translate("GUI::Widgets::LoggingPanel",
                                               "The LDF file of this signal is no longer loaded.");
        layout = Core::Services::MessageLayout::fromLdfFrame(*ldf, *frame);
    } else {
        const auto& dbcs = project->dbcDatabases();
        const auto found = dbcs.find(path);
        if (found == dbcs.end())
            return QCoreApplication::translate("GUI::Widgets::LoggingPanel",
                                               "The DBC file of this signal is no longer loaded.");
        layout = Core::Services::MessageLayout();
        for (const Core::Services::DbcMessage& message : found->second.messages) {
            if (message.id == id && message.isExtended == extended) {
                layout = Core::Services::MessageLayout::fromDbcMessage(message);
                break;
            }
        }
    }
    for (std::size_t i = 0; i < layout.signals.size(); ++i) {
        if (layout.signals[i].name == name) {
            signalIndex = static_cast<uint32_t>(i);
            return QString();
        }
    }
    return QCoreApplication::translate("GUI::Widgets::LoggingPanel", "The signal is no longer in the database.");
}

// The connections are made before loadTriggerSettings, so restoring the kind and the checkbox
// state already runs their handlers. The status timer is only configured here; Start or
// setLogRecorder starts it.
LoggingPanel::LoggingPanel(QWidget* parent) : QWidget(parent)
{
    setupUi();
    retranslateUi();
    m_filePathEdit->setText(defaultLogPath());
    connect(m_browseButton, &QPushButton::clicked, this, &LoggingPanel::onBrowseClicked);
    connect(m_formatCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &LoggingPanel::onFormatChanged);
    connect(m_filePathEdit, &QLineEdit::editingFinished, this, &LoggingPanel::reportConfig);
    connect(m_startButton, &QPushButton::clicked, this, &LoggingPanel::onStartClicked);
    connect(m_stopButton, &QPushButton::clicked, this, &LoggingPanel::onStopClicked);
    connect(m_triggerKindCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &LoggingPanel::onTriggerKindChanged);
    connect(m_triggerSignalCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &LoggingPanel::onTriggerSignalChanged);
    connect(m_triggerGroup, &QGroupBox::toggled, this, [this] { onStatusTimer(); });
    loadTriggerSettings();
    updateTriggerFields();
    updateFormatHint();
    m_statusTimer.setInterval(500);
    connect(&m_statusTimer, &QTimer::timeout, this, &LoggingPanel::onStatusTimer);
}

void LoggingPanel::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("LoggingPanel"));
    resize(700, 400);
    // The settings scroll rather than squeeze where the page is lower than they are (a small or
    // scaled screen): squeezed, the trigger's fields shrink to nothing.
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("loggingScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("loggingContent"));
    scroll->setWidget(content);
    pageLayout->addWidget(scroll);
    auto* mainLayout = new QVBoxLayout(content);
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    mainLayout->setSpacing(8);

    // Sets the object name and hands back the same pointer, so each widget is created and named in
    // one expression.
    const auto make = [this](auto* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };

    m_logConfigGroup = make(new QGroupBox(this), "logConfigGroup");
    QFont groupFont = m_logConfigGroup->font();
    groupFont.setPointSize(10);
    groupFont.setBold(true);
    m_logConfigGroup->setFont(groupFont);
    auto* configLayout = make(new QGridLayout(m_logConfigGroup), "logConfigLayout");
    configLayout->setSpacing(6);
    m_filePathLabel = make(new QLabel(m_logConfigGroup), "filePathLabel");
    m_filePathEdit = make(new QLineEdit(m_logConfigGroup), "filePathEdit");
    m_browseButton = make(new QPushButton(m_logConfigGroup), "browseButton");
    m_formatLabel = make(new QLabel(m_logConfigGroup), "formatLabel");
    auto* formatLayout = make(new QHBoxLayout, "formatLayout");
    m_formatCombo = make(new QComboBox(m_logConfigGroup), "formatCombo");
    m_formatCombo->addItems({QStringLiteral("ASC (*.asc)"), QStringLiteral("BLF (*.blf)"), QStringLiteral("TRC (*.trc)")});
    m_formatHintLabel = make(new QLabel(m_logConfigGroup), "formatHintLabel");
    formatLayout->addWidget(m_formatCombo);
    formatLayout->addWidget(m_formatHintLabel);
    formatLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    configLayout->addWidget(m_filePathLabel, 0, 0);
    configLayout->addWidget(m_filePathEdit, 0, 1);
    configLayout->addWidget(m_browseButton, 0, 2);
    configLayout->addWidget(m_formatLabel, 1, 0);
    configLayout->addLayout(formatLayout, 1, 1, 1, 2);
    mainLayout->addWidget(m_logConfigGroup);

    m_triggerGroup = make(new QGroupBox(this), "triggerGroup");
    m_triggerGroup->setCheckable(true);
    m_triggerGroup->setChecked(false);
    auto* triggerLayout = make(new QGridLayout(m_triggerGroup), "triggerLayout");
    triggerLayout->setHorizontalSpacing(8);
    triggerLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 4);
    triggerLayout->setColumnStretch(4, 1);
    m_triggerKindLabel = make(new QLabel(m_triggerGroup), "triggerKindLabel");
    m_triggerKindCombo = make(new QComboBox(m_triggerGroup), "triggerKindCombo");
    // Three blank items that retranslateUi fills in; index 0 means message, 1 means signal and 2
    // means error frame, as readTriggerConfig and updateTriggerFields read them.
    m_triggerKindCombo->addItems({QString(), QString(), QString()});
    m_triggerChannelLabel = make(new QLabel(m_triggerGroup), "triggerChannelLabel");
    m_triggerChannelCombo = make(new QComboBox(m_triggerGroup), "triggerChannelCombo");
    // The item order must match the table in triggerChannelAt.
    m_triggerChannelCombo->addItems({QString(), QStringLiteral("CAN1"), QStringLiteral("CAN2"), QStringLiteral("LIN1"),
                                     QStringLiteral("LIN2")});
    m_triggerIdLabel = make(new QLabel(m_triggerGroup), "triggerIdLabel");
    m_triggerIdEdit = make(new QLineEdit(m_triggerGroup), "triggerIdEdit");
    m_triggerIdEdit->setMaximumWidth(160);
    m_triggerIdEdit->setPlaceholderText(QStringLiteral("7DF"));
    m_triggerSignalLabel = make(new QLabel(m_triggerGroup), "triggerSignalLabel");
    auto* signalLayout = make(new QHBoxLayout, "triggerSignalLayout");
    m_triggerSignalCombo = make(new QComboBox(m_triggerGroup), "triggerSignalCombo");
    m_triggerSignalCombo->setMinimumContentsLength(24);
    m_triggerSignalCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_triggerOpCombo = make(new QComboBox(m_triggerGroup), "triggerOpCombo");
    m_triggerOpCombo->setMaximumWidth(64);
    // The combo index is stored directly as condition.op, so this order is the order of the
    // comparison codes, 0 through 5.
    m_triggerOpCombo->addItems({QStringLiteral(">"), QStringLiteral("\u2265"), QStringLiteral("<"),
                                QStringLiteral("\u2264"), QStringLiteral("="), QStringLiteral("\u2260")});
    m_triggerValueEdit = make(new QLineEdit(m_triggerGroup), "triggerValueEdit");
    m_triggerValueEdit->setMaximumWidth(120);
    m_triggerUnitLabel = make(new QLabel(m_triggerGroup), "triggerUnitLabel");
    signalLayout->addWidget(m_triggerSignalCombo);
    signalLayout->addWidget(m_triggerOpCombo);
    signalLayout->addWidget(m_triggerValueEdit);
    signalLayout->addWidget(m_triggerUnitLabel);
    m_triggerPreLabel = make(new QLabel(m_triggerGroup), "triggerPreLabel");
    m_triggerPreSpin = make(new QDoubleSpinBox(m_triggerGroup), "triggerPreSpin");
    m_triggerPreSpin->setDecimals(1);
    m_triggerPreSpin->setRange(0.0, 30.0);
    m_triggerPreSpin->setSingleStep(0.5);
    m_triggerPreSpin->setValue(2.0);
    m_triggerPreSpin->setSuffix(QStringLiteral(" s"));
    m_triggerPostLabel = make(new QLabel(m_triggerGroup), "triggerPostLabel");
    m_triggerPostSpin = make(new QDoubleSpinBox(m_triggerGroup), "triggerPostSpin");
    m_triggerPostSpin->setDecimals(1);
    // At 0 the post spin shows the special text "Until stopped", which retranslateUi sets.
    m_triggerPostSpin->setRange(0.0, 3600.0);
    m_triggerPostSpin->setValue(10.0);
    m_triggerPostSpin->setSuffix(QStringLiteral(" s"));
    m_triggerCountLabel = make(new QLabel(m_triggerGroup), "triggerCountLabel");
    m_triggerCountSpin = make(new QSpinBox(m_triggerGroup), "triggerCountSpin");
    m_triggerCountSpin->setRange(1, 999);
    m_triggerCountSpin->setValue(1);
    m_triggerHintLabel = make(new QLabel(m_triggerGroup), "triggerHintLabel");
    m_triggerHintLabel->setWordWrap(true);
    triggerLayout->addWidget(m_triggerKindLabel, 0, 0);
    triggerLayout->addWidget(m_triggerKindCombo, 0, 1);
    triggerLayout->addWidget(m_triggerChannelLabel, 0, 2);
    triggerLayout->addWidget(m_triggerChannelCombo, 0, 3);
    triggerLayout->addWidget(m_triggerIdLabel, 1, 0);
    triggerLayout->addWidget(m_triggerIdEdit, 1, 1);
    triggerLayout->addWidget(m_triggerSignalLabel, 2, 0);
    triggerLayout->addLayout(signalLayout, 2, 1, 1, 3);
    triggerLayout->addWidget(m_triggerPreLabel, 3, 0);
    triggerLayout->addWidget(m_triggerPreSpin, 3, 1);
    triggerLayout->addWidget(m_triggerPostLabel, 3, 2);
    triggerLayout->addWidget(m_triggerPostSpin, 3, 3);
    triggerLayout->addWidget(m_triggerCountLabel, 4, 0);
    triggerLayout->addWidget(m_triggerCountSpin, 4, 1);
    triggerLayout->addWidget(m_triggerHintLabel, 5, 0, 1, 5);
    mainLayout->addWidget(m_triggerGroup);

    auto* buttonLayout = make(new QHBoxLayout, "buttonLayout");
    buttonLayout->setSpacing(8);
    m_startButton = make(new QPushButton(this), "startButton");
    m_startButton->setIcon(QIcon(QStringLiteral(":/icons/play.svg")));
    m_startButton->setMinimumSize(130, 36);
    m_stopButton = make(new QPushButton(this), "stopButton");
    m_stopButton->setIcon(QIcon(QStringLiteral(":/icons/stop.svg")));
    m_stopButton->setMinimumSize(130, 36);
    m_stopButton->setEnabled(false);
    buttonLayout->addWidget(m_startButton);
    buttonLayout->addWidget(m_stopButton);
    buttonLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mainLayout->addLayout(buttonLayout);

    m_statusGroup = make(new QGroupBox(this), "statusGroup");
    auto* statusLayout = make(new QGridLayout(m_statusGroup), "statusLayout");
    const auto statusRow = [&](int row, QLabel*& title, QLabel*& value, const char* titleName, const char* valueName) {
        title = make(new QLabel(m_statusGroup), titleName);
        value = make(new QLabel(m_statusGroup), valueName);
        statusLayout->addWidget(title, row, 0);
        statusLayout->addWidget(value, row, 1);
    };
    statusRow(0, m_stateTitleLabel, m_stateValueLabel, "stateTitleLabel", "stateValueLabel");
    statusRow(1, m_framesTitleLabel, m_framesValueLabel, "framesTitleLabel", "framesValueLabel");
    statusRow(2, m_durationTitleLabel, m_durationValueLabel, "durationTitleLabel", "durationValueLabel");
    statusRow(3, m_fileTitleLabel, m_fileValueLabel, "fileTitleLabel", "fileValueLabel");
    // A path is shown as it is, never read as markup.
    m_fileValueLabel->setTextFormat(Qt::PlainText);
    m_framesValueLabel->setText(QStringLiteral("0"));
    m_durationValueLabel->setText(QStringLiteral("00:00:00"));
    m_fileValueLabel->setText(QStringLiteral("\u2014"));
    mainLayout->addWidget(m_statusGroup);
    mainLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

// Once a recorder is attached, onStatusTimer owns the state label, which is why changeEvent calls
// it after this function.
void LoggingPanel::retranslateUi()
{
    m_logConfigGroup->setTitle(loggingFormText("Logging"));
    m_filePathLabel->setText(loggingFormText("Log File:"));
    m_filePathEdit->setPlaceholderText(loggingFormText("Path to log file (.asc / .blf / .trc)"));
    m_browseButton->setText(loggingFormText("Browse…"));
    m_formatLabel->setText(loggingFormText("Format:"));
    m_triggerGroup->setTitle(loggingFormText("Triggered logging"));
    m_triggerKindLabel->setText(loggingFormText("Start when:"));
    m_triggerKindCombo->setItemText(0, loggingFormText("A message is received"));
    m_triggerKindCombo->setItemText(1, loggingFormText("A signal meets a condition"));
    m_triggerKindCombo->setItemText(2, loggingFormText("An error frame occurs"));
    m_triggerChannelLabel->setText(loggingFormText("Channel:"));
    m_triggerChannelCombo->setItemText(0, loggingFormText("Any channel"));
    m_triggerIdLabel->setText(loggingFormText("ID (hex):"));
    m_triggerSignalLabel->setText(loggingFormText("Signal:"));
    m_triggerSignalCombo->setPlaceholderText(loggingFormText("Add a DBC / LDF to the project first"));
    m_triggerValueEdit->setPlaceholderText(loggingFormText("Value"));
    m_triggerPreLabel->setText(loggingFormText("Keep before trigger:"));
    m_triggerPostLabel->setText(loggingFormText("Record after trigger:"));
    m_triggerPostSpin->setSpecialValueText(loggingFormText("Until stopped"));
    m_triggerCountLabel->setText(loggingFormText("Number of triggers:"));
    m_triggerHintLabel->setText(
        loggingFormText("Each trigger is saved to its own file, named after the log file with _001, _002… appended."));
    m_startButton->setText(loggingFormText("Start Logging"));
    m_stopButton->setText(loggingFormText("Stop Logging"));
    m_statusGroup->setTitle(loggingFormText("Status"));
    m_stateTitleLabel->setText(loggingFormText("State:"));
    m_framesTitleLabel->setText(loggingFormText("Frames logged:"));
    m_durationTitleLabel->setText(loggingFormText("Duration:"));
    m_fileTitleLabel->setText(loggingFormText("Current file:"));
    if (!m_recorder)
        m_stateValueLabel->setText(tr("Stopped"));
}

// With no current item (index -1), the extension falls back to .asc.
QString LoggingPanel::currentExtension() const
{
    const int index = m_formatCombo->currentIndex();
    return QLatin1String(index >= 0 && index <= 2 ? kExtensions[index] : kExtensions[0]);
}

QString LoggingPanel::defaultFolder() const
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/TarvoLogs";
}

// Uses the configured folder, or the Documents default when none is set. Each call stamps the
// current time into the name to the second, so every stop or config change proposes a new file.
QString LoggingPanel::defaultLogPath() const
{
    const QString folder = m_config.directory.isEmpty() ? defaultFolder() : m_config.directory;
    const QString name = QStringLiteral("tarvo_%1%2")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")),
                                  currentExtension());
    return QDir::toNativeSeparators(folder + "/" + name);
}

void LoggingPanel::updateFormatHint()
{
    m_formatHintLabel->setText(m_formatCombo->currentIndex() == 2
            ? loggingFormText("TRC is the PCAN trace format (PCAN-View / PCAN-Explorer). It holds CAN only: LIN frames are not recorded.")
            : loggingFormText("ASC and BLF can be opened in CANoe / CANalyzer. All formats can be replayed here."));
}

// The error-frame kind (2) hides both the ID row and the signal row.
void LoggingPanel::updateTriggerFields()
{
    const int kind = m_triggerKindCombo->currentIndex();
    for (QWidget* widget : {static_cast<QWidget*>(m_triggerIdLabel), static_cast<QWidget*>(m_triggerIdEdit)})
        widget->setVisible(kind == 0);
    for (QWidget* widget : {static_cast<QWidget*>(m_triggerSignalLabel), static_cast<QWidget*>(m_triggerSignalCombo),
                            static_cast<QWidget*>(m_triggerOpCombo), static_cast<QWidget*>(m_triggerValueEdit),
                            static_cast<QWidget*>(m_triggerUnitLabel)})
        widget->setVisible(kind == 1);
}

// Swaps the path's known extension for the new one; an unknown extension is kept and the new one
// is appended. For example, "run.blf" becomes "run.trc" after switching to TRC, while "run.log"
// becomes "run.log.trc". An empty path is replaced by a default path without reporting the config.
void LoggingPanel::onFormatChanged(int)
{
    updateFormatHint();
    QString path = m_filePathEdit->text().trimmed();
    if (path.isEmpty()) {
        m_filePathEdit->setText(defaultLogPath());
        return;
    }
    if (hasLogExtension(path))
        path.chop(4);
    m_filePathEdit->setText(path + currentExtension());
    reportConfig();
}

// An unknown format name makes find_if return the end, so the index is 3, which falls back to 0.
// Signals are blocked so onFormatChanged neither rewrites the path nor reports the config straight
// back. The path is then regenerated in the new config's folder.
void LoggingPanel::applyConfig(const Core::Models::LoggingConfig& config)
{
    m_config = config;
    const int format = static_cast<int>(
        std::find_if(std::begin(kFormatNames), std::end(kFormatNames),
                     [&config](const char* name) { return config.format == QLatin1String(name); }) -
        std::begin(kFormatNames));
    const bool blocked = m_formatCombo->blockSignals(true);
    m_formatCombo->setCurrentIndex(format < 3 ? format : 0);
    m_formatCombo->blockSignals(blocked);
    updateFormatHint();
    m_filePathEdit->setText(defaultLogPath());
}

// A path inside the default folder stores an empty directory, and any other path stores its
// absolute folder. The format is always taken from the combo. Emitting nothing when the result is
// unchanged keeps repeated editingFinished calls quiet.
void LoggingPanel::reportConfig()
{
    Core::Models::LoggingConfig shown = m_config;
    const int format = m_formatCombo->currentIndex();
    shown.format = QLatin1String(kFormatNames[format >= 0 && format < 3 ? format : 0]);
    const QString path = m_filePathEdit->text().trimmed();
    if (!path.isEmpty()) {
        // The default folder is kept as none: it is another one on another computer.
        const QString folder = QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(path)).absolutePath());
        shown.directory = folder == QDir::cleanPath(defaultFolder()) ? QString() : QDir::toNativeSeparators(folder);
    }
    if (shown == m_config)
        return;
    m_config = shown;
    emit configChanged(m_config);
}

// The filter chosen in the dialog decides the extension; if indexOf finds no filter, index 0 (ASC)
// is used. For example, "trace" with the BLF filter becomes "trace.blf", and "trace.asc" with that
// filter also becomes "trace.blf". Signals are blocked so onFormatChanged does not rewrite the
// chosen name a second time.
void LoggingPanel::onBrowseClicked()
{
    const QStringList filters = {tr("ASC Log Files (*.asc)"), tr("BLF Log Files (*.blf)"),
                                 tr("PCAN Trace Files (*.trc)")};
    const int current = m_formatCombo->currentIndex();
    QString selected = filters.value(current >= 0 && current < filters.size() ? current : 0);
    QString name = QFileDialog::getSaveFileName(this, tr("Select Log File"), m_filePathEdit->text(),
                                                filters.join(QStringLiteral(";;")), &selected);
    if (name.isEmpty())
        return;
    const int index = std::max(0, static_cast<int>(filters.indexOf(selected)));
    const QString extension = QLatin1String(kExtensions[index]);
    if (!name.endsWith(extension, Qt::CaseInsensitive)) {
        if (hasLogExtension(name))
            name.chop(4);
        name += extension;
    }
    const bool blocked = m_formatCombo->blockSignals(true);
    m_formatCombo->setCurrentIndex(index);
    m_filePathEdit->setText(QDir::toNativeSeparators(name));
    updateFormatHint();
    m_formatCombo->blockSignals(blocked);
    reportConfig();
}

// Fills config from the trigger fields and returns false with a user-facing message in error when
// a field is invalid. The channel combo sets bus and channel first; a signal trigger then replaces
// the bus with the signal's own bus, so "any channel" still yields a definite bus while the
// channel stays -1.
bool LoggingPanel::readTriggerConfig(LogTriggerConfig& config, QString& error) const
{
    Core::Services::LogTriggerCondition& condition = config.condition;
    const TriggerChannel channel = triggerChannelAt(m_triggerChannelCombo->currentIndex());
    condition.bus = channel.bus;
    condition.channel = channel.channel;
    const int kind = m_triggerKindCombo->currentIndex();
    if (kind == 0) {
        condition.kind = 0;
        uint32_t id = 0;
        if (!parseTriggerId(m_triggerIdEdit->text(), id)) {
            error = tr("Enter the message ID in hex, for example 7DF or 18DAF100.");
            return false;
        }
        // LIN identifiers are 6-bit, so a LIN channel accepts only 0 to 3F.
        if (channel.bus == 1 && id > 0x3F) {
            error = tr("A LIN frame ID is between 0 and 3F.");
            return false;
        }
        condition.id = id;
    } else if (kind == 1) {
        condition.kind = 1;
        const int item = m_triggerSignalCombo->currentIndex();
        error = lookupTriggerSignal(m_project, m_triggerSignalCombo, item, condition.layout, condition.signalIndex);
        if (!error.isEmpty())
            return false;
        const int signalBus = m_triggerSignalCombo->itemData(item, kRoleBus).toInt();
        if (channel.bus != -1 && channel.bus != signalBus) {
            error = signalBus == 1 ? tr("This is a LIN signal. Choose a LIN channel or any channel.")
                                   : tr("This is a CAN signal. Choose a CAN channel or any channel.");
            return false;
        }
        condition.bus = signalBus;
        condition.id = m_triggerSignalCombo->itemData(item, kRoleId).toUInt();
        condition.op = std::clamp(m_triggerOpCombo->currentIndex(), 0, 5);
        bool ok = false;
        // The threshold is compared against the physical value, so it is a decimal number and not
        // hex.
        const double threshold = m_triggerValueEdit->text().trimmed().toDouble(&ok);
        if (!ok) {
            error = tr("Enter the value to compare with (physical value, a number).");
            return false;
        }
        condition.threshold = threshold;
    } else {
        condition.kind = 2;
    }
    config.preTriggerSeconds = m_triggerPreSpin->value();
    config.postTriggerSeconds = m_triggerPostSpin->value();
    config.triggerCount = m_triggerCountSpin->value();
    return true;
}

// The steps run in this order: normalise the path and extension, sync the format combo to that
// extension, report the config, validate the trigger, save the settings, create the folder, ask
// about replacing an existing file, and finally start the recorder. A trigger error stops the
// start before anything is saved or created.
void LoggingPanel::onStartClicked()
{
    if (!m_recorder)
        return;
    QString path = m_filePathEdit->text().trimmed();
    if (path.isEmpty()) {
        path = defaultLogPath();
        m_filePathEdit->setText(path);
    } else if (!hasLogExtension(path)) {
        path += currentExtension();
        m_filePathEdit->setText(path);
    }
    {
        const bool blocked = m_formatCombo->blockSignals(true);
        m_formatCombo->setCurrentIndex(formatIndexForPath(path));
        m_formatCombo->blockSignals(blocked);
        updateFormatHint();
    }
    reportConfig();
    const bool triggered = m_triggerGroup->isChecked();
    LogTriggerConfig config;
    if (triggered) {
        QString error;
        if (!readTriggerConfig(config, error)) {
            Dialogs::MessageDialog::warning(this, tr("Triggered logging"), error);
            return;
        }
    }
    saveTriggerSettings();

    const QFileInfo info(path);
    const QDir folder = info.absoluteDir();
    if (!folder.exists() && !QDir().mkpath(folder.absolutePath())) {
        Dialogs::MessageDialog::warning(this, tr("Logging"), tr("Cannot create directory:\n%1").arg(folder.absolutePath()));
        return;
    }
    // Browse asks before an existing file is replaced; a path typed into the field gets the same question.
    if (!triggered && info.exists()) {
        const int answer = Dialogs::MessageDialog::question(
            this, tr("Logging"), tr("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(path)));
        if (answer != Dialogs::MessageDialog::Yes)
            return;
    }
    if (triggered) {
        // A failed triggered start is reported as logging already running.
        if (!m_recorder->startTriggeredLogging(QDir::toNativeSeparators(path).toStdString(), config)) {
            Dialogs::MessageDialog::warning(this, tr("Logging"), tr("Logging is already running."));
            return;
        }
    } else if (!m_recorder->startLogging(path.toStdString())) {
        // A file that opened but could not take its first lines (a full disk) says why.
        const QString reason = QString::fromStdString(m_recorder->lastError());
        Dialogs::MessageDialog::warning(this, tr("Logging"),
                                        reason.isEmpty() ? tr("Failed to open log file:\n%1").arg(path)
                                                         : tr("Failed to write log file:\n%1\n(%2)").arg(path, reason));
        return;
    }
    // The start time and the timer are set only after the recorder has accepted the start, so a
    // failed start leaves the status idle.
    m_startTimeMs = QDateTime::currentMSecsSinceEpoch();
    m_fileValueLabel->setText(path);
    m_statusTimer.start();
    onStatusTimer();
    emit loggingStateChanged(true);
    LogManager::getInstance().info((triggered ? "Triggered logging armed: " : "Logging started: ") + path.toStdString());
}

// Clearing m_wasLogging before onStatusTimer stops that call from treating this stop as a run that
// ended on its own, which would emit loggingStateChanged and report write failures a second time.
void LoggingPanel::onStopClicked()
{
    if (!m_recorder)
        return;
    const bool wasLogging = m_recorder->isLogging();
    m_recorder->stopLogging();
    m_statusTimer.stop();
    m_wasLogging = false;
    onStatusTimer();
    emit loggingStateChanged(false);
    LogManager::getInstance().info("Logging stopped");
    m_filePathEdit->setText(defaultLogPath());
    // Closing writes what was still buffered, which may fail too.
    if (wasLogging)
        reportWriteFailure();
}

// Does nothing unless the recorder reports a failure; the message names the recorder's current
// file and its last error.
void LoggingPanel::reportWriteFailure()
{
    if (!m_recorder || !m_recorder->failed())
        return;
    Dialogs::MessageDialog::warning(
        this, tr("Logging"),
        tr("Logging stopped: %1 could not be written (%2).\nThe frames logged before are kept in the file.")
            .arg(QDir::toNativeSeparators(QString::fromStdString(m_recorder->currentFilePath())),
                 QString::fromStdString(m_recorder->lastError())));
}

// The "of %2" count is the triggerCount from the recorder's own trigger config, not the spin box,
// so it stays correct after the fields are edited.
QString LoggingPanel::triggerStateText() const
{
    if (!m_recorder)
        return tr("Stopped");
    const int recorded = m_recorder->triggersRecorded();
    const int count = m_recorder->triggerConfig().triggerCount;
    switch (m_recorder->triggerState()) {
    case TriggerState::Waiting:
        return recorded == 0 ? tr("Waiting for trigger")
                             : tr("Waiting for trigger (%1 of %2 recorded)").arg(recorded).arg(count);
    case TriggerState::Recording:
        return tr("Recording trigger %1 of %2").arg(recorded).arg(count);
    case TriggerState::Finished:
        return m_recorder->triggerFileFailed() ? tr("Stopped: cannot create the log file")
                                               : tr("Finished: %1 trigger(s) recorded").arg(recorded);
    default:
        return tr("Stopped");
    }
}

// A run that ends by itself, for example after the last trigger or on a write error, is detected
// as m_wasLogging true and isLogging false. The handler stops the timer, announces the end and
// proposes a new path, then shows any write failure only after the labels are updated. The
// duration label updates only while logging and keeps its last value afterwards.
void LoggingPanel::onStatusTimer()
{
    const bool logging = m_recorder && m_recorder->isLogging();
    const bool ended = m_wasLogging && !logging;
    if (ended) {
        m_statusTimer.stop();
        emit loggingStateChanged(false);
        m_filePathEdit->setText(defaultLogPath());
    }
    m_wasLogging = logging;
    for (QWidget* widget : {static_cast<QWidget*>(m_startButton), static_cast<QWidget*>(m_filePathEdit),
                            static_cast<QWidget*>(m_browseButton), static_cast<QWidget*>(m_formatCombo),
                            static_cast<QWidget*>(m_triggerGroup)})
        widget->setEnabled(!logging);
    m_stopButton->setEnabled(logging);

    const TriggerState state = m_recorder ? m_recorder->triggerState() : TriggerState::Off;
    if (state != TriggerState::Off)
        m_stateValueLabel->setText(triggerStateText());
    else
        m_stateValueLabel->setText(logging ? tr("Recording") : tr("Stopped"));
    if (m_recorder) {
        m_framesValueLabel->setText(QString::number(m_recorder->messageCount()));
        if (state != TriggerState::Off) {
            // Before the first trigger, the label shows the file the first trigger will write
            // (number 1) and a frame count of 0.
            if (m_recorder->triggersRecorded() < 1) {
                m_fileValueLabel->setText(
                    QString::fromStdString(LogRecorder::triggerFilePath(m_recorder->triggerBasePath(), 1)));
                m_framesValueLabel->setText(QStringLiteral("0"));
            } else {
                m_fileValueLabel->setText(QString::fromStdString(m_recorder->currentFilePath()));
            }
        }
    }
    if (logging && m_startTimeMs > 0) {
        const qint64 seconds = (QDateTime::currentMSecsSinceEpoch() - m_startTimeMs) / 1000;
        m_durationValueLabel->setText(loggingDurationText(seconds));
    }
    if (ended)
        reportWriteFailure();
}

// Adopts a run already in progress: the path, format and trigger checkbox are taken from the
// recorder. The duration counts from this call, not from the run's real start. The final
// onStatusTimer call sets the enabled state even when there is no run.
void LoggingPanel::setLogRecorder(std::shared_ptr<LogRecorder> recorder)
{
    m_recorder = std::move(recorder);
    if (m_recorder && m_recorder->isLogging()) {
        const bool triggered = m_recorder->triggerState() != TriggerState::Off;
        const QString path = QString::fromStdString(triggered ? m_recorder->triggerBasePath()
                                                              : m_recorder->currentFilePath());
        const bool blocked = m_formatCombo->blockSignals(true);
        m_formatCombo->setCurrentIndex(formatIndexForPath(path));
        m_filePathEdit->setText(path);
        m_triggerGroup->setChecked(triggered);
        m_fileValueLabel->setText(path);
        m_startTimeMs = QDateTime::currentMSecsSinceEpoch();
        m_statusTimer.start();
        m_formatCombo->blockSignals(blocked);
    }
    onStatusTimer();
}

void LoggingPanel::setProject(Core::Models::Project* project)
{
    m_project = project;
    refreshTriggerSignals();
}

// Keeps the current selection by its text, and on the first fill uses the text saved in user
// settings. Items are named "Message.Signal", DBC files first and then LDF files, and when names
// repeat across files findText picks the first match. Signals are blocked while the combo is
// rebuilt, so the unit label is updated explicitly afterwards.
void LoggingPanel::refreshTriggerSignals()
{
    QString keep = m_triggerSignalCombo->currentText();
    if (keep.isEmpty())
        keep = Infrastructure::Config::userSettings().value(QStringLiteral("logging/trigger/signal")).toString();
    const bool blocked = m_triggerSignalCombo->blockSignals(true);
    m_triggerSignalCombo->clear();
    if (m_project != nullptr) {
        for (const auto& [path, dbc] : m_project->dbcDatabases()) {
            for (const Core::Services::DbcMessage& message : dbc.messages) {
                for (const Core::Services::DbcSignal& signal : message.signals) {
                    const int row = m_triggerSignalCombo->count();
                    m_triggerSignalCombo->addItem(QString::fromStdString(message.name + "." + signal.name));
                    m_triggerSignalCombo->setItemData(row, 0, kRoleBus);
                    m_triggerSignalCombo->setItemData(row, path, kRolePath);
                    m_triggerSignalCombo->setItemData(row, message.id, kRoleId);
                    m_triggerSignalCombo->setItemData(row, message.isExtended, kRoleExtended);
                    m_triggerSignalCombo->setItemData(row, QString::fromStdString(signal.name), kRoleSignal);
                }
            }
        }
        for (const auto& [path, ldf] : m_project->ldfDatabases()) {
            for (const Core::Services::LdfFrame& frame : ldf.frames) {
                for (const Core::Services::LdfSignalPlacement& placed : frame.signals) {
                    const int row = m_triggerSignalCombo->count();
                    m_triggerSignalCombo->addItem(QString::fromStdString(frame.name + "." + placed.signalName));
                    m_triggerSignalCombo->setItemData(row, 1, kRoleBus);
                    m_triggerSignalCombo->setItemData(row, path, kRolePath);
                    m_triggerSignalCombo->setItemData(row, static_cast<int>(frame.id), kRoleId);
                    m_triggerSignalCombo->setItemData(row, false, kRoleExtended);
                    m_triggerSignalCombo->setItemData(row, QString::fromStdString(placed.signalName), kRoleSignal);
                }
            }
        }
    }
    const int found = m_triggerSignalCombo->findText(keep, Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_triggerSignalCombo->setCurrentIndex(found >= 0 ? found : (m_triggerSignalCombo->count() > 0 ? 0 : -1));
    m_triggerSignalCombo->setPlaceholderText(loggingFormText("Add a DBC / LDF to the project first"));
    onTriggerSignalChanged();
    m_triggerSignalCombo->blockSignals(blocked);
}

void LoggingPanel::onTriggerSignalChanged()
{
    Core::Services::MessageLayout layout;
    uint32_t index = 0;
    const QString error
        = lookupTriggerSignal(m_project, m_triggerSignalCombo, m_triggerSignalCombo->currentIndex(), layout, index);
    // signals[index] is read only when the lookup succeeded, which is when index is valid.
    m_triggerUnitLabel->setText(error.isEmpty() ? QString::fromStdString(layout.signals[index].unit) : QString());
}

void LoggingPanel::onTriggerKindChanged()
{
    if (m_triggerKindCombo->currentIndex() == 1)
        refreshTriggerSignals();
    updateTriggerFields();
}

// Saved indexes are clamped to each combo's range. The signal is not restored here;
// refreshTriggerSignals reads it when the combo is rebuilt.
void LoggingPanel::loadTriggerSettings()
{
    QSettings settings = Infrastructure::Config::userSettings();
    settings.beginGroup(QLatin1String(kSettingsGroup));
    m_triggerGroup->setChecked(settings.value(QStringLiteral("enabled"), false).toBool());
    m_triggerKindCombo->setCurrentIndex(std::clamp(settings.value(QStringLiteral("kind"), 0).toInt(), 0, 2));
    m_triggerChannelCombo->setCurrentIndex(std::clamp(settings.value(QStringLiteral("channel"), 0).toInt(), 0, 4));
    m_triggerIdEdit->setText(settings.value(QStringLiteral("id")).toString());
    m_triggerOpCombo->setCurrentIndex(std::clamp(settings.value(QStringLiteral("op"), 0).toInt(), 0, 5));
    m_triggerValueEdit->setText(settings.value(QStringLiteral("value")).toString());
    m_triggerPreSpin->setValue(settings.value(QStringLiteral("pre"), 2.0).toDouble());
    m_triggerPostSpin->setValue(settings.value(QStringLiteral("post"), 10.0).toDouble());
    m_triggerCountSpin->setValue(settings.value(QStringLiteral("count"), 1).toInt());
}

// Called only from Start, after the trigger fields have been checked, so settings rejected by
// readTriggerConfig are never saved.
void LoggingPanel::saveTriggerSettings()
{
    QSettings settings = Infrastructure::Config::userSettings();
    settings.beginGroup(QLatin1String(kSettingsGroup));
    settings.setValue(QStringLiteral("enabled"), m_triggerGroup->isChecked());
    settings.setValue(QStringLiteral("kind"), m_triggerKindCombo->currentIndex());
    settings.setValue(QStringLiteral("channel"), m_triggerChannelCombo->currentIndex());
    settings.setValue(QStringLiteral("id"), m_triggerIdEdit->text().trimmed());
    settings.setValue(QStringLiteral("signal"), m_triggerSignalCombo->currentText());
    settings.setValue(QStringLiteral("op"), m_triggerOpCombo->currentIndex());
    settings.setValue(QStringLiteral("value"), m_triggerValueEdit->text().trimmed());
    settings.setValue(QStringLiteral("pre"), m_triggerPreSpin->value());
    settings.setValue(QStringLiteral("post"), m_triggerPostSpin->value());
    settings.setValue(QStringLiteral("count"), m_triggerCountSpin->value());
}

void LoggingPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // onStatusTimer disables the trigger group while logging, so the signal list is not rebuilt
    // during a run and the chosen signal stays as it is.
    if (m_triggerGroup->isEnabled())
        refreshTriggerSignals();
}

void LoggingPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        updateFormatHint();
        onStatusTimer();
    }
    QWidget::changeEvent(event);
}

} // namespace GUI::Widgets
