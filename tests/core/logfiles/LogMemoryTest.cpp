// Log files read in memory bounded by what they hold: a BLF log of more than 1 GB unpacked reads
// record by record in bounded memory, and counts or sizes a file claims never size an allocation.

#include "core/logfiles/AscReader.h"
#include "core/logfiles/BlfReader.h"
#include "core/logfiles/TrcReader.h"

#include "BlfTestSupport.h"
#include "LogTestSupport.h"
#include "support/ProcessMemory.h"
#include "support/TemporaryFolder.h"

#include <fstream>

using namespace LogTest;
using TestSupport::AddressSpaceLimit;
using TestSupport::resetPeakResidentSize;
using TestSupport::statusKiB;
using TestSupport::TemporaryFolder;
using namespace BlfTest;
using Core::LogFiles::AscLogger;
using Core::LogFiles::BlfLogger;
using Core::LogFiles::TrcLogger;

namespace {

// A file of `head` and `count` copies of `part`, written without holding it in memory.
bool writeRepeated(const std::string& path, const std::string& head, const std::string& part, int count)
{
    std::ofstream out(path, std::ios::binary);
    out << head;
    for (int i = 0; i < count; ++i)
        out << part;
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
    const std::string packed = container(chunk);
    constexpr int kContainers = 8200;
    ASSERT_TRUE(writeRepeated(path, fileHeader(), packed, kContainers));
    const uint64_t unpacked = static_cast<uint64_t>(chunk.size()) * kContainers;
    ASSERT_GT(unpacked, 1000000000u);

    if (!resetPeakResidentSize())
        GTEST_SKIP() << "the peak resident size cannot be reset here";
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
    EXPECT_LT(peak - before, 100 * 1024) << "peak grew by " << (peak - before) << " KiB";
}

// A container claims its content is 64 MiB and holds one object: the reader used to allocate and
// zero-fill the claim before inflating a byte.
TEST(LogMemory, ContainersClaimingMoreThanTheyHoldCostWhatTheyHold)
{
    TemporaryFolder dir;
    const std::string path = dir.file("claims.blf");
    const std::string packed = container(object(1, canBody(1, 0x100, {1, 2}), 0), 2, 64 * 1024 * 1024);
    constexpr int kContainers = 2000;
    ASSERT_TRUE(writeRepeated(path, fileHeader(), packed, kContainers));
    if (!resetPeakResidentSize())
        GTEST_SKIP() << "the peak resident size cannot be reset here";
    const long before = statusKiB("VmRSS:");
    const auto messages = BlfLogger::importFromFile(path);
    const long peak = statusKiB("VmHWM:");
    EXPECT_EQ(static_cast<std::size_t>(kContainers), messages.size());
    ASSERT_GT(before, 0);
    EXPECT_LT(peak - before, 16 * 1024) << "peak grew by " << (peak - before) << " KiB";
}

// A file of empty lines, a BLF header that claims four billion objects and a TRC file of lines
// as long as the shortest data line that hold no data: none may size the list of messages (an ASC
// import once asked for one message per line before reading any).
TEST(LogMemory, ImportsAreNotSizedByCountsTheFileClaims)
{
    TemporaryFolder dir;
    const std::string ascPath = dir.file("newlines.asc");
    const std::string blfPath = dir.file("claims.blf");
    const std::string trcPath = dir.file("junk.trc");
    std::string header = fileHeader();
    put(header, 32, 0xFFFFFFFFu, 4);
    ASSERT_TRUE(writeRepeated(ascPath, "", std::string(1024 * 1024, '\n'), 16));
    ASSERT_TRUE(writeRepeated(blfPath, header, std::string(1024 * 1024, '\0'), 16));
    std::string junk;
    while (junk.size() < 1024 * 1024)
        junk += "1) junk\n";
    ASSERT_TRUE(writeRepeated(trcPath, ";$FILEVERSION=2.1\n", junk, 64));
    AddressSpaceLimit limit(768u * 1024 * 1024);
    if (!limit.active())
        GTEST_SKIP() << "the address space cannot be limited here";
    EXPECT_TRUE(AscLogger::importFromFile(ascPath).empty());
    EXPECT_TRUE(BlfLogger::importFromFile(blfPath).empty());
    EXPECT_TRUE(TrcLogger::importFromFile(trcPath).empty());
}

// Objects without a body add nothing to a stretch's bytes: a long run of them (here a million,
// of a type no reader knows) must not gather into one stretch that holds them all.
TEST(LogMemory, ObjectsWithoutBodiesAreReadInBoundedMemory)
{
    TemporaryFolder dir;
    const std::string path = dir.file("bodiless.blf");
    std::string chunk;
    for (int i = 0; i < 4000; ++i)
        chunk += object(999, std::string(), static_cast<uint64_t>(i));
    constexpr int kContainers = 250;
    ASSERT_TRUE(writeRepeated(path, fileHeader(), container(chunk), kContainers));
    if (!resetPeakResidentSize())
        GTEST_SKIP() << "the peak resident size cannot be reset here";
    const long before = statusKiB("VmRSS:");
    const auto messages = BlfLogger::importFromFile(path);
    const long peak = statusKiB("VmHWM:");
    EXPECT_TRUE(messages.empty());
    ASSERT_GT(before, 0);
    EXPECT_LT(peak - before, 16 * 1024) << "peak grew by " << (peak - before) << " KiB";
}
