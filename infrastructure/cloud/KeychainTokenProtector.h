#pragma once

#include "infrastructure/cloud/TokenProtector.h"

#include <QString>

namespace Infrastructure::Cloud {

// Keeps the secret in the desktop's Secret Service through QtKeychain, one entry per protected
// secret; the blob only names that entry ("kc1:" and a random id). Without a Secret Service
// that answers, protect and unprotect fail (no plain-text fallback). Entry names start with the
// program's fixed refresh-token entropy text. Blocks the calling thread
// on a local event loop until the service has answered or the time-out has passed.
class KeychainTokenProtector : public TokenProtector {
public:
    explicit KeychainTokenProtector(const QString& service = QStringLiteral("TarvoStudio"), int timeoutMs = 5000);

    bool protect(const QByteArray& plain, QByteArray* blob) override;
    Unprotect unprotect(const QByteArray& blob, QByteArray* plain) override;
    void forget(const QByteArray& blob) override;

private:
    QString entryKey(const QByteArray& blob) const;

    QString m_service;
    int m_timeoutMs;
};

} // namespace Infrastructure::Cloud
