/*
 * Moves projects between the local cloud workspace and the cloud service. An upload packs the
 * project into bytes, creates a cloud project first when none is recorded, and sends the bytes as
 * a new revision with their SHA-256 and the revision they build on. A download streams the latest
 * revision into a temporary file, checks its SHA-256 against the ETag, installs it through a
 * staging folder with a backup of the old copy, opens it and records the sync info. Every request
 * callback holds the object through a QPointer and does nothing once it is gone. Feedback and
 * project opening and saving go through the host callbacks, each checked before use.
 */
#include "gui/mainwindow/CloudProjectSync.h"

#include "core/projects/ProjectManager.h"
#include "core/projects/ProjectPackage.h"
#include "gui/dialogs/MessageDialog.h"
#include "infrastructure/cloud/CloudSession.h"
#include "infrastructure/logging/LogManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <QUuid>

#include <memory>

namespace GUI::MainWindow {

using Infrastructure::Cloud::CloudError;
using Infrastructure::Cloud::CloudSession;
using Infrastructure::Cloud::CloudSyncInfo;
using Infrastructure::Cloud::CloudSyncStatus;
using Infrastructure::Cloud::failureText;
using Infrastructure::Network::HttpResponse;
namespace Workspace = Infrastructure::Cloud::CloudWorkspace;

namespace {

// Lowercase hex of the SHA-256. It is sent with uploads, stored as the synced hash and compared
// with the ETag case-insensitively.
QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Used as the request id of each upload, the suffix of staging folders and the client id of new
// working copies.
QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString revisionsPath(qlonglong projectId)
{
    return QStringLiteral("/api/v1/projects/%1/revisions").arg(projectId);
}

} // namespace

CloudProjectSync::CloudProjectSync(CloudSession* session, QObject* panel, QWidget* dialogParent, HostCallbacks host,
                                   QObject* parent)
    : QObject(parent), m_session(session), m_panel(panel), m_dialogParent(dialogParent), m_host(std::move(host))
{
}

bool CloudProjectSync::isSignedIn() const
{
    // A missing session counts as signed out, so callers that pass this check can use m_session.
    return m_session && m_session->isLoggedIn();
}

// An empty result means no project file was found, and the user has already been warned with
// missingText.
QString CloudProjectSync::localProjectFile(const QString& clientProjectId, const QString& missingText)
{
    const QString projectFile = Workspace::findProjectFile(clientProjectId);
    if (projectFile.isEmpty()) {
        warn(missingText);
    }
    return projectFile;
}

// Returns false when the export fails, with its error shown, or when scripts were left out and the
// user does not answer Yes; Cancel is the default answer.
bool CloudProjectSync::packProject(const QString& projectFile, QByteArray* bytes)
{
    QString packError;
    Core::Models::PackageSummary summary;
    if (!Core::Models::ProjectPackage().exportToBytes(projectFile, bytes, &summary, &packError)) {
        warn(packError);
        return false;
    }
    if (summary.leftOutScripts.isEmpty()) {
        return true;
    }
    // Only the project's own folder travels: a script kept elsewhere would be missing from the
    // cloud copy, and from the working copy an upload from outside the workspace opens.
    QStringList shown;
    for (const QString& script : qAsConst(summary.leftOutScripts)) {
        shown << QDir::toNativeSeparators(script);
    }
    const int answer = Dialogs::MessageDialog::question(
        m_dialogParent, tr("Cloud Sync"),
        tr("These scripts lie outside the project's folder and are not uploaded with it:\n\n%1\n\n"
           "Move them into the project's folder to keep them with the project. Upload without them?")
            .arg(shown.join(QLatin1Char('\n'))),
        Dialogs::MessageDialog::Yes | Dialogs::MessageDialog::Cancel, Dialogs::MessageDialog::Cancel,
        Dialogs::MessageDialog::Question);
    return answer == Dialogs::MessageDialog::Yes;
}

void CloudProjectSync::reloadPanel()
{
    if (m_panel) {
        // The slot is looked up by name at run time, so the panel must offer an invokable refresh;
        // a null panel is skipped.
        QMetaObject::invokeMethod(m_panel, "refresh");
    }
}

void CloudProjectSync::status(const QString& text, int timeoutMs)
{
    if (m_host.showStatus) {
        m_host.showStatus(text, timeoutMs);
    }
}

void CloudProjectSync::warn(const QString& text)
{
    // Replaces a "...ing" line that would otherwise stay as if the work went on.
    status(text.section(QLatin1Char('\n'), 0, 0), 5000);
    if (m_host.showWarning) {
        m_host.showWarning(tr("Cloud Sync"), text);
    }
}

void CloudProjectSync::inform(const QString& text)
{
    if (m_host.showInformation) {
        m_host.showInformation(tr("Cloud Sync"), text);
    }
}

// Returns true when there is nothing to save, when saving succeeds, or when the user discards.
// Cancel, closing the question, or a missing or failing save callback gives false.
bool CloudProjectSync::confirmSaveBeforeDownload()
{
    if (!Core::Managers::ProjectManager::instance().isModified()) {
        return true;
    }
    const int answer = Dialogs::MessageDialog::question(
        m_dialogParent, tr("Save Changes?"),
        tr("The current project has unsaved changes. Save before downloading another project?"),
        Dialogs::MessageDialog::Save | Dialogs::MessageDialog::Discard | Dialogs::MessageDialog::Cancel, 0,
        Dialogs::MessageDialog::Question);
    if (answer == Dialogs::MessageDialog::Save) {
        return m_host.saveCurrentProject && m_host.saveCurrentProject();
    }
    return answer == Dialogs::MessageDialog::Discard;
}

// ---- download and install ---------------------------------------------------------------------

void CloudProjectSync::downloadLatestRevision(qlonglong projectId, qlonglong cloudRevision,
                                              const QString& clientProjectId)
{
    if (!confirmSaveBeforeDownload()) {
        return;
    }
    // Still modified here only when the user chose to discard the changes.
    const bool discarded = Core::Managers::ProjectManager::instance().isModified();
    // Only an existing working copy needs confirmation; a project never downloaded goes straight
    // to the request.
    if (Workspace::hasProjectFile(clientProjectId)) {
        const CloudSyncInfo local = Workspace::readSyncInfo(clientProjectId);
        const QString text = tr("A local copy of this project already exists (revision %1).\n"
                                "Replace it with the cloud version (revision %2)?\n\n"
                                "Local changes that were never uploaded will be lost.")
                                 .arg(local.syncedRevision)
                                 .arg(cloudRevision);
        if (!Dialogs::MessageDialog::confirmDestructive(m_dialogParent, tr("Cloud Sync"), text, tr("Replace"))) {
            return;
        }
    }
    if (!m_session) {
        return;
    }
    status(tr("Downloading project package..."), 0);
    // The package goes straight to disk: it may be large, and no more of it is taken than an
    // import would accept anyway.
    auto file = std::make_shared<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/tarvo_download_XXXXXX.tpack"));
    if (!file->open()) {
        warn(tr("Unable to save the downloaded project package."));
        return;
    }
    // The file is opened only to create it under a unique name, then closed so the download can
    // write to that path. The shared pointer keeps the QTemporaryFile, and by its default removal
    // on destruction the file too, alive until the callback is destroyed.
    file->close();
    QPointer<CloudProjectSync> self(this);
    m_session->downloadToFile(
        QStringLiteral("/api/v1/projects/%1/revisions/latest").arg(projectId), {}, file->fileName(),
        Core::Models::PackageLimits().maxPackageBytes,
        [self, projectId, cloudRevision, clientProjectId, file, discarded](const CloudError& error,
                                                                           const HttpResponse& response) {
            if (!self) {
                return;
            }
            using Failure = HttpResponse::FileFailure;
            // File failures are checked before the network error, so a write failure or an
            // oversized package gets its own message.
            if (response.fileFailure == Failure::WriteFailed) {
                self->warn(tr("Unable to save the downloaded project package."));
                return;
            }
            if (response.fileFailure == Failure::TooLarge) {
                LogManager::getInstance().warning("CloudProjectSync: download of project " + std::to_string(projectId) +
                                                  " refused: larger than a package may be");
                self->warn(tr("Project download failed."));
                return;
            }
            if (!error.isOk()) {
                self->warn(failureText(error, tr("Project download failed.")));
                return;
            }
            // The headers are read here, while the response is at hand; installDownload checks the
            // package against them.
            self->installDownload(projectId, cloudRevision, clientProjectId, discarded, file->fileName(),
                                  response.headers.value(QStringLiteral("X-Project-Revision")),
                                  response.headers.value(QStringLiteral("ETag")));
        });
}

void CloudProjectSync::installDownload(qlonglong projectId, qlonglong cloudRevision, const QString& clientProjectId,
                                       bool discarded, const QString& packagePath, const QString& revisionHeader,
                                       const QString& etag)
{
    QString received;
    {
        QFile package(packagePath);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // addData reads the package through the device, so the hash is built without holding the
        // whole file in one buffer.
        if (!package.open(QIODevice::ReadOnly) || !hash.addData(&package)) {
            warn(tr("Unable to save the downloaded project package."));
            return;
        }
        received = QString::fromLatin1(hash.result().toHex());
    }
    // A package that differs from what the service says it sent was damaged or swapped on the
    // way: it never replaces a working copy.
    QString announced = etag;
    announced.remove(QLatin1Char('"'));
    // An empty ETag skips the check. With quotes removed, "\"ab12\"" becomes ab12 and matches a
    // computed ab12 or AB12 alike.
    if (!announced.isEmpty() && announced.compare(received, Qt::CaseInsensitive) != 0) {
        LogManager::getInstance().warning("CloudProjectSync: downloaded package of project " +
                                          std::to_string(projectId) + " has SHA-256 " + received.toStdString() +
                                          ", the service announced " + announced.toStdString() + "; refused");
        warn(tr("Project download failed."));
        return;
    }

    // The window stayed usable while the package came in: changes made meanwhile are asked
    // about before the downloaded project takes the open one's place.
    if (!discarded && !confirmSaveBeforeDownload()) {
        status(tr("Download cancelled."), 3000);
        return;
    }
    QString projectFile;
    QString errorText;
    // On failure, errorText names the step that failed and is shown as is.
    if (!installPackage(clientProjectId, packagePath, &projectFile, &errorText)) {
        warn(errorText);
        return;
    }
    // A missing openProject callback counts as a failure to open; the sync info is then not
    // written.
    if (!m_host.openProject || !m_host.openProject(projectFile)) {
        warn(tr("The downloaded project could not be opened."));
        return;
    }
    bool numeric = false;
    const qint64 headerRevision = revisionHeader.toLongLong(&numeric);
    CloudSyncInfo info;
    info.projectId = projectId;
    // The header's revision wins when it is a number: "7" gives 7. A missing or non-numeric header
    // falls back to the revision the caller passed.
    info.syncedRevision = numeric ? headerRevision : cloudRevision;
    // The hash of the package just installed becomes the synced hash that later states are
    // compared with.
    info.syncedSha256 = received;
    info.lastSyncAt = QDateTime::currentDateTimeUtc();
    Workspace::writeSyncInfo(clientProjectId, info);
    status(tr("Project downloaded: %1").arg(QFileInfo(projectFile).fileName()), 3000);
    reloadPanel();
}

// Installs a package as the working copy of clientProjectId. The package is unpacked into a
// staging folder beside the target, the old copy is renamed to "<target>.bak", and the staging
// folder is renamed into its place. The old copy is moved aside only once a package holding a
// project file is ready.
bool CloudProjectSync::installPackage(const QString& clientProjectId, const QString& packagePath,
                                      QString* projectFile, QString* errorText)
{
    auto fail = [errorText](const QString& text) {
        if (errorText) {
            *errorText = text;
        }
        return false;
    };
    const QString target = Workspace::folderPath(clientProjectId);
    if (target.isEmpty()) {
        return fail(tr("Invalid cloud project id."));
    }
    // Staging is created in the target's parent folder, so the final step is a rename within one
    // folder rather than a copy.
    const QString root = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(root)) {
        return fail(tr("Unable to create the cloud workspace folder."));
    }
    // A fresh UUID keeps the staging folders of separate installs apart.
    const QString staging = root + QStringLiteral("/.incoming-") + newUuid();
    QString importError;
    if (!Core::Models::ProjectPackage().importPackage(packagePath, staging, nullptr, nullptr, &importError)) {
        QDir(staging).removeRecursively();
        return fail(importError);
    }
    // Checked before the working copy is touched, so a package without a project leaves it whole.
    if (Workspace::firstProjectFileIn(staging).isEmpty()) {
        QDir(staging).removeRecursively();
        return fail(tr("The project package does not contain a project file."));
    }
    const QString backup = target + QStringLiteral(".bak");
    const bool hadCopy = QFileInfo::exists(target);
    if (hadCopy) {
        // Only one backup is kept: an earlier .bak is removed first, since renaming onto an
        // existing folder would fail.
        if (QFileInfo::exists(backup) && !QDir(backup).removeRecursively()) {
            QDir(staging).removeRecursively();
            return fail(tr("Unable to remove the previous backup: %1").arg(backup));
        }
        if (!QDir().rename(target, backup)) {
            QDir(staging).removeRecursively();
            return fail(tr("Unable to back up the existing local copy: %1").arg(target));
        }
    }
    if (!QDir().rename(staging, target)) {
        QDir(staging).removeRecursively();
        if (hadCopy) {
            // Puts the old copy back when the new one could not be moved in. After a successful
            // install, the backup stays until the next install removes it.
            QDir().rename(backup, target);
        }
        return fail(tr("Unable to move the downloaded project into place: %1").arg(target));
    }
    // Looked up again in the folder now at target, so the path returned is the installed one.
    const QString file = Workspace::findProjectFile(clientProjectId);
    if (file.isEmpty()) {
        return fail(tr("The project package does not contain a project file."));
    }
    if (projectFile) {
        *projectFile = file;
    }
    return true;
}

