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
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex();
}

bool SeedKeyLibraryTrust::isTrusted(const QString& path) const
{
    if (!QDir::isAbsolutePath(path))
        return false;
    const QVariantMap trusted = openSettings(m_settingsPath)->value(kTrustedKey).toMap();
    const QString key = normalized(path);
    const QByteArray stored = trusted.value(key).toByteArray();
    return !stored.isEmpty() && stored == fileSha256(key);
}

bool SeedKeyLibraryTrust::trust(const QString& path)
{
    if (!QDir::isAbsolutePath(path))
        return false;
    const QString key = normalized(path);
    const QByteArray hash = fileSha256(key);
    if (hash.isEmpty())
        return false;
    auto settings = openSettings(m_settingsPath);
    QVariantMap trusted = settings->value(kTrustedKey).toMap();
    trusted.insert(key, hash);
    settings->setValue(kTrustedKey, trusted);
    settings->sync();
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
