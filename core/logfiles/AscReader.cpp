#include "core/logfiles/AscReader.h"

#include "core/logfiles/LogImport.h"
#include "core/logfiles/LogMessageName.h"
#include "core/logfiles/MessageListBuilder.h"
#include "core/logfiles/LogTime.h"
#include "core/logfiles/BatchPipeline.h"
#include "core/logfiles/TextLogLines.h"
#include "infrastructure/logging/LogManager.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <sys/stat.h>


namespace Core::LogFiles {

namespace {

using Core::Bus::FrameId;
using Core::Bus::Message;
using Core::Bus::Protocol;
using namespace TextLines;

// A number in the C library's manner: optional sign, for base 16 an optional "0x", at least one
// digit. Returns the characters consumed, 0 when none or when the value leaves 64 bits.
std::size_t readInteger(std::string_view text, int base, int64_t& value)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (base == 16 && i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')
        && digitValue(text[i + 2]) < 16)
        i += 2;
    const std::size_t digitsStart = i;
    uint64_t magnitude = 0;
    // Up to 15 digits fit 60 bits in any base up to 16: no overflow test per digit.
    const std::size_t safeEnd = std::min(text.size(), digitsStart + 15);
    while (i < safeEnd) {
        const int d = digitValue(text[i]);
        if (d >= base)
            break;
        magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        ++i;
    }
    while (i < text.size()) {
        const int d = digitValue(text[i]);
        if (d >= base)
            break;
        if (__builtin_mul_overflow(magnitude, static_cast<uint64_t>(base), &magnitude)
            || __builtin_add_overflow(magnitude, static_cast<uint64_t>(d), &magnitude)
            || magnitude > static_cast<uint64_t>(INT64_MAX))
            return 0;
        ++i;
    }
    if (i == digitsStart)
        return 0;
    value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return i;
}

bool integerAtStart(std::string_view text, int base, int64_t& value)
{
    return readInteger(text, base, value) > 0;
}

bool intAtStart(std::string_view text, int base, int& value)
{
    int64_t v = 0;
    if (!integerAtStart(text, base, v) || v > INT32_MAX || v < INT32_MIN)
        return false;
    value = static_cast<int>(v);
    return true;
}

// Non-negative number over the whole token that fits 32 bits.
bool wholeUnsigned(std::string_view text, int base, uint32_t& value)
{
    int64_t v = 0;
    if (text.empty() || text[0] == '-' || readInteger(text, base, v) != text.size() || v > 0xFFFFFFFFll)
        return false;
    value = static_cast<uint32_t>(v);
    return true;
}

// A data byte token. Two digits is the usual form and reads straight from the digit table; anything
// else takes the general path, so both give the same value for every token.
inline bool byteAtStart(std::string_view text, int base, int64_t& value)
{
    if (text.size() == 2) {
        const int high = digitValue(text[0]);
        const int low = digitValue(text[1]);
        if (high < base && low < base) {
            value = high * base + low;
            return true;
        }
    }
    return integerAtStart(text, base, value);
}

inline bool wholeByte(std::string_view text, int base, uint32_t& value)
{
    if (text.size() == 2) {
        const int high = digitValue(text[0]);
        const int low = digitValue(text[1]);
        if (high < base && low < base) {
            value = static_cast<uint32_t>(high * base + low);
            return true;
        }
    }
    return wholeUnsigned(text, base, value) && value <= 0xFF;
}

bool secondsAtStart(std::string_view text, double& seconds)
{
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), seconds);
    return result.ec == std::errc() && result.ptr != text.data();
}

