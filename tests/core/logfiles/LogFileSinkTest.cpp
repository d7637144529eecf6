// The file every log writer writes through. Export: a file of any size reaches its name whole,
// whatever was there before, and a failure part-way leaves the old file alone. Live: a disk that
// fills up leaves the file ending with a whole write.

#include "core/logfiles/LogFileSink.h"
#include "support/FileContents.h"
#include "support/FileSizeLimit.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Core::LogFiles::LogFileSink;
using TestSupport::FileSizeLimit;
using TestSupport::readFile;
using TestSupport::TemporaryFolder;
using TestSupport::writeFile;

// Bytes that tell every position apart from its neighbours, so a block written twice, lost or
// out of place shows.
std::string patternBytes(std::size_t size, unsigned salt)
{
    std::string bytes(size, '\0');
    uint32_t state = 2463534242u ^ salt;
    for (std::size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = static_cast<char>(state);
    }
    return bytes;
}

// Writes `content` through an export sink in uneven pieces, some larger than its buffer.
bool exportThroughSink(const std::string& path, const std::string& content)
{
    LogFileSink sink;
    if (!sink.openExport(path))
        return false;
    static const std::size_t kPieces[] = {1, 77, 4096, 300000, 1 << 20, 13};
    std::size_t at = 0;
    for (std::size_t n = 0; at < content.size(); ++n) {
        const std::size_t piece = std::min(kPieces[n % 6], content.size() - at);
        if (!sink.write(content.data() + at, piece)) {
            sink.abandon();
            return false;
        }
        at += piece;
    }
    return sink.commit();
}

struct ReplaceCase {
    const char* name;
    std::size_t newSize; // background syncs happen every 4 MB
    std::size_t oldSize; // 0: no old file; from 4 MB on it is dropped after the export returns
    bool oldHasSecondName;
};

class SinkExport : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(SinkExport, FileReachesItsNameWholeAndNothingElseStays)
{
    const ReplaceCase& c = GetParam();
    TemporaryFolder dir;
    const std::string path = dir.file("log.bin");
    const std::string old = patternBytes(c.oldSize, 1);
    std::vector<std::string> expectedEntries {"log.bin"};
    if (c.oldSize > 0)
        writeFile(path, old);
    if (c.oldHasSecondName) {
        ASSERT_EQ(0, ::link(path.c_str(), dir.file("other-name.bin").c_str()));
        expectedEntries.push_back("other-name.bin");
    }

    const std::string content = patternBytes(c.newSize, 2);
    ASSERT_TRUE(exportThroughSink(path, content));
    EXPECT_TRUE(readFile(path) == content) << "the exported file differs from what was written";
    EXPECT_EQ(expectedEntries, dir.entries());
    if (c.oldHasSecondName) {
        EXPECT_TRUE(readFile(dir.file("other-name.bin")) == old) << "the old file under its other name changed";
    }

    // Again over the file just written, which the export may still be letting go of.
    const std::string again = patternBytes(c.newSize / 2 + 5, 3);
    ASSERT_TRUE(exportThroughSink(path, again));
    EXPECT_TRUE(readFile(path) == again);
    EXPECT_EQ(expectedEntries, dir.entries());
}

INSTANTIATE_TEST_SUITE_P(Sizes, SinkExport,
    ::testing::Values(ReplaceCase {"SmallNew", 5000, 0, false},
        ReplaceCase {"LargeNew", (25u << 20) + 123, 0, false},
        ReplaceCase {"LargeOverSmall", (25u << 20) + 123, 1000, false},
        ReplaceCase {"SmallOverLarge", 5000, 6u << 20, false},
        ReplaceCase {"LargeOverLarge", (25u << 20) + 123, 30u << 20, false},
        ReplaceCase {"LargeOverLargeWithAnotherName", (17u << 20) + 1, 6u << 20, true}),
    [](const ::testing::TestParamInfo<ReplaceCase>& info) { return std::string(info.param.name); });

// A writer that rewrites bytes it wrote before (BLF: its header, at the end) in a file large
// enough to be synced in the background: what is written over them stays, whether they reached
// the file long ago or still wait in the buffer.
TEST(SinkExport, BytesWrittenOverStay)
{
    TemporaryFolder dir;
    const std::string path = dir.file("log.bin");
    std::string content = patternBytes((3u << 20) + 77, 7);
    LogFileSink sink;
    ASSERT_TRUE(sink.openExport(path));
    for (std::size_t at = 0; at < content.size(); at += 30000) {
        const std::size_t n = std::min<std::size_t>(30000, content.size() - at);
        ASSERT_TRUE(sink.write(content.data() + at, n));
        ASSERT_TRUE(sink.flush());
    }
    ASSERT_TRUE(sink.writeAt(0, "HEADER", 6));
    ASSERT_TRUE(sink.writeAt(content.size() - 8, "RECENT", 6));
    ASSERT_TRUE(sink.write("tail", 4));
    ASSERT_TRUE(sink.commit());
    content.replace(0, 6, "HEADER");
    content.replace(content.size() - 8, 6, "RECENT");
    content += "tail";
    EXPECT_TRUE(readFile(path) == content);
}

// The disk fills after the sink started syncing in the background: the export fails, its
// thread is stopped, and the old file is all there is.
TEST(SinkExportFailure, FailureAfterBackgroundSyncsKeepsTheOldFile)
{
    TemporaryFolder dir;
    const std::string path = dir.file("log.bin");
    const std::string old = patternBytes(6u << 20, 4);
    writeFile(path, old);
    {
        FileSizeLimit limit(20u << 20);
        EXPECT_FALSE(exportThroughSink(path, patternBytes(30u << 20, 5)));
    }
    EXPECT_TRUE(readFile(path) == old);
    EXPECT_EQ(std::vector<std::string> {"log.bin"}, dir.entries());
}

// A sink destroyed part-way through a large export (the writer gave up) leaves nothing behind.
TEST(SinkExportFailure, AbandonedLargeExportLeavesNoFile)
{
    TemporaryFolder dir;
    const std::string path = dir.file("log.bin");
    {
        LogFileSink sink;
        ASSERT_TRUE(sink.openExport(path));
        const std::string piece = patternBytes(1 << 20, 6);
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(sink.write(piece.data(), piece.size()));
    }
    EXPECT_TRUE(dir.entries().empty());
}

// A live file on a disk that fills up keeps the whole writes before the failed one and none of
// the failed one's bytes, whether that write came from the buffer or went past it.
TEST(SinkLiveFailure, TheFileEndsWithTheLastWholeWrite)
{
    struct Case {
        const char* name;
        std::size_t record;
    };
    for (const Case& c : {Case {"buffered records", 61}, Case {"a record larger than the buffer", 300000}}) {
        SCOPED_TRACE(c.name);
        TemporaryFolder dir;
        const std::string path = dir.file("live.asc");
        const std::string record = patternBytes(c.record, 7);
        LogFileSink sink;
        ASSERT_TRUE(sink.openLive(path));
        ASSERT_TRUE(sink.write(record.data(), record.size()));
        ASSERT_TRUE(sink.flush());
        {
            FileSizeLimit limit(c.record * 3 / 2 + 1000);
            for (int i = 0; i < 5000 && sink.write(record.data(), record.size()) && sink.flush(); ++i) {
            }
        }
        EXPECT_TRUE(sink.failed());
        sink.close();
        const std::string kept = readFile(path);
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(0u, kept.size() % c.record) << kept.size() << " bytes";
        EXPECT_TRUE(kept.compare(0, c.record, record) == 0);
    }
}

} // namespace
