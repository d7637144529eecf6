/*
 * Manages the working-copy folders of cloud projects under one root, and each folder's .tarvosync
 * sidecar. Every per-project function first passes the client id through folderPath, which accepts
 * only a UUID whose folder lies directly under rootPath. When that gives an empty path, reads
 * return defaults, writes fail and removal succeeds with nothing done. readSyncInfo and
 * writeSyncInfo keep the sidecar as JSON and read its numbers back through wholeNumber. syncStatus
 * combines the synced revision, the cloud revision and the local-modification flag into a state,
 * and syncStatusText gives that state's translated label.
 */
#include "infrastructure/cloud/CloudWorkspace.h"

#include "infrastructure/logging/LogManager.h"

#include <cmath>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace Infrastructure::Cloud::CloudWorkspace {

namespace {

// The sidecar's name inside each project folder; syncFilePath and writeSyncInfo both append it to
// the folder path.
const QString kSyncFileName = QStringLiteral(".tarvosync");

// The logger takes std::string, so paths are converted before they go into log messages.
std::string text(const QString& value)
{
    return value.toStdString();
}

} // namespace

qint64 wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return 0;
    }
    const double number = value.toDouble();
    // 2^53: beyond it a double no longer holds every whole number, so the id would be a guess.
    constexpr double largest = 9007199254740992.0;
    if (!std::isfinite(number) || number < -largest || number > largest || std::trunc(number) != number) {
        return 0;
    }
    return static_cast<qint64>(number);
}

// A non-empty environment variable wins and is only cleaned, not made absolute. Otherwise the root
// is TarvoStudio/CloudProjects under the home folder.
QString rootPath()
{
    const QByteArray fromEnvironment = qgetenv("TARVO_CLOUD_WORKSPACE_ROOT");
    if (!fromEnvironment.isEmpty()) {
        return QDir::cleanPath(QString::fromLocal8Bit(fromEnvironment));
    }
    return QDir(QStandardPaths::writableLocation(QStandardPaths::HomeLocation))
        .absoluteFilePath(QStringLiteral("TarvoStudio/CloudProjects"));
}

