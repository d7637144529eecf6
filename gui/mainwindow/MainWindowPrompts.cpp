// Where the workspace meets the cloud service and the interface's firmware: the account summary
// and its actions, sign-in and sign-out in the title bar, the previous run's crash reports (asked
// about once, then sent), consent to usage statistics and their upload, and the offer to update
// the maker's interface when the program brings newer firmware than it runs.
//
// Reports and statistics leave the machine only after the user's choice: a report goes when the
// user said Send (its send marker) or chose to send automatically; the prompt shows every
// report and the log that goes with the newest one before anything is sent.

#include "gui/mainwindow/MainWindow.h"

#pragma push_macro("signals")
#undef signals
#include "core/hardware/HardwareHub.h"
#pragma pop_macro("signals")
#include "gui/dialogs/ChangePasswordDialog.h"
#include "gui/dialogs/FirmwareUpdateDialog.h"
#include "gui/dialogs/LoginDialog.h"
#include "gui/dialogs/MessageDialog.h"
#include "gui/dialogs/UsageStatsDialog.h"
#include "gui/util/GuiLog.h"
#include "gui/widgets/CustomTitleBar.h"
#include "gui/widgets/DevicePanel.h"
#include "infrastructure/cloud/CloudSession.h"
#include "infrastructure/cloud/CrashReportStore.h"
#include "infrastructure/cloud/TelemetryUpload.h"
#include "infrastructure/cloud/UsageStats.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

