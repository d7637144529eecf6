/*
 * Caches each project's package SHA-256 against stamps of the project file and of every existing
 * file its JSON names, and runs that hashing on a worker thread. stampsOf walks the project
 * document; packageSha256 compares fresh stamps with the stored ones and packs only on a mismatch,
 * storing the hash only when every stamp is old enough. WorkingCopyHasher queues jobs under
 * m_mutex, starts its thread at the first submit, and that thread takes one job at a time, checks
 * for cancellation before each project file and calls the deliver callback outside the lock.
 */
#include "gui/widgets/WorkingCopyHashCache.h"

#include "core/projects/ProjectPackage.h"
#include "core/projects/ProjectPaths.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace GUI::Widgets {

namespace {

// Younger files may still change within the stamp's resolution without changing their stamp.
constexpr qint64 kSettledAfterMs = 2000;

// A missing or non-regular file keeps size -1 and time 0, so a file appearing or vanishing changes
// its stamp.
WorkingCopyHashCache::FileStamp stampFile(const QString& path)
{
    WorkingCopyHashCache::FileStamp stamp;
    stamp.path = path;
    const QFileInfo info(path);
    if (info.isFile()) {
        stamp.size = info.size();
        stamp.modifiedMs = info.lastModified().toMSecsSinceEpoch();
    }
    return stamp;
}

// Every string anywhere in the document is tried as a path; `seen` stamps each resolved path only
// once. Each named file is followed by its side file's stamp, which may be one of a missing file.
void collectNamedFiles(const QJsonValue& value, const QString& projectFile, QVector<WorkingCopyHashCache::FileStamp>& out,
                       QSet<QString>& seen)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            collectNamedFiles(it.value(), projectFile, out, seen);
    } else if (value.isArray()) {
        for (const QJsonValue& element : value.toArray())
            collectNamedFiles(element, projectFile, out, seen);
    } else if (value.isString()) {
        const QString text = value.toString();
        if (text.isEmpty())
            return;
        const QString path = Core::Models::resolveProjectPath(text, projectFile);
        if (path.isEmpty() || seen.contains(path) || !QFileInfo(path).isFile())
            return;
        seen.insert(path);
        out.append(stampFile(path));
        out.append(stampFile(Core::Models::ProjectPackage::scriptMetaPath(path)));
    }
}

} // namespace

QVector<WorkingCopyHashCache::FileStamp> WorkingCopyHashCache::stampsOf(const QString& projectFile)
{
    // The project file's stamp comes first, so even an unreadable project yields a list that
    // changes once the file appears.
    QVector<FileStamp> stamps{stampFile(projectFile)};
    QFile file(projectFile);
    if (!file.open(QIODevice::ReadOnly))
        return stamps;
    // A document that does not parse gives an empty object, leaving only the project's own stamp.
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    QSet<QString> seen{QFileInfo(projectFile).absoluteFilePath()};
    collectNamedFiles(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()), projectFile,
                      stamps, seen);
    return stamps;
}

QString WorkingCopyHashCache::packageSha256(const QString& projectFile, QString* error)
{
    const QVector<FileStamp> stamps = stampsOf(projectFile);
    // The whole lists are compared, count and order included, so a file added to or dropped from
    // the project also forces a pack.
    const auto found = m_entries.constFind(projectFile);
    if (found != m_entries.constEnd() && found->stamps == stamps)
        return found->sha256;

    QByteArray bytes;
    QString packError;
    // Counted before packing, so failed packs count too.
    ++m_packCount;
    if (!Core::Models::ProjectPackage().exportToBytes(projectFile, &bytes, nullptr, &packError)) {
        // A failure drops the old entry, so an earlier hash is not returned for a project that no
        // longer packs.
        m_entries.remove(projectFile);
        if (error != nullptr)
            *error = packError;
        return QString();
    }
    const QString sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());

    // With the clock at 10000 ms, a file modified at 8500 ms is later than 8000 and not settled:
    // the hash is returned but not kept, and the next call packs again. Missing files have time 0
    // and always count as settled.
    const qint64 settled = QDateTime::currentMSecsSinceEpoch() - kSettledAfterMs;
    bool allSettled = true;
    for (const FileStamp& stamp : stamps)
        allSettled = allSettled && stamp.modifiedMs <= settled;
    // The files were stamped before packing: a change while packing shows as a new stamp next time.
    if (allSettled)
        m_entries.insert(projectFile, Entry{stamps, sha256});
    else
        m_entries.remove(projectFile);
    return sha256;
}

void WorkingCopyHashCache::retainOnly(const QSet<QString>& projectFiles)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (projectFiles.contains(it.key()))
            ++it;
        else
            it = m_entries.erase(it);
    }
}

} // namespace GUI::Widgets

namespace GUI::Widgets {

// No thread is started here; submit starts it with the first job.
WorkingCopyHasher::WorkingCopyHasher(Deliver deliver) : m_deliver(std::move(deliver)) {}

// Queued jobs are dropped and a running one stops before its next file without delivering; run
// returns at its next wait, so the join waits for at most the pack in progress.
WorkingCopyHasher::~WorkingCopyHasher()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
        m_runningCancelled = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

quint64 WorkingCopyHasher::submit(const QStringList& projectFiles, std::optional<QSet<QString>> retain)
{
    // Numbering starts at 1, so 0 can mean "no job"; the counter is touched outside the lock
    // because only the owner's thread submits.
    const quint64 number = ++m_lastNumber;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(Job{number, projectFiles, std::move(retain)});
    }
    // The thread, once started, lives until the destructor stops it.
    if (!m_worker.joinable())
        m_worker = std::thread([this] { run(); });
    m_wake.notify_all();
    return number;
}

// Only the running job's flag or its queued copy is touched; an unknown or finished number matches
// neither.
void WorkingCopyHasher::cancel(quint64 job)
{
    if (job == 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running == job)
        m_runningCancelled = true;
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), [job](const Job& queued) { return queued.number == job; }),
                  m_queue.end());
}

void WorkingCopyHasher::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // The predicate also covers a notification sent before the thread reached its wait.
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        // Checked before the queue, so jobs still queued at destruction never run.
        if (m_stopping)
            return;
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        m_running = job.number;
        m_runningCancelled = false;
        lock.unlock();

        // The cache is touched only on this thread, so no lock is held while it is pruned or
        // packs.
        if (job.retain)
            m_cache.retainOnly(*job.retain);
        Outcomes outcomes;
        bool cancelled = false;
        for (const QString& projectFile : qAsConst(job.projectFiles)) {
            lock.lock();
            cancelled = m_runningCancelled;
            lock.unlock();
            if (cancelled)
                break;
            Outcome outcome;
            const int packsBefore = m_cache.packCount();
            outcome.sha256 = m_cache.packageSha256(projectFile, &outcome.error);
            // The cache's own count is added as a difference, making the total readable from the
            // owner's thread through the atomic.
            m_packCount += m_cache.packCount() - packsBefore;
            outcomes.insert(projectFile, outcome);
        }

        lock.lock();
        // A cancel that arrives after the last file has been hashed still suppresses delivery.
        cancelled = cancelled || m_runningCancelled;
        // Cleared before delivery, so a cancel of this number from now on matches nothing.
        m_running = 0;
        if (!cancelled) {
            // Outside the lock: the owner may queue or cancel from its own thread meanwhile.
            lock.unlock();
            m_deliver(job.number, outcomes);
            lock.lock();
        }
    }
}

} // namespace GUI::Widgets