// Seconds at the start of a token as whole microseconds, read exactly from the decimal digits
// (a double would turn 0.000003 into 2 us when truncated).
enum class TimeReading { None, TooLarge, Ok };
TimeReading microsAtStart(std::string_view text, int64_t& micros)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t whole = 0;
    bool fits = true;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        fits = fits && !__builtin_mul_overflow(whole, 10, &whole) && !__builtin_add_overflow(whole, text[i] - '0', &whole);
        ++i;
        ++digits;
    }
    int64_t fraction = 0;
    int fractionDigits = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            if (fractionDigits < 6) {
                fraction = fraction * 10 + (text[i] - '0');
                ++fractionDigits;
            }
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return TimeReading::None;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // Rare exponent form: read as a double, whatever the locale's decimal separator.
        double seconds = 0;
        if (!secondsAtStart(text, seconds))
            return TimeReading::None;
        if (!(seconds > -9e12 && seconds < 9e12))
            return TimeReading::TooLarge;
        micros = static_cast<int64_t>(seconds * 1e6);
        return TimeReading::Ok;
    }
    while (fractionDigits < 6) {
        fraction *= 10;
        ++fractionDigits;
    }
    int64_t value = 0;
    if (!fits || __builtin_mul_overflow(whole, int64_t(1000000), &value)
        || __builtin_add_overflow(value, fraction, &value))
        return TimeReading::TooLarge;
    micros = negative ? -value : value;
    return TimeReading::Ok;
}

// A line's time as a message timestamp: the time base in ticks plus the line's time in whole
// microseconds; false when the sum does not fit the message clock.
bool timestampFromMicros(int64_t baseTicks, int64_t micros, int64_t& timestamp)
{
    int64_t ticks = 0;
    return !__builtin_mul_overflow(micros, int64_t(10), &ticks) && !__builtin_add_overflow(baseTicks, ticks, &timestamp);
}

uint8_t channelFromOneBased(int c)
{
    return c >= 1 ? static_cast<uint8_t>((c - 1) & 0xFF) : 0;
}


// The identifier token: a trailing "x" or "X" marks a 29-bit identifier; without it an
// identifier above 0x7FF is taken as 29-bit too (files written before the marker).
bool readIdentifier(std::string_view token, int base, bool wholeToken, uint32_t& id, bool& extended)
{
    bool marked = false;
    if (!token.empty() && (token.back() == 'x' || token.back() == 'X')) {
        marked = true;
        token.remove_suffix(1);
    }
    int64_t value = 0;
    const std::size_t used = token.empty() || token[0] == '-' ? 0 : readInteger(token, base, value);
    if (used == 0 || (wholeToken && used != token.size()) || value > 0xFFFFFFFFll)
        return false;
    id = static_cast<uint32_t>(value);
    extended = marked || id > 0x7FF;
    return true;
}

// `readTime`: the record gets the time as written; an import reads the time itself, exactly.
bool parseCanFdTokens(const Tokens& tk, int base, AscCanFdRecord& out, bool readTime = true)
{
    if (tk.count < 9 || tk.t[1] != "CANFD")
        return false;
    AscCanFdRecord record;
    if (readTime && !secondsAtStart(tk.t[0], record.timeSeconds))
        return false;
    int c = 0;
    if (!intAtStart(tk.t[2], 10, c))
        return false;
    record.channel = channelFromOneBased(c);
    if (tk.t[3] != "Rx" && tk.t[3] != "Tx")
        return false;
    record.direction = tk.t[3] == "Tx" ? 1 : 0;
    if (!readIdentifier(tk.t[4], base, true, record.id, record.extended))
        return false;
    const std::string_view t5 = tk.t[5];
    const bool symbolicName = t5.empty() || !std::all_of(t5.begin(), t5.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    const std::size_t k = symbolicName ? 1 : 0;
    if (tk.count <= 8 + k)
        return false;
    record.bitRateSwitch = tk.t[5 + k] == "1";
    record.errorStateIndicator = tk.t[6 + k] == "1";
    int length = 0;
    if (!intAtStart(tk.t[8 + k], 10, length) || length > 64)
        return false;
    const std::size_t count = length > 0 ? static_cast<std::size_t>(length) : 0;
    record.data.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        uint32_t byte = 0;
        if (!tk.has(9 + k + i) || !wholeByte(tk.t[9 + k + i], base, byte))
            return false;
        record.data.push_back(static_cast<uint8_t>(byte));
    }
    const std::size_t flagsIndex = 9 + k + count + 2;
    if (tk.has(flagsIndex)) {
        int64_t flags = 0;
        const std::size_t used = readInteger(tk.t[flagsIndex], 16, flags);
        if (used == 0)
            return false;
        if (used == tk.t[flagsIndex].size()) {
            record.isFd = (flags & 0x1000) != 0;
            if (flags & 0x2000)
                record.bitRateSwitch = true;
            if (flags & 0x4000)
                record.errorStateIndicator = true;
        }
    }
    if (!record.isFd) {
        record.bitRateSwitch = false;
        record.errorStateIndicator = false;
        if (record.data.size() > 8)
            record.data.resize(8);
    }
    out = std::move(record);
    return true;
}

