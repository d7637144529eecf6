/*
 * Runs every .asc, .blf and .trc file under the sample logs folder through both loadReplayLog and
 * importFromFile. Each load must succeed and give the same frames as the import after the import
 * is stably sorted by timestamp, and the frame times must never decrease. The test is skipped when
 * the folder is absent, and it expects more than 100 files so that a folder with only a few logs
 * cannot pass it.
 */
#include "TarvoPaths.h"
#include "core/replay/ReplayLog.h"

#include "core/logfiles/LogRecorder.h"
#include "drivers/interface/CANMessage.h"
#include "drivers/interface/LINMessage.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Core::Services;
using Core::Bus::Message;

namespace {

// Every real-world log of the shared samples loads for replay with the frames its import gives,
// in time order.
TEST(ReplaySamplesTest, SampleLogsReplayAsTheyImport)
{
    const std::filesystem::path root = std::filesystem::path(TARVO_SAMPLES_DIR) / "logs";
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path return false instead of throwing.
    if (!std::filesystem::is_directory(root, ec))
        GTEST_SKIP() << "no sample logs";
    TestSupport::startLogInTemporaryFolder();
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".asc" && ext != ".blf" && ext != ".trc"))
            continue;
        SCOPED_TRACE(path);
        ++files;
        const ReplayLog log = loadReplayLog(path);
        const std::vector<Message> imported = LogRecorder::importFromFile(path);
        ASSERT_TRUE(log.ok) << log.error;
        ASSERT_EQ(imported.size(), log.frames.size());
        // Sorting indices stably by timestamp keeps file order among equal times, which is the
        // same tie order the replay keeps.
        std::vector<std::size_t> byTime(imported.size());
        for (std::size_t i = 0; i < byTime.size(); ++i)
            byTime[i] = i;
        std::stable_sort(byTime.begin(), byTime.end(),
                         [&](std::size_t a, std::size_t b) { return imported[a].timestamp < imported[b].timestamp; });
        for (std::size_t i = 0; i < log.frames.size(); ++i) {
            const Message& m = imported[byTime[i]];
            const Drivers::BaseMessage& f = *log.frames[i].message;
            ASSERT_EQ(m.id(), f.id) << i;
            ASSERT_EQ(m.data(), f.data) << i;
            ASSERT_EQ(m.channel, f.channel) << i;
            ASSERT_EQ(m.protocol() == Core::Bus::Protocol::LIN, dynamic_cast<const Drivers::LINMessage*>(&f) != nullptr);
            // Consecutive replay frames must be in non-decreasing time order.
            if (i > 0) {
                ASSERT_LE(log.frames[i - 1].timeS, log.frames[i].timeS) << i;
            }
        }
    }
    // Fewer matching files means the sample set was not fully found.
    EXPECT_GT(files, 100u);
}

} // namespace