// ---- upload -----------------------------------------------------------------------------------

void CloudProjectSync::uploadRevision(qlonglong projectId, qlonglong baseRevision, const QString& clientProjectId,
                                      const QByteArray& packageBytes)
{
    if (!m_session) {
        return;
    }
    const QString hash = sha256Hex(packageBytes);
    // X-Base-Revision tells the service which revision this package builds on; createCloudProject
    // passes 0 for a project's first upload.
    const CloudSession::Headers headers{
        {QStringLiteral("Content-Type"), QStringLiteral("application/vnd.tarvo.tpack")},
        {QStringLiteral("X-Request-Id"), newUuid()},
        {QStringLiteral("X-Package-Sha256"), hash},
        {QStringLiteral("X-Base-Revision"), QString::number(baseRevision)},
    };
    status(tr("Uploading project package..."), 0);
    QPointer<CloudProjectSync> self(this);
    // packageBytes is captured by value, so the same bytes can be offered as a new project if the
    // service no longer knows this one.
    m_session->putRaw(revisionsPath(projectId), packageBytes, headers,
                      [self, projectId, clientProjectId, hash, packageBytes](const CloudError& error,
                                                                             const HttpResponse& response) {
                          if (!self) {
                              return;
                          }
                          if (error.code == Infrastructure::Cloud::CloudCodes::projectNotFound) {
                              self->offerNewCloudProject(clientProjectId, packageBytes);
                              return;
                          }
                          if (!error.isOk()) {
                              QString text = failureText(error, tr("Project upload failed."));
                              // A stale base means the cloud holds a newer revision than the one
                              // this copy was synced to, so the user is told to download first.
                              if (error.code == Infrastructure::Cloud::CloudCodes::staleBaseRevision) {
                                  text += tr("\n\nDownload the cloud version before uploading again.");
                              }
                              self->warn(text);
                              return;
                          }
                          const qint64 revision = CloudSession::uploadedRevision(response.body);
                          if (revision <= 0) {
                              self->warn(tr("Cloud returned an invalid upload response."));
                              return;
                          }
                          // Sync info is written only after a successful upload, with the revision
                          // the service assigned and the hash that was sent.
                          CloudSyncInfo info;
                          info.projectId = projectId;
                          info.syncedRevision = revision;
                          info.syncedSha256 = hash;
                          info.lastSyncAt = QDateTime::currentDateTimeUtc();
                          Workspace::writeSyncInfo(clientProjectId, info);
                          self->status(tr("Project uploaded to cloud (revision %1)").arg(revision), 3000);
                          self->reloadPanel();
                      });
}

