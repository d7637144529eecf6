// Project packages from other computers. The input is a mode byte and the package's JSON
// document. Unless the mode asks for the document as it is, every entry is given its true size
// and digest (which a fuzzer cannot compute), and the document is packed as packages are; one
// mode takes the bytes as the package file itself. The package is imported into a folder that
// does not exist yet: nothing is ever written outside it, a refused package says why and leaves
// no folder behind, and an imported project opens.

#include "core/projects/Project.h"
#include "core/projects/ProjectPackage.h"
#include "fuzz/FuzzSupport.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QString>

namespace {

constexpr uint8_t kRepairEntries = 1;  // true sizes and digests
constexpr uint8_t kSetFormat = 2;      // the format tag and version a package needs
constexpr uint8_t kRawFile = 4;        // the input is the package file

QByteArray repaired(const QByteArray& text, uint8_t mode)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject())
        return text;
    QJsonObject root = document.object();
    if (mode & kSetFormat) {
        root.insert(QStringLiteral("format"), QStringLiteral("tarvo.tpack"));
        root.insert(QStringLiteral("formatVersion"), 1);
    }
    if (mode & kRepairEntries) {
        QJsonArray entries = root.value(QStringLiteral("entries")).toArray();
        for (int i = 0; i < entries.size(); ++i) {
            QJsonObject entry = entries.at(i).toObject();
            const QByteArray bytes = QByteArray::fromBase64(entry.value(QStringLiteral("data")).toString().toLatin1());
            entry.insert(QStringLiteral("size"), bytes.size());
            entry.insert(QStringLiteral("sha256"),
                         QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
            entries.replace(i, entry);
        }
        root.insert(QStringLiteral("entries"), entries);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Every path below `folder`, except those below `skip`.
QSet<QString> listing(const QString& folder, const QString& skip)
{
    QSet<QString> paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path != skip && !path.startsWith(skip + QLatin1Char('/')))
            paths.insert(path);
    }
    return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Core::Models;
    static Fuzz::InputFile input;
    Fuzz::Bytes in(data, size);
    const uint8_t mode = in.u8();
    const std::string_view rest = in.rest();
    QByteArray bytes(rest.data(), static_cast<int>(rest.size()));
    if (!(mode & kRawFile))
        bytes = qCompress(repaired(bytes, mode), 1);
    input.write(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));

    // A folder of its own per run: what an import leaves in it is found and removed afterwards.
    const QString base = QString::fromStdString(Fuzz::scratchDir()) + QStringLiteral("/package");
    const QString target = base + QStringLiteral("/unpacked");
    QDir(base).removeRecursively();
    QDir().mkpath(base);
    const QSet<QString> before = listing(QString::fromStdString(Fuzz::scratchDir()), target);

    PackageLimits limits;
    limits.maxInflatedBytes = 8 * 1024 * 1024;
    limits.maxEntryBytes = 4 * 1024 * 1024;
    QString projectFile;
    QString error;
    const bool ok = ProjectPackage().importPackage(QString::fromStdString(input.path()), target, &projectFile,
                                                   nullptr, &error, limits);
    if (listing(QString::fromStdString(Fuzz::scratchDir()), target) != before)
        Fuzz::fail("an import wrote outside its folder");
    if (!ok) {
        if (error.isEmpty())
            Fuzz::fail("a package was refused without a message");
        if (QFileInfo::exists(target))
            Fuzz::fail("a refused package left its folder behind");
    } else {
        if (!QFileInfo(projectFile).absoluteFilePath().startsWith(target + QLatin1Char('/')))
            Fuzz::fail("the imported project file is outside the import folder");
        Project::loadFromFile(projectFile);
    }
    QDir(base).removeRecursively();
    return 0;
}
