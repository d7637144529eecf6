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

    QString load(bool* migrated = nullptr, bool* discarded = nullptr);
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
