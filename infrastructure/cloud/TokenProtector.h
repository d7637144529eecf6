#pragma once

#include <QByteArray>

namespace Infrastructure::Cloud {

// Turns a secret into an opaque blob that only the same user on this machine can turn back, and
// back again. The refresh-token store keeps only the blob (Base64) in the settings. A protector
// reports failure rather than falling back to anything weaker; the session then stays in memory
// only.
class TokenProtector {
public:
    // Why a blob did not turn back. Only NotFound and Malformed say the secret is gone for good;
    // the others (a store that is not up yet, locked or slow) may answer at the next attempt.
    enum class Unprotect { Ok, NotFound, Malformed, NoBackend, AccessDenied, TimedOut, Failed };

    virtual ~TokenProtector() = default;

    virtual bool protect(const QByteArray& plain, QByteArray* blob) = 0;
    virtual Unprotect unprotect(const QByteArray& blob, QByteArray* plain) = 0;
    // The blob is no longer needed: a protector that keeps the secret elsewhere drops it there.
    virtual void forget(const QByteArray& blob) { (void)blob; }
};

// Overwrites the bytes in a way the compiler may not drop as a dead store.
void wipeBytes(QByteArray& bytes);

} // namespace Infrastructure::Cloud
