/*
 * Shared helpers for fuzz targets. A scratch folder is made on first use and removed at exit; the
 * process log is written there at critical level only; each input can be handed to readers as an
 * in-memory file opened by path; and a failed property or time budget aborts with a message. Bytes
 * reads fixed-width values from the input and yields 0 once it runs out, so any input, even an
 * empty one, decodes.
 */
#include "fuzz/FuzzSupport.h"

#include "infrastructure/logging/LogManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

namespace Fuzz {

namespace {

std::string makeScratchDir()
{
    // The memory file system is tried first, then /tmp; mkdtemp fills in the X's of `pattern` in
    // place, so the returned string is the created folder.
    for (const char* base : {"/dev/shm", "/tmp"}) {
        std::string pattern = std::string(base) + "/tarvo-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()))
            return pattern;
    }
    std::fprintf(stderr, "fuzz: cannot create a scratch folder\n");
    std::abort();
}

void removeScratchDir()
{
    std::error_code ignored;
    // Errors are dropped because this runs from atexit, where nothing can report them.
    std::filesystem::remove_all(scratchDir(), ignored);
}

}  // namespace

const std::string& scratchDir()
{
    // Never destroyed: the folder is removed at exit, after the statics that hold paths are gone.
    static const std::string* dir = [] {
        auto* made = new std::string(makeScratchDir());
        // Registered only after the folder exists, so removal never runs for a folder that was not
        // made.
        std::atexit(removeScratchDir);
        return made;
    }();
    return *dir;
}

void quietLogs()
{
    LogManager& log = LogManager::getInstance();
    log.setLevel(Infrastructure::Logging::LogLevel::Critical);
    if (!log.initialize(scratchDir() + "/logs")) {
        std::fprintf(stderr, "fuzz: cannot start the log\n");
        std::abort();
    }
    log.setLevel(Infrastructure::Logging::LogLevel::Critical);
}

InputFile::InputFile()
{
    // The file lives in memory, and MFD_CLOEXEC keeps the descriptor out of any child process.
    m_fd = ::memfd_create("fuzz-input", MFD_CLOEXEC);
    if (m_fd < 0) {
        std::perror("fuzz: memfd_create");
        std::abort();
    }
    // Readers that open this path reach the same memory file.
    m_path = "/proc/self/fd/" + std::to_string(m_fd);
}

InputFile::~InputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void InputFile::write(const uint8_t* data, std::size_t size)
{
    // Truncating first keeps the tail of a longer earlier input out of a shorter new one.
    if (::ftruncate(m_fd, 0) != 0) {
        std::perror("fuzz: ftruncate");
        std::abort();
    }
    std::size_t done = 0;
    while (done < size) {
        // Writing at an explicit offset makes the file position irrelevant; the loop resumes after
        // a partial write.
        const ssize_t n = ::pwrite(m_fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) {
            std::perror("fuzz: pwrite");
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
}

void fail(const std::string& what)
{
    std::fprintf(stderr, "\n==fuzz== property broken: %s\n", what.c_str());
    // Flushed so the message is out before abort ends the process.
    std::fflush(stderr);
    std::abort();
}

double processSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    // Counts processor time of every thread, so 2 s plus 500000000 ns gives 2.5.
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void failOverBudget(std::string_view what, std::size_t size, double spent, double limit)
{
    char text[200];
    // The precision form prints the view without needing a terminating zero; longer text is cut at
    // 200 bytes.
    std::snprintf(text, sizeof text, "%.*s took %.3f s of processor time for %zu bytes (budget %.3f s)",
                  static_cast<int>(what.size()), what.data(), spent, size, limit);
    fail(text);
}

uint8_t Bytes::u8()
{
    // Past the end this reads 0 without moving, so the wider readers also give 0 on exhausted
    // input.
    return m_pos < m_size ? m_data[m_pos++] : 0;
}

uint16_t Bytes::u16()
{
    return static_cast<uint16_t>(u8() | (u8() << 8));
}

uint32_t Bytes::u32()
{
    return static_cast<uint32_t>(u16()) | (static_cast<uint32_t>(u16()) << 16);
}

uint64_t Bytes::u64()
{
    return static_cast<uint64_t>(u32()) | (static_cast<uint64_t>(u32()) << 32);
}

double Bytes::f64()
{
    const uint64_t bits = u64();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::string_view Bytes::rest()
{
    const std::string_view r(reinterpret_cast<const char*>(m_data) + m_pos, m_size - m_pos);
    // Everything is consumed, so every later read gives 0 and empty() holds.
    m_pos = m_size;
    return r;
}

}  // namespace Fuzz

// Every target logs quietly. Defined here, in the object every target links for its helpers, so
// that no target can forget it.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietLogs();
    return 0;
}
