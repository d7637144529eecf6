/*
 * Checks the crash reporter's fixed-buffer text routines: appending into a FixedText, the UTC
 * calendar conversion, the table from signal to exception code, JSON-safe copying, module naming
 * and the one-line JSON report. The ProcessMaps tests cover the reading of a maps text that finds
 * which module holds a faulting address. The small helpers below wrap each fixed-buffer routine so
 * that a case can be compared as a std::string. The ProcessMaps tests write their maps text to a
 * file in a temporary folder and pass its descriptor to findFaultModule or FdLineReader, so
 * reading is exercised on a real file.
 */
#include "infrastructure/crash/CrashReportText.h"
#include "infrastructure/crash/ProcessMaps.h"
#include "support/FileContents.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using namespace Infrastructure::Crash;

namespace {

// 32 bytes hold the 16 hex digits of any 64-bit value plus the terminator, so no case here can
// overflow the buffer.
std::string hexText(std::uint64_t value, int minDigits, bool upperCase)
{
    char buffer[32];
    FixedText text(buffer, sizeof buffer);
    text.appendHex(value, minDigits, upperCase);
    return text.c_str();
}

// Builds the occurredAt shape of the report line without its Z; the widths zero-pad each part, and
// the 23 characters fit well inside 40 bytes.
std::string timeText(std::int64_t milliseconds)
{
    const UtcTime t = utcFromUnixMilliseconds(milliseconds);
    char buffer[40];
    FixedText text(buffer, sizeof buffer);
    text.appendDecimal(t.year, 4).append("-").appendDecimal(t.month, 2).append("-").appendDecimal(t.day, 2)
        .append("T").appendDecimal(t.hour, 2).append(":").appendDecimal(t.minute, 2).append(":")
        .appendDecimal(t.second, 2).append(".").appendDecimal(t.millisecond, 3);
    return text.c_str();
}

// The string starts as maxBytes plus one zero bytes, so a copy of up to maxBytes still ends in a
// zero, and c_str() then cuts it at the first zero, just after what was copied.
std::string jsonSafe(const std::string& text, std::size_t maxBytes)
{
    std::string out(maxBytes + 1, '\0');
    copyJsonSafeText(text.data(), text.size(), out.data(), maxBytes);
    return out.c_str();
}

} // namespace

// Eight bytes leave room for seven characters beside the terminator, so after "abc042" only one
// more character would fit.
TEST(CrashReportText, FixedTextKeepsWholeAppendsOnly)
{
    char buffer[8];
    FixedText text(buffer, sizeof buffer);
    text.append("abc").appendDecimal(42, 3);
    EXPECT_EQ(std::string(text.c_str()), "abc042");
    EXPECT_FALSE(text.overflowed());
    // Two more characters do not fit beside the terminating zero: nothing of them is kept, and
    // nothing after them either.
    text.append("xy").append("z");
    EXPECT_TRUE(text.overflowed());
    EXPECT_EQ(std::string(text.c_str()), "abc042");
    EXPECT_EQ(text.size(), 6u);

    // minDigits only pads with zeros up to that width; a longer value prints in full, as the
    // all-ones value gives 16 digits with a width of 1.
    EXPECT_EQ(hexText(0, 1, false), "0");
    EXPECT_EQ(hexText(0xC0000005u, 8, true), "C0000005");
    EXPECT_EQ(hexText(0x1a, 8, false), "0000001a");
    EXPECT_EQ(hexText(0xffffffffffffffffull, 1, false), "ffffffffffffffff");
}

// Example: 951782400000 ms is 11016 whole days, which is 10957 days to 2000-01-01 (30 years, 7 of
// them leap years) plus 31 for January and 28 for February, landing on February 29.
TEST(CrashReportText, UtcCalendar)
{
    struct Case {
        std::int64_t milliseconds;
        const char* expected;
    };
    const Case cases[] = {
        {0, "1970-01-01T00:00:00.000"},
        {951782400000, "2000-02-29T00:00:00.000"},   // leap day of a year divisible by 400
        {951868799999, "2000-02-29T23:59:59.999"},
        {4107542399999, "2100-02-28T23:59:59.999"},  // 2100 has no leap day
        {4107542400000, "2100-03-01T00:00:00.000"},
        {1718467200123, "2024-06-15T16:00:00.123"},
        {1735689599999, "2024-12-31T23:59:59.999"},
        {-1, "1969-12-31T23:59:59.999"},
    };
    // The -1 case shows that a negative count rounds down into the previous second, to
    // 1969-12-31T23:59:59.999, rather than toward zero.
    for (const Case& c : cases)
        EXPECT_EQ(timeText(c.milliseconds), c.expected) << c.milliseconds;
}

