/*
 * Counts named events per local day. Today's counters are kept in m_counters with m_dirty, and
 * past days live in date-named files. increment updates memory under the mutex. The minute timer
 * counts app.minutes and flushes. rollOverDay writes the old day and loads the new one when the
 * date changes. buildReport combines past files inside the kept window with today's memory, and
 * markUploaded deletes the past files that were sent. initialize must run first: until it sets a
 * data folder, increment, flush, buildReport and markUploaded do nothing.
 */
#include "infrastructure/cloud/UsageStats.h"

#include "infrastructure/config/UserSettings.h"
#include "infrastructure/logging/LogManager.h"
#include "infrastructure/platform/AppDataPaths.h"
#include "infrastructure/startup/StartupTables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>

#include <cmath>
#include <memory>

namespace Infrastructure::Cloud {

namespace Keys = Startup::UsageStatsKeys;

namespace {

// A fresh settings object per call, held only for one read or write.
std::unique_ptr<QSettings> appSettings()
{
    return Infrastructure::Config::openUserSettings();
}

QString todayText()
{
    return QDate::currentDate().toString(Qt::ISODate);
}

} // namespace

UsageStats::UsageStats() = default;

UsageStats& UsageStats::instance()
{
    static UsageStats stats;
    return stats;
}

QString UsageStats::dataDirectory()
{
    // Separators are turned into '/' because dayFilePath appends '/' itself.
    const QString fromEnvironment = qEnvironmentVariable("TARVO_USAGE_DIR");
    if (!fromEnvironment.isEmpty()) {
        return QDir::fromNativeSeparators(fromEnvironment);
    }
    const QString data = QString::fromStdString(Platform::applicationDataDirectory());
    // Empty when there is no application-data folder; storing then stays off.
    return data.isEmpty() ? QString() : data + QStringLiteral("/usage");
}

QString UsageStats::dataDir() const
{
    QMutexLocker lock(&m_mutex);
    return m_dataDir;
}

// For example "App-Start 2" becomes "appstart2" and is accepted, while "9lives" fails because the
// first character must be a letter. The result is empty on failure. The truncation to 64 matches
// the pattern's limit of one letter plus at most 63 characters.
QString UsageStats::sanitizeName(const QString& name)
{
    static const QRegularExpression accepted(QStringLiteral("\\A[a-z][a-z0-9_.]{0,63}\\z"));
    QString cleaned;
    for (const QChar c : name.toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
            c == QLatin1Char('_') || c == QLatin1Char('.')) {
            cleaned.append(c);
        }
    }
    cleaned.truncate(64);
    return accepted.match(cleaned).hasMatch() ? cleaned : QString();
}

QDate UsageStats::dayOfFile(const QString& fileName)
{
    static const QRegularExpression dayName(QStringLiteral("\\A\\d{4}-\\d{2}-\\d{2}\\.json\\z"));
    if (!dayName.match(fileName).hasMatch()) {
        return QDate();
    }
    // Impossible dates such as month 13 pass the pattern but give an invalid QDate here.
    return QDate::fromString(fileName.left(10), Qt::ISODate);
}

QString UsageStats::dayFilePath(const QDate& day) const
{
    return m_dataDir + QLatin1Char('/') + day.toString(Qt::ISODate) + QStringLiteral(".json");
}

// Loads today's file so counts carry on across runs. Calling it again reloads but never starts a
// second timer. app.start is counted only when consent is already granted.
void UsageStats::initialize(const QString& appVersion, const QString& dataDir)
{
    {
        QMutexLocker lock(&m_mutex);
        m_appVersion = appVersion;
        m_dataDir = dataDir.isEmpty() ? dataDirectory() : dataDir;
        m_today = QDate::currentDate();
        m_counters = loadDay(m_today);
        m_dirty = false;
    }
    // Called after the block because pruneOldDays takes the mutex itself.
    pruneOldDays();
    if (!m_minuteTimer) {
        m_minuteTimer = new QTimer(this);
        m_minuteTimer->setInterval(60000);
        connect(m_minuteTimer, &QTimer::timeout, this, &UsageStats::onMinuteTick);
        m_minuteTimer->start();
    }
    increment(QStringLiteral("app.start"), 1);
}

void UsageStats::setLocale(const QString& locale)
{
    if (locale.isEmpty()) {
        return;
    }
    QMutexLocker lock(&m_mutex);
    m_locale = locale;
}

UsageStats::Consent UsageStats::consent()
{
    // -1 means not yet read. Any stored text other than the two known values reads as NotAsked.
    if (m_consent.load() < 0) {
        const QString stored = appSettings()->value(Keys::consent).toString();
        m_consent.store(stored == QLatin1String("granted")    ? Granted
                        : stored == QLatin1String("declined") ? Declined
                                                              : NotAsked);
    }
    return static_cast<Consent>(m_consent.load());
}

