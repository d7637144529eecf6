/*
 * Keeps the confirmed seed-key libraries as one map from cleaned path to lower-case hex SHA-256,
 * stored under a single settings key. Each method opens the settings anew and reads the whole map;
 * trust and forget write the whole map back. A path counts as trusted only while its stored hash
 * equals the hash given or freshly computed.
 */
#include "core/diagnostics/SeedKeyLibraryTrust.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QVariantMap>

#include <memory>

namespace Core::Diagnostics {
namespace {

const QString kTrustedKey = QStringLiteral("diagnostics/trustedSeedKeyLibraries");

std::unique_ptr<QSettings> openSettings(const QString& settingsPath)
{
    // An empty path gives the application's default QSettings; any other path is opened as an INI
    // file.
    if (settingsPath.isEmpty())
        return std::make_unique<QSettings>();
    return std::make_unique<QSettings>(settingsPath, QSettings::IniFormat);
}

// Paths are kept in their cleaned form, so one file named two ways is one entry.
QString normalized(const QString& path)
{
    return QDir::cleanPath(path);
}

} // namespace

SeedKeyLibraryTrust::SeedKeyLibraryTrust(QString settingsPath) : m_settingsPath(std::move(settingsPath)) {}

QByteArray SeedKeyLibraryTrust::fileSha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the whole file through the device. A read failure yields an empty hash, which
    // isTrusted and trust both refuse.
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex();
}

bool SeedKeyLibraryTrust::isTrusted(const QString& path) const
{
    return isTrusted(path, fileSha256(normalized(path)));
}

bool SeedKeyLibraryTrust::isTrusted(const QString& path, const QByteArray& sha256Hex) const
{
    if (!QDir::isAbsolutePath(path) || sha256Hex.isEmpty())
        return false;
    const QVariantMap trusted = openSettings(m_settingsPath)->value(kTrustedKey).toMap();
    // The comparison is byte for byte, so a hash in upper-case hex never matches an entry written
    // by this class.
    return trusted.value(normalized(path)).toByteArray() == sha256Hex;
}

bool SeedKeyLibraryTrust::trust(const QString& path)
{
    return trust(path, fileSha256(normalized(path)));
}

bool SeedKeyLibraryTrust::trust(const QString& path, const QByteArray& sha256Hex)
{
    if (!QDir::isAbsolutePath(path) || sha256Hex.isEmpty())
        return false;
    auto settings = openSettings(m_settingsPath);
    QVariantMap trusted = settings->value(kTrustedKey).toMap();
    trusted.insert(normalized(path), sha256Hex);
    settings->setValue(kTrustedKey, trusted);
    settings->sync();
    // sync writes at once so a failed write can be reported. forget leaves its write to the
    // settings object's destruction at return.
    return settings->status() == QSettings::NoError;
}

void SeedKeyLibraryTrust::forget(const QString& path)
{
    auto settings = openSettings(m_settingsPath);
    QVariantMap trusted = settings->value(kTrustedKey).toMap();
    if (trusted.remove(normalized(path)) > 0)
        settings->setValue(kTrustedKey, trusted);
}

} // namespace Core::Diagnostics
