#include "core/logfiles/TextLogLines.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Core::LogFiles::TextLines {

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
        const std::size_t got = std::fread(m_buffer.data() + m_end, 1, capacity() - m_end, m_file);
        m_end += got;
        m_fileBytes += got;
        if (got == 0)
            m_eof = true;
    }
}

} // namespace Core::LogFiles::TextLines