void UsageStats::setConsent(bool granted)
{
    {
        // The settings object is destroyed at the end of this scope, which writes it out before
        // the cache changes.
        appSettings()->setValue(Keys::consent, granted ? QStringLiteral("granted") : QStringLiteral("declined"));
    }
    m_consent.store(granted ? Granted : Declined);
    if (granted) {
        // The app.start counted in initialize was dropped while consent was missing, so this start
        // is counted now.
        increment(QStringLiteral("app.start"), 1);
    } else {
        QMutexLocker lock(&m_mutex);
        clearAllLocked();
    }
    LogManager::getInstance().info(std::string("UsageStats: consent ") + (granted ? "granted" : "declined"));
}

void UsageStats::increment(const QString& name, int amount)
{
    // Consent is checked before the mutex is taken, keeping the settings read outside it.
    if (amount <= 0 || consent() != Granted) {
        return;
    }
    const QString key = sanitizeName(name);
    if (key.isEmpty()) {
        return;
    }
    QMutexLocker lock(&m_mutex);
    if (m_dataDir.isEmpty()) {
        return;
    }
    // Rolls over first so the count lands on the current date.
    rollOverDay();
    auto it = m_counters.find(key);
    if (it != m_counters.end()) {
        // Capped: 9999999 plus 5 stores 10000000.
        it.value() = std::min(it.value() + amount, maxCount);
    } else if (m_counters.size() < maxCounters) {
        m_counters.insert(key, std::min<qint64>(amount, maxCount));
    } else {
        return;
    }
    m_dirty = true;
}

void UsageStats::rollOverDay()
{
    const QDate now = QDate::currentDate();
    if (now == m_today) {
        return;
    }
    if (m_dirty) {
        // The old day's unsaved counts go to that day's file; the new day starts from its file
        // when one exists.
        saveDay(m_today, m_counters);
    }
    m_today = now;
    m_counters = loadDay(m_today);
    m_dirty = false;
}

void UsageStats::flushLocked()
{
    if (m_dataDir.isEmpty()) {
        return;
    }
    rollOverDay();
    // Reads the atomic directly because the mutex is held; an unread cache of -1 never saves.
    if (m_dirty && m_consent.load() == Granted) {
        saveDay(m_today, m_counters);
        m_dirty = false;
    }
}

void UsageStats::flush()
{
    consent();  // fills the cache outside the lock
    QMutexLocker lock(&m_mutex);
    flushLocked();
}

void UsageStats::onMinuteTick()
{
    increment(QStringLiteral("app.minutes"), 1);
    flush();
}

QJsonObject UsageStats::countersToJson(const QMap<QString, qint64>& counters)
{
    QJsonObject object;
    for (auto it = counters.constBegin(); it != counters.constEnd(); ++it) {
        // Only positive counts are written, as doubles, which are exact up to maxCount.
        if (it.value() > 0) {
            object.insert(it.key(), static_cast<double>(it.value()));
        }
    }
    return object;
}

void UsageStats::saveDay(const QDate& day, const QMap<QString, qint64>& counters)
{
    // An empty day writes no file.
    if (counters.isEmpty() || !QDir().mkpath(m_dataDir)) {
        return;
    }
    // QSaveFile replaces the day file only on commit, so an interrupted write keeps the old file.
    QSaveFile file(dayFilePath(day));
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    const QJsonObject object{{QStringLiteral("counters"), countersToJson(counters)}};
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    file.commit();
}

QMap<QString, qint64> UsageStats::loadDay(const QDate& day) const
{
    QMap<QString, qint64> counters;
    if (m_dataDir.isEmpty()) {
        return counters;
    }
    QFile file(dayFilePath(day));
    if (!file.open(QIODevice::ReadOnly)) {
        return counters;
    }
    // Unparseable JSON gives an empty object and so no counters.
    const QJsonObject object =
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("counters")).toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString name = sanitizeName(it.key());
        const double number = it.value().toDouble();
        // Beyond this a double has no exact 64-bit integer; such a count is damage, not usage.
        if (!std::isfinite(number) || number >= 9.2e18) {
            continue;
        }
        // 3.7 becomes 3, and zero or negative values are dropped below. Keys such as "A.b" and
        // "a.b" both clean to "a.b", and the one read later wins.
        const qint64 value = static_cast<qint64>(std::trunc(number));
        if (!name.isEmpty() && value > 0 && (counters.contains(name) || counters.size() < maxCounters)) {
            counters.insert(name, value);
        }
    }
    return counters;
}

