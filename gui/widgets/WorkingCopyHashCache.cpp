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

namespace GUI::Widgets {

namespace {

// Younger files may still change within the stamp's resolution without changing their stamp.
constexpr qint64 kSettledAfterMs = 2000;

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
    QVector<FileStamp> stamps{stampFile(projectFile)};
    QFile file(projectFile);
    if (!file.open(QIODevice::ReadOnly))
        return stamps;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    QSet<QString> seen{QFileInfo(projectFile).absoluteFilePath()};
    collectNamedFiles(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()), projectFile,
                      stamps, seen);
    return stamps;
}

QString WorkingCopyHashCache::packageSha256(const QString& projectFile, QString* error)
{
    const QVector<FileStamp> stamps = stampsOf(projectFile);
    const auto found = m_entries.constFind(projectFile);
    if (found != m_entries.constEnd() && found->stamps == stamps)
        return found->sha256;

    QByteArray bytes;
    QString packError;
    ++m_packCount;
    if (!Core::Models::ProjectPackage().exportToBytes(projectFile, &bytes, nullptr, &packError)) {
        m_entries.remove(projectFile);
        if (error != nullptr)
            *error = packError;
        return QString();
    }
    const QString sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());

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
