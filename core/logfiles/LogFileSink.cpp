#include "core/logfiles/LogFileSink.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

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

std::atomic<unsigned> g_tempCounter{0};

std::string errnoText(int errorNumber)
{
    return std::strerror(errorNumber);
}

} // namespace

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

bool LogFileSink::write(const void* data, std::size_t size)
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
        if (!writeAll(bytes, size))
            return false;
        startWriteback();
        return true;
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
    if (!writeAll(m_buffer.data(), used))
        return false;
    startWriteback();
    return true;
}

void LogFileSink::startWriteback()
{
    if (!m_exportMode || m_direct)
        return;
    // What is appended and not waiting in the buffer has been handed to the system.
    const uint64_t handedOver = m_size - m_used;
    if (handedOver - m_writebackStarted >= kWritebackStep) {
        // Advice: a failure here changes nothing, the sync at commit still reports every error.
        (void)::sync_file_range(m_fd, static_cast<off_t>(m_writebackStarted),
            static_cast<off_t>(handedOver - m_writebackStarted), SYNC_FILE_RANGE_WRITE);
        m_writebackStarted = handedOver;
    }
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
    if (!m_direct && ::rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
        fail("cannot rename the finished file to " + m_target, errno);
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
        return false;
    }
    m_tempPath.clear();
    return true;
}

void LogFileSink::abandon()
{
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