void UsageStats::pruneOldDays()
{
    QMutexLocker lock(&m_mutex);
    if (m_dataDir.isEmpty()) {
        return;
    }
    // With keptDays 30, a file dated exactly 30 days ago is kept and older ones are deleted.
    const QDate cutoff = QDate::currentDate().addDays(-keptDays);
    const QDir folder(m_dataDir);
    for (const QFileInfo& info : folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
        const QDate day = dayOfFile(info.fileName());
        if (day.isValid() && day < cutoff) {
            QFile::remove(info.absoluteFilePath());
        }
    }
}

void UsageStats::clearAllLocked()
{
    m_counters.clear();
    m_dirty = false;
    if (m_dataDir.isEmpty()) {
        return;
    }
    const QDir folder(m_dataDir);
    for (const QFileInfo& info : folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
        if (dayOfFile(info.fileName()).isValid()) {
            QFile::remove(info.absoluteFilePath());
        }
    }
}

// Rolling over first writes a day that has just ended to its file, so that day is read below as a
// past day. Today is taken from memory rather than disk. QMap keeps the days in ascending order,
// oldest first.
QByteArray UsageStats::buildReport(QStringList* days)
{
    if (consent() != Granted) {
        return QByteArray();
    }
    QJsonArray dayArray;
    QStringList dayList;
    QString appVersion;
    QString locale;
    {
        QMutexLocker lock(&m_mutex);
        if (m_dataDir.isEmpty()) {
            return QByteArray();
        }
        rollOverDay();
        const QDate cutoff = m_today.addDays(-keptDays);
        QMap<QDate, QMap<QString, qint64>> kept;
        for (const QFileInfo& info : QDir(m_dataDir).entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
            const QDate day = dayOfFile(info.fileName());
            if (day.isValid() && day < m_today && day >= cutoff) {
                QMap<QString, qint64> counters = loadDay(day);
                if (!counters.isEmpty()) {
                    kept.insert(day, counters);
                }
            }
        }
        if (!m_counters.isEmpty()) {
            kept.insert(m_today, m_counters);
        }
        if (kept.isEmpty()) {
            return QByteArray();
        }
        for (auto it = kept.constBegin(); it != kept.constEnd(); ++it) {
            const QString day = it.key().toString(Qt::ISODate);
            dayArray.append(QJsonObject{{QStringLiteral("day"), day}, {QStringLiteral("counters"), countersToJson(it.value())}});
            dayList.append(day);
        }
        appVersion = m_appVersion;
        locale = m_locale;
    }
    const std::unique_ptr<QSettings> settings = appSettings();
    QString installId = settings->value(Keys::installId).toString();
    // A missing or unparseable id is replaced and stored, so later reports reuse it.
    if (QUuid::fromString(installId).isNull()) {
        installId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        settings->setValue(Keys::installId, installId);
    }
    const QJsonObject report{{QStringLiteral("schema"), 1},
                             {QStringLiteral("installId"), installId},
                             {QStringLiteral("appVersion"), appVersion},
                             {QStringLiteral("osVersion"), QSysInfo::prettyProductName()},
                             {QStringLiteral("locale"), locale},
                             {QStringLiteral("days"), dayArray}};
    // Set only when a report is built; the early returns leave the caller's list as it was.
    if (days) {
        *days = dayList;
    }
    return QJsonDocument(report).toJson(QJsonDocument::Compact);
}

QString UsageStats::previewJson()
{
    // Uses the same path as the upload, so it can also roll over the day and create an install id.
    const QByteArray report = buildReport();
    if (report.isEmpty()) {
        return QString();
    }
    return QString::fromUtf8(QJsonDocument::fromJson(report).toJson(QJsonDocument::Indented));
}

bool UsageStats::isUploadDue()
{
    // The stored text is compared with today's ISO date, giving at most one upload per local
    // calendar day.
    return consent() == Granted && appSettings()->value(Keys::lastUpload).toString() != todayText();
}

void UsageStats::markUploaded(const QStringList& days)
{
    appSettings()->setValue(Keys::lastUpload, todayText());
    const QString today = todayText();
    QMutexLocker lock(&m_mutex);
    if (m_dataDir.isEmpty()) {
        return;
    }
    for (const QString& day : days) {
        const QDate date = QDate::fromString(day, Qt::ISODate);
        // Today's file stays because today's counters keep growing in memory and are written to
        // it.
        if (date.isValid() && day != today) {
            QFile::remove(dayFilePath(date));
        }
    }
}

void UsageStats::resetInstallId()
{
    {
        const std::unique_ptr<QSettings> settings = appSettings();
        // Removing lastUpload lets a report go again the same day; the local counts are wiped
        // below.
        settings->setValue(Keys::installId, QUuid::createUuid().toString(QUuid::WithoutBraces));
        settings->remove(Keys::lastUpload);
    }
    QMutexLocker lock(&m_mutex);
    clearAllLocked();
}

} // namespace Infrastructure::Cloud
