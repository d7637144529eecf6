/*
 * Tests TrcLogger's TRC files: the exact header and line format of exports, live logging with its
 * start and stop rules, round trips through export and import, and the reader's handling of each
 * file version, damaged lines and time offsets. Failures on a full or size-limited disk are tested
 * last. Helpers write text into temporary folders and build messages and tick timestamps; the
 * localTicks helper shows that one second is 10000000 ticks.
 */
#include "core/hardware/CanErrorInfo.h"
#include "core/logfiles/TrcReader.h"
#include "core/logfiles/TrcWriter.h"

#include "LogTestSupport.h"
#include "support/FileContents.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"

#include <charconv>
#include <ctime>
#include <functional>

using namespace LogTest;
using TestSupport::FileSizeLimit;
using TestSupport::LogCapture;
using TestSupport::readFile;
using TestSupport::TemporaryFolder;
using TestSupport::writeFile;
using Core::Hardware::CanErrorInfo;
using Core::LogFiles::ParsedLogFrame;
using Core::LogFiles::TrcLogger;
using Core::LogFiles::TrcReadResult;

namespace {

// The lines after the 14 header lines of an exported file.
std::vector<std::string> exportedLines(const std::vector<Message>& messages)
{
    // The folder is removed when the function returns, so the file is read into lines before that.
    TemporaryFolder dir;
    EXPECT_TRUE(TrcLogger::exportToFile(dir.file("x.trc"), messages));
    std::vector<std::string> lines = splitLines(readFile(dir.file("x.trc")));
    // A file too short for a header returns one marker line, so callers' size checks fail with a
    // readable value instead of indexing past the end.
    if (lines.size() < 14)
        return {"<no header>"};
    // Drops the 14 header lines; that count matches the full header expected in
    // HeaderNamesTheStartTimeAndThePath.
    return std::vector<std::string>(lines.begin() + 14, lines.end());
}

std::vector<uint8_t> errorPayload(uint8_t code, bool countersValid)
{
    // The counters are fixed at 130 and 7; they appear as the last two bytes 82 and 07 of an error
    // line, or as 00 00 when countersValid is false.
    CanErrorInfo info;
    info.errorCode = code;
    info.txErrorCount = 130;
    info.rxErrorCount = 7;
    info.countersValid = countersValid;
    return info.encode();
}

TrcReadResult readText(const std::string& text)
{
    TemporaryFolder dir;
    writeFile(dir.file("in.trc"), text);
    return TrcLogger::readFile(dir.file("in.trc"));
}

int64_t localTicks(int year, int month, int day, int hour, int minute, int second, int millis)
{
    // tm_isdst -1 lets mktime decide on daylight saving, so the result is the given local
    // wall-clock time. Seconds become ticks by multiplying by 10000000.
    std::tm local {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&local)) * 10000000 + millis * kMilli;
}

} // namespace

