/*
 * Packs a project file, together with the database and script files it refers to, into one
 * compressed JSON document, and unpacks such a document into a new folder. buildPackage reads the
 * project JSON and rewrites each database and script path to a path inside the package. It embeds
 * each file as base64 with its SHA-256 digest and size, then compresses the whole document with
 * qCompress. exportPackage writes the result atomically and exportToBytes returns it in memory.
 * importPackage works in reverse: it inflates under size limits, checks the format tag and each
 * entry's path, size and digest, and only then writes the files into a folder that must not exist
 * yet, deleting that folder again if any write fails.
 */
#include "core/projects/ProjectPackage.h"

#include "core/projects/ProjectPaths.h"
#include "infrastructure/logging/LogManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QVector>

#include <zlib.h>

#include <algorithm>

namespace Core::Models {

namespace {

// Format tag and version written on export; import rejects any package whose pair differs.
const QString kFormat = QStringLiteral("tarvo.tpack");
constexpr int kFormatVersion = 1;
const QString kProjectEntry = QStringLiteral("project.tws");

// The prefix an earlier packing gave a database name: 16 hexadecimal digits of its digest.
const QRegularExpression& assetPrefix()
{
    // Matches 16 lowercase hex digits and an underscore at the start, so
    // "0123456789abcdef_body.dbc" repacks as "body.dbc" under a fresh prefix instead of stacking
    // prefixes.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{16}_"));
    return pattern;
}

QByteArray sha256Hex(const QByteArray& bytes)
{
    // Lowercase hex, 64 characters; the same form is stored in entries and compared on import.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

bool fail(QString* error, const QString& message)
{
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

bool readRegularFile(const QString& path, QByteArray& bytes)
{
    // Rejects directories and missing paths before the file is opened.
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    bytes = file.readAll();
    return true;
}

QString damagedPackage()
{
    // One message for every failure of the package as a whole; damagedEntry covers per-entry
    // failures.
    return QStringLiteral("工程包格式无效或已损坏");
}

QString damagedEntry()
{
    return QStringLiteral("工程包包含无效或已损坏的条目");
}

// Inflates the package body (4-byte big-endian length, then a zlib stream) without trusting the
// declared length: output stops at the limit.
bool inflatePackage(const QByteArray& package, int64_t limit, QByteArray& out)
{
    if (package.size() < 4) {
        return false;
    }
    const auto* header = reinterpret_cast<const unsigned char*>(package.constData());
    // The qCompress header, for example bytes 00 01 00 00, gives 65536.
    const uint32_t declared = (uint32_t(header[0]) << 24) | (uint32_t(header[1]) << 16) |
                              (uint32_t(header[2]) << 8) | uint32_t(header[3]);
    // A zero length or one above the limit is refused before zlib is started.
    if (declared == 0 || int64_t(declared) > limit) {
        return false;
    }
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return false;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(package.constData() + 4));
    stream.avail_in = static_cast<uInt>(package.size() - 4);
    out.clear();
    // The declared length is only a hint; a small package never reserves much.
    out.reserve(int(std::min<int64_t>(declared, int64_t(package.size()) * 8)));
    char chunk[64 * 1024];
    int status = Z_OK;
    // Each pass fills one 64 KiB chunk; Z_OK means more may follow, and Z_STREAM_END ends the
    // loop.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof(chunk);
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            break;
        }
        const int64_t produced = int64_t(sizeof(chunk) - stream.avail_out);
        // Checked before appending, so out never grows past limit; Z_MEM_ERROR only marks the
        // stop.
        if (int64_t(out.size()) + produced > limit) {
            status = Z_MEM_ERROR;
            break;
        }
        out.append(chunk, int(produced));
        // Input used up with no output and no end marker means a truncated stream; without this
        // the loop would run forever.
        if (status == Z_OK && produced == 0 && stream.avail_in == 0) {
            status = Z_DATA_ERROR;  // the stream ends before its end marker
        }
    }
    inflateEnd(&stream);
    // Success needs the zlib end marker and at least one byte of output.
    return status == Z_STREAM_END && !out.isEmpty();
}

QJsonObject entryObject(const PackageEntry& entry)
{
    // size is stored as a JSON number (double); import compares it with the decoded data length.
    return {{"path", entry.path},
            {"data", QString::fromLatin1(entry.data.toBase64())},
            {"sha256", QString::fromLatin1(entry.sha256)},
            {"size", double(entry.data.size())}};
}

} // namespace

