#include "core/databases/DbcParser.h"

#include "core/logfiles/ReadingThreadHeap.h"
#include "infrastructure/logging/LogManager.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Core::Services {

namespace {

constexpr uint32_t kIdMask = 0x1FFFFFFFu;
constexpr size_t npos = std::string_view::npos;

// The "BO_" number of the message that holds the signals of no message (Vector's
// VECTOR__INDEPENDENT_SIG_MSG): bit 30 set, no identifier bits, with or without the extended flag.
inline bool isPlaceholderNumber(uint32_t number) { return (number & 0x7FFFFFFFu) == 0x40000000u; }

// How the statements that name a message by its "BO_" number find it: by the 29-bit identifier
// (whether or not they repeat the extended flag); the placeholder by a key of its own, so that it
// and a real message with identifier 0 never meet.
inline uint32_t messageKey(uint32_t number) { return isPlaceholderNumber(number) ? 0x40000000u : (number & kIdMask); }

// An identifier written in hexadecimal in a log line.
struct Hex {
    uint32_t value;
    bool upper;
};

// One piece of a log line. Numbers are written into the piece itself, so a line that the log
// would drop costs no allocation at all.
class Piece {
public:
    Piece(std::string_view text) : m_view(text) {}
    Piece(const std::string& text) : m_view(text) {}
    Piece(const char* text) : m_view(text) {}
    template <typename Number, std::enable_if_t<std::is_integral_v<Number> && !std::is_same_v<Number, bool> &&
                                                    !std::is_same_v<Number, char>,
                                                int> = 0>
    Piece(Number number) {
        const auto written = std::to_chars(m_buffer, m_buffer + sizeof m_buffer, number);
        m_view = std::string_view(m_buffer, static_cast<size_t>(written.ptr - m_buffer));
    }
    Piece(Hex hex) {
        const int length = std::snprintf(m_buffer, sizeof m_buffer, hex.upper ? "%X" : "%x", hex.value);
        m_view = std::string_view(m_buffer, length > 0 ? static_cast<size_t>(length) : 0);
    }
    // The view may point into the piece's own buffer.
    Piece(const Piece&) = delete;
    Piece& operator=(const Piece&) = delete;

    std::string_view view() const { return m_view; }

private:
    char m_buffer[24];
    std::string_view m_view;
};

// Log lines are built in one allocation, and only when the log would keep them: a large file
// has a debug line per message and signal.
template <typename... Parts>
std::string logLine(const Parts&... parts) {
    const Piece pieces[] = {Piece("DbcParser: "), Piece(parts)...};
    size_t size = 0;
    for (const Piece& p : pieces) size += p.view().size();
    std::string text;
    text.reserve(size);
    for (const Piece& p : pieces) text.append(p.view());
    return text;
}
template <typename... Parts>
void logAt(Infrastructure::Logging::LogLevel level, const Parts&... parts) {
    LogManager& log = LogManager::getInstance();
    if (log.isEnabled(level)) log.log(level, logLine(parts...));
}
template <typename... Parts> void logDebug(const Parts&... parts) { logAt(Infrastructure::Logging::LogLevel::Debug, parts...); }
template <typename... Parts> void logInfo(const Parts&... parts) { logAt(Infrastructure::Logging::LogLevel::Info, parts...); }
template <typename... Parts> void logWarning(const Parts&... parts) { logAt(Infrastructure::Logging::LogLevel::Warning, parts...); }
template <typename... Parts> void logError(const Parts&... parts) { logAt(Infrastructure::Logging::LogLevel::Error, parts...); }

// A warning about the file's content: logged as ever, and counted in the database's report,
// which keeps the first ones' texts. No text is built that neither the log nor the report keeps.
template <typename... Parts>
void reportWarning(ParseWarnings& report, int32_t line, const Parts&... parts) {
    LogManager& log = LogManager::getInstance();
    const bool logged = log.isEnabled(Infrastructure::Logging::LogLevel::Warning);
    if (!logged && !report.keepsNext()) {
        ++report.count;
        return;
    }
    std::string text = logLine(parts...);
    if (logged) log.log(Infrastructure::Logging::LogLevel::Warning, text);
    report.add(line, text.substr(std::string_view("DbcParser: ").size()));
}

std::string str(std::string_view v) { return std::string(v); }

// ---- text encoding -------------------------------------------------------------------------

bool isValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        // Most DBC text is plain ASCII: 64 or 32 bytes at a time while no high bit is set.
#if defined(__SSE2__)
        if (end - p >= 64) {
            const auto* v = reinterpret_cast<const __m128i*>(p);
            const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                                             _mm_or_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
            if (_mm_movemask_epi8(any) == 0) {
                p += 64;
                continue;
            }
        }
#endif
        if (end - p >= 32) {
            uint64_t words[4];
            std::memcpy(words, p, sizeof words);
            if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ull) == 0) {
                p += 32;
                continue;
            }
        }
        const unsigned char c = *p;
        if (c < 0x80) { ++p; continue; }
        size_t len;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1Fu; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0Fu; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07u; }
        else return false;
        if (static_cast<size_t>(end - p) < len) return false;
        for (size_t i = 1; i < len; ++i) {
            if ((p[i] & 0xC0u) != 0x80u) return false;
            cp = (cp << 6) | (p[i] & 0x3Fu);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        p += len;
    }
    return true;
}

// Windows-1252 0x80..0x9F; the five unassigned bytes keep their C1 code points, as Windows does.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void appendCp1252AsUtf8(std::string_view s, std::string& out) {
    out.clear();
    out.reserve(s.size() + s.size() / 2);
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        uint32_t cp = c;
        if (c >= 0x80 && c <= 0x9F) cp = kCp1252High[c - 0x80];
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
}

bool hasHighByte(std::string_view s) {
    const char* p = s.data();
    const char* end = p + s.size();
    for (; end - p >= 8; p += 8) {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (word & 0x8080808080808080ull) return true;
    }
    for (; p < end; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80) return true;
    }
    return false;
}

// Character classes by table: the scanners ask for them on nearly every byte of the file.
enum : uint8_t { kWs = 1, kDigit = 2, kWord = 4, kTrimmed = 8, kNumberText = 16 };
struct CharClasses {
    uint8_t of[256] = {};
    constexpr CharClasses() {
        // Blank, or one of \t \n \v \f \r.
        for (int c : {' ', '\t', '\n', '\v', '\f', '\r'}) of[c] = kWs;
        // What a line is trimmed of: not the vertical tab or form feed.
        for (int c : {' ', '\t', '\n', '\r'}) of[c] |= kTrimmed;
        for (int c = '0'; c <= '9'; ++c) of[c] = kDigit | kWord;
        for (int c = 'a'; c <= 'z'; ++c) of[c] = kWord;
        for (int c = 'A'; c <= 'Z'; ++c) of[c] = kWord;
        of[static_cast<int>('_')] = kWord;
        // What a start value's number is written with.
        for (int c : {'-', '+', '.', 'e', 'E', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}) of[c] |= kNumberText;
    }
};
constexpr CharClasses kClasses;
inline bool isWs(char c) { return kClasses.of[static_cast<unsigned char>(c)] & kWs; }
inline bool isDigit(char c) { return kClasses.of[static_cast<unsigned char>(c)] & kDigit; }
inline bool isWord(char c) { return kClasses.of[static_cast<unsigned char>(c)] & kWord; }
// The prefix is a literal, so the comparison has a constant length and needs no library call.
template <size_t N>
bool startsWith(std::string_view s, const char (&prefix)[N]) {
    return s.size() >= N - 1 && std::memcmp(s.data(), prefix, N - 1) == 0;
}

// The scanners' steps are a few instructions each; a call would cost more than the step.
#if defined(__GNUC__)
#define DBC_INLINE inline __attribute__((always_inline))
#define DBC_INLINE_LAMBDA __attribute__((always_inline))
#else
#define DBC_INLINE inline
#define DBC_INLINE_LAMBDA
#endif

// ---- number conversions (the texts are those of the standard string conversions) ----------

uint32_t toU32InFull(std::string_view digits) {
    uint64_t value = 0;
    size_t i = 0;
    for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(digits[i] - '0');
        if (value > 0xFFFFFFFFull) throw std::out_of_range("stoul argument out of range");
    }
    if (i == 0) throw std::invalid_argument("invalid stoul argument");
    return static_cast<uint32_t>(value);
}

// Ten digits fit 64 bits; whether they fit 32 is one comparison. Extended identifiers have ten.
inline uint32_t toU32(std::string_view digits) {
    if (digits.empty() || digits.size() > 10) return toU32InFull(digits);
    uint64_t value = 0;
    for (char c : digits) {
        if (!isDigit(c)) return toU32InFull(digits);
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFull) return toU32InFull(digits);
    return static_cast<uint32_t>(value);
}

// Identifiers named by a statement: read with their digits, converted again only when too long.
inline uint32_t toU32(const DbcParser::Digits& digits) {
    if (digits.text.size() - 1 < 10 && digits.value <= 0xFFFFFFFFull) return static_cast<uint32_t>(digits.value);
    return toU32(digits.text);
}

int32_t toI32(std::string_view digits) {
    int64_t value = 0;
    size_t i = 0;
    for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i) {
        value = value * 10 + (digits[i] - '0');
        if (value > 2147483647) throw std::out_of_range("stoi argument out of range");
    }
    if (i == 0) throw std::invalid_argument("invalid stoi argument");
    return static_cast<int32_t>(value);
}

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The value of a decimal digit, ten or more for any other byte: in the number loop below, an
// unsigned difference costs less than a table look-up.
DBC_INLINE unsigned digitValue(char c) { return static_cast<unsigned char>(c - '0'); }

// Plain decimals ("-40", "0.125", "1000") of at most 15 digits, the common case. Exact: the
// digits as an integer and the power of ten are both doubles, and one division rounds correctly,
// as the full conversion does. Where the number ends, or null for anything else (exponent,
// hexadecimal, more digits).
DBC_INLINE const char* plainDecimal(const char* first, const char* last, double& value) {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    constexpr long kMaxDigits = 15;
    uint64_t mantissa = 0;  // may wrap for too many digits, which are refused below
    const char* p = first;
    while (p < last && digitValue(*p) < 10) mantissa = mantissa * 10 + digitValue(*p++);
    const long integerDigits = p - first;
    if (integerDigits == 0) return nullptr;
    long fractionDigits = 0;
    if (p < last && *p == '.') {
        const char* const fraction = ++p;
        while (p < last && digitValue(*p) < 10) mantissa = mantissa * 10 + digitValue(*p++);
        fractionDigits = p - fraction;
    }
    if (integerDigits + fractionDigits > kMaxDigits) return nullptr;
    if (p < last && (isWord(*p) || *p == '.')) return nullptr;
    value = fractionDigits == 0 ? static_cast<double>(mantissa)
                                : static_cast<double>(mantissa) / kPowersOfTen[fractionDigits];
    return p;
}

inline bool simpleDecimal(const char* first, const char* last, double& value) {
    return plainDecimal(first, last, value) != nullptr;
}

// The leading number of the text, locale-independent (a user locale with a decimal comma must
// not change what a DBC file means). Leading blanks are skipped; what follows the number is ignored.
double toDoubleInFull(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isWs(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    if (first == last || *first == '+' || *first == '-') throw std::invalid_argument("invalid stod argument");
    double value = 0.0;
    if (simpleDecimal(first, last, value)) return negative ? -value : value;
    std::from_chars_result r;
    if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X') &&
        (isHexDigit(first[2]) || (first[2] == '.' && last - first > 3 && isHexDigit(first[3])))) {
        r = std::from_chars(first + 2, last, value, std::chars_format::hex);
    } else {
        r = std::from_chars(first, last, value);
    }
    if (r.ec == std::errc::invalid_argument) throw std::invalid_argument("invalid stod argument");
    if (r.ec == std::errc::result_out_of_range) throw std::out_of_range("stod argument out of range");
    return negative ? -value : value;
}

// The same, with the common plain decimal (no blank or plus sign before it) read in line.
inline bool toPlainDouble(std::string_view text, double& value) {
    const char* p = text.data();
    const char* const last = p + text.size();
    const bool negative = p < last && *p == '-';
    if (!simpleDecimal(p + negative, last, value)) return false;
    if (negative) value = -value;
    return true;
}

inline double toDouble(std::string_view text) {
    double value;
    if (toPlainDouble(text, value)) return value;
    return toDoubleInFull(text);
}

