#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>
#include <QtGlobal>

namespace GUI::Widgets {

// The SHA-256 of the package a working copy's project file packs into, remembered between list
// reloads. Packing reads and compresses every database and script of the project, which for a
// few large working copies blocks the window for seconds; the answer only changes when one of
// the files it reads changes, so it is kept with the size and modification time of each of them
// and packed again only when one of those differs.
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
// GUI thread only; no locks.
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

} // namespace GUI::Widgets
