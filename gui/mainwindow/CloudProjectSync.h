#pragma once

#include "infrastructure/cloud/CloudError.h"
#include "infrastructure/cloud/CloudWorkspace.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace Infrastructure::Cloud {
class CloudSession;
}

namespace GUI::MainWindow {

// Carries out the user's workflows on cloud projects: upload the open project (moving one that
// lives elsewhere into the cloud workspace first), download the latest revision into its
// working copy and open it, open a working copy, upload from the cloud projects panel. Talks to
// the service only through the session's authenticated requests, keeps working copies through
// CloudWorkspace and tells the panel to reload after every change.
//
// GUI thread only, no busy flag: every reply handler works with what it captured when its
// request went out. A working copy is replaced only by a package that holds a project file, and
// the previous copy is put back when the new one cannot be moved into place.
class CloudProjectSync : public QObject {
    Q_OBJECT

public:
    // What the main window lends: saving and opening projects, the status line and message boxes.
    struct HostCallbacks {
        std::function<bool()> saveCurrentProject;
        std::function<bool(const QString&)> openProject;
        std::function<void(const QString&, int)> showStatus;
        std::function<void(const QString&, const QString&)> showWarning;
        std::function<void(const QString&, const QString&)> showInformation;
    };

    // `panel` (may be null) is reloaded through its "refresh" slot.
    CloudProjectSync(Infrastructure::Cloud::CloudSession* session, QObject* panel, QWidget* dialogParent,
                     HostCallbacks host, QObject* parent = nullptr);

    void uploadCurrentProject();
    void openCloudProject(qlonglong projectId, const QString& clientProjectId,
                          Infrastructure::Cloud::CloudSyncStatus status, qlonglong cloudRevision);
    void uploadCloudProject(qlonglong projectId, const QString& clientProjectId);
    void downloadLatestRevision(qlonglong projectId, qlonglong cloudRevision, const QString& clientProjectId);

    // Turns the local working copy of a conflicting project into a new cloud project; the
    // existing cloud project is left alone.
    void keepMyVersion(qlonglong projectId, const QString& clientProjectId, const QString& currentName);
    void renameFromPanel(qlonglong projectId, const QString& clientProjectId, const QString& currentName);
    // After the open project was renamed and saved locally: follows in the cloud when it was uploaded.
    void renameCloudProject(const QString& newName);
    void deleteCloudProject(qlonglong projectId, const QString& projectName);
    // Lets the user pick one of the uploaded cloud projects and downloads it.
    void downloadFromCloud();

    bool installPackage(const QString& clientProjectId, const QString& packagePath, QString* projectFile,
                        QString* errorText);
    void uploadRevision(qlonglong projectId, qlonglong baseRevision, const QString& clientProjectId,
                        const QByteArray& packageBytes);

private:
    bool confirmSaveBeforeDownload();
    void createCloudProject(const QString& clientProjectId, const QString& name, const QByteArray& packageBytes);
    // After an upload found its cloud project deleted: asks whether the working copy becomes a new
    // cloud project, named as its project file names it.
    void offerNewCloudProject(const QString& clientProjectId, const QByteArray& packageBytes);
    bool isSignedIn() const;
    // The working copy's project file, or empty after warning with `missingText`.
    QString localProjectFile(const QString& clientProjectId, const QString& missingText);
    // Packs a project file into package bytes; false after warning with the packer's error, or
    // when the user would rather not upload without the scripts that lie outside its folder.
    bool packProject(const QString& projectFile, QByteArray* bytes);
    void reloadPanel();
    void status(const QString& text, int timeoutMs);
    void warn(const QString& text);
    void inform(const QString& text);
    // `discarded`: the user chose to drop the open project's changes before the download began.
    void installDownload(qlonglong projectId, qlonglong cloudRevision, const QString& clientProjectId, bool discarded,
                         const QString& packagePath, const QString& revisionHeader, const QString& etag);
    bool migrateIntoWorkspace(const QByteArray& packageBytes, QString* clientProjectId);
    bool installAsNewCopy(const QByteArray& packageBytes, const QString& tempTemplate, const QString& openFailure,
                          QString* clientProjectId);
    void applyLocalRename(const QString& clientProjectId, const QString& newName);
    void patchName(qlonglong projectId, const QString& name,
                   std::function<void(const Infrastructure::Cloud::CloudError&)> done);

    QPointer<Infrastructure::Cloud::CloudSession> m_session;
    QPointer<QObject> m_panel;
    QWidget* m_dialogParent;
    HostCallbacks m_host;
};

} // namespace GUI::MainWindow
