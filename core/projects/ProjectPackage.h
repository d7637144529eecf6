#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace Core::Models {

// One file inside a package.
struct PackageEntry {
    QString path;  // package-relative, '/' separated
    QByteArray data;
    QByteArray sha256;  // lower-case hexadecimal
};

// What a successful export or import reports to its caller.
struct PackageSummary {
    QString projectName;
    int32_t assetCount = 0;  // distinct databases
    int64_t totalBytes = 0;  // all entries, the project file included
    QStringList leftOutScripts;  // listed scripts outside the project's folder, not packed
};

// What an import accepts before it refuses a package as damaged. A package comes from another
// computer, so nothing it declares about itself decides how much memory or disk it gets.
struct PackageLimits {
    int64_t maxPackageBytes = 256LL * 1024 * 1024;  // the compressed file
    int64_t maxInflatedBytes = 512LL * 1024 * 1024;  // its JSON text
    int32_t maxEntries = 10000;
    int64_t maxEntryBytes = 128LL * 1024 * 1024;  // one file
};

// A project package (".tpack"): the project file with every database and script it uses, in one
// zlib-compressed JSON document, each file with its size and SHA-256 digest. Packing rewrites the
// project's references so the unpacked project finds everything beside its own file; unpacking
// checks every entry before it writes anything, and only ever into a folder it creates.
//
// No state; failures come back as a false result and a (Chinese) text for the user.
class ProjectPackage {
public:
    bool exportPackage(const QString& projectFile, const QString& packagePath, PackageSummary* summary = nullptr,
                       QString* error = nullptr) const;
    bool importPackage(const QString& packagePath, const QString& targetFolder, QString* projectFileOut = nullptr,
                       PackageSummary* summary = nullptr, QString* error = nullptr,
                       const PackageLimits& limits = PackageLimits()) const;
    // The package of a project file as bytes, for an upload; nothing is written to disk.
    bool exportToBytes(const QString& projectFile, QByteArray* bytes, PackageSummary* summary = nullptr,
                       QString* error = nullptr) const;

    static bool isSafeRelativePath(const QString& path);
    static QString sanitizeFileName(const QString& name);
    // Writes the bytes through a temporary file renamed over the path, so an existing file is
    // replaced only by a complete new one. Creates missing folders.
    static bool writeFileAtomic(const QString& path, const QByteArray& bytes, QString* error = nullptr);
    static QString scriptMetaPath(const QString& path);

private:
    bool buildPackage(const QString& projectFile, QByteArray& package, PackageSummary& summary,
                      QString& error) const;
};

} // namespace Core::Models
