#pragma once

#include <QString>

class QSettings;

namespace Infrastructure::Cloud {

class TokenProtector;

// Keeps the cloud session's refresh token across runs in the session's settings, protected by
// the token protector: "cloud/refreshTokenDpapiV1" holds the Base64 of the protected blob; the
// plain-text "cloud/refreshToken" of older versions is only read to migrate it and then removed.
// Every plain-text copy it makes is wiped before release. Built on the stack for one call around
// settings it does not own; GUI thread only. The token is never logged.
class RefreshTokenStore {
public:
    RefreshTokenStore(QSettings& settings, TokenProtector& protector);

    // The stored token. A stored value that is gone for good (no such secret, a malformed name,
    // nothing decodable) is removed and reported as discarded; when the secret store cannot
    // answer now, the stored value stays and `unavailable` is set.
    QString load(bool* migrated = nullptr, bool* discarded = nullptr, bool* unavailable = nullptr);
    // A token is stored, read or not; never asks the secret store.
    bool hasStoredToken() const;
    bool save(const QString& token);
    void clear();

    static const QString protectedKey;
    static const QString legacyKey;

private:
    bool flush();
    void forgetStoredBlob();

    QSettings& m_settings;
    TokenProtector& m_protector;
};

} // namespace Infrastructure::Cloud