// Each expected line holds the number, the offset, the type (DT, RR, FD, FB with BRS, FE with ESI,
// BI with both, ER), the bus as channel plus one, the identifier, the direction, the DLC and the
// data.
TEST(TrcWriter, LineFormsMatchTheFormat)
{
    struct Case {
        const char* name;
        Message message;
        std::string expected;
    };
    // Every case is the second message, 15000000 ticks (1.5 s) after the first, so its prefix is
    // number 2 at offset 1500.000 ms.
    const std::string n = "      2      1500.000 ";
    // In the error cases the second data byte is 01 for a received frame and 00 for a transmitted
    // one. The 10-byte CAN FD case is padded with zeros to 12 bytes and written with DLC 9.
    const std::vector<Case> cases = {
        {"standard identifier, four digits right-aligned in eight", can(0x123, false, {1, 2, 3}, 0),
            n + "DT  1     0123 Rx -  3    01 02 03"},
        {"extended identifier with all eight digits", can(0x7F, true, {0xAA}, 0, 1, 1),
            n + "DT  2 0000007F Tx -  1    AA"},
        {"no data", can(0x7FF, false, {}, 0, 3), n + "DT  4     07FF Rx -  0   "},
        {"remote frame of length 12 shows 8 and no data", remote(0x321, false, 12, 0), n + "RR  1     0321 Rx -  8   "},
        {"CAN FD, 10 bytes with BRS: DLC 9 and 12 bytes", canFd(0x1AB, false, bytes(10), true, false, 0),
            n + "FB  1     01AB Rx -  9    00 07 0E 15 1C 23 2A 31 38 3F 00 00"},
        {"CAN FD without flags", canFd(0x18FEF100, true, {5}, false, false, 0), n + "FD  1 18FEF100 Rx -  1    05"},
        {"CAN FD with ESI", canFd(0x1, false, {}, false, true, 0), n + "FE  1     0001 Rx -  0   "},
        {"CAN FD with both", canFd(0x1, false, {9, 9}, true, true, 0), n + "BI  1     0001 Rx -  2    09 09"},
        {"error frame: stuff error, received, counters", errorFrame(errorPayload(CanErrorInfo::kErrorStuff, true), 0, 2),
            n + "ER  3        - Rx -  5    04 01 00 07 82"},
        {"error frame: bit error, transmitted", [] {
             // The payload is built without counters, and the direction is switched to Tx
             // afterwards.
             Message m = errorFrame(errorPayload(CanErrorInfo::kErrorBitDominant, false), 0);
             m.direction = Message::kDirectionTx;
             return m;
         }(),
            n + "ER  1        - Tx -  5    01 00 00 00 00"},
        {"error frame without a payload: type 8, no counters", errorFrame({}, 0), n + "ER  1        - Rx -  5    08 01 00 00 00"},
    };
    for (const Case& c : cases) {
        // A first frame exactly at kBase fixes the start, so the case's offset is measured from
        // kBase.
        Message first = can(0x1, false, {}, kBase);
        Message second = c.message;
        // Replaces whatever time the case was built with, which is 0 in every case.
        second.timestamp = kBase + 15000000;
        const std::vector<std::string> lines = exportedLines({first, second});
        ASSERT_EQ(2u, lines.size()) << c.name;
        EXPECT_EQ(c.expected, lines[1]) << c.name;
    }
}

TEST(TrcWriter, HeaderNamesTheStartTimeAndThePath)
{
    TemporaryFolder dir;
    const std::string path = dir.file("h.trc");
    // The fraction in the expected STARTTIME is the time of day: (12*3600 + 30*60 + 15.25) / 86400
    // = 0.5210098380.
    const int64_t start = localTicks(2024, 3, 5, 12, 30, 15, 250);
    TrcLogger logger;
    ASSERT_TRUE(logger.startLogging(path, start));
    ASSERT_TRUE(logger.stopLogging());
    const std::string text = readFile(path);
    const std::vector<std::string> lines = splitLines(text);
    const std::vector<std::string> expected = {
        ";$FILEVERSION=2.1",
        ";$STARTTIME=45356.5210098380",
        ";$COLUMNS=N,O,T,B,I,d,R,L,D",
        ";",
        ";   " + path,
        ";",
        ";   Start time: 05.03.2024 12:30:15.250.0",
        ";" + std::string(79, '-'),
        ";   Message   Time    Type ID     Rx/Tx",
        ";   Number    Offset  |    Bus    [hex]  |  Reserved",
        ";   |         [ms]    |    |      |      |  |  Data Length Code",
        ";   |         |       |    |      |      |  |  |    Data [hex] ...",
        ";   |         |       |    |      |      |  |  |    |",
        ";---+-- ------+------ +- --+-- ----+--- +- +- +--- +- -- -- -- -- -- -- --",
    };
    // Comparing the whole file also proves that a log with no messages writes nothing after the 14
    // header lines.
    EXPECT_EQ(expected, lines);
    // Every line ends with CR LF.
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r')));
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    EXPECT_EQ("\r\n", text.substr(text.size() - 2));
    const TrcReadResult back = TrcLogger::readFile(path);
    EXPECT_TRUE(back.ok);
    EXPECT_TRUE(back.hasStartTime);
    // The start has whole milliseconds, so the header's millisecond precision gives it back
    // exactly.
    EXPECT_EQ(start, back.startTime);
}

