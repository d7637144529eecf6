// Real-world ASC and BLF files of other tools, whole, truncated and corrupted: every one reads
// without a crash (this test also runs under AddressSanitizer), and the LIN objects give the
// fields their writer stored.

#include "core/logfiles/AscReader.h"
#include "core/logfiles/BlfReader.h"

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

namespace {

const std::string kLogs = std::string(TARVO_SAMPLES_DIR) + "/logs";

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
            if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
                out.push_back(dir + "/" + name);
        }
        ::closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Truncations and byte flips of a file, deterministic.
std::vector<std::string> variants(const std::string& content)
{
    std::vector<std::string> out;
    const std::size_t n = content.size();
    for (std::size_t cut : {n / 4, n / 2, 3 * n / 4, n > 0 ? n - 1 : 0, std::min<std::size_t>(n, 100),
             std::min<std::size_t>(n, 150)})
        out.push_back(content.substr(0, cut));
    for (uint8_t mask : {0x01, 0x80, 0xFF}) {
        std::string damaged = content;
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
        const auto whole = AscLogger::importFromFile(path);
        frames += whole.size();
        int i = 0;
        for (const std::string& variant : variants(readFile(path))) {
            const std::string copy = dir.file("v" + std::to_string(i++) + ".asc");
            writeFile(copy, variant);
            (void)AscLogger::importFromFile(copy);
        }
    }
    EXPECT_GT(frames, 1500u);
}

TEST(SampleLogs, AscFilesOfOtherToolsGiveTheirFrames)
{
    const std::string dir = kLogs + "/python-can/";
    if (!exists(dir + "issue_1299.asc"))
        GTEST_SKIP() << "no samples under " << kLogs;
    // A hexadecimal DLC "D" with 8 data bytes.
    const auto v = AscLogger::importFromFile(dir + "issue_1299.asc");
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(8, v.front().length());
    const auto remotes = AscLogger::importFromFile(dir + "test_CanRemoteMessage.asc");
    ASSERT_FALSE(remotes.empty());
    EXPECT_TRUE(std::all_of(remotes.begin(), remotes.end(), [](const Message& m) { EXPECT_TRUE(m.remote); return m.remote; }));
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
    EXPECT_GT(frames, 60u);
}

TEST(SampleLogs, BlfLinObjectsGiveTheirFields)
{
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
        if (c.time >= 0) {
            EXPECT_NEAR(c.time, f.timeSeconds, 1e-9);
        }
        const auto messages = BlfLogger::importFromFile(dir + c.file);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(Protocol::LIN, messages.front().protocol());
        EXPECT_EQ(c.event, messages.front().frameKind);
    }
}
