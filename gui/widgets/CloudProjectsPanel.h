#pragma once

// Stand-in for the cloud projects panel of the "Cloud Projects" dock: an empty panel with the
// panel's signals and slots, so that the main window builds and wires the dock now. The cloud
// projects panel (the signed-in user's project list with its actions) replaces this file.

#include "infrastructure/cloud/CloudWorkspace.h"

#include <QString>
#include <QWidget>

namespace Infrastructure::Cloud {
class CloudSession;
}

namespace GUI::Widgets {

class CloudProjectsPanel : public QWidget {
    Q_OBJECT

public:
    explicit CloudProjectsPanel(Infrastructure::Cloud::CloudSession* session, QWidget* parent = nullptr)
        : QWidget(parent), m_session(session)
    {
    }

public slots:
    void refresh() {}
    void markCurrentProject() {}

signals:
    void openRequested(qlonglong projectId, const QString& clientProjectId,
                       Infrastructure::Cloud::CloudSyncStatus status, qlonglong cloudRevision);
    void uploadRequested(qlonglong projectId, const QString& clientProjectId);
    void pullUpdateRequested(qlonglong projectId, qlonglong cloudRevision, const QString& clientProjectId);
    void keepMineRequested(qlonglong projectId, const QString& clientProjectId, const QString& currentName);
    void renameRequested(qlonglong projectId, const QString& clientProjectId, const QString& currentName);
    void deleteRequested(qlonglong projectId, const QString& projectName);
    void loginRequested();

private:
    Infrastructure::Cloud::CloudSession* m_session;
};

} // namespace GUI::Widgets