// ---- pattern scanners ----------------------------------------------------------------------
// Each scanner matches one statement pattern the way a regular-expression search would: it
// tries every occurrence of the keyword, and where the pattern could split a run of text in
// several ways it tries the splits in the order a backtracking engine prefers.

// The first blank at or after `p`, or `end`. Names and other runs without blanks are most of a
// file, so they are crossed eight bytes at a time: only a byte below 0x21 can be a blank.
const char* findBlank(const char* p, const char* end) {
#if defined(__SSE2__)
    // Sixteen bytes at a time: the bytes up to 0x20, each confirmed as a blank.
    const __m128i space = _mm_set1_epi8(' ');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        unsigned low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, space), space)));
        for (; low != 0; low &= low - 1) {
            const char* const at = p + __builtin_ctz(low);
            if (isWs(*at)) return at;
        }
        p += 16;
    }
#endif
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    while (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        // A high bit for each byte below 0x21; exact for the lowest such byte, the one wanted.
        const uint64_t low = (word - 0x2121212121212121ull) & ~word & 0x8080808080808080ull;
        if (low == 0) {
            p += 8;
            continue;
        }
        p += __builtin_ctzll(low) >> 3;
        if (isWs(*p)) return p;
        ++p;  // a control character, not a blank
    }
#endif
    while (p < end && !isWs(*p)) ++p;
    return p;
}

// The first `c` at or after `p`, or null. The stretches searched are short (a unit, a value's
// text): sixteen or eight bytes at a time in line cost less than a library call.
DBC_INLINE const char* findChar(const char* p, const char* end, char c) {
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(c);
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int found = _mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted));
        if (found != 0) return p + __builtin_ctz(static_cast<unsigned>(found));
        p += 16;
    }
#endif
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    while (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        const uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
        // A high bit for each byte that is zero in x; exact for the lowest such byte, the one wanted.
        const uint64_t zero = (x - kOnes) & ~x & 0x8080808080808080ull;
        if (zero != 0) return p + (__builtin_ctzll(zero) >> 3);
        p += 8;
    }
#endif
    for (; p < end; ++p) {
        if (*p == c) return p;
    }
    return nullptr;
}

// Whether a three-byte keyword occurs in `s` at or after `from`.
bool containsKeyword(std::string_view s, size_t from, const char (&keyword)[4]) {
    const char* p = s.data() + std::min(from, s.size());
    const char* const end = s.data() + s.size();
#if defined(__SSE2__)
    if (end - p >= 18) {
        const __m128i first = _mm_set1_epi8(keyword[0]);
        const __m128i third = _mm_set1_epi8(keyword[2]);
        // Sixteen starting positions at a time, where the first and the third byte agree; the
        // middle one is looked at for those only. The last block overlaps the one before it.
        const auto block = [&](const char* at) DBC_INLINE_LAMBDA {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2));
            unsigned both = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(c, third))));
            for (; both != 0; both &= both - 1) {
                if (at[__builtin_ctz(both) + 1] == keyword[1]) return true;
            }
            return false;
        };
        for (; end - p > 18; p += 16) {
            if (block(p)) return true;
        }
        return block(end - 18);
    }
#endif
    for (; end - p >= 3; ++p) {
        if (p[0] == keyword[0] && p[1] == keyword[1] && p[2] == keyword[2]) return true;
    }
    return false;
}

// The first double quote at or after `p`, or null.
DBC_INLINE const char* findQuote(const char* p, const char* end) { return findChar(p, end, '"'); }

// A text that fits the string's room is appended to it, emptied: assigning goes through the
// library's general replace routine, and building a short text to move in copies it twice. A
// longer one is built at its size and its buffer moved in.
DBC_INLINE void setText(std::string& target, std::string_view text) {
    if (text.size() <= target.capacity()) {
        target.clear();
        target.append(text.data(), text.size());
    } else {
        target = std::string(text);
    }
}

// A part of `s` known to lie within it.
DBC_INLINE std::string_view slice(std::string_view s, size_t pos, size_t length) {
    return std::string_view(s.data() + pos, length);
}

// A position in a text; it never passes the end.
struct Cursor {
    std::string_view s;
    size_t pos;

    DBC_INLINE bool atEnd() const { return pos >= s.size(); }
    DBC_INLINE char peek() const { return pos < s.size() ? s[pos] : '\0'; }
    // The loops run on local copies of the position and the end: the compiler cannot keep the
    // members in registers across the stores to the caller's results.
    DBC_INLINE void skipWs() {
        const char* p = s.data() + pos;
        const char* const end = s.data() + s.size();
        while (p < end && isWs(*p)) ++p;
        pos = static_cast<size_t>(p - s.data());
    }
    DBC_INLINE bool ws1() {  // \s+
        if (pos >= s.size() || !isWs(s[pos])) return false;
        ++pos;
        skipWs();
        return true;
    }
    DBC_INLINE bool lit(char c) {
        if (pos < s.size() && s[pos] == c) { ++pos; return true; }
        return false;
    }
    template <size_t N>
    DBC_INLINE bool lit(const char (&text)[N]) {
        if (s.size() - pos < N - 1 || std::memcmp(s.data() + pos, text, N - 1) != 0) return false;
        pos += N - 1;
        return true;
    }
    DBC_INLINE bool digits(std::string_view& out) {  // \d+
        DbcParser::Digits run;
        const bool any = digits(run);
        out = run.text;
        return any;
    }
    DBC_INLINE bool digits(DbcParser::Digits& out) {  // \d+, with its value (wrapping when too long)
        const char* const first = s.data() + pos;
        const char* const end = s.data() + s.size();
        const char* p = first;
        uint64_t value = 0;
        for (unsigned digit; p < end && (digit = static_cast<unsigned char>(*p - '0')) < 10; ++p) value = value * 10 + digit;
        out.text = std::string_view(first, static_cast<size_t>(p - first));
        out.value = value;
        pos += out.text.size();
        return p > first;
    }
    DBC_INLINE bool nonSpace(std::string_view& out) {  // \S+ taking the whole run
        const size_t start = pos;
        pos = static_cast<size_t>(findBlank(s.data() + pos, s.data() + s.size()) - s.data());
        out = slice(s, start, pos - start);
        return pos > start;
    }
    // `.*`: up to the first line terminator. The text is one line, split at its line feed, so
    // only a carriage return can end it early, and only in a line that may hold one.
    DBC_INLINE std::string_view restOfLine(bool mayHoldCr) {
        const size_t start = std::min(pos, s.size());
        const char* first = s.data() + start;
        size_t length = s.size() - start;
        const void* cr = mayHoldCr ? std::memchr(first, '\r', length) : nullptr;
        if (cr) length = static_cast<size_t>(static_cast<const char*>(cr) - first);
        pos = start + length;
        return slice(s, start, length);
    }
};

template <size_t N, typename TryAt>
bool searchKeyword(std::string_view line, const char (&literal)[N], TryAt tryAt) {
    const std::string_view keyword(literal, N - 1);
    // Lines are trimmed, so the keyword nearly always opens the line: no search for that one.
    const bool atStart = line.size() >= N - 1 && std::memcmp(line.data(), literal, N - 1) == 0;
    for (size_t at = atStart ? 0 : line.find(keyword); at != npos; at = line.find(keyword, at + 1)) {
        if (tryAt(Cursor{line, at + keyword.size()})) return true;
    }
    return false;
}

// `(\S+)\s*:` followed by `tail`: the name may end at the end of its run (then blanks and a
// colon follow) or, shorter, right before a colon inside the run; the longest that lets the
// tail match wins.
template <typename Tail>
bool nameThenColon(Cursor c, std::string_view& name, Tail tail) {
    const size_t start = c.pos;
    std::string_view run;
    if (!c.nonSpace(run)) return false;
    const size_t runEnd = c.pos;
    for (size_t end = runEnd; end > start; --end) {
        Cursor k{c.s, end};
        if (end == runEnd) k.skipWs();
        else if (c.s[end] != ':') continue;
        if (!k.lit(':')) continue;
        name = c.s.substr(start, end - start);
        if (tail(k)) return true;
    }
    return false;
}

// message: BO_\s+(\d+)\s+(\S+)\s*:\s*(\d+)\s+(\S+)
struct MessageMatch {
    DbcParser::Digits number, size;
    std::string_view name, transmitter;
};
bool matchMessage(std::string_view line, MessageMatch& m) {
    return searchKeyword(line, "BO_", [&](Cursor c) {
        if (!c.ws1() || !c.digits(m.number) || !c.ws1()) return false;
        return nameThenColon(c, m.name, [&](Cursor k) {
            k.skipWs();
            return k.digits(m.size) && k.ws1() && k.nonSpace(m.transmitter);
        });
    });
}

// signal: SG_\s+NAME(?:\s+MARK\s*)?:\s*(\d+)\|(\d+)@([01])([+-])\s*\(\s*([^,]+)\s*,\s*([^)]+)\s*\)
//         \s*\[\s*([^|]+)\s*\|\s*([^\]]+)\s*\]\s*"([^"]*)"\s*(.*)
// NAME is the run of non-blanks after the keyword followed by blanks; when nothing can follow that
// run, the longest part of it before a colon inside it ("SG_ Speed: ..."). MARK is M, m<digits>
// or the combined m<digits>M of a multiplexed multiplexor, with or without a blank before the
// colon ("SG_ Mode m0: ...").
struct SignalMatch {
    std::string_view name, mux, start, length, factor, offset, minimum, maximum, unit, receivers;
    char order = '1', sign = '+';
};

// The next occurrence of a character at or after a position. The last answer holds for every
// position between the one asked and the one found, and a question a little before it needs a
// look at the gap only: however many tries of a pattern search ask, mostly in rising order of
// position, the line is crossed about once.
class NextChar {
public:
    explicit NextChar(char c) : m_c(c) {}
    DBC_INLINE size_t at(std::string_view s, size_t pos) {
        if (m_from != npos) {
            if (pos < m_from) {
                const size_t inGap = scan(s, pos, m_from);
                if (inGap != npos) m_found = inGap;
                m_from = pos;
                return m_found;
            }
            if (m_found == npos || pos <= m_found) return m_found;
        }
        m_from = pos;
        m_found = scan(s, pos, s.size());
        return m_found;
    }

private:
    // The stops of a signal line lie a few bytes apart: a plain loop beats a library call.
    DBC_INLINE size_t scan(std::string_view s, size_t from, size_t to) const {
        for (size_t i = from; i < to; ++i) {
            if (s[i] == m_c) return i;
        }
        return npos;
    }

    size_t m_from = npos;   // where the last question was asked; npos before the first
    size_t m_found = npos;  // the answer to it
    char m_c;
};

// What the tries of a signal line share. From the factor's comma on, a try goes on the same way
// whatever came before: each of the closing characters it looks for is the first one after the
// last, so every try that reaches the same comma, parenthesis, bar or bracket ends as the first
// one that reached it did. Remembering where tries failed, and where the closing characters lie,
// crosses the line once however many tries it takes.
struct SignalSearch {
    SignalSearch(std::string_view s, bool cr)
        : line(s), mayHoldCr(cr), comma(','), paren(')'), bar('|'), bracket(']'), quote('"') {}
    std::string_view line;
    bool mayHoldCr;  // whether a carriage return may stand inside the line
    NextChar comma, paren, bar, bracket, quote;
    enum Stage { kComma, kParen, kBar, kBracket, kStages };
    size_t failedAt[kStages] = {npos, npos, npos, npos};
};

