#pragma once

#include <cstddef>
#include <cstdint>

// Text building for the crash report. Everything here runs inside a crashing process, often in
// a signal handler: no heap, no locks, no stdio, no locale; only caller-supplied fixed buffers.
namespace Infrastructure::Crash {

// Builds a zero-terminated text in a fixed buffer. Once an append does not fit, the text stays
// as it was before that append and overflowed() is true for good, so a caller writes either
// the whole text or nothing.
class FixedText {
public:
    FixedText(char* buffer, std::size_t capacity) noexcept;

    FixedText& append(const char* text) noexcept;
    FixedText& append(const char* text, std::size_t length) noexcept;
    // At least minDigits digits, zero-padded, no prefix.
    FixedText& appendHex(std::uint64_t value, int minDigits = 1, bool upperCase = false) noexcept;
    FixedText& appendDecimal(std::uint64_t value, int minDigits = 1) noexcept;

    const char* c_str() const noexcept { return m_buffer; }
    std::size_t size() const noexcept { return m_size; }
    bool overflowed() const noexcept { return m_overflowed; }

private:
    char* m_buffer;
    std::size_t m_capacity;
    std::size_t m_size = 0;
    bool m_overflowed = false;
};

struct UtcTime {
    unsigned year;
    unsigned month;
    unsigned day;
    unsigned hour;
    unsigned minute;
    unsigned second;
    unsigned millisecond;
};

// Calendar time of milliseconds since 1970-01-01 UTC (proleptic Gregorian, no time zone).
UtcTime utcFromUnixMilliseconds(std::int64_t milliseconds) noexcept;

// The 8-hexadecimal-digit code a crash report names a fatal signal by: the code of the matching
// Windows exception, so that reports from every platform read and group alike.
std::uint32_t exceptionCodeForSignal(int signal, int signalCode) noexcept;

// "SIGSEGV" and the like for the signals the handler catches; "signal" otherwise.
const char* signalName(int signal) noexcept;

// Copies at most maxBytes bytes of text into out (which holds maxBytes + 1) so that it can
// stand inside a JSON string: bytes below 0x20, double quotes and backslashes become "_", bytes
// that are not part of a well-formed UTF-8 character become "_", and a character cut by the
// limit is left out whole.
void copyJsonSafeText(const char* text, std::size_t length, char* out, std::size_t maxBytes) noexcept;

// The report's name of a module: the file name of path (after the last "/", without the
// " (deleted)" mark of a replaced file) with bytes below 0x20, double quotes and backslashes
// replaced by "_". False, leaving out untouched, when the name is empty, is not well-formed
// UTF-8 or needs more than outCapacity - 1 bytes.
bool moduleReportName(const char* path, std::size_t length, char* out, std::size_t outCapacity) noexcept;

struct CrashReportFields {
    const char* reportId;
    const char* appVersion;
    const char* exceptionCode;
    const char* faultModule;
    std::uint64_t faultOffset;
    UtcTime occurredAt;
};

// Largest report line, line feed included.
constexpr std::size_t kMaxReportLineBytes = 767;

// The report's single JSON line with a final line feed, written into out; its length, or 0
// when it does not fit (nothing is to be written then). The fields must already be JSON-safe.
std::size_t formatReportLine(const CrashReportFields& fields, char* out, std::size_t capacity) noexcept;

} // namespace Infrastructure::Crash
