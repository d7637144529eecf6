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
// the stamps of the files each pack reads, so a reload packs only what changed.
//
// GUI thread only. The two replies of one refresh may arrive in either order.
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
    int packCount() const { return m_hashes.packCount(); }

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
    void onProjectList(const Infrastructure::Cloud::CloudError& error, const QJsonValue& data);
    void onUsage(const Infrastructure::Cloud::CloudError& error, const QJsonValue& data);
    CloudProjectRow buildRow(const QJsonObject& element);
    void applyRow(QTreeWidgetItem* item, const CloudProjectRow& row);
    bool isLocallyModified(const QString& clientProjectId);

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

    WorkingCopyHashCache m_hashes;
    // A double click is also reported as an activation (and, where one click activates, the
    // clicks are too): one open per user action.
    qlonglong m_lastOpenedId = 0;
    QElapsedTimer m_sinceLastOpen;
};

} // namespace GUI::Widgets
