// The log recorder: formats by extension, whole-list conversion, plain live logging and its
// refusals, triggered logging on synthetic streams (numbered files, windows before and after a
// trigger, rising edges, the timer close, a folder that cannot be written) and its lock order
// under ThreadSanitizer.

#include "core/logfiles/AscReader.h"
#include "core/logfiles/BlfReader.h"
#include "core/logfiles/LogRecorder.h"
#include "core/logfiles/TrcReader.h"

#include "LogTestSupport.h"
#include "support/FileContents.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"

#include <atomic>
#include <thread>

using namespace LogTest;
using Core::LogFiles::AscLogger;
using Core::LogFiles::BlfLogger;
using Core::LogFiles::TrcLogger;
using Core::Services::LayoutSignal;
using Core::Services::LogFormat;
using Core::Services::LogRecorder;
using Core::Services::LogTrigger;
using Core::Services::LogTriggerCondition;
using Core::Services::LogTriggerConfig;
using Core::Services::MessageLayout;
using Core::Services::TriggerState;
using TestSupport::FileSizeLimit;
using TestSupport::LogCapture;
using TestSupport::readFile;
using TestSupport::TemporaryFolder;

namespace {

// Timestamps count 100 ns units, so one second is 10^7 and kSecond / 10 is 100 ms.
constexpr int64_t kSecond = 10000000;

// A frame every 10 ms on CAN channel 0 from kBase: identifier 0x100, except the frames at the
// given indexes, which carry `triggerId`.
std::vector<Message> stream(int count, const std::vector<int>& triggers = {}, uint32_t triggerId = 0x7E0)
{
    std::vector<Message> frames;
    for (int i = 0; i < count; ++i) {
        // Each frame's first data byte is its index (masked to 8 bits), which is how frameNumbers
        // tells which frames a file holds; past 256 frames the numbers repeat.
        const bool trigger = std::find(triggers.begin(), triggers.end(), i) != triggers.end();
        frames.push_back(can(trigger ? triggerId : 0x100, false, {static_cast<uint8_t>(i & 0xFF)},
            kBase + static_cast<int64_t>(i) * 10 * kMilli));
    }
    return frames;
}

// A trigger on one frame identifier, with windows before and after in seconds and the number of
// trigger files to write.
LogTriggerConfig identifierTrigger(uint32_t id, double pre, double post, int count)
{
    LogTriggerConfig config;
    config.condition.kind = LogTriggerCondition::kFrameIdentifier;
    config.condition.id = id;
    config.preTriggerSeconds = pre;
    config.postTriggerSeconds = post;
    config.triggerCount = count;
    return config;
}

// The first data byte of every frame of a file: which stream frames it holds.
std::vector<int> frameNumbers(const std::string& path)
{
    // A frame without data is listed as -1, so it still counts in the comparison.
    std::vector<int> numbers;
    for (const Message& m : LogRecorder::importFromFile(path))
        numbers.push_back(m.data().empty() ? -1 : m.data()[0]);
    return numbers;
}

// Inclusive on both ends: range(15, 30) has 16 numbers; it is empty when first > last.
std::vector<int> range(int first, int last)
{
    std::vector<int> numbers;
    for (int i = first; i <= last; ++i)
        numbers.push_back(i);
    return numbers;
}

// One unsigned 8-bit signal at byte 0 with factor 0.5 of message 0x200.
MessageLayout halfStepLayout()
{
    // Raw byte 21 gives 10.5; the layout names no identifier, and the trigger condition supplies
    // 0x200.
    MessageLayout layout;
    layout.name = "Speed";
    LayoutSignal signal;
    signal.name = "value";
    signal.startBit = 0;
    signal.bitLength = 8;
    signal.factor = 0.5;
    layout.signals.push_back(signal);
    return layout;
}

} // namespace

TEST(LogRecorder, FormatFollowsTheExtension)
{
    // Only the last extension of the last path component counts, in any letter case; no extension
    // or an unknown one gives ASC, and ".blf" in a folder name is ignored.
    const std::vector<std::pair<std::string, LogFormat>> cases = {
        {"a.blf", LogFormat::BLF}, {"A.BLF", LogFormat::BLF}, {"x.Trc", LogFormat::TRC}, {"x.trc", LogFormat::TRC},
        {"x.asc", LogFormat::ASC}, {"x.log", LogFormat::ASC}, {"x", LogFormat::ASC}, {"x.blf.asc", LogFormat::ASC},
        {"dir.blf/x", LogFormat::ASC}};
    for (const auto& [path, format] : cases)
        EXPECT_EQ(format, LogRecorder::formatForPath(path)) << path;
}

