/*
 * Manages the crash folder the crash handler fills. Each report is an <id>.json file, with
 * optional <id>.dmp, <id>.log and <id>.send files of the same base name. listPendingReports reads
 * the .json files into records sorted newest first, and prune and attachLogTail work from that
 * listing. buildUploadPayload merges a report's stored JSON, system details, dump and log into one
 * compact JSON body. File errors are swallowed, and an empty or missing folder yields an empty
 * listing and makes the folder operations do nothing.
 */
#include "infrastructure/cloud/CrashReportStore.h"

#include "infrastructure/platform/AppDataPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSysInfo>

#include <algorithm>

namespace Infrastructure::Cloud {

// An empty directory is allowed; folderExists then reports false, so listing, pruning and log
// attaching do nothing.
CrashReportStore::CrashReportStore(const QString& directory) : m_directory(directory) {}

// When the platform gives no data directory, crashDirectory and logFilePath are empty as well.
QString CrashReportStore::dataDirectory()
{
    return QString::fromStdString(Platform::applicationDataDirectory());
}

QString CrashReportStore::crashDirectory()
{
    const QString data = dataDirectory();
    return data.isEmpty() ? QString() : data + QStringLiteral("/crashes");
}

QString CrashReportStore::logFilePath()
{
    const QString data = dataDirectory();
    return data.isEmpty() ? QString() : data + QStringLiteral("/logs/tarvo_bus_analyzer.log");
}

// An unreadable file, or content that is not a JSON object, gives an empty object. Callers then
// see empty fields or fall back to file dates.
QJsonObject CrashReportStore::readReportJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QJsonObject();
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool CrashReportStore::folderExists() const
{
    // An empty name would mean the working folder, which is never the crash folder.
    return !m_directory.isEmpty() && QFileInfo(m_directory).isDir();
}

// Each *.json file is one report. Its companion paths are built from the base name whether or not
// those files exist.
QList<PendingCrashReport> CrashReportStore::listPendingReports() const
{
    QList<PendingCrashReport> reports;
    if (!folderExists()) {
        return reports;
    }
    const QDir folder(m_directory);
    for (const QFileInfo& info : folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
        const QJsonObject json = readReportJson(info.absoluteFilePath());
        PendingCrashReport report;
        report.id = info.completeBaseName();
        report.exceptionCode = json.value(QStringLiteral("exceptionCode")).toString();
        report.faultModule = json.value(QStringLiteral("faultModule")).toString();
        report.occurredAt = QDateTime::fromString(json.value(QStringLiteral("occurredAt")).toString(),
                                                  Qt::ISODateWithMs);
        // The file's modification time, in UTC, stands in for a missing or unparsable occurredAt,
        // so every report can still be sorted.
        if (!report.occurredAt.isValid()) {
            report.occurredAt = info.lastModified().toUTC();
        }
        report.jsonPath = info.absoluteFilePath();
        report.dumpPath = m_directory + QLatin1Char('/') + report.id + QStringLiteral(".dmp");
        report.logPath = m_directory + QLatin1Char('/') + report.id + QStringLiteral(".log");
        report.sendMarker = QFileInfo::exists(m_directory + QLatin1Char('/') + report.id + QStringLiteral(".send"));
        reports.append(report);
    }
    // Sorting is newest first; reports with equal times keep the order the directory listing gave.
    std::stable_sort(reports.begin(), reports.end(), [](const PendingCrashReport& a, const PendingCrashReport& b) {
        return a.occurredAt > b.occurredAt;
    });
    return reports;
}

// Companion files whose .json is gone are removed only once they are more than a day old. Reports
// are then cut from the newest-first listing: index keptReports onward, plus anything older than
// 30 days. For example, with seven recent reports, the sixth and seventh newest are deleted.
void CrashReportStore::prune()
{
    if (!folderExists()) {
        return;
    }
    const QDir folder(m_directory);
    const QDateTime orphanCutoff = QDateTime::currentDateTimeUtc().addDays(-1);
    const QStringList companions{QStringLiteral("*.dmp"), QStringLiteral("*.log"), QStringLiteral("*.send")};
    for (const QFileInfo& info : folder.entryInfoList(companions, QDir::Files)) {
        const bool hasReport = folder.exists(info.completeBaseName() + QStringLiteral(".json"));
        if (!hasReport && info.lastModified().toUTC() < orphanCutoff) {
            QFile::remove(info.absoluteFilePath());
        }
    }
    const QDateTime reportCutoff = QDateTime::currentDateTimeUtc().addDays(-30);
    const QList<PendingCrashReport> reports = listPendingReports();
    for (int i = 0; i < reports.size(); ++i) {
        if (i >= keptReports || reports.at(i).occurredAt < reportCutoff) {
            removeReport(reports.at(i));
        }
    }
}

// A 300000-byte log gives offset 95200; 204800 bytes are read, everything up to the first newline
// is dropped, and the last 200 lines remain. A smaller file is read whole. A cut chunk with no
// newline at all yields an empty tail and still returns true.
bool CrashReportStore::readLogTail(const QString& runLogPath, QByteArray* tail)
{
    QFile log(runLogPath);
    if (runLogPath.isEmpty() || !log.open(QIODevice::ReadOnly)) {
        return false;
    }
    const qint64 size = log.size();
    const qint64 offset = size > logTailBytes ? size - logTailBytes : 0;
    if (!log.seek(offset)) {
        return false;
    }
    QByteArray bytes = log.read(logTailBytes);
    if (offset > 0) {
        // The first line was cut by the seek.
        const int newline = bytes.indexOf('\n');
        bytes = newline < 0 ? QByteArray() : bytes.mid(newline + 1);
    }
    QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() > logTailLines) {
        lines = lines.mid(lines.size() - logTailLines);
    }
    *tail = lines.join('\n');
    return true;
}

