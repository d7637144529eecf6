// The management commands on cloud projects: keep the local version of a conflict as a new
// project, rename (from the panel, or following a local rename), delete, and pick one to download.

#include "gui/mainwindow/CloudProjectSync.h"

#include "core/projects/Project.h"
#include "core/projects/ProjectManager.h"
#include "core/projects/ProjectPackage.h"
#include "gui/dialogs/InputDialog.h"
#include "gui/dialogs/MessageDialog.h"
#include "infrastructure/cloud/CloudSession.h"
#include "infrastructure/logging/LogManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace GUI::MainWindow {

using Infrastructure::Cloud::CloudError;
using Infrastructure::Cloud::failureText;
namespace Workspace = Infrastructure::Cloud::CloudWorkspace;

namespace {

// Builds the service path of one project: id 42 gives "/api/v1/projects/42". Renaming and deleting
// both address this path.
QString projectPath(qlonglong projectId)
{
    return QStringLiteral("/api/v1/projects/%1").arg(projectId);
}

} // namespace

// Works only on the local copy: the server project is neither read nor changed, so projectId goes
// unused.
void CloudProjectSync::keepMyVersion(qlonglong projectId, const QString& clientProjectId, const QString& currentName)
{
    Q_UNUSED(projectId);
    if (!isSignedIn()) {
        return;
    }
    const QString projectFile = localProjectFile(clientProjectId, tr("This project has no local copy to keep."));
    if (projectFile.isEmpty()) {
        return;
    }
    const int answer = Dialogs::MessageDialog::question(
        m_dialogParent, tr("Keep My Version"),
        tr("This saves your local changes to \"%1\" as a new cloud project.\n\n"
           "The original cloud project is left untouched on the server \u2014 you can pull its latest version "
           "separately later if you need it.")
            .arg(currentName),
        Dialogs::MessageDialog::Yes | Dialogs::MessageDialog::Cancel, Dialogs::MessageDialog::Cancel,
        Dialogs::MessageDialog::Question);
    // The save prompt comes before the copy is installed because installAsNewCopy opens the new
    // copy in place of the current project.
    if (answer != Dialogs::MessageDialog::Yes || !confirmSaveBeforeDownload()) {
        return;
    }
    QByteArray bytes;
    // packProject may ask about scripts outside the folder; Cancel there ends the command with
    // nothing changed.
    if (!packProject(projectFile, &bytes)) {
        return;
    }
    QString newId;
    // Installs the packed bytes under a fresh client id and opens that copy; newId is set only on
    // success.
    if (!installAsNewCopy(bytes, QStringLiteral("/tarvo_keepmine_XXXXXX.tpack"),
                          tr("The migrated project could not be opened."), &newId)) {
        return;
    }
    // Only now that the new copy is open; the id goes through the workspace's own check, so an
    // id the service made up cannot reach outside the workspace.
    Workspace::removeWorkingCopy(clientProjectId);
    // The new cloud project is created under the new id with the same bytes, which
    // createCloudProject then uploads as its first revision.
    createCloudProject(newId, currentName, bytes);
}

// Sends only the name field. done is not called when there is no session, nor when this object is
// gone by the time the reply arrives.
void CloudProjectSync::patchName(qlonglong projectId, const QString& name, std::function<void(const CloudError&)> done)
{
    if (!m_session) {
        return;
    }
    const QJsonObject body{{QStringLiteral("name"), name}};
    QPointer<CloudProjectSync> self(this);
    m_session->patchJson(projectPath(projectId), QJsonDocument(body).toJson(QJsonDocument::Compact),
                         [self, done](const CloudError& error, const QJsonValue&) {
                             if (self) {
                                 done(error);
                             }
                         });
}

void CloudProjectSync::renameFromPanel(qlonglong projectId, const QString& clientProjectId, const QString& currentName)
{
    if (!isSignedIn()) {
        return;
    }
    bool ok = false;
    // The name is trimmed, so an entry of only spaces counts as empty and is ignored like a
    // cancel.
    const QString name =
        Dialogs::InputDialog::getText(m_dialogParent, tr("Rename Cloud Project"), tr("New name:"), currentName, &ok, 0)
            .trimmed();
    if (!ok || name.isEmpty()) {
        return;
    }
    // A timeout of 0 leaves the line up until warn or applyLocalRename replaces it.
    status(tr("Renaming cloud project..."), 0);
    patchName(projectId, name, [this, clientProjectId, name](const CloudError& error) {
        if (!error.isOk()) {
            warn(failureText(error, tr("Unable to rename the cloud project.")));
            return;
        }
        // The local file changes only after the service accepted the new name, so a failed request
        // leaves both copies under the old name.
        applyLocalRename(clientProjectId, name);
        reloadPanel();
    });
}