TEST(TrcLive, LogsRelativeToTheStartTimeAndLeavesLinOut)
{
    TemporaryFolder dir;
    LogCapture log;
    TrcLogger logger;
    const std::string path = dir.file("live.trc");
    ASSERT_TRUE(logger.startLogging(path, kBase));
    // A second start while a log is open is refused and must not create the other file.
    EXPECT_FALSE(logger.startLogging(dir.file("other.trc"), 0)) << "second start while open";
    EXPECT_FALSE(exists(dir.file("other.trc")));
    // A frame 5 ms before the start is written with offset 0.000, as the check on the first data
    // line shows.
    EXPECT_TRUE(logger.logMessage(can(0x10, false, {1}, kBase - 5 * kMilli)));
    // A LIN frame is refused, not counted, and takes no line number; the stop message reports it
    // separately.
    EXPECT_FALSE(logger.logMessage(lin(0x10, {1, 2}, 0, kBase + kMilli)));
    // Ticks of 0.1 µs round to the microsecond: +4 ticks prints 1500.000 and +6 ticks prints
    // 1500.001.
    EXPECT_TRUE(logger.logMessage(can(0x11, false, {2}, kBase + 15000000 + 4)));
    EXPECT_TRUE(logger.logMessage(can(0x12, false, {3}, kBase + 15000000 + 6)));
    // Twelve bytes do not fit a classic CAN frame, so the message is skipped and logged by its
    // identifier.
    EXPECT_FALSE(logger.logMessage(can(0x13, false, bytes(12), kBase))) << "12 bytes and not CAN FD";
    EXPECT_EQ(3u, logger.messageCount());
    EXPECT_TRUE(logger.stopLogging());
    // Stopping twice fails the second time, while the path and the count stay readable after the
    // stop.
    EXPECT_FALSE(logger.stopLogging());
    EXPECT_FALSE(logger.isLogging());
    EXPECT_EQ(path, logger.currentFilePath());
    EXPECT_EQ(3u, logger.messageCount());
    EXPECT_TRUE(log.contains(LogCapture::Level::Info, "TrcLogger: started logging to " + path));
    EXPECT_TRUE(log.contains(
        LogCapture::Level::Info, "TrcLogger: stopped logging to " + path + " (3 messages, 1 LIN frames not written)"));
    EXPECT_TRUE(log.containsFragment("TrcLogger: skipped message ID=0x13 with 12 data bytes"));

    const std::vector<std::string> lines = splitLines(readFile(path));
    // 14 header lines plus the three accepted frames.
    ASSERT_EQ(17u, lines.size());
    EXPECT_EQ("      1         0.000 DT", lines[14].substr(0, 24)) << "before the start";
    EXPECT_EQ("      2      1500.000 DT", lines[15].substr(0, 24)) << "LIN takes no line number";
    EXPECT_EQ("      3      1500.001 DT", lines[16].substr(0, 24));
}

TEST(TrcRoundTrip, EveryLineKindReadsBack)
{
    TemporaryFolder dir;
    const std::vector<Message> messages = {
        can(0x123, false, {1, 2, 3}, kBase, 0, 0),
        can(0x7FF, false, bytes(8), kBase + 1 * kMicro, 1, 1),
        can(0x18FEF100, true, {0xAA}, kBase + 10 * kMicro, 2, 0),
        can(0x100, true, {}, kBase + 11 * kMicro, 3, 1),
        remote(0x321, false, 4, kBase + 20 * kMicro, 0),
        remote(0x1ABCDE, true, 8, kBase + 21 * kMicro, 1),
        canFd(0x1AB, false, bytes(12), true, false, kBase + 30 * kMicro, 0, 1),
        canFd(0x1FFFFFFF, true, bytes(64), true, true, kBase + 31 * kMicro, 1),
        canFd(0x55, false, bytes(3), false, true, kBase + 32 * kMicro),
        canFd(0x56, false, bytes(48), false, false, kBase + 33 * kMicro),
        errorFrame(errorPayload(CanErrorInfo::kErrorForm, true), kBase + 40 * kMicro, 1),
        can(0x42, false, {0x42}, kBase + 123456789 * kMicro),
    };
    const std::string path = dir.file("all.trc");
    ASSERT_TRUE(TrcLogger::exportToFile(path, messages));
    const std::vector<Message> back = TrcLogger::importFromFile(path);
    ASSERT_EQ(messages.size(), back.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const std::string context = "message " + std::to_string(i);
        // Error frames are compared field by field, because the state byte is not stored in the
        // line.
        if (messages[i].frameKind == Message::kFrameCanError) {
            // An error line holds the error type, the direction and the counters; the state is
            // taken from the counters again.
            const CanErrorInfo sent = CanErrorInfo::decode(messages[i].data());
            const CanErrorInfo read = CanErrorInfo::decode(back[i].data());
            EXPECT_EQ(Message::kFrameCanError, back[i].frameKind);
            EXPECT_EQ(sent.errorCode, read.errorCode);
            EXPECT_EQ(sent.txErrorCount, read.txErrorCount);
            EXPECT_EQ(sent.rxErrorCount, read.rxErrorCount);
            // A transmit count of 130 is what makes the re-derived state passive here.
            EXPECT_EQ(CanErrorInfo::kStatePassive, read.errorState);
            EXPECT_EQ(messages[i].channel, back[i].channel);
        } else {
            expectSameFrame(messages[i], back[i], context);
        }
        EXPECT_EQ(messages[i].direction, back[i].direction) << context;
        // Every offset is a whole microsecond, so absolute times return exactly from the header
        // start plus the offset.
        EXPECT_EQ(messages[i].timestamp, back[i].timestamp) << context << ": absolute time from the header";
        EXPECT_EQ(Protocol::CAN, back[i].protocol()) << context;
    }
}

