#pragma once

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

    bool installPackage(const QString& clientProjectId, const QString& packagePath, QString* projectFile,
                        QString* errorText);
    void uploadRevision(qlonglong projectId, qlonglong baseRevision, const QString& clientProjectId,
                        const QByteArray& packageBytes);

private:
    bool confirmSaveBeforeDownload();
    void createCloudProject(const QString& clientProjectId, const QString& name, const QByteArray& packageBytes);
    bool isSignedIn() const;
    void reloadPanel();
    void status(const QString& text, int timeoutMs);
    void warn(const QString& text);
    void inform(const QString& text);
    void installDownload(qlonglong projectId, qlonglong cloudRevision, const QString& clientProjectId,
                         const QByteArray& package, const QString& revisionHeader, const QString& etag);
    bool migrateIntoWorkspace(const QByteArray& packageBytes, QString* clientProjectId);

    QPointer<Infrastructure::Cloud::CloudSession> m_session;
    QPointer<QObject> m_panel;
    QWidget* m_dialogParent;
    HostCallbacks m_host;
};

} // namespace GUI::MainWindow