// The pattern after the colon, from `p`, with `closer` finding each field's closing character:
// `find(stop, stage, from)` gives the one that ends the field starting at `from` (null for none),
// `reach(stage, at)` hears which one a field took.
template <typename Closer>
bool signalFields(const char* p, const char* const end, SignalMatch& m, Closer& closer, bool mayHoldCr) {
    const auto view = [](const char* first, const char* last) {
        return std::string_view(first, static_cast<size_t>(last - first));
    };
    const auto skipWs = [&]() DBC_INLINE_LAMBDA {
        while (p < end && isWs(*p)) ++p;
    };
    const auto lit = [&](char c) DBC_INLINE_LAMBDA {
        if (p >= end || *p != c) return false;
        ++p;
        return true;
    };
    const auto digits = [&](std::string_view& out) DBC_INLINE_LAMBDA {
        const char* const first = p;
        while (p < end && isDigit(*p)) ++p;
        out = view(first, p);
        return p > first;
    };
    // `\s*([^stop]+)\s*stop`; all blanks leave the last blank, as backtracking would.
    const auto group = [&](char stop, SignalSearch::Stage stage, std::string_view& out) DBC_INLINE_LAMBDA {
        const char* const close = closer.find(stop, stage, p);
        if (!close || close == p) return false;
        closer.reach(stage, close);
        while (p < close && isWs(*p)) ++p;
        out = view(p < close ? p : close - 1, close);
        p = close + 1;
        return true;
    };

    skipWs();
    if (!digits(m.start) || !lit('|') || !digits(m.length) || !lit('@')) return false;
    if (p >= end || (*p != '0' && *p != '1')) return false;
    m.order = *p++;
    if (p >= end || (*p != '+' && *p != '-')) return false;
    m.sign = *p++;
    skipWs();
    if (!lit('(') || !group(',', SignalSearch::kComma, m.factor) || !group(')', SignalSearch::kParen, m.offset)) {
        return false;
    }
    skipWs();
    if (!lit('[') || !group('|', SignalSearch::kBar, m.minimum) || !group(']', SignalSearch::kBracket, m.maximum)) {
        return false;
    }
    skipWs();
    if (!lit('"')) return false;
    const char* const close = closer.find('"', SignalSearch::kStages, p);
    if (!close) return false;
    m.unit = view(p, close);
    p = close + 1;
    skipWs();
    // `.*`: up to a carriage return inside the line, if any.
    const void* cr = mayHoldCr ? std::memchr(p, '\r', static_cast<size_t>(end - p)) : nullptr;
    m.receivers = view(p, cr ? static_cast<const char*>(cr) : end);
    return true;
}

// Each closing character is the first one after the field's start: a single try.
struct FirstCloser {
    const char* end;
    DBC_INLINE const char* find(char stop, SignalSearch::Stage, const char* from) const {
        while (from < end && *from != stop) ++from;
        return from < end ? from : nullptr;
    }
    DBC_INLINE void reach(SignalSearch::Stage, const char*) const {}
};

// The tries of a search share where the closing characters lie and where tries failed: every try
// that reaches the same comma, parenthesis, bar or bracket ends as the first one that reached it
// did, so a try that gets there again fails at once.
struct SearchCloser {
    SignalSearch& search;
    size_t reached[SignalSearch::kStages] = {};
    int stages = 0;

    DBC_INLINE const char* find(char stop, SignalSearch::Stage stage, const char* from) {
        const std::string_view line = search.line;
        NextChar* const next[] = {&search.comma, &search.paren, &search.bar, &search.bracket, &search.quote};
        (void)stop;
        const size_t at = next[stage]->at(line, static_cast<size_t>(from - line.data()));
        if (at == npos || (stage < SignalSearch::kStages && search.failedAt[stage] == at)) return nullptr;
        return line.data() + at;
    }
    DBC_INLINE void reach(SignalSearch::Stage, const char* at) {
        reached[stages++] = static_cast<size_t>(at - search.line.data());
    }
};

bool signalTail(SignalSearch& search, const char* p, SignalMatch& m) {
    SearchCloser closer{search};
    if (signalFields(p, search.line.data() + search.line.size(), m, closer, search.mayHoldCr)) return true;
    for (int i = 0; i < closer.stages; ++i) search.failedAt[i] = closer.reached[i];
    return false;
}

// After a signal name that is a whole run of non-blanks: blanks, perhaps a mark (M, m<digits> or
// m<digits>M, blanks after it or not), the colon. Where the colon ends, with the mark in `mux`;
// null, with `mux` untouched, when they are not there.
DBC_INLINE const char* markThenColon(const char* p, const char* const end, std::string_view& mux) {
    while (p < end && isWs(*p)) ++p;
    const char* const mark = p;
    if (p < end && (*p == 'M' || *p == 'm')) {
        const char letter = *p++;
        const char* const digitsStart = p;
        while (p < end && isDigit(*p)) ++p;
        if (letter == 'm' && p > digitsStart && p < end && *p == 'M') ++p;
    }
    const char* const markEnd = p;
    while (p < end && isWs(*p)) ++p;
    if (p >= end || *p != ':') return nullptr;
    mux = std::string_view(mark, static_cast<size_t>(markEnd - mark));
    return p + 1;
}

// The pattern right after a keyword ending at `at`.
bool signalAt(SignalSearch& search, size_t at, SignalMatch& m) {
    const std::string_view line = search.line;
    const char* p = line.data() + at;
    const char* const end = line.data() + line.size();
    const auto view = [](const char* first, const char* last) {
        return std::string_view(first, static_cast<size_t>(last - first));
    };
    const auto skipWs = [&] {
        while (p < end && isWs(*p)) ++p;
    };

    if (p >= end || !isWs(*p)) return false;
    skipWs();
    const char* const name = p;
    const char* const runEnd = findBlank(p, end);
    if (runEnd == name) return false;
    m.mux = {};
    if (runEnd < end) {
        if (const char* const afterColon = markThenColon(runEnd, end, m.mux)) {
            m.name = view(name, runEnd);
            if (signalTail(search, afterColon, m)) return true;
        }
        m.mux = {};
    }
    // A colon inside the run ends the name, the later colon first.
    for (const char* colon = runEnd - 1; colon > name; --colon) {
        if (*colon != ':') continue;
        m.name = view(name, colon);
        if (signalTail(search, colon + 1, m)) return true;
    }
    return false;
}

// The usual signal line in one pass: the keyword at the start, the name as a run of its own, each
// closing character the first one after the field before it. This is the first thing the search
// below tries, and where it matches, the search ends with it; anything else (a colon inside the
// name, a field that holds its closing character's partner, a second keyword) goes the long way.
bool matchPlainSignal(std::string_view line, SignalMatch& m, bool mayHoldCr) {
    const char* p = line.data() + 3;
    const char* const end = line.data() + line.size();
    if (!startsWith(line, "SG_") || p >= end || !isWs(*p)) return false;
    do ++p; while (p < end && isWs(*p));
    const char* const name = p;
    const char* const runEnd = findBlank(p, end);
    if (runEnd == name || runEnd == end) return false;
    m.mux = {};
    const char* const afterColon = markThenColon(runEnd, end, m.mux);
    if (!afterColon) return false;
    m.name = std::string_view(name, static_cast<size_t>(runEnd - name));
    FirstCloser closer{end};
    return signalFields(afterColon, end, m, closer, mayHoldCr);
}

// A signal line read to its values in one pass, for the form nearly every line has: the match
// above with each number a plain decimal that fills its field up to blanks. Its fields are set as
// they are read (a record filled in advance would cost as much as the read).
struct PlainSignal {
    std::string_view name, mux, unit, receivers;
    uint32_t start, length;
    bool intel, isSigned;
    double factor, offset, minimum, maximum;
};

// False where the line holds anything else; the match above then decides, with the same result
// wherever this one reads a line. The line opens with the keyword. `last` (null for none: a line
// that lives only until the next one is read must not be remembered) is compared with the line's
// scaling and range: a line that repeats them byte for byte takes their numbers, any other line
// becomes the new `last`.
bool readPlainSignal(std::string_view line, PlainSignal& s, bool mayHoldCr, DbcParser::SignalNumbers* last) {
    const char* p = line.data() + 3;
    const char* const end = line.data() + line.size();
    if (p >= end || !isWs(*p)) return false;
    do ++p; while (p < end && isWs(*p));
    const char* const name = p;
    const char* const runEnd = findBlank(p, end);
    if (runEnd == name || runEnd == end) return false;
    s.mux = {};
    p = markThenColon(runEnd, end, s.mux);
    if (!p) return false;
    s.name = std::string_view(name, static_cast<size_t>(runEnd - name));

    const auto skipWs = [&]() DBC_INLINE_LAMBDA {
        while (p < end && isWs(*p)) ++p;
    };
    // Up to nine digits, then `stop`.
    const auto bits = [&](uint32_t& out, char stop) DBC_INLINE_LAMBDA {
        const char* const first = p;
        uint32_t value = 0;
        while (p < end && isDigit(*p)) value = value * 10 + static_cast<uint32_t>(*p++ - '0');
        if (p == first || p - first > 9 || p >= end || *p != stop) return false;
        ++p;
        out = value;
        return true;
    };
    // `\s*number\s*stop`, the number as the plain conversion reads it.
    const auto number = [&](double& out, char stop) DBC_INLINE_LAMBDA {
        skipWs();
        const bool negative = p < end && *p == '-';
        const char* q = plainDecimal(p + negative, end, out);
        if (!q) return false;
        if (negative) out = -out;
        while (q < end && isWs(*q)) ++q;
        if (q >= end || *q != stop) return false;
        p = q + 1;
        return true;
    };

    skipWs();
    if (!bits(s.start, '|') || !bits(s.length, '@')) return false;
    if (end - p < 2 || (p[0] != '0' && p[0] != '1') || (p[1] != '+' && p[1] != '-')) return false;
    s.intel = p[0] == '1';
    s.isSigned = p[1] == '-';
    p += 2;
    skipWs();
    // The reading below looks at no byte past the closing bracket.
    const char* const numbers = p;
    const size_t known = last ? last->text.size() : 0;
    if (known != 0 && static_cast<size_t>(end - p) >= known && std::memcmp(p, last->text.data(), known) == 0) {
        s.factor = last->factor;
        s.offset = last->offset;
        s.minimum = last->minimum;
        s.maximum = last->maximum;
        p += known;
    } else {
        if (p >= end || *p++ != '(' || !number(s.factor, ',') || !number(s.offset, ')')) return false;
        skipWs();
        if (p >= end || *p++ != '[' || !number(s.minimum, '|') || !number(s.maximum, ']')) return false;
        if (last) {
            *last = DbcParser::SignalNumbers{std::string_view(numbers, static_cast<size_t>(p - numbers)), s.factor,
                                             s.offset, s.minimum, s.maximum};
        }
    }
    skipWs();
    if (p >= end || *p != '"') return false;
    const char* const close = findQuote(p + 1, end);
    if (!close) return false;
    s.unit = std::string_view(p + 1, static_cast<size_t>(close - p - 1));
    p = close + 1;
    skipWs();
    // `.*`: up to a carriage return inside the line, if any.
    const void* cr = mayHoldCr ? std::memchr(p, '\r', static_cast<size_t>(end - p)) : nullptr;
    s.receivers = std::string_view(p, static_cast<size_t>((cr ? static_cast<const char*>(cr) : end) - p));
    return true;
}

// `mayHoldCr`: whether a carriage return may stand inside the line (else none is looked for).
bool matchSignal(std::string_view line, SignalMatch& m, bool mayHoldCr) {
    if (matchPlainSignal(line, m, mayHoldCr)) return true;
    SignalSearch search(line, mayHoldCr);
    return searchKeyword(line, "SG_", [&](Cursor c) { return signalAt(search, c.pos, m); });
}

// message comment: CM_\s+BO_\s+(\d+)\s+"
bool matchMessageComment(std::string_view text, DbcParser::Digits& number) {
    return searchKeyword(text, "CM_", [&](Cursor c) {
        return c.ws1() && c.lit("BO_") && c.ws1() && c.digits(number) && c.ws1() && c.lit('"');
    });
}

// signal comment: CM_\s+SG_\s+(\d+)\s+(\S+)\s+"
bool matchSignalComment(std::string_view text, DbcParser::Digits& number, std::string_view& name) {
    return searchKeyword(text, "CM_", [&](Cursor c) {
        return c.ws1() && c.lit("SG_") && c.ws1() && c.digits(number) && c.ws1() && c.nonSpace(name) &&
               c.ws1() && c.lit('"');
    });
}

// J1939 default: BA_DEF_DEF_\s+"VFrameFormat"\s+"J1939PG"
bool matchJ1939Default(std::string_view line) {
    return searchKeyword(line, "BA_DEF_DEF_", [&](Cursor c) {
        return c.ws1() && c.lit("\"VFrameFormat\"") && c.ws1() && c.lit("\"J1939PG\"");
    });
}

// start value: BA_\s+"GenSigStartValue"\s+SG_\s+(\d+)\s+(\S+)\s+([-+0-9.eE]+)\s*;
// The same from right after one "BA_" keyword.
bool startValueAt(Cursor c, DbcParser::Digits& number, std::string_view& name, std::string_view& value) {
    if (!(c.ws1() && c.lit("\"GenSigStartValue\"") && c.ws1() && c.lit("SG_") && c.ws1() && c.digits(number) &&
          c.ws1() && c.nonSpace(name) && c.ws1())) {
        return false;
    }
    const size_t start = c.pos;
    while (!c.atEnd() && (kClasses.of[static_cast<unsigned char>(c.s[c.pos])] & kNumberText)) ++c.pos;
    if (c.pos == start) return false;
    value = c.s.substr(start, c.pos - start);
    c.skipWs();
    return c.lit(';');
}