// The header gives the start to the millisecond; an export whose first frame falls inside a
// millisecond reads back with every absolute time, because its offsets count from the start as
// written.
TEST(TrcRoundTrip, AbsoluteTimesOfAStartInsideAMillisecond)
{
    TemporaryFolder dir;
    // The first frame lies 987 µs past kBase, and the third more than 1000 s later with 13 µs
    // extra.
    const int64_t first = kBase + 987 * kMicro;
    const std::vector<Message> messages = {
        can(0x1, false, {1}, first),
        can(0x2, false, {2}, first + 2500 * kMicro),
        can(0x3, false, {3}, first + 1000000 * kMicro + 13 * kMicro),
    };
    const std::string path = dir.file("start.trc");
    ASSERT_TRUE(TrcLogger::exportToFile(path, messages));
    const std::vector<std::string> lines = splitLines(readFile(path));
    // The first offset is 0.987 rather than 0, so the written start lies on a whole millisecond
    // before the first frame.
    EXPECT_EQ("      1         0.987 DT", lines.at(14).substr(0, 24));
    const std::vector<Message> back = TrcLogger::importFromFile(path);
    ASSERT_EQ(messages.size(), back.size());
    for (std::size_t i = 0; i < messages.size(); ++i)
        EXPECT_EQ(messages[i].timestamp, back[i].timestamp) << "message " << i;
}