// An export read back through the recorder gives the same frames in every format, apart from
// what a format cannot hold: TRC holds no LIN, and an error line keeps the error's type and
// counters only.
TEST(LogRecorder, ExportThenImportGivesTheFramesBackInEveryFormat)
{
    TemporaryFolder dir;
    // One of each kind of frame: 11- and 29-bit CAN, remote, CAN FD with and without BRS and ESI,
    // an error frame, LIN, and a frame 7 s later.
    const std::vector<Message> list = {
        can(0x123, false, {1, 2, 3}, kBase, 0, 0),
        can(0x18FEF100, true, bytes(8), kBase + 1 * kMicro, 1, 1),
        remote(0x321, false, 4, kBase + 2 * kMicro, 2),
        canFd(0x1AB, false, bytes(12), true, false, kBase + 3 * kMicro, 0, 1),
        canFd(0x1FFFFFFF, true, bytes(64), true, true, kBase + 4 * kMicro, 3),
        errorFrame({}, kBase + 5 * kMicro, 1),
        lin(0x10, {1, 2}, 0, kBase + 6 * kMicro, 19200, true, 0, 1),
        can(0x42, false, {0x42}, kBase + 7 * kSecond + 123 * kMicro),
    };
    for (const std::string extension : {".asc", ".blf", ".trc"}) {
        SCOPED_TRACE(extension);
        const std::string path = dir.file("all" + extension);
        ASSERT_TRUE(LogRecorder::exportToFile(path, list));
        const std::vector<Message> back = LogRecorder::importFromFile(path);
        std::vector<Message> expected;
        for (const Message& m : list) {
            // TRC cannot hold LIN, so LIN frames are left out of what is expected from TRC only.
            if (extension != ".trc" || m.protocol() != Protocol::LIN)
                expected.push_back(m);
        }
        ASSERT_EQ(expected.size(), back.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const std::string context = "frame " + std::to_string(i);
            // Times are compared as offsets from the first frame, since a file may store a
            // different start time.
            EXPECT_EQ(expected[i].timestamp - expected[0].timestamp, back[i].timestamp - back[0].timestamp) << context;
            EXPECT_EQ(expected[i].direction, back[i].direction) << context;
            // An error frame is checked only for its kind and channel, besides time and direction
            // above.
            if (expected[i].frameKind == Message::kFrameCanError) {
                EXPECT_EQ(Message::kFrameCanError, back[i].frameKind) << context;
                EXPECT_EQ(expected[i].channel, back[i].channel) << context;
                continue;
            }
            expectSameFrame(expected[i], back[i], context);
        }
    }
}

// A text log cut off in the middle of a frame line says from which byte on it is damaged; a
// whole file, with or without a line break at its end, is intact.
TEST(LogRecorder, ImportNamesTheCutLineOfATextLog)
{
    // A header and one complete frame line; the cases below append to it.
    const std::string asc = "date Tue Mar 05 13:00:00.000 2024\nbase hex  timestamps absolute\n"
                            "Begin Triggerblock Tue Mar 05 13:00:00.000 2024\n"
                            "   0.100000 1  100             Rx   d 2 01 02\n";
    // A TRC 2.1 header with a column list and one complete DT line.
    const std::string trc = ";$FILEVERSION=2.1\n;$STARTTIME=45356.5\n;$COLUMNS=N,O,T,B,I,d,R,L,D\n"
                            "      1         1.000 DT 1     0100 Rx -  2    01 02\n";
    // Each case gives the file, the frames it should yield and where damage begins: kIntact, or
    // the size of the intact prefix, where the cut line starts. A cut trailer, statistic or
    // comment line is no frame and leaves the file intact; a complete last frame without a line
    // break is read; a frame cut in its identifier, its data or its FD fields marks damage.
    const DamageCase cases[] = {
        {"asc.asc", asc + "End TriggerBlock\n", 1, kIntact},
        {"asc_no_break.asc", asc + "End TriggerBlock", 1, kIntact},
        {"asc_cut_trailer.asc", asc + "End Trigg", 1, kIntact},
        {"asc_last_frame.asc", asc + "   0.200000 1  101             Rx   d 1 03", 2, kIntact},
        {"asc_cut_data.asc", asc + "   0.200000 1  101             Rx   d 8 03 04", 1, asc.size()},
        {"asc_cut_id.asc", asc + "   0.200000 1  10", 1, asc.size()},
        {"asc_cut_fd.asc", asc + "   0.200000 CANFD   1 Rx        101  1 0 9 12 01 02", 1, asc.size()},
        {"asc_cut_statistic.asc", asc + "   0.200000 1  Statistic: D 0 R", 1, kIntact},
        {"trc.trc", trc, 1, kIntact},
        {"trc_last_frame.trc", trc + "      2         2.000 DT 1     0101 Rx -  1    03", 2, kIntact},
        {"trc_cut_data.trc", trc + "      2         2.000 DT 1     0101 Rx -  8    03 04", 1, trc.size()},
        {"trc_cut_comment.trc", trc + ";   the end", 1, kIntact},
    };
    TemporaryFolder dir;
    for (const DamageCase& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string path = dir.file(k.name);
        TestSupport::writeFile(path, k.file);
        const auto read = LogRecorder::importLog(path);
        EXPECT_EQ(k.frames, read.messages.size());
        EXPECT_EQ(k.damagedAt, read.damagedAt);
    }
}

