#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace GUI::Widgets {

// The SHA-256 of the package a working copy's project file packs into, remembered between list
// reloads. Packing reads and compresses every database and script of the project, which for a
// few large working copies takes seconds; the answer only changes when one of the files it reads
// changes, so it is kept with the size and modification time of each of them and packed again
// only when one of those differs.
//
// Which files a pack reads follows from the project file: it names them. Rather than know the
// packer's sections, the stamps cover every text value of the project that names an existing
// file (resolved as the project resolves its paths), with each one's ".meta.json" side file,
// present or not. That is a superset of what the packer reads, so a change to any packed file is
// seen; an unrelated file can only cost an unneeded pack.
//
// A file changed within the same millisecond as a stamp was taken, with its size unchanged,
// would keep its old stamp; so nothing is remembered while any stamped file is younger than a
// couple of seconds.
//
// One thread at a time; no locks (the hasher below keeps it on its worker thread).
class WorkingCopyHashCache {
public:
    // Lower-case hex of the package's SHA-256; empty, with the packer's text in `error`, when the
    // project cannot be packed (failures are not remembered).
    QString packageSha256(const QString& projectFile, QString* error = nullptr);

    // Forgets every project file not in the set (working copies no longer listed).
    void retainOnly(const QSet<QString>& projectFiles);

    // How many times a package was built (the work the cache saves), for tests and benchmarks.
    int packCount() const { return m_packCount; }

    struct FileStamp {
        QString path;
        qint64 size = -1;  // -1: missing
        qint64 modifiedMs = 0;
        bool operator==(const FileStamp& other) const
        {
            return size == other.size && modifiedMs == other.modifiedMs && path == other.path;
        }
    };

    // The stamps of the project file and every file it names, in the order the project names them.
    static QVector<FileStamp> stampsOf(const QString& projectFile);

private:
    struct Entry {
        QVector<FileStamp> stamps;
        QString sha256;
    };

    QHash<QString, Entry> m_entries;
    int m_packCount = 0;
};

// Hashes working copies on a thread of its own, so the window stays responsive while large
// projects are packed; the hash cache above lives on that thread alone.
//
// Jobs run one after another in the order they were queued. A cancelled job that is still
// queued never runs; one that is running stops before its next project file (a pack in progress
// is finished, and its hash is kept in the cache) and reports nothing. The destructor cancels
// everything and joins the thread, so it waits for at most one pack.
//
// `deliver` is called on the worker thread once per finished job, with the job's number and the
// outcome for each of its project files; the owner posts it to its own thread, and drops it
// there when it has cancelled the job in the meantime.
class WorkingCopyHasher {
public:
    struct Outcome {
        QString sha256;  // lower-case hex; empty when the project could not be packed
        QString error;   // the packer's text when it could not
    };
    using Outcomes = QHash<QString, Outcome>;  // by project file
    using Deliver = std::function<void(quint64 job, const Outcomes& outcomes)>;

    explicit WorkingCopyHasher(Deliver deliver);
    ~WorkingCopyHasher();
    WorkingCopyHasher(const WorkingCopyHasher&) = delete;
    WorkingCopyHasher& operator=(const WorkingCopyHasher&) = delete;

    // Queues the hashing of the project files and returns the job's number (never 0). With
    // `retain`, the cache first forgets every project file not in that set.
    quint64 submit(const QStringList& projectFiles, std::optional<QSet<QString>> retain = std::nullopt);
    // Unknown and finished jobs, and 0, are ignored.
    void cancel(quint64 job);
    // Packs done since the hasher was made (the work the cache saves), for tests and benchmarks.
    int packCount() const { return m_packCount.load(); }

private:
    struct Job {
        quint64 number = 0;
        QStringList projectFiles;
        std::optional<QSet<QString>> retain;
    };

    void run();

    Deliver m_deliver;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;      // guarded by m_mutex
    quint64 m_running = 0;        // guarded by m_mutex; 0: none
    bool m_runningCancelled = false;  // guarded by m_mutex
    bool m_stopping = false;      // guarded by m_mutex
    quint64 m_lastNumber = 0;     // GUI thread only
    std::atomic<int> m_packCount{0};
    WorkingCopyHashCache m_cache;  // worker thread only
    std::thread m_worker;          // started with the first job
};

} // namespace GUI::Widgets