TEST(TrcReader, LinesOfEveryVersion)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t frames;
        uint32_t skipped;
        std::function<void(const TrcReadResult&)> check;
    };
    const std::string v21 = ";$FILEVERSION=2.1\n;$COLUMNS=N,O,T,B,I,d,R,L,D\n";
    std::string bytes65;
    for (int i = 0; i < 65; ++i)
        bytes65 += " 00";
    // Each case gives the file text, the frames expected, the lines expected to be skipped, and an
    // optional check of the result.
    const std::vector<Case> cases = {
        {"no header is version 1.0", "     1)      1841.5  0001  2  0A 0B\n", 1, 0,
            [](const TrcReadResult& r) {
                EXPECT_EQ("1.0", r.version);
                const ParsedLogFrame& f = r.frames[0];
                EXPECT_EQ(1u, f.id);
                EXPECT_FALSE(f.extended);
                EXPECT_DOUBLE_EQ(1.8415, f.timeSeconds);
                EXPECT_EQ((std::vector<uint8_t> {0x0A, 0x0B}), f.data);
            }},
        {"1.0 bus information line is skipped", "1) 17540 FFFFFFFF 4 00 00 00 08 -- -- -- -- BUSHEAVY\n2) 1 0100 0\n", 1,
            1, nullptr},
        {"1.1 remote frame keeps its length", ";$FILEVERSION=1.1\n5) 10.0 Tx 00000123 1 RTR\n", 1, 0,
            [](const TrcReadResult& r) {
                const ParsedLogFrame& f = r.frames[0];
                EXPECT_TRUE(f.remote && f.extended);
                EXPECT_EQ(1u, f.direction);
                EXPECT_EQ(std::vector<uint8_t>(1, 0), f.data);
            }},
        {"1.1 warning and short lines are skipped",
            ";$FILEVERSION=1.1\n2) 17540.3 Warng FFFFFFFF 4 00 00 00 08 BUSHEAVY\n3) 1.0 Rx 0100 8 00 00\n", 0, 2, nullptr},
        {"1.1 error line", ";$FILEVERSION=1.1\n3) 20.0 Error 00000004 4 00 00 10 20\n", 1, 0,
            [](const TrcReadResult& r) {
                const ParsedLogFrame& f = r.frames[0];
                EXPECT_TRUE(f.isErrorFrame);
                EXPECT_EQ(4u, f.id);
                EXPECT_EQ(1u, f.direction);
                EXPECT_EQ((std::vector<uint8_t> {0, 0, 0x10, 0x20}), f.data);
            }},
        {"1.3 bus and reserved columns", ";$FILEVERSION=1.3\n1) 17535.400 2 Rx 00000100 - 2 0A 0B\n", 1, 0,
            [](const TrcReadResult& r) {
                EXPECT_EQ(1u, r.frames[0].channel);
                EXPECT_EQ(0x100u, r.frames[0].id);
                EXPECT_EQ(2u, r.frames[0].data.size());
            }},
        {"1.2 without the reserved column", ";$FILEVERSION=1.2\n1) 1.0 1 Tx 0100 1 0A\n", 1, 0, nullptr},
        {"2.0 without columns reads N,O,T,I,d,l,D", ";$FILEVERSION=2.0\n1 17535.400 DT 00000100 Tx 2 00 01\n", 1, 0,
            [](const TrcReadResult& r) {
                EXPECT_EQ(1u, r.frames[0].direction);
                EXPECT_EQ(2u, r.frames[0].data.size());
            }},
        {"2.1 FB with DLC 9 reads 12 bytes", v21 + "1 1.000 FB 1 0100 Rx - 9 00 01 02 03 04 05 06 07 08 09 0A 0B\n", 1, 0,
            [](const TrcReadResult& r) {
                EXPECT_TRUE(r.frames[0].isFd && r.frames[0].bitRateSwitch);
                EXPECT_EQ(12u, r.frames[0].data.size());
            }},
        {"2.1 FB with DLC 9 and 11 bytes is skipped", v21 + "1 1.000 FB 1 0100 Rx - 9 00 01 02 03 04 05 06 07 08 09 0A\n",
            0, 1, nullptr},
        {"2.1 FD with a data length of 9 is padded to 12 bytes",
            ";$FILEVERSION=2.1\n;$COLUMNS=N,O,T,B,I,d,R,l,D\n1 1.000 FD 1 0100 Rx - 9 00 01 02 03 04 05 06 07 08\n", 1, 0,
            [](const TrcReadResult& r) {
                EXPECT_EQ((std::vector<uint8_t> {0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0}), r.frames[0].data);
            }},
        {"2.1 data lengths a frame cannot carry are skipped",
            ";$FILEVERSION=2.1\n;$COLUMNS=N,O,T,B,I,d,R,l,D\n1 1.000 DT 1 0100 Rx - 9 00 01 02 03 04 05 06 07 08\n"
            "2 1.000 FD 1 0100 Rx - 65" + bytes65 + "\n",
            0, 2, nullptr},
        {"2.1 a column list naming the type twice makes its lines damaged",
            ";$FILEVERSION=2.1\n;$COLUMNS=N,O,T,T,B,I,d,R,L,D\n1 1.000 FB RR 1 0100 Rx - 1 00\n", 0, 1, nullptr},
        {"2.1 error line as written", v21 + "      3      1500.000 ER  2          Tx -  5    04 00 00 07 82\n", 1, 0,
            [](const TrcReadResult& r) {
                const ParsedLogFrame& f = r.frames[0];
                EXPECT_TRUE(f.isErrorFrame);
                EXPECT_EQ(4u, f.id);
                EXPECT_EQ(1u, f.channel);
                EXPECT_EQ(1u, f.direction);
                EXPECT_EQ((std::vector<uint8_t> {0, 0, 7, 0x82}), f.data);
            }},
        {"2.1 error line of PEAK's tools, \"-\" for the identifier",
            v21 + "     13      1059.900 ER  1        - Rx -  5    04 00 02 00 00\n", 1, 0,
            [](const TrcReadResult& r) {
                const ParsedLogFrame& f = r.frames[0];
                EXPECT_TRUE(f.isErrorFrame);
                EXPECT_EQ(4u, f.id);
                EXPECT_EQ(0u, f.channel);
                EXPECT_EQ((std::vector<uint8_t> {0, 2, 0, 0}), f.data);
            }},
        {"1.0 error line of PEAK's tools", "0008 4 ERROR 00 19 08 08\n", 1, 0,
            [](const TrcReadResult& r) {
                const ParsedLogFrame& f = r.frames[0];
                EXPECT_TRUE(f.isErrorFrame);
                EXPECT_DOUBLE_EQ(0.004, f.timeSeconds);
                EXPECT_EQ(1u, f.direction);
                EXPECT_EQ((std::vector<uint8_t> {0, 0x19, 8, 8}), f.data);
            }},
        {"2.1 remote frame keeps its length", v21 + "12 48937.600 RR 1 0704 Rx - 1\n", 1, 0,
            [](const TrcReadResult& r) {
                EXPECT_TRUE(r.frames[0].remote);
                EXPECT_EQ(std::vector<uint8_t>(1, 0), r.frames[0].data);
            }},
        {"2.1 other types are skipped", v21 + "2 17540.300 ST 1 - Rx - 4 00 00 00 08\n", 0, 1, nullptr},
        {"version 1.4 is refused", ";$FILEVERSION=1.4\n1) 1.0 0100 0\n", 0, 0, nullptr},
        {"start time 0 is none", ";$STARTTIME=0\n1) 1.0 0100 0\n", 1, 0,
            [](const TrcReadResult& r) { EXPECT_FALSE(r.hasStartTime); }},
        {"start time that is not a number is none", ";$STARTTIME=45356,5\n1) 1.0 0100 0\n", 1, 0,
            [](const TrcReadResult& r) { EXPECT_FALSE(r.hasStartTime); }},
        {"header lines after the first data line have no effect",
            "1) 1.0 0100 0\n;$FILEVERSION=2.1\n;$STARTTIME=45356.5\n2) 2.0 0101 1 0A\n", 2, 0,
            [](const TrcReadResult& r) {
                EXPECT_EQ("1.0", r.version);
                EXPECT_FALSE(r.hasStartTime);
            }},
        {"times that are no finite number are skipped", "1) nan 0100 0\n2) inf 0100 0\n3) 1e400 0100 0\n", 0, 3,
            nullptr},
        {"CR LF, blank lines and blanks around lines", "\r\n  1) 1.0 0100 1 0A  \r\n\r\n", 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrcReadResult r = readText(c.text);
        // The refused case is recognised by its name; it checks the error text and the empty
        // result instead of the counts.
        if (std::string(c.name).find("refused") != std::string::npos) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ("unsupported TRC version 1.4", r.error);
            EXPECT_TRUE(r.frames.empty());
            continue;
        }
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(c.frames, r.frames.size());
        EXPECT_EQ(c.skipped, r.skippedLines);
        // The check runs only when the frame count matched, so frames[0] is known to exist.
        if (c.check && r.frames.size() == c.frames)
            c.check(r);
    }
}