// The tail is attached to the newest report only when that report has no .log yet, so a second
// call never overwrites an attached log. A failed write is ignored.
void CrashReportStore::attachLogTail(const QString& runLogPath)
{
    const QList<PendingCrashReport> reports = listPendingReports();
    if (reports.isEmpty()) {
        return;
    }
    QByteArray tail;
    if (!readLogTail(runLogPath, &tail)) {
        return;
    }
    const PendingCrashReport& newest = reports.first();
    if (QFileInfo::exists(newest.logPath)) {
        return;
    }
    QFile out(newest.logPath);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(tail);
    }
}

namespace {

// The path is derived from the report's own .json folder, so it does not depend on this store's
// directory.
QString sendMarkerPath(const PendingCrashReport& report)
{
    return QFileInfo(report.jsonPath).absolutePath() + QLatin1Char('/') + report.id + QStringLiteral(".send");
}

} // namespace

// The marker is an empty file whose existence is the mark; opening it for writing truncates any
// earlier marker.
void CrashReportStore::markForSending(const PendingCrashReport& report)
{
    QFile marker(sendMarkerPath(report));
    if (marker.open(QIODevice::WriteOnly)) {
        marker.close();
    }
}

bool CrashReportStore::isMarkedForSending(const PendingCrashReport& report) const
{
    return QFileInfo::exists(sendMarkerPath(report));
}

// The .json goes last: until it is deleted the report still lists, and prune clears any companions
// it leaves behind once they are a day old.
void CrashReportStore::removeReport(const PendingCrashReport& report)
{
    QFile::remove(sendMarkerPath(report));
    QFile::remove(report.dumpPath);
    QFile::remove(report.logPath);
    QFile::remove(report.jsonPath);
}

// Starts from the stored JSON, so its fields travel unchanged, then adds reportId and an OS
// description cut to 100 characters. The dump is included only when it is 1 to maxDumpBytes
// (2097152) bytes long; base64 grows that to at most 2796204 characters. A readable log is
// included whole.
QByteArray CrashReportStore::buildUploadPayload(const PendingCrashReport& report) const
{
    QJsonObject object = readReportJson(report.jsonPath);
    object.insert(QStringLiteral("reportId"), report.id);
    const QString os = QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelVersion() +
                       QStringLiteral(", ") + QSysInfo::currentCpuArchitecture() + QLatin1Char(')');
    object.insert(QStringLiteral("osVersion"), os.left(100));

    const qint64 dumpSize = QFileInfo(report.dumpPath).size();
    QFile dump(report.dumpPath);
    if (dumpSize >= 1 && dumpSize <= maxDumpBytes && dump.open(QIODevice::ReadOnly)) {
        object.insert(QStringLiteral("minidump"), QString::fromLatin1(dump.read(maxDumpBytes).toBase64()));
    }
    QFile log(report.logPath);
    if (log.open(QIODevice::ReadOnly)) {
        object.insert(QStringLiteral("log"), QString::fromUtf8(log.readAll()));
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace Infrastructure::Cloud
