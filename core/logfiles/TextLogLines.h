#pragma once

// Reading text logs (ASC, TRC) fast: whole lines out of large blocks of the file, and lines split
// into blank-separated tokens 64 bytes at a time.

#include "core/logfiles/ByteBuffer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace Core::LogFiles::TextLines {

constexpr std::size_t kMaxTokens = 128;

// The tokens of one line; tokens past kMaxTokens are dropped.
struct Tokens {
    std::string_view t[kMaxTokens];
    std::size_t count = 0;
    bool has(std::size_t i) const { return i < count; }
};

// Splits a line at runs of blanks (space, tab, CR, LF, VT, FF), as stream extraction of strings
// does. `readableEnd` is the end of the memory that may be read (at least the line's end); bytes
// between the line's end and it are read but never used.
void tokenize(std::string_view line, Tokens& tokens, const char* readableEnd);
void tokenize(std::string_view line, Tokens& tokens);

// The last line of a file that does not end with a line break, as a file cut off in the middle of
// a line does: its text with kPadding blanks after it (for the tokenizer) and its file offset.
// False when the file ends with a line break, holds nothing from `from` on, or ends in a line
// longer than 64 KiB.
constexpr std::size_t kPadding = 64;
bool unfinishedLastLine(int fd, uint64_t fileSize, uint64_t from, std::string& padded, uint64_t& lineStart);

// Character classes by table: blanks, and the value of each hexadecimal digit of either case
// (99 for any other character).
struct CharTables {
    bool blank[256] {};
    uint8_t digit[256] {};
    CharTables()
    {
        for (unsigned char c : {' ', '\t', '\r', '\n', '\v', '\f'})
            blank[c] = true;
        for (int c = 0; c < 256; ++c) {
            if (c >= '0' && c <= '9')
                digit[c] = static_cast<uint8_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit[c] = static_cast<uint8_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit[c] = static_cast<uint8_t>(c - 'A' + 10);
            else
                digit[c] = 99;
        }
    }
};
extern const CharTables kChars;

inline int digitValue(char c)
{
    return kChars.digit[static_cast<unsigned char>(c)];
}

inline bool isBlank(char c)
{
    return kChars.blank[static_cast<unsigned char>(c)];
}

// Reads a file line by line in blocks. The buffer keeps kSlack readable bytes behind its filled
// part, so the tokenizer may read a whole 64-byte block past the end of any line. It reads the
// headers of logs, which stop at the first record: a block of a few pages, since every page of
// a fresh buffer costs a fault before the import can start.
class LineReader {
public:
    static constexpr std::size_t kSlack = 64;

    // Reads the file open as `fd` from its start. `fileSize` sizes the first block: a small file
    // gets a small buffer (it grows for a line longer than it).
    LineReader(int fd, uint64_t fileSize)
        : m_fd(fd),
          m_buffer(static_cast<std::size_t>(std::clamp<uint64_t>(fileSize + 1, 256, 64 << 10)) + kSlack)
    {
    }

    // The next line, without its LF and a CR before it; false at the end of the file. The view
    // stays valid until the next call.
    bool next(std::string_view& line);

    // End of the memory behind the lines handed out that may be read.
    const char* readableEnd() const { return m_buffer.data() + m_buffer.size(); }
    // Bytes of the file handed out as lines so far.
    uint64_t consumed() const { return m_fileBytes - (m_end - m_pos); }

private:
    std::size_t capacity() const { return m_buffer.size() - kSlack; }

    static void trimCr(std::string_view& line)
    {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
    }

    int m_fd;
    ByteBuffer m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    uint64_t m_fileBytes = 0;
    bool m_eof = false;
};

// One piece of a text file for reading in parallel: the whole lines that begin in its byte
// range, read with pread into a buffer of its own (kept for reuse between pieces).
struct TextChunk {
    ByteBuffer buffer;
    std::size_t linesBegin = 0; // offset in buffer of the first line that begins in the piece
    std::size_t linesEnd = 0;   // offset in buffer just past the last such line
    uint64_t fileOffset = 0;    // file offset of the first line (of where it would be)

    // The next line from `pos` (without LF and a CR before it); false after the last one.
    bool nextLine(std::size_t& pos, std::string_view& line) const;
    // How many lines nextLine hands out that may hold a record of at least `shortest` bytes:
    // room for the records of a piece is made once, so they are never moved while it is read
    // (and a piece of empty lines asks for none).
    std::size_t recordLines(std::size_t shortest) const;
    // End of the memory behind the lines that may be read.
    const char* readableEnd() const { return buffer.data() + buffer.size(); }
};

// Splits [dataStart, fileSize) of a file into pieces of chunkBytes for reading in parallel.
class TextChunkReader {
public:
    TextChunkReader(int fd, uint64_t fileSize, uint64_t dataStart, uint64_t chunkBytes)
        : m_fd(fd), m_fileSize(fileSize), m_dataStart(dataStart), m_chunkBytes(chunkBytes)
    {
    }

    // Reads piece `index` into `chunk`; false when no piece follows it (the last piece, or one
    // past the end of the file, which holds no lines). Throws std::system_error when the file
    // cannot be read.
    bool read(std::size_t index, TextChunk& chunk) const;

private:
    std::size_t readAt(uint64_t offset, char* into, std::size_t size) const;

    int m_fd;
    uint64_t m_fileSize;
    uint64_t m_dataStart;
    uint64_t m_chunkBytes;
};

} // namespace Core::LogFiles::TextLines
