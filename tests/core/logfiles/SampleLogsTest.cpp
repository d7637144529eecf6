// Real-world ASC, BLF and TRC files of other tools, whole, truncated and corrupted: every one
// reads without a crash (this test also runs under AddressSanitizer), the LIN objects give the
// fields their writer stored and the TRC files of every version the frames they hold.

#include "TarvoPaths.h"
#include "core/logfiles/AscReader.h"
#include "core/logfiles/BlfReader.h"
#include "core/logfiles/LogRecorder.h"
#include "core/logfiles/TrcReader.h"

#include "LogTestSupport.h"
#include "support/FileContents.h"
#include "support/TemporaryFolder.h"

#include <dirent.h>

#include <algorithm>

using namespace LogTest;
using TestSupport::readFile;
using TestSupport::TemporaryFolder;
using TestSupport::writeFile;
using Core::LogFiles::AscLogger;
using Core::LogFiles::BlfLogger;
using Core::LogFiles::BlfReadResult;
using Core::LogFiles::ParsedLogFrame;
using Core::LogFiles::TrcLogger;
using Core::LogFiles::TrcReadResult;

namespace {

// Root of the sample logs; every test below skips itself when the samples it needs are not found
// here.
const std::string kLogs = std::string(TARVO_SAMPLES_DIR) + "/logs";

// Gathers the files ending in the given extension from the two sample folders, passing over a
// folder that cannot be opened.
std::vector<std::string> samples(const std::string& extension)
{
    std::vector<std::string> out;
    for (const char* sub : {"/python-can", "/vector_blf"}) {
        const std::string dir = kLogs + sub;
        DIR* d = ::opendir(dir.c_str());
        if (!d)
            continue;
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            // The name must be longer than the extension, so a bare ".asc" is not taken, and the
            // suffix is compared with case kept, so ".ASC" files are not picked up.
            if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
                out.push_back(dir + "/" + name);
        }
        ::closedir(d);
    }
    // readdir gives entries in no set order; sorting keeps the run order and the temporary file
    // numbering the same from run to run.
    std::sort(out.begin(), out.end());
    return out;
}

// Truncations and byte flips of a file, deterministic.
std::vector<std::string> variants(const std::string& content)
{
    // Each content gives nine variants: six truncations followed by three corrupted copies.
    std::vector<std::string> out;
    const std::size_t n = content.size();
    // Cut points for n = 1000 are 250, 500, 750, 999, 100 and 150; the min keeps the last two
    // within a short file, and an empty file gives six empty copies.
    for (std::size_t cut : {n / 4, n / 2, 3 * n / 4, n > 0 ? n - 1 : 0, std::min<std::size_t>(n, 100),
             std::min<std::size_t>(n, 150)})
        out.push_back(content.substr(0, cut));
    // Masks flip the lowest bit, the highest bit, or every bit of the chosen bytes.
    for (uint8_t mask : {0x01, 0x80, 0xFF}) {
        std::string damaged = content;
        // Flips start at byte 7, past the first bytes of the file, and step by about a 23rd of the
        // file: for n = 2300 the step is 100, touching bytes 7, 107, ... 2207; below 23 bytes the
        // step is 1 and every byte from 7 on is flipped.
        for (std::size_t i = 7; i < n; i += std::max<std::size_t>(n / 23, 1))
            damaged[i] = static_cast<char>(damaged[i] ^ mask);
        out.push_back(damaged);
    }
    return out;
}

} // namespace

TEST(SampleLogs, EveryAscFileReadsWholeTruncatedAndCorrupted)
{
    const auto files = samples(".asc");
    if (files.empty())
        GTEST_SKIP() << "no samples under " << kLogs;
    TemporaryFolder dir;
    std::size_t frames = 0;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        // Only the whole files count toward the frame total; the variants' results are thrown
        // away, since they only must not crash.
        const auto whole = AscLogger::importFromFile(path);
        frames += whole.size();
        int i = 0;
        for (const std::string& variant : variants(readFile(path))) {
            // The copies are named by variant number only, so each sample overwrites the previous
            // sample's copies in the same folder.
            const std::string copy = dir.file("v" + std::to_string(i++) + ".asc");
            writeFile(copy, variant);
            (void)AscLogger::importFromFile(copy);
        }
    }
    // A floor on the frames of all whole files together, so a reader that silently returns nothing
    // fails here instead of passing the crash checks.
    EXPECT_GT(frames, 1500u);
}

