/*
 * Checks FlashImage::load on Intel HEX, S-record and raw binary files, with the format chosen by
 * the file's suffix, and the segment arithmetic underneath it. addSegment keeps segments sorted,
 * disjoint, and merged where they touch, and totalSize and crc32 cover the segments in address
 * order. The ihex and srec helpers compute correct checksums, so each load case breaks only the
 * one thing it names. The parameterized test checks either the segment layout or the exact
 * line-numbered error, and it requires a failed load to leave the caller's segments untouched. A 1
 * MiB file, written in both record orders, checks that the result is equal and that loading is
 * fast.
 */
#include "core/diagnostics/FlashImage.h"

#include "support/FileContents.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QString>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using Core::Diagnostics::FlashImage;
using Core::Diagnostics::FlashSegments;

namespace {

// Two uppercase hex digits per byte with no separators, e.g. {0x01, 0xBE} gives "01BE".
std::string hexBytes(const std::vector<uint8_t>& bytes)
{
    std::string text;
    char pair[3];
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
    }
    return text;
}

// An Intel HEX record with a correct checksum.
std::string ihex(uint8_t type, uint16_t address, std::vector<uint8_t> data)
{
    // The record body is count, address high, address low, type, then data. The checksum is the
    // two's complement of the byte sum: one data byte 0x41 at address 0 sums to 0x42 and takes
    // 0xBE, as in ":0100000041BE".
    std::vector<uint8_t> bytes{uint8_t(data.size()), uint8_t(address >> 8), uint8_t(address), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    bytes.push_back(uint8_t(-sum));
    return ":" + hexBytes(bytes) + "\n";
}

std::string ihexData(uint16_t address, size_t size, uint8_t first = 0)
{
    // Fills size bytes counting up from first and wrapping past 0xFF.
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = uint8_t(first + i);
    return ihex(0, address, data);
}

// An S-record of type S<type> with `addressBytes` address bytes and a correct checksum.
std::string srec(char type, uint32_t address, int addressBytes, std::vector<uint8_t> data)
{
    // The count covers the address, the data and the checksum byte, and the address is written
    // big-endian. The checksum is the one's complement of the low byte of the sum, e.g.
    // 04+00+00+AA = 0xAE gives 0x51 in "S1040000AA51".
    std::vector<uint8_t> bytes{uint8_t(addressBytes + data.size() + 1)};
    for (int i = addressBytes - 1; i >= 0; --i)
        bytes.push_back(uint8_t(address >> (8 * i)));
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    bytes.push_back(uint8_t(~sum));
    return std::string("S") + type + hexBytes(bytes) + "\n";
}

using Layout = std::vector<std::pair<uint32_t, size_t>>; // start and size of each segment

// Reduces an image to start and size pairs, so cases compare layout without the data bytes.
Layout layoutOf(const FlashSegments& image)
{
    Layout layout;
    for (const auto& segment : image)
        layout.emplace_back(segment.start, segment.data.size());
    return layout;
}

struct LoadCase {
    const char* name;
    std::string fileName;
    std::string content;
    Layout segments; // expected on success
    QString error;   // expected on failure; empty for success
};

class FlashImageLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(FlashImageLoad, GivesSegmentsOrTheLineMessage)
{
    const LoadCase& c = GetParam();
    TestSupport::TemporaryFolder folder;
    const std::string path = folder.file(c.fileName);
    TestSupport::writeFile(path, c.content);

    // The image starts with an unrelated segment. A successful load must replace it with the
    // file's segments only, and a failed one must leave it as it was.
    FlashSegments image{{0x42, {1, 2, 3}}};
    const FlashSegments before = image;
    QString error;
    // 0x8000 is the start address, which only binary files use; HEX and S-record files carry their
    // own addresses.
    const bool ok = FlashImage::load(QString::fromStdString(path), 0x8000, image, &error);
    if (c.error.isEmpty()) {
        ASSERT_TRUE(ok) << error.toStdString();
        EXPECT_EQ(layoutOf(image), c.segments);
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(layoutOf(image), layoutOf(before)) << "a failed load must keep the caller's image";
    }
}

// The Intel HEX end-of-file record: no data, type 01, checksum FF.
const std::string kEof = ":00000001FF\n";

INSTANTIATE_TEST_SUITE_P(
    Files, FlashImageLoad,
    ::testing::Values(
        LoadCase{"HexContiguousRecordsMerge", "a.hex", ihexData(0x1000, 16) + ihexData(0x1010, 16) + kEof,
                 {{0x1000, 32}}, {}},
        LoadCase{"HexReversedRecordsMerge", "a.hex", ihexData(0x1010, 16) + ihexData(0x1000, 16), {{0x1000, 32}}, {}},
        LoadCase{"HexGapKeepsTwoSegments", "a.hex", ihexData(0x1000, 16) + ihexData(0x1020, 4), {{0x1000, 16}, {0x1020, 4}}, {}},
        LoadCase{"HexFillsGapIntoOne", "a.hex", ihexData(0x1000, 16) + ihexData(0x1020, 4) + ihexData(0x1010, 16),
                 {{0x1000, 36}}, {}},
        LoadCase{"HexOverlapFailsOnItsLine", "a.hex", ihexData(0x1000, 16) + ihexData(0x1008, 4),
                 {}, "Line 2: Data at 0x00001008 overlaps data already in the file."},
        LoadCase{"HexExtendedLinearAddress", "APP.HEX", ihex(4, 0, {0x08, 0x00}) + ihexData(0x0010, 4) + kEof,
                 {{0x08000010, 4}}, {}},
        LoadCase{"HexExtendedSegmentAddress", "a.ihx", ihex(2, 0, {0x12, 0x34}) + ihexData(0x0001, 2),
                 {{0x12341, 2}}, {}},
        LoadCase{"HexLinearAddressWithCountOne", "a.ihex", ihexData(0, 1) + ihex(4, 0, {0x08}),
                 {}, "Line 2: invalid extended linear address"},
        LoadCase{"HexSegmentAddressWithCountThree", "a.hex", ihex(2, 0, {1, 2, 3}),
                 {}, "Line 1: invalid extended segment address"},
        LoadCase{"HexLinesAfterEndIgnored", "a.hex", ihexData(0, 2) + kEof + "garbage\n:zz\n", {{0, 2}}, {}},
        LoadCase{"HexCrLfAndBlankLines", "a.hex", "\r\n  " + ihexData(0, 2).substr(0, 15) + "\r\n\r\n" + kEof,
                 {{0, 2}}, {}},
        LoadCase{"HexLowerCaseDigits", "a.hex", ":0100000041be\n", {{0, 1}}, {}},
        LoadCase{"HexStartRecordsIgnored", "a.hex", ihex(3, 0, {0, 0, 0, 0}) + ihex(5, 0, {0, 0, 0, 0}) + ihexData(0, 1),
                 {{0, 1}}, {}},
        LoadCase{"HexNotARecord", "a.hex", "\n" + ihexData(0, 1) + "S1030000FC\n", {}, "Line 3: not an Intel HEX record"},
        LoadCase{"HexOddDigits", "a.hex", ":0100000041B\n", {}, "Line 1: invalid hex digits"},
        LoadCase{"HexBadDigit", "a.hex", ":01000000G1BE\n", {}, "Line 1: invalid hex digits"},
        LoadCase{"HexTooShort", "a.hex", ":00000001\n", {}, "Line 1: invalid hex digits"},
        LoadCase{"HexCountMismatch", "a.hex", ":020000004100\n", {}, "Line 1: record length does not match"},
        LoadCase{"HexChecksum", "a.hex", ":0100000041BF\n", {}, "Line 1: checksum error"},
        LoadCase{"HexUnknownType", "a.hex", ihex(6, 0, {}), {}, "Line 1: unknown record type 6"},
        LoadCase{"HexOnlyEof", "a.hex", kEof, {}, "The file contains no data."},
        LoadCase{"HexEmpty", "a.hex", "", {}, "The file contains no data."},
        LoadCase{"HexTopOfAddressSpace", "a.hex", ihex(4, 0, {0xFF, 0xFF}) + ihexData(0xFFF0, 16), {{0xFFFFFFF0, 16}}, {}},
        LoadCase{"SrecAllAddressSizes", "a.s19",
                 srec('0', 0, 2, {'h', 'd', 'r'}) + srec('1', 0x1000, 2, {1, 2}) + srec('2', 0x1002, 3, {3}) +
                     srec('3', 0x20000000, 4, {4, 5, 6}) + "S9030000FC\n",
                 {{0x1000, 3}, {0x20000000, 3}}, {}},
        LoadCase{"SrecLowerCaseS", "A.SREC", "s1040000AA51\n", {{0, 1}}, {}},
        LoadCase{"SrecRecordsAfterTerminationStillRead", "a.mot", "S9030000FC\n" + srec('1', 0, 2, {1}), {{0, 1}}, {}},
        LoadCase{"SrecOnlyHeaderAndTermination", "a.s37", srec('0', 0, 2, {}) + "S9030000FC\n", {}, "The file contains no data."},
        LoadCase{"SrecNotARecord", "a.s28", "S10\n", {}, "Line 1: not an S-record"},
        LoadCase{"SrecWrongLead", "a.sx", ":0400", {}, "Line 1: not an S-record"},
        LoadCase{"SrecOddDigits", "a.s", "S1040000AA5\n", {}, "Line 1: invalid hex digits"},
        LoadCase{"SrecCountMismatch", "a.srec", "S1050000AA50\n", {}, "Line 1: record length does not match"},
        LoadCase{"SrecChecksum", "a.srec", "S1040000AA52\n", {}, "Line 1: checksum error"},
        LoadCase{"SrecTypeNotDigit", "a.srec", "SX030000FC\n", {}, "Line 1: unknown record type SX"},
        LoadCase{"SrecTooShortForAddress", "a.srec", "S3030000FC\n", {}, "Line 1: record too short"},
        LoadCase{"SrecOverlap", "a.srec", srec('1', 0x10, 2, {1, 2, 3}) + srec('1', 0x0F, 2, {9, 9}),
                 {}, "Line 2: Data at 0x0000000F overlaps data already in the file."},
        LoadCase{"BinaryAtStart", "app.bin", std::string(16, '\x5A'), {{0x8000, 16}}, {}},
        LoadCase{"OtherSuffixIsBinary", "app.dat", ":00000001FF", {{0x8000, 11}}, {}},
        LoadCase{"BinaryEmpty", "app.bin", "", {}, "The file contains no data."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FlashImage, MissingFileCannotBeOpened)
{
    FlashSegments image;
    QString error;
    EXPECT_FALSE(FlashImage::load(QStringLiteral("/nonexistent/app.hex"), 0, image, &error));
    // A path that cannot be opened fails with its own message rather than a line error.
    EXPECT_EQ(error, "Cannot open the file.");
}

TEST(FlashImage, BinaryMayEndExactlyAtTheTopOfTheAddressSpace)
{
    TestSupport::TemporaryFolder folder;
    const std::string path = folder.file("top.bin");
    TestSupport::writeFile(path, std::string(16, '\x01'));
    struct Case {
        uint32_t start;
        bool ok;
        QString error;
    };
    // 16 bytes at 0xFFFFFFF0 end exactly at 2^32 and fit. One address higher, the last byte would
    // need address 0x100000000.
    for (const Case& c : {Case{0xFFFFFFF0u, true, {}},
                          Case{0xFFFFFFF1u, false, "Data runs past the 4 GB address space at 0xFFFFFFF1."}}) {
        FlashSegments image;
        QString error;
        EXPECT_EQ(FlashImage::load(QString::fromStdString(path), c.start, image, &error), c.ok) << c.start;
        EXPECT_EQ(error, c.error);
    }
}

TEST(FlashImage, InsertionKeepsSegmentsSortedDisjointAndMerged)
{
    const uint8_t bytes[16] = {};
    FlashSegments image;
    QString error;
    ASSERT_TRUE(FlashImage::addSegment(image, 0x30, bytes, 4));
    ASSERT_TRUE(FlashImage::addSegment(image, 0x10, bytes, 4));
    ASSERT_TRUE(FlashImage::addSegment(image, 0x20, bytes, 4));
    // Three separate 4-byte segments inserted out of order come back sorted.
    EXPECT_EQ(layoutOf(image), (Layout{{0x10, 4}, {0x20, 4}, {0x30, 4}}));
    // Bridges the first two gaps exactly: all three join.
    ASSERT_TRUE(FlashImage::addSegment(image, 0x14, bytes, 12));
    ASSERT_TRUE(FlashImage::addSegment(image, 0x24, bytes, 12));
    // 0x14 + 12 = 0x20 and 0x24 + 12 = 0x30, so the touching edges merge and one segment covers
    // 0x10 up to 0x34, which is 0x24 bytes.
    EXPECT_EQ(layoutOf(image), (Layout{{0x10, 0x24}}));
    EXPECT_TRUE(FlashImage::addSegment(image, 0x50, bytes, 0)) << "no bytes is no change";
    EXPECT_EQ(image.size(), 1u);
    // 0x0C + 5 = 0x11 reaches one byte into the segment, and 0x33 lies inside it. Both are
    // refused, and the message names the start of the new data.
    EXPECT_FALSE(FlashImage::addSegment(image, 0x0C, bytes, 5, &error));
    EXPECT_EQ(error, "Data at 0x0000000C overlaps data already in the file.");
    EXPECT_FALSE(FlashImage::addSegment(image, 0x33, bytes, 1, &error));
    EXPECT_EQ(error, "Data at 0x00000033 overlaps data already in the file.");
}

TEST(FlashImage, SegmentAtTheTopNeitherWrapsNorAbsorbsAddressZero)
{
    const uint8_t bytes[16] = {};
    FlashSegments image;
    QString error;
    ASSERT_TRUE(FlashImage::addSegment(image, 0xFFFFFFF0u, bytes, 16));
    ASSERT_TRUE(FlashImage::addSegment(image, 0, bytes, 4));
    // The first segment ends at 2^32, which wraps to 0 in 32-bit arithmetic. Address 0 must stay a
    // separate segment, sorted first.
    EXPECT_EQ(layoutOf(image), (Layout{{0, 4}, {0xFFFFFFF0u, 16}}));
    EXPECT_FALSE(FlashImage::addSegment(image, 0xFFFFFFF8u, bytes, 1, &error));
    EXPECT_EQ(error, "Data at 0xFFFFFFF8 overlaps data already in the file.");
}

TEST(FlashImage, SizeAndCrcCoverAllSegmentsInAddressOrder)
{
    const std::string text = "123456789";
    FlashSegments image;
    // An empty image has CRC 0.
    EXPECT_EQ(FlashImage::crc32(image), 0u);
    // Inserted out of order with a gap: the CRC still runs over "123456789".
    ASSERT_TRUE(FlashImage::addSegment(image, 0x100, reinterpret_cast<const uint8_t*>(text.data()) + 4, 5));
    ASSERT_TRUE(FlashImage::addSegment(image, 0x000, reinterpret_cast<const uint8_t*>(text.data()), 4));
    EXPECT_EQ(FlashImage::totalSize(image), 9u);
    // 0xCBF43926 is the standard CRC-32 check value of "123456789", which shows the gap between
    // 0x004 and 0x100 is skipped and the bytes are taken in address order.
    EXPECT_EQ(FlashImage::crc32(image), 0xCBF43926u);
}

} // namespace

namespace {

// Builds the same Intel HEX record as ihex, but takes the address before the type. The checksum is
// written as 0x100 - sum % 256, and when the sum is a multiple of 256 the cast turns 0x100 into 0.
std::string hexRecord(uint32_t address, uint8_t type, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> bytes{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
                               static_cast<uint8_t>(address), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    bytes.push_back(static_cast<uint8_t>(0x100 - sum % 256));
    std::string line = ":";
    char digits[3];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        line += digits;
    }
    return line + "\n";
}

// 16-byte data records covering [0, size) with a gap at `gapAt` (16 bytes), ascending or not.
std::string hexImage(uint32_t size, bool descending, uint32_t gapAt)
{
    std::string text;
    // UINT32_MAX never equals a 16-bit page number, so the first data record always gets an
    // extended linear address record before it, and a new one follows each time the upper 16 bits
    // change.
    uint32_t base = UINT32_MAX;
    for (uint32_t i = 0; i < size / 16; ++i) {
        // Descending emits the highest record first: for size 0x100000, i = 0 gives 0xFFFF0.
        const uint32_t address = descending ? size - 16 * (i + 1) : 16 * i;
        if (address == gapAt)
            continue;
        if ((address >> 16) != base) {
            base = address >> 16;
            text += hexRecord(0, 4, {static_cast<uint8_t>(base >> 8), static_cast<uint8_t>(base)});
        }
        std::vector<uint8_t> data(16);
        for (uint32_t k = 0; k < 16; ++k)
            data[k] = static_cast<uint8_t>((address + k) * 31 + 7);
        text += hexRecord(address & 0xFFFF, 0, data);
    }
    return text + ":00000001FF\n";
}

} // namespace

TEST(FlashImage, RecordOrderDoesNotChangeTheImageNorMakeLoadingSlow)
{
    TestSupport::TemporaryFolder folder;
    const uint32_t size = 1 << 20;
    // 1 MiB in 16-byte records is 65536 records. The missing record at 0x40000 splits the image
    // into [0, 0x40000) and [0x40010, 0x100000).
    const uint32_t gap = 0x40000;
    // Indexed by the bool: [0] is ascending and [1] is descending.
    FlashSegments images[2];
    for (const bool descending : {false, true}) {
        const std::string path = folder.path() + (descending ? "/down.hex" : "/up.hex");
        // In descending order each record lands just before the segment built so far.
        TestSupport::writeFile(path, hexImage(size, descending, gap));
        const auto started = std::chrono::steady_clock::now();
        QString error;
        ASSERT_TRUE(FlashImage::load(QString::fromStdString(path), 0, images[descending], &error))
            << error.toStdString();
        // A merge that copies the growing segment per record takes minutes here.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << descending;
    }
    ASSERT_EQ(images[1].size(), 2u);
    EXPECT_EQ(images[1][0].start, 0u);
    EXPECT_EQ(images[1][0].data.size(), gap);
    EXPECT_EQ(images[1][1].start, gap + 16);
    EXPECT_EQ(images[0][0].data, images[1][0].data);
    EXPECT_EQ(images[0][1].data, images[1][1].data);
    EXPECT_EQ(FlashImage::crc32(images[0]), FlashImage::crc32(images[1]));
}
