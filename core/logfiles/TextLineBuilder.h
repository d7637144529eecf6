#pragma once

#include "core/logfiles/HexDigits.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Core::LogFiles {

// A blank and the two hex digits of every byte value, in capitals and in small letters.
struct SpacedHexCells {
    char upper[256][4];
    char lower[256][4];
    constexpr SpacedHexCells() : upper(), lower()
    {
        for (int v = 0; v < 256; ++v) {
            upper[v][0] = lower[v][0] = ' ';
            upper[v][1] = kUpperHexDigits[v >> 4];
            upper[v][2] = kUpperHexDigits[v & 0xF];
            lower[v][1] = kLowerHexDigits[v >> 4];
            lower[v][2] = kLowerHexDigits[v & 0xF];
        }
    }
};
inline constexpr SpacedHexCells kSpacedHexCells {};

// One line of a text log built in place, long enough for a 64-byte CAN FD line. Numbers are
// written digit by digit, never through printf: the application runs in the user's locale, and
// the files keep a point as their decimal separator whatever it is.
class TextLineBuilder {
public:
    static constexpr const char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839404142434445464748495051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";

    void text(const char* s, std::size_t n)
    {
        std::memcpy(m_buf + m_len, s, n);
        m_len += n;
    }
    void text(const char* s) { text(s, std::strlen(s)); }
    void ch(char c) { m_buf[m_len++] = c; }
    void blanks(std::size_t n)
    {
        std::memset(m_buf + m_len, ' ', n);
        m_len += n;
    }
    // Decimal, right-aligned in `width` (blank-padded), or left-aligned when `left` is set.
    void unsignedNumber(uint64_t value, std::size_t width = 0, bool left = false)
    {
        char digits[24];
        std::size_t n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        const std::size_t pad = width > n ? width - n : 0;
        if (!left)
            blanks(pad);
        while (n > 0)
            m_buf[m_len++] = digits[--n];
        if (left)
            blanks(pad);
    }
    // Hexadecimal with the given digit table, right-aligned in `width`, padded with `fill`.
    void hex(uint32_t value, const char* table, std::size_t width = 0, char fill = ' ')
    {
        char digits[8];
        std::size_t n = 0;
        do {
            digits[n++] = table[value & 0xF];
            value >>= 4;
        } while (value != 0);
        for (std::size_t i = n; i < width; ++i)
            m_buf[m_len++] = fill;
        while (n > 0)
            m_buf[m_len++] = digits[--n];
    }
    void byte(uint8_t value, const char* table)
    {
        m_buf[m_len++] = table[value >> 4];
        m_buf[m_len++] = table[value & 0xF];
    }
    // Each byte as a blank and two hex digits (" 0A 1F"), the data columns of the text logs: one
    // store a byte, where they are most of what a line holds.
    void spacedBytes(const uint8_t* data, std::size_t n, bool upper)
    {
        const auto& cells = upper ? kSpacedHexCells.upper : kSpacedHexCells.lower;
        for (std::size_t i = 0; i < n; ++i) {
            // Four bytes stored, three kept: the fourth is overwritten next or lies past the end.
            std::memcpy(m_buf + m_len, cells[data[i]], 4);
            m_len += 3;
        }
    }
    // value / 10^decimals with exactly `decimals` decimals and a point, right-aligned in `width`
    // (1500000 with 6 decimals is 1.500000). Two digits a step: the time column of every line
    // goes through here.
    void decimal(int64_t value, int decimals, std::size_t width)
    {
        char digits[32];
        char* const end = digits + sizeof digits;
        char* p = end;
        const bool negative = value < 0;
        uint64_t rest = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        int left = decimals;
        for (; left >= 2; left -= 2) {
            p -= 2;
            std::memcpy(p, kDigitPairs + 2 * (rest % 100), 2);
            rest /= 100;
        }
        if (left == 1) {
            *--p = static_cast<char>('0' + rest % 10);
            rest /= 10;
        }
        *--p = '.';
        while (rest >= 100) {
            p -= 2;
            std::memcpy(p, kDigitPairs + 2 * (rest % 100), 2);
            rest /= 100;
        }
        if (rest >= 10) {
            p -= 2;
            std::memcpy(p, kDigitPairs + 2 * rest, 2);
        } else {
            *--p = static_cast<char>('0' + rest);
        }
        if (negative)
            *--p = '-';
        const std::size_t n = static_cast<std::size_t>(end - p);
        if (width > n)
            blanks(width - n);
        text(p, n);
    }
    void crlf()
    {
        m_buf[m_len++] = '\r';
        m_buf[m_len++] = '\n';
    }
    const char* data() const { return m_buf; }
    std::size_t size() const { return m_len; }

private:
    // Room for the longest line and the one byte spacedBytes stores past its end.
    char m_buf[1024];
    std::size_t m_len = 0;
};

} // namespace Core::LogFiles
