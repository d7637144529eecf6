/*
 * Updates or rolls back a device's firmware through a shared updater. On opening, it loads the
 * newest package from the firmware folder, reads the device version and shows both. refreshDisplay
 * is the one place that derives the labels and button states from the device status and version,
 * the loaded package and m_busy, and it is called after each change to them. Start asks the user
 * to confirm, sets m_busy and runs the update on a std::thread; progress, restart and the final
 * outcome are queued back to the GUI thread as onProgress, onRestarting and onOutcome. While busy,
 * refreshing, choosing a file, closing and rejecting are refused, and the worker is joined before
 * a new one starts and in the destructor.
 */
#include "gui/dialogs/FirmwareUpdateDialog.h"

#include "gui/dialogs/MessageDialog.h"
#include "gui/util/FormTexts.h"
#include "gui/util/GuiLog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace GUI::Dialogs {

using Core::Diagnostics::compareFirmwareVersions;
using Core::Diagnostics::FirmwareUpdateOutcome;
using Core::Diagnostics::FirmwareVersion;
namespace FirmwareResult = Core::Diagnostics::FirmwareResult;

namespace {

constexpr GUI::Util::FormTexts formText("FirmwareUpdateDialog");

QString bundledFirmwareFolder()
{
    // Bundled packages are looked for in a "firmware" folder beside the executable.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/firmware");
}

using GUI::Util::logInfo;

// Shows the wait cursor while a blocking call to the device library runs.
class WaitCursor {
public:
    // The override cursor is pushed here and popped in the destructor, so it is restored on every
    // path out of the scope; copying is deleted so that one push is never popped twice.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

FirmwareUpdateDialog::FirmwareUpdateDialog(QWidget* parent) : FirmwareUpdateDialog(parent, Environment{}) {}

FirmwareUpdateDialog::FirmwareUpdateDialog(QWidget* parent, Environment environment)
    : TarvoDialog(parent), m_environment(std::move(environment))
{
    // An empty library path falls back to the driver's default. The updater is held by shared_ptr
    // so the worker thread can keep its own share of it.
    m_updater = std::make_shared<Core::Diagnostics::NvbFirmwareUpdater>(
        m_environment.libraryPath.empty() ? Drivers::defaultNvbLibraryPath() : m_environment.libraryPath,
        m_environment.sleep);
    // The file chooser is kept as a callable, used by onChooseFileClicked; by default it is the
    // standard open-file dialog.
    m_chooseFile = [](QWidget* owner, const QString& caption, const QString& start, const QString& filter) {
        return QFileDialog::getOpenFileName(owner, caption, start, filter);
    };

    buildUi();

    // An empty environment folder means the folder beside the executable. If no package there
    // loads, the dialog opens with none loaded.
    const QString folder =
        m_environment.firmwareFolder.isEmpty() ? bundledFirmwareFolder() : m_environment.firmwareFolder;
    QString bundled;
    if (Core::Diagnostics::findNewestFirmwarePackage(folder, &bundled, nullptr))
        loadPackage(bundled);

    // The status line is cleared after the read so that refreshDisplay, which writes only into an
    // empty status, can add its up-to-date or rollback note.
    readDeviceVersion();
    lblStatus->clear();
    refreshDisplay();
}

FirmwareUpdateDialog::~FirmwareUpdateDialog()
{
    // Blocks until a running update finishes; a std::thread that is still joinable when destroyed
    // calls std::terminate.
    joinWorker();
}

bool FirmwareUpdateDialog::findBundledFirmware(QString* path, FirmwareVersion* version)
{
    // Static, so it searches only the bundled folder and ignores any environment folder.
    return Core::Diagnostics::findNewestFirmwarePackage(bundledFirmwareFolder(), path, version);
}

void FirmwareUpdateDialog::buildUi()
{
    setObjectName(QStringLiteral("FirmwareUpdateDialog"));
    resize(560, 300);

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setObjectName(QStringLiteral("mainLayout"));

    auto* infoLayout = new QFormLayout;
    infoLayout->setObjectName(QStringLiteral("infoLayout"));
    const auto label = [this](const char* name) {
        auto* made = new QLabel(this);
        made->setObjectName(QLatin1String(name));
        return made;
    };
    const auto button = [this](const char* name) {
        auto* made = new QPushButton(this);
        made->setObjectName(QLatin1String(name));
        return made;
    };

    lblDeviceCaption = label("lblDeviceCaption");
    lblDevice = label("lblDevice");
    btnRefresh = button("btnRefresh");
    auto* deviceRowLayout = new QHBoxLayout;
    deviceRowLayout->setObjectName(QStringLiteral("deviceRowLayout"));
    deviceRowLayout->addWidget(lblDevice, 1);
    deviceRowLayout->addWidget(btnRefresh);
    infoLayout->addRow(lblDeviceCaption, deviceRowLayout);

    lblCurrentCaption = label("lblCurrentCaption");
    lblCurrentVersion = label("lblCurrentVersion");
    infoLayout->addRow(lblCurrentCaption, lblCurrentVersion);

    lblPackageCaption = label("lblPackageCaption");
    lblPackageVersion = label("lblPackageVersion");
    lblPackageVersion->setWordWrap(true);
    btnChooseFile = button("btnChooseFile");
    auto* packageRowLayout = new QHBoxLayout;
    packageRowLayout->setObjectName(QStringLiteral("packageRowLayout"));
    packageRowLayout->addWidget(lblPackageVersion, 1);
    packageRowLayout->addWidget(btnChooseFile);
    infoLayout->addRow(lblPackageCaption, packageRowLayout);
    mainLayout->addLayout(infoLayout);

    lblNotice = label("lblNotice");
    lblNotice->setWordWrap(true);
    mainLayout->addWidget(lblNotice);

    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    mainLayout->addWidget(progressBar);

    lblStatus = label("lblStatus");
    lblStatus->setWordWrap(true);
    mainLayout->addWidget(lblStatus);
    mainLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* buttonLayout = new QHBoxLayout;
    buttonLayout->setObjectName(QStringLiteral("buttonLayout"));
    buttonLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnStart = button("btnStart");
    btnStart->setProperty("class", QStringLiteral("primary"));
    btnClose = button("btnClose");
    buttonLayout->addWidget(btnStart);
    buttonLayout->addWidget(btnClose);
    mainLayout->addLayout(buttonLayout);
    setFooterRow(buttonLayout);

    // retranslateUi sets the captions, and the value labels then show "-" until the device and the
    // package are read.
    retranslateUi();
    lblDevice->setText(QStringLiteral("-"));
    lblCurrentVersion->setText(QStringLiteral("-"));
    lblPackageVersion->setText(QStringLiteral("-"));
    for (QPushButton* fixed : {btnRefresh, btnChooseFile})
        fixed->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    connect(btnRefresh, &QPushButton::clicked, this, &FirmwareUpdateDialog::onRefreshClicked);
    connect(btnChooseFile, &QPushButton::clicked, this, &FirmwareUpdateDialog::onChooseFileClicked);
    connect(btnStart, &QPushButton::clicked, this, &FirmwareUpdateDialog::onStartClicked);
    connect(btnClose, &QPushButton::clicked, this, &FirmwareUpdateDialog::reject);

    // The width grows to at least 36 text-line heights, so it scales with the font, and the height
    // to at least the size hint; the earlier 560 by 300 stays as a floor.
    resize(std::max(width(), 36 * fontMetrics().height()), std::max(height(), sizeHint().height()));
}

void FirmwareUpdateDialog::retranslateUi()
{
    setWindowTitle(formText("Firmware Update"));
    lblDeviceCaption->setText(formText("Device:"));
    btnRefresh->setText(formText("Refresh"));
    lblCurrentCaption->setText(formText("Current firmware:"));
    lblPackageCaption->setText(formText("Update package:"));
    btnChooseFile->setText(formText("Choose File..."));
    lblNotice->setText(formText("Keep the device connected and do not close the software during the update. The "
                                "device restarts automatically when the update finishes."));
    btnStart->setText(formText("Start Update"));
    btnClose->setText(formText("Close"));
}

// A package is taken only if the file opens and parses as valid. On failure every package member
// keeps its previous value, so a bad choice leaves the earlier package loaded.
bool FirmwareUpdateDialog::loadPackage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    const Core::Diagnostics::FirmwarePackageInfo info = Core::Diagnostics::parseFirmwarePackage(bytes);
    if (!info.valid)
        return false;
    // The bytes, path, version and loaded flag change together, so the display and the worker
    // always see one consistent package.
    m_packageBytes = bytes;
    m_packagePath = QFileInfo(path).absoluteFilePath();
    m_packageVersion = info.version;
    m_packageLoaded = true;
    logInfo(QStringLiteral("Firmware package loaded: ") + m_packagePath + QStringLiteral(" v") +
            m_packageVersion.toString());
    refreshDisplay();
    return true;
}

void FirmwareUpdateDialog::readDeviceVersion()
{
    WaitCursor wait;
    FirmwareVersion version;
    // The status is always stored, but the version only on Ok, so a failed read keeps the old
    // version, which refreshDisplay shows only while the status is Ok.
    m_deviceStatus = m_updater->readVersion(version);
    if (m_deviceStatus == FirmwareResult::Ok)
        m_deviceVersion = version;
}

void FirmwareUpdateDialog::refreshDisplay()
{
    const bool deviceReady = m_deviceStatus == FirmwareResult::Ok;
    if (deviceReady) {
        lblDevice->setText(tr("MZR-NVB connected"));
        lblCurrentVersion->setText(m_deviceVersion.toString());
    } else {
        lblDevice->setText(Core::Diagnostics::firmwareResultText(m_deviceStatus));
        lblCurrentVersion->setText(QStringLiteral("-"));
    }
    if (m_packageLoaded) {
        lblPackageVersion->setText(m_packageVersion.toString());
        lblPackageVersion->setToolTip(QDir::toNativeSeparators(m_packagePath));
    } else {
        lblPackageVersion->setText(tr("No firmware package found"));
        lblPackageVersion->setToolTip(QString());
    }
    // A positive value means the package is newer than the device, 0 equal, negative older. It is
    // also 0 when either side is missing, and Start is then disabled anyway.
    const int newer = m_packageLoaded && deviceReady ? compareFirmwareVersions(m_packageVersion, m_deviceVersion) : 0;
    // The note is written only into an empty status line, so the result of a finished update stays
    // until a refresh clears it.
    if (!m_busy && deviceReady && m_packageLoaded && lblStatus->text().isEmpty()) {
        if (newer == 0)
            lblStatus->setText(tr("The device firmware is already up to date."));
        else if (newer < 0)
            lblStatus->setText(
                tr("The selected firmware is older than the device firmware. Installing it rolls the device back."));
    }
    // Start needs an idle dialog, a readable device, a loaded package and different versions:
    // equal versions disable it, while an older package keeps it enabled as a rollback.
    btnStart->setEnabled(!m_busy && deviceReady && m_packageLoaded && newer != 0);
    for (QPushButton* idleOnly : {btnRefresh, btnChooseFile, btnClose})
        idleOnly->setEnabled(!m_busy);
}

void FirmwareUpdateDialog::onRefreshClicked()
{
    if (m_busy)
        return;
    readDeviceVersion();
    lblStatus->clear();
    refreshDisplay();
}

void FirmwareUpdateDialog::onChooseFileClicked()
{
    if (m_busy)
        return;
    // Browsing starts in the loaded package's folder, or the program's folder when no package is
    // loaded.
    const QString start =
        m_packageLoaded ? QFileInfo(m_packagePath).absolutePath() : QCoreApplication::applicationDirPath();
    const QString chosen = m_chooseFile(this, tr("Choose Firmware File"), start, tr("Firmware (*.bin)"));
    // Cancelling the chooser gives an empty path and does nothing; only a chosen file that fails
    // to load brings up the warning.
    if (chosen.isEmpty() || loadPackage(chosen))
        return;
    MessageDialog::warning(this, windowTitle(), Core::Diagnostics::firmwareResultText(FirmwareResult::InvalidPackage));
}

void FirmwareUpdateDialog::onStartClicked()
{
    if (m_busy || m_deviceStatus != FirmwareResult::Ok || !m_packageLoaded)
        return;
    // The rollback flag is fixed at start, and onOutcome reads it to explain a version that did
    // not change.
    m_rollBack = compareFirmwareVersions(m_packageVersion, m_deviceVersion) < 0;
    const QString device = m_deviceVersion.toString();
    const QString package = m_packageVersion.toString();
    // A rollback asks with a warning icon and No as the default button, so Enter declines it; a
    // normal update passes 0 for the default button.
    const int answer =
        m_rollBack
            ? MessageDialog::question(
                  this, windowTitle(),
                  tr("Roll the device firmware back from %1 to %2?\n\nOnly do this when advised by technical "
                     "support. If the selected version is below the security level the device requires, the device "
                     "refuses it and keeps its current firmware.\n\nThe update takes about one to two minutes. Do "
                     "not unplug the device during the update.")
                      .arg(device, package),
                  MessageDialog::Yes | MessageDialog::No, MessageDialog::No, MessageDialog::Warning)
            : MessageDialog::question(this, windowTitle(),
                                      tr("Update the device firmware from %1 to %2?\n\nThe update takes about one to "
                                         "two minutes. Do not unplug the device during the update.")
                                          .arg(device, package),
                                      MessageDialog::Yes | MessageDialog::No, 0, MessageDialog::Question);
    if (answer != MessageDialog::Yes)
        return;

    logInfo((m_rollBack ? QStringLiteral("Firmware rollback started: ") : QStringLiteral("Firmware update started: ")) +
            device + QStringLiteral(" -> ") + package + QStringLiteral(" (") + m_packagePath + QStringLiteral(")"));
    // m_busy is set before refreshDisplay, so every button, Start included, is disabled for the
    // run.
    m_busy = true;
    refreshDisplay();
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    lblStatus->setText(tr("Sending firmware to the device..."));

    // onOutcome normally joins the previous thread already; this join still has to come before the
    // assignment, because assigning to a joinable std::thread calls std::terminate.
    joinWorker();
    // The worker owns its copy of the package and a share of the updater; what it reports is
    // posted to this dialog, and a post that arrives after the dialog is gone is dropped.
    QPointer<FirmwareUpdateDialog> self(this);
    // Everything the thread uses is captured by value: its own copy of the package bytes, a share
    // of the updater and the wait time fixed at start.
    m_worker = std::thread([self, updater = m_updater, package = m_packageBytes,
                            waitSeconds = m_environment.waitSeconds] {
        Core::Diagnostics::FirmwareUpdateCallbacks callbacks;
        // Posting with QueuedConnection makes the lambda run on the dialog's thread. The lambda
        // tests self again because the dialog can be deleted between posting and running.
        callbacks.progress = [self](int percent) {
            QMetaObject::invokeMethod(
                self.data(), [self, percent] {
                    if (self)
                        self->onProgress(percent);
                },
                Qt::QueuedConnection);
        };
        callbacks.restarting = [self] {
            QMetaObject::invokeMethod(
                self.data(), [self] {
                    if (self)
                        self->onRestarting();
                },
                Qt::QueuedConnection);
        };
        // This call blocks the worker thread for the whole update, including the wait of
        // waitSeconds passed to it.
        const FirmwareUpdateOutcome outcome = Core::Diagnostics::runFirmwareUpdate(*updater, package, callbacks,
                                                                                  waitSeconds);
        QMetaObject::invokeMethod(
            self.data(), [self, outcome] {
                if (self)
                    self->onOutcome(outcome);
            },
            Qt::QueuedConnection);
    });
}

void FirmwareUpdateDialog::onProgress(int percent)
{
    progressBar->setValue(percent);
}

void FirmwareUpdateDialog::onRestarting()
{
    // A range of 0 to 0 turns the bar into a busy indicator with no percentage while the device
    // restarts.
    progressBar->setRange(0, 0);
    lblStatus->setText(tr("The device is restarting and installing the new firmware..."));
}

void FirmwareUpdateDialog::onOutcome(const FirmwareUpdateOutcome& outcome)
{
    progressBar->setRange(0, 100);
    bool succeeded = false;
    QString message;
    // Success requires Ok and a version read back that equals the package. A different version
    // means the device kept its firmware, explained as a refused rollback or a failed
    // verification.
    if (outcome.code == FirmwareResult::Ok && outcome.versionRead) {
        m_deviceStatus = FirmwareResult::Ok;
        m_deviceVersion = outcome.version;
        if (compareFirmwareVersions(outcome.version, m_packageVersion) == 0) {
            progressBar->setValue(100);
            message = tr("Update succeeded. The device firmware is now %1.").arg(outcome.version.toString());
            succeeded = true;
        } else if (m_rollBack) {
            message = tr("The device kept firmware %1: it does not allow rolling back to %2, because that version is "
                         "below the security level the device requires. Please contact support.")
                          .arg(m_deviceVersion.toString(), m_packageVersion.toString());
        } else {
            message = tr("The device restarted but its firmware is still %1: the new firmware did not pass "
                         "verification and the device kept its previous firmware. Please contact support.")
                          .arg(m_deviceVersion.toString());
        }
    } else if (outcome.code == FirmwareResult::NoReconnect) {
        // Marked NoDevice so Start stays disabled until Refresh reads the device again.
        m_deviceStatus = FirmwareResult::NoDevice;
        message = tr("The firmware was sent, but the device did not reconnect in time. Unplug and reconnect the "
                     "device, then click Refresh to check the version.");
    } else {
        // Other failures reset the bar and show the library's text for the code; the device status
        // and version keep their values from before the update.
        progressBar->setValue(0);
        message = Core::Diagnostics::firmwareResultText(outcome.code);
    }
    logInfo(QStringLiteral("Firmware update finished: ") + message);
    // The worker posts the outcome as its last act, so this join only waits for the thread
    // function to return.
    joinWorker();
    // The status is set before refreshDisplay, which writes only into an empty status, so its note
    // cannot replace the result.
    lblStatus->setText(message);
    m_busy = false;
    refreshDisplay();
    // The result box opens only after the dialog is idle again, so its buttons are already enabled
    // behind the box.
    if (succeeded)
        MessageDialog::information(this, windowTitle(), message);
    else
        MessageDialog::warning(this, windowTitle(), message);
}

void FirmwareUpdateDialog::joinWorker()
{
    if (m_worker.joinable())
        m_worker.join();
}

void FirmwareUpdateDialog::changeEvent(QEvent* event)
{
    // The btnStart check skips a LanguageChange that arrives before buildUi has created the
    // widgets.
    if (event->type() == QEvent::LanguageChange && btnStart != nullptr) {
        retranslateUi();
        // refreshDisplay sets the translated device and package texts again, which retranslateUi
        // does not touch.
        refreshDisplay();
    }
    TarvoDialog::changeEvent(event);
}

void FirmwareUpdateDialog::closeEvent(QCloseEvent* event)
{
    // Closing would leave the interface half-updated with nobody told how it ended.
    if (m_busy) {
        event->ignore();
        return;
    }
    TarvoDialog::closeEvent(event);
}

void FirmwareUpdateDialog::reject()
{
    // Escape and the Close button reach reject rather than closeEvent, so reject refuses while
    // busy as well.
    if (m_busy)
        return;
    TarvoDialog::reject();
}

} // namespace GUI::Dialogs