// Why a file did not open.
TEST(LogRecorder, ImportSaysWhyAFileDidNotOpen)
{
    using Refusal = Core::LogFiles::LogImport::Refusal;
    TemporaryFolder dir;
    // A TRC file of version 3.0 is refused as unsupported and reports that version.
    TestSupport::writeFile(dir.file("v3.trc"), ";$FILEVERSION=3.0\n1 1.0 DT 1 0100 Rx - 0\n");
    // Text saved under a .blf name is refused as not being BLF.
    TestSupport::writeFile(dir.file("text.blf"), "date Tue Mar 05 13:00:00.000 2024\n");
    struct Case {
        std::string path;
        Refusal refusal;
        std::string version;
    } cases[] = {
        {dir.file("v3.trc"), Refusal::UnsupportedVersion, "3.0"},
        {dir.file("text.blf"), Refusal::NotThisFormat, ""},
        {dir.file("missing.asc"), Refusal::CannotOpen, ""},
        {dir.file("missing.trc"), Refusal::CannotOpen, ""},
        {dir.path(), Refusal::CannotOpen, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        const auto read = LogRecorder::importLog(k.path);
        EXPECT_FALSE(read.opened);
        EXPECT_EQ(k.refusal, read.refusal);
        EXPECT_EQ(k.version, read.version);
    }
}

TEST(LogRecorder, PlainLoggingAndItsRefusals)
{
    TemporaryFolder dir;
    LogCapture log;
    LogRecorder recorder;
    EXPECT_FALSE(recorder.isLogging());
    recorder.logMessage(can(0x1, false, {}, kBase)); // nothing open: nothing happens
    recorder.stopLogging();
    EXPECT_EQ(TriggerState::Off, recorder.triggerState());

    // An upper-case extension must still give BLF.
    const std::string first = dir.file("first.BLF");
    ASSERT_TRUE(recorder.startLogging(first));
    // A second start while logging is refused without creating the second file, and so is a
    // triggered start.
    EXPECT_FALSE(recorder.startLogging(dir.file("second.asc")));
    EXPECT_FALSE(exists(dir.file("second.asc")));
    EXPECT_FALSE(recorder.startTriggeredLogging(dir.file("t.asc"), identifierTrigger(0x7E0, 0, 1, 1)));
    for (const Message& m : stream(5))
        recorder.logMessage(m);
    EXPECT_TRUE(recorder.isLogging());
    EXPECT_EQ(5u, recorder.messageCount());
    EXPECT_EQ(first, recorder.currentFilePath());
    recorder.stopLogging();
    EXPECT_FALSE(recorder.isLogging());
    EXPECT_EQ(first, recorder.currentFilePath()) << "kept after the stop";
    EXPECT_EQ(range(0, 4), frameNumbers(first));

    // Armed but waiting: plain logging is refused; once the run has finished it is taken.
    ASSERT_TRUE(recorder.startTriggeredLogging(dir.file("t.asc"), identifierTrigger(0x7E0, 0, 0.05, 1)));
    // While armed and waiting, neither plain nor another triggered start is accepted.
    EXPECT_FALSE(recorder.startLogging(dir.file("plain.asc")));
    EXPECT_FALSE(recorder.startTriggeredLogging(dir.file("u.asc"), identifierTrigger(0x7E0, 0, 1, 1)));
    // Trigger at frame 2 with 50 ms after and one file: the run finishes within the 20 frames.
    for (const Message& m : stream(20, {2}))
        recorder.logMessage(m);
    EXPECT_EQ(TriggerState::Finished, recorder.triggerState());
    EXPECT_FALSE(recorder.isLogging());
    // Once finished, plain logging starts and resets the trigger state to Off.
    ASSERT_TRUE(recorder.startLogging(dir.file("plain.asc")));
    EXPECT_EQ(TriggerState::Off, recorder.triggerState());
    EXPECT_EQ(dir.file("t.asc"), recorder.triggerBasePath()) << "kept until the next arming";
    recorder.stopLogging();
}

TEST(LogRecorder, FailedLiveLogIsReported)
{
    TemporaryFolder dir;
    LogCapture log;
    LogRecorder recorder;
    ASSERT_TRUE(recorder.startLogging(dir.file("full.trc")));
    {
        // 20000 frames of 8 bytes are more than a 256 KiB file can hold, so a write must fail
        // inside this block.
        FileSizeLimit limit(256 * 1024);
        for (int i = 0; i < 20000; ++i)
            recorder.logMessage(can(0x100, false, bytes(8), kBase + i));
    }
    // A failed write marks the recorder failed, records an error text, stops logging and logs the
    // writer's message naming the file.
    EXPECT_TRUE(recorder.failed());
    EXPECT_FALSE(recorder.lastError().empty());
    EXPECT_FALSE(recorder.isLogging());
    EXPECT_TRUE(log.containsFragment("TrcLogger: writing " + dir.file("full.trc") + " failed"));

    // A next file that does not even open has no write failure of its own to report.
    EXPECT_FALSE(recorder.startLogging(dir.file("missing/next.trc")));
    EXPECT_FALSE(recorder.failed());
    EXPECT_TRUE(recorder.lastError().empty());
}

// A program killed while it logs keeps what the last flush handed to the file: the file, still
// open and never closed, reads back with every frame logged before the flush, and a flush that
// cannot write stops the log and says so.
TEST(LogRecorder, AFlushedLiveLogReadsBackBeforeItIsClosed)
{
    for (const char* name : {"live.asc", "live.blf", "live.trc"}) {
        SCOPED_TRACE(name);
        TemporaryFolder dir;
        LogCapture log;
        LogRecorder recorder;
        const std::string path = dir.file(name);
        ASSERT_TRUE(recorder.startLogging(path));
        for (const Message& m : stream(30))
            recorder.logMessage(m);
        // The file is read back while still open, so flush must leave it readable as it stands.
        recorder.flush();
        EXPECT_EQ(range(0, 29), frameNumbers(path));
        // stream(31).back() is frame 30, one more after the first flush.
        recorder.logMessage(stream(31).back());
        recorder.flush();
        EXPECT_EQ(range(0, 30), frameNumbers(path));
        EXPECT_TRUE(recorder.isLogging());

        // The file cannot grow any more: the frames wait in the buffer until the flush fails.
        recorder.stopLogging();
        // Restarting on the same path begins the file anew; its size right after opening becomes
        // the limit, so no frame can be appended.
        ASSERT_TRUE(recorder.startLogging(path));
        struct stat header {};
        ASSERT_EQ(0, ::stat(path.c_str(), &header));
        {
            FileSizeLimit limit(static_cast<rlim_t>(header.st_size));
            for (const Message& m : stream(30))
                recorder.logMessage(m);
            // The 30 frames are only buffered until this flush, which is where the write fails.
            recorder.flush();
        }
        EXPECT_TRUE(recorder.failed());
        EXPECT_FALSE(recorder.lastError().empty());
        EXPECT_FALSE(recorder.isLogging());
    }
}

TEST(LogRecorder, TriggerFileNames)
{
    // The number goes before the last extension of the final component, padded to three digits and
    // wider when needed (1000); dots in folder names and a name that is only an extension are
    // handled as shown.
    const std::vector<std::tuple<std::string, int, std::string>> cases = {
        {"log.asc", 1, "log_001.asc"},
        {"a.tar.blf", 2, "a.tar_002.blf"},
        {".asc", 1, "_001.asc"},
        {"C:/logs.old/trace", 1, "C:/logs.old/trace_001"},
        {"D:/run.1/log", 7, "D:/run.1/log_007"},
        {"C:\\logs.v2\\x.trc", 12, "C:\\logs.v2\\x_012.trc"},
        {"log.asc", 1000, "log_1000.asc"},
    };
    for (const auto& [base, number, expected] : cases)
        EXPECT_EQ(expected, LogRecorder::triggerFilePath(base, number)) << base << " " << number;
}

TEST(TriggeredLogging, ThreeTriggersGiveThreeNumberedFilesThenTheRunEnds)
{
    TemporaryFolder dir;
    LogCapture log;
    LogRecorder recorder;
    const std::string base = dir.file("run.asc");
    // 50 ms before, 100 ms after, three files at most.
    ASSERT_TRUE(recorder.startTriggeredLogging(base, identifierTrigger(0x7E0, 0.05, 0.1, 3)));
    // Arming logs an info line naming the base path.
    EXPECT_TRUE(log.contains(LogCapture::Level::Info, "触发记录: 等待触发, 文件 " + base));
    EXPECT_TRUE(recorder.isLogging());
    EXPECT_EQ(TriggerState::Waiting, recorder.triggerState());
    // Four triggers, but only three files are allowed.
    const std::vector<Message> frames = stream(200, {20, 60, 100, 150});
    for (const Message& m : frames) {
        recorder.logMessage(m);
        // Frame 45 lies after the first window ends (frame 30) and before the second trigger (60).
        if (m.timestamp == frames[45].timestamp) {
            EXPECT_EQ(TriggerState::Waiting, recorder.triggerState()) << "between two files";
            EXPECT_TRUE(recorder.isLogging());
        }
    }
    EXPECT_EQ(TriggerState::Finished, recorder.triggerState());
    EXPECT_FALSE(recorder.isLogging());
    EXPECT_EQ(3, recorder.triggersRecorded());
    EXPECT_FALSE(recorder.triggerFileFailed());
    EXPECT_TRUE(log.contains(LogCapture::Level::Info, "触发记录: 共 3 次, 结束"));
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(log.contains(
            LogCapture::Level::Info, "触发记录: 第 " + std::to_string(n) + " 次触发, 写 " + LogRecorder::triggerFilePath(base, n)));
    // 50 ms before (5 frames), the trigger, 100 ms after; the frame that ends the window is not
    // written.
    EXPECT_EQ(range(15, 30), frameNumbers(dir.file("run_001.asc")));
    // Second trigger at 60: frames 55 to 70.
    EXPECT_EQ(range(55, 70), frameNumbers(dir.file("run_002.asc")));
    EXPECT_EQ(range(95, 110), frameNumbers(dir.file("run_003.asc")));
    EXPECT_FALSE(exists(dir.file("run_004.asc"))) << "the fourth trigger comes after the last file";
}

// Two triggers 0.3 s apart with a window of 1 s before and 0.1 s after: the frames between them
// are in both files.
TEST(TriggeredLogging, OverlappingWindowsPutFramesInBothFiles)
{
    TemporaryFolder dir;
    LogRecorder recorder;
    // 1 s before and 0.1 s after, two files; triggers at frames 100 and 130.
    ASSERT_TRUE(recorder.startTriggeredLogging(dir.file("o.blf"), identifierTrigger(0x7E0, 1.0, 0.1, 2)));
    for (const Message& m : stream(160, {100, 130}))
        recorder.logMessage(m);
    EXPECT_EQ(TriggerState::Finished, recorder.triggerState());
    // 100 frames in the second before, the trigger, then 10 after.
    EXPECT_EQ(range(0, 110), frameNumbers(dir.file("o_001.blf")));
    // The second file begins at 101, the frame after the first trigger, not at frame 30 that its 1
    // s window would reach; 101 to 110 appear in both files.
    EXPECT_EQ(range(101, 140), frameNumbers(dir.file("o_002.blf")));
}

TEST(TriggeredLogging, WindowsAndTheirTimeBase)
{
    TemporaryFolder dir;
    const std::vector<Message> frames = stream(100, {30, 60});

    // No window before: nothing is buffered and the file begins with the trigger frame, whose
    // time is the file's time base (its date, like the BLF header, names it).
    {
        LogRecorder recorder;
        ASSERT_TRUE(recorder.startTriggeredLogging(dir.file("p.asc"), identifierTrigger(0x7E0, 0, 0.05, 1)));
        for (const Message& m : frames)
            recorder.logMessage(m);
        // No window before: 30 is the trigger, then 5 frames in 50 ms.
        EXPECT_EQ(range(30, 35), frameNumbers(dir.file("p_001.asc")));
        const std::vector<std::string> lines = splitLines(readFile(dir.file("p_001.asc")));
        ASSERT_GT(lines.size(), 5u);
        // lines[0] is the date line; lines[4], the first frame line, starts at 0.000000 because
        // the trigger's time is the base.
        EXPECT_EQ("date " + AscLogger::formatDate(frames[30].timestamp), lines[0]);
        EXPECT_EQ("    0.000000", lines[4].substr(0, 12));
    }
    // A window before: the time base is the trigger minus the window.
    {
        LogRecorder recorder;
        ASSERT_TRUE(recorder.startTriggeredLogging(dir.file("w.blf"), identifierTrigger(0x7E0, 0.1, 0.05, 1)));
        for (const Message& m : frames)
            recorder.logMessage(m);
        const Core::LogFiles::BlfReadResult read = BlfLogger::readFile(dir.file("w_001.blf"));
        ASSERT_TRUE(read.ok);
        // The start time is 100 ms before the trigger, and 16 frames (20 to 35) are written.
        EXPECT_EQ(frames[30].timestamp - kSecond / 10, read.startTime);
        ASSERT_EQ(16u, read.frames.size());
        EXPECT_DOUBLE_EQ(0.0, read.frames[0].timeSeconds) << "frame 20 is exactly 100 ms before the trigger";
    }
    // No window after: the file stays open until logging stops; neither frames nor the timer end
    // it, and no second file is started.
    {
        LogRecorder recorder;
        // No window after with two files allowed: the second trigger at 60 is written into the
        // first file and opens no second one.
        ASSERT_TRUE(recorder.startTriggeredLogging(dir.file("u.trc"), identifierTrigger(0x7E0, 0, 0, 2)));
        for (const Message& m : frames)
            recorder.logMessage(m);
        // A timer an hour later still does not close the file.
        recorder.checkTriggerTimeout(frames.back().timestamp + 3600 * kSecond);
        EXPECT_EQ(TriggerState::Recording, recorder.triggerState());
        recorder.stopLogging();
        EXPECT_EQ(TriggerState::Off, recorder.triggerState());
        EXPECT_EQ(range(30, 99), frameNumbers(dir.file("u_001.trc")));
        EXPECT_FALSE(exists(dir.file("u_002.trc")));
        EXPECT_EQ(1, recorder.triggersRecorded()) << "kept after the stop";
    }
}

TEST(TriggeredLogging, TheTimerClosesARecordingWhenNoFrameComes)
{
    TemporaryFolder dir;
    LogRecorder recorder;
    // 1 s after, trigger at frame 10, the last frame; nothing follows to end the window.
    ASSERT_TRUE(recorder.startTriggeredLogging(dir.file("t.asc"), identifierTrigger(0x7E0, 0, 1.0, 2)));
    const std::vector<Message> frames = stream(11, {10});
    for (const Message& m : frames)
        recorder.logMessage(m);
    // `end` is where the window after the trigger runs out.
    const int64_t end = frames[10].timestamp + kSecond;
    // The timer closes only once the time is more than 0.5 s past `end`; exactly 0.5 s past keeps
    // recording.
    recorder.checkTriggerTimeout(end + kSecond / 2);
    EXPECT_EQ(TriggerState::Recording, recorder.triggerState()) << "not more than 0.5 s after the end";
    recorder.checkTriggerTimeout(end + kSecond / 2 + 1);
    EXPECT_EQ(TriggerState::Waiting, recorder.triggerState());
    EXPECT_EQ(std::vector<int> {10}, frameNumbers(dir.file("t_001.asc")));
    // A frame after the timer closed the file is tested and buffered, not written to it.
    recorder.logMessage(can(0x100, false, {99}, end + kSecond));
    EXPECT_EQ(std::vector<int> {10}, frameNumbers(dir.file("t_001.asc")));
}

TEST(TriggeredLogging, AnUnwritableFolderEndsTheRunAndSaysSo)
{
    TemporaryFolder dir;
    LogCapture log;
    LogRecorder recorder;
    // The folder does not exist, so the first trigger file cannot open.
    const std::string base = dir.file("missing/folder/run.blf");
    ASSERT_TRUE(recorder.startTriggeredLogging(base, identifierTrigger(0x7E0, 0.5, 1, 3)));
    // Triggers at 5 and 10: the first attempt fails and ends the run, so the second starts
    // nothing.
    for (const Message& m : stream(20, {5, 10}))
        recorder.logMessage(m);
    EXPECT_TRUE(recorder.triggerFileFailed());
    EXPECT_EQ(TriggerState::Finished, recorder.triggerState());
    // The failed attempt counts as a recorded trigger.
    EXPECT_EQ(1, recorder.triggersRecorded()) << "counts the attempt";
    EXPECT_FALSE(recorder.isLogging());
    EXPECT_TRUE(log.contains(LogCapture::Level::Error, "触发记录: 文件打不开 " + dir.file("missing/folder/run_001.blf")));
    EXPECT_TRUE(log.containsFragment("BlfLogger: failed to open file"));
}

// A trigger file whose pre-trigger frames could not all be written must not be followed by the
// next trigger file as if it were whole, however its window ends.
TEST(TriggeredLogging, AFailedWriteOfATriggerFileEndsTheRun)
{
    struct Case {
        const char* name;
        bool endByTimer;
    };
    for (const Case& c : {Case{"window ended by the timer", true}, Case{"window ended by a late frame", false}}) {
        SCOPED_TRACE(c.name);
        TemporaryFolder dir;
        LogCapture log;
        LogRecorder recorder;
        // 30 s before the trigger and 0.5 s after, three files allowed.
        ASSERT_TRUE(recorder.startTriggeredLogging(dir.file("t.asc"), identifierTrigger(0x7E0, 30.0, 0.5, 3)));
        // 2990 frames before the trigger fill 29.9 s of the window before, far more than 8 KiB of
        // file can hold.
        const std::vector<Message> frames = stream(3000, {2990});
        {
            FileSizeLimit limit(8 * 1024);
            for (int i = 0; i <= 2990; ++i)
                recorder.logMessage(frames[static_cast<std::size_t>(i)]);
            // `end` is 0.5 s after the trigger; the window is closed either by the timer 1 s later
            // or by a frame one unit past `end`.
            const int64_t end = frames[2990].timestamp + kSecond / 2;
            if (c.endByTimer)
                recorder.checkTriggerTimeout(end + kSecond);
            else
                recorder.logMessage(can(0x100, false, {1}, end + 1));
        }
        EXPECT_EQ(TriggerState::Finished, recorder.triggerState());
        EXPECT_TRUE(recorder.triggerFileFailed());
        EXPECT_FALSE(recorder.isLogging());
        // A later trigger starts no second file.
        recorder.logMessage(can(0x7E0, false, {2}, frames.back().timestamp + 10 * kSecond));
        EXPECT_EQ(1, recorder.triggersRecorded());
        EXPECT_FALSE(exists(dir.file("t_002.asc")));
    }
}

TEST(TriggeredLogging, ArmingCorrectsTheConfigurationAndTheBaseNamesTheFormat)
{
    TemporaryFolder dir;
    LogRecorder recorder;
    ASSERT_TRUE(recorder.startLogging(dir.file("plain.asc")));
    recorder.stopLogging();
    // Negative windows and a count of 0 are stored as 0, 0 and 1; the base's extension, not the
    // earlier plain file's, gives BLF.
    ASSERT_TRUE(recorder.startTriggeredLogging(dir.file("log.blf"), identifierTrigger(0x7E0, -5, -1, 0)));
    const LogTriggerConfig stored = recorder.triggerConfig();
    EXPECT_EQ(0.0, stored.preTriggerSeconds);
    EXPECT_EQ(0.0, stored.postTriggerSeconds);
    EXPECT_EQ(1, stored.triggerCount);
    for (const Message& m : stream(5, {2}))
        recorder.logMessage(m);
    recorder.stopLogging();
    EXPECT_TRUE(BlfLogger::readFile(dir.file("log_001.blf")).ok);
    // After a triggered run, currentFilePath names the numbered file, not the base.
    EXPECT_EQ(dir.file("log_001.blf"), recorder.currentFilePath());
}

TEST(TriggeredLogging, TriggerConditions)
{
    const MessageLayout layout = halfStepLayout();
    auto withByte = [](uint32_t id, uint8_t value) { return can(id, false, {value}, kBase); };
    Message linFrame = lin(0x7C, {1}, 0, kBase);
    Message canError = errorFrame({}, kBase);
    // Channel 0 by default in `can`, so the LIN1 case can show that channel alone does not pick a
    // bus.
    Message canOnChannel0 = can(0x3C, false, {}, kBase, 0);
    // A LIN frame with no data and 1 as its third argument, which the cases below treat as an
    // error frame.
    Message linNoResponse = lin(0x3C, {}, 1, kBase);

    struct Case {
        const char* name;
        LogTriggerCondition condition;
        std::vector<std::pair<Message, bool>> frames; // frame, fires
        bool countAsError = false;
    };
    // Only the identifier is set; these cases depend on the condition's other defaults.
    LogTriggerCondition linId;
    linId.id = 0x3C;
    LogTriggerCondition canId;
    canId.id = 0x7C;
    LogTriggerCondition errors;
    errors.kind = LogTriggerCondition::kErrorFrame;
    // Bus 1 with channel 0: only LIN frames on channel 0 may match.
    LogTriggerCondition lin1;
    lin1.bus = 1;
    lin1.channel = 0;
    lin1.id = 0x3C;
    LogTriggerCondition above;
    above.kind = LogTriggerCondition::kSignalValue;
    above.id = 0x200;
    above.layout = layout;
    above.op = LogTriggerCondition::kGreater;
    above.threshold = 10;
    LogTriggerCondition equal = above;
    equal.op = LogTriggerCondition::kEqual;
    // signalIndex 1 names a second signal, which the one-signal layout lacks.
    LogTriggerCondition missingSignal = above;
    missingSignal.signalIndex = 1;
    LogTriggerCondition unknownKind;
    unknownKind.kind = 7;

    const std::vector<Case> cases = {
        {"LIN identifiers compare their low six bits", linId, {{linFrame, true}, {withByte(0x7C, 1), false}}},
        {"CAN identifiers compare exactly", canId, {{withByte(0x7C, 1), true}, {withByte(0x3C, 1), false}}},
        {"an error frame never fires an identifier trigger", linId, {{linNoResponse, false}, {canOnChannel0, true}}},
        {"an error frame fires the error trigger whatever its identifier", errors,
            {{canError, true}, {canError, true}, {linNoResponse, true}, {withByte(0x7C, 1), false}}},
        {"the caller's error flag counts", errors, {{withByte(0x1, 1), true}}, true},
        {"LIN1 ignores CAN on channel 0", lin1, {{canOnChannel0, false}, {linNoResponse, false}, {lin(0x3C, {}, 0, kBase), true}}},
        // Factor 0.5: fires on the frame where the value rises above 10, once per rising edge.
        {"signal above a threshold, once per rising edge", above,
            {{withByte(0x200, 20), false}, {withByte(0x200, 21), true}, {withByte(0x200, 22), false},
                {withByte(0x200, 30), false}, {withByte(0x200, 20), false}, {withByte(0x200, 22), true}}},
        {"signal of another message or too short data", above,
            {{withByte(0x201, 30), false}, {can(0x200, false, {}, kBase), false}, {withByte(0x200, 30), true}}},
        {"equal within half a raw step", equal, {{withByte(0x200, 20), true}, {withByte(0x200, 21), false}}},
        {"an error frame of the message never fires a signal trigger", above,
            {{[] { Message m = can(0x200, false, {30}, kBase); m.frameKind = Message::kFrameCanError; return m; }(), false},
                {withByte(0x200, 30), true}}},
        {"a signal the layout does not have", missingSignal, {{withByte(0x200, 30), false}}},
        {"an unknown kind never fires", unknownKind, {{withByte(0x0, 0), false}, {canError, false}}},
    };
    // Each case gets a new LogTrigger, so the rising-edge state of one case never carries into the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogTrigger trigger(c.condition);
        for (std::size_t i = 0; i < c.frames.size(); ++i)
            EXPECT_EQ(c.frames[i].second, trigger.matches(c.frames[i].first, c.countAsError)) << "frame " << i;
    }
}