TEST(TrcReader, ImportLogsWhatItReadsAndDrops)
{
    TemporaryFolder dir;
    LogCapture log;
    const std::string path = dir.file("in.trc");
    // Of the five lines, 20000000 exceeds 29 bits, 0800 exceeds 11 bits, the ST line is skipped,
    // and the other two lines are read. The summary counts only the ST line as skipped; the other
    // two are logged as malformed frames.
    writeFile(path, ";$FILEVERSION=2.1\n;$STARTTIME=45356.5\n1 1.000 DT 1 20000000 Rx - 0\n2 1.500 DT 1 0800 Rx - 0\n"
                    "3 2.000 DT 1 0123 Rx - 1 0A\n4 2.0 ST 1 - Rx - 4 00 00 00 08\n5 3.0 DT 2 1ABCDEF0 Tx - 0\n");
    const std::vector<Message> v = TrcLogger::importFromFile(path);
    ASSERT_EQ(2u, v.size());
    EXPECT_TRUE(log.contains(LogCapture::Level::Info,
        "TrcLogger::importFromFile: skip malformed frame: Extended frame ID exceeds 29-bit limit"));
    // 0800 has four digits: a standard identifier, too large for 11 bits.
    EXPECT_TRUE(log.contains(LogCapture::Level::Info,
        "TrcLogger::importFromFile: skip malformed frame: Standard frame ID exceeds 11-bit limit"));
    EXPECT_TRUE(log.contains(LogCapture::Level::Info, "TrcLogger::importFromFile: parsed 2 messages from " + path
        + " (TRC 2.1, skipped 1 lines)"));
    EXPECT_EQ(0x123u, v[0].id());
    EXPECT_EQ("0x123", v[0].name());
    EXPECT_EQ(localTicks(2024, 3, 5, 12, 0, 0, 0) + 2 * kMilli, v[0].timestamp);
    EXPECT_TRUE(v[1].extended());
    EXPECT_EQ(1, v[1].channel);
    EXPECT_EQ(Message::kDirectionTx, v[1].direction);

    // A missing file, a folder and an unsupported version each give an empty vector; the first and
    // the last also log an error.
    EXPECT_TRUE(TrcLogger::importFromFile(dir.file("missing.trc")).empty());
    EXPECT_TRUE(log.contains(LogCapture::Level::Error, "TrcLogger::importFromFile: cannot open file: " + dir.file("missing.trc")));
    EXPECT_TRUE(TrcLogger::importFromFile(dir.path()).empty());
    writeFile(path, ";$FILEVERSION=3.0\n1 1.0 DT 1 0100 Rx - 0\n");
    EXPECT_TRUE(TrcLogger::importFromFile(path).empty());
    EXPECT_TRUE(log.contains(LogCapture::Level::Error, "TrcLogger::importFromFile: unsupported TRC version 3.0: " + path));

    // The extension match ignores case, needs the dot, and rejects a longer extension such as
    // trcx.
    const std::vector<std::pair<std::string, bool>> names = {
        {"a.trc", true}, {"A.TRC", true}, {"x.Trc", true}, {"trc", false}, {"a.asc", false}, {"a.trcx", false}};
    for (const auto& [name, expected] : names)
        EXPECT_EQ(expected, TrcLogger::isTrcFileName(name)) << name;
}