// In these cases SIGSEGV gets one code whatever its si_code, even SI_USER from a sent signal,
// while SIGBUS, SIGILL and SIGFPE choose their code by si_code.
TEST(CrashReportText, SignalsGetWindowsExceptionCodes)
{
    struct Case {
        int signal;
        int code;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0xC0000005}, {SIGSEGV, SEGV_ACCERR, 0xC0000005},
        {SIGBUS, BUS_ADRALN, 0x80000002},   {SIGBUS, BUS_ADRERR, 0xC0000006},
        {SIGILL, ILL_ILLOPN, 0xC000001D},   {SIGILL, ILL_PRVOPC, 0xC0000096},
        {SIGFPE, FPE_INTDIV, 0xC0000094},   {SIGFPE, FPE_INTOVF, 0xC0000095},
        {SIGFPE, FPE_FLTDIV, 0xC000008E},   {SIGFPE, FPE_FLTINV, 0xC0000090},
        {SIGSEGV, SI_USER, 0xC0000005},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exceptionCodeForSignal(c.signal, c.code), c.expected) << c.signal << "/" << c.code;
}

// Quote, backslash and control bytes become '_' rather than being escaped, so the output never
// grows; valid UTF-8 stays whole, and each byte that begins no valid character, overlong forms and
// surrogates included, becomes one underscore.
TEST(CrashReportText, TextsAreMadeSafeForJson)
{
    struct Case {
        const char* what;
        std::string text;
        std::size_t maxBytes;
        std::string expected;
    };
    const Case cases[] = {
        {"plain version", "1.7.0", 32, "1.7.0"},
        {"cut to 32 of 40", std::string(40, '9'), 32, std::string(32, '9')},
        {"quote, backslash, control bytes", "a\"b\\c\td\x01", 32, "a_b_c_d_"},
        {"UTF-8 kept", "版本 2", 32, "版本 2"},
        {"a character cut by the limit is left out", "ab版", 4, "ab"},
        {"bytes of no character", "a\xff" "b\xc3", 32, "a_b_"},
        {"overlong form", "\xc0\xaf", 32, "__"},
        {"surrogate", "\xed\xa0\x80", 32, "___"},
    };
    // In the limit case "ab" takes 2 of the 4 bytes and the next character needs 3, so the whole
    // character is left out instead of being cut.
    for (const Case& c : cases)
        EXPECT_EQ(jsonSafe(c.text, c.maxBytes), c.expected) << c.what;
}

// The name is the text after the last slash, with a trailing " (deleted)" dropped and quote,
// backslash and control bytes turned into '_'; it is written only if it is valid UTF-8 and fits
// with its terminator in 128 bytes, so 127 bytes fit and 128 do not.
TEST(CrashReportText, ModuleNames)
{
    struct Case {
        const char* what;
        std::string path;
        bool named;
        std::string expected;
    };
    const std::string longest(127, 'm');
    const Case cases[] = {
        {"file name after the last slash", "/usr/lib/x86_64-linux-gnu/libQt5Core.so.5.15.8", true, "libQt5Core.so.5.15.8"},
        {"double quote and backslash", "/opt/a\"b\\c.so", true, "a_b_c.so"},
        {"control byte", "/opt/a\x01" "b", true, "a_b"},
        {"replaced file", "/opt/tarvo/tarvo_studio (deleted)", true, "tarvo_studio"},
        {"UTF-8 name", "/opt/模块.so", true, "模块.so"},
        {"127 bytes fit", "/opt/" + longest, true, longest},
        {"128 bytes do not", "/opt/" + longest + "m", false, ""},
        {"not UTF-8", "/opt/lib\xff.so", false, ""},
        {"no file name", "/opt/", false, ""},
    };
    for (const Case& c : cases) {
        // The buffer starts as "untouched", so the second check proves that a refused path writes
        // nothing into it.
        char name[128] = "untouched";
        EXPECT_EQ(moduleReportName(c.path.data(), c.path.size(), name, sizeof name), c.named) << c.what;
        EXPECT_EQ(std::string(name), c.named ? c.expected : std::string("untouched")) << c.what;
    }
}

