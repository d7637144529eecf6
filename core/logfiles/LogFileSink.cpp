#include "core/logfiles/LogFileSink.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Core::LogFiles {

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
// An export asks the system to start writing what it has been handed in steps of this size, so
// the disk works while the rest is formatted and the sync before the rename waits only for the
// last step instead of the whole file.
constexpr uint64_t kWritebackStep = 1u << 20;
// Writing back is not all of a sync: the disk still has to be told to keep what it received,
// which on a virtual disk means the host writing out its cache of the file. An export syncs in
// the background every few megabytes, so by the rename little is left to wait for.
constexpr uint64_t kBackgroundSyncStep = 4u << 20;
// Replaced files smaller than this are dropped inside the rename: a thread would cost more.
constexpr off_t kReleaseLaterFrom = 4 << 20;

std::atomic<unsigned> g_tempCounter{0};

std::string errnoText(int errorNumber)
{
    return std::strerror(errorNumber);
}

// Closes the descriptors of replaced files on a thread of the process. A file that lost its
// last name goes when its last descriptor closes, and that close drops its cached pages and
// frees its blocks: tens of milliseconds for a log of a hundred megabytes, which the
// export's caller need not wait for. The file has no name by then, so a crash leaves nothing
// behind (the file system reclaims it). The thread starts with the first such file and is
// joined when the process ends, after closing what is left.
class ReplacedFileReleaser {
public:
    static ReplacedFileReleaser& instance()
    {
        static ReplacedFileReleaser releaser;
        return releaser;
    }

    void release(int fd)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_thread.joinable()) {
                try {
                    m_thread = std::thread([this] { run(); });
                } catch (const std::system_error&) {
                    // No thread to spare: the caller waits for the close after all.
                }
            }
            if (m_thread.joinable()) {
                m_pending.push_back(fd);
                fd = -1;
            }
        }
        if (fd >= 0)
            ::close(fd);
        else
            m_changed.notify_one();
    }

    ~ReplacedFileReleaser()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    ReplacedFileReleaser() = default;

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
            if (m_pending.empty())
                return;
            std::vector<int> closing;
            closing.swap(m_pending);
            lock.unlock();
            for (int fd : closing)
                ::close(fd);
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_pending;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace

// Syncs the export's file on a thread of its own whenever asked, while the writer goes on.
// The first failure is kept; a sync that fails reports its error once per descriptor, so the
// commit's own sync could not be relied on to see it again.
class LogFileSink::BackgroundSync {
public:
    // Throws std::system_error when no thread can be started.
    explicit BackgroundSync(int fd) : m_fd(fd), m_thread([this] { run(); }) {}

    ~BackgroundSync() { stop(); }

    void request()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requested = true;
        }
        m_changed.notify_one();
    }

    // The error of the first failed sync, or 0; cheap enough to ask after every write.
    int error() const { return m_error.load(std::memory_order_acquire); }

    // Waits for the sync under way (one asked for and not started is left to the caller's own).
    int stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_one();
        if (m_thread.joinable())
            m_thread.join();
        return error();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_stopping || m_requested; });
            if (m_stopping)
                return;
            m_requested = false;
            lock.unlock();
            const int failure = ::fdatasync(m_fd) == 0 ? 0 : errno;
            int none = 0;
            if (failure != 0)
                m_error.compare_exchange_strong(none, failure, std::memory_order_release);
            lock.lock();
        }
    }

    const int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_requested = false;
    bool m_stopping = false;
    std::atomic<int> m_error {0};
    std::thread m_thread; // last: started once everything above exists
};

LogFileSink::LogFileSink() = default;

LogFileSink::~LogFileSink()
{
    if (m_fd >= 0) {
        if (m_exportMode)
            abandon();
        else
            close();
    }
}

bool LogFileSink::openLive(const std::string& path)
{
    return openFile(path, false);
}

bool LogFileSink::openExport(const std::string& path)
{
    return openFile(path, true);
}

bool LogFileSink::openFile(const std::string& path, bool exportMode)
{
    if (m_fd >= 0)
        abandon();
    m_exportMode = exportMode;
    m_direct = false;
    m_failed = false;
    m_error.clear();
    m_used = 0;
    m_size = 0;
    m_writebackStarted = 0;
    m_syncRequested = 0;
    m_tempPath.clear();
    m_target = path;
    m_buffer.release();

    if (!exportMode) {
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (m_fd < 0)
            return fail("cannot open " + path, errno);
        return true;
    }

    // Follow a symbolic link so that the rename replaces the file it points to, not the link.
    struct stat st {};
    mode_t keepMode = 0;
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists) {
        if (!S_ISREG(st.st_mode)) {
            m_direct = true;
            m_fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (m_fd < 0)
                return fail("cannot open " + path, errno);
            return true;
        }
        keepMode = st.st_mode & 07777;
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved))
            m_target = resolved;
    }

    for (int attempt = 0; attempt < 100; ++attempt) {
        m_tempPath = m_target + ".tmp~" + std::to_string(::getpid()) + "-"
            + std::to_string(g_tempCounter.fetch_add(1));
        m_fd = ::open(m_tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            break;
        if (errno != EEXIST) {
            const int error = errno;
            m_tempPath.clear();
            return fail("cannot create a file beside " + path, error);
        }
    }
    if (m_fd < 0) {
        m_tempPath.clear();
        return fail("cannot create a file beside " + path, EEXIST);
    }
    if (exists)
        (void)::fchmod(m_fd, keepMode);
    return true;
}

bool LogFileSink::fail(const std::string& what, int errorNumber)
{
    if (!m_failed) {
        m_failed = true;
        m_error = what + ": " + errnoText(errorNumber);
    }
    return false;
}

