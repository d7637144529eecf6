/*
 * Text helpers for the crash report, written for use inside a signal handler: nothing here
 * allocates, and every result goes into a caller's buffer or a small array on the stack. FixedText
 * builds a zero-terminated string in a fixed buffer, and once overflowed it stays overflowed. The
 * other functions supply its pieces: a UTC date from Unix milliseconds, an exception code and name
 * for a signal, and UTF-8 text made safe to put inside a JSON string. formatReportLine joins those
 * pieces into the one JSON line of the report.
 */
#include "infrastructure/crash/CrashReportText.h"

#include <csignal>
#include <cstring>

namespace Infrastructure::Crash {

FixedText::FixedText(char* buffer, std::size_t capacity) noexcept
    : m_buffer(buffer)
    , m_capacity(capacity)
{
    // With no capacity there is no room even for the terminator, so the buffer is never touched
    // and every append does nothing.
    if (m_capacity == 0)
        m_overflowed = true;
    else
        m_buffer[0] = '\0';
}

FixedText& FixedText::append(const char* text) noexcept
{
    return append(text, std::strlen(text));
}

FixedText& FixedText::append(const char* text, std::size_t length) noexcept
{
    if (m_overflowed)
        return *this;
    // The remaining room must hold the text plus its terminating zero: with capacity 8 and size 5,
    // at most 2 bytes fit. Text that does not fit is dropped whole, never cut short, and every
    // later append is skipped, so callers check overflowed() once at the end.
    if (length >= m_capacity - m_size) {
        m_overflowed = true;
        return *this;
    }
    std::memcpy(m_buffer + m_size, text, length);
    m_size += length;
    m_buffer[m_size] = '\0';
    return *this;
}

FixedText& FixedText::appendHex(std::uint64_t value, int minDigits, bool upperCase) noexcept
{
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    char text[16];
    int count = 0;
    // Digits are written from the right end of the array, and the do-while makes a value of 0 give
    // "0". For example, 0x2A with minDigits 4 gives "002a". Padding stops at the 16 digits a
    // 64-bit value can have.
    do {
        text[15 - count++] = digits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (count < minDigits && count < 16)
        text[15 - count++] = '0';
    return append(text + 16 - count, static_cast<std::size_t>(count));
}

FixedText& FixedText::appendDecimal(std::uint64_t value, int minDigits) noexcept
{
    char text[20];
    int count = 0;
    // Twenty places hold the longest 64-bit decimal value. The padding works the same way as in
    // appendHex.
    do {
        text[19 - count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count < minDigits && count < 20)
        text[19 - count++] = '0';
    return append(text + 20 - count, static_cast<std::size_t>(count));
}

UtcTime utcFromUnixMilliseconds(std::int64_t milliseconds) noexcept
{
    // Floor division, so that times before 1970 still give a millisecond of 0..999.
    std::int64_t seconds = milliseconds / 1000;
    std::int64_t millisecond = milliseconds % 1000;
    // For example, -1 ms gives second 0 and millisecond -1 here, which becomes -1 s and 999. The
    // day step below then gives 23:59:59.999 on day -1.
    if (millisecond < 0) {
        millisecond += 1000;
        --seconds;
    }
    std::int64_t days = seconds / 86400;
    std::int64_t secondOfDay = seconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    // Days to civil date in 400-year eras of 146097 days, counted from 0000-03-01 so that the
    // leap day falls at the end of a year.
    days += 719468;
    // The era is found by floor division, so days before the era's start fall into the era before
    // it rather than into era 0.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months are counted from March, so January and February are indexes 10 and 11. They belong to
    // the next calendar year, which is why one is added to the year below.
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    UtcTime time{};
    time.year = static_cast<unsigned>(year);
    time.month = static_cast<unsigned>(month);
    time.day = static_cast<unsigned>(day);
    time.hour = static_cast<unsigned>(secondOfDay / 3600);
    time.minute = static_cast<unsigned>(secondOfDay / 60 % 60);
    time.second = static_cast<unsigned>(secondOfDay % 60);
    time.millisecond = static_cast<unsigned>(millisecond);
    return time;
}

std::uint32_t exceptionCodeForSignal(int signal, int signalCode) noexcept
{
    // Any signal not listed below also gets this code.
    constexpr std::uint32_t kAccessViolation = 0xC0000005;
    switch (signal) {
    case SIGSEGV:
        return kAccessViolation;
    case SIGBUS:
        // Misaligned access, else a mapped page that cannot be read (a file cut short under
        // its mapping), which Windows reports as an in-page error.
        return signalCode == BUS_ADRALN ? 0x80000002 : 0xC0000006;
    case SIGILL:
        // ILL_PRVOPC and ILL_PRVREG give one code, and every other SIGILL cause gives the other.
        return signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
    case SIGFPE:
        switch (signalCode) {
        case FPE_INTDIV: return 0xC0000094;
        case FPE_INTOVF: return 0xC0000095;
        case FPE_FLTDIV: return 0xC000008E;
        case FPE_FLTOVF: return 0xC0000091;
        case FPE_FLTUND: return 0xC0000093;
        case FPE_FLTRES: return 0xC000008F;
        case FPE_FLTSUB: return 0xC000008C;
        // This covers FPE_FLTINV and any signal code not named above.
        default: return 0xC0000090;
        }
    default:
        return kAccessViolation;
    }
}

const char* signalName(int signal) noexcept
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    // Any other signal is named by the generic word "signal" in the dump header.
    default: return "signal";
    }
}

namespace {

// Length of the well-formed UTF-8 character at text (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF); 0 when the bytes there are not one.
std::size_t utf8CharacterLength(const unsigned char* text, std::size_t available) noexcept
{
    const unsigned char lead = text[0];
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // The bounds on the second byte reject overlong forms (after E0 and F0), surrogates (after ED)
    // and values above U+10FFFF (after F4). Lead bytes C0, C1 and F5 to FF are never valid.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // The check against available catches a sequence that is cut off at the end of the input.
    if (length > available || text[1] < low || text[1] > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (text[i] < 0x80 || text[i] > 0xBF)
            return 0;
    }
    return length;
}

char jsonSafeAscii(unsigned char byte) noexcept
{
    return byte < 0x20 || byte == '"' || byte == '\\' ? '_' : static_cast<char>(byte);
}

} // namespace

void copyJsonSafeText(const char* text, std::size_t length, char* out, std::size_t maxBytes) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t in = 0;
    std::size_t written = 0;
    while (in < length && written < maxBytes) {
        const std::size_t characterLength = utf8CharacterLength(bytes + in, length - in);
        // A byte that starts no valid character becomes '_', and the copy goes on with the next
        // byte. For example, "a\"é" with maxBytes 3 gives "a_": the two-byte é no longer fits.
        if (characterLength <= 1) {
            out[written++] = characterLength == 1 ? jsonSafeAscii(bytes[in]) : '_';
            ++in;
            continue;
        }
        // A multi-byte character that does not fit ends the copy, so the output never holds part
        // of one. The terminator goes at out[maxBytes], which is why callers pass one byte less
        // than their buffer.
        if (written + characterLength > maxBytes)
            break;
        std::memcpy(out + written, text + in, characterLength);
        written += characterLength;
        in += characterLength;
    }
    out[written] = '\0';
}

