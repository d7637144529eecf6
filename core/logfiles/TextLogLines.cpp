#include "core/logfiles/TextLogLines.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Core::LogFiles::TextLines {

bool unfinishedLastLine(int fd, uint64_t fileSize, uint64_t from, std::string& padded, uint64_t& lineStart)
{
    constexpr uint64_t kLongest = 64 * 1024;
    if (fileSize <= from)
        return false;
    const uint64_t start = std::max(from, fileSize > kLongest ? fileSize - kLongest : 0);
    std::string tail(static_cast<std::size_t>(fileSize - start), '\0');
    std::size_t got = 0;
    while (got < tail.size()) {
        const ssize_t n = ::pread(fd, tail.data() + got, tail.size() - got, static_cast<off_t>(start + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    if (tail.back() == '\n' || tail.back() == '\r')
        return false;
    const std::size_t breakAt = tail.find_last_of("\r\n");
    if (breakAt == std::string::npos && start > from)
        return false; // longer than we look back
    const std::size_t begin = breakAt == std::string::npos ? 0 : breakAt + 1;
    lineStart = start + begin;
    padded.assign(tail, begin, std::string::npos);
    padded.append(kPadding, ' ');
    return true;
}

const CharTables kChars;

namespace {


// Bit i set when byte i of the 64 bytes at p is not blank.
inline uint64_t nonBlankMask(const char* p)
{
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i four = _mm_set1_epi8(4);
    uint64_t blank = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        // Tab, line feed, vertical tab, form feed and carriage return are 9 to 13.
        const __m128i control = _mm_sub_epi8(bytes, nine);
        const __m128i isControl = _mm_cmpeq_epi8(_mm_min_epu8(control, four), control);
        const __m128i isBlank = _mm_or_si128(_mm_cmpeq_epi8(bytes, space), isControl);
        blank |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(isBlank))) << (16 * k);
    }
    return ~blank;
#else
    uint64_t mask = 0;
    for (int i = 0; i < 64; ++i) {
        if (!kChars.blank[static_cast<unsigned char>(p[i])])
            mask |= uint64_t(1) << i;
    }
    return mask;
#endif
}

} // namespace

// Splits a line at blanks, 64 bytes at a time: a mask of the non-blank bytes gives every
// token's first byte and the blank behind its last one without a test per byte; starts and ends
// alternate, so the k-th start and the k-th end make the k-th token. `readableEnd` is the end of
// the memory that may be read (at least the line's end); bytes between the line's end and it are
// read but never used.
void tokenize(std::string_view line, Tokens& tokens, const char* readableEnd)
{
    const char* text = line.data();
    const std::size_t n = line.size();
    // A block adds at most 32 starts and ends, so the lists stop shortly past the token limit.
    std::size_t starts[kMaxTokens + 33];
    std::size_t ends[kMaxTokens + 33];
    std::size_t startCount = 0;
    std::size_t endCount = 0;
    uint64_t carry = 0; // 1 when the byte before the block is not blank
    for (std::size_t blockStart = 0; blockStart < n && endCount < kMaxTokens; blockStart += 64) {
        uint64_t nonBlank;
        const std::size_t left = n - blockStart;
        if (readableEnd - (text + blockStart) >= 64) {
            nonBlank = nonBlankMask(text + blockStart);
        } else {
            char tail[64];
            const std::size_t copied = left < 64 ? left : 64;
            std::memcpy(tail, text + blockStart, copied);
            std::memset(tail + copied, ' ', 64 - copied);
            nonBlank = nonBlankMask(tail);
        }
        if (left < 64)
            nonBlank &= (uint64_t(1) << left) - 1;
        const uint64_t shifted = (nonBlank << 1) | carry;
        carry = nonBlank >> 63;
        for (uint64_t bits = nonBlank & ~shifted; bits != 0; bits &= bits - 1)
            starts[startCount++] = blockStart + static_cast<std::size_t>(__builtin_ctzll(bits));
        for (uint64_t bits = ~nonBlank & shifted; bits != 0; bits &= bits - 1)
            ends[endCount++] = blockStart + static_cast<std::size_t>(__builtin_ctzll(bits));
    }
    // A token running to the end of the line ends there.
    if (carry && endCount < kMaxTokens)
        ends[endCount++] = n;
    const std::size_t count = endCount < kMaxTokens ? endCount : kMaxTokens;
    for (std::size_t k = 0; k < count; ++k)
        tokens.t[k] = std::string_view(text + starts[k], ends[k] - starts[k]);
    tokens.count = count;
}

void tokenize(std::string_view line, Tokens& tokens)
{
    tokenize(line, tokens, line.data() + line.size());
}