// The fields appear in a fixed order and the line ends with a newline; the returned value is its
// length, the offset is unpadded lowercase hex after 0x, and the time carries a Z.
TEST(CrashReportText, ReportLine)
{
    const CrashReportFields fields{"0123456789abcdef0123456789abcdef", "1.7.0", "C0000005", "tarvo_studio", 0x1a2b,
                                   utcFromUnixMilliseconds(1718467200123)};
    char line[kMaxReportLineBytes + 1];
    const std::size_t length = formatReportLine(fields, line, sizeof line);
    const std::string expected =
        "{\"reportId\":\"0123456789abcdef0123456789abcdef\",\"appVersion\":\"1.7.0\",\"exceptionCode\":\"C0000005\","
        "\"faultModule\":\"tarvo_studio\",\"faultOffset\":\"0x1a2b\",\"occurredAt\":\"2024-06-15T16:00:00.123Z\"}\n";
    EXPECT_EQ(std::string(line, length), expected);

    CrashReportFields reason = fields;
    reason.exceptionCode = "TERMINATE";
    reason.faultModule = "unknown";
    // Offset zero still prints as 0x0 rather than being left empty.
    reason.faultOffset = 0;
    EXPECT_NE(std::string(line, formatReportLine(reason, line, sizeof line))
                  .find("\"exceptionCode\":\"TERMINATE\",\"faultModule\":\"unknown\",\"faultOffset\":\"0x0\""),
              std::string::npos);

    // A line that would pass the report's limit, or the buffer, is not written at all.
    const std::string huge(800, 'x');
    CrashReportFields tooLong = fields;
    tooLong.faultModule = huge.c_str();
    EXPECT_EQ(formatReportLine(tooLong, line, sizeof line), 0u);
    // Here every field fits the limit, but 100 bytes are fewer than this line needs, so the call
    // again returns 0.
    EXPECT_EQ(formatReportLine(fields, line, 100), 0u);
}

namespace {

// A maps text as the kernel writes it: a PIE executable, an anonymous region, the C library
// (one of its segments far from its first page) and the stack.
const char* const kMaps =
    "55d0c0a00000-55d0c0a02000 r--p 00000000 08:01 1234                       /usr/bin/tarvo_studio\n"
    "55d0c0a02000-55d0c0a08000 r-xp 00002000 08:01 1234                       /usr/bin/tarvo_studio\n"
    "55d0c0a08000-55d0c0a09000 rw-p 00008000 08:01 1234                       /usr/bin/tarvo_studio\n"
    "55d0c1000000-55d0c1021000 rw-p 00000000 00:00 0                          [heap]\n"
    "7f0000000000-7f0000100000 rwxp 00000000 00:00 0 \n"
    "7f1000000000-7f1000028000 r--p 00000000 08:01 777                        /usr/lib/x86_64-linux-gnu/libc.so.6\n"
    "7f1000028000-7f10001bd000 r-xp 00028000 08:01 777                        /usr/lib/x86_64-linux-gnu/libc.so.6\n"
    "7f2000000000-7f2000001000 r-xp 00003000 08:01 999                        /opt/plugin \"x\".so\n"
    "7ffc00000000-7ffc00021000 rw-p 00000000 00:00 0                          [stack]\n";

// Members are built in declaration order, so folder exists before path is taken from it; the
// destructor closes the descriptor before the members, and thus the folder, are destroyed.
struct MapsFile {
    explicit MapsFile(const std::string& text)
    {
        TestSupport::writeFile(path, text);
        fd = ::open(path.c_str(), O_RDONLY);
    }
    ~MapsFile() { ::close(fd); }
    TestSupport::TemporaryFolder folder;
    std::string path = folder.file("maps");
    int fd = -1;
};

} // namespace