bool moduleReportName(const char* path, std::size_t length, char* out, std::size_t outCapacity) noexcept
{
    static constexpr char kDeleted[] = " (deleted)";
    constexpr std::size_t kDeletedLength = sizeof(kDeleted) - 1;
    // The maps file marks a replaced file with this suffix, so it is removed before the base name
    // is taken.
    if (length >= kDeletedLength && std::memcmp(path + length - kDeletedLength, kDeleted, kDeletedLength) == 0)
        length -= kDeletedLength;
    std::size_t start = length;
    while (start > 0 && path[start - 1] != '/')
        --start;
    const std::size_t nameLength = length - start;
    // The result is false for a path ending in '/' and for a name that will not fit with its
    // terminator.
    if (nameLength == 0 || outCapacity == 0 || nameLength > outCapacity - 1)
        return false;
    const auto* name = reinterpret_cast<const unsigned char*>(path + start);
    // The whole name is checked before anything is written, so an invalid byte leaves out
    // untouched.
    for (std::size_t i = 0; i < nameLength;) {
        const std::size_t characterLength = utf8CharacterLength(name + i, nameLength - i);
        if (characterLength == 0)
            return false;
        i += characterLength;
    }
    // ASCII control characters, quotes and backslashes become '_', while the bytes of multi-byte
    // characters are copied as they are.
    for (std::size_t i = 0; i < nameLength; ++i)
        out[i] = name[i] < 0x80 ? jsonSafeAscii(name[i]) : static_cast<char>(name[i]);
    out[nameLength] = '\0';
    return true;
}

std::size_t formatReportLine(const CrashReportFields& fields, char* out, std::size_t capacity) noexcept
{
    // Even a larger buffer is filled with no more than kMaxReportLineBytes characters.
    const std::size_t limit = capacity < kMaxReportLineBytes + 1 ? capacity : kMaxReportLineBytes + 1;
    FixedText line(out, limit);
    const UtcTime& t = fields.occurredAt;
    line.append("{\"reportId\":\"").append(fields.reportId)
        .append("\",\"appVersion\":\"").append(fields.appVersion)
        .append("\",\"exceptionCode\":\"").append(fields.exceptionCode)
        .append("\",\"faultModule\":\"").append(fields.faultModule)
        .append("\",\"faultOffset\":\"0x").appendHex(fields.faultOffset)
        .append("\",\"occurredAt\":\"").appendDecimal(t.year, 4).append("-").appendDecimal(t.month, 2)
        .append("-").appendDecimal(t.day, 2).append("T").appendDecimal(t.hour, 2).append(":")
        .appendDecimal(t.minute, 2).append(":").appendDecimal(t.second, 2).append(".")
        .appendDecimal(t.millisecond, 3).append("Z\"}\n");
    // On overflow no partial JSON is returned: the result is 0, and writeJsonReport then writes no
    // report at all.
    if (line.overflowed()) {
        if (capacity > 0)
            out[0] = '\0';
        return 0;
    }
    return line.size();
}

} // namespace Infrastructure::Crash
