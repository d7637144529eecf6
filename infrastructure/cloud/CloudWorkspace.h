#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QJsonValue>
#include <QString>
#include <QtGlobal>

namespace Infrastructure::Cloud {

// Where a cloud project's working copy stands against the cloud.
enum class CloudSyncStatus { LocalOnly = 0, NotDownloaded = 1, InSync = 2, LocalAhead = 3, UpdateAvailable = 4, Conflict = 5 };

// The ".tarvosync" sidecar: which cloud revision the working copy equals. The default record
// stands for a copy that was never synchronised.
struct CloudSyncInfo {
    qint64 projectId = 0;
    qint64 syncedRevision = 0;
    QString syncedSha256;
    QDateTime lastSyncAt;
};

// What the state rule needs to know of one project.
struct CloudLocalState {
    bool hasLocalCopy = false;
    bool locallyModified = false;
    qint64 syncedRevision = 0;
    qint64 cloudRevision = 0;
};

// The layout of the cloud workspace on disk: one working-copy folder per cloud project, named
// after the project's client id, directly under the root. Stateless functions, GUI thread.
//
// The client id comes from the service, so it is accepted only in the UUID form this program
// gives it; anything else (a path, "..", an absolute name) has no folder, and every function
// treats it as an empty id.
namespace CloudWorkspace {

QString rootPath();
// A whole number from the service or the sidecar that fits a qint64 exactly; 0 for anything
// else (text, fractions, values a double cannot hold exactly), so damage never becomes an id.
qint64 wholeNumber(const QJsonValue& value);
bool isValidClientProjectId(const QString& clientProjectId);
QString folderPath(const QString& clientProjectId);
QString projectIdForPath(const QString& path);
QString findProjectFile(const QString& clientProjectId);
bool hasProjectFile(const QString& clientProjectId);
// The first "*.tws" file directly in the folder, by name; empty when there is none.
QString firstProjectFileIn(const QString& folder);
QString syncFilePath(const QString& clientProjectId);
CloudSyncInfo readSyncInfo(const QString& clientProjectId);
bool writeSyncInfo(const QString& clientProjectId, const CloudSyncInfo& info);
bool removeWorkingCopy(const QString& clientProjectId);
CloudSyncStatus syncStatus(const CloudLocalState& state);
// The translated text the cloud projects list shows for a state.
QString syncStatusText(CloudSyncStatus status);

} // namespace CloudWorkspace

} // namespace Infrastructure::Cloud

Q_DECLARE_METATYPE(Infrastructure::Cloud::CloudSyncStatus)
