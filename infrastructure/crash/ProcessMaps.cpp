/*
 * Finds which mapped file holds a fault address by reading memory-map text line by line from a
 * file descriptor. FdLineReader hands out lines from its own buffer, parseMapsLine splits each
 * line into a MapsEntry that points into that line, and findFaultModule walks the entries in
 * order. It remembers the latest offset-0 mapping of a file so it can work out the module base.
 * The first mapping that contains the address ends the walk.
 */
#include "infrastructure/crash/ProcessMaps.h"

#include "infrastructure/crash/CrashReportText.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace Infrastructure::Crash {

FdLineReader::FdLineReader(int fd) noexcept
    : m_fd(fd)
{
}

// Moves the unread bytes to the front, then makes one read into the free tail, retrying when a
// signal interrupts it. A read of zero or an error marks the end of input for good. It returns
// false without reading when the buffer is already full.
bool FdLineReader::fill() noexcept
{
    if (m_begin > 0) {
        std::memmove(m_buffer, m_buffer + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    while (m_end < kBufferSize) {
        const ssize_t got = ::read(m_fd, m_buffer + m_end, kBufferSize - m_end);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            m_endOfInput = true;
            return false;
        }
        m_end += static_cast<std::size_t>(got);
        return true;
    }
    return false;
}

// The returned line points into m_buffer, so it is valid only until the next call, because fill
// may move the bytes. When no line feed is buffered and the input is not over, it refills and
// looks again.
bool FdLineReader::next(const char*& line, std::size_t& length) noexcept
{
    for (;;) {
        const char* start = m_buffer + m_begin;
        const std::size_t available = m_end - m_begin;
        const auto* feed = static_cast<const char*>(std::memchr(start, '\n', available));
        std::size_t lineLength = 0;
        if (feed != nullptr) {
            lineLength = static_cast<std::size_t>(feed - start);
            m_begin += lineLength + 1;
        } else if (m_begin == 0 && m_end == kBufferSize) {
            // A line that fills the whole buffer: its head is the line, the rest is skipped.
            lineLength = available;
            m_begin = m_end = 0;
        } else if (m_endOfInput) {
            if (available == 0)
                return false;
            lineLength = available; // the last line, without a line feed
            m_begin = m_end = 0;
        } else {
            fill();
            continue;
        }
        const bool skip = m_skipRest;
        // A line handed out without its line feed and before the end of input was cut by the full
        // buffer. Every piece that follows, up to and including its line feed, is dropped. This
        // holds however many buffers the tail spans, because each feedless piece sets the flag
        // again.
        m_skipRest = feed == nullptr && !m_endOfInput;
        if (skip)
            continue;
        line = start;
        length = lineLength;
        return true;
    }
}

namespace {

bool readHex(const char*& at, const char* end, std::uint64_t& value) noexcept
{
    const char* begin = at;
    value = 0;
    while (at < end) {
        const char c = *at;
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            break;
        value = value << 4 | digit;
        ++at;
    }
    // False when there are no digits or more than 16, since more than 16 would not fit in 64 bits.
    return at != begin && at - begin <= 16;
}

bool readDecimal(const char*& at, const char* end, std::uint64_t& value) noexcept
{
    const char* begin = at;
    value = 0;
    while (at < end && *at >= '0' && *at <= '9')
        value = value * 10 + static_cast<unsigned>(*at++ - '0');
    return at != begin;
}

bool expect(const char*& at, const char* end, char c) noexcept
{
    if (at >= end || *at != c)
        return false;
    ++at;
    return true;
}

void skipBlanks(const char*& at, const char* end) noexcept
{
    while (at < end && *at == ' ')
        ++at;
}

const char* tokenEnd(const char* at, const char* end) noexcept
{
    while (at < end && *at != ' ')
        ++at;
    return at;
}

} // namespace

// For example, "7f00a000-7f00c000 r-xp 00002000 08:01 1234 /lib/x.so" gives start 0x7f00a000, end
// 0x7f00c000, offset 0x2000, device "08:01", inode 1234 and path "/lib/x.so". The path runs to the
// end of the line, blanks included.
bool parseMapsLine(const char* line, std::size_t length, MapsEntry& entry) noexcept
{
    const char* at = line;
    const char* end = line + length;
    std::uint64_t start = 0;
    std::uint64_t stop = 0;
    if (!readHex(at, end, start) || !expect(at, end, '-') || !readHex(at, end, stop) || !expect(at, end, ' '))
        return false;
    at = tokenEnd(at, end); // permissions
    skipBlanks(at, end);
    std::uint64_t offset = 0;
    if (!readHex(at, end, offset) || !expect(at, end, ' '))
        return false;
    const char* device = at;
    at = tokenEnd(at, end);
    const std::size_t deviceLength = static_cast<std::size_t>(at - device);
    skipBlanks(at, end);
    std::uint64_t inode = 0;
    if (deviceLength == 0 || !readDecimal(at, end, inode))
        return false;
    skipBlanks(at, end);
    entry.start = static_cast<std::uintptr_t>(start);
    entry.end = static_cast<std::uintptr_t>(stop);
    entry.fileOffset = offset;
    entry.inode = inode;
    entry.device = device;
    entry.deviceLength = deviceLength;
    entry.path = at;
    entry.pathLength = static_cast<std::size_t>(end - at);
    return true;
}

FaultModule findFaultModule(int mapsFd, std::uintptr_t address) noexcept
{
    FaultModule module;
    // The latest mapping of a file at offset 0: the image start of the file mapped after it.
    std::uintptr_t imageStart = 0;
    std::uint64_t imageInode = 0;
    // The device is copied because entry.device points into the reader's buffer, which later calls
    // to next may overwrite.
    char imageDevice[32] = {};
    std::size_t imageDeviceLength = 0;

    FdLineReader reader(mapsFd);
    const char* line = nullptr;
    std::size_t length = 0;
    while (reader.next(line, length)) {
        MapsEntry entry;
        if (!parseMapsLine(line, length, entry))
            continue;
        const bool isFile = entry.inode != 0 && entry.pathLength > 0 && entry.path[0] == '/';
        // This is compared against the image recorded from earlier lines, before this line can
        // replace that record.
        const bool sameImage = isFile && entry.inode == imageInode && entry.deviceLength == imageDeviceLength
            && std::memcmp(entry.device, imageDevice, imageDeviceLength) == 0;
        if (isFile && entry.fileOffset == 0 && entry.deviceLength <= sizeof imageDevice) {
            imageStart = entry.start;
            imageInode = entry.inode;
            imageDeviceLength = entry.deviceLength;
            std::memcpy(imageDevice, entry.device, entry.deviceLength);
        }
        if (address < entry.start || address >= entry.end)
            continue;
        // Anonymous memory or a pseudo-file at the address ends the search with found left false.
        if (!isFile)
            return module;
        module.found = true;
        // Suppose an image's offset-0 mapping starts at 0x1000 and the fault lies in a mapping at
        // 0x5000 with offset 0x2000. If both are the same file, the base is 0x1000. If they are
        // not, the base is 0x5000 - 0x2000 = 0x3000.
        if (entry.fileOffset == 0 || sameImage)
            module.base = imageStart;
        else
            module.base = entry.start - static_cast<std::uintptr_t>(entry.fileOffset);
        module.named = moduleReportName(entry.path, entry.pathLength, module.name, sizeof module.name);
        return module;
    }
    return module;
}

} // namespace Infrastructure::Crash