bool ProjectPackage::isSafeRelativePath(const QString& path)
{
    // The path must be non-empty and relative, with no drive colon and no backslash. It must
    // already be clean (cleanPath changes "a//b" and "a/../b"), and it must not be or start with
    // "..". cleanPath keeps "../x" unchanged, so that case needs its own test.
    return !path.isEmpty() && !path.startsWith(QLatin1Char('/')) && !path.contains(QLatin1Char(':')) &&
           !path.contains(QLatin1Char('\\')) && QDir::cleanPath(path) == path && path != QLatin1String("..") &&
           !path.startsWith(QLatin1String("../"));
}

QString ProjectPackage::sanitizeFileName(const QString& name)
{
    if (name.isEmpty()) {
        // Fallback name for an empty input.
        return QStringLiteral("database");
    }
    QString result = name;
    for (QChar& c : result) {
        // Unicode letters and digits survive; for example "my db (v2).dbc" becomes
        // "my_db__v2_.dbc".
        if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('_') && c != QLatin1Char('-')) {
            c = QLatin1Char('_');
        }
    }
    return result;
}

QString ProjectPackage::scriptMetaPath(const QString& path)
{
    // A script's side file sits next to it with this suffix added, both on disk and inside the
    // package.
    return path + QStringLiteral(".meta.json");
}

bool ProjectPackage::writeFileAtomic(const QString& path, const QByteArray& bytes, QString* error)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        return fail(error, QStringLiteral("无法创建目录: %1").arg(folder));
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return fail(error, QStringLiteral("无法写入文件: %1").arg(path));
    }
    // Flushed before the commit, so a full disk is seen before a short file replaces the old one.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        // Discards the temporary file; any earlier file at path stays as it was.
        file.cancelWriting();
        return fail(error, QStringLiteral("无法完成文件写入: %1").arg(path));
    }
    return true;
}

namespace {

// True when the file, links resolved, lies in the folder or below it. A file that does not exist
// is judged by its cleaned path.
bool liesInside(const QString& file, const QString& folder)
{
    const QFileInfo fileInfo(file);
    // canonicalFilePath follows links, so a link inside the folder that points outside it counts
    // as outside.
    const QString resolved = fileInfo.exists() ? fileInfo.canonicalFilePath() : QDir::cleanPath(fileInfo.absoluteFilePath());
    const QFileInfo folderInfo(folder);
    QString root = folderInfo.exists() ? folderInfo.canonicalFilePath() : QDir::cleanPath(folderInfo.absoluteFilePath());
    // The trailing slash keeps folder /proj from accepting /project2/x.
    if (!root.endsWith(QLatin1Char('/'))) {
        root += QLatin1Char('/');
    }
    return resolved.startsWith(root);
}

} // namespace

