/*
 * Tests AscLogger's ASC text log support. It covers exporting messages to a file, importing files,
 * parsing single CAN, CAN FD and LIN lines, live logging, and what happens when a write fails.
 * Helpers write a header and body to a temporary file and import it, or export a two-message file
 * and return the second message's line, so most cases compare one formatted line or one parsed
 * message. Timestamps count 100-nanosecond ticks, as headerBase's factor of 10000000 per second
 * shows, and file times are seconds from the header's date. The long-file tests check that reading
 * in pieces on several threads gives each line once and applies header lines from where they
 * stand.
 */
#include "core/logfiles/AscReader.h"
#include "core/logfiles/AscWriter.h"
#include "core/logfiles/BatchPipeline.h"

#include "LogTestSupport.h"
#include "support/DecimalCommaLocale.h"
#include "support/FileContents.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"

#include <clocale>
#include <functional>

using namespace LogTest;
using TestSupport::FileSizeLimit;
using TestSupport::LogCapture;
using TestSupport::readFile;
using TestSupport::TemporaryFolder;
using TestSupport::writeFile;
using Core::LogFiles::AscCanFdRecord;
using Core::LogFiles::AscLinRecord;
using Core::LogFiles::AscLogger;

namespace {

// The line written for a message placed 1.5 s after the first message of an export.
std::string exportedLine(const Message& message)
{
    // The first message sets the time origin, so the second comes out at 1.500000 (15000000
    // ticks).
    TemporaryFolder dir;
    Message first = can(0x1, false, {}, kBase);
    Message second = message;
    second.timestamp = kBase + 15000000;
    EXPECT_TRUE(AscLogger::exportToFile(dir.file("one.asc"), {first, second}));
    const std::vector<std::string> lines = splitLines(readFile(dir.file("one.asc")));
    // An export of two messages has seven lines: four header lines, the two messages and the End
    // TriggerBlock trailer. Index 5 is therefore the message under test, and any other count
    // yields a string that no expected line equals.
    return lines.size() == 7 ? lines[5] : std::string("<missing>");
}

std::vector<Message> importText(const std::string& body, const std::string& header = "")
{
    TemporaryFolder dir;
    const std::string path = dir.file("in.asc");
    writeFile(path,
        (header.empty() ? std::string("date Tue Mar 05 13:00:00.000 2024\nbase hex  timestamps absolute\n") : header)
            + body);
    return AscLogger::importFromFile(path);
}

// The run of fourteen blanks that classic frame lines put between the identifier and the
// direction.
const std::string k14(14, ' ');

// `text` padded with blanks to `length` bytes, CR LF included.
std::string paddedLine(const std::string& text, std::size_t length)
{
    // The text must be at most length minus 2 bytes. A 30-byte text padded to 40 gets 8 blanks,
    // then CR LF.
    return text + std::string(length - 2 - text.size(), ' ') + "\r\n";
}

// A classic frame line whose time, identifier and data byte all follow from n.
std::string numberedLine(uint32_t n, int base = 16)
{
    char text[64];
    // The time is n microseconds, split into seconds and a six-digit fraction. The identifier
    // keeps the low 11 bits and the data byte the low 8. For n = 45000 the hex form is 0.045000 1
    // 7C8 Rx d 1 C8.
    std::snprintf(text, sizeof text, base == 16 ? "%u.%06u 1 %X Rx d 1 %02X" : "%u.%06u 1 %u Rx d 1 %u", n / 1000000,
        n % 1000000, n & 0x7FF, n & 0xFF);
    return text;
}

void expectNumbered(const Message& m, uint32_t n, int64_t base, const std::string& context)
{
    EXPECT_EQ(n & 0x7FFu, m.id()) << context;
    EXPECT_EQ(std::vector<uint8_t>(1, static_cast<uint8_t>(n & 0xFF)), m.data()) << context;
    // A message read from numberedLine(n) must lie n microseconds after the time base.
    EXPECT_EQ(base + static_cast<int64_t>(n) * kMicro, m.timestamp) << context;
}

// The same header as importText's default, but with CR LF endings, as the long-file tests use
// throughout.
const std::string kHeader = "date Tue Mar 05 13:00:00.000 2024\r\nbase hex  timestamps absolute\r\n";

int64_t headerBase()
{
    std::tm local {};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = 13;
    // tm_mon counts from 0. A tm_isdst of -1 lets mktime decide on daylight saving, so the result
    // matches the local time written in kHeader.
    local.tm_isdst = -1;
    // Seconds since the epoch become ticks here, the same unit as Message timestamps.
    return static_cast<int64_t>(std::mktime(&local)) * 10000000;
}

} // namespace