// Every operation from several threads at once: the recorder's lock, then one writer's, never
// the reverse (ThreadSanitizer reports an inversion or a race).
TEST(LogRecorder, ConcurrentCallersKeepTheLockOrder)
{
    TemporaryFolder dir;
    LogRecorder recorder;
    std::atomic<bool> stop {false};
    std::vector<std::thread> threads;
    // Starts and stops plain logging (cycling three names between .trc and .blf) and triggered
    // logging for 20 rounds, then tells the others to stop.
    threads.emplace_back([&] {
        for (int round = 0; round < 20; ++round) {
            recorder.startLogging(dir.file("plain" + std::to_string(round % 3) + (round % 2 ? ".blf" : ".trc")));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            recorder.stopLogging();
            recorder.startTriggeredLogging(dir.file("trig.asc"), identifierTrigger(0x7E0, 0.01, 0.01, 2));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            recorder.stopLogging();
        }
        stop = true;
    });
    // Logs frames nonstop, with the trigger identifier on every fiftieth, while starts and stops
    // go on.
    threads.emplace_back([&] {
        for (int i = 0; !stop; ++i)
            recorder.logMessage(can(i % 50 == 0 ? 0x7E0 : 0x100, false, {1}, kBase + i * kMilli));
    });
    // Reads each getter and runs the timer check alongside the other threads.
    threads.emplace_back([&] {
        while (!stop) {
            (void)recorder.isLogging();
            (void)recorder.currentFilePath();
            (void)recorder.messageCount();
            (void)recorder.triggerState();
            (void)recorder.triggersRecorded();
            // A time one hour after kBase, so the timer path runs while files open and close.
            recorder.checkTriggerTimeout(kBase + 3600 * kSecond);
        }
    });
    for (std::thread& t : threads)
        t.join();
    // The results of the racing calls are not checked; only a final stop ending the logging is.
    recorder.stopLogging();
    EXPECT_FALSE(recorder.isLogging());
}