// Creates the cloud project for clientProjectId under name, records its id, and then uploads
// packageBytes through uploadRevision with base revision 0.
void CloudProjectSync::createCloudProject(const QString& clientProjectId, const QString& name,
                                          const QByteArray& packageBytes)
{
    if (!m_session) {
        return;
    }
    status(tr("Creating cloud project..."), 0);
    const QJsonObject body{{QStringLiteral("clientProjectId"), clientProjectId}, {QStringLiteral("name"), name}};
    QPointer<CloudProjectSync> self(this);
    m_session->postJson(QStringLiteral("/api/v1/projects"), QJsonDocument(body).toJson(QJsonDocument::Compact),
                        [self, clientProjectId, packageBytes](const CloudError& error, const QJsonValue& data) {
                            if (!self) {
                                return;
                            }
                            const qint64 id = Workspace::wholeNumber(data.toObject().value(QStringLiteral("id")));
                            // Both a successful status and a positive id are needed; a successful
                            // reply without an id gets the generic failure text.
                            if (error.isOk() && id > 0) {
                                // Kept before the first revision goes: should it fail, the next
                                // upload goes to this project instead of making another one.
                                CloudSyncInfo info;
                                info.projectId = id;
                                Workspace::writeSyncInfo(clientProjectId, info);
                                self->uploadRevision(id, 0, clientProjectId, packageBytes);
                                return;
                            }
                            const QString fallback = tr("Unable to create the cloud project.");
                            self->warn(error.isOk() ? fallback : failureText(error, fallback));
                        });
}

