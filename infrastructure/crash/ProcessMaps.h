#pragma once

#include <cstddef>
#include <cstdint>

// Reading the process's memory map ("/proc/self/maps" format) inside a crashing process:
// plain read calls into fixed buffers, no heap and no locks, so a signal handler may use it.
namespace Infrastructure::Crash {

// Splits what a file descriptor delivers into lines, in a fixed buffer. A line longer than the
// buffer comes as its first kBufferSize bytes; the rest of it is skipped.
class FdLineReader {
public:
    static constexpr std::size_t kBufferSize = 8192;

    explicit FdLineReader(int fd) noexcept;
    // The next line without its line feed; false at the end of the input or on a read error.
    bool next(const char*& line, std::size_t& length) noexcept;

private:
    bool fill() noexcept;

    int m_fd;
    char m_buffer[kBufferSize];
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    bool m_endOfInput = false;
    bool m_skipRest = false;
};

struct MapsEntry {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::uint64_t fileOffset = 0;
    std::uint64_t inode = 0;
    const char* device = nullptr; // "major:minor", not terminated
    std::size_t deviceLength = 0;
    const char* path = nullptr;   // not terminated; empty for anonymous memory
    std::size_t pathLength = 0;
};

// Reads one maps line; false when it does not have the maps shape.
bool parseMapsLine(const char* line, std::size_t length, MapsEntry& entry) noexcept;

struct FaultModule {
    bool found = false;           // the address lies in a mapping of a file
    std::uintptr_t base = 0;      // where that file's image begins in memory
    bool named = false;           // name holds the report's module name
    char name[128] = {};
};

// The file mapped at address, from the maps text fd delivers. The module base is the start of
// the same file's mapping at file offset 0 (the image's first page), else the mapping's start
// less its file offset. Anonymous memory and pseudo-files such as "[stack]" are no module.
FaultModule findFaultModule(int mapsFd, std::uintptr_t address) noexcept;

} // namespace Infrastructure::Crash
