/*
 * Shows the program's name, version, build date, system information, license texts and release
 * notes, and handles the website, update-check, copy-info and license buttons. The build date
 * comes from the link timestamp in the running executable's PE header, or from the build's own
 * configured date when there is none. The constructor reads the system facts once into members,
 * then `fillTexts` sets every text built in code. A language change reruns `retranslateUi` and
 * then `fillTexts`, and a theme change re-renders the icon. The update check runs asynchronously,
 * and its callback restores the button it disabled.
 */
#include "gui/dialogs/AboutDialog.h"

#include "gui/dialogs/MessageDialog.h"
#include "gui/util/AppUpdater.h"
#include "gui/util/Deployment.h"

#include "ui_AboutDialog.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
#include <QSysInfo>
#include <QTextStream>
#include <QUrl>
#include <QtEndian>

namespace GUI::Dialogs {

namespace {

// Only this many bytes from the start of the executable are searched. A PE header placed further
// in yields no date, and the configured date is used.
constexpr int kHeadBytes = 4096;
// Offset in the DOS header of the 32-bit field that holds where the PE signature starts.
constexpr int kPeOffsetField = 60;
constexpr quint32 kPeSignature = 0x00004550; // "PE\0\0"

// The caller must make sure `offset + 4` is within `bytes`, because no bounds check is done here.
quint32 readLittleEndian32(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

} // namespace

// Puts the kernel in parentheses after the product, e.g. product "P" and kernel "K" give "P (K)".
// With an empty kernel, only the product is returned.
QString operatingSystemText(const QString& product, const QString& kernel)
{
    return kernel.isEmpty() ? product : QStringLiteral("%1 (%2)").arg(product, kernel);
}

// Returns an empty string for a short head, a missing signature or a zero stamp. The stamp is the
// COFF timestamp 8 bytes past the signature, after the 2-byte machine and section-count fields.
QString peLinkDate(const QByteArray& head)
{
    // Needs 64 bytes so that the 4-byte field at 60 can be read.
    if (head.size() < 64)
        return QString();
    // Held as qint64 so that `pe + 12` cannot overflow for a field near 4 GiB. For example, pe =
    // 128 needs at least 140 bytes and reads the stamp at 136.
    const qint64 pe = readLittleEndian32(head, kPeOffsetField);
    if (pe + 12 > head.size() || readLittleEndian32(head, static_cast<int>(pe)) != kPeSignature)
        return QString();
    const quint32 stamp = readLittleEndian32(head, static_cast<int>(pe) + 8);
    if (stamp == 0)
        return QString();
    // The stamp is seconds since the epoch in UTC, and it is shown as a local calendar date.
    return QDateTime::fromSecsSinceEpoch(stamp, Qt::UTC).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

QString executableBuildDate()
{
    QFile program(QCoreApplication::applicationFilePath());
    QString date;
    // A program file that cannot be opened gives an empty date and falls through to the configured
    // one.
    if (program.open(QIODevice::ReadOnly))
        date = peLinkDate(program.read(kHeadBytes));
    // Programs other than Windows ones carry no link date; the build records its own.
    return date.isEmpty() ? GUI::Util::Deployment::configuredBuildDate() : date;
}

// Returns an empty string both for a file that cannot be opened and for an empty file. Callers
// treat both the same way.
QString readTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream stream(&file);
    // Decodes as UTF-8 no matter what the locale is. Text mode also converts CRLF line endings.
    stream.setCodec("UTF-8");
    return stream.readAll();
}

AboutDialog::AboutDialog(QWidget* parent) : TarvoDialog(parent), m_ui(std::make_unique<Ui::AboutDialog>())
{
    m_ui->setupUi(this);
    setFooterRow(m_ui->buttonLayout);
    m_ui->iconLabel->setScaledContents(false);

    // System facts are read once here, so that `fillTexts` can rebuild the translated HTML from
    // them on each language change.
    m_osName = QSysInfo::prettyProductName();
    m_kernelVersion = QSysInfo::kernelVersion();
    m_architecture = QSysInfo::currentCpuArchitecture();
    m_qtVersion = QString::fromLatin1(qVersion());
    fillTexts();

    connect(m_ui->websiteButton, &QPushButton::clicked, this, &AboutDialog::openWebsite);
    connect(m_ui->updateButton, &QPushButton::clicked, this, &AboutDialog::checkForUpdates);
    connect(m_ui->copyInfoButton, &QPushButton::clicked, this, &AboutDialog::copySystemInfo);
    connect(m_ui->licenseButton, &QPushButton::clicked, this, &AboutDialog::showLicense);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

AboutDialog::~AboutDialog() = default;

// Every text set in code, in the current language.
void AboutDialog::fillTexts()
{
    // `setAboutTexts` must run before `setSystemInfo`, which formats `m_appName` and `m_version`.
    setAboutTexts();
    renderIcon();
    setSystemInfo();

    // The notices file is looked for in a folder beside the program directory. A missing or empty
    // file shows the fallback text pointing to that folder.
    const QString notices = readTextFile(QCoreApplication::applicationDirPath()
                                         + QStringLiteral("/../licenses/THIRD_PARTY_NOTICES.txt"));
    m_ui->thirdPartyText->setPlainText(
        notices.isEmpty() ? tr("The list of third-party open-source components and their licenses is installed with "
                               "TarvoStudio, in the licenses folder of the installation directory.")
                          : notices);

    // The license comes from a Qt resource, and a translated note about third-party licenses is
    // appended after it.
    m_ui->licenseText->setPlainText(readTextFile(QStringLiteral(":/legal/LICENSE.txt")) + QStringLiteral("\n")
                                    + tr("The third-party open-source components included with this software are "
                                         "under their own licenses. See the Third Party tab and the licenses folder "
                                         "of the installation directory."));

    m_updateUrl = GUI::Util::Deployment::downloadUrl();
    // The URL is HTML-escaped because the label renders rich text, and it is used both as the link
    // target and as the link text.
    m_ui->updateUrlLabel->setText(tr("Update URL: <a href=\"%1\">%1</a>").arg(m_updateUrl.toHtmlEscaped()));
    m_ui->updateUrlLabel->setOpenExternalLinks(true);
    m_releaseNotes = tr("Version 1.7.0\n"
                        "- Hardware page: simulated CAN and LIN devices, PEAK CAN and PEAK LIN interfaces and the "
                        "Tarvo USB interface, with channel settings, CAN bit timing and receive filters\n"
                        "- Message monitor: live traffic decoded with DBC and LDF databases, with search, masks, "
                        "saving and loading\n"
                        "- Databases page and project explorer showing the project's DBC and LDF databases\n"
                        "- Filters page with quick filters, pass and block rules and filter expressions\n"
                        "- Projects kept as workspace files and reopened at start-up\n"
                        "- Pages open as tabs that can be torn off into windows of their own\n"
                        "- Transmit page: single messages, message lists built by hand or from DBC and LDF databases, "
                        "PC- and device-timed cyclic sending, sequences, LIN schedule tables and automatic responses\n"
                        "- Logging page: live and triggered recording to ASC, BLF and TRC files; Replay page: logs "
                        "played back and sent to the bus, signals exported to CSV and MF4\n"
                        "- Signals page: watch and graph of decoded signals, exported as CSV and PNG\n"
                        "- Network statistics: per-channel and per-message counts, rates, bus load and cycle times\n"
                        "- Diagnostics page with UDS services and the Flash page\n"
                        "- Python scripts, orchestration rules and the script assistant\n"
                        "- Cloud projects, firmware update of the Tarvo USB interface\n"
                        "- Light and dark themes, English and Simplified Chinese\n"
                        "- About dialog and built-in help in English and Chinese");
    m_ui->changelogText->setPlainText(m_releaseNotes);
}

void AboutDialog::setAboutTexts()
{
    m_appName = QStringLiteral("TarvoStudio");
    m_version = QCoreApplication::applicationVersion();
    m_buildDate = executableBuildDate();
    m_legalNotice = tr("Copyright \u00a9 2026 Tarvo. All rights reserved.\nTarvoStudio is licensed to you under the "
                       "terms shown in the License tab.");
    m_ui->appNameLabel->setText(m_appName);
    m_ui->versionLabel->setText(tr("Version %1").arg(m_version));
    m_ui->buildDateLabel->setText(tr("Build Date: %1").arg(m_buildDate));
    // An empty build date hides the label rather than showing "Build Date: " with nothing after
    // it.
    m_ui->buildDateLabel->setVisible(!m_buildDate.isEmpty());
    m_ui->copyrightLabel->setText(m_legalNotice);
}

void AboutDialog::setSystemInfo()
{
    // `WordSize` is the pointer width in bits, so the program line reads as 32- or 64-bit.
    const QString program = QStringLiteral("%1 %2, %3-bit").arg(m_appName, m_version).arg(QSysInfo::WordSize);
    // Every value is escaped before being inserted into the HTML. Copying later takes the
    // plain-text rendering of this HTML.
    m_ui->systemInfoText->setHtml(
        tr("<h3>System Information</h3><p><b>Operating system:</b> %1</p><p><b>System architecture:</b> %2</p>"
           "<p><b>Program:</b> %3</p><p><b>Qt version:</b> %4</p>")
            .arg(operatingSystemText(m_osName, m_kernelVersion).toHtmlEscaped(), m_architecture.toHtmlEscaped(),
                 program.toHtmlEscaped(), m_qtVersion.toHtmlEscaped()));
}

void AboutDialog::renderIcon()
{
    // A dark theme picks the light-coloured icon, so that the icon contrasts with the background.
    const QIcon icon(darkTheme() ? QStringLiteral(":/icons/app_icon_light.svg") : QStringLiteral(":/icons/app_icon.svg"));
    m_ui->iconLabel->setPixmap(icon.pixmap(QSize(64, 64)));
}

void AboutDialog::applyDarkTheme(bool dark)
{
    TarvoDialog::applyDarkTheme(dark);
    // Renders only once the widgets exist, so a theme change before `setupUi` leaves the icon
    // alone.
    if (m_ui && m_ui->iconLabel)
        renderIcon();
}

void AboutDialog::changeEvent(QEvent* event)
{
    // Runs only once the form is built. `retranslateUi` resets the designer texts, and `fillTexts`
    // then redoes the texts built in code, which it would otherwise leave in the old language.
    if (event->type() == QEvent::LanguageChange && m_ui && m_ui->tabWidget) {
        m_ui->retranslateUi(this);
        fillTexts();
    }
    TarvoDialog::changeEvent(event);
}

QString AboutDialog::downloadInvitation() const
{
    return tr("Please download the latest version from %1.").arg(GUI::Util::Deployment::downloadUrl());
}

void AboutDialog::openWebsite()
{
    MessageDialog::openLink(this, QUrl(GUI::Util::Deployment::websiteUrl()));
}

void AboutDialog::checkForUpdates()
{
    namespace Updater = GUI::Util::AppUpdater;
    // Without a maintenance tool, there is nothing to run a check with, so the user is only
    // pointed to the download page.
    if (Updater::maintenanceToolPath().isEmpty()) {
        MessageDialog::information(this, tr("Check for Updates"),
                                   tr("This build was not deployed via the installer, so it cannot check for "
                                      "updates automatically.")
                                       + QStringLiteral("\n") + downloadInvitation());
        return;
    }
    // The button is disabled during the check so that a second click cannot start another one. Its
    // current text is captured so the callback can restore it in the current language.
    m_ui->updateButton->setEnabled(false);
    const QString buttonText = m_ui->updateButton->text();
    m_ui->updateButton->setText(tr("Checking..."));
    Updater::checkForUpdates(this, [this, buttonText](Updater::CheckResult result) {
        m_ui->updateButton->setEnabled(true);
        m_ui->updateButton->setText(buttonText);
        switch (result) {
        case Updater::NoUpdate:
            MessageDialog::information(this, tr("Check for Updates"), tr("You are using the latest version."));
            break;
        case Updater::UpdateAvailable:
            // The dialog closes only when the user agrees to schedule the update.
            if (Updater::promptAndScheduleUpdate(this))
                accept();
            break;
        case Updater::CheckFailed:
            MessageDialog::warning(this, tr("Check for Updates"),
                                   tr("Unable to check for updates. Please check your network connection and try "
                                      "again.")
                                       + QStringLiteral("\n") + downloadInvitation());
            break;
        }
    });
}

void AboutDialog::copySystemInfo()
{
    QGuiApplication::clipboard()->setText(m_ui->systemInfoText->toPlainText());
    MessageDialog::information(this, tr("Copy Info"), tr("System information has been copied to the clipboard."));
}

void AboutDialog::showLicense()
{
    // The index follows the tab order in the form, so reordering tabs in the .ui file changes
    // which tab this button shows.
    m_ui->tabWidget->setCurrentIndex(4);
}

} // namespace GUI::Dialogs