bool parseLinTokens(const Tokens& tk, int base, AscLinRecord& out, bool readTime = true)
{
    if (tk.count < 4 || tk.t[1].size() < 2 || tk.t[1][0] != 'L')
        return false;
    AscLinRecord record;
    if (readTime && !secondsAtStart(tk.t[0], record.timeSeconds))
        return false;
    const std::string_view channelText = tk.t[1].substr(1);
    if (channelText == "i") {
        record.channel = 0;
    } else {
        int c = 0;
        if (!intAtStart(channelText, 10, c))
            return false;
        // Unsigned arithmetic: the lowest int must wrap like every other value, not overflow.
        record.channel = static_cast<uint8_t>(static_cast<uint32_t>(c) - 1u);
    }
    uint32_t id = 0;
    if (!wholeUnsigned(tk.t[2], base, id) || id > 0x3F)
        return false;
    record.id = static_cast<uint8_t>(id);

    int dlc = 0;
    std::size_t dataStart = 0;
    bool hasData = false;
    const std::string_view t3 = tk.t[3];
    if (t3 == "Rx" || t3 == "Tx") {
        if (tk.count < 5 || !intAtStart(tk.t[4], 10, dlc))
            return false;
        record.direction = t3 == "Tx" ? 1 : 0;
        dataStart = 5;
        hasData = true;
    } else if (t3 == "CSErr" && tk.count >= 6) {
        record.linEvent = 2;
        record.direction = tk.t[4] == "Tx" ? 1 : 0;
        if (!intAtStart(tk.t[5], 10, dlc))
            return false;
        dataStart = 6;
        hasData = true;
    } else if (t3 == "TransmErr") {
        record.linEvent = 1;
    } else if (tk.count >= 5 && tk.t[4] == "RcvError:") {
        record.linEvent = 1;
        if (!intAtStart(t3, 10, dlc))
            return false;
        for (std::size_t p = 5; p + 2 < tk.count; ++p) {
            if (tk.t[p] == "HasDatabytes" && tk.t[p + 1] == "=") {
                if (tk.t[p + 2] == "1") {
                    dataStart = p + 3;
                    hasData = true;
                }
                break;
            }
        }
    } else {
        return false;
    }

    if (dlc > 0 && hasData) {
        const std::size_t limit = static_cast<std::size_t>(std::min(dlc, 8));
        for (std::size_t i = dataStart; i < tk.count && record.data.size() < limit; ++i) {
            uint32_t byte = 0;
            if (!wholeByte(tk.t[i], base, byte))
                break;
            record.data.push_back(static_cast<uint8_t>(byte));
        }
    }
    for (std::size_t j = hasData ? dataStart : 0; j + 2 < tk.count; ++j) {
        if (tk.t[j + 1] != "=")
            continue;
        if (tk.t[j] == "BR") {
            int64_t baud = 0;
            if (integerAtStart(tk.t[j + 2], 10, baud) && baud >= 0 && baud <= 0xFFFFFFFFll)
                record.linBaudRate = static_cast<uint32_t>(baud);
        } else if (tk.t[j] == "CSM") {
            record.linEnhancedChecksum = tk.t[j + 2] != "classic";
        }
    }
    out = std::move(record);
    return true;
}