namespace GUI::MainWindow {

using GUI::Dialogs::MessageDialog;
using Infrastructure::Cloud::CloudError;
using Infrastructure::Cloud::CrashReportStore;
using Infrastructure::Cloud::PendingCrashReport;
using Infrastructure::Cloud::UsageStats;

namespace {

// Delays are counted from startTelemetryTimers: the consent prompt comes at 2.5 s, the crash
// prompt at 3 s.
constexpr int kCrashPromptDelayMs = 3000;
constexpr int kConsentPromptDelayMs = 2500;
// While another modal dialog is open, the consent prompt tries again every 10 s.
constexpr int kConsentRetryMs = 10000;
// The first usage upload happens after one minute, then every 3 hours (10,800,000 ms).
constexpr int kFirstUsageUploadMs = 60000;
constexpr int kUsageUploadIntervalMs = 3 * 60 * 60 * 1000;
// Set to true only when the user checks the box and then presses Send.
const QString kAutoSendKey = QStringLiteral("crashReports/autoSend");
// Holds the package version text that the user asked not to be reminded of. A newer package is
// offered again.
const QString kDismissedFirmwareKey = QStringLiteral("firmwareUpdate/dismissedVersion");

using GUI::Util::logInfo;

} // namespace

// --- start-up wiring ------------------------------------------------------------------------------

void MainWindow::connectCloudSession()
{
    using Infrastructure::Cloud::CloudSession;
    // These slots keep the title bar's account state in step with the session.
    connect(m_cloudSession, &CloudSession::loggedIn, this, &MainWindow::onCloudLoggedIn);
    connect(m_cloudSession, &CloudSession::loggedOut, this, &MainWindow::onCloudLoggedOut);
    // Reading the saved sign-in may wait for the desktop's secret store: it runs once the event
    // loop turns, after the window is shown, never inside the window's construction.
    QTimer::singleShot(0, this, [this] { m_cloudSession->restoreSession({}); });
}

void MainWindow::startTelemetryTimers()
{
    // Every timer is parented to the window, so none fires after it is gone.
    QTimer::singleShot(kCrashPromptDelayMs, this, &MainWindow::checkPendingCrashReports);
    QTimer::singleShot(kConsentPromptDelayMs, this, &MainWindow::askUsageStatsConsent);
    auto* usageTimer = new QTimer(this);
    usageTimer->setInterval(kUsageUploadIntervalMs);
    connect(usageTimer, &QTimer::timeout, this, &MainWindow::uploadUsageStats);
    usageTimer->start();
    QTimer::singleShot(kFirstUsageUploadMs, this, &MainWindow::uploadUsageStats);
}

// --- account --------------------------------------------------------------------------------------

void MainWindow::onAccountClicked()
{
    // Without a session, or while signed out, the button opens the sign-in dialog and nothing
    // else.
    if (m_cloudSession == nullptr || !m_cloudSession->isLoggedIn()) {
        GUI::Dialogs::LoginDialog login(m_cloudSession, this);
        login.exec();
        return;
    }
    const Infrastructure::Cloud::CloudProfile profile = m_cloudSession->profile();
    MessageDialog box(this);
    box.setIcon(MessageDialog::NoIcon);
    box.setWindowTitle(tr("Tarvo Account"));
    // An empty email or display name shows a placeholder. The status "active" is translated; any
    // other status is shown as received.
    box.setText(tr("Signed in to your Tarvo account\n\nEmail: %1\nDisplay name: %2\nStatus: %3")
                    .arg(profile.email.isEmpty() ? tr("(not bound)") : profile.email,
                         profile.displayName.isEmpty() ? tr("(not set)") : profile.displayName,
                         profile.status == QLatin1String("active") ? tr("Active") : profile.status));
    // Object names let each button be found by name.
    auto addButton = [&box](const QString& text, const char* name) {
        QPushButton* button = box.addButton(text, MessageDialog::SecondaryRole);
        button->setObjectName(QLatin1String(name));
        return button;
    };
    // Bind appears only when no email is bound. Otherwise it is null, so no clicked button can
    // match it.
    QPushButton* bind = profile.email.isEmpty() ? addButton(tr("Bind Email"), "accountBindButton") : nullptr;
    QPushButton* changePassword = addButton(tr("Change Password"), "accountChangePasswordButton");
    QPushButton* logoutAll = addButton(tr("Sign Out of All Devices"), "accountLogoutAllButton");
    QPushButton* logout = addButton(tr("Sign Out"), "accountLogoutButton");
    // Close is the default and matches no branch below, so it just ends the dialog.
    box.setDefaultButton(box.addStandardButton(MessageDialog::Close));
    box.exec();

    QPushButton* clicked = box.clickedButton();
    // Closing the box without a button does nothing.
    if (clicked == nullptr)
        return;
    if (clicked == bind) {
        GUI::Dialogs::LoginDialog login(m_cloudSession, this);
        login.startBindIdentity(QStringLiteral("EMAIL"));
        login.exec();
    } else if (clicked == changePassword) {
        GUI::Dialogs::ChangePasswordDialog dialog(m_cloudSession, this);
        // An accepted change ends every session, so the user is told and then asked to sign in
        // again.
        if (dialog.exec() == QDialog::Accepted) {
            MessageDialog::information(this, tr("Tarvo Account"),
                                       tr("Your password has been changed and you have been signed out on all "
                                          "devices. Please sign in again with the new password."));
            GUI::Dialogs::LoginDialog login(m_cloudSession, this);
            login.exec();
        }
    } else if (clicked == logoutAll) {
        const int answer = MessageDialog::question(
            this, tr("Tarvo Account"), tr("Sign out on all devices, including Studio on other computers and the website?"),
            MessageDialog::Yes | MessageDialog::No, MessageDialog::NoButton, MessageDialog::Question);
        if (answer == MessageDialog::Yes) {
            // The reply may arrive after the window is destroyed. The guard then drops it instead
            // of calling into a deleted window.
            QPointer<MainWindow> guard(this);
            m_cloudSession->logoutAll([guard](const CloudError& error) {
                if (guard)
                    guard->onLogoutAllFinished(error);
            });
        }
    } else if (clicked == logout) {
        // A plain sign-out of this device only.
        m_cloudSession->logout();
    }
}

void MainWindow::onLogoutAllFinished(const CloudError& error)
{
    if (error.isOk()) {
        MessageDialog::information(this, tr("Tarvo Account"), tr("You have been signed out on all devices."));
        return;
    }
    MessageDialog::warning(this, tr("Tarvo Account"),
                           error.message.isEmpty() ? tr("Operation failed. Please try again later.") : error.message);
}

void MainWindow::onCloudLoggedIn()
{
    const Infrastructure::Cloud::CloudProfile profile = m_cloudSession->profile();
    // The title bar shows the display name, falling back to the email, then the phone number.
    const QString accountName = profile.email.isEmpty() ? profile.phone : profile.email;
    // Only the numeric user id goes to the log.
    logInfo(QStringLiteral("云端已登录, userId=") + QString::number(profile.id));
    if (m_titleBar != nullptr)
        m_titleBar->setAccountState(true, profile.displayName.isEmpty() ? accountName : profile.displayName);
}

void MainWindow::onCloudLoggedOut()
{
    logInfo(QStringLiteral("云端已登出"));
    if (m_titleBar != nullptr)
        m_titleBar->setAccountState(false, QString());
}

// --- crash reports --------------------------------------------------------------------------------

void MainWindow::checkPendingCrashReports()
{
    // Without a session nothing is asked or sent, and the reports stay on disk.
    if (m_cloudSession == nullptr)
        return;
    // Shared because the upload that follows also receives it.
    auto store = std::make_shared<CrashReportStore>(CrashReportStore::crashDirectory());
    QList<PendingCrashReport> pending = store->listPendingReports();
    if (pending.isEmpty())
        return;
    // Missing settings count as "ask".
    const bool autoSend = m_settings != nullptr && m_settings->value(kAutoSendKey, false).toBool();
    QList<PendingCrashReport> asked;
    // With automatic sending nobody is asked. Otherwise only reports without a send marker are
    // asked about, while marked ones go without a new question.
    if (!autoSend) {
        for (const PendingCrashReport& report : pending) {
            if (!report.sendMarker)
                asked.append(report);
        }
    }
    if (!asked.isEmpty()) {
        MessageDialog box(this);
        box.setIcon(MessageDialog::Question);
        box.setWindowTitle(tr("Send Crash Report"));
        box.setText(tr("TarvoStudio closed unexpectedly last time. Would you like to send the crash report to Tarvo "
                       "to help us fix the problem?"));
        box.setInformativeText(
            tr("The report contains the program call stacks at the time of the crash (which may include a small "
               "amount of data being processed at that moment), about the last 200 lines of the run log, and the "
               "software and system versions. It does not include your project files or recording files."));
        QString details;
        for (const PendingCrashReport& report : asked) {
            // One line per report: local time, exception code, fault module.
            details += report.occurredAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                       QStringLiteral("  ") + report.exceptionCode + QStringLiteral("  ") + report.faultModule +
                       QLatin1Char('\n');
        }
        // The first asked report's log is shown, under the "latest report" label. A log that
        // cannot be opened is left out without notice.
        QFile log(asked.first().logPath);
        if (log.open(QIODevice::ReadOnly)) {
            details += QLatin1Char('\n') + tr("Log attached to the latest report:") + QLatin1Char('\n') +
                       QString::fromUtf8(log.readAll());
        }
        box.setDetailedText(details);
        // The checkbox only takes effect together with Send.
        QCheckBox* always = box.setCheckBox(tr("Send automatically in the future without asking"));
        QPushButton* send = box.addButton(tr("Send"), MessageDialog::PrimaryRole);
        send->setObjectName(QStringLiteral("crashReportSendButton"));
        QPushButton* dontSend = box.addButton(tr("Don't Send"), MessageDialog::RejectRole);
        dontSend->setObjectName(QStringLiteral("crashReportDontSendButton"));
        box.setDefaultButton(send);
        box.exec();
        // Send marks every asked report. Don't Send, or closing the box, deletes them.
        if (box.clickedButton() == send) {
            for (const PendingCrashReport& report : asked)
                store->markForSending(report);
            if (always->isChecked() && m_settings != nullptr)
                m_settings->setValue(kAutoSendKey, true);
        } else {
            for (const PendingCrashReport& report : asked)
                store->removeReport(report);
            logInfo(QStringLiteral("用户选择不发送崩溃报告, 已删除 ") + QString::number(asked.size()) +
                    QStringLiteral(" 份"));
            // The list is read again so deleted reports are not uploaded. Reports marked on an
            // earlier run still go, and if none remain there is nothing to upload.
            pending = store->listPendingReports();
            if (pending.isEmpty())
                return;
        }
    }
    // The session is the window's child: the chain ends with the window.
    Infrastructure::Cloud::uploadCrashReports(m_cloudSession, store, pending, autoSend);
}

// --- usage statistics -----------------------------------------------------------------------------

void MainWindow::askUsageStatsConsent()
{
    // Asked at most until a choice is stored: any answer other than NotAsked ends it.
    if (UsageStats::instance().consent() != UsageStats::NotAsked)
        return;
    // A UI test run skips the prompt unless the prompt variable is set to 1.
    if (qEnvironmentVariableIntValue("TARVO_UI_TEST") == 1 && qEnvironmentVariableIntValue("TARVO_USAGE_PROMPT") != 1)
        return;
    // The prompt never stacks on another modal dialog. It tries again later until none is open.
    if (QApplication::activeModalWidget() != nullptr) {
        QTimer::singleShot(kConsentRetryMs, this, &MainWindow::askUsageStatsConsent);
        return;
    }
    // The 0 is passed to UsageStatsDialog as given.
    GUI::Dialogs::UsageStatsDialog dialog(0, this);
    dialog.exec();
}

void MainWindow::uploadUsageStats()
{
    // Without a session nothing is uploaded.
    if (m_cloudSession == nullptr)
        return;
    Infrastructure::Cloud::uploadUsageStats(m_cloudSession);
}

// --- firmware -------------------------------------------------------------------------------------

void MainWindow::suggestFirmwareUpdate(const QString& deviceFirmware)
{
    QString packagePath;
    Core::Diagnostics::FirmwareVersion package;
    // An injected finder replaces the dialog's own search when one is set. Without a bundled
    // package, nothing is offered.
    const bool found = m_findBundledFirmware
                           ? m_findBundledFirmware(&packagePath, &package)
                           : GUI::Dialogs::FirmwareUpdateDialog::findBundledFirmware(&packagePath, &package);
    if (!found)
        return;
    const QStringList parts = deviceFirmware.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() < 3)
        return;
    // A part that is no number counts 0 ("1.2.x" is 1.2.0).
    const Core::Diagnostics::FirmwareVersion device{parts[0].toInt(), parts[1].toInt(), parts[2].toInt()};
    // Offered only when the bundled package is strictly newer than the device.
    if (Core::Diagnostics::compareFirmwareVersions(package, device) <= 0)
        return;
    const QString packageText = package.toString();
    if (m_settings != nullptr && m_settings->value(kDismissedFirmwareKey).toString() == packageText)
        return;
    // sender() is the DevicePanel when its signal triggered this call, and null otherwise.
    // QPointer clears itself if the page is deleted before the deferred step runs.
    QPointer<GUI::Widgets::DevicePanel> page = qobject_cast<GUI::Widgets::DevicePanel*>(sender());