bool ProjectPackage::buildPackage(const QString& projectFile, QByteArray& package, PackageSummary& summary,
                                  QString& error) const
{
    QFile file(projectFile);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("无法读取工程文件: %1").arg(projectFile);
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    file.close();
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        error = QStringLiteral("工程文件不是有效 JSON: %1").arg(projectFile);
        return false;
    }
    QJsonObject project = document.object();

    QVector<PackageEntry> entries;
    QJsonArray assets;
    // Sums the raw bytes of the packed files, counting each database once; it is not the
    // compressed size.
    int64_t total = 0;

    // Databases: identical contents are packed once, under a name carrying their digest.
    QJsonObject databases = project.value("databases").toObject();
    QJsonArray dbcList = databases.value("dbc").toArray();
    QHash<QByteArray, QString> packedByDigest;
    for (int i = 0; i < dbcList.size(); ++i) {
        QJsonObject element = dbcList.at(i).toObject();
        const QString stored = element.value("path").toString();
        const QString absolute = resolveProjectPath(stored, projectFile);
        // Any missing database fails the whole export.
        if (stored.isEmpty() || !QFileInfo(absolute).isFile()) {
            error = QStringLiteral("工程引用的数据库文件不存在: %1").arg(stored);
            return false;
        }
        const QString suffix = QFileInfo(absolute).suffix().toLower();
        if (suffix != QLatin1String("dbc") && suffix != QLatin1String("ldf")) {
            error = QStringLiteral("仅支持打包 DBC/LDF 数据库: %1").arg(absolute);
            return false;
        }
        QByteArray bytes;
        if (!readRegularFile(absolute, bytes)) {
            error = QStringLiteral("无法读取数据库文件: %1").arg(absolute);
            return false;
        }
        const QByteArray sha = sha256Hex(bytes);
        // Database entries with identical contents, even under different names, share one package
        // path; only the first adds an entry, an asset record and bytes to total.
        QString packagePath = packedByDigest.value(sha);
        if (packagePath.isEmpty()) {
            QString name = QFileInfo(absolute).fileName();
            QString withoutPrefix = name;
            withoutPrefix.remove(assetPrefix());
            if (!withoutPrefix.isEmpty()) {
                name = withoutPrefix;
            }
            // For example "assets/databases/" followed by the first 16 digest characters, "_" and
            // "body.dbc".
            packagePath = QStringLiteral("assets/databases/%1_%2")
                              .arg(QString::fromLatin1(sha.left(16)), sanitizeFileName(name));
            packedByDigest.insert(sha, packagePath);
            total += bytes.size();
            assets.append(QJsonObject{{"path", packagePath},
                                      {"sha256", QString::fromLatin1(sha)},
                                      {"size", double(bytes.size())}});
            entries.append(PackageEntry{packagePath, bytes, sha});
        }
        // Every list element is rewritten, including the ones that reuse an earlier packed path.
        element.insert("path", packagePath);
        dbcList[i] = element;
    }
    databases.insert("dbc", dbcList);
    project.insert("databases", databases);

    // Scripts, each with its side file when it has one. Only regular files are packed: a path
    // naming a device or a pipe would never end.
    QStringList outside;
    if (project.contains("scripts")) {
        QJsonObject scripts = project.value("scripts").toObject();
        QJsonArray files = scripts.value("files").toArray();
        QSet<QString> usedNames;
        // A project received from someone else may list any file as a script (a private key, say):
        // only scripts in the project's own folder travel with it, the others stay off the list.
        const QString projectFolder = QFileInfo(projectFile).absolutePath();
        for (int i = 0; i < files.size(); ++i) {
            QJsonObject element = files.at(i).toObject();
            const QString stored = element.value("path").toString();
            const QString absolute = resolveProjectPath(stored, projectFile);
            // An empty path skips this test and fails the existence check below.
            if (!stored.isEmpty() && !liesInside(absolute, projectFolder)) {
                outside << QDir::cleanPath(absolute);
                // The index steps back so that the element moved into slot i is not skipped.
                files.removeAt(i--);
                continue;
            }
            QByteArray bytes;
            if (stored.isEmpty() || !readRegularFile(absolute, bytes)) {
                error = QStringLiteral("工程引用的脚本文件不存在: %1").arg(stored);
                return false;
            }
            const QFileInfo info(absolute);
            QString name = sanitizeFileName(info.fileName());
            // Compared case-insensitively; two scripts both named run.py from different folders
            // pack as run.py and run_2.py.
            for (int n = 2; usedNames.contains(name.toLower()); ++n) {
                name = sanitizeFileName(
                    QStringLiteral("%1_%2.%3").arg(info.completeBaseName(), QString::number(n), info.suffix()));
            }
            usedNames.insert(name.toLower());
            const QString packagePath = QStringLiteral("scripts/") + name;
            entries.append(PackageEntry{packagePath, bytes, sha256Hex(bytes)});
            total += bytes.size();
            QByteArray meta;
            // The side file is optional; a missing one is skipped without error.
            if (readRegularFile(scriptMetaPath(absolute), meta)) {
                entries.append(PackageEntry{scriptMetaPath(packagePath), meta, sha256Hex(meta)});
                total += meta.size();
            }
            element.insert("path", packagePath);
            files[i] = element;
        }
        if (!outside.isEmpty()) {
            LogManager::getInstance().warning(
                "ProjectPackage: scripts outside the project folder left out of the package: " +
                outside.join(QStringLiteral(", ")).toStdString());
        }
        scripts.insert("files", files);
        project.insert("scripts", scripts);
    }

    // The seed-key library is a path on this computer and a supplier's secret: it stays here.
    if (project.contains("diagnostics")) {
        QJsonObject diagnostics = project.value("diagnostics").toObject();
        diagnostics.remove("seedKeyDll");
        diagnostics.remove("useSeedKeyDll");
        project.insert("diagnostics", diagnostics);
    }

    const QByteArray projectBytes = QJsonDocument(project).toJson(QJsonDocument::Indented);
    // The project entry is added last, after all its paths have been rewritten.
    entries.append(PackageEntry{kProjectEntry, projectBytes, sha256Hex(projectBytes)});
    total += projectBytes.size();

    const QJsonValue nameValue = project.value("name");
    // Falls back to the project file's base name when no string name is stored.
    const QString projectName =
        nameValue.isString() ? nameValue.toString() : QFileInfo(projectFile).completeBaseName();
    const QJsonObject manifest{{"projectFile", kProjectEntry}, {"projectName", projectName}, {"assets", assets}};
    QJsonArray entryArray;
    for (const PackageEntry& entry : entries) {
        entryArray.append(entryObject(entry));
    }
    const QJsonObject root{
        {"format", kFormat}, {"formatVersion", kFormatVersion}, {"manifest", manifest}, {"entries", entryArray}};
    package = qCompress(QJsonDocument(root).toJson(QJsonDocument::Compact), 9);

    summary.projectName = projectName;
    // Counts distinct databases only; scripts are not included.
    summary.assetCount = assets.size();
    summary.totalBytes = total;
    summary.leftOutScripts = outside;
    return true;
}