// Called when an upload finds the project deleted in the cloud. The name shown and sent is the
// project file's "name" member when that is a non-empty string; otherwise it is the file name
// without its last extension, so "rig.v2.proj" gives "rig.v2".
void CloudProjectSync::offerNewCloudProject(const QString& clientProjectId, const QByteArray& packageBytes)
{
    const QString projectFile = Workspace::findProjectFile(clientProjectId);
    QString name = QFileInfo(projectFile).completeBaseName();
    QFile file(projectFile);
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonValue stored = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("name"));
        if (stored.isString() && !stored.toString().isEmpty()) {
            name = stored.toString();
        }
    }
    const int answer = Dialogs::MessageDialog::question(
        m_dialogParent, tr("Cloud Sync"),
        tr("\"%1\" is no longer in Tarvo Cloud: it was deleted there.\n\n"
           "Upload this project as a new cloud project?")
            .arg(name),
        Dialogs::MessageDialog::Yes | Dialogs::MessageDialog::Cancel, Dialogs::MessageDialog::Cancel,
        Dialogs::MessageDialog::Question);
    if (answer != Dialogs::MessageDialog::Yes) {
        status(tr("Project upload cancelled."), 3000);
        return;
    }
    // The new project keeps the same client id. Its creation overwrites the stored sync info with
    // the new cloud id before the upload.
    createCloudProject(clientProjectId, name, packageBytes);
}

