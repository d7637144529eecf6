/*
 * Keeps refresh tokens in the desktop Secret Service through QtKeychain. The caller stores only a
 * blob: "kc1:" followed by 32 lowercase hex characters. entryKey turns that id into the keychain
 * key, joined to Startup::refreshTokenEntropy. protect, unprotect and forget each run one keychain
 * job synchronously in a nested event loop bounded by the timeout, and map its end to a result.
 */
#include "infrastructure/cloud/KeychainTokenProtector.h"

#include "infrastructure/logging/LogManager.h"
#include "infrastructure/startup/StartupTables.h"

#include <qt5keychain/keychain.h>

#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>


namespace Infrastructure::Cloud {

namespace {

// entryKey accepts only blobs that start with this prefix; anything else counts as malformed.
const QByteArray kBlobPrefix = QByteArrayLiteral("kc1:");

// How a job ended: NoError, its own error, or no answer in time (a job that is still running
// then deletes itself when it ends).
enum class JobEnd { Done, Failed, TimedOut };

// autoDelete is off so the job is still alive when its results are read. The insecure fallback is
// off, so no fallback store is used when the Secret Service is unavailable. finished is checked
// right after start because the job may finish before the loop is entered. ExcludeUserInputEvents
// keeps user input out while timers and other events still run. On a timeout the job is switched
// to auto-delete, so it removes itself whenever it ends.
JobEnd runJob(QKeychain::Job* job, int timeoutMs, const char* what)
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
        return JobEnd::TimedOut;
    }
    if (job->error() != QKeychain::NoError) {
        LogManager::getInstance().warning(std::string("KeychainTokenProtector: ") + what +
                                          " failed: " + job->errorString().toStdString());
        return JobEnd::Failed;
    }
    return JobEnd::Done;
}

// Runs a job the caller made; the job is deleted here, or by itself when it is still running.
template <typename Job, typename Read>
JobEnd runOwnedJob(Job* job, int timeoutMs, const char* what, Read read)
{
    // read runs before the delete, so the job's data and error are still valid. A timed-out job
    // has autoDelete on and is left to delete itself.
    const JobEnd end = runJob(job, timeoutMs, what);
    read(*job, end);
    if (!job->autoDelete()) {
        delete job;
    }
    return end;
}

// Keychain errors not listed here all become Failed.
TokenProtector::Unprotect readFailure(QKeychain::Error error)
{
    using Result = TokenProtector::Unprotect;
    switch (error) {
    case QKeychain::EntryNotFound:
        return Result::NotFound;
    case QKeychain::NoBackendAvailable:
        return Result::NoBackend;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return Result::AccessDenied;
    default:
        return Result::Failed;
    }
}

} // namespace

KeychainTokenProtector::KeychainTokenProtector(const QString& service, int timeoutMs)
    : m_service(service), m_timeoutMs(timeoutMs)
{
}

// The blob must be exactly the 4-character prefix plus 32 characters of 0-9 or a-f, 36 bytes in
// all. Uppercase hex or any other length gives an empty key.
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
    return QString::fromLatin1(Startup::refreshTokenEntropy) + QLatin1Char('/') + QString::fromLatin1(id);
}

bool KeychainTokenProtector::protect(const QByteArray& plain, QByteArray* blob)
{
    // Four random 32-bit words are 16 bytes, which hex-encode to the 32 lowercase characters that
    // entryKey requires. Each call therefore writes a new entry.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray id = QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex();
    const QByteArray candidate = kBlobPrefix + id;

    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(entryKey(candidate));
    job->setBinaryData(plain);
    return runOwnedJob(job, m_timeoutMs, "storing the token", [&](QKeychain::WritePasswordJob&, JobEnd end) {
               // blob is changed only when the write succeeded; on failure or timeout the caller's
               // previous blob stays as it was.
               if (end == JobEnd::Done) {
                   *blob = candidate;
               }
           }) == JobEnd::Done;
}

// A malformed blob is answered without any keychain job. An entry that exists but holds empty data
// counts as NotFound.
TokenProtector::Unprotect KeychainTokenProtector::unprotect(const QByteArray& blob, QByteArray* plain)
{
    const QString key = entryKey(blob);
    if (key.isEmpty()) {
        return Unprotect::Malformed;
    }
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    Unprotect result = Unprotect::Ok;
    runOwnedJob(job, m_timeoutMs, "reading the token", [&](QKeychain::ReadPasswordJob& done, JobEnd end) {
        if (end == JobEnd::Done) {
            *plain = done.binaryData();
            result = plain->isEmpty() ? Unprotect::NotFound : Unprotect::Ok;
        } else {
            result = end == JobEnd::TimedOut ? Unprotect::TimedOut : readFailure(done.error());
        }
    });
    return result;
}

// The job's outcome is ignored. A malformed blob returns before any job is started.
void KeychainTokenProtector::forget(const QByteArray& blob)
{
    const QString key = entryKey(blob);
    if (key.isEmpty()) {
        return;
    }
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    runOwnedJob(job, m_timeoutMs, "removing the token", [](QKeychain::DeletePasswordJob&, JobEnd) {});
}

} // namespace Infrastructure::Cloud