TEST(AscWriter, LineFormsMatchTheFormat)
{
    struct Case {
        const char* name;
        Message message;
        std::string expected;
    };
    // Twelve characters wide, right-aligned, since exportedLine puts the message 1.5 s after the
    // first.
    const std::string t = "    1.500000";
    const std::vector<Case> cases = {
        {"classic 11-bit", can(0x123, false, {1, 2, 3}, 0), t + " 1  123" + k14 + "Rx   d 3 01 02 03"},
        {"classic 29-bit gets the x marker", can(0x18FEF100, true, {0xAA}, 0, 1, 1), t + " 2  18FEF100x" + k14 + "Tx   d 1 AA"},
        {"small 29-bit identifier keeps its marker", can(0x7F, true, {}, 0), t + " 1  7Fx" + k14 + "Rx   d 0"},
        {"remote frame", remote(0x321, false, 8, 0), t + " 1  321" + k14 + "Rx   r 8"},
        {"remote 29-bit", remote(0x1234567, true, 2, 0, 3), t + " 4  1234567x" + k14 + "Rx   r 2"},
        {"CAN FD with BRS, 12 bytes", canFd(0x1AB, false, bytes(12), true, false, 0),
            t + " CANFD   1 Rx      1AB 1 0 9 12 00 07 0E 15 1C 23 2A 31 38 3F 46 4D        0    0     3000"
                "        0        0        0        0        0"},
        {"CAN FD with ESI only, 29-bit", canFd(0x18FEF100, true, {0xFF, 0, 1, 2, 3}, false, true, 0, 0, 1),
            t + " CANFD   1 Tx 18FEF100x 0 1 5  5 FF 00 01 02 03        0    0     5000"
                "        0        0        0        0        0"},
        {"error frame", errorFrame({}, 0, 2), t + " 3  ErrorFrame"},
        {"LIN frame, no baud rate", lin(0x10, bytes(8), 0, 0),
            t + " L1 10 Rx 8 00 07 0e 15 1c 23 2a 31  checksum = ea  header time = 34, full time = 124"
                "  SOF = 1.493542  BR = 19200  break = 0 0  EOH = 0.000000  EOB = 0.000000  sim = 0"
                "  EOF = 1.500000  RBR = 19200  HBR = 19200.000000  HSO = 0  RSO = 0  CSM = enhanced"},
        {"LIN no response", lin(0x3D, {}, 1, 0, 9600),
            t + " L1 3d TransmErr  header time = 34, full time = 34  SOF = 1.496458  BR = 9600  break = 0 0"
                "  EOH = 0.000000  HBR = 9600.000000  HSO = 0  CSM = classic"},
        {"LIN receive error with data", lin(0x10, {0x11, 0x22}, 1, 0),
            t + " L1 10 2 RcvError: timeout while waiting for data byte  StateReason = 0  ShortError = 0"
                "  DlcTimeout = 0  HasDatabytes = 1 11 22  SOF = 1.496667  BR = 19200  break = 0 0  EOH = 0.000000"
                "  EOB = 0.000000  RBR = 19200  HBR = 19200.000000  HSO = 0  RSO = 0  CSM = enhanced"},
        {"LIN checksum error on 0x3D is classic", lin(0x3D, {1, 2}, 2, 0, 19200, true, 1, 1),
            t + " L2 3d CSErr Tx 2 01 02  checksum = fc  header time = 34, full time = 64  SOF = 1.496667"
                "  BR = 19200  break = 0 0  EOH = 0.000000  EOB = 0.000000  sim = 0  EOF = 1.500000  RBR = 19200"
                "  HBR = 19200.000000  HSO = 0  RSO = 0  CSM = classic"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, exportedLine(c.message)) << c.name;
}

// The application runs in the user's locale; the file keeps a point as its decimal separator.
TEST(AscWriter, TimesUseAPointInALocaleWithADecimalComma)
{
    std::string line;
    {
        TestSupport::DecimalCommaLocale locale;
        // The guard object switches the process locale and puts it back at the end of the scope;
        // the line is built inside it.
        if (!locale.active())
            GTEST_SKIP() << "no locale with a decimal comma is installed";
        line = exportedLine(lin(0x10, bytes(8), 0, 0));
    }
    // Under a decimal-comma locale an unguarded format would write 1,493542 here.
    EXPECT_NE(std::string::npos, line.find("  SOF = 1.493542  ")) << line;
    EXPECT_NE(std::string::npos, line.find("  EOF = 1.500000  ")) << line;
}

TEST(AscWriter, CanFdDlcCodes)
{
    // CAN FD lengths above 8 take the next code up. Thirteen bytes need a 16-byte frame, code a;
    // 48 bytes give e and 64 give f.
    const std::vector<std::pair<std::size_t, char>> cases = {{5, '5'}, {8, '8'}, {12, '9'}, {13, 'a'}, {48, 'e'}, {64, 'f'}};
    for (const auto& [length, code] : cases) {
        const std::string line = exportedLine(canFd(0x10, false, bytes(length), false, false, 0));
        std::istringstream tokens(line);
        std::string token;
        // The eighth token holds the code: time, CANFD, channel, direction, identifier, BRS, ESI,
        // then the code.
        for (int i = 0; i < 8; ++i)
            tokens >> token;
        EXPECT_EQ(std::string(1, code), token) << length << " bytes";
    }
}

TEST(AscWriter, ExportHeaderCarriesTheTimeBaseAndTimesAreRelative)
{
    TemporaryFolder dir;
    const int64_t first = kBase + 250 * kMilli;
    std::vector<Message> messages = {can(0x1, false, {}, first), can(0x2, false, {}, first + 3 * kMicro + 4),
        can(0x3, false, {}, first + 3 * kMicro + 9)};
    ASSERT_TRUE(AscLogger::exportToFile(dir.file("a.asc"), messages));
    const std::vector<std::string> lines = splitLines(readFile(dir.file("a.asc")));
    ASSERT_EQ(8u, lines.size());
    const std::string date = AscLogger::formatDate(first);
    EXPECT_EQ("date " + date, lines[0]);
    EXPECT_EQ("base hex  timestamps absolute", lines[1]);
    EXPECT_EQ("internal events logged", lines[2]);
    EXPECT_EQ("Begin TriggerBlock " + date, lines[3]);
    EXPECT_EQ("    0.000000", lines[4].substr(0, 12));
    // Rounded to the nearest whole microsecond, as the readers round.
    EXPECT_EQ("    0.000003", lines[5].substr(0, 12));
    EXPECT_EQ("    0.000004", lines[6].substr(0, 12));
    EXPECT_EQ("End TriggerBlock", lines[7]);
    // The header date keeps the first message's milliseconds, .250.
    EXPECT_NE(std::string::npos, date.find(".250 "));
}

TEST(AscWriter, EmptyExportIsHeaderAndTrailer)
{
    TemporaryFolder dir;
    LogCapture log;
    ASSERT_TRUE(AscLogger::exportToFile(dir.file("e.asc"), {}));
    const std::vector<std::string> lines = splitLines(readFile(dir.file("e.asc")));
    // Four header lines and the trailer, with no message lines.
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ("End TriggerBlock", lines[4]);
    EXPECT_TRUE(log.containsFragment("AscLogger::exportToFile: exported 0 messages to "));
    EXPECT_TRUE(AscLogger::importFromFile(dir.file("e.asc")).empty());
}

TEST(AscWriter, ClassicRowLongerThanEightBytesIsSkippedWithALogLine)
{
    TemporaryFolder dir;
    LogCapture log;
    // Twenty bytes cannot appear on a classic line, so this message is left out and named in the
    // log.
    Message j1939(FrameId(0x18EBFF00, true), "tp", 20, Protocol::J1939);
    j1939.timestamp = kBase;
    ASSERT_TRUE(AscLogger::exportToFile(dir.file("j.asc"), {can(0x5, false, {1}, kBase), j1939}));
    EXPECT_TRUE(log.containsFragment("skipped message ID=0x18EBFF00 with 20 data bytes"));
    const auto back = AscLogger::importFromFile(dir.file("j.asc"));
    // Only the first message remains, so the skip did not end the export.
    ASSERT_EQ(1u, back.size());
    EXPECT_EQ(0x5u, back[0].id());
}

TEST(AscRoundTrip, EveryLineKindReadsBackWithItsAbsoluteTime)
{
    TemporaryFolder dir;
    std::vector<Message> messages = {
        can(0x123, false, {1, 2, 3}, kBase, 0, 0),
        can(0x7FF, false, bytes(8), kBase + 1 * kMicro, 1, 1),
        can(0x18FEF100, true, {0xAA}, kBase + 10 * kMicro, 2, 0),
        can(0x100, true, {}, kBase + 11 * kMicro, 3, 1), // 29-bit identifier below 0x800
        remote(0x321, false, 4, kBase + 20 * kMicro, 0),
        remote(0x1ABCDE, true, 8, kBase + 21 * kMicro, 1),
        canFd(0x1AB, false, bytes(12), true, false, kBase + 30 * kMicro, 0, 1),
        canFd(0x1FFFFFFF, true, bytes(64), true, true, kBase + 31 * kMicro, 1),
        canFd(0x55, false, bytes(3), false, true, kBase + 32 * kMicro),
        errorFrame({}, kBase + 40 * kMicro, 1),
        lin(0x10, bytes(8), 0, kBase + 1000 * kMicro, 19200, true, 0, 1),
        lin(0x3C, {1, 2}, 0, kBase + 1001 * kMicro, 9600, false, 1, 0),
        lin(0x3D, {}, 1, kBase + 2000 * kMicro, 19200, false, 0),
        lin(0x11, {5, 6, 7}, 1, kBase + 3000 * kMicro, 10417, true, 1),
        lin(0x12, {9}, 2, kBase + 4000 * kMicro, 19200, true, 0, 1),
        can(0x42, false, {0x42}, kBase + 123456789 * kMicro),
    };
    ASSERT_TRUE(AscLogger::exportToFile(dir.file("all.asc"), messages));
    const std::vector<Message> back = AscLogger::importFromFile(dir.file("all.asc"));
    ASSERT_EQ(messages.size(), back.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const Message& m = messages[i];
        expectSameFrame(m, back[i], "message " + std::to_string(i));
        EXPECT_EQ(m.timestamp, back[i].timestamp) << i;
        const bool errorEvent = m.protocol() == Protocol::LIN && m.frameKind == 1;
        // LIN messages with frameKind 1 are written as error events and read back as received
        // (direction 0), whatever direction they had.
        EXPECT_EQ(errorEvent ? 0 : m.direction, back[i].direction) << i; // error events read as received
        if (m.protocol() == Protocol::LIN) {
            EXPECT_EQ(m.linBaudRate, back[i].linBaudRate) << i;
            EXPECT_EQ(m.enhancedChecksum, back[i].enhancedChecksum) << i;
        }
    }
}

// An export larger than the steps in which it is handed to the disk while being written reads back
// whole, every frame in its place.
TEST(AscRoundTrip, LongExportReadsBackWhole)
{
    TemporaryFolder dir;
    std::vector<Message> messages;
    for (uint32_t n = 0; n < 300000; ++n)
        messages.push_back(can(n & 0x7FF, false, {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16)}, kBase + n * kMicro));
    const std::string path = dir.file("long.asc");
    ASSERT_TRUE(AscLogger::exportToFile(path, messages));
    // More than 8 MiB (8 << 20 bytes) of text, enough for the writer to hand the file to the disk
    // in several steps.
    ASSERT_GT(readFile(path).size(), std::size_t(8) << 20);
    const std::vector<Message> back = AscLogger::importFromFile(path);
    ASSERT_EQ(messages.size(), back.size());
    // Mismatches are counted rather than reported one by one, so a shift does not flood the output
    // with 300000 failures.
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (back[i].id() != messages[i].id() || back[i].data() != messages[i].data()
            || back[i].timestamp - back[0].timestamp != messages[i].timestamp - messages[0].timestamp)
            ++wrong;
    }
    EXPECT_EQ(0u, wrong);
}