bool matchStartValue(std::string_view line, DbcParser::Digits& number, std::string_view& name,
                     std::string_view& value) {
    return searchKeyword(line, "BA_", [&](Cursor c) { return startValueAt(c, number, name, value); });
}

// frame format: BA_\s+"(VFrameFormat|CANFD_BRS)"\s+BO_\s+(\d+)\s+"?(\w+)"?\s*;
bool matchFrameFormat(std::string_view line, std::string_view& attribute, DbcParser::Digits& number,
                      std::string_view& value) {
    return searchKeyword(line, "BA_", [&](Cursor c) {
        if (!c.ws1() || !c.lit('"')) return false;
        if (c.lit("VFrameFormat")) attribute = "VFrameFormat";
        else if (c.lit("CANFD_BRS")) attribute = "CANFD_BRS";
        else return false;
        if (!(c.lit('"') && c.ws1() && c.lit("BO_") && c.ws1() && c.digits(number) && c.ws1())) return false;
        c.lit('"');
        const size_t start = c.pos;
        while (!c.atEnd() && isWord(c.peek())) ++c.pos;
        if (c.pos == start) return false;
        value = c.s.substr(start, c.pos - start);
        c.lit('"');
        c.skipWs();
        return c.lit(';');
    });
}

// False when neither the start-value nor the frame-format pattern can match: the line's only
// "BA_" (at its start) names another attribute. Most attribute lines are such; this spares them
// two searches through the line.
// Whether the text after an attribute line's opening quote names an attribute that the start-value
// or the frame-format pattern reads.
DBC_INLINE bool namesSignalOrFrameAttribute(std::string_view afterQuote) {
    switch (afterQuote.empty() ? '\0' : afterQuote.front()) {
    case 'G':
        return startsWith(afterQuote, "GenSigStartValue\"");
    case 'V':
        return startsWith(afterQuote, "VFrameFormat\"");
    case 'C':
        return startsWith(afterQuote, "CANFD_BRS\"");
    default:
        return false;
    }
}

bool maySetSignalOrFrameAttribute(std::string_view line) {
    if (containsKeyword(line, 1, "BA_")) return true;
    Cursor c{line, 3};
    if (!c.ws1() || !c.lit('"')) return false;
    return namesSignalOrFrameAttribute(line.substr(c.pos));
}

// `(.*)\s*;` from a position of one line, for every try of a search. `.*` is greedy: it runs to
// the line terminator (a carriage return inside the line) when blanks from there on lead to a
// semicolon; else it ends before the last semicolon ahead of that terminator. The tries ask in
// rising order of position, and each stretch up to a terminator is looked at once.
class ValueToSemicolon {
public:
    explicit ValueToSemicolon(std::string_view line) : m_line(line) {}

    bool at(size_t pos, std::string_view& value) {
        if (!m_known || pos < m_from || pos > m_stretchEnd) {
            m_known = true;
            m_from = pos;
            const void* cr = std::memchr(m_line.data() + pos, '\r', m_line.size() - pos);
            m_stretchEnd = cr ? static_cast<size_t>(static_cast<const char*>(cr) - m_line.data()) : m_line.size();
            size_t after = m_stretchEnd;
            while (after < m_line.size() && isWs(m_line[after])) ++after;
            m_semicolonAfter = after < m_line.size() && m_line[after] == ';';
            m_lastSemicolon = npos;
            for (size_t i = m_stretchEnd; i > pos; --i) {
                if (m_line[i - 1] == ';') {
                    m_lastSemicolon = i - 1;
                    break;
                }
            }
        }
        if (m_semicolonAfter) {
            value = slice(m_line, pos, m_stretchEnd - pos);
            return true;
        }
        if (m_lastSemicolon == npos || m_lastSemicolon < pos) return false;
        value = slice(m_line, pos, m_lastSemicolon - pos);
        return true;
    }

private:
    std::string_view m_line;
    bool m_known = false;
    size_t m_from = 0;        // where the facts below were gathered
    size_t m_stretchEnd = 0;  // the first carriage return at or after m_from, or the line's end
    bool m_semicolonAfter = false;
    size_t m_lastSemicolon = npos;  // the last one in [m_from, m_stretchEnd)
};

// generic attribute: BA_\s+"(\S+)"\s+(.*)\s*;  (from right after a keyword)
bool genericAttributeAt(Cursor c, ValueToSemicolon& tail, std::string_view& name, std::string_view& value) {
    if (!c.ws1() || !c.lit('"')) return false;
    std::string_view run;
    if (!c.nonSpace(run) || run.size() < 2 || run.back() != '"') return false;
    name = slice(run, 0, run.size() - 1);
    if (!c.ws1()) return false;
    return tail.at(c.pos, value);
}

bool matchGenericAttribute(std::string_view line, std::string_view& name, std::string_view& value) {
    ValueToSemicolon tail(line);
    return searchKeyword(line, "BA_", [&](Cursor c) { return genericAttributeAt(c, tail, name, value); });
}

// value table: VAL_TABLE_\s+(\S+)\s+(.*)
bool matchValueTable(std::string_view line, std::string_view& name, std::string_view& list, bool mayHoldCr) {
    return searchKeyword(line, "VAL_TABLE_", [&](Cursor c) {
        if (!(c.ws1() && c.nonSpace(name) && c.ws1())) return false;
        list = c.restOfLine(mayHoldCr);
        return true;
    });
}

// value descriptions: VAL_\s+(\d+)\s+(\S+)\s+(.*)
bool matchValueDescriptions(std::string_view line, std::string_view& number, std::string_view& name,
                            std::string_view& list, bool mayHoldCr) {
    return searchKeyword(line, "VAL_", [&](Cursor c) {
        if (!(c.ws1() && c.digits(number) && c.ws1() && c.nonSpace(name) && c.ws1())) return false;
        list = c.restOfLine(mayHoldCr);
        return true;
    });
}

// signal value type: SIG_VALTYPE_\s+(\d+)\s+(\S+)\s*:\s*(\d+)
bool matchValueType(std::string_view line, std::string_view& number, std::string_view& name,
                    std::string_view& type) {
    return searchKeyword(line, "SIG_VALTYPE_", [&](Cursor c) {
        if (!(c.ws1() && c.digits(number) && c.ws1())) return false;
        return nameThenColon(c, name, [&](Cursor k) {
            k.skipWs();
            return k.digits(type);
        });
    });
}

// One value of a value list: an optional sign and a decimal or 0x-prefixed hexadecimal number
// that fits 64 signed bits, as other DBC tools read it. False when the text there is no such
// number; `p` then stays where it was.
bool readListValue(const char*& p, const char* end, int64_t& value) {
    const char* q = p;
    bool negative = false;
    if (q < end && (*q == '+' || *q == '-')) {
        negative = *q == '-';
        ++q;
    }
    // Most values are short decimals: up to 18 digits cannot overflow.
    if (q < end && isDigit(*q) && !(*q == '0' && end - q > 1 && (q[1] | 0x20) == 'x')) {
        const char* r = q;
        uint64_t magnitude = 0;
        while (r < end && isDigit(*r) && r - q < 18) magnitude = magnitude * 10 + static_cast<uint64_t>(*r++ - '0');
        if (r == end || !isDigit(*r)) {
            value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
            p = r;
            return true;
        }
    }
    const bool hex = end - q > 2 && q[0] == '0' && (q[1] == 'x' || q[1] == 'X') && isHexDigit(q[2]);
    const uint64_t base = hex ? 16 : 10;
    if (hex) q += 2;
    const uint64_t limit = negative ? 9223372036854775808ull : 9223372036854775807ull;
    const char* const digitsStart = q;
    uint64_t magnitude = 0;
    for (; q < end && (hex ? isHexDigit(*q) : isDigit(*q)); ++q) {
        const char c = *q;
        const uint64_t digit = static_cast<uint64_t>(isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
        if (__builtin_mul_overflow(magnitude, base, &magnitude) || __builtin_add_overflow(magnitude, digit, &magnitude) ||
            magnitude > limit)
            return false;
    }
    if (q == digitsStart) return false;
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    p = q;
    return true;
}

// Number and quoted text pairs up to a semicolon. An entry that cannot be read (a word where the
// number belongs, a number out of range, a number without its text) is counted in `skipped` and
// passed over, so the entries after it are kept; a text whose closing quote is missing ends the
// list. The pairs are found first (into `scratch`, which keeps its room from line to line) so
// that the result is allocated once at its final size and each text is copied once.
using ValueScratch = std::vector<std::pair<int64_t, std::string_view>>;
std::vector<DbcValueDescription> parseValueList(std::string_view text, ValueScratch& scratch, size_t& skipped) {
    scratch.clear();
    skipped = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (true) {
        while (p < end && isWs(*p)) ++p;
        if (p >= end || *p == ';') break;
        int64_t value = 0;
        const char* q = p;
        if (readListValue(q, end, value)) {
            while (q < end && isWs(*q)) ++q;
            if (q < end && *q == '"') {
                const char* const open = q + 1;
                const char* const close = findQuote(open, end);
                if (!close) {
                    ++skipped;
                    break;
                }
                scratch.emplace_back(value, std::string_view(open, static_cast<size_t>(close - open)));
                p = close + 1;
                continue;
            }
        }
        // Pass over the unreadable entry: the word where its number stands, and the quoted text
        // that follows it, if any.
        ++skipped;
        while (p < end && !isWs(*p) && *p != '"' && *p != ';') ++p;
        while (p < end && isWs(*p)) ++p;
        if (p < end && *p == '"') {
            const char* const close = findQuote(p + 1, end);
            if (!close) break;
            p = close + 1;
        }
    }
    std::vector<DbcValueDescription> list;
    list.reserve(scratch.size());
    for (const auto& [value, description] : scratch) {
        DbcValueDescription& entry = list.emplace_back();
        entry.value = value;
        setText(entry.description, description);
    }
    return list;
}

inline bool isTrimmed(char c) { return kClasses.of[static_cast<unsigned char>(c)] & kTrimmed; }

inline std::string_view trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isTrimmed(s[b])) ++b;
    while (e > b && isTrimmed(s[e - 1])) --e;
    return slice(s, b, e - b);
}

inline std::string_view trimEnd(std::string_view s) {
    size_t e = s.size();
    while (e > 0 && isTrimmed(s[e - 1])) --e;
    return s.substr(0, e);
}

// Signal names in one message tend to differ in their last characters ("Speed_1", "Speed_2"):
// looking there first spares most full comparisons. Names of attributes are compared the same way.
DBC_INLINE bool sameName(std::string_view a, std::string_view b) {
    const size_t n = b.size();
    if (a.size() != n) return false;
    if (n == 0) return true;
    if (a.back() != b.back()) return false;
    if (n >= 8 && n <= 16) {
        // The first and the last eight bytes, overlapping: no library call for the usual name.
        uint64_t aHead, bHead, aTail, bTail;
        std::memcpy(&aHead, a.data(), 8);
        std::memcpy(&bHead, b.data(), 8);
        std::memcpy(&aTail, a.data() + n - 8, 8);
        std::memcpy(&bTail, b.data() + n - 8, 8);
        return aHead == bHead && aTail == bTail;
    }
    return std::memcmp(a.data(), b.data(), n) == 0;
}

// A line of the namespace block: words of letters, digits and underscores only.
bool onlyKeywords(std::string_view line) {
    for (char c : line) {
        if (!isWord(c) && c != ' ' && c != '\t') return false;
    }
    return true;
}

// The statement a trimmed, non-empty line begins with.
enum class Statement {
    Other, Version, Message, Transmitters, Comment, Attribute, Nodes, ValueTable, ValueDescriptions, ValueType,
    MultiplexValues
};

// The first three bytes of a text as one number, so that a statement is told by one comparison.
constexpr uint32_t head3(char a, char b, char c) {
    return static_cast<uint32_t>(static_cast<unsigned char>(a)) | static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(c)) << 16;
}
inline uint32_t head3(std::string_view s) { return s.size() >= 3 ? head3(s[0], s[1], s[2]) : 0; }