// Offsets that put a frame past the years a header can state are damaged lines: an export could
// not write their start back.
TEST(TrcReader, TimesNoHeaderCanStateAreSkipped)
{
    TemporaryFolder dir;
    LogCapture log;
    const std::string path = dir.file("in.trc");
    writeFile(path, ";$FILEVERSION=2.1\n;$STARTTIME=45356.5\n1 1.000 DT 1 0100 Rx - 0\n"
                    "2 300000000000000.000 DT 1 0101 Rx - 0\n3 -200000000000000.000 DT 1 0102 Rx - 0\n");
    const std::vector<Message> v = TrcLogger::importFromFile(path);
    ASSERT_EQ(1u, v.size());
    EXPECT_EQ(0x100u, v[0].id());
    EXPECT_TRUE(log.contains(LogCapture::Level::Info, "TrcLogger::importFromFile: skip malformed frame: time out of range"));
}

// A time offset reads as its decimal value: in seconds exactly as a conversion of the whole text
// gives it, and as a time stamp in microseconds rounded half away from zero. Whole microseconds
// (what writers produce) and other forms take different ways through the reader, so both sides
// of each boundary are here.
TEST(TrcReader, TimeOffsetsReadAsTheirDecimalValue)
{
    // Each case gives the offset text in milliseconds, whether the line is read, and the expected
    // microseconds from frame 1.
    struct Case {
        const char* offset;
        bool read;
        int64_t micros;
    };
    const std::vector<Case> cases = {
        {"0.5", true, 500},
        {"0.009", true, 9},
        {".5", true, 500},
        {"5.", true, 5000},
        {"+1.5", true, 1500},
        {"-2.25", true, -2250},
        {"-0.000", true, 0},
        {"0000012.345", true, 12345},
        {"1.0005", true, 1001},
        {"-1.0005", true, -1001},
        {"1.00049", true, 1000},
        {"1e3", true, 1000000},
        {"9007199254740.991", true, 9007199254740991},
        {"9007199254740.992", true, 9007199254740992},
        {"9007199254740.993", true, 9007199254740993},
        {"9007199254740.995", true, 9007199254740995},
        {"-3155760000000.001", true, -3155760000000001},
        {".", false, 0},
        {"-", false, 0},
        {"1.5x", false, 0},
        {"1..5", false, 0},
        {"nan", false, 0},
        {"inf", false, 0},
    };
    const std::string header = ";$FILEVERSION=2.1\n;$STARTTIME=45356.5\n;$COLUMNS=N,O,T,B,I,d,R,L,D\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        const std::string line = std::string("2 ") + c.offset + " DT 1 0101 Rx - 1 0A\n";
        const TrcReadResult r = readText(header + "1 0.000 DT 1 0100 Rx - 0\n" + line);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(c.read ? 2u : 1u, r.frames.size());
        if (!c.read)
            continue;
        std::string_view text = c.offset;
        // std::from_chars does not accept a leading '+', so it is removed before converting the
        // reference.
        if (text.front() == '+')
            text.remove_prefix(1);
        double millis = 0;
        ASSERT_EQ(std::errc(), std::from_chars(text.data(), text.data() + text.size(), millis).ec);
        // Exact double equality: timeSeconds must equal the whole text converted and then divided
        // by 1000.
        EXPECT_EQ(millis / 1000.0, r.frames[1].timeSeconds);

        TemporaryFolder dir;
        writeFile(dir.file("in.trc"), header + "1 0.000 DT 1 0100 Rx - 0\n" + line);
        const std::vector<Message> v = TrcLogger::importFromFile(dir.file("in.trc"));
        ASSERT_EQ(2u, v.size());
        // Frame 1 sits at offset 0.000, so the difference in timestamps is the offset in
        // microseconds.
        EXPECT_EQ(c.micros * kMicro, v[1].timestamp - v[0].timestamp);
    }
}

