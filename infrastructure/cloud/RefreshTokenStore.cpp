/*
 * Keeps the refresh token as the Base64 of a blob from the token protector under protectedKey, and
 * moves an older plain-text value into that form the first time load finds one. save and clear
 * first let the protector drop the previous secret through forgetStoredBlob, so a protector that
 * keeps secrets elsewhere is told about each blob that stops being used. Each change ends with
 * flush, whose result says whether the settings reached storage. load splits failures into gone
 * for good (value removed, reported as discarded) and not answered now (value kept, reported as
 * unavailable).
 */
#include "infrastructure/cloud/RefreshTokenStore.h"

#include "infrastructure/cloud/TokenProtector.h"

#include <QSettings>

namespace Infrastructure::Cloud {

const QString RefreshTokenStore::protectedKey = QStringLiteral("cloud/refreshTokenDpapiV1");
const QString RefreshTokenStore::legacyKey = QStringLiteral("cloud/refreshToken");

void wipeBytes(QByteArray& bytes)
{
    // data() detaches a shared array first, so only this object's own bytes are cleared.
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

// sync writes pending changes out; status() then reports whether that or an earlier access failed.
bool RefreshTokenStore::flush()
{
    m_settings.sync();
    return m_settings.status() == QSettings::NoError;
}

// Only the protector's secret is dropped here; the settings key is left for the caller to
// overwrite or remove. A value that decodes to nothing is not passed on.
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

// The old secret is dropped before the new one is made. An empty token acts as a clear whose
// result is the flush result.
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
    // base64 stays empty unless protection succeeded, and that emptiness decides the branch below
    // after both copies are wiped.
    if (m_protector.protect(plain, &blob)) {
        base64 = QString::fromLatin1(blob.toBase64());
    }
    wipeBytes(blob);
    wipeBytes(plain);
    if (!base64.isEmpty()) {
        m_settings.setValue(protectedKey, base64);
        return flush();
    }
    // The old secret was already forgotten above, so its key goes too. The result is false even
    // when the flush succeeds.
    m_settings.remove(protectedKey);
    flush();
    return false;
}

bool RefreshTokenStore::hasStoredToken() const
{
    // The protected key counts even when its value is empty; the legacy key counts only when it
    // holds text.
    return m_settings.contains(protectedKey) || !m_settings.value(legacyKey).toString().isEmpty();
}

QString RefreshTokenStore::load(bool* migrated, bool* discarded, bool* unavailable)
{
    for (bool* flag : {migrated, discarded, unavailable}) {
        if (flag) {
            *flag = false;
        }
    }
    if (m_settings.contains(protectedKey)) {
        const QByteArray blob = QByteArray::fromBase64(m_settings.value(protectedKey).toString().toLatin1());
        QByteArray plain;
        const TokenProtector::Unprotect result =
            blob.isEmpty() ? TokenProtector::Unprotect::Malformed : m_protector.unprotect(blob, &plain);
        if (result == TokenProtector::Unprotect::Ok) {
            const QString token = QString::fromUtf8(plain);
            wipeBytes(plain);
            return token;
        }
        wipeBytes(plain);
        // NoBackend, AccessDenied, TimedOut and Failed end here, with the settings left untouched.
        if (result != TokenProtector::Unprotect::NotFound && result != TokenProtector::Unprotect::Malformed) {
            // The secret store did not answer this time (not up yet, locked, slow): the token is
            // still there and is read again at the next attempt.
            if (unavailable) {
                *unavailable = true;
            }
            return QString();
        }
        // NotFound or Malformed: the entry is removed so later loads do not try it again.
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
    // save removes the plain-text copy before protecting, so a failed migration leaves no plain
    // text behind and reports discarded.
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
    // Must run before the keys are removed, since it reads the blob from them.
    forgetStoredBlob();
    m_settings.remove(protectedKey);
    m_settings.remove(legacyKey);
    flush();
}

} // namespace Infrastructure::Cloud