bool LineReader::next(std::string_view& line)
{
    for (;;) {
        const char* begin = m_buffer.data() + m_pos;
        const char* end = m_buffer.data() + m_end;
        const char* newline = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
        if (newline) {
            line = std::string_view(begin, static_cast<std::size_t>(newline - begin));
            m_pos = static_cast<std::size_t>(newline - m_buffer.data()) + 1;
            trimCr(line);
            return true;
        }
        if (m_eof) {
            if (m_pos == m_end)
                return false;
            line = std::string_view(begin, static_cast<std::size_t>(end - begin));
            m_pos = m_end;
            trimCr(line);
            return true;
        }
        // Keep the unfinished line and read more behind it.
        const std::size_t rest = m_end - m_pos;
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, rest);
        m_pos = 0;
        m_end = rest;
        if (m_end == capacity())
            m_buffer.resize(capacity() * 2 + kSlack);
        ssize_t got = 0;
        do {
            got = ::pread(m_fd, m_buffer.data() + m_end, capacity() - m_end, static_cast<off_t>(m_fileBytes));
        } while (got < 0 && errno == EINTR);
        if (got < 0)
            got = 0; // a file that cannot be read on ends here, as at its end
        m_end += static_cast<std::size_t>(got);
        m_fileBytes += static_cast<uint64_t>(got);
        if (got == 0)
            m_eof = true;
    }
}

bool TextChunk::nextLine(std::size_t& pos, std::string_view& line) const
{
    if (pos >= linesEnd)
        return false;
    const char* begin = buffer.data() + pos;
    const char* end = buffer.data() + linesEnd;
    const char* newline = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
    const char* lineEnd = newline ? newline : end;
    line = std::string_view(begin, static_cast<std::size_t>(lineEnd - begin));
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    pos = static_cast<std::size_t>(lineEnd - buffer.data()) + (newline ? 1 : 0);
    return true;
}

std::size_t TextChunk::recordLines(std::size_t shortest) const
{
    std::size_t count = 0;
    const char* p = buffer.data() + linesBegin;
    const char* end = buffer.data() + linesEnd;
    while (p < end) {
        const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* lineEnd = newline ? newline : end;
        if (static_cast<std::size_t>(lineEnd - p) >= shortest)
            ++count;
        if (!newline)
            break;
        p = newline + 1;
    }
    return count;
}

std::size_t TextChunkReader::readAt(uint64_t offset, char* into, std::size_t size) const
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(m_fd, into + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw std::system_error(errno, std::generic_category(), "cannot read the file");
        if (got == 0)
            break; // the file became shorter while being read
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool TextChunkReader::read(std::size_t index, TextChunk& chunk) const
{
    constexpr std::size_t kSlack = 64;
    constexpr std::size_t kMore = 64 * 1024;
    const uint64_t start = m_dataStart + static_cast<uint64_t>(index) * m_chunkBytes;
    chunk.linesBegin = chunk.linesEnd = 0;
    chunk.fileOffset = start;
    if (start >= m_fileSize) {
        chunk.buffer.assign(kSlack, ' ');
        return false;
    }
    const uint64_t end = std::min(start + m_chunkBytes, m_fileSize);
    // One byte before the piece says whether a line begins at its first byte.
    const uint64_t from = index == 0 ? start : start - 1;
    std::size_t size = static_cast<std::size_t>(end - from);
    // The piece nearly always reads on into the next one to finish its last line: room for that
    // from the start keeps the piece from being copied when it does.
    chunk.buffer.reserve(size + kMore + kSlack);
    chunk.buffer.resize(size + kSlack);
    size = readAt(from, chunk.buffer.data(), size);
    std::size_t first = 0;
    if (index != 0) {
        const char* newline = static_cast<const char*>(std::memchr(chunk.buffer.data(), '\n', size));
        first = newline ? static_cast<std::size_t>(newline - chunk.buffer.data()) + 1 : size;
    }
    const std::size_t pieceEnd = static_cast<std::size_t>(end - from);
    if (first >= pieceEnd || first >= size) {
        // The line that covers the whole piece belongs to an earlier one.
        chunk.buffer.resize(kSlack);
        std::memset(chunk.buffer.data(), ' ', kSlack);
        return end < m_fileSize;
    }
    // Read on to the end of the line that begins last in the piece.
    while (size > 0 && chunk.buffer[size - 1] != '\n' && from + size < m_fileSize) {
        const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(kMore, m_fileSize - (from + size)));
        chunk.buffer.resize(size + want + kSlack);
        const std::size_t got = readAt(from + size, chunk.buffer.data() + size, want);
        if (got == 0)
            break;
        const char* newline = static_cast<const char*>(std::memchr(chunk.buffer.data() + size, '\n', got));
        size += got;
        if (newline) {
            size = static_cast<std::size_t>(newline - chunk.buffer.data()) + 1;
            break;
        }
    }
    chunk.buffer.resize(size + kSlack);
    std::memset(chunk.buffer.data() + size, ' ', kSlack);
    chunk.linesBegin = first;
    chunk.linesEnd = size;
    chunk.fileOffset = from + first;
    return end < m_fileSize;
}

} // namespace Core::LogFiles::TextLines
