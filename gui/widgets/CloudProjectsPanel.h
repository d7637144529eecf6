#pragma once

#include "gui/widgets/WorkingCopyHashCache.h"
#include "infrastructure/cloud/CloudWorkspace.h"

#include <QElapsedTimer>
#include <QFont>
#include <QIcon>
#include <QJsonArray>
#include <QJsonObject>
#include <QPoint>
#include <QString>
#include <QVector>
#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace Infrastructure::Cloud {
class CloudSession;
struct CloudError;
}

namespace GUI::Widgets {

// The values of one row of the cloud project list, read from one element of the service's list.
struct CloudProjectRow {
    qint64 id = 0;
    QString clientProjectId;
    QString name;
    qint64 currentRevision = 0;
    qint64 revisionCount = 0;
    qint64 packageSizeBytes = 0;
    QString updatedAt;
    Infrastructure::Cloud::CloudSyncStatus status = Infrastructure::Cloud::CloudSyncStatus::NotDownloaded;
};

// The content of the window's "Cloud Projects" dock: the signed-in user's cloud projects with
// each one's sync state, the account's quota, and the project commands in a context menu; a page
// that invites the user to sign in when nobody is. The panel only reads the two lists: every
// command leaves it as a signal for the window's cloud project sync, which calls `refresh` after
// every change.
//
// Whether a working copy was changed locally is decided by packing it and comparing the package's
// hash with the one the working copy was synchronised at; the hashes are kept between reloads by
// the stamps of the files each pack reads, so a reload packs only what changed. The packing runs
// on a worker thread: a list whose working copies need packing replaces the rows once their
// hashes are in, and until then the rows of the previous list stay. A newer list, or a sign-out,
// drops the hashing of an older one, so its rows never appear.
//
// GUI thread only (but for the hashing). The two replies of one refresh may arrive in either order.
class CloudProjectsPanel : public QWidget {
    Q_OBJECT

public:
    // Item data roles of column 0.
    enum Role {
        ProjectIdRole = Qt::UserRole,
        ClientProjectIdRole = Qt::UserRole + 1,
        CloudRevisionRole = Qt::UserRole + 2,
        StatusRole = Qt::UserRole + 3,
        NameRole = Qt::UserRole + 4,
        SubtitleRole = Qt::UserRole + 5,
    };

    // `session` is not owned and may be null (then the panel always shows the signed-out page).
    explicit CloudProjectsPanel(Infrastructure::Cloud::CloudSession* session, QWidget* parent = nullptr);
    ~CloudProjectsPanel() override;

    static QString formatSize(qint64 bytes);
    // The row's icon for a state; a null icon for a state without one. Built once per state.
    static QIcon statusIcon(Infrastructure::Cloud::CloudSyncStatus status);
    // An ISO 8601 time as local "yyyy-MM-dd HH:mm"; a text that does not parse, unchanged.
    static QString updateTimeText(const QString& updatedAt);
    // "In Sync · r3 · 1.5 KB"
    static QString subtitleText(const CloudProjectRow& row);
    // The row's second line: 1.5 points smaller than the first, never below 7 points.
    static QFont subtitleFont(const QFont& titleFont);
    // The keys of one list element; the state stays NotDownloaded.
    static CloudProjectRow readRow(const QJsonObject& element);

    // Packs done to find local changes since the panel was made (the work the hash cache saves).
    int packCount() const { return m_hasher.packCount(); }
    // Whether the rows of a list, or of the open project, wait for working copies to be packed.
    bool isCheckingWorkingCopies() const { return m_listJob != 0 || m_rowJob != 0; }

public slots:
    void refresh();
    // Rebuilds the open project's row from the last list, without asking the service.
    void refreshCurrentProjectRow();

signals:
    void openRequested(qlonglong projectId, const QString& clientProjectId,
                       Infrastructure::Cloud::CloudSyncStatus status, qlonglong cloudRevision);
    void uploadRequested(qlonglong projectId, const QString& clientProjectId);
    void pullUpdateRequested(qlonglong projectId, const QString& clientProjectId, qlonglong cloudRevision);
    void keepMineRequested(qlonglong projectId, const QString& clientProjectId, const QString& currentName);
    void renameRequested(qlonglong projectId, const QString& clientProjectId, const QString& currentName);
    void deleteRequested(qlonglong projectId, const QString& projectName);
    void loginRequested();

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void onItemActivated(QTreeWidgetItem* item, int column);
    void onContextMenuRequested(const QPoint& pos);
    void onRefreshButtonClicked();

private:
    void setupUi();
    void retranslateUi();
    bool isSignedIn() const;
    void showSignedOut();
    // A row whose state waits, at most, for its working copy's package hash.
    struct PendingRow {
        CloudProjectRow row;
        Infrastructure::Cloud::CloudLocalState state;
        QString projectFile;   // the working copy's project file; empty when it has none
        QString packFile;      // the project file to pack; empty: `state` is complete
        QString syncedSha256;  // what the package hash is compared with
    };

    void onProjectList(const Infrastructure::Cloud::CloudError& error, const QJsonValue& data);
    void onUsage(const Infrastructure::Cloud::CloudError& error, const QJsonValue& data);
    // Everything of a row that needs no packing, read now.
    PendingRow prepareRow(const QJsonObject& element) const;
    // The row with its state, given the hashes of the packed working copies.
    CloudProjectRow finishRow(const PendingRow& pending, const WorkingCopyHasher::Outcomes& outcomes) const;
    void onHashesReady(quint64 job, const WorkingCopyHasher::Outcomes& outcomes);
    void showList(const QJsonArray& projects, const QVector<PendingRow>& rows,
                  const WorkingCopyHasher::Outcomes& outcomes);
    void showCurrentProjectRow(const PendingRow& pending, const WorkingCopyHasher::Outcomes& outcomes);
    void dropPendingWork();
    void applyRow(QTreeWidgetItem* item, const CloudProjectRow& row);

    Infrastructure::Cloud::CloudSession* m_session;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_signInPage = nullptr;
    QLabel* m_signInLabel = nullptr;
    QPushButton* m_signInButton = nullptr;
    QTreeWidget* m_tree = nullptr;
    QLabel* m_statusLabel = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QMenu* m_contextMenu = nullptr;
    QJsonArray m_projects;

    // The list reply whose working copies are being packed, and the open project's row likewise.
    QJsonArray m_pendingProjects;
    QVector<PendingRow> m_pendingRows;
    quint64 m_listJob = 0;
    PendingRow m_pendingCurrentRow;
    quint64 m_rowJob = 0;
    bool m_refreshRowAfterList = false;
    // A double click is also reported as an activation (and, where one click activates, the
    // clicks are too): one open per user action.
    qlonglong m_lastOpenedId = 0;
    QElapsedTimer m_sinceLastOpen;

    // Last, so it is destroyed first: its thread is joined while everything it reports to exists.
    WorkingCopyHasher m_hasher;
};

} // namespace GUI::Widgets
