#pragma once

#include "infrastructure/cloud/TokenProtector.h"

#include <QByteArray>
#include <QMap>

namespace TestSupport {

// Keeps protected secrets in memory, behind blobs that only name them. Shared by the sessions
// of one test, it plays the user's secret store across a "restart"; a protector given
// failProtect plays a machine without one; unprotectAnswer, when not Ok, plays a store that
// answers every read that way (locked, not up yet, ...).
class InMemoryTokenProtector : public Infrastructure::Cloud::TokenProtector {
public:
    bool failProtect = false;
    Unprotect unprotectAnswer = Unprotect::Ok;
    int unprotectCalls = 0;

    bool protect(const QByteArray& plain, QByteArray* blob) override
    {
        if (failProtect) {
            return false;
        }
        *blob = "mem:" + QByteArray::number(++m_counter);
        m_secrets.insert(*blob, plain);
        return true;
    }
    Unprotect unprotect(const QByteArray& blob, QByteArray* plain) override
    {
        ++unprotectCalls;
        if (unprotectAnswer != Unprotect::Ok) {
            return unprotectAnswer;
        }
        if (!m_secrets.contains(blob)) {
            return Unprotect::NotFound;
        }
        *plain = m_secrets.value(blob);
        return Unprotect::Ok;
    }
    void forget(const QByteArray& blob) override { m_secrets.remove(blob); }

    int storedSecrets() const { return m_secrets.size(); }

private:
    QMap<QByteArray, QByteArray> m_secrets;
    int m_counter = 0;
};

} // namespace TestSupport