// The \A and \z anchors make the whole string match the 8-4-4-4-12 hexadecimal form, so anything
// before or after a UUID, even a trailing newline, is refused.
bool isValidClientProjectId(const QString& clientProjectId)
{
    static const QRegularExpression uuid(QStringLiteral(
        "\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    return uuid.match(clientProjectId).hasMatch();
}

// Root and folder are both cleaned absolute paths, so the comparison is between like forms. A
// relative root from the environment is made absolute against the working folder here.
QString folderPath(const QString& clientProjectId)
{
    if (!isValidClientProjectId(clientProjectId)) {
        return QString();
    }
    const QString root = QDir::cleanPath(QDir(rootPath()).absolutePath());
    const QString folder = QDir::cleanPath(QDir(root).absoluteFilePath(clientProjectId));
    // Renames and deletions below work on this folder: it must lie directly under the root.
    if (QFileInfo(folder).absolutePath() != root) {
        return QString();
    }
    return folder;
}

// Returns the client id of the project folder that holds path, at any depth. With root R,
// R/<uuid>/sub/a.tws gives <uuid>, while R itself gives "." and a path outside R starts with
// "../"; both of those are rejected. canonicalFilePath resolves links but is empty for a path that
// does not exist, hence the fallback to the plain absolute path.
QString projectIdForPath(const QString& path)
{
    if (path.isEmpty()) {
        return QString();
    }
    const QDir root(rootPath());
    const QFileInfo info(path);
    QString resolved = info.canonicalFilePath();
    if (resolved.isEmpty()) {
        resolved = info.absoluteFilePath();
    }
    resolved = QDir::cleanPath(resolved);
    const QString rel = root.relativeFilePath(resolved);
    if (rel.isEmpty() || rel == QLatin1String(".") || rel.startsWith(QLatin1String("../")) ||
        QDir::isAbsolutePath(rel)) {
        return QString();
    }
    // Only the first segment names the project folder; deeper segments lie inside that working
    // copy.
    const QString first = rel.section(QLatin1Char('/'), 0, 0);
    if (first == QLatin1String("..") || !isValidClientProjectId(first)) {
        return QString();
    }
    return first;
}

QString firstProjectFileIn(const QString& folder)
{
    // QDir::Files leaves out folders, so a folder named x.tws is never returned.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        return QString();
    }
    // Sorted, so that a folder with several project files always gives the same one.
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.tws")}, QDir::Files, QDir::Name);
    return files.isEmpty() ? QString() : files.first().absoluteFilePath();
}

QString findProjectFile(const QString& clientProjectId)
{
    return firstProjectFileIn(folderPath(clientProjectId));
}

bool hasProjectFile(const QString& clientProjectId)
{
    return !findProjectFile(clientProjectId).isEmpty();
}

QString syncFilePath(const QString& clientProjectId)
{
    const QString folder = folderPath(clientProjectId);
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + kSyncFileName;
}

// Every failure returns the default record, which stands for a copy that was never synchronised: a
// bad id, no sidecar, an unreadable file or invalid JSON. Only the parse failure is logged. Fields
// that are missing or of the wrong type read as 0, an empty string or an invalid date.
CloudSyncInfo readSyncInfo(const QString& clientProjectId)
{
    CloudSyncInfo info;
    const QString path = syncFilePath(clientProjectId);
    if (path.isEmpty()) {
        return info;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return info;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        LogManager::getInstance().warning("CloudWorkspace: .tarvosync 解析失败, 按未下载处理: " + text(path));
        return info;
    }
    const QJsonObject object = document.object();
    info.projectId = wholeNumber(object.value(QStringLiteral("projectId")));
    info.syncedRevision = wholeNumber(object.value(QStringLiteral("syncedRevision")));
    info.syncedSha256 = object.value(QStringLiteral("syncedSha256")).toString();
    info.lastSyncAt = QDateTime::fromString(object.value(QStringLiteral("lastSyncAt")).toString(), Qt::ISODate);
    return info;
}

// QSaveFile writes to a temporary file and replaces the sidecar only on commit, so a failed or
// short write leaves the previous sidecar intact. mkpath also creates the root when it is missing.
bool writeSyncInfo(const QString& clientProjectId, const CloudSyncInfo& info)
{
    const QString folder = folderPath(clientProjectId);
    if (folder.isEmpty()) {
        return false;
    }
    if (!QDir().mkpath(folder)) {
        LogManager::getInstance().error("CloudWorkspace: 无法创建工作副本目录: " + text(folder));
        return false;
    }
    QJsonObject object;
    object.insert(QStringLiteral("projectId"), static_cast<double>(info.projectId));
    object.insert(QStringLiteral("syncedRevision"), static_cast<double>(info.syncedRevision));
    object.insert(QStringLiteral("syncedSha256"), info.syncedSha256);
    // A record without a valid time is stamped with the current UTC time, so the sidecar always
    // carries a date.
    const QDateTime when = info.lastSyncAt.isValid() ? info.lastSyncAt : QDateTime::currentDateTimeUtc();
    object.insert(QStringLiteral("lastSyncAt"), when.toString(Qt::ISODate));

    const QString path = folder + QLatin1Char('/') + kSyncFileName;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        LogManager::getInstance().error("CloudWorkspace: 无法写 .tarvosync: " + text(path));
        return false;
    }
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        LogManager::getInstance().error("CloudWorkspace: .tarvosync 写入未完成: " + text(path));
        return false;
    }
    return true;
}

// Returns true when there is nothing to remove, including an id that has no folder.
bool removeWorkingCopy(const QString& clientProjectId)
{
    const QString folder = folderPath(clientProjectId);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        return true;
    }
    return QDir(folder).removeRecursively();
}

// With synced revision 3 and cloud revision 5, the result is UpdateAvailable when unmodified and
// Conflict when modified. With 5 and 5 it is InSync or LocalAhead. A cloud revision below the
// synced one counts as not behind, and LocalOnly is never returned here.
CloudSyncStatus syncStatus(const CloudLocalState& state)
{
    if (!state.hasLocalCopy) {
        return CloudSyncStatus::NotDownloaded;
    }
    const bool behind = state.cloudRevision > state.syncedRevision;
    if (state.locallyModified) {
        return behind ? CloudSyncStatus::Conflict : CloudSyncStatus::LocalAhead;
    }
    return behind ? CloudSyncStatus::UpdateAvailable : CloudSyncStatus::InSync;
}

QString syncStatusText(CloudSyncStatus status)
{
    // The texts are looked up under the cloud projects panel's translation context, so they share
    // that panel's translations.
    static const char* const context = "GUI::Widgets::CloudProjectsPanel";
    switch (status) {
    case CloudSyncStatus::LocalOnly:
        return QCoreApplication::translate(context, "Local Only");
    case CloudSyncStatus::NotDownloaded:
        return QCoreApplication::translate(context, "Not Downloaded");
    case CloudSyncStatus::InSync:
        return QCoreApplication::translate(context, "In Sync");
    case CloudSyncStatus::LocalAhead:
        return QCoreApplication::translate(context, "Local Ahead");
    case CloudSyncStatus::UpdateAvailable:
        return QCoreApplication::translate(context, "Update Available");
    case CloudSyncStatus::Conflict:
        return QCoreApplication::translate(context, "Conflict");
    }
    // Reached only for a value outside the enumeration.
    return QString();
}

} // namespace Infrastructure::Cloud::CloudWorkspace