// Copies packageBytes into the workspace as a new project under a fresh client id and opens it;
// clientProjectId is written only when both steps succeed.
bool CloudProjectSync::installAsNewCopy(const QByteArray& packageBytes, const QString& tempTemplate,
                                        const QString& openFailure, QString* clientProjectId)
{
    const QString newId = newUuid();
    // Written through the still-open temporary file: its name is never released and taken again.
    QTemporaryFile file(QDir::tempPath() + tempTemplate);
    if (!file.open()) {
        warn(tr("Unable to create a temporary project package."));
        return false;
    }
    // flush makes sure the bytes have reached the file before installPackage reads it by name.
    if (file.write(packageBytes) != packageBytes.size() || !file.flush()) {
        warn(tr("Unable to stage the project for migration."));
        return false;
    }
    file.close();
    QString projectFile;
    QString errorText;
    const bool installed = installPackage(newId, file.fileName(), &projectFile, &errorText);
    // The temporary package is removed whether the install worked or not.
    file.remove();
    if (!installed) {
        warn(errorText);
        return false;
    }
    if (!m_host.openProject || !m_host.openProject(projectFile)) {
        warn(openFailure);
        return false;
    }
    *clientProjectId = newId;
    return true;
}

// Used for projects saved outside the workspace: the original files stay where they are, and the
// cloud works on the copy.
bool CloudProjectSync::migrateIntoWorkspace(const QByteArray& packageBytes, QString* clientProjectId)
{
    if (!installAsNewCopy(packageBytes, QStringLiteral("/tarvo_migrate_XXXXXX.tpack"),
                          tr("The migrated project could not be opened."), clientProjectId)) {
        return false;
    }
    inform(tr("This project is now managed in your cloud workspace:\n\n%1\n\n"
              "The original files were left untouched, but they will no longer receive cloud updates.")
               .arg(QDir::toNativeSeparators(Workspace::findProjectFile(*clientProjectId))));
    return true;
}

