#pragma once

// The seed-key libraries the user has agreed to run. A library named by a project (which may come
// from someone else through a package or the cloud) is native code that runs inside this process,
// so it is loaded only after the user confirmed its absolute path. The confirmation is kept in the
// user's settings as the path with the file's SHA-256 and no longer counts once the file changes.

#include <QByteArray>
#include <QString>

namespace Core::Diagnostics {

class SeedKeyLibraryTrust {
public:
    // With an empty path the user's own application settings are used; tests give a file.
    explicit SeedKeyLibraryTrust(QString settingsPath = {});

    // True when the user confirmed this absolute path and the file still has the same content.
    bool isTrusted(const QString& path) const;
    // Remembers the file as it is now; false when it cannot be read or the path is relative.
    bool trust(const QString& path);
    // The same with the hash of bytes the caller read itself (the bytes it is about to run).
    bool isTrusted(const QString& path, const QByteArray& sha256Hex) const;
    bool trust(const QString& path, const QByteArray& sha256Hex);
    void forget(const QString& path);

    // Lower-case hex SHA-256 of the file; empty when it cannot be read.
    static QByteArray fileSha256(const QString& path);

private:
    QString m_settingsPath;
};

} // namespace Core::Diagnostics
