#pragma once

#include <QByteArray>

namespace Infrastructure::Cloud {

// Turns a secret into an opaque blob that only the same user on this machine can turn back, and
// back again. The refresh-token store keeps only the blob (Base64) in the settings. A protector
// reports failure rather than falling back to anything weaker; the session then stays in memory
// only.
class TokenProtector {
public:
    virtual ~TokenProtector() = default;

    virtual bool protect(const QByteArray& plain, QByteArray* blob) = 0;
    virtual bool unprotect(const QByteArray& blob, QByteArray* plain) = 0;
    // The blob is no longer needed: a protector that keeps the secret elsewhere drops it there.
    virtual void forget(const QByteArray& blob) { (void)blob; }
};

// Overwrites the bytes in a way the compiler may not drop as a dead store.
void wipeBytes(QByteArray& bytes);

} // namespace Infrastructure::Cloud