void CloudProjectSync::uploadCurrentProject()
{
    if (!isSignedIn()) {
        inform(tr("Please sign in to your Tarvo account before uploading a project to Tarvo Cloud."));
        return;
    }
    // Saving first makes the package hold what the user sees; a declined or failed save ends the
    // upload.
    if (!m_host.saveCurrentProject || !m_host.saveCurrentProject()) {
        return;
    }
    auto& manager = Core::Managers::ProjectManager::instance();
    const QString path = manager.currentProjectPath();
    if (!manager.hasProject() || path.isEmpty()) {
        warn(tr("Save the project before uploading."));
        return;
    }
    const QString name = manager.currentProject()->name();
    QByteArray bytes;
    if (!packProject(path, &bytes)) {
        return;
    }
    // An empty folder id means the project file lies outside the cloud workspace.
    const QString folder = Workspace::projectIdForPath(path);
    if (!folder.isEmpty()) {
        const CloudSyncInfo info = Workspace::readSyncInfo(folder);
        if (info.projectId > 0) {
            // The synced revision is the base, so the service can refuse the upload when the cloud
            // has moved on since the last sync.
            uploadRevision(info.projectId, info.syncedRevision, folder, bytes);
        } else {
            createCloudProject(folder, name, bytes);
        }
        return;
    }
    QString newId;
    // After migration the open project is the new copy, and it is created in the cloud under its
    // new id.
    if (migrateIntoWorkspace(bytes, &newId)) {
        createCloudProject(newId, name, bytes);
    }
}

void CloudProjectSync::uploadCloudProject(qlonglong projectId, const QString& clientProjectId)
{
    if (!isSignedIn()) {
        return;
    }
    const QString projectFile = localProjectFile(clientProjectId, tr("This project has no local copy to upload."));
    if (projectFile.isEmpty()) {
        return;
    }
    auto& manager = Core::Managers::ProjectManager::instance();
    // The project is saved first only when it is the one open; any other project is packed as it
    // is on disk.
    if (manager.hasProject() && Workspace::projectIdForPath(manager.currentProjectPath()) == clientProjectId) {
        if (!m_host.saveCurrentProject || !m_host.saveCurrentProject()) {
            return;
        }
    }
    QByteArray bytes;
    if (!packProject(projectFile, &bytes)) {
        return;
    }
    uploadRevision(projectId, Workspace::readSyncInfo(clientProjectId).syncedRevision, clientProjectId, bytes);
}

void CloudProjectSync::openCloudProject(qlonglong projectId, const QString& clientProjectId, CloudSyncStatus status,
                                        qlonglong cloudRevision)
{
    if (!isSignedIn()) {
        return;
    }
    // NotDownloaded and UpdateAvailable fetch the cloud revision. Statuses with a local copy open
    // that copy as it is, even when the cloud holds a different revision. LocalOnly does nothing.
    switch (status) {
    case CloudSyncStatus::NotDownloaded:
    case CloudSyncStatus::UpdateAvailable:
        downloadLatestRevision(projectId, cloudRevision, clientProjectId);
        return;
    case CloudSyncStatus::InSync:
    case CloudSyncStatus::LocalAhead:
    case CloudSyncStatus::Conflict: {
        if (!confirmSaveBeforeDownload()) {
            return;
        }
        const QString projectFile = Workspace::findProjectFile(clientProjectId);
        if (projectFile.isEmpty() || !m_host.openProject || !m_host.openProject(projectFile)) {
            warn(tr("Unable to open the local copy of this project."));
        }
        return;
    }
    case CloudSyncStatus::LocalOnly:
        return;
    }
}

} // namespace GUI::MainWindow
