// A BLF log with more than 1 GB of unpacked content reads record by record in bounded memory.

#include "core/logfiles/BlfReader.h"

#include "BlfTestSupport.h"
#include "LogTestSupport.h"
#include "support/TemporaryFolder.h"

#include <fstream>

using namespace LogTest;
using TestSupport::TemporaryFolder;
using namespace BlfTest;

namespace {

// Resident-set figures of this process in KiB, from /proc/self/status.
long statusKiB(const std::string& key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        // The key includes its colon, so the match is on the start of the line. Skipping one more
        // character passes the separator, and stol stops at the trailing unit, giving the figure
        // in KiB.
        if (line.compare(0, key.size(), key) == 0)
            return std::stol(line.substr(key.size() + 1));
    }
    // -1 when the key is missing. The ASSERT_GT on before catches that for the resident size.
    return -1;
}

bool resetPeak()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    // The stream state after the flush tells whether the kernel accepted the write. Without it the
    // test skips rather than compare against a peak it could not reset.
    return static_cast<bool>(out);
}

} // namespace

TEST(BlfLargeFile, MoreThanOneGigabyteReadsInBoundedMemory)
{
    TemporaryFolder dir;
    const std::string path = dir.file("large.blf");

    // One container of whole CAN FD objects, repeated: small on disk, 1.07 GB unpacked.
    std::string chunk;
    constexpr int kObjectsPerChunk = 1130;
    for (int i = 0; i < kObjectsPerChunk; ++i) {
        // Each 84-byte body is built by hand, with its 64 data bytes from offset 20 varying with
        // the object's index and position.
        std::string body(84, '\0');
        put(body, 0, 1 + i % 4, 2);
        put(body, 3, 15, 1);
        put(body, 4, 0x100 + i, 4);
        put(body, 13, 0x03, 1);
        put(body, 14, 64, 1);
        for (int b = 0; b < 64; ++b)
            body[20 + static_cast<std::size_t>(b)] = static_cast<char>(i + b);
        chunk += object(100, body, static_cast<uint64_t>(i) * 1000);
    }
    // The container is packed once and written 8200 times, so the file stays small on disk while
    // each container unpacks to the same chunk.
    const std::string packed = container(chunk);
    constexpr int kContainers = 8200;
    {
        std::ofstream out(path, std::ios::binary);
        out << fileHeader();
        for (int i = 0; i < kContainers; ++i)
            out << packed;
        ASSERT_TRUE(static_cast<bool>(out));
    }
    // Only object bytes count: 1130 objects times 8200 containers make 9,266,000 objects, and
    // their bytes together pass 10^9.
    const uint64_t unpacked = static_cast<uint64_t>(chunk.size()) * kContainers;
    ASSERT_GT(unpacked, 1000000000u);

    if (!resetPeak())
        GTEST_SKIP() << "the peak resident size cannot be reset here";
    // The resident size is taken after the reset and before opening, so the later peak measures
    // only the reading.
    const long before = statusKiB("VmRSS:");
    Core::LogFiles::BlfRecordReader reader;
    ASSERT_TRUE(reader.open(path));
    Core::LogFiles::ParsedLogFrame frame;
    uint64_t frames = 0;
    uint64_t dataBytes = 0;
    while (reader.next(frame)) {
        ++frames;
        dataBytes += frame.data.size();
    }
    const long peak = statusKiB("VmHWM:");
    EXPECT_EQ(static_cast<uint64_t>(kObjectsPerChunk) * kContainers, frames);
    EXPECT_EQ(frames * 64, dataBytes);
    EXPECT_EQ(0u, reader.skippedObjects());
    ASSERT_GT(before, 0);
    // 100 * 1024 KiB is 100 MiB, about a tenth of the unpacked content, so the content cannot have
    // been held in memory all at once.
    EXPECT_LT(peak - before, 100 * 1024) << "peak grew by " << (peak - before) << " KiB";
}