// Writes everything, at the current position or, with an offset, at that offset without
// moving the position.
bool LogFileSink::writeAll(const char* data, std::size_t size, int64_t offset)
{
    while (size > 0) {
        const ssize_t done = offset < 0 ? ::write(m_fd, data, size)
                                        : ::pwrite(m_fd, data, size, static_cast<off_t>(offset));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return fail("write failed", errno);
        }
        if (done == 0)
            return fail("write failed", EIO);
        data += done;
        size -= static_cast<std::size_t>(done);
        if (offset >= 0)
            offset += done;
    }
    return true;
}

bool LogFileSink::writeSlow(const void* data, std::size_t size)
{
    if (m_fd < 0 || m_failed)
        return false;
    if (size == 0)
        return true;
    const char* bytes = static_cast<const char*>(data);
    m_size += size;
    if (m_used + size > m_buffer.size() && m_buffer.size() < kBufferSize)
        m_buffer.resize(std::min(kBufferSize, std::max({m_used + size, m_buffer.size() * 2, std::size_t(4096)})));
    if (m_used + size <= m_buffer.size()) {
        std::memcpy(m_buffer.data() + m_used, bytes, size);
        m_used += size;
        return true;
    }
    if (!flush())
        return false;
    if (size >= m_buffer.size()) {
        if (!appendAll(bytes, size, m_size - size))
            return false;
        return startWriteback();
    }
    std::memcpy(m_buffer.data(), bytes, size);
    m_used = size;
    return true;
}

bool LogFileSink::flush()
{
    if (m_fd < 0 || m_failed)
        return false;
    if (m_used == 0)
        return true;
    const std::size_t used = m_used;
    m_used = 0;
    if (!appendAll(m_buffer.data(), used, m_size - used))
        return false;
    return startWriteback();
}

bool LogFileSink::appendAll(const char* data, std::size_t size, uint64_t fileEnd)
{
    if (writeAll(data, size))
        return true;
    // The writers hand over whole records; a record the disk took only part of would end a live
    // file with a cut one, which some readers refuse along with the whole file.
    if (!m_exportMode)
        (void)::ftruncate(m_fd, static_cast<off_t>(fileEnd));
    return false;
}

bool LogFileSink::startWriteback()
{
    if (!m_exportMode || m_direct)
        return true;
    // What is appended and not waiting in the buffer has been handed to the system.
    const uint64_t handedOver = m_size - m_used;
    if (handedOver - m_writebackStarted >= kWritebackStep) {
        // Advice: a failure here changes nothing, the sync at commit still reports every error.
        (void)::sync_file_range(m_fd, static_cast<off_t>(m_writebackStarted),
            static_cast<off_t>(handedOver - m_writebackStarted), SYNC_FILE_RANGE_WRITE);
        m_writebackStarted = handedOver;
    }
    if (m_syncRequested != UINT64_MAX && handedOver - m_syncRequested >= kBackgroundSyncStep) {
        m_syncRequested = handedOver;
        if (!m_sync) {
            try {
                m_sync = std::make_unique<BackgroundSync>(m_fd);
            } catch (const std::system_error&) {
                // No thread to spare: the sync at commit does all of it.
                m_syncRequested = UINT64_MAX;
            }
        }
        if (m_sync)
            m_sync->request();
    }
    // A disk that failed a sync fails the export now rather than after the rest is written.
    if (m_sync && m_sync->error() != 0)
        return fail("sync failed", m_sync->error());
    return true;
}

bool LogFileSink::stopBackgroundSync()
{
    if (!m_sync)
        return true;
    const int error = m_sync->stop();
    m_sync.reset();
    return error == 0 || fail("sync failed", error);
}

bool LogFileSink::writeAt(uint64_t offset, const void* data, std::size_t size)
{
    if (!flush())
        return false;
    return writeAll(static_cast<const char*>(data), size, static_cast<int64_t>(offset));
}

bool LogFileSink::close()
{
    if (m_fd < 0)
        return !m_failed;
    flush();
    stopBackgroundSync();
    if (::close(m_fd) != 0)
        fail("close failed", errno);
    m_fd = -1;
    m_buffer.release();
    return !m_failed;
}

bool LogFileSink::commit()
{
    if (m_fd < 0)
        return false;
    flush();
    stopBackgroundSync();
    // The rename must not publish a file whose blocks are not yet on disk.
    if (!m_failed && !m_direct && ::fsync(m_fd) != 0)
        fail("sync failed", errno);
    if (::close(m_fd) != 0)
        fail("close failed", errno);
    m_fd = -1;
    m_buffer.release();
    if (m_failed) {
        if (!m_tempPath.empty())
            ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
        return false;
    }
    if (m_direct) {
        m_tempPath.clear();
        return true;
    }
    // A large file being replaced is held open across the rename, so that the rename only takes
    // its name and dropping it is left to the releasing thread.
    int replaced = ::open(m_target.c_str(), O_PATH | O_CLOEXEC);
    if (replaced >= 0) {
        struct stat st {};
        if (::fstat(replaced, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_size < kReleaseLaterFrom) {
            ::close(replaced);
            replaced = -1;
        }
    }
    if (::rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
        fail("cannot rename the finished file to " + m_target, errno);
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
        if (replaced >= 0)
            ::close(replaced);
        return false;
    }
    m_tempPath.clear();
    if (replaced >= 0)
        ReplacedFileReleaser::instance().release(replaced);
    return true;
}

void LogFileSink::abandon()
{
    m_sync.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_exportMode && !m_tempPath.empty())
        ::unlink(m_tempPath.c_str());
    m_tempPath.clear();
    m_buffer.release();
}

} // namespace Core::LogFiles