// "HH:MM:SS" with one or two digits each and an optional fraction of a second. The fraction is a
// decimal fraction whatever its length: other writers drop trailing zeros ("00:00:00.5" is half
// a second, not 5 ms). Digits beyond the message clock's 100 ns are ignored.
bool parseTimeOfDay(std::string_view text, int& hour, int& minute, int& second, int64_t& fractionTicks)
{
    std::size_t i = 0;
    auto twoDigits = [&](int& value) {
        const std::size_t start = i;
        value = 0;
        while (i < text.size() && i - start < 2 && text[i] >= '0' && text[i] <= '9')
            value = value * 10 + (text[i++] - '0');
        return i > start;
    };
    if (!twoDigits(hour) || i >= text.size() || text[i++] != ':' || !twoDigits(minute) || i >= text.size()
        || text[i++] != ':' || !twoDigits(second))
        return false;
    fractionTicks = 0;
    if (i == text.size())
        return true;
    if (text[i++] != '.' || i == text.size())
        return false;
    int64_t scale = 1000000; // ticks of the first decimal
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        fractionTicks += (text[i] - '0') * scale;
        scale /= 10;
    }
    return true;
}

// Date text of a "date" or "Begin TriggerBlock" line from its first token after the keyword:
// weekday, month, day, time with optional milliseconds, optional am/pm, year. Local time.
bool parseDateTokens(const Tokens& tk, std::size_t first, int64_t& ticks)
{
    static const char* const kMonths[] = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (!tk.has(first + 4))
        return false;
    int month = -1;
    for (int m = 0; m < 12; ++m) {
        if (tk.t[first + 1] == kMonths[m])
            month = m;
    }
    int day = 0;
    if (month < 0 || !intAtStart(tk.t[first + 2], 10, day) || day < 1 || day > 31)
        return false;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int64_t fractionTicks = 0;
    if (!parseTimeOfDay(tk.t[first + 3], hour, minute, second, fractionTicks))
        return false;
    std::size_t yearIndex = first + 4;
    std::string_view marker = tk.t[yearIndex];
    if (marker.size() == 2 && (marker[1] == 'm' || marker[1] == 'M')
        && (marker[0] == 'a' || marker[0] == 'A' || marker[0] == 'p' || marker[0] == 'P')) {
        if (hour < 1 || hour > 12)
            return false;
        const bool pm = marker[0] == 'p' || marker[0] == 'P';
        hour = hour % 12 + (pm ? 12 : 0);
        ++yearIndex;
    }
    uint32_t year = 0;
    if (!tk.has(yearIndex) || !wholeUnsigned(tk.t[yearIndex], 10, year) || year < 1970 || year > 9999)
        return false;
    int64_t seconds = 0;
    if (!localTimeToSeconds(LocalTime {static_cast<int>(year), month + 1, day, hour, minute, second}, seconds))
        return false;
    ticks = seconds * 10000000 + fractionTicks;
    return true;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// One frame line as a worker read it, before it becomes a message on the caller's thread
// (which checks it and logs why a line is skipped, in file order).
struct AscFrame {
    // TimeOutOfRange: a line whose time does not fit the message clock, skipped with a log line.
    enum class Kind : uint8_t { Can, CanFd, Lin, Error, TimeOutOfRange };
    Kind kind = Kind::Can;
    uint8_t channel = 0;
    bool extended = false;
    bool remote = false;
    bool fd = false;
    bool brs = false;
    bool esi = false;
    bool enhancedChecksum = true;
    int32_t direction = 0;
    int32_t frameKind = 0;
    uint32_t id = 0;
    uint32_t linBaudRate = 0;
    std::size_t length = 0; // classic lines: the length the line states
    int64_t micros = 0;     // the line's time after the time base in force
    std::vector<uint8_t> data;
};

// What the header lines say about the lines after them.
struct AscLineState {
    int base = 16;
    bool relative = false;     // "timestamps relative": each time counts from the previous timed line
    int64_t previousMicros = 0; // the time of the last timed line
};

// The frames of one piece of the file.
struct AscChunk {
    TextChunk text;
    std::vector<AscFrame> frames;
    // A date line sets the time base of the frames from an index on.
    std::vector<std::pair<std::size_t, int64_t>> dates;
    // A line of a piece read in parallel changed the number base or the timestamp mode: the
    // piece has to be read again in order from its first line.
    bool stateChanged = false;
    bool hasTimedLine = false;
    int64_t lastMicros = 0; // the time of its last timed line

    void clear()
    {
        frames.clear();
        dates.clear();
        stateChanged = false;
        hasTimedLine = false;
        lastMicros = 0;
    }
};

// Reads lines into frames. In order ("exact") it knows the state at its first line and applies
// every change; on a piece read in parallel it assumes the state the header left, and a line
// that changes it stops the piece.
class AscLineParser {
public:
    AscLineParser(const AscLineState& state, bool exact) : m_state(state), m_exact(exact), m_tokens(std::make_unique<Tokens>())
    {
    }

    // False when the piece must stop (its state changed).
    bool read(std::string_view line, const char* readableEnd, AscChunk& chunk)
    {
        Tokens& tk = *m_tokens;
        tokenize(line, tk, readableEnd);
        if (tk.count == 0)
            return true;
        const std::string_view first = tk.t[0];
        if (first == "date") {
            int64_t ticks = 0;
            if (parseDateTokens(tk, 1, ticks))
                chunk.dates.emplace_back(chunk.frames.size(), ticks);
            return true;
        }
        if (first == "Begin") {
            int64_t ticks = 0;
            if (tk.has(1) && equalsIgnoreCase(tk.t[1], "TriggerBlock") && parseDateTokens(tk, 2, ticks))
                chunk.dates.emplace_back(chunk.frames.size(), ticks);
            return true;
        }
        if (first == "base") {
            AscLineState next = m_state;
            if (tk.has(1) && tk.t[1] == "dec")
                next.base = 10;
            else if (tk.has(1) && tk.t[1] == "hex")
                next.base = 16;
            if (tk.has(3) && tk.t[2] == "timestamps")
                next.relative = tk.t[3] == "relative";
            if (next.base == m_state.base && next.relative == m_state.relative)
                return true;
            if (!m_exact) {
                chunk.stateChanged = true;
                return false;
            }
            m_state = next;
            return true;
        }
        if (first == "internal" || first == "End" || first == "version")
            return true;
        int64_t micros = 0;
        const TimeReading reading = microsAtStart(first, micros);
        if (reading == TimeReading::None)
            return true;
        if (reading == TimeReading::TooLarge
            || (m_state.relative && __builtin_add_overflow(m_state.previousMicros, micros, &micros))) {
            chunk.frames.emplace_back().kind = AscFrame::Kind::TimeOutOfRange;
            return true;
        }
        // Relative times count from the previous event, whatever kind of line it was.
        m_state.previousMicros = micros;
        chunk.hasTimedLine = true;
        chunk.lastMicros = micros;
        if (tk.has(1))
            readFrame(tk, micros, chunk.frames);
        return true;
    }

    const AscLineState& state() const { return m_state; }

private:
    void readFrame(const Tokens& tk, int64_t micros, std::vector<AscFrame>& frames)
    {
        const int base = m_state.base;
        const std::string_view second = tk.t[1];
        if (second == "CANFD") {
            AscCanFdRecord record;
            if (!parseCanFdTokens(tk, base, record, false))
                return;
            AscFrame& frame = frames.emplace_back();
            frame.kind = AscFrame::Kind::CanFd;
            frame.micros = micros;
            frame.id = record.id;
            frame.extended = record.extended;
            frame.channel = record.channel;
            frame.direction = static_cast<int32_t>(record.direction);
            frame.fd = record.isFd;
            frame.brs = record.isFd && record.bitRateSwitch;
            frame.esi = record.isFd && record.errorStateIndicator;
            frame.data = std::move(record.data);
            return;
        }
        if (!second.empty() && second[0] == 'L') {
            AscLinRecord record;
            if (!parseLinTokens(tk, base, record, false))
                return;
            AscFrame& frame = frames.emplace_back();
            frame.kind = AscFrame::Kind::Lin;
            frame.micros = micros;
            frame.id = record.id;
            frame.channel = record.channel;
            frame.direction = static_cast<int32_t>(record.direction);
            frame.frameKind = record.linEvent;
            frame.linBaudRate = record.linBaudRate;
            frame.enhancedChecksum = record.linEnhancedChecksum;
            frame.data = std::move(record.data);
            return;
        }

        int c = 0;
        if (!intAtStart(second, 10, c) || !tk.has(2))
            return;
        const uint8_t channel = channelFromOneBased(c);
        if (tk.t[2] == "ErrorFrame") {
            AscFrame& frame = frames.emplace_back();
            frame.kind = AscFrame::Kind::Error;
            frame.micros = micros;
            frame.channel = channel;
            return;
        }
        if (!tk.has(4))
            return;
        const bool remote = tk.t[4] == "r";
        if (!remote && tk.t[4] != "d")
            return;
        int64_t dlc = 0;
        if (!remote && (!tk.has(5) || !integerAtStart(tk.t[5], base, dlc)))
            return;
        uint32_t remoteDlc = 0;
        if (remote)
            dlc = tk.has(5) && wholeUnsigned(tk.t[5], base, remoteDlc) ? remoteDlc : 0;
        uint32_t id = 0;
        bool extended = false;
        if (!readIdentifier(tk.t[2], base, false, id, extended))
            return;
        const std::size_t n = static_cast<std::size_t>(std::clamp<int64_t>(dlc, 0, 8));
        AscFrame& frame = frames.emplace_back();
        frame.kind = AscFrame::Kind::Can;
        frame.micros = micros;
        frame.id = id;
        frame.extended = extended;
        frame.channel = channel;
        frame.direction = tk.t[3] == "Tx" ? Message::kDirectionTx : Message::kDirectionRx;
        frame.remote = remote;
        frame.length = n;
        if (remote) {
            // A request carries its length but no bytes.
            frame.data.assign(n, 0);
            return;
        }
        frame.data.reserve(n);
        for (std::size_t i = 0; i < n && tk.has(6 + i); ++i) {
            int64_t byte = 0;
            if (!byteAtStart(tk.t[6 + i], base, byte))
                break;
            frame.data.push_back(static_cast<uint8_t>(byte & 0xFF));
        }
    }

    AscLineState m_state;
    const bool m_exact;
    std::unique_ptr<Tokens> m_tokens;
};

// Turns a frame line into a message at the end of the list; logs why a line is skipped.
void appendMessage(AscFrame& frame, int64_t baseTicks, MessageListBuilder& messages, LogManager& log)
{
    const char* what = "line";
    try {
        int64_t timestamp = 0;
        if (frame.kind == AscFrame::Kind::TimeOutOfRange || !timestampFromMicros(baseTicks, frame.micros, timestamp))
            throw std::out_of_range("time out of range");
        switch (frame.kind) {
        case AscFrame::Kind::CanFd: {
            what = "CANFD line";
            Message& message = messages.append(FrameId(frame.id, frame.extended), hexName(frame.id), Protocol::CAN,
                std::move(frame.data), timestamp);
            message.channel = frame.channel;
            message.direction = frame.direction;
            message.fd = frame.fd;
            message.brs = frame.brs;
            message.esi = frame.esi;
            return;
        }
        case AscFrame::Kind::Lin: {
            what = "LIN line";
            Message& message = messages.append(
                FrameId(frame.id, false), hexName(frame.id), Protocol::LIN, std::move(frame.data), timestamp);
            message.channel = frame.channel;
            message.direction = frame.direction;
            message.frameKind = frame.frameKind;
            message.linBaudRate = frame.linBaudRate;
            message.enhancedChecksum = frame.enhancedChecksum;
            return;
        }
        case AscFrame::Kind::Error: {
            Message& message = messages.append(
                FrameId(0, false), std::string_view("ErrorFrame"), Protocol::CAN, std::vector<uint8_t>(), timestamp);
            message.channel = frame.channel;
            message.frameKind = Message::kFrameCanError;
            return;
        }
        case AscFrame::Kind::TimeOutOfRange:
            return;
        case AscFrame::Kind::Can: {
            const FrameId frameId(frame.id, frame.extended);
            if (frame.data.size() != frame.length)
                throw std::invalid_argument("Data size does not match message data length");
            Message& message
                = messages.append(frameId, hexName(frame.id), Protocol::CAN, std::move(frame.data), timestamp);
            message.direction = frame.direction;
            message.channel = frame.channel;
            message.remote = frame.remote;
            return;
        }
        }
    } catch (const std::exception& e) {
        log.info(std::string("AscLogger::importFromFile: skip malformed ") + what + ": " + e.what());
    }
}

// The header of a file: the lines before its first timed line, read in order.
struct AscHeader {
    AscLineState state;
    int64_t baseTicks = 0;
    bool hasDate = false; // baseTicks is the header's date, not the moment of the import
    bool hasData = false;
    uint64_t dataStart = 0; // file offset of the first timed line
};

AscHeader readHeader(std::FILE* file, uint64_t fileSize)
{
    AscHeader header;
    header.baseTicks = Message::currentTimestamp() / 10 * 10;
    LineReader reader(::fileno(file), fileSize);
    Tokens tokens;
    AscChunk scratch;
    AscLineParser parser(header.state, true);
    std::string_view line;
    for (uint64_t lineStart = 0; reader.next(line); lineStart = reader.consumed()) {
        tokenize(line, tokens, reader.readableEnd());
        int64_t micros = 0;
        if (tokens.count > 0 && microsAtStart(tokens.t[0], micros) != TimeReading::None) {
            header.hasData = true;
            header.dataStart = lineStart;
            break;
        }
        parser.read(line, reader.readableEnd(), scratch);
    }
    header.state = parser.state();
    if (!scratch.dates.empty()) {
        header.baseTicks = scratch.dates.back().second;
        header.hasDate = true;
    }
    return header;
}

// Reads the frame lines from `header.dataStart` in pieces and hands them to `take` in file order:
// in parallel while the state the header left holds, in order from the first piece that
// changes it (and from the start when the times are relative).
template <typename Take>
void readFrameLines(int fd, uint64_t fileSize, const AscHeader& header, MessageListBuilder& builder, Take take)
{
    if (!header.hasData)
        return;
    constexpr uint64_t kChunkBytes = kImportPieceBytes;
    std::atomic<uint64_t> frames {0};
    std::atomic<uint64_t> bytes {0};
    const auto observe = [&](const AscChunk& chunk) {
        const uint64_t total = frames.fetch_add(chunk.frames.size()) + chunk.frames.size();
        const uint64_t read = bytes.fetch_add(kChunkBytes) + kChunkBytes;
        builder.observe(total, std::min(read, fileSize - header.dataStart));
    };
    const auto readPiece = [](const TextChunkReader& reader, std::size_t index, AscChunk& chunk, AscLineParser& parser) {
        const bool more = reader.read(index, chunk.text);
        // The shortest frame line: six one-character tokens (time, channel, identifier,
        // direction, "d", DLC 0).
        chunk.frames.reserve(chunk.text.recordLines(11));
        std::size_t pos = chunk.text.linesBegin;
        std::string_view line;
        while (chunk.text.nextLine(pos, line)) {
            if (!parser.read(line, chunk.text.readableEnd(), chunk))
                break;
        }
        return more;
    };

    AscLineState state = header.state;
    uint64_t inOrderFrom = header.dataStart;
    if (!state.relative) {
        const TextChunkReader reader(fd, fileSize, header.dataStart, kChunkBytes);
        BatchPipeline<AscChunk> pipeline(
            [&](std::size_t index, AscChunk& chunk) {
                AscLineParser parser(header.state, false);
                const bool more = readPiece(reader, index, chunk, parser);
                observe(chunk);
                return more;
            },
            kImportBatchesWaiting, importWorkers(fileSize, importWorkers()));
        AscChunk chunk;
        bool changed = false;
        while (pipeline.next(chunk)) {
            if (chunk.stateChanged) {
                changed = true;
                inOrderFrom = chunk.text.fileOffset;
                break;
            }
            if (chunk.hasTimedLine)
                state.previousMicros = chunk.lastMicros;
            take(chunk);
        }
        if (!changed)
            return;
    }
    const TextChunkReader reader(fd, fileSize, inOrderFrom, kChunkBytes);
    AscLineParser parser(state, true);
    BatchPipeline<AscChunk> pipeline(
        [&](std::size_t index, AscChunk& chunk) {
            const bool more = readPiece(reader, index, chunk, parser);
            observe(chunk);
            return more;
        },
        kImportBatchesWaiting, importWorkers(fileSize, 1));
    AscChunk chunk;
    while (pipeline.next(chunk))
        take(chunk);
}

// True when the file ends in a frame line cut off in the middle (no line break after it, and it
// gives no frame), with the line's offset. Other unfinished last lines (the block's end, a status
// or statistics line) are no loss.
bool endsInCutFrameLine(int fd, uint64_t fileSize, const AscHeader& header, uint64_t& lineStart)
{
    std::string padded;
    if (!header.hasData || !unfinishedLastLine(fd, fileSize, header.dataStart, padded, lineStart))
        return false;
    const std::string_view line(padded.data(), padded.size() - kPadding);
    const char* readableEnd = padded.data() + padded.size();
    Tokens tokens;
    tokenize(line, tokens, readableEnd);
    int64_t micros = 0;
    if (tokens.count < 2 || microsAtStart(tokens.t[0], micros) == TimeReading::None)
        return false;
    const std::string_view second = tokens.t[1];
    const bool classic = std::all_of(second.begin(), second.end(), [](char c) { return c >= '0' && c <= '9'; })
        && !(tokens.has(2) && (tokens.t[2] == "Statistic:" || tokens.t[2] == "J1939TP"));
    const bool frameLine = classic || second == "CANFD" || (second.size() >= 2 && second[0] == 'L');
    if (!frameLine)
        return false;
    AscChunk chunk;
    AscLineParser parser(header.state, true);
    parser.read(line, readableEnd, chunk);
    if (chunk.frames.empty())
        return true;
    const AscFrame& frame = chunk.frames.front();
    return frame.kind == AscFrame::Kind::Can && frame.data.size() != frame.length;
}

} // namespace

