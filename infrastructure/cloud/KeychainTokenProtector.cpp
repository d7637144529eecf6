#include "infrastructure/cloud/KeychainTokenProtector.h"

#include "infrastructure/logging/LogManager.h"

#include <qt5keychain/keychain.h>

#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>


namespace Infrastructure::Cloud {

namespace {

const QByteArray kBlobPrefix = QByteArrayLiteral("kc1:");

// Runs the job to its end on a local event loop. False when it failed or did not answer in time;
// a job that is still running then deletes itself when it ends.
bool runJob(QKeychain::Job* job, int timeoutMs, const char* what)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    auto finished = std::make_shared<bool>(false);
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [finished, &loop]() {
        *finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!*finished) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!*finished) {
        job->setAutoDelete(true);
        LogManager::getInstance().warning(std::string("KeychainTokenProtector: ") + what +
                                          " got no answer from the Secret Service");
        return false;
    }
    const bool ok = job->error() == QKeychain::NoError;
    if (!ok) {
        LogManager::getInstance().warning(std::string("KeychainTokenProtector: ") + what +
                                          " failed: " + job->errorString().toStdString());
    }
    return ok;
}

// Runs a job the caller made; the job is deleted here, or by itself when it is still running.
template <typename Job, typename Read>
bool runOwnedJob(Job* job, int timeoutMs, const char* what, Read read)
{
    const bool ok = runJob(job, timeoutMs, what);
    if (ok) {
        read(*job);
    }
    if (!job->autoDelete()) {
        delete job;
    }
    return ok;
}

} // namespace

KeychainTokenProtector::KeychainTokenProtector(const QString& service, int timeoutMs)
    : m_service(service), m_timeoutMs(timeoutMs)
{
}

QString KeychainTokenProtector::entryKey(const QByteArray& blob) const
{
    if (!blob.startsWith(kBlobPrefix) || blob.size() != kBlobPrefix.size() + 32) {
        return QString();
    }
    const QByteArray id = blob.mid(kBlobPrefix.size());
    for (char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return QString();
        }
    }
    return QStringLiteral("refresh-token/") + QString::fromLatin1(id);
}

bool KeychainTokenProtector::protect(const QByteArray& plain, QByteArray* blob)
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray id = QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex();
    const QByteArray candidate = kBlobPrefix + id;

    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(entryKey(candidate));
    job->setBinaryData(plain);
    return runOwnedJob(job, m_timeoutMs, "storing the token", [&](QKeychain::WritePasswordJob&) { *blob = candidate; });
}

bool KeychainTokenProtector::unprotect(const QByteArray& blob, QByteArray* plain)
{
    const QString key = entryKey(blob);
    if (key.isEmpty()) {
        return false;
    }
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    const bool read = runOwnedJob(job, m_timeoutMs, "reading the token",
                                  [&](QKeychain::ReadPasswordJob& done) { *plain = done.binaryData(); });
    return read && !plain->isEmpty();
}

void KeychainTokenProtector::forget(const QByteArray& blob)
{
    const QString key = entryKey(blob);
    if (key.isEmpty()) {
        return;
    }
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    runOwnedJob(job, m_timeoutMs, "removing the token", [](QKeychain::DeletePasswordJob&) {});
}

} // namespace Infrastructure::Cloud