bool ProjectPackage::exportPackage(const QString& projectFile, const QString& packagePath, PackageSummary* summary,
                                   QString* error) const
{
    if (projectFile.isEmpty() || packagePath.isEmpty()) {
        return fail(error, QStringLiteral("工程路径和包路径不能为空"));
    }
    QByteArray package;
    PackageSummary built;
    QString message;
    // The file is written only if the build succeeded; message then holds whichever step failed.
    if (!buildPackage(projectFile, package, built, message) || !writeFileAtomic(packagePath, package, &message)) {
        return fail(error, message);
    }
    if (summary != nullptr) {
        *summary = built;
    }
    return true;
}

bool ProjectPackage::exportToBytes(const QString& projectFile, QByteArray* bytes, PackageSummary* summary,
                                   QString* error) const
{
    if (projectFile.isEmpty()) {
        return fail(error, QStringLiteral("工程路径和包路径不能为空"));
    }
    QByteArray package;
    PackageSummary built;
    QString message;
    if (!buildPackage(projectFile, package, built, message)) {
        return fail(error, message);
    }
    if (bytes != nullptr) {
        *bytes = package;
    }
    if (summary != nullptr) {
        *summary = built;
    }
    return true;
}

bool ProjectPackage::importPackage(const QString& packagePath, const QString& targetFolder, QString* projectFileOut,
                                   PackageSummary* summary, QString* error, const PackageLimits& limits) const
{
    if (packagePath.isEmpty() || targetFolder.isEmpty()) {
        return fail(error, QStringLiteral("包路径和导入目录不能为空"));
    }
    // Requiring a new folder means the cleanup below removes only what this call created.
    if (QFileInfo::exists(targetFolder)) {
        return fail(error, QStringLiteral("导入目录必须不存在，避免覆盖已有工程: %1").arg(targetFolder));
    }
    QFile file(packagePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(error, QStringLiteral("无法读取工程包: %1").arg(packagePath));
    }
    // The size is checked before the whole file is read into memory.
    if (file.size() > limits.maxPackageBytes) {
        return fail(error, damagedPackage());
    }
    QByteArray json;
    if (!inflatePackage(file.readAll(), limits.maxInflatedBytes, json)) {
        return fail(error, damagedPackage());
    }
    file.close();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Frees the inflated text once parsed.
    json.clear();
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return fail(error, damagedPackage());
    }
    const QJsonObject root = document.object();
    // toInt(0) makes a missing version fail the match.
    if (root.value("format").toString() != kFormat || root.value("formatVersion").toInt(0) != kFormatVersion) {
        return fail(error, QStringLiteral("不支持的工程包版本"));
    }

    const QJsonArray entryArray = root.value("entries").toArray();
    if (entryArray.size() > limits.maxEntries) {
        return fail(error, damagedEntry());
    }
    QVector<PackageEntry> entries;
    QSet<QString> seen;
    int64_t total = 0;
    bool hasProject = false;
    for (const QJsonValue& value : entryArray) {
        const QJsonObject object = value.toObject();
        const QString path = object.value("path").toString();
        const double declared = object.value("size").toDouble(-1);
        // A missing, negative or too-large size becomes -1, which rejects the entry.
        const int64_t size = declared >= 0 && declared <= double(limits.maxEntryBytes) ? int64_t(declared) : -1;
        // Duplicate paths are refused, so no entry can overwrite another in the target folder.
        if (!isSafeRelativePath(path) || seen.contains(path) || size < 0) {
            return fail(error, damagedEntry());
        }
        const QByteArray data = QByteArray::fromBase64(object.value("data").toString().toLatin1());
        const QByteArray sha = object.value("sha256").toString().toLatin1();
        // The digests find damage in transfer or storage; they do not prove who made the package.
        if (data.size() != size || sha256Hex(data) != sha) {
            return fail(error, damagedEntry());
        }
        seen.insert(path);
        total += size;
        hasProject = hasProject || path == kProjectEntry;
        entries.append(PackageEntry{path, data, sha});
    }
    if (!hasProject) {
        return fail(error, QStringLiteral("工程包缺少 project.tws"));
    }
    const QJsonObject manifest = root.value("manifest").toObject();
    if (manifest.value("projectFile").toString() != kProjectEntry) {
        return fail(error, QStringLiteral("工程包清单不完整"));
    }

    // Nothing is written until every entry has passed its checks.
    if (!QDir().mkpath(targetFolder)) {
        return fail(error, QStringLiteral("无法创建导入目录: %1").arg(targetFolder));
    }
    const QDir target(targetFolder);
    for (const PackageEntry& entry : entries) {
        QString message;
        // Each path passed isSafeRelativePath, so filePath joins it beneath the target folder.
        if (!writeFileAtomic(target.filePath(entry.path), entry.data, &message)) {
            // A failed write removes the partly imported folder.
            QDir(targetFolder).removeRecursively();
            return fail(error, message);
        }
    }

    if (projectFileOut != nullptr) {
        *projectFileOut = target.filePath(kProjectEntry);
    }
    // Import fills only these three fields; leftOutScripts keeps whatever the caller passed in.
    if (summary != nullptr) {
        summary->projectName = manifest.value("projectName").toString();
        // Taken from the manifest as declared; it is not checked against the entries.
        summary->assetCount = manifest.value("assets").toArray().size();
        summary->totalBytes = total;
    }
    return true;
}

} // namespace Core::Models