// Other tools' whole files read as intact, so a user is not told of damage that is not there;
// the files cut off in a container or an object read as damaged.
TEST(SampleLogs, OnlyTheCutFilesReadAsDamaged)
{
    std::vector<std::string> files;
    for (const char* extension : {".asc", ".blf", ".trc"}) {
        const auto found = samples(extension);
        files.insert(files.end(), found.begin(), found.end());
    }
    if (files.empty())
        GTEST_SKIP() << "no samples under " << kLogs;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        // Which files count as cut is decided by this substring of the sample name alone.
        const bool cut = path.find("errors__FileWithTruncated") != std::string::npos;
        EXPECT_EQ(cut, Core::Services::LogRecorder::importLog(path).damaged());
    }
}

TEST(SampleLogs, AscFilesOfOtherToolsGiveTheirFrames)
{
    const std::string dir = kLogs + "/python-can/";
    // One file stands for the whole folder: if it is absent the test skips rather than failing on
    // each lookup.
    if (!exists(dir + "issue_1299.asc"))
        GTEST_SKIP() << "no samples under " << kLogs;
    // A hexadecimal DLC "D" with 8 data bytes.
    const auto v = AscLogger::importFromFile(dir + "issue_1299.asc");
    ASSERT_FALSE(v.empty());
    // The ASC reader must turn the hexadecimal DLC into a length of 8, the count of data bytes
    // present.
    EXPECT_EQ(8, v.front().length());
    const auto remotes = AscLogger::importFromFile(dir + "test_CanRemoteMessage.asc");
    ASSERT_FALSE(remotes.empty());
    // The inner EXPECT names the frame that is not remote; all_of stops at the first such frame,
    // so at most one is reported.
    EXPECT_TRUE(std::all_of(remotes.begin(), remotes.end(), [](const Message& m) { EXPECT_TRUE(m.remote); return m.remote; }));
    // An exact count: a reader that drops or splits lines of this file changes it.
    EXPECT_EQ(1457u, AscLogger::importFromFile(dir + "issue_1256.asc").size());
}

TEST(SampleLogs, EveryBlfFileReadsWholeTruncatedAndCorrupted)
{
    const auto files = samples(".blf");
    if (files.empty())
        GTEST_SKIP() << "no samples under " << kLogs;
    TemporaryFolder dir;
    std::size_t frames = 0;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const BlfReadResult whole = BlfLogger::readFile(path);
        // Whole sample files must parse without error; the reader's error text is printed when one
        // does not.
        EXPECT_TRUE(whole.ok) << whole.error;
        frames += whole.frames.size();
        (void)BlfLogger::importFromFile(path);
        int i = 0;
        for (const std::string& variant : variants(readFile(path))) {
            const std::string copy = dir.file("v" + std::to_string(i++) + ".blf");
            writeFile(copy, variant);
            (void)BlfLogger::readFile(copy);
            (void)BlfLogger::importFromFile(copy);
        }
    }
    // As with the ASC samples, a floor on the frames of the whole files guards against an empty
    // result passing.
    EXPECT_GT(frames, 60u);
}

TEST(SampleLogs, BlfLinObjectsGiveTheirFields)
{
    // One file per case, checked on its first LIN frame; event is compared with both linEvent and
    // the message's frameKind.
    struct Case {
        const char* file;
        uint32_t id;
        int32_t event;
        uint32_t direction;
        uint32_t baud;
        std::vector<uint8_t> data;
        double time;
    };
    const std::vector<Case> cases = {
        {"events_from_converter__test_LinMessage2.blf", 0x2D, 0, 1, 19230, {0x00, 0xF0, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
            0.073973},
        {"events_from_converter__test_LinCrcErro2.blf", 0x33, 2, 1, 19230, {0x05, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF}, 0.462829},
        {"events_from_converter__test_LinReceiveError2.blf", 0x33, 1, 0, 19230, {0x05, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF},
            0.554673},
        {"events_from_converter__test_LinSendError2.blf", 0x21, 1, 0, 19230, {}, 0.424674},
        {"events_from_binlog__test_LinMessage.blf", 0x22, 0, 1, 0, {0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB}, -1},
        {"events_from_binlog__test_LinSendError.blf", 0x22, 1, 0, 0, {}, -1},
    };
    const std::string dir = kLogs + "/vector_blf/";
    if (!exists(dir + cases[0].file))
        GTEST_SKIP() << "no samples under " << kLogs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const BlfReadResult r = BlfLogger::readFile(dir + c.file);
        ASSERT_TRUE(r.ok);
        ASSERT_FALSE(r.frames.empty());
        const auto& f = r.frames.front();
        EXPECT_TRUE(f.isLin);
        EXPECT_EQ(c.id, f.id);
        EXPECT_EQ(c.event, f.linEvent);
        EXPECT_EQ(c.direction, f.direction);
        EXPECT_EQ(c.baud, f.linBaudRate);
        EXPECT_EQ(c.data, f.data);
        // The binlog cases carry a time of -1, which skips the timestamp check for them.
        if (c.time >= 0) {
            EXPECT_NEAR(c.time, f.timeSeconds, 1e-9);
        }
        const auto messages = BlfLogger::importFromFile(dir + c.file);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(Protocol::LIN, messages.front().protocol());
        // The import must keep the LIN protocol and put the parsed LIN event into frameKind
        // unchanged.
        EXPECT_EQ(c.event, messages.front().frameKind);
    }
}