// Rewrites only the "name" member of the project file's JSON root and keeps every other member. A
// file that cannot be read or is not a JSON object is not written.
void CloudProjectSync::applyLocalRename(const QString& clientProjectId, const QString& newName)
{
    const QString projectFile = Workspace::findProjectFile(clientProjectId);
    if (!projectFile.isEmpty()) {
        QFile in(projectFile);
        QJsonObject root;
        bool isObject = false;
        if (in.open(QIODevice::ReadOnly)) {
            const QJsonDocument document = QJsonDocument::fromJson(in.readAll());
            isObject = document.isObject();
            root = document.object();
        }
        in.close();
        if (isObject) {
            root.insert(QStringLiteral("name"), newName);
            // QSaveFile writes to a temporary file and replaces the project file only on commit,
            // so a failed write leaves the old file whole.
            QSaveFile out(projectFile);
            const QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Indented);
            // Unbuffered: with a buffer a failing write surfaces only in commit's flush, which
            // does not report it.
            if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || out.write(text) != text.size() || !out.commit()) {
                LogManager::getInstance().warning("CloudProjectSync: could not write the new name into " +
                                                  projectFile.toStdString() + ": " + out.errorString().toStdString());
                warn(tr("Renamed in the cloud, but the local project file could not be updated."));
                return;
            }
        }
        auto& manager = Core::Managers::ProjectManager::instance();
        // Also renames the open project when it is this file, so the name in memory matches what
        // was just written.
        if (manager.hasProject() && manager.currentProjectPath() == projectFile) {
            manager.currentProject()->setName(newName);
        }
    }
    status(tr("Project renamed"), 3000);
}

// Follows a rename made locally. The cloud name is patched only when the open project lies in the
// cloud workspace and has a cloud project id. For any other project, nothing is sent and nothing
// is shown.
void CloudProjectSync::renameCloudProject(const QString& newName)
{
    auto& manager = Core::Managers::ProjectManager::instance();
    const QString folder = manager.hasProject() ? Workspace::projectIdForPath(manager.currentProjectPath()) : QString();
    if (folder.isEmpty() || !isSignedIn()) {
        return;
    }
    const qint64 projectId = Workspace::readSyncInfo(folder).projectId;
    if (projectId <= 0) {
        return;
    }
    // No local update here, since the local name has already changed; a failure only reports that
    // the two names now differ.
    patchName(projectId, newName, [this](const CloudError& error) {
        if (error.isOk()) {
            reloadPanel();
            return;
        }
        warn(tr("Renamed locally, but the cloud copy could not be updated: %1")
                 .arg(failureText(error, tr("unknown error"))));
    });
}

void CloudProjectSync::deleteCloudProject(qlonglong projectId, const QString& projectName)
{
    if (!isSignedIn()) {
        return;
    }
    if (!Dialogs::MessageDialog::confirmDestructive(
            m_dialogParent, tr("Delete Cloud Project"),
            tr("Permanently delete \"%1\" from Tarvo Cloud?\n\nThis removes every revision stored on the server. "
               "The local copy on this computer is left untouched.")
                .arg(projectName),
            tr("Delete"))) {
        return;
    }
    status(tr("Deleting cloud project..."), 0);
    QPointer<CloudProjectSync> self(this);
    // isSignedIn has already checked m_session, so it is not checked again here.
    m_session->deleteJson(projectPath(projectId), [self](const CloudError& error, const QJsonValue&) {
        if (!self) {
            return;
        }
        if (!error.isOk()) {
            self->warn(failureText(error, tr("Unable to delete the cloud project.")));
            return;
        }
        // The local working copy is not touched; the panel reload shows the project's new state.
        self->status(tr("Project deleted from cloud"), 3000);
        self->reloadPanel();
    });
}

void CloudProjectSync::downloadFromCloud()
{
    if (!isSignedIn()) {
        inform(tr("Please sign in to your Tarvo account before downloading a project from Tarvo Cloud."));
        return;
    }
    QPointer<CloudProjectSync> self(this);
    m_session->getJson(QStringLiteral("/api/v1/projects"), [self](const CloudError& error, const QJsonValue& data) {
        if (!self) {
            return;
        }
        // A successful reply that is not an array gets the generic text, as failureText has no
        // error to describe.
        if (!error.isOk() || !data.isArray()) {
            const QString fallback = tr("Unable to load cloud projects.");
            self->warn(error.isOk() ? fallback : failureText(error, fallback));
            return;
        }
        struct Entry {
            QString label;
            qint64 id;
            qint64 revision;
            QString clientId;
        };
        QVector<Entry> entries;
        QStringList labels;
        for (const QJsonValue& value : data.toArray()) {
            const QJsonObject project = value.toObject();
            const qint64 id = Workspace::wholeNumber(project.value(QStringLiteral("id")));
            const qint64 revision = Workspace::wholeNumber(project.value(QStringLiteral("currentRevision")));
            if (id <= 0 || revision <= 0) {
                continue;  // never uploaded: nothing to download
            }
            // The label carries the id, so two projects with the same name and revision still get
            // distinct labels, which the lookup below matches on.
            const QString label = tr("%1  (revision %2, #%3)")
                                      .arg(project.value(QStringLiteral("name")).toString())
                                      .arg(revision)
                                      .arg(id);
            entries.append({label, id, revision, project.value(QStringLiteral("clientProjectId")).toString()});
            labels << label;
        }
        if (entries.isEmpty()) {
            self->inform(tr("There are no uploaded cloud projects to download."));
            return;
        }
        bool ok = false;
        const QString chosen = Dialogs::InputDialog::getItem(self->m_dialogParent, tr("Download Project"),
                                                             tr("Cloud project:"), labels, 0, &ok);
        // getItem runs a modal loop during which this object may be destroyed, so self is checked
        // again before use.
        if (!self || !ok) {
            return;
        }
        for (const Entry& entry : entries) {
            if (entry.label != chosen) {
                continue;
            }
            // Without the client id there is no workspace folder to install into.
            if (entry.clientId.isEmpty()) {
                self->warn(tr("The cloud project is missing its client id."));
                return;
            }
            // Hands over to the same path as opening a project from the panel, including the save
            // and replace prompts.
            self->downloadLatestRevision(entry.id, entry.revision, entry.clientId);
            return;
        }
    });
}

} // namespace GUI::MainWindow
