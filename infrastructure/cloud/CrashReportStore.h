#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace Infrastructure::Cloud {

// One report the crash handler left behind, as the crash folder shows it.
struct PendingCrashReport {
    QString id;
    QString exceptionCode;
    QString faultModule;
    QDateTime occurredAt;
    QString jsonPath;
    QString dumpPath;
    QString logPath;
    bool sendMarker = false;
};

// Owns the crash folder once the crash handler has written its files: lists pending reports
// newest first, prunes by age and count, attaches the previous run's log tail, marks reports
// for sending, deletes them and builds the upload body. No thread, lock or network of its own;
// file errors are skipped silently. Cheap to copy.
class CrashReportStore {
public:
    explicit CrashReportStore(const QString& directory);

    static QString dataDirectory();
    static QString crashDirectory();
    static QString logFilePath();
    static QJsonObject readReportJson(const QString& path);
    // The last lines of a run log, at most logTailBytes and logTailLines of them; a first line
    // the byte limit cut is dropped. False when the file cannot be read.
    static bool readLogTail(const QString& runLogPath, QByteArray* tail);

    QList<PendingCrashReport> listPendingReports() const;
    void prune();
    void attachLogTail(const QString& runLogPath);
    void markForSending(const PendingCrashReport& report);
    // The send marker is on disk now (the report's sendMarker is what the listing saw).
    bool isMarkedForSending(const PendingCrashReport& report) const;
    void removeReport(const PendingCrashReport& report);
    QByteArray buildUploadPayload(const PendingCrashReport& report) const;

    QString directory() const { return m_directory; }

    static constexpr qint64 logTailBytes = 204800;
    static constexpr int logTailLines = 200;
    static constexpr qint64 maxDumpBytes = 2097152;
    static constexpr int keptReports = 5;

private:
    bool folderExists() const;

    QString m_directory;
};

} // namespace Infrastructure::Cloud