// Each base equals a segment's start minus its file offset: 0x55d0c0a02000 minus 0x2000 and
// 0x7f1000028000 minus 0x28000 give their first pages, and 0x7f2000000000 minus 0x3000 gives
// 0x7f1fffffd000. Heap, stack and anonymous regions have no file and so are no module, and a
// mapping's end address lies outside it. The quotes in the plugin's path become '_' in its name.
TEST(ProcessMaps, FaultModuleAndOffset)
{
    struct Case {
        std::uintptr_t address;
        bool found;
        std::uintptr_t base;
        const char* name;
    };
    const Case cases[] = {
        {0x55d0c0a00010, true, 0x55d0c0a00000, "tarvo_studio"},
        {0x55d0c0a04567, true, 0x55d0c0a00000, "tarvo_studio"},
        {0x55d0c0a08fff, true, 0x55d0c0a00000, "tarvo_studio"},
        {0x7f1000030000, true, 0x7f1000000000, "libc.so.6"},
        // No first page listed: the base follows from the file offset.
        {0x7f2000000800, true, 0x7f1fffffd000, "plugin _x_.so"},
        {0x55d0c1000100, false, 0, nullptr}, // heap
        {0x7f0000000100, false, 0, nullptr}, // anonymous code
        {0x7ffc00000100, false, 0, nullptr}, // stack
        {0x55d0c0a09000, false, 0, nullptr}, // just past a mapping
        {0x10, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        // A new file and descriptor for each case, so no case depends on where an earlier read
        // left the file offset.
        MapsFile maps(kMaps);
        const FaultModule module = findFaultModule(maps.fd, c.address);
        EXPECT_EQ(module.found, c.found) << std::hex << c.address;
        if (!c.found)
            continue;
        EXPECT_EQ(module.base, c.base) << std::hex << c.address;
        EXPECT_TRUE(module.named);
        EXPECT_STREQ(module.name, c.name);
    }
}

TEST(ProcessMaps, ModuleFoundAfterManyLinesAndWithoutFinalLineFeed)
{
    // 500 filler lines put the wanted mapping beyond three fills of the reader's buffer, and the
    // last line has no line feed, so the search must carry lines across refills and still read a
    // final unfinished line.
    std::string text;
    for (int i = 0; i < 500; ++i) {
        char line[128];
        std::snprintf(line, sizeof line, "%012x-%012x r--p 00000000 08:01 %d /usr/lib/filler%d.so\n",
                      0x100000 + i * 0x2000, 0x101000 + i * 0x2000, 5000 + i, i);
        text += line;
    }
    text += "7f1000000000-7f1000028000 r-xp 00000000 08:01 777 /usr/lib/last.so"; // no line feed
    ASSERT_GT(text.size(), 3 * FdLineReader::kBufferSize);
    MapsFile maps(text);
    const FaultModule module = findFaultModule(maps.fd, 0x7f1000000042);
    ASSERT_TRUE(module.found);
    EXPECT_STREQ(module.name, "last.so");
    EXPECT_EQ(module.base, 0x7f1000000000u);
}

TEST(ProcessMaps, LineLongerThanTheBufferIsCutAndTheNextLineRead)
{
    // A line longer than the buffer comes back as its first kBufferSize bytes; the rest up to its
    // line feed is skipped, not returned as another line. An empty line comes back empty, and a
    // last line without a line feed is still returned.
    const std::string longLine = "x" + std::string(FdLineReader::kBufferSize + 100, 'y');
    MapsFile file(longLine + "\nshort\n\nlast");
    FdLineReader reader(file.fd);
    const char* line = nullptr;
    std::size_t length = 0;
    std::vector<std::string> lines;
    while (reader.next(line, length))
        lines.emplace_back(line, length);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], longLine.substr(0, FdLineReader::kBufferSize));
    EXPECT_EQ(lines[1], "short");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "last");
}

TEST(ProcessMaps, MalformedLinesAreNoMapping)
{
    // These fail for being empty, lacking the fields after the range, having a non-hex offset, or
    // having no inode before the path.
    const char* const lines[] = {"", "garbage", "55d0-55d1", "55d0-55d1 r--p zz 08:01 1 /x", "55d0-55d1 r--p 0 08:01 /x"};
    for (const char* line : lines) {
        MapsEntry entry;
        EXPECT_FALSE(parseMapsLine(line, std::strlen(line), entry)) << line;
    }
    MapsEntry entry;
    // Everything after the inode and its padding is the path, so spaces inside it are kept while
    // the leading spaces are not.
    const std::string path = "55d0-55d1 r--p 00000000 08:01 12   /a b/c d.so";
    ASSERT_TRUE(parseMapsLine(path.data(), path.size(), entry));
    EXPECT_EQ(std::string(entry.path, entry.pathLength), "/a b/c d.so");
    EXPECT_EQ(entry.inode, 12u);
}