// `head` is head3(line).
Statement statementOf(std::string_view line, uint32_t head) {
    switch (head) {
    case head3('B', 'O', '_'):
        return startsWith(line, "BO_TX_BU_") ? Statement::Transmitters : Statement::Message;
    case head3('B', 'A', '_'):
        return Statement::Attribute;
    case head3('B', 'U', '_'):
        return Statement::Nodes;
    case head3('C', 'M', '_'):
        return Statement::Comment;
    case head3('V', 'E', 'R'):
        return startsWith(line, "VERSION") ? Statement::Version : Statement::Other;
    case head3('V', 'A', 'L'):
        if (startsWith(line, "VAL_TABLE_")) return Statement::ValueTable;
        return startsWith(line, "VAL_") ? Statement::ValueDescriptions : Statement::Other;
    case head3('S', 'I', 'G'):
        return startsWith(line, "SIG_VALTYPE_") ? Statement::ValueType : Statement::Other;
    case head3('S', 'G', '_'):
        return startsWith(line, "SG_MUL_VAL_") ? Statement::MultiplexValues : Statement::Other;
    default:
        return Statement::Other;
    }
}

// The keywords that open a DBC statement. A line that opens with one of them (followed by a blank,
// a colon or nothing) is a statement the format defines, whether or not the parser uses it.
constexpr std::string_view kKeywords[] = {
    "VERSION", "NS_", "NS_DESC_", "BS_", "BU_", "BO_", "SG_", "BO_TX_BU_", "CM_", "BA_DEF_", "BA_", "BA_DEF_DEF_",
    "BA_DEF_REL_", "BA_REL_", "BA_DEF_DEF_REL_", "BA_DEF_SGTYPE_", "BA_SGTYPE_", "VAL_", "VAL_TABLE_",
    "SIG_VALTYPE_", "SIGTYPE_VALTYPE_", "SIG_GROUP_", "SIG_TYPE_REF_", "SGTYPE_", "SGTYPE_VAL_", "SG_MUL_VAL_",
    "EV_", "EV_DATA_", "ENVVAR_DATA_", "BU_SG_REL_", "BU_EV_REL_", "BU_BO_REL_", "CAT_DEF_", "CAT_", "FILTER"};

// Whether the statement a keyword opens ends with a semicolon.
bool closesWithSemicolon(std::string_view keyword) {
    for (std::string_view open : {"VERSION", "NS_", "NS_DESC_", "BS_", "BU_", "BO_", "SG_", "FILTER"}) {
        if (keyword == open) return false;
    }
    return !keyword.empty();
}

// The keyword the line opens with, or empty.
std::string_view keywordOf(std::string_view line) {
    size_t n = 0;
    while (n < line.size() && !isWs(line[n]) && line[n] != ':') ++n;
    const std::string_view word = line.substr(0, n);
    for (std::string_view k : kKeywords) {
        if (k == word) return k;
    }
    return {};
}

// Whether a line inside an unfinished comment starts the next statement instead. Only the
// keywords with an underscore count: "VERSION" or "FILTER" may well open a line of prose.
bool opensStatement(std::string_view trimmedLine) {
    const std::string_view k = keywordOf(trimmedLine);
    return !k.empty() && k.back() == '_';
}

// Where a comment statement ends: the semicolon of the first double quote after `from` that only
// blanks separate from a semicolon. npos when the text has none yet; `resume` is then where to
// search again once more text is appended (a trailing quote and blanks may still be followed by
// the semicolon).
size_t findCommentEnd(std::string_view s, size_t from, size_t& resume) {
    size_t i = from;
    while (i < s.size()) {
        const void* quote = std::memchr(s.data() + i, '"', s.size() - i);
        if (!quote) break;
        const size_t q = static_cast<size_t>(static_cast<const char*>(quote) - s.data());
        size_t j = q + 1;
        while (j < s.size() && isWs(s[j])) ++j;
        if (j == s.size()) {
            resume = q;
            return npos;
        }
        if (s[j] == ';') return j;
        i = j;
    }
    resume = s.size();
    return npos;
}

// A limit that does not fit a double, as the nearest double: the largest finite one for a number
// too large, zero for one too small, with its sign. False for text that is no such number.
bool clampedLimit(std::string_view text, double& value) {
    size_t i = 0;
    while (i < text.size() && isWs(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The decimal exponent of the leading significant digit decides: above zero is too large.
    long order = 0;
    bool significant = false;
    size_t integerDigits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        if (significant || text[i] != '0') {
            significant = true;
            ++integerDigits;
        }
    }
    if (significant) order = static_cast<long>(integerDigits) - 1;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && isDigit(text[i]); ++i) {
            if (!significant) {
                --order;
                if (text[i] != '0') significant = true;
            }
        }
    }
    if (!significant) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
        long exponent = 0;
        for (; i < text.size() && isDigit(text[i]); ++i) exponent = std::min(exponent * 10 + (text[i] - '0'), 1000000L);
        order += negativeExponent ? -exponent : exponent;
    }
    const double magnitude = order > 0 ? std::numeric_limits<double>::max() : 0.0;
    value = negative ? -magnitude : magnitude;
    return true;
}

// Text between the first and the last double quote; false unless both exist. `first` is the
// first one where the caller knows it.
bool quoted(std::string_view s, std::string_view& text, size_t first = npos) {
    if (first == npos) first = s.find('"');
    const size_t last = s.rfind('"');
    if (first == npos || last == first) return false;
    text = s.substr(first + 1, last - first - 1);
    return true;
}

size_t signalCount(const DbcDatabase& db) {
    size_t count = 0;
    for (const DbcMessage& m : db.messages) count += m.signals.size();
    return count;
}

// First `n` characters (code points) of UTF-8 text, and whether it was longer.
std::string_view utf8Prefix(std::string_view s, size_t n, bool& longer) {
    size_t i = 0, count = 0;
    while (i < s.size() && count < n) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0u) == 0x80u) ++i;
        ++count;
    }
    longer = i < s.size();
    return s.substr(0, i);
}

void logGeneralComment(std::string_view text) {
    bool longer = false;
    const std::string_view head = utf8Prefix(text, 60, longer);
    logDebug("General comment: \"", head, (longer ? "..." : ""), "\"");
}

}  // namespace

void DbcParser::reset() {
    result = DbcDatabase();
    errorText.clear();
    commentBuffer.clear();
    currentMessage = kNoMessage;
    inComment = false;
    inNsBlock = false;
    j1939ByDefault = false;
    m_contentIsUtf8 = false;
    m_lineConverted = false;
    lineNumber = 0;
    clearLookups();
}

void DbcParser::clearLookups() {
    m_linesAhead.clear();
    m_nextAhead = 0;
    m_idSlots.clear();
    m_idCount = 0;
    m_nextWithId.clear();
    m_signalNameHashes.clear();
    m_firstSignalOf.clear();
    m_lastFound = kNone;
    m_lastValueList = LastValueList{};
    m_lastSignalNumbers = {};
    m_pendingAttributes.clear();
    m_attributeSlots.clear();
    m_ownedTexts.clear();
    m_frameFormats.clear();
    m_frameFormatNames.clear();
    m_frameFormatDefault.clear();
    m_commentScanFrom = 0;
    m_commentLine = 0;
}

bool DbcParser::parseFile(const std::string& path) {
    logInfo("Opening DBC file: ", path);
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        errorText = "Failed to open file: " + path;
        logError(errorText);
        return false;
    }
    std::string content;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) content.append(buffer, got);
    // A folder opens on some systems but reads nothing; it is reported like any unreadable file.
    if (std::ferror(file.get()) && content.empty()) {
        errorText = "Failed to open file: " + path;
        logError(errorText);
        return false;
    }
    if (content.empty()) {
        errorText = "File is empty: " + path;
        logError(errorText);
        return false;
    }
    parseContent(content);
    result.filePath = path;
    logInfo("Successfully parsed DBC file: ", path, " (", result.messages.size(), " messages, ",
            signalCount(result), " signals)");
    return true;
}

inline void DbcParser::handleLine(std::string_view rawLine) {
    // A file that is valid UTF-8 as a whole is so line by line: line ends are never part of a
    // longer sequence.
    if (!m_contentIsUtf8 && hasHighByte(rawLine) && !isValidUtf8(rawLine)) {
        handleConvertedLine(rawLine);
        return;
    }
    dispatch(rawLine);
}

void DbcParser::handleConvertedLine(std::string_view rawLine) {
    std::string converted;
    appendCp1252AsUtf8(rawLine, converted);
    m_lineBuffer.swap(converted);
    m_lineConverted = true;
    dispatch(m_lineBuffer);
    m_lineConverted = false;
}

bool DbcParser::parseContent(const std::string& content) {
    reset();
    // A large database is megabytes of small blocks, each page of them a fault when the memory is
    // fresh: this thread's heap is made ready for them as for a log import's.
    if (content.size() >= kLargeContentBytes) LogFiles::prepareReadingThreadHeap();
    // The lines of every message and signal ask the log only while it may keep them.
    m_debugLog = LogManager::getInstance().isEnabled(Infrastructure::Logging::LogLevel::Debug);
    std::string_view text(content);
    // A byte-order mark says "UTF-8"; it is not part of the first statement.
    if (startsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
    m_contentIsUtf8 = isValidUtf8(text);
    m_text = text;

    size_t pos = 0;
    // The first carriage return at or after the line being read: most files hold none, or only
    // at line ends, and then the patterns that end at one need not look for it.
    size_t nextCr = 0;
    bool nextCrKnown = false;
    while (pos <= text.size()) {
        size_t end;
        // A signal line that follows its message: found while counting them, and known to open
        // with the keyword after blanks.
        size_t keyword = npos;
        if (m_nextAhead < m_linesAhead.size()) {
            keyword = m_linesAhead[m_nextAhead].keyword;
            end = m_linesAhead[m_nextAhead++].end;
        } else {
            const void* lf = std::memchr(text.data() + pos, '\n', text.size() - pos);
            end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
        }
        std::string_view line = slice(text, pos, end - pos);
        m_nextLineStart = end == text.size() ? end : end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!nextCrKnown || nextCr < pos) {
            const void* cr = std::memchr(text.data() + pos, '\r', text.size() - pos);
            nextCr = cr ? static_cast<size_t>(static_cast<const char*>(cr) - text.data()) : text.size();
            nextCrKnown = true;
        }
        m_lineMayHoldCr = nextCr < pos + line.size();
        try {
            if (keyword != npos && m_contentIsUtf8 && !inComment && !inNsBlock) {
                // What dispatch would do with it, without asking what it is.
                handleSignal(trimEnd(line.substr(keyword - pos)));
            } else {
                handleLine(line);
            }
        } catch (const std::exception& e) {
            m_lineConverted = false;
            reportParseError(lineNumber, e);
        }
        if (end == text.size()) break;
        pos = end + 1;
    }

    currentMessage = kNoMessage;
    m_lineMayHoldCr = true;
    // An open comment says itself that the file ended inside it.
    if (!inComment && !inNsBlock) reportUnfinishedLastStatement(text);
    if (inComment) endBrokenComment();
    storeAttributes();
    resolveFrameFormats();

    const auto protocol = result.attributes.find("ProtocolType");
    const bool j1939File = protocol != result.attributes.end() && protocol->second == "J1939";
    if (j1939ByDefault || j1939File) {
        for (DbcMessage& m : result.messages) {
            if (m.isExtended && !m.hasFrameFormat && !m.isPlaceholder) m.isJ1939 = true;
        }
    }
    result.rebuildIndex();
    clearLookups();
    m_text = {};
    m_nextLineStart = 0;

    if (result.messages.empty()) logWarning("No messages found in DBC content");
    logDebug("Parsing complete — ", result.messages.size(), " messages, ",
        signalCount(result), " signals");
    return true;
}