TEST(TrcFailures, WriteErrorsAreReported)
{
    LogCapture log;
    TemporaryFolder dir;
    std::vector<Message> messages;
    // 20000 eight-byte frames make the output larger than both size limits used below.
    for (int i = 0; i < 20000; ++i)
        messages.push_back(can(static_cast<uint32_t>(i & 0x7FF), false, bytes(8), kBase + i));

    // Writes to /dev/full fail for lack of space, which exercises the reporting of write errors.
    EXPECT_FALSE(TrcLogger::exportToFile("/dev/full", messages));
    EXPECT_TRUE(log.containsFragment("TrcLogger::exportToFile: failed to write /dev/full"));
    EXPECT_FALSE(TrcLogger::exportToFile("/nonexistent-folder/x.trc", messages));

    // A disk filling part-way through an export keeps the old file and leaves no partial one.
    const std::string keep = dir.file("keep.trc");
    writeFile(keep, "old content");
    {
        // The limit is scoped, so it ends before the old file is read back.
        FileSizeLimit limit(256 * 1024);
        EXPECT_FALSE(TrcLogger::exportToFile(keep, messages));
    }
    EXPECT_EQ("old content", readFile(keep));
    // Only keep.trc remains, so the failed export left no partial or temporary file behind.
    EXPECT_EQ(std::vector<std::string> {"keep.trc"}, dir.entries());

    // A live log that fails stops once and keeps what is on disk.
    const std::string live = dir.file("live.trc");
    TrcLogger logger;
    ASSERT_TRUE(logger.startLogging(live, kBase));
    int accepted = 0;
    {
        // The live log's limit is larger so that more than 1000 frames reach disk before it fails.
        FileSizeLimit limit(512 * 1024);
        for (const Message& m : messages) {
            if (!logger.logMessage(m))
                break;
            ++accepted;
        }
    }
    EXPECT_LT(accepted, 20000);
    EXPECT_TRUE(logger.failed());
    EXPECT_FALSE(logger.lastError().empty());
    EXPECT_FALSE(logger.isLogging());
    EXPECT_FALSE(logger.stopLogging());
    // The failure is logged once, and the logger reports itself failed and no longer logging.
    EXPECT_EQ(1u, log.countFragment("TrcLogger: writing " + live + " failed"));
    const std::vector<Message> back = TrcLogger::importFromFile(live);
    EXPECT_GT(back.size(), 1000u);
    // What was written before the failure reads back, and never more frames than were accepted.
    EXPECT_LE(back.size(), static_cast<std::size_t>(accepted));
}