TEST(AscRoundTrip, LinWithoutBaudRateReadsBackAt19200)
{
    TemporaryFolder dir;
    // No baud rate is given; the import is expected to produce 19200, the same figure the writer
    // prints as BR in that case.
    ASSERT_TRUE(AscLogger::exportToFile(dir.file("l.asc"), {lin(0x20, {1}, 0, kBase)}));
    const auto back = AscLogger::importFromFile(dir.file("l.asc"));
    ASSERT_EQ(1u, back.size());
    EXPECT_EQ(19200u, back[0].linBaudRate);
}

TEST(AscReader, ClassicAndCanFdLines)
{
    struct Case {
        const char* name;
        std::string line;
        std::function<void(const std::vector<Message>&)> check;
    };
    // Wraps a check on one message in a check that exactly one message was read.
    auto one = [](std::function<void(const Message&)> f) {
        return [f](const std::vector<Message>& v) {
            ASSERT_EQ(1u, v.size());
            f(v[0]);
        };
    };
    auto none = [](const std::vector<Message>& v) { EXPECT_TRUE(v.empty()); };
    const std::vector<Case> cases = {
        {"trailing x marks 29-bit", "1.0 1 123x Rx d 1 01", one([](const Message& m) {
             EXPECT_TRUE(m.extended());
             EXPECT_EQ(0x123u, m.id());
         })},
        {"upper-case X too", "1.0 1 123X Rx d 1 01", one([](const Message& m) { EXPECT_TRUE(m.extended()); })},
        {"no marker above 0x7FF is 29-bit", "1.0 1 18FEF100 Rx d 0", one([](const Message& m) {
             EXPECT_TRUE(m.extended());
             EXPECT_EQ(0x18FEF100u, m.id());
         })},
        {"no marker, 11-bit", "1.0 2 7FF Tx d 2 AB CD", one([](const Message& m) {
             EXPECT_FALSE(m.extended());
             EXPECT_EQ(1, m.direction);
             EXPECT_EQ(1, m.channel);
             EXPECT_EQ((std::vector<uint8_t> {0xAB, 0xCD}), m.data());
         })},
        {"remote with DLC", "1.0 1 123 Rx r 8", one([](const Message& m) {
             EXPECT_TRUE(m.remote);
             EXPECT_EQ(8, m.length());
         })},
        {"remote without DLC", "1.0 1 123x Rx r", one([](const Message& m) {
             EXPECT_TRUE(m.remote);
             EXPECT_TRUE(m.extended());
             EXPECT_EQ(0, m.length());
         })},
        {"hex DLC D with 8 bytes", "1.0 1 64 Rx d D 01 02 03 04 05 06 07 08",
            one([](const Message& m) { EXPECT_EQ(8, m.length()); })},
        {"DLC 12 reads 8 bytes", "1.0 1 64 Rx d 12 01 02 03 04 05 06 07 08 09",
            one([](const Message& m) { EXPECT_EQ(8, m.length()); })},
        {"DLC -1 gives length 0", "1.0 1 64 Rx d -1", one([](const Message& m) { EXPECT_EQ(0, m.length()); })},
        {"fifth token neither d nor r", "1.0 1 64 Rx x 1 01", none},
        {"data byte written with 18 digits", "1.0 1 64 Rx d 1 0000000000000000AB",
            one([](const Message& m) { EXPECT_EQ((std::vector<uint8_t> {0xAB}), m.data()); })},
        {"identifier beyond 64 bits", "1.0 1 10000000000000123 Rx d 0", none},
        {"channel 0 stays 0", "1.0 0 64 Rx d 0", one([](const Message& m) { EXPECT_EQ(0, m.channel); })},
        {"CAN FD without tokens after the data is FD", "1.0 CANFD 1 Rx 123 1 0 2 2 AA BB", one([](const Message& m) {
             EXPECT_TRUE(m.fd);
             EXPECT_TRUE(m.brs);
             EXPECT_EQ(2, m.length());
         })},
        {"CAN FD flags 0 is a classic frame of at most 8 bytes",
            "1.0 CANFD 1 Rx 123 1 1 9 12 00 01 02 03 04 05 06 07 08 09 0A 0B 0 0 0 0 0 0 0 0 0",
            one([](const Message& m) {
                EXPECT_FALSE(m.fd);
                EXPECT_FALSE(m.brs);
                EXPECT_FALSE(m.esi);
                EXPECT_EQ(8, m.length());
            })},
        {"CAN FD flags 3000 set BRS over a 0 token", "1.0 CANFD 1 Rx 123 0 0 1 1 AA 0 0 3000 0 0 0 0 0",
            one([](const Message& m) { EXPECT_TRUE(m.brs); })},
        {"CAN FD with a symbolic name", "1.0 CANFD 2 Tx 18FEF100x EngineData 0 1 2 2 AA BB 0 0 5000 0 0 0 0 0",
            one([](const Message& m) {
                EXPECT_TRUE(m.extended());
                EXPECT_TRUE(m.esi);
                EXPECT_EQ(1, m.channel);
                EXPECT_EQ(1, m.direction);
                EXPECT_EQ(2, m.length());
            })},
        {"CAN FD declaring 65 bytes", "1.0 CANFD 1 Rx 123 0 0 f 65 00", none},
        {"CAN FD data byte above FF", "1.0 CANFD 1 Rx 123 0 0 1 1 100", none},
        {"CAN FD identifier beyond 29 bits", "1.0 CANFD 1 Rx 3FFFFFFFx 0 0 1 1 00", none},
        {"empty line", "", none},
        {"comment", "// version 9.0.0", none},
        {"single token", "1.000000", none},
        {"statistic line", "1.0 1 Statistic: D 0 R 0 XD 0 XR 0 E 0 O 0 B 0.00%", none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets CR LF and the default hex, absolute header from importText.
        c.check(importText(c.line + "\r\n"));
    }
}

// Lines are split 64 bytes at a time: tokens that cross a block edge, every blank kind, a last
// line without LF that fills whole blocks, and more tokens than the reader keeps.
TEST(AscReader, TokensAcrossBlockEdgesAndBlankKinds)
{
    const auto classicAt = [](std::size_t idStart) {
        // The identifier 18FEF100x starts at idStart, so with 60..66 it crosses the 64-byte edge.
        std::string line = "1.0 1";
        // "1.0 1" is 5 bytes, so idStart - 5 blanks put the identifier at byte idStart. For 60 to
        // 63 it straddles the 64-byte edge, for 64 it starts on it, and 127 and 128 test the next
        // edge.
        line += std::string(idStart - line.size(), ' ');
        return line + "18FEF100x Rx d 3 0A 0B 0C";
    };
    for (std::size_t idStart : {60u, 62u, 63u, 64u, 65u, 120u, 127u, 128u}) {
        SCOPED_TRACE(idStart);
        const auto v = importText(classicAt(idStart) + "\n");
        ASSERT_EQ(1u, v.size());
        EXPECT_EQ(0x18FEF100u, v[0].id());
        EXPECT_TRUE(v[0].extended());
        EXPECT_EQ((std::vector<uint8_t> {0x0A, 0x0B, 0x0C}), v[0].data());
    }

    // Tab, vertical tab, form feed, blank and CR each separate tokens, and leading blanks are
    // skipped.
    const auto blanks = importText("\t1.0\t1\v123\fRx \t d 2\t01\v02 \r\n");
    ASSERT_EQ(1u, blanks.size());
    EXPECT_EQ(0x123u, blanks[0].id());
    EXPECT_EQ((std::vector<uint8_t> {0x01, 0x02}), blanks[0].data());

    // The last line ends the file exactly at a block edge, with no LF behind it.
    for (std::size_t total : {64u, 128u}) {
        SCOPED_TRACE(total);
        std::string line = "1.0 1 123 Rx d 2 01";
        // total - size - 3 blanks followed by " 02" make the line exactly total bytes, with no
        // line end after it.
        line += std::string(total - line.size() - 3, ' ') + " 02";
        ASSERT_EQ(total, line.size());
        const auto v = importText(line);
        ASSERT_EQ(1u, v.size());
        EXPECT_EQ((std::vector<uint8_t> {0x01, 0x02}), v[0].data());
    }

    // 300 tokens: the frame's own tokens come first and still read.
    std::string many = "1.0 CANFD 1 Rx 123 1 0 f 64";
    for (int i = 0; i < 64; ++i)
        many += " 5A";
    many += " 0 0 3000"; // the flags: FD with BRS
    for (int i = 0; i < 224; ++i)
        many += " 0";
    const auto v = importText(many + "\n");
    ASSERT_EQ(1u, v.size());
    EXPECT_EQ(std::vector<uint8_t>(64, 0x5A), v[0].data());

    // The same splitting on a line held in a string, not read from a file.
    AscCanFdRecord record;
    // The head of many is 27 bytes, so substr(27) keeps the data and flags. Seventy leading blanks
    // push every token past the first 64-byte block.
    ASSERT_TRUE(AscLogger::parseCanLine(std::string(70, ' ') + "2.5 CANFD 3 Tx 7FF 1 1 f 64" + many.substr(27), record));
    EXPECT_EQ(0x7FFu, record.id);
    // Channel 3 in the text is stored as 2.
    EXPECT_EQ(2, record.channel);
    EXPECT_EQ(std::vector<uint8_t>(64, 0x5A), record.data);
}

TEST(AscReader, RejectedFramesAreLoggedWithTheReason)
{
    LogCapture log;
    // DLC 8 with only seven bytes is refused whole, with the reason in the log.
    EXPECT_TRUE(importText("1.0 1 64 Rx d 8 01 02 03 04 05 06 07\n").empty());
    EXPECT_TRUE(log.containsFragment("AscLogger::importFromFile: skip malformed line: Data size does not match message data length"));
    // With its x marker the identifier is 29-bit, but 3FFFFFFF needs 30 bits.
    EXPECT_TRUE(importText("1.0 CANFD 1 Rx 3FFFFFFFx 0 0 1 1 00\n").empty());
    EXPECT_TRUE(log.containsFragment("AscLogger::importFromFile: skip malformed CANFD line: Extended frame ID exceeds 29-bit limit"));
}

// Lines found by fuzzing: each overflowed an integer on the way to a message.
TEST(AscReader, LinesWhoseNumbersDoNotFitAreSkippedWithALogLine)
{
    struct Case {
        const char* name;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"time of 9.2e11 seconds", "922337203685.477580 1 10 Rx d 0"},
        {"time of 13 digits", "1234567890123.000000 1 10 Rx d 0"},
        {"time of 20 digits", "99999999999999999999.5 1 10 Rx d 0"},
        {"exponent time beyond the clock", "9.3e11 CANFD 1 Rx 10 0 0 0 0"},
        {"negative time before any clock", "-999999999999.0 L1 10 Rx 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // Each bad line is followed by a valid one, which must still be read; one bad line must
        // not end the import.
        const auto v = importText(c.line + "\n1.000000 1 11 Rx d 1 AA\n");
        ASSERT_EQ(1u, v.size()) << "the next line is still read";
        EXPECT_EQ(0x11u, v[0].id());
        // Exactly one log line per bad line.
        EXPECT_EQ(1, log.countFragment("AscLogger::importFromFile: skip malformed line: time out of range"));
    }
    // The lowest int as a LIN channel wraps like every other channel number.
    const auto lin = importText("1.000000 L-2147483648 10 Rx 1 01\n");
    ASSERT_EQ(1u, lin.size());
    EXPECT_EQ(255, lin[0].channel);
}

// "timestamps relative": every time counts from the previous event, frames or not.
TEST(AscReader, RelativeTimestampsCountFromThePreviousEvent)
{
    // Relative times: 0.5 s, then the statistic line adds 1.25 s, then the frame adds 0.25 s. The
    // second frame therefore sits 1.5 s after the first, and the CAN FD frame 1 us later.
    const auto v = importText("0.500000 1 10 Rx d 0\n1.250000 1 Statistic: D 0 R 0\n0.250000 1 11 Rx d 0\n"
                              "0.000001 CANFD 1 Rx 12 0 0 0 0\n",
        "date Tue Mar 05 13:00:00.000 2024\nbase hex  timestamps relative\n");
    ASSERT_EQ(3u, v.size());
    EXPECT_EQ(1500000 * kMicro, v[1].timestamp - v[0].timestamp);
    EXPECT_EQ(1 * kMicro, v[2].timestamp - v[1].timestamp);
    const auto absolute = importText("0.500000 1 10 Rx d 0\n0.250000 1 11 Rx d 0\n");
    ASSERT_EQ(2u, absolute.size());
    // Absolute times are taken as written; the second frame comes out 0.25 s earlier than the
    // first, with no reordering or clamping.
    EXPECT_EQ(-250000 * kMicro, absolute[1].timestamp - absolute[0].timestamp);
}

TEST(AscReader, WhatCannotBeOpenedAsAFileIsAnError)
{
    TemporaryFolder dir;
    // A missing file and a folder both give an empty result and an open failure, and no parsed
    // summary is logged.
    for (const std::string& path : {dir.file("missing.asc"), dir.path()}) {
        SCOPED_TRACE(path);
        LogCapture log;
        EXPECT_TRUE(AscLogger::importFromFile(path).empty());
        EXPECT_TRUE(log.containsFragment("AscLogger::importFromFile: failed to open file " + path));
        EXPECT_FALSE(log.containsFragment("AscLogger::importFromFile: parsed "));
    }
}

TEST(AscReader, DecimalBaseAppliesToIdentifiersAndData)
{
    const std::string header = "date Tue Mar 05 13:00:00.000 2024\nbase dec  timestamps absolute\n";
    // 291 is 0x123 and 4660 is 0x1234. The x marker still marks a 29-bit identifier in decimal.
    // LIN identifiers and data bytes are read in decimal too.
    const auto v = importText("1.0 1 291 Rx d 2 10 255\n1.0 1 100x Tx d 1 7\n"
                              "1.0 CANFD 1 Rx 4660 1 0 2 2 1 2\n1.0 L1 61 Rx 1 200\n",
        header);
    ASSERT_EQ(4u, v.size());
    EXPECT_EQ(0x123u, v[0].id());
    EXPECT_EQ((std::vector<uint8_t> {10, 255}), v[0].data());
    EXPECT_TRUE(v[1].extended());
    EXPECT_EQ(100u, v[1].id());
    EXPECT_EQ(0x1234u, v[2].id());
    EXPECT_EQ((std::vector<uint8_t> {1, 2}), v[2].data());
    EXPECT_EQ(61u, v[3].id());
    EXPECT_EQ((std::vector<uint8_t> {200}), v[3].data());
}

TEST(AscReader, LinLines)
{
    struct Case {
        std::string line;
        bool accepted;
        uint8_t channel;
        std::size_t length;
        uint32_t baud;
        int32_t event;
    };
    const std::vector<Case> cases = {
        {"1.0 Li 10 Rx 1 01", true, 0, 1, 0, 0},
        {"1.0 L0 10 Rx 1 01", true, 255, 1, 0, 0},
        {"1.0 L1 40 Rx 1 01", false, 0, 0, 0, 0},
        {"1.0 L1 10 Rx 8 01 02 03 04 05 06  checksum = 00", true, 0, 6, 0, 0},
        {"1.0 L1 10 Rx 1 01  BR = 9600", true, 0, 1, 9600, 0},
        {"1.0 L1 10 Rx 1 01  RBR = 9600", true, 0, 1, 0, 0},
        {"1.0 L2 10 CSErr Rx 2 01 02  BR = 19200  CSM = classic", true, 1, 2, 19200, 2},
        {"1.0 L1 3d TransmErr  header time = 34", true, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        AscLinRecord record;
        ASSERT_EQ(c.accepted, AscLogger::parseLinLine(c.line, record));
        if (!c.accepted)
            continue;
        EXPECT_EQ(c.channel, record.channel);
        EXPECT_EQ(c.length, record.data.size());
        EXPECT_EQ(c.baud, record.linBaudRate);
        EXPECT_EQ(c.event, record.linEvent);
    }
    AscCanFdRecord fd;
    // parseCanLine accepts only CANFD lines; a classic line is refused.
    EXPECT_FALSE(AscLogger::parseCanLine("1.0 1 123 Rx d 1 01", fd));
    ASSERT_TRUE(AscLogger::parseCanLine("2.5 CANFD 3 Tx 1ABx 1 0 2 2 AA BB", fd));
    EXPECT_DOUBLE_EQ(2.5, fd.timeSeconds);
    EXPECT_EQ(2, fd.channel);
    EXPECT_TRUE(fd.extended);
}

// Long files are read in pieces on several threads. A line that begins in a piece belongs to it
// wherever it ends: here lines of 40 bytes after a first line one byte shorter than, as long as
// or one byte longer than the length that ends the first piece between two lines put that end
// one byte before a line, at its first byte, and between its CR and LF.
TEST(AscReader, LinesAcrossPieceBoundariesReadOnce)
{
    // The first line plus whole 40-byte lines then end exactly at the piece size P, since aligned
    // + 40 * (P / 40 - 1) = P. The three first-line lengths move every later line by one byte
    // either way.
    const std::size_t aligned = 40 + Core::LogFiles::kImportPieceBytes % 40;
    for (std::size_t first : {aligned - 1, aligned, aligned + 1}) {
        SCOPED_TRACE("first line of " + std::to_string(first) + " bytes");
        std::string body = paddedLine(numberedLine(0), first);
        for (uint32_t n = 1; n <= 30000; ++n)
            body += paddedLine(numberedLine(n), 40);
        // About 1.2 MB in 40-byte lines must span several pieces, or the threads would have
        // nothing to split.
        ASSERT_GT(body.size(), 4 * Core::LogFiles::kImportPieceBytes); // several pieces, read on threads
        const auto v = importText(body, kHeader);
        ASSERT_EQ(30001u, v.size());
        for (uint32_t n = 0; n < v.size(); ++n)
            expectNumbered(v[n], n, headerBase(), "line " + std::to_string(n));
    }
}

// What a line changes holds from that line on, also when it stands in a later piece: a date
// moves the time base, a number base and relative times send the rest of the file through the
// reading in order.
TEST(AscReader, HeaderLinesDeepInALongFileApplyFromThere)
{
    // Lines of about 26 bytes: the date stands in a later piece than the first, the decimal base in
    // a later one still.
    ASSERT_LT(Core::LogFiles::kImportPieceBytes, 45000u * 26);
    const uint32_t kLines = 120000;
    std::string body;
    for (uint32_t n = 0; n < kLines; ++n) {
        if (n == 45000)
            body += "Begin TriggerBlock Tue Mar 05 14:00:00.000 2024\r\n";
        if (n == 90000)
            body += "base dec  timestamps absolute\r\n";
        if (n == 100000)
            body += "base dec  timestamps relative\r\n";
        if (n > 100000)
            body += "0.000001 1 1 Rx d 0\r\n";
        else
            body += numberedLine(n, n >= 90000 ? 10 : 16) + "\r\n";
    }
    const auto v = importText(body, kHeader);
    ASSERT_EQ(kLines, v.size());
    // One hour in 100-nanosecond ticks.
    const int64_t hour = 3600LL * 10000000;
    expectNumbered(v[44999], 44999, headerBase(), "before the date");
    expectNumbered(v[45000], 45000, headerBase() + hour, "after the date");
    expectNumbered(v[89999], 89999, headerBase() + hour, "before the decimal base");
    expectNumbered(v[90000], 90000, headerBase() + hour, "decimal base");
    expectNumbered(v[99999], 99999, headerBase() + hour, "last absolute");
    // Relative: the line of 100000 us counts from the line before it, each later one 1 us on.
    EXPECT_EQ(headerBase() + hour + (99999 + 100000) * kMicro, v[100000].timestamp);
    // Header lines are not messages, so message indexes stay equal to n, and each of the 19999
    // later lines adds 1 us.
    EXPECT_EQ(v[100000].timestamp + (kLines - 1 - 100000) * kMicro, v.back().timestamp);
}

TEST(AscReader, TimesAreRebuiltFromTheDateWhenItParses)
{
    std::tm local {};
    local.tm_year = 2014 - 1900;
    local.tm_mon = 4;
    local.tm_mday = 27;
    local.tm_hour = 16;
    local.tm_min = 9;
    local.tm_sec = 35;
    local.tm_isdst = -1;
    const int64_t pmSecond = static_cast<int64_t>(std::mktime(&local)) * 10000000;
    // pmSecond is the header's second in ticks; the .120 fraction adds 120 ms.
    const int64_t pm = pmSecond + 120 * kMilli;

    struct Case {
        const char* name;
        std::string header;
        int64_t base; // 0: the moment of the import
    };
    const std::vector<Case> cases = {
        {"12-hour clock with pm", "date Tue May 27 04:09:35.120 pm 2014\n", pm},
        {"24-hour clock", "date Tue May 27 16:09:35.120 2014\n", pm},
        // Other writers drop trailing zeros: the fraction is a fraction of a second.
        {"two decimals", "date Tue May 27 04:09:35.12 pm 2014\n", pm},
        {"one decimal", "date Tue May 27 04:09:35.5 pm 2014\n", pmSecond + 500 * kMilli},
        {"seven decimals", "date Tue May 27 16:09:35.1234567 2014\n", pmSecond + 1234567},
        {"no decimals", "date Tue May 27 16:09:35 2014\n", pmSecond},
        {"trigger block date wins", "date Mon Jan 01 00:00:00.000 2001\nBegin Triggerblock Tue May 27 16:09:35.120 2014\n", pm},
        {"unreadable date falls back to now", "date sometime last week\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t before = Message::currentTimestamp();
        const auto v = importText("0.000003 1 10 Rx d 0\n", c.header);
        ASSERT_EQ(1u, v.size());
        if (c.base != 0) {
            EXPECT_EQ(c.base + 3 * kMicro, v[0].timestamp);
        } else {
            // before is cut to a multiple of 10 ticks (one microsecond), so a base kept at
            // microsecond resolution still passes. The upper bound leaves room for the 3 us
            // offset.
            EXPECT_GE(v[0].timestamp, before / 10 * 10);
            EXPECT_LE(v[0].timestamp, Message::currentTimestamp() + 10 * kMicro);
        }
    }
}

TEST(AscLive, LogsRelativeToTheStartTime)
{
    TemporaryFolder dir;
    LogCapture log;
    AscLogger logger;
    const std::string path = dir.file("live.asc");
    // The start time, not the first message, is the file's time origin.
    const int64_t start = kBase + 500 * kMilli;
    ASSERT_TRUE(logger.startLogging(path, start));
    // A second start while a file is open is refused and does not create the other file.
    EXPECT_FALSE(logger.startLogging(dir.file("other.asc"), 0)) << "second start while open";
    EXPECT_FALSE(exists(dir.file("other.asc")));
    // A message 5 ms before the start is written at 0.000000, never at a negative time.
    EXPECT_TRUE(logger.logMessage(can(0x10, false, {1}, start - 5 * kMilli)));
    // 4 ticks past 1.5 s rounds down to 1.500000; 6 ticks rounds up to 1.500001.
    EXPECT_TRUE(logger.logMessage(can(0x11, false, {2}, start + 15000000 + 4)));
    EXPECT_TRUE(logger.logMessage(can(0x12, false, {3}, start + 15000000 + 6)));
    EXPECT_EQ(3u, logger.messageCount());
    EXPECT_TRUE(log.contains(LogCapture::Level::Debug, "AscLogger: logged message ID=0x11 #2"));
    EXPECT_TRUE(logger.isLogging());
    EXPECT_TRUE(logger.stopLogging());
    // Only the first stop succeeds; the path and message count stay readable afterwards.
    EXPECT_FALSE(logger.stopLogging());
    EXPECT_FALSE(logger.isLogging());
    EXPECT_FALSE(logger.logMessage(can(0x13, false, {}, start)));
    EXPECT_EQ(path, logger.currentFilePath());
    EXPECT_EQ(3u, logger.messageCount());

    const std::vector<std::string> lines = splitLines(readFile(path));
    ASSERT_EQ(8u, lines.size());
    EXPECT_EQ("date " + AscLogger::formatDate(start), lines[0]);
    EXPECT_EQ("    0.000000", lines[4].substr(0, 12)) << "before the start";
    EXPECT_EQ("    1.500000", lines[5].substr(0, 12));
    EXPECT_EQ("    1.500001", lines[6].substr(0, 12));
    EXPECT_EQ("End TriggerBlock", lines[7]);
    const auto back = AscLogger::importFromFile(path);
    ASSERT_EQ(3u, back.size());
    // The file holds whole microseconds, so the 4 extra ticks are lost on the way back.
    EXPECT_EQ(start + 15000000, back[1].timestamp);
}

TEST(AscFailures, ExportToAFullDeviceFailsAndLeavesTheDeviceAlone)
{
    LogCapture log;
    std::vector<Message> messages;
    for (int i = 0; i < 20000; ++i)
        messages.push_back(can(static_cast<uint32_t>(i & 0x7FF), false, bytes(8), kBase + i));
    // Writes to /dev/full fail with no space left, so the export must report failure.
    EXPECT_FALSE(AscLogger::exportToFile("/dev/full", messages));
    EXPECT_TRUE(log.containsFragment("AscLogger::exportToFile: failed to write /dev/full"));
    struct stat st {};
    ASSERT_EQ(0, ::stat("/dev/full", &st));
    // The device is still a character device, so a failed export did not replace or remove the
    // target.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_FALSE(AscLogger::exportToFile("/nonexistent-folder/x.asc", messages));
}

TEST(AscFailures, FailedExportKeepsTheOldFileAndLeavesNoPartialFile)
{
    TemporaryFolder dir;
    const std::string path = dir.file("keep.asc");
    writeFile(path, "old content");
    std::vector<Message> messages;
    for (int i = 0; i < 50000; ++i)
        messages.push_back(can(0x100, false, bytes(8), kBase + i));
    {
        // The guard caps the size of files written inside its scope and lifts the cap when it
        // ends; 50000 lines exceed 256 KiB.
        FileSizeLimit limit(256 * 1024);
        EXPECT_FALSE(AscLogger::exportToFile(path, messages));
    }
    EXPECT_EQ("old content", readFile(path));
    // The folder holds only the original file, so no temporary or partial file is left behind.
    EXPECT_EQ(std::vector<std::string> {"keep.asc"}, dir.entries());
}

TEST(AscFailures, FailedLiveLogStopsOnceAndKeepsWhatIsOnDisk)
{
    TemporaryFolder dir;
    LogCapture log;
    const std::string path = dir.file("live.asc");
    AscLogger logger;
    ASSERT_TRUE(logger.startLogging(path, kBase));
    int accepted = 0;
    {
        FileSizeLimit limit(512 * 1024);
        for (int i = 0; i < 40000; ++i) {
            // The first refused message ends the loop; accepted counts what the logger took before
            // writing failed.
            if (!logger.logMessage(can(0x100, false, bytes(8), kBase + i)))
                break;
            ++accepted;
        }
    }
    EXPECT_LT(accepted, 40000);
    EXPECT_TRUE(logger.failed());
    EXPECT_FALSE(logger.lastError().empty());
    EXPECT_FALSE(logger.isLogging());
    EXPECT_FALSE(logger.logMessage(can(0x100, false, {}, kBase)));
    // After a failure stop also returns false, and the failure is logged once, not for every later
    // message.
    EXPECT_FALSE(logger.stopLogging());
    EXPECT_EQ(1u, log.countFragment("AscLogger: writing " + path + " failed"));
    // What reached the disk is still there and reads.
    const auto back = AscLogger::importFromFile(path);
    EXPECT_GT(back.size(), 1000u);
    // Messages written before the failure read back, never more than were accepted; over 1000
    // shows a good part reached the disk.
    EXPECT_LE(back.size(), static_cast<std::size_t>(accepted));
}