void DbcParser::dispatch(std::string_view rawLine) {
    if (inComment) {
        // A comment that lacks its closing quote or semicolon ends where the next statement
        // begins: it never takes more than itself.
        if (opensStatement(trim(rawLine))) {
            endBrokenComment();
        } else {
            collectComment(rawLine);
            return;
        }
    }

    const std::string_view line = trim(rawLine);
    if (line.empty()) {
        // Blank lines may stand between the signal lines of a message; they end only the
        // namespace block.
        inNsBlock = false;
        return;
    }
    if (inNsBlock) {
        // The block lists bare keywords; the first line that holds anything more (a colon, a
        // number, a quote) is the next statement, whether or not a blank line came first.
        if (onlyKeywords(line)) return;
        inNsBlock = false;
    }
    // Lines of remarks, as some tools write them; like blank lines, they end nothing.
    if (line.front() == '#' || startsWith(line, "//")) return;
    const uint32_t head = head3(line);
    if (head == head3('N', 'S', '_') && line.find(':') != npos) {
        inNsBlock = true;
        return;
    }
    // A signal line, indented or not.
    if (head == head3('S', 'G', '_') && !startsWith(line, "SG_MUL_VAL_")) {
        handleSignal(line);
        return;
    }
    const Statement statement = statementOf(line, head);
    switch (statement) {
    case Statement::Message:
    case Statement::Transmitters:
    case Statement::Comment:
    case Statement::Attribute:
    case Statement::Version:
    case Statement::Nodes:
        break;
    default:
        // Any other statement ends the signal list of the message above it.
        currentMessage = kNoMessage;
        break;
    }

    switch (statement) {
    case Statement::Version:
        handleVersion(line);
        break;
    case Statement::Message:
        handleMessage(line);
        break;
    case Statement::Transmitters:
        handleTransmitters(line);
        break;
    case Statement::Comment: {
        size_t resume = 0;
        const size_t open = line.find('"');
        if (open != npos && findCommentEnd(line, open + 1, resume) != npos) {
            handleComment(line, open);
        } else {
            inComment = true;
            commentBuffer.assign(line);
            m_commentLine = lineNumber;
            m_commentLastLine = lineNumber;
            m_commentScanFrom = open == npos ? npos : resume;
        }
        break;
    }
    case Statement::Attribute:
        handleAttribute(line);
        break;
    case Statement::Nodes:
        handleNodes(line);
        break;
    case Statement::ValueTable:
        handleValueTable(line);
        break;
    case Statement::ValueDescriptions:
        handleValueDescriptions(line);
        break;
    case Statement::ValueType:
        handleValueType(line);
        break;
    case Statement::MultiplexValues:
        handleMultiplexValues(line);
        break;
    case Statement::Other:
        if (keywordOf(line).empty()) {
            reportWarning(result.warnings, lineNumber, "Ignored line ", lineNumber, ", no DBC statement: ", line);
        } else {
            logDebug("Line ", lineNumber, " not used: ", line);
        }
        break;
    }
}

void DbcParser::collectComment(std::string_view rawLine) {
    commentBuffer.push_back('\n');
    commentBuffer.append(rawLine);
    m_commentLastLine = lineNumber;
    if (m_commentScanFrom == npos) {
        // Still looking for the opening quote.
        const size_t open = commentBuffer.find('"');
        if (open == npos) return;
        m_commentScanFrom = open + 1;
    }
    size_t resume = 0;
    const size_t end = findCommentEnd(commentBuffer, m_commentScanFrom, resume);
    if (end == npos) {
        m_commentScanFrom = resume;
        return;
    }
    commentBuffer.resize(end + 1);
    inComment = false;
    const std::string statement = std::move(commentBuffer);
    commentBuffer.clear();
    handleComment(statement);
}

void DbcParser::endBrokenComment() {
    reportWarning(result.warnings, m_commentLine, "Comment at line ", m_commentLine,
                  " has no closing quote and semicolon; read up to line ", m_commentLastLine);
    inComment = false;
    std::string statement = std::move(commentBuffer);
    commentBuffer.clear();
    // What the statement has is kept: its text runs to the last quote, or, when the quote that
    // opened it was never closed, to its last line that is not blank.
    const size_t first = statement.find('"');
    if (first != npos && statement.rfind('"') == first) {
        statement.resize(trimEnd(statement).size());
        statement.push_back('"');
    }
    // A failure belongs to the comment's line, not to the statement that ended it, which must
    // still be read.
    try {
        handleComment(statement);
    } catch (const std::exception& e) {
        reportParseError(m_commentLine, e);
    }
}

void DbcParser::reportUnfinishedLastStatement(std::string_view text) {
    // A file that ends with a line break ended where its writer meant it to.
    if (text.empty() || text.back() == '\n') return;
    // A last line the parser already reported on needs no second word.
    if (!result.warnings.first.empty() && result.warnings.first.back().line == lineNumber) return;
    const size_t lf = text.rfind('\n');
    const std::string_view last = trim(text.substr(lf == npos ? 0 : lf + 1));
    if (last.empty() || last.back() == ';') return;
    const std::string_view keyword = keywordOf(last);
    std::string problem;
    if (keyword == "SG_" || keyword == "BO_") {
        // A message names its transmitter last, a signal its receivers: names the file defines
        // as nodes. A last name that is none of them was most likely cut (a file without nodes
        // cannot tell).
        const size_t from = keyword == "SG_" ? last.rfind('"') : last.rfind(':');
        if (result.nodes.empty() || from == npos) return;
        const size_t cut = last.find_last_of(" \t,");
        const std::string_view name = cut == npos || cut < from ? std::string_view() : last.substr(cut + 1);
        if (name == "Vector__XXX" || std::find(result.nodes.begin(), result.nodes.end(), name) != result.nodes.end())
            return;
        problem = name.empty() ? " ends the file without a node name"
                               : " ends the file with \"" + str(name) + "\", which names no node";
    } else if (closesWithSemicolon(keyword)) {
        problem = " ends the file without its semicolon";
    } else {
        return;
    }
    // Not logged: the log keeps the lines it has always written, and the file may well come from
    // a tool that leaves the last semicolon out.
    result.warnings.add(lineNumber, "Statement " + str(keyword) + " at line " + std::to_string(lineNumber) +
                                        problem + "; the file may be cut short");
}

void DbcParser::reportParseError(int32_t line, const std::exception& e) {
    errorText = "Parse error at line " + std::to_string(line) + ": " + e.what();
    logError(errorText);
    result.warnings.add(line, errorText);
}

size_t DbcParser::signalLinesAhead() {
    // The line ends found here are kept, so that the lines are not searched twice.
    m_linesAhead.clear();
    m_nextAhead = 0;
    size_t count = 0;
    size_t pos = m_nextLineStart;
    const char* const text = m_text.data();
    const char* const textEnd = text + m_text.size();
    while (pos < m_text.size()) {
        const char* p = text + pos;
        while (p < textEnd && (*p == ' ' || *p == '\t')) ++p;
        const std::string_view rest(p, static_cast<size_t>(textEnd - p));
        if (!startsWith(rest, "SG_") || startsWith(rest, "SG_MUL_VAL_")) break;
        ++count;
        const void* lf = std::memchr(p, '\n', rest.size());
        if (!lf) break;
        const size_t end = static_cast<size_t>(static_cast<const char*>(lf) - text);
        m_linesAhead.push_back(LineAhead{static_cast<size_t>(p - text), end});
        pos = end + 1;
    }
    return count;
}

inline DbcMessage* DbcParser::current() {
    return currentMessage == kNoMessage ? nullptr : &result.messages[currentMessage];
}

namespace {
size_t idHash(uint32_t id) { return static_cast<size_t>((id * 0x9E3779B1u) >> 7); }
}  // namespace

uint32_t DbcParser::firstMessageWithId(uint32_t id) {
    // The lines that name a message by identifier come in runs for the same message.
    if (m_lastFound != kNone && m_lastFoundId == id) return m_lastFound;
    if (m_idSlots.empty()) return kNone;
    const size_t mask = m_idSlots.size() - 1;
    for (size_t i = idHash(id) & mask;; i = (i + 1) & mask) {
        const IdSlot& slot = m_idSlots[i];
        if (slot.first == kNone) return kNone;
        if (slot.id == id) {
            m_lastFoundId = id;
            m_lastFound = slot.first;
            return slot.first;
        }
    }
}

void DbcParser::addMessageId(uint32_t id, uint32_t index) {
    m_nextWithId.resize(index + 1, kNone);
    if (2 * (m_idCount + 1) > m_idSlots.size()) {
        // Grow at half full, so that probes stay short.
        std::vector<IdSlot> old;
        old.swap(m_idSlots);
        m_idSlots.resize(std::max<size_t>(64, old.size() * 2));
        const size_t mask = m_idSlots.size() - 1;
        for (const IdSlot& slot : old) {
            if (slot.first == kNone) continue;
            size_t i = idHash(slot.id) & mask;
            while (m_idSlots[i].first != kNone) i = (i + 1) & mask;
            m_idSlots[i] = slot;
        }
    }
    const size_t mask = m_idSlots.size() - 1;
    for (size_t i = idHash(id) & mask;; i = (i + 1) & mask) {
        IdSlot& slot = m_idSlots[i];
        if (slot.first == kNone) {
            slot = IdSlot{id, index, index};
            ++m_idCount;
            return;
        }
        if (slot.id == id) {
            m_nextWithId[slot.last] = index;
            slot.last = index;
            return;
        }
    }
}

// Of the name's length and its first and last eight bytes (overlapping for shorter names): signal
// names differ mostly in their ends, and a match is confirmed on the name itself, so a collision
// costs no more than the comparison of every name of the message that this replaces.
uint32_t DbcParser::nameHashOf(std::string_view name) {
    const char* const p = name.data();
    const size_t n = name.size();
    uint64_t head = 0, tail = 0;
    if (n >= 8) {
        std::memcpy(&head, p, 8);
        std::memcpy(&tail, p + n - 8, 8);
    } else if (n >= 4) {
        uint32_t first, last;
        std::memcpy(&first, p, 4);
        std::memcpy(&last, p + n - 4, 4);
        head = first;
        tail = last;
    } else if (n > 0) {
        head = static_cast<unsigned char>(p[0]) | static_cast<uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
               static_cast<uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16;
    }
    const uint64_t h = (head * 0x9E3779B97F4A7C15ull) ^ ((tail + n) * 0xFF51AFD7ED558CCDull);
    return static_cast<uint32_t>(h >> 32) ^ static_cast<uint32_t>(h);
}

size_t DbcParser::signalNamed(uint32_t message, std::string_view name, uint32_t hash, size_t from) const {
    const std::vector<DbcSignal>& signals = result.messages[message].signals;
    const uint32_t* const hashes = m_signalNameHashes.data() + m_firstSignalOf[message];
    const size_t count = signals.size();
    size_t k = from;
#if defined(__SSE2__)
    // Four hashes at a time.
    const __m128i wanted = _mm_set1_epi32(static_cast<int>(hash));
    for (; k + 4 <= count; k += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hashes + k));
        unsigned same = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(four, wanted))));
        for (; same != 0; same &= same - 1) {
            const size_t at = k + static_cast<size_t>(__builtin_ctz(same));
            if (sameName(signals[at].name, name)) return at;
        }
    }
#endif
    for (; k < count; ++k) {
        if (hashes[k] == hash && sameName(signals[k].name, name)) return k;
    }
    return kNoSignal;
}

DbcSignal* DbcParser::findSignalInMessagesWithId(uint32_t id, std::string_view name, DbcMessage** owner) {
    const uint32_t hash = nameHashOf(name);
    for (uint32_t index = firstMessageWithId(id); index != kNone; index = m_nextWithId[index]) {
        const size_t k = signalNamed(index, name, hash);
        if (k != kNoSignal) {
            if (owner) *owner = &result.messages[index];
            return &result.messages[index].signals[k];
        }
    }
    return nullptr;
}

void DbcParser::handleVersion(std::string_view line) {
    std::string_view text;
    if (!quoted(line, text)) return;
    result.version.assign(text);
    logDebug("VERSION = \"", result.version, "\"");
}

