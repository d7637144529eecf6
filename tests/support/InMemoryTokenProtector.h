#pragma once

#include "infrastructure/cloud/TokenProtector.h"

#include <QByteArray>
#include <QMap>

namespace TestSupport {

// Keeps protected secrets in memory, behind blobs that only name them. Shared by the sessions
// of one test, it plays the user's secret store across a "restart"; a protector given
// failProtect plays a machine without one.
class InMemoryTokenProtector : public Infrastructure::Cloud::TokenProtector {
public:
    bool failProtect = false;

    bool protect(const QByteArray& plain, QByteArray* blob) override
    {
        if (failProtect) {
            return false;
        }
        *blob = "mem:" + QByteArray::number(++m_counter);
        m_secrets.insert(*blob, plain);
        return true;
    }
    bool unprotect(const QByteArray& blob, QByteArray* plain) override
    {
        if (!m_secrets.contains(blob)) {
            return false;
        }
        *plain = m_secrets.value(blob);
        return true;
    }
    void forget(const QByteArray& blob) override { m_secrets.remove(blob); }

    int storedSecrets() const { return m_secrets.size(); }

private:
    QMap<QByteArray, QByteArray> m_secrets;
    int m_counter = 0;
};

} // namespace TestSupport
