#include "infrastructure/cloud/RefreshTokenStore.h"

#include "infrastructure/cloud/TokenProtector.h"

#include <QSettings>

namespace Infrastructure::Cloud {

const QString RefreshTokenStore::protectedKey = QStringLiteral("cloud/refreshTokenDpapiV1");
const QString RefreshTokenStore::legacyKey = QStringLiteral("cloud/refreshToken");

void wipeBytes(QByteArray& bytes)
{
    if (bytes.isEmpty()) {
        return;
    }
    // Volatile writes are kept even when the buffer is released right after.
    volatile char* data = bytes.data();
    for (int i = 0; i < bytes.size(); ++i) {
        data[i] = 0;
    }
}

RefreshTokenStore::RefreshTokenStore(QSettings& settings, TokenProtector& protector)
    : m_settings(settings), m_protector(protector)
{
}

bool RefreshTokenStore::flush()
{
    m_settings.sync();
    return m_settings.status() == QSettings::NoError;
}

void RefreshTokenStore::forgetStoredBlob()
{
    if (!m_settings.contains(protectedKey)) {
        return;
    }
    const QByteArray blob = QByteArray::fromBase64(m_settings.value(protectedKey).toString().toLatin1());
    if (!blob.isEmpty()) {
        m_protector.forget(blob);
    }
}

bool RefreshTokenStore::save(const QString& token)
{
    m_settings.remove(legacyKey);
    forgetStoredBlob();
    if (token.isEmpty()) {
        m_settings.remove(protectedKey);
        return flush();
    }
    QByteArray plain = token.toUtf8();
    QByteArray blob;
    QString base64;
    if (m_protector.protect(plain, &blob)) {
        base64 = QString::fromLatin1(blob.toBase64());
    }
    wipeBytes(blob);
    wipeBytes(plain);
    if (!base64.isEmpty()) {
        m_settings.setValue(protectedKey, base64);
        return flush();
    }
    m_settings.remove(protectedKey);
    flush();
    return false;
}

QString RefreshTokenStore::load(bool* migrated, bool* discarded)
{
    if (migrated) {
        *migrated = false;
    }
    if (discarded) {
        *discarded = false;
    }
    if (m_settings.contains(protectedKey)) {
        const QByteArray blob = QByteArray::fromBase64(m_settings.value(protectedKey).toString().toLatin1());
        QByteArray plain;
        if (!blob.isEmpty() && m_protector.unprotect(blob, &plain)) {
            const QString token = QString::fromUtf8(plain);
            wipeBytes(plain);
            return token;
        }
        wipeBytes(plain);
        if (!blob.isEmpty()) {
            m_protector.forget(blob);
        }
        m_settings.remove(protectedKey);
        flush();
        if (discarded) {
            *discarded = true;
        }
        return QString();
    }
    const QString legacy = m_settings.value(legacyKey).toString();
    if (legacy.isEmpty()) {
        m_settings.remove(legacyKey);
        return QString();
    }
    const bool saved = save(legacy);
    m_settings.remove(legacyKey);
    flush();
    if (saved) {
        if (migrated) {
            *migrated = true;
        }
        return legacy;
    }
    if (discarded) {
        *discarded = true;
    }
    return QString();
}

void RefreshTokenStore::clear()
{
    forgetStoredBlob();
    m_settings.remove(protectedKey);
    m_settings.remove(legacyKey);
    flush();
}

} // namespace Infrastructure::Cloud