void DbcParser::handleNodes(std::string_view line) {
    const size_t colon = line.find(':');
    if (colon == npos) return;
    size_t i = colon + 1;
    while (i < line.size()) {
        while (i < line.size() && isWs(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !isWs(line[i])) ++i;
        if (i > start) result.nodes.emplace_back(line.substr(start, i - start));
    }
    logDebug("Found ", result.nodes.size(), " nodes");
}

void DbcParser::handleMessage(std::string_view line) {
    // The signal lines of a message line that cannot be read belong to no message, least of all
    // to the one above it.
    currentMessage = kNoMessage;
    MessageMatch m;
    if (!matchMessage(line, m)) {
        reportWarning(result.warnings, lineNumber, "Failed to parse message line ", lineNumber, ": ", line);
        return;
    }
    const uint32_t number = toU32(m.number);
    DbcMessage message;
    message.id = number & kIdMask;
    message.isExtended = (number & 0x80000000u) != 0;
    message.isPlaceholder = isPlaceholderNumber(number);
    setText(message.name, m.name);
    message.dlc = static_cast<uint8_t>(toU32(m.size) & 0xFFu);
    setText(message.transmitter, m.transmitter);

    // Room for the signal lines that follow, so that a long list is not moved as it grows.
    message.signals.reserve(signalLinesAhead());
    const uint32_t index = static_cast<uint32_t>(result.messages.size());
    result.messages.push_back(std::move(message));
    m_firstSignalOf.push_back(static_cast<uint32_t>(m_signalNameHashes.size()));
    addMessageId(messageKey(number), index);
    currentMessage = index;

    const DbcMessage& added = result.messages.back();
    if (m_debugLog) logDebug("Message BO_ 0x", Hex{added.id, true}, " ", added.name, " DLC=", added.dlc,
        (added.isExtended ? " (extended)" : ""));
}

void DbcParser::handleSignal(std::string_view line) {
    DbcMessage* message = current();
    if (!message) {
        reportWarning(result.warnings, lineNumber, "Signal line without parent message at line ", lineNumber);
        return;
    }
    PlainSignal plain;
    if (!readPlainSignal(line, plain, m_lineMayHoldCr, m_lineConverted ? nullptr : &m_lastSignalNumbers)) {
        SignalMatch m;
        if (!matchSignal(line, m, m_lineMayHoldCr)) {
            reportWarning(result.warnings, lineNumber, "Failed to parse signal line ", lineNumber, ": ", line);
            return;
        }
        // Every number first: a line whose numbers do not convert adds nothing.
        plain.name = m.name;
        plain.mux = m.mux;
        plain.unit = m.unit;
        plain.receivers = m.receivers;
        plain.start = toU32(m.start);
        plain.length = toU32(m.length);
        plain.intel = m.order == '1';
        plain.isSigned = m.sign == '-';
        plain.factor = toDouble(m.factor);
        plain.offset = toDouble(m.offset);
        if (!toPlainDouble(m.minimum, plain.minimum)) plain.minimum = toLimit(m.minimum, "minimum", m.name);
        if (!toPlainDouble(m.maximum, plain.maximum)) plain.maximum = toLimit(m.maximum, "maximum", m.name);
    }

    const DbcSignal& added = message->signals.emplace_back(
        plain.name, plain.mux, static_cast<uint16_t>(plain.start & 0xFFFFu), static_cast<uint16_t>(plain.length & 0xFFFFu),
        plain.intel, plain.isSigned, plain.factor, plain.offset, plain.minimum, plain.maximum, plain.unit,
        trim(plain.receivers));
    m_signalNameHashes.push_back(nameHashOf(plain.name));

    if (m_debugLog) logDebug("  Signal SG_ ", added.name, " [", added.startBit, "|",
        added.bitLength, "@", (added.isLittleEndian ? "Intel" : "Motorola"), "]");
}

double DbcParser::toLimit(std::string_view text, std::string_view which, std::string_view signalName) {
    try {
        return toDoubleInFull(text);
    } catch (const std::out_of_range&) {
        // A limit beyond what a double holds still says "no limit that matters here": the signal
        // is kept with the nearest double.
        double clamped;
        if (!clampedLimit(text, clamped)) throw;
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.17g", clamped);
        reportWarning(result.warnings, lineNumber, "Signal ", signalName, " at line ", lineNumber, ": ", which, " ",
                      trim(text), " does not fit a double, clamped to ", std::string_view(buffer));
        return clamped;
    }
}

void DbcParser::handleComment(std::string_view statement, size_t firstQuote) {
    std::string_view text;
    if (!quoted(statement, text, firstQuote)) return;
    // The statement opens with the keyword. Where it occurs nowhere else, each pattern can only
    // match there, and one pass decides.
    if (containsKeyword(statement, 1, "CM_")) {
        handleCommentBySearch(statement, text);
        return;
    }
    Cursor c{statement, 3};
    Digits number;
    std::string_view name;
    if (c.ws1()) {
        if (c.lit("BO_")) {
            if (c.ws1() && c.digits(number) && c.ws1() && c.lit('"')) {
                setMessageComment(number, text);
                return;
            }
        } else if (c.lit("SG_")) {
            if (c.ws1() && c.digits(number) && c.ws1() && c.nonSpace(name) && c.ws1() && c.lit('"')) {
                setSignalComment(number, name, text);
                return;
            }
        }
    }
    logGeneralComment(text);
}

void DbcParser::handleCommentBySearch(std::string_view statement, std::string_view text) {
    Digits number;
    std::string_view name;
    if (matchMessageComment(statement, number)) {
        setMessageComment(number, text);
        return;
    }
    if (matchSignalComment(statement, number, name)) {
        setSignalComment(number, name, text);
        return;
    }
    logGeneralComment(text);
}

void DbcParser::setMessageComment(const Digits& number, std::string_view text) {
    const uint32_t n = toU32(number);
    const uint32_t id = n & kIdMask;
    const uint32_t index = firstMessageWithId(messageKey(n));
    if (index == kNone) return;
    setText(result.messages[index].comment, text);
    if (!m_debugLog) return;
    bool longer = false;
    const std::string_view head = utf8Prefix(text, 40, longer);
    logDebug("Comment for message 0x", Hex{id, false}, ": \"", head, (longer ? "..." : ""), "\"");
}

void DbcParser::setSignalComment(const Digits& number, std::string_view name, std::string_view text) {
    const uint32_t index = firstMessageWithId(messageKey(toU32(number)));
    if (index == kNone) return;
    const size_t k = signalNamed(index, name, nameHashOf(name));
    if (k == kNoSignal) return;
    DbcSignal& s = result.messages[index].signals[k];
    setText(s.comment, text);
    if (m_debugLog) logDebug("Comment for signal ", s.name);
}

void DbcParser::handleAttribute(std::string_view line) {
    if (startsWith(line, "BA_DEF_DEF_")) {
        if (matchJ1939Default(line)) j1939ByDefault = true;
        // The default frame format may be given by number, an entry of the attribute's list.
        Cursor c{line, 11};
        std::string_view number;
        if (c.ws1() && c.lit("\"VFrameFormat\"") && c.ws1() && c.digits(number)) {
            c.skipWs();
            if (c.atEnd() || c.peek() == ';') m_frameFormatDefault.assign(number);
        }
        return;
    }
    if (startsWith(line, "BA_DEF_ ") || startsWith(line, "BA_DEF_\t")) readFrameFormatList(line);
    // Most lines are `BA_ "Name" value;` for a name of no special meaning, with the keyword only
    // at the start: then only the generic pattern can match, and only there, in one pass.
    const char* p = line.data() + 3;
    const char* const end = line.data() + line.size();
    if (p < end && isWs(*p)) {
        do ++p; while (p < end && isWs(*p));
        if (p < end && *p == '"') {
            const std::string_view afterQuote(p + 1, static_cast<size_t>(end - p - 1));
            // A start value read at the keyword that opens the line is what the search would find
            // first, wherever else the keyword occurs.
            Digits number;
            std::string_view name, value;
            if (startsWith(afterQuote, "GenSigStartValue\"") && startValueAt(Cursor{line, 3}, number, name, value)) {
                setStartValue(number, name, value);
                return;
            }
            if (!namesSignalOrFrameAttribute(afterQuote) && !containsKeyword(afterQuote, 0, "BA_")) {
                // "(\S+)"\s+(.*)\s*;
                const char* const name = p + 1;
                p = findBlank(name, end);
                if (p - name < 2 || p[-1] != '"' || p == end) return;
                const std::string_view attribute(name, static_cast<size_t>(p - 1 - name));
                do ++p; while (p < end && isWs(*p));
                // `.*` ends at a carriage return inside the line, if any.
                const std::string_view tail(p, static_cast<size_t>(end - p));
                const size_t cr = m_lineMayHoldCr ? tail.find('\r') : npos;
                const char* const restEnd = cr == npos ? end : p + cr;
                // The longest value wins: when blanks from that carriage return on lead to a
                // semicolon, the value runs up to the carriage return, whatever it holds.
                const char* q = restEnd;
                while (q < end && isWs(*q)) ++q;
                if (q < end && *q == ';') {
                    rememberAttribute(attribute, std::string_view(p, static_cast<size_t>(restEnd - p)));
                    return;
                }
                const char* semi = restEnd;
                while (semi > p && semi[-1] != ';') --semi;
                if (semi == p) return;
                rememberAttribute(attribute, std::string_view(p, static_cast<size_t>(semi - 1 - p)));
                return;
            }
        }
    }
    handleAttributeBySearch(line);
}

void DbcParser::handleAttributeBySearch(std::string_view line) {
    Digits number;
    std::string_view name, value;
    const bool special = maySetSignalOrFrameAttribute(line);
    if (special && matchStartValue(line, number, name, value)) {
        setStartValue(number, name, value);
        return;
    }
    std::string_view attribute;
    if (special && matchFrameFormat(line, attribute, number, value)) {
        setFrameFormat(attribute, number, value);
        return;
    }
    if (matchGenericAttribute(line, name, value)) rememberAttribute(name, value);
}

void DbcParser::setStartValue(const Digits& number, std::string_view name, std::string_view value) {
    uint32_t n;
    double start;
    try {
        n = toU32(number);
        start = toDouble(value);
    } catch (const std::exception&) {
        return;
    }
    const bool extended = (n & 0x80000000u) != 0;
    const uint32_t id = extended ? (n & kIdMask) : n;
    const uint32_t hash = nameHashOf(name);
    for (uint32_t index = firstMessageWithId(messageKey(n)); index != kNone; index = m_nextWithId[index]) {
        DbcMessage& m = result.messages[index];
        if (m.id != id || m.isExtended != extended) continue;
        for (size_t k = signalNamed(index, name, hash); k != kNoSignal; k = signalNamed(index, name, hash, k + 1)) {
            m.signals[k].hasStartValue = true;
            m.signals[k].startValue = start;
        }
    }
}

void DbcParser::setFrameFormat(std::string_view attribute, const Digits& number, std::string_view value) {
    uint32_t n;
    try {
        n = toU32(number);
    } catch (const std::exception&) {
        return;
    }
    const bool extended = (n & 0x80000000u) != 0;
    const uint32_t id = extended ? (n & kIdMask) : n;
    for (uint32_t index = firstMessageWithId(messageKey(n)); index != kNone; index = m_nextWithId[index]) {
        DbcMessage& m = result.messages[index];
        if (m.id != id || m.isExtended != extended) continue;
        if (attribute == "VFrameFormat") {
            // A number means an entry of the attribute's list, which the file may define anywhere:
            // the value is read once the whole file is.
            m.hasFrameFormat = true;
            m_frameFormats.emplace_back(index, std::string(value));
        } else {
            m.brs = value != "0";
        }
    }
}

namespace {

// The frame formats by number where a file does not list them itself: the order of the CANdb
// attribute definition.
constexpr std::string_view kStandardFrameFormats[] = {
    "StandardCAN", "ExtendedCAN", "reserved", "J1939PG", "reserved", "reserved", "reserved", "reserved",
    "reserved", "reserved", "reserved", "reserved", "reserved", "reserved", "StandardCAN_FD", "ExtendedCAN_FD"};

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return isDigit(c); });
}

}  // namespace

std::string_view DbcParser::frameFormatName(std::string_view value, std::string_view messageName) {
    if (!allDigits(value)) return value;
    uint64_t number = 0;
    for (char c : value) number = std::min<uint64_t>(number * 10 + static_cast<uint64_t>(c - '0'), 1u << 30);
    if (m_frameFormatNames.empty()) {
        return number < std::size(kStandardFrameFormats) ? kStandardFrameFormats[number] : std::string_view();
    }
    if (number < m_frameFormatNames.size()) return m_frameFormatNames[number];
    reportWarning(result.warnings, 0, "VFrameFormat ", value, " of ", messageName,
                  " is not in the attribute's list of ", m_frameFormatNames.size(), " formats");
    return {};
}

void DbcParser::resolveFrameFormats() {
    if (!m_frameFormatDefault.empty() && frameFormatName(m_frameFormatDefault, "the default") == "J1939PG") {
        j1939ByDefault = true;
    }
    for (const auto& [index, value] : m_frameFormats) {
        DbcMessage& m = result.messages[index];
        const std::string_view format = frameFormatName(value, m.name);
        m.isFd = format == "StandardCAN_FD" || format == "ExtendedCAN_FD";
        m.isJ1939 = m.isExtended && !m.isPlaceholder && format == "J1939PG";
    }
}