    MessageDialog box(this);
    box.setIcon(MessageDialog::Information);
    box.setWindowTitle(tr("Firmware Update Available"));
    box.setText(tr("The device is running firmware %1. TarvoStudio includes a newer version, %2.")
                    .arg(deviceFirmware, packageText));
    box.setInformativeText(tr("Update Now disconnects the device and opens Firmware Update."));
    QCheckBox* dismiss = box.setCheckBox(tr("Don't remind me about this version again"));
    QPushButton* updateNow = box.addButton(tr("Update Now"), MessageDialog::PrimaryRole);
    updateNow->setObjectName(QStringLiteral("firmwareUpdateNowButton"));
    box.addButton(tr("Later"), MessageDialog::RejectRole)->setObjectName(QStringLiteral("firmwareLaterButton"));
    box.setDefaultButton(updateNow);
    box.exec();

    // The dismissal is stored whichever button was pressed.
    if (dismiss->isChecked() && m_settings != nullptr)
        m_settings->setValue(kDismissedFirmwareKey, packageText);
    const bool update = box.clickedButton() == updateNow;
    logInfo(QStringLiteral("设备固件 ") + deviceFirmware + QStringLiteral(" 低于随包固件 ") + packageText +
            (update ? QStringLiteral(", 用户选择立即升级") : QStringLiteral(", 用户选择以后再说")));
    if (!update)
        return;
    // Runs after this call returns: the page, if it still exists and is connected, is disconnected
    // first, because onFirmwareUpdateClicked refuses while the hub reports a connection.
    QTimer::singleShot(0, this, [this, page] {
        if (page && page->isConnected())
            page->onDisconnectClicked();
        onFirmwareUpdateClicked();
    });
}

void MainWindow::onFirmwareUpdateClicked()
{
    // With no hub, or none connected, the update dialog opens straight away.
    if (m_hub && m_hub->isConnected()) {
        MessageDialog::information(this, tr("Firmware Update"),
                                   tr("Disconnect the device in the Devices panel before updating its firmware."));
        return;
    }
    GUI::Dialogs::FirmwareUpdateDialog dialog(this);
    dialog.exec();
}

} // namespace GUI::MainWindow
