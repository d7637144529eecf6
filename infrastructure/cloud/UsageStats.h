#pragma once

#include <QByteArray>
#include <QDate>
#include <QMap>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

class QTimer;

namespace Infrastructure::Cloud {

// Opt-in usage statistics: named counters per local day, each day kept in "yyyy-MM-dd.json" in
// its folder, and the report the main window uploads at most once a day. Nothing is counted,
// stored or reported without the user's consent; declining deletes what was stored.
//
// One instance per process (instance()). All callers are on the GUI thread, but the fields are
// still guarded by one non-recursive mutex and the consent cache is atomic. The functions named
// "...Locked" and rollOverDay, saveDay and loadDay run with the mutex held and never take it;
// the settings are read and written outside it. Only files named after a date belong to this
// store: other files in the folder are never touched.
class UsageStats : public QObject {
    Q_OBJECT

public:
    enum Consent { NotAsked = 0, Granted = 1, Declined = 2 };

    static constexpr int maxCounters = 200;
    static constexpr qint64 maxCount = 10000000;
    static constexpr int keptDays = 30;

    static UsageStats& instance();

    void initialize(const QString& appVersion, const QString& dataDir);
    void setLocale(const QString& locale);
    Consent consent();
    void setConsent(bool granted);
    void increment(const QString& name, int amount);
    void flush();
    bool isUploadDue();
    QByteArray buildReport(QStringList* days = nullptr);
    QString previewJson();
    void markUploaded(const QStringList& days);
    void resetInstallId();

    static QString dataDirectory();
    static QString sanitizeName(const QString& name);
    QString dataDir() const;

private:
    friend class UsageStatsTestAccess;

    UsageStats();

    QString dayFilePath(const QDate& day) const;
    QMap<QString, qint64> loadDay(const QDate& day) const;
    void saveDay(const QDate& day, const QMap<QString, qint64>& counters);
    static QJsonObject countersToJson(const QMap<QString, qint64>& counters);
    void rollOverDay();
    void pruneOldDays();
    void clearAllLocked();
    void onMinuteTick();
    void flushLocked();
    // The date a file of this store is named after; invalid for any other file.
    static QDate dayOfFile(const QString& fileName);

    mutable QMutex m_mutex;
    QString m_dataDir;
    QString m_appVersion;
    QString m_locale = QStringLiteral("zh_CN");
    QDate m_today;
    QMap<QString, qint64> m_counters;
    bool m_dirty = false;
    QTimer* m_minuteTimer = nullptr;
    std::atomic<int> m_consent{-1};
};

} // namespace Infrastructure::Cloud