// BA_DEF_ BO_ "VFrameFormat" ENUM "name","name",... ;
void DbcParser::readFrameFormatList(std::string_view line) {
    Cursor c{line, 7};
    if (!(c.ws1() && c.lit("BO_") && c.ws1() && c.lit("\"VFrameFormat\"") && c.ws1() && c.lit("ENUM"))) return;
    std::vector<std::string> names;
    while (true) {
        while (!c.atEnd() && (isWs(c.peek()) || c.peek() == ',')) ++c.pos;
        if (!c.lit('"')) break;
        const size_t close = line.find('"', c.pos);
        if (close == npos) break;
        names.emplace_back(line.substr(c.pos, close - c.pos));
        c.pos = close + 1;
    }
    logDebug("VFrameFormat lists ", names.size(), " formats");
    m_frameFormatNames = std::move(names);
}

void DbcParser::rememberAttribute(std::string_view name, std::string_view value) {
    std::string_view v = trim(value);
    if (v.size() > 1 && v.front() == '"' && v.back() == '"') v = slice(v, 1, v.size() - 2);
    // A re-encoded line lives in a buffer that the next line reuses.
    if (m_lineConverted) v = m_ownedTexts.emplace_back(v);

    const size_t hash = nameHashOf(name);
    if (2 * (m_pendingAttributes.size() + 1) > m_attributeSlots.size()) {
        // Grow at half full, so that probes stay short.
        m_attributeSlots.assign(std::max<size_t>(64, m_attributeSlots.size() * 2), 0);
        const size_t mask = m_attributeSlots.size() - 1;
        for (size_t k = 0; k < m_pendingAttributes.size(); ++k) {
            size_t i = m_pendingAttributes[k].hash & mask;
            while (m_attributeSlots[i] != 0) i = (i + 1) & mask;
            m_attributeSlots[i] = static_cast<uint32_t>(k + 1);
        }
    }
    const size_t mask = m_attributeSlots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        uint32_t& slot = m_attributeSlots[i];
        if (slot == 0) {
            if (m_lineConverted) name = m_ownedTexts.emplace_back(name);
            m_pendingAttributes.push_back(PendingAttribute{name, v, hash});
            slot = static_cast<uint32_t>(m_pendingAttributes.size());
            return;
        }
        PendingAttribute& pending = m_pendingAttributes[slot - 1];
        if (pending.hash == hash && sameName(pending.name, name)) {
            pending.value = v;
            return;
        }
    }
}

void DbcParser::storeAttributes() {
    for (const PendingAttribute& pending : m_pendingAttributes) {
        result.attributes.emplace(std::string(pending.name), std::string(pending.value));
    }
    m_pendingAttributes.clear();
    m_attributeSlots.clear();
}

std::vector<DbcValueDescription> DbcParser::readValueList(std::string_view line, std::string_view list,
                                                         size_t* skippedOut) {
    size_t skipped = 0;
    std::vector<DbcValueDescription> values = parseValueList(list, m_valueScratch, skipped);
    if (skipped > 0) {
        reportWarning(result.warnings, lineNumber, "Skipped ", skipped,
                      skipped == 1 ? " value description" : " value descriptions", " that cannot be read at line ",
                      lineNumber, ": ", line);
    }
    if (skippedOut) *skippedOut = skipped;
    return values;
}

void DbcParser::handleValueTable(std::string_view line) {
    std::string_view name, list;
    if (!matchValueTable(line, name, list, m_lineMayHoldCr)) return;
    std::vector<DbcValueDescription> values = readValueList(line, list);
    if (values.empty()) return;
    if (m_debugLog) logDebug("VAL_TABLE_ ", name, " (", values.size(), " entries)");
    result.valueTables[str(name)] = std::move(values);
}

// The usual value description line in one pass: `VAL_ <number> <name> <list>` from the keyword
// that opens it, the number one that fits 32 bits. Where this reads a line, the match reads the
// same; false for anything else.
bool readPlainValueDescriptions(std::string_view line, uint32_t& number, std::string_view& name,
                                std::string_view& list, bool mayHoldCr) {
    const char* p = line.data() + 4;
    const char* const end = line.data() + line.size();
    if (p >= end || !isWs(*p)) return false;
    do ++p; while (p < end && isWs(*p));
    const char* const digits = p;
    uint64_t value = 0;
    while (p < end && isDigit(*p)) value = value * 10 + static_cast<uint64_t>(*p++ - '0');
    if (p == digits || p - digits > 10 || value > 0xFFFFFFFFu || p >= end || !isWs(*p)) return false;
    do ++p; while (p < end && isWs(*p));
    const char* const nameEnd = findBlank(p, end);
    if (nameEnd == p || nameEnd == end) return false;
    name = std::string_view(p, static_cast<size_t>(nameEnd - p));
    p = nameEnd;
    do ++p; while (p < end && isWs(*p));
    // `.*`: up to a carriage return inside the line, if any.
    const void* cr = mayHoldCr ? std::memchr(p, '\r', static_cast<size_t>(end - p)) : nullptr;
    list = std::string_view(p, static_cast<size_t>((cr ? static_cast<const char*>(cr) : end) - p));
    number = static_cast<uint32_t>(value);
    return true;
}

void DbcParser::handleValueDescriptions(std::string_view line) {
    std::string_view name, list;
    uint32_t number;
    if (!readPlainValueDescriptions(line, number, name, list, m_lineMayHoldCr)) {
        std::string_view digits;
        if (!matchValueDescriptions(line, digits, name, list, m_lineMayHoldCr)) return;
        number = toU32(digits);
    }
    const uint32_t id = messageKey(number);
    // Files give many signals the same list ("0 \"Off\" 1 \"On\""), often one line after another:
    // the same text as the last list read gives the same entries, copied from the signal that holds
    // them rather than read again.
    const bool sameAsLast = m_lastValueList.message != kNone && !m_lineConverted && list == m_lastValueList.text;
    size_t skipped = 0;
    std::vector<DbcValueDescription> values =
        sameAsLast ? std::as_const(result.messages)[m_lastValueList.message].signals[m_lastValueList.signal].valueDescriptions
                   : readValueList(line, list, &skipped);
    if (values.empty()) return;
    DbcMessage* owner = nullptr;
    if (DbcSignal* signal = findSignalInMessagesWithId(id, name, &owner)) {
        if (m_debugLog) logDebug("VAL_ for ", signal->name, " (", values.size(), " entries)");
        signal->valueDescriptions = std::move(values);
        // Only lists read whole, from the file's own text, are reused.
        if (skipped == 0 && !m_lineConverted) {
            const DbcMessage* const first = std::as_const(result.messages).data();
            m_lastValueList = LastValueList{list, static_cast<uint32_t>(owner - first),
                                            static_cast<size_t>(signal - owner->signals.data())};
        } else if (m_lastValueList.message != kNone &&
                   &std::as_const(result.messages)[m_lastValueList.message].signals[m_lastValueList.signal] == signal) {
            m_lastValueList = LastValueList{};
        }
        return;
    }
    reportWarning(result.warnings, lineNumber, "VAL_ referenced unknown signal ", name);
}

void DbcParser::handleValueType(std::string_view line) {
    std::string_view number, name, typeText;
    if (!matchValueType(line, number, name, typeText)) return;
    const uint32_t id = messageKey(toU32(number));
    int32_t type = toI32(typeText);
    if (type != 1 && type != 2) type = 0;
    DbcSignal* signal = findSignalInMessagesWithId(id, name);
    if (!signal) return;
    if (type == 1 && signal->bitLength != 32) {
        reportWarning(result.warnings, lineNumber, "SIG_VALTYPE_ declares float for ", signal->name,
                      " but bitLength=", signal->bitLength, " (expected 32) — keeping as integer");
        return;
    }
    if (type == 2 && signal->bitLength != 64) {
        reportWarning(result.warnings, lineNumber, "SIG_VALTYPE_ declares double for ", signal->name,
                      " but bitLength=", signal->bitLength, " (expected 64) — keeping as integer");
        return;
    }
    signal->valueType = type;
    logDebug("SIG_VALTYPE_ ", signal->name, " = ", (type == 1 ? "float32" : type == 2 ? "double64" : "integer"));
}

// BO_TX_BU_ <number> : <node>,<node>... ;
void DbcParser::handleTransmitters(std::string_view line) {
    Cursor c{line, 9};
    std::string_view number;
    c.skipWs();
    const bool matched = c.digits(number) && (c.skipWs(), c.lit(':'));
    if (!matched) {
        reportWarning(result.warnings, lineNumber, "Failed to parse transmitter line ", lineNumber, ": ", line);
        return;
    }
    std::vector<std::string_view> names;
    while (!c.atEnd() && c.peek() != ';') {
        while (!c.atEnd() && (isWs(c.peek()) || c.peek() == ',')) ++c.pos;
        const size_t start = c.pos;
        while (!c.atEnd() && !isWs(c.peek()) && c.peek() != ',' && c.peek() != ';') ++c.pos;
        if (c.pos > start) names.push_back(line.substr(start, c.pos - start));
    }
    const uint32_t n = toU32(number);
    const bool extended = (n & 0x80000000u) != 0;
    const uint32_t id = extended ? (n & kIdMask) : n;
    bool found = false;
    for (uint32_t index = firstMessageWithId(messageKey(n)); index != kNone; index = m_nextWithId[index]) {
        DbcMessage& m = result.messages[index];
        if (m.id != id || m.isExtended != extended) continue;
        found = true;
        for (std::string_view name : names) {
            if (std::find(m.transmitters.begin(), m.transmitters.end(), name) == m.transmitters.end()) {
                m.transmitters.emplace_back(name);
            }
        }
    }
    if (!found) reportWarning(result.warnings, lineNumber, "BO_TX_BU_ referenced unknown message ", number);
}

// SG_MUL_VAL_ <number> <signal> <switch> <low>-<high>, <low>-<high>... ;
void DbcParser::handleMultiplexValues(std::string_view line) {
    Cursor c{line, 11};
    std::string_view number, signalName, switchName;
    std::vector<DbcMultiplexRange> ranges;
    const auto bound = [&](uint64_t& value) {
        std::string_view digits;
        if (!c.digits(digits)) return false;
        value = 0;
        for (char d : digits) {
            const uint64_t digit = static_cast<uint64_t>(d - '0');
            if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
            value = value * 10 + digit;
        }
        return true;
    };
    bool matched = c.ws1() && c.digits(number) && c.ws1() && c.nonSpace(signalName) && c.ws1() && c.nonSpace(switchName);
    while (matched) {
        c.skipWs();
        DbcMultiplexRange range;
        if (!bound(range.low) || (c.skipWs(), !c.lit('-')) || (c.skipWs(), !bound(range.high))) {
            matched = false;
            break;
        }
        ranges.push_back(range);
        c.skipWs();
        if (c.lit(',')) continue;
        matched = c.atEnd() || c.lit(';');
        break;
    }
    if (!matched || ranges.empty()) {
        reportWarning(result.warnings, lineNumber, "Failed to parse extended multiplexing line ", lineNumber, ": ",
                      line);
        return;
    }
    DbcMessage* message = nullptr;
    DbcSignal* signal = findSignalInMessagesWithId(messageKey(toU32(number)), signalName, &message);
    if (!signal) {
        reportWarning(result.warnings, lineNumber, "SG_MUL_VAL_ referenced unknown signal ", signalName);
        return;
    }
    const bool switchKnown = std::any_of(message->signals.begin(), message->signals.end(),
                                         [&](const DbcSignal& s) { return sameName(s.name, switchName); });
    if (!switchKnown) {
        reportWarning(result.warnings, lineNumber, "SG_MUL_VAL_ for ", signal->name, " names switch ", switchName,
                      ", which ", message->name, " does not have");
        return;
    }
    // Further lines for the same switch add ranges; a line naming another switch replaces them.
    if (signal->multiplexorSwitch != switchName) {
        signal->multiplexorSwitch.assign(switchName);
        signal->multiplexRanges.clear();
    }
    signal->multiplexRanges.insert(signal->multiplexRanges.end(), ranges.begin(), ranges.end());
    logDebug("SG_MUL_VAL_ ", signal->name, " by ", signal->multiplexorSwitch, " (", signal->multiplexRanges.size(),
             " ranges)");
}

}  // namespace Core::Services