TEST(SampleLogs, EveryTrcFileReadsWholeTruncatedAndCorrupted)
{
    const auto files = samples(".trc");
    if (files.empty())
        GTEST_SKIP() << "no samples under " << kLogs;
    TemporaryFolder dir;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        // Each whole TRC file must parse; unlike the ASC and BLF tests there is no frame total
        // here.
        EXPECT_TRUE(TrcLogger::readFile(path).ok);
        int i = 0;
        for (const std::string& variant : variants(readFile(path))) {
            const std::string copy = dir.file("v" + std::to_string(i++) + ".trc");
            writeFile(copy, variant);
            (void)TrcLogger::readFile(copy);
            (void)TrcLogger::importFromFile(copy);
        }
    }
}

// The same traffic in file versions 1.0 to 2.1: eleven frames to identifier 0x100 or 0 and a
// remote request to 0x704 of length 1; bus warnings are skipped.
TEST(SampleLogs, TrcFilesOfEveryVersionGiveTheirFrames)
{
    // skipped is the count of lines the reader passes over (the bus warning); hasStartTime is
    // false only for version 1.0.
    struct Case {
        const char* file;
        const char* version;
        uint32_t skipped;
        bool hasStartTime;
    };
    const std::vector<Case> cases = {
        {"test_CanMessage_V1_0_BUS1.trc", "1.0", 1, false},
        {"test_CanMessage_V1_1.trc", "1.1", 1, true},
        {"test_CanMessage_V1_3.trc", "1.3", 1, true},
        {"test_CanMessage_V2_0_BUS1.trc", "2.0", 1, true},
        {"test_CanMessage_V2_1.trc", "2.1", 1, true},
    };
    const std::string dir = kLogs + "/python-can/";
    if (!exists(dir + cases[0].file))
        GTEST_SKIP() << "no samples under " << kLogs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const TrcReadResult r = TrcLogger::readFile(dir + c.file);
        ASSERT_TRUE(r.ok) << r.error;
        // The version string read from the file, compared as text.
        EXPECT_EQ(c.version, r.version);
        EXPECT_EQ(c.skipped, r.skippedLines);
        EXPECT_EQ(c.hasStartTime, r.hasStartTime);
        ASSERT_EQ(11u, r.frames.size());
        const ParsedLogFrame& first = r.frames.front();
        EXPECT_EQ(0x100u, first.id);
        EXPECT_TRUE(first.extended);
        EXPECT_EQ(std::vector<uint8_t>(8, 0), first.data);
        // The tolerance of 0.001 lets version 1.0, which holds whole milliseconds, match the finer
        // versions.
        EXPECT_NEAR(17.5354, first.timeSeconds, 0.001) << "version 1.0 holds whole milliseconds";
        // The fifth frame uses identifier 0 with a standard identifier, unlike the extended 0x100
        // frames.
        EXPECT_EQ(0u, r.frames[4].id);
        EXPECT_FALSE(r.frames[4].extended);
        const ParsedLogFrame& last = r.frames.back();
        EXPECT_EQ(0x704u, last.id);
        EXPECT_TRUE(last.remote);
        EXPECT_EQ(1u, last.data.size());
        EXPECT_NEAR(48.9376, last.timeSeconds, 0.001);
        // The message import must give the same eleven frames as the parsed result.
        EXPECT_EQ(11u, TrcLogger::importFromFile(dir + c.file).size());
    }
    // A separate file with two frames, checked for channel, direction, payload and an exact
    // timestamp rather than a tolerance.
    const TrcReadResult converted = TrcLogger::readFile(dir + "test_CanMessage.trc");
    ASSERT_EQ(2u, converted.frames.size());
    EXPECT_EQ(0xC8u, converted.frames[0].id);
    EXPECT_EQ(1u, converted.frames[0].channel);
    EXPECT_EQ(1u, converted.frames[0].direction);
    EXPECT_EQ((std::vector<uint8_t> {9, 8, 7, 6, 5, 4, 3, 2}), converted.frames[0].data);
    EXPECT_DOUBLE_EQ(17.876708, converted.frames[1].timeSeconds);
}