bool AscLogger::parseCanLine(const std::string& line, AscCanFdRecord& record)
{
    Tokens tokens;
    tokenize(line, tokens);
    return parseCanFdTokens(tokens, 16, record);
}

bool AscLogger::parseLinLine(const std::string& line, AscLinRecord& record)
{
    Tokens tokens;
    tokenize(line, tokens);
    return parseLinTokens(tokens, 16, record);
}

std::vector<Message> AscLogger::importFromFile(const std::string& path)
{
    return importLog(path).messages;
}

LogImport AscLogger::importLog(const std::string& path)
{
    LogImport result;
    LogManager& log = LogManager::getInstance();
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    // A folder opens but reads nothing: it is no file to import, not an empty log.
    struct stat st {};
    if (!file || ::fstat(::fileno(file.get()), &st) != 0 || S_ISDIR(st.st_mode)) {
        log.error("AscLogger::importFromFile: failed to open file " + path);
        result.refusal = LogImport::Refusal::CannotOpen;
        return result;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    const AscHeader header = readHeader(file.get(), size);
    result.opened = true;
    result.hasStartTime = header.hasDate;
    result.timeBase = header.baseTicks;
    MessageListBuilder builder(size);
    int64_t baseTicks = header.baseTicks;
    try {
        // Pieces of the file are parsed on worker threads while this one builds the messages.
        readFrameLines(::fileno(file.get()), size, header, builder, [&](AscChunk& chunk) {
            builder.makeRoom(chunk.frames.size());
            std::size_t date = 0;
            for (std::size_t i = 0; i < chunk.frames.size(); ++i) {
                for (; date < chunk.dates.size() && chunk.dates[date].first == i; ++date)
                    baseTicks = chunk.dates[date].second;
                appendMessage(chunk.frames[i], baseTicks, builder, log);
            }
            for (; date < chunk.dates.size(); ++date)
                baseTicks = chunk.dates[date].second;
        });
    } catch (const std::system_error& e) {
        log.error("AscLogger::importFromFile: " + std::string(e.what()) + ": " + path);
    }
    result.messages = builder.finish();
    log.info("AscLogger::importFromFile: parsed " + std::to_string(result.messages.size()) + " messages from " + path);
    uint64_t cutLine = 0;
    if (endsInCutFrameLine(::fileno(file.get()), size, header, cutLine)) {
        result.damagedAt = cutLine;
        log.warning("AscLogger::importFromFile: " + path + " ends in a frame line cut off at byte "
            + std::to_string(cutLine));
    }
    return result;
}

} // namespace Core::LogFiles
