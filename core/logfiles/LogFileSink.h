#pragma once

#include "core/logfiles/ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Core::LogFiles {

// The output file of a log writer. Every write, flush and close is checked; the first failure
// is kept with its reason and every later write is refused, so a writer can tell "all of it is
// on disk" from "part of it is".
//
// Two ways to open:
//  - live: the file is created (or truncated) under its own name and what was written stays
//    there whatever happens later; a write the disk takes only part of is cut away again, so the
//    file ends with the last whole write;
//  - export: the file is written to a temporary file beside the target and renamed over it only
//    by commit(), so a failed export never leaves a file under the target's name claiming to be
//    complete, and an older file of that name survives the failure. A target that exists and is
//    not a regular file (a device, a pipe) is written directly and never renamed or removed.
//
// An export of more than a few megabytes makes what it has handed over durable as it goes: a
// thread of the sink syncs the file in the background while the writer goes on, so the sync
// before the rename waits for the last few megabytes instead of the whole file. A failed
// background sync fails the commit. Replacing a large file leaves dropping the old one's cached
// pages and blocks to a releasing thread of the process (see commit()).
//
// Not thread-safe; the owner serialises access. The sink's sync thread only syncs the
// descriptor and is joined by commit(), close(), abandon() and the destructor.
class LogFileSink {
public:
    LogFileSink();
    ~LogFileSink();
    LogFileSink(const LogFileSink&) = delete;
    LogFileSink& operator=(const LogFileSink&) = delete;

    bool openLive(const std::string& path);
    bool openExport(const std::string& path);

    // Buffered append. What fits in the buffer is copied here, inline: a text log appends each
    // of its lines, a million of them in a large export.
    bool write(const void* data, std::size_t size)
    {
        if (size == 0 || m_used + size > m_buffer.size() || m_fd < 0 || m_failed)
            return writeSlow(data, size);
        std::memcpy(m_buffer.data() + m_used, data, size);
        m_used += size;
        m_size += size;
        return true;
    }
    bool write(const std::string& text) { return write(text.data(), text.size()); }
    // Writes at an absolute offset, after flushing the buffer (the BLF header rewrite).
    bool writeAt(uint64_t offset, const void* data, std::size_t size);
    // Hands the buffer to the operating system.
    bool flush();

    // Export: flush, sync, close and rename over the target. False (and the temporary file
    // removed) when anything failed before or now.
    bool commit();
    // Live: flush and close, keeping the file. False when anything failed before or now.
    bool close();
    // Closes without committing; an export's temporary file is removed.
    void abandon();

    bool isOpen() const { return m_fd >= 0; }
    bool failed() const { return m_failed; }
    const std::string& errorText() const { return m_error; }
    // Bytes appended so far (the logical end of the file).
    uint64_t size() const { return m_size; }

private:
    bool openFile(const std::string& path, bool exportMode);
    bool writeSlow(const void* data, std::size_t size);
    bool fail(const std::string& what, int errorNumber);
    bool writeAll(const char* data, std::size_t size, int64_t offset = -1);
    // Appends at the end of the file, `fileEnd` bytes long; a live file that a write fails part
    // of is cut back to that length.
    bool appendAll(const char* data, std::size_t size, uint64_t fileEnd);
    bool startWriteback();
    // Joins the background sync; false (and the sink failed) when one of its syncs failed.
    bool stopBackgroundSync();

    class BackgroundSync;

    int m_fd = -1;
    bool m_exportMode = false;
    bool m_direct = false; // export straight into a non-regular target
    bool m_failed = false;
    std::string m_error;
    std::string m_target;   // the name the file must end up under
    std::string m_tempPath; // export: the file being written
    // Grows with what is written, up to kBufferSize: a small file never asks for the whole.
    ByteBuffer m_buffer;
    std::size_t m_used = 0;
    uint64_t m_size = 0;
    // Export: bytes of the file the system was asked to start writing to the disk, and to make
    // durable.
    uint64_t m_writebackStarted = 0;
    uint64_t m_syncRequested = 0;
    std::unique_ptr<BackgroundSync> m_sync;
};

} // namespace Core::LogFiles
