/*
 * Tests for the BLF writer and reader in BlfLogger, built on the BlfTest helpers that assemble
 * file headers, containers and objects byte by byte. Writer tests export messages, unpack the file
 * again with innerStream and objects, and check object types, body offsets, time stamps and header
 * totals. Reader tests feed hand-made and damaged files to readFile, importLog, the worker-thread
 * import and BlfRecordReader, and require the same frames, skip counts, damage offsets and log
 * lines from each. Failure tests run exports and a live log against /dev/full, a missing folder
 * and a FileSizeLimit, and then check what remains on disk.
 */
#include "core/hardware/CanErrorInfo.h"
#include "core/logfiles/BlfReader.h"
#include "core/logfiles/BlfWriter.h"
#include "core/logfiles/LogImport.h"

#include "BlfTestSupport.h"
#include "LogTestSupport.h"
#include "support/FileContents.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"

#include <algorithm>
#include <functional>

using namespace LogTest;
using TestSupport::FileSizeLimit;
using TestSupport::LogCapture;
using TestSupport::readFile;
using TestSupport::TemporaryFolder;
using TestSupport::writeFile;
using namespace BlfTest;
using Core::Hardware::CanErrorInfo;
using Core::LogFiles::BlfLogger;
using Core::LogFiles::BlfReadResult;
using Core::LogFiles::ParsedLogFrame;

namespace {

// One fixed error record. The same bytes serve as the error frame's input, as the expected bytes
// at body offset 24 of the exported object, and as the source of the 130/7/CRC values decoded
// after the round trip.
std::vector<uint8_t> errorPayload()
{
    CanErrorInfo info;
    info.errorCode = CanErrorInfo::kErrorCrc;
    info.errorState = CanErrorInfo::kStatePassive;
    info.txErrorCount = 130;
    info.rxErrorCount = 7;
    info.countersValid = true;
    info.stateReported = true;
    info.errorFrameCount = 3;
    info.errorFlags = CanErrorInfo::kFlagCrc;
    return info.encode();
}

// The objects are parsed from the file's bytes inside this function, while dir still holds the
// file. They come back in export order, so callers index them by the position of each message.
std::vector<RawObject> exportObjects(const std::vector<Message>& messages)
{
    TemporaryFolder dir;
    EXPECT_TRUE(BlfLogger::exportToFile(dir.file("x.blf"), messages));
    return objects(innerStream(readFile(dir.file("x.blf"))));
}

// Every field of two imports' messages, times taken from each import's own time base (a file
// without a start time is based on the moment of its import).
void expectSameImport(const Core::LogFiles::LogImport& expected, const Core::LogFiles::LogImport& actual)
{
    EXPECT_EQ(expected.opened, actual.opened);
    EXPECT_EQ(expected.hasStartTime, actual.hasStartTime);
    ASSERT_EQ(expected.messages.size(), actual.messages.size());
    for (std::size_t i = 0; i < expected.messages.size(); ++i) {
        const Message& e = expected.messages[i];
        const Message& a = actual.messages[i];
        expectSameFrame(e, a, "message " + std::to_string(i));
        EXPECT_EQ(e.name(), a.name());
        EXPECT_EQ(e.direction, a.direction);
        EXPECT_EQ(e.linBaudRate, a.linBaudRate);
        EXPECT_EQ(e.enhancedChecksum, a.enhancedChecksum);
        // Two imports of the same file can have different time bases, so only each message's
        // offset from its own base is compared.
        EXPECT_EQ(e.timestamp - expected.timeBase, a.timestamp - actual.timeBase);
    }
}

// The lines the BLF reading side logged, sorted: workers log in file order among themselves,
// but not in one order with the thread that builds the messages.
std::vector<std::string> blfLines(const LogCapture& log)
{
    std::vector<std::string> lines;
    for (const std::string& text : log.texts()) {
        // rfind with position 0 is a prefix test: only lines that begin with "Blf" are kept.
        if (text.rfind("Blf", 0) == 0)
            lines.push_back(text);
    }
    // The in-order import and the worker import log the same lines in different interleavings, so
    // both sides are sorted before they are compared.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Imports on worker threads in stretches of `batchBytes` object bytes, whatever the file's size.
Core::LogFiles::LogImport importThroughWorkers(const std::string& path, std::size_t batchBytes)
{
    Core::LogFiles::BlfImportTuning tuning;
    // Three workers and a caller-chosen stretch size. With batchBytes 1 each object at file level
    // becomes its own stretch, which exercises every boundary case.
    tuning.workers = 3;
    tuning.batchBytes = batchBytes;
    tuning.threadsFromBytes = 0;
    return Core::LogFiles::importBlfLog(path, tuning);
}

std::string writeCraftedFile(const TemporaryFolder& dir, const std::string& bytes)
{
    // Every call writes the same file name, so a test that loops over cases in one folder
    // overwrites the previous case's file.
    const std::string path = dir.file("crafted.blf");
    writeFile(path, bytes);
    return path;
}

} // namespace

TEST(BlfWriter, ObjectLayouts)
{
    // Object times count from the first message, which is t0, so objs[0] has time 0. Message times
    // use 100 ns units: the +4 below is 0.4 us.
    const int64_t t0 = kBase + 7;
    const std::vector<RawObject> objs = exportObjects({
        can(0x18FEF100, true, {1, 2, 3}, t0, 1, 1),
        remote(0x123, false, 4, t0 + 5 * kMicro),
        canFd(0x1AB, false, bytes(10), true, true, t0 + 10 * kMicro + 4, 0, 0),
        canFd(0x10, false, bytes(64), false, false, t0 + 11 * kMicro),
        errorFrame(errorPayload(), t0 + 12 * kMicro, 2),
        lin(0x10, {0x11, 0x22}, 0, t0 + 10000 * kMicro, 0, true, 0, 1),
        lin(0x3D, {}, 1, t0 + 2000 * kMicro, 19200),
        lin(0x11, {5, 6, 7}, 1, t0 + 3000 * kMicro, 10417),
        lin(0x3C, {1, 2}, 2, t0 + 4000 * kMicro, 9600, true, 1, 1),
        lin(0x20, {9}, 0, t0 - 5 * kMicro),
    });
    ASSERT_EQ(10u, objs.size());
    // Every object, whatever its kind, carries flags 2.
    for (const RawObject& o : objs)
        EXPECT_EQ(2u, o.flags) << "nanosecond time stamps";

    // CAN_MESSAGE
    EXPECT_EQ(1u, objs[0].type);
    EXPECT_EQ(0u, objs[0].objectVersion);
    EXPECT_EQ(0u, objs[0].time);
    EXPECT_EQ(16u, objs[0].body.size());
    EXPECT_EQ(2u, get(objs[0].body, 0, 2));
    EXPECT_EQ(0x01u, get(objs[0].body, 2, 1));
    EXPECT_EQ(3u, get(objs[0].body, 3, 1));
    // Extended identifiers are written with the top bit set: 0x18FEF100 | 0x80000000 = 0x98FEF100.
    EXPECT_EQ(0x98FEF100u, get(objs[0].body, 4, 4));
    // The data bytes 1, 2, 3 read as one little-endian value give 0x030201, and the bytes after
    // them are zero.
    EXPECT_EQ(0x030201u, get(objs[0].body, 8, 8));
    // Remote frame
    EXPECT_EQ(5000u, objs[1].time);
    EXPECT_EQ(0x80u, get(objs[1].body, 2, 1));
    EXPECT_EQ(4u, get(objs[1].body, 3, 1));
    // CAN_FD_MESSAGE: 10 bytes give DLC 9, valid bytes 10, zeros after the data
    EXPECT_EQ(100u, objs[2].type);
    EXPECT_EQ(84u, objs[2].body.size());
    // 10 us plus 4 units of 100 ns is 10.4 us, and the writer rounds it to 10000 ns.
    EXPECT_EQ(10000u, objs[2].time) << "10.4 us after the first, to the nearest microsecond";
    EXPECT_EQ(9u, get(objs[2].body, 3, 1));
    EXPECT_EQ(0x07u, get(objs[2].body, 13, 1));
    EXPECT_EQ(10u, get(objs[2].body, 14, 1));
    // The data starts at body offset 20, so 10 bytes end at 30, and the remaining 84 - 30 = 54
    // bytes must be zero.
    EXPECT_EQ(std::string(54, '\0'), objs[2].body.substr(30));
    // 64 data bytes take the largest CAN FD DLC, 15.
    EXPECT_EQ(15u, get(objs[3].body, 3, 1));
    EXPECT_EQ(0x01u, get(objs[3].body, 13, 1));
    // CAN_ERROR_EXT carries the error kind and the payload with the counters
    EXPECT_EQ(73u, objs[4].type);
    EXPECT_EQ(32u, objs[4].body.size());
    EXPECT_EQ(3u, get(objs[4].body, 0, 2));
    EXPECT_EQ(0x02u, get(objs[4].body, 4, 4));
    EXPECT_EQ(4u, get(objs[4].body, 8, 1)) << "CRC error";
    EXPECT_EQ(8u, get(objs[4].body, 10, 1));
    const std::vector<uint8_t> payload = errorPayload();
    // The eight payload bytes sit at body offsets 24 to 31 of the 32-byte body.
    EXPECT_EQ(std::string(payload.begin(), payload.end()), objs[4].body.substr(24, 8));
    // LIN_MESSAGE2 with 2 bytes at baud rate 0: 19200, start of frame 64 bit times earlier
    const RawObject& l = objs[5];
    EXPECT_EQ(57u, l.type);
    EXPECT_EQ(1u, l.objectVersion);
    EXPECT_EQ(152u, l.body.size());
    // The LIN message is 10000 us after t0, which is 10,000,000 ns.
    EXPECT_EQ(10000000u, l.time);
    // 64 bit times at 19200 baud last 64 / 19200 s = 3,333,333 ns, so the start of frame lies that
    // much before the object time.
    EXPECT_EQ(10000000u - 3333333u, get(l.body, 0, 8));
    // The message gave baud rate 0, and 19200 is written in its place. The same rate appears again
    // at offset 132 and as a double at 136.
    EXPECT_EQ(19200u, get(l.body, 8, 4));
    EXPECT_EQ(1u, get(l.body, 12, 2));
    EXPECT_EQ(0x10u, get(l.body, 37, 1));
    EXPECT_EQ(2u, get(l.body, 38, 1));
    EXPECT_EQ(1u, get(l.body, 39, 1));
    // Data bytes 0x11, 0x22 read little-endian as 0x2211.
    EXPECT_EQ(0x2211u, get(l.body, 112, 2));
    EXPECT_EQ(0x7Cu, get(l.body, 120, 2));
    EXPECT_EQ(1u, get(l.body, 122, 1));
    EXPECT_EQ(19200u, get(l.body, 132, 4));
    double baud = 0;
    // The double is copied out with memcpy rather than read through a cast pointer, so the body's
    // alignment does not matter.
    std::memcpy(&baud, l.body.data() + 136, 8);
    EXPECT_EQ(19200.0, baud);
    // LIN_SND_ERROR2: end of header 34 bit times after the start of frame
    const RawObject& s = objs[6];
    EXPECT_EQ(58u, s.type);
    EXPECT_EQ(72u, s.body.size());
    // 34 bit times at 19200 baud give 34e9 / 19200 = 1,770,833 ns with integer division, added to
    // the start of frame at offset 0.
    EXPECT_EQ(get(s.body, 0, 8) + 34000000000ull / 19200, get(s.body, 40, 8));
    EXPECT_EQ(0u, get(s.body, 39, 1)) << "identifier 0x3D uses the classic model";
    // LIN_RCV_ERROR2
    const RawObject& r = objs[7];
    EXPECT_EQ(61u, r.type);
    EXPECT_EQ(1u, get(r.body, 127, 1));
    EXPECT_EQ(10417u, get(r.body, 128, 4));
    // Bytes 5, 6, 7 at offset 112 read little-endian as 0x070605.
    EXPECT_EQ(0x070605u, get(r.body, 112, 3));
    EXPECT_EQ(1u, get(r.body, 39, 1));
    // LIN_CRC_ERROR2 on 0x3C: classic model whatever the message says
    const RawObject& c = objs[8];
    EXPECT_EQ(60u, c.type);
    EXPECT_EQ(0u, get(c.body, 39, 1));
    EXPECT_EQ(9600u, get(c.body, 128, 4));
    EXPECT_EQ(2u, get(c.body, 12, 2));
    EXPECT_EQ(1u, get(c.body, 122, 1));
    // A message before the first one gets time 0 and a start of frame of 0
    EXPECT_EQ(0u, objs[9].time);
    // The start of frame is clamped to 0 as well, instead of lying 64 bit times before a time of
    // 0.
    EXPECT_EQ(0u, get(objs[9].body, 0, 8));
}

TEST(BlfWriter, HeaderAfterStopDescribesTheFile)
{
    TemporaryFolder dir;
    const std::string path = dir.file("live.blf");
    BlfLogger logger;
    // The start time is 250 ms past kBase, and readFile must return it exactly (checked at the
    // end).
    const int64_t start = kBase + 250 * kMilli;
    ASSERT_TRUE(logger.startLogging(path, start));
    // A second start while a file is open is refused, and logging continues to the first file.
    EXPECT_FALSE(logger.startLogging(dir.file("second.blf"), 0));
    EXPECT_TRUE(logger.isLogging());
    // 6000 CAN messages 100 us apart. The last one is 5999 * 100 us = 599.9 ms after the first,
    // which is the 599,900,000 ns checked below.
    for (int i = 0; i < 6000; ++i)
        ASSERT_TRUE(logger.logMessage(can(static_cast<uint32_t>(i % 0x7FF), false, bytes(8, static_cast<uint8_t>(i)),
            start + i * 100 * kMicro)));
    EXPECT_TRUE(logger.stopLogging());
    // Stopping twice reports false the second time. The path and the count stay readable after the
    // stop.
    EXPECT_FALSE(logger.stopLogging());
    EXPECT_FALSE(logger.isLogging());
    EXPECT_EQ(path, logger.currentFilePath());
    EXPECT_EQ(6000u, logger.messageCount());

    const std::string file = readFile(path);
    EXPECT_EQ("LOGG", file.substr(0, 4));
    // The file header is 144 bytes. Offset 16 holds the file size, and offset 32 holds the object
    // count once logging has stopped.
    EXPECT_EQ(144u, get(file, 4, 4));
    EXPECT_EQ(file.size(), get(file, 16, 8));
    EXPECT_EQ(6000u, get(file, 32, 4));
    const std::vector<Container> cs = containers(file);
    // The unpacked total starts at the 144-byte header and adds each container's declared content
    // plus 32 bytes per container.
    uint64_t uncompressed = 144;
    for (const Container& c : cs)
        uncompressed += c.declared + 32;
    EXPECT_EQ(uncompressed, get(file, 24, 8));
    // 6000 objects of 48 bytes fill two containers to their size (objects straddle them) and
    // leave the rest for the last.
    ASSERT_EQ(3u, cs.size());
    // 0x20000 = 131072 is not a multiple of 48 (2730.67 objects), so an object is split at each
    // container boundary. The last container holds 288000 - 262144 = 25856 bytes.
    EXPECT_EQ(0x20000u, cs[0].declared);
    EXPECT_EQ(0x20000u, cs[1].declared);
    EXPECT_EQ(6000u * 48u - 2u * 0x20000u, cs[2].declared);
    const std::vector<RawObject> objs = objects(innerStream(file));
    ASSERT_EQ(6000u, objs.size()) << "an object straddling two containers reads whole";
    EXPECT_EQ(599900000u, objs.back().time);

    const BlfReadResult result = BlfLogger::readFile(path);
    ASSERT_TRUE(result.ok);
    EXPECT_TRUE(result.hasStartTime);
    EXPECT_EQ(start, result.startTime);
    EXPECT_EQ(6000u, result.frames.size());
}

TEST(BlfRoundTrip, EveryObjectKindReadsBack)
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
        canFd(0x55, false, {}, false, true, kBase + 32 * kMicro),
        errorFrame(errorPayload(), kBase + 40 * kMicro, 1),
        lin(0x10, bytes(8), 0, kBase + 1000 * kMicro, 19200, true, 0, 1),
        lin(0x3C, {1, 2}, 0, kBase + 1001 * kMicro, 9600, false, 1, 0),
        lin(0x3D, {}, 1, kBase + 2000 * kMicro, 19200, false, 0),
        lin(0x11, {5, 6, 7}, 1, kBase + 3000 * kMicro, 10417, true, 1),
        lin(0x12, {9}, 2, kBase + 4000 * kMicro, 19200, true, 0, 1),
        can(0x42, false, {0x42}, kBase + 123456789 * kMicro),
    };
    const std::string path = dir.file("all.blf");
    ASSERT_TRUE(BlfLogger::exportToFile(path, messages));
    // importFromFile returns the messages in file order, so back[i] is compared with messages[i].
    const std::vector<Message> back = BlfLogger::importFromFile(path);
    ASSERT_EQ(messages.size(), back.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const Message& m = messages[i];
        expectSameFrame(m, back[i], "message " + std::to_string(i));
        EXPECT_EQ(m.timestamp, back[i].timestamp) << i;
        // The test expects direction 0 back for LIN messages of frameKind 1 and for frameKind 3,
        // and the written direction for every other message.
        const bool noDirection = (m.protocol() == Protocol::LIN && m.frameKind == 1) || m.frameKind == 3;
        EXPECT_EQ(noDirection ? 0 : m.direction, back[i].direction) << i;
        if (m.protocol() == Protocol::LIN) {
            EXPECT_EQ(m.linBaudRate, back[i].linBaudRate) << i;
            EXPECT_EQ(m.enhancedChecksum, back[i].enhancedChecksum) << i;
        }
    }
    // back[9] is the error frame. Its data decodes to the counters and the code errorPayload set.
    const CanErrorInfo info = CanErrorInfo::decode(back[9].data());
    EXPECT_EQ(130, info.txErrorCount);
    EXPECT_EQ(7, info.rxErrorCount);
    EXPECT_EQ(CanErrorInfo::kErrorCrc, info.errorCode);

    const BlfReadResult result = BlfLogger::readFile(path);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(0u, result.skippedObjects);
    // frames[14] was written 4000 us after the first message at kBase, and timeSeconds counts from
    // there.
    EXPECT_DOUBLE_EQ(4000e-6, result.frames[14].timeSeconds);
    EXPECT_TRUE(result.frames[9].isErrorFrame);
    EXPECT_EQ(2, result.frames[14].linEvent);
}

TEST(BlfWriter, LinWithoutBaudRateAndOversizedClassicRows)
{
    TemporaryFolder dir;
    LogCapture log;
    Message j1939(FrameId(0x18EBFF00, true), "tp", 20, Protocol::J1939);
    j1939.timestamp = kBase;
    Message longCan(FrameId(0x10, false), "c", 12, Protocol::CAN);
    longCan.timestamp = kBase;
    // Three messages go in: a LIN message without a baud rate, a J1939 message with 20 bytes, and
    // a classic CAN message with 12 bytes. Only the LIN message is written, at 19200 baud. The
    // other two are skipped with a log line, and the header's object count at offset 32 is 1.
    ASSERT_TRUE(BlfLogger::exportToFile(dir.file("l.blf"), {lin(0x20, {1}, 0, kBase), j1939, longCan}));
    EXPECT_TRUE(log.containsFragment("skipped message ID=0x18EBFF00 with 20 data bytes"));
    EXPECT_TRUE(log.containsFragment("skipped message ID=0x10 with 12 data bytes"));
    const auto back = BlfLogger::importFromFile(dir.file("l.blf"));
    ASSERT_EQ(1u, back.size());
    EXPECT_EQ(19200u, back[0].linBaudRate);
    EXPECT_EQ(1u, get(readFile(dir.file("l.blf")), 32, 4)) << "object count";
}

TEST(BlfWriter, ExportLogsTheStartAndStopOfItsFile)
{
    TemporaryFolder dir;
    LogCapture log;
    const std::string path = dir.file("x.blf");
    ASSERT_TRUE(BlfLogger::exportToFile(path, {can(0x1, false, {1}, kBase), can(0x2, false, {2}, kBase + kMicro)}));
    EXPECT_TRUE(log.containsFragment("BlfLogger: started logging to " + path));
    EXPECT_TRUE(log.containsFragment("BlfLogger: stopped logging to " + path + " (2 messages)"));
    EXPECT_TRUE(log.containsFragment("BlfLogger::exportToFile: exported 2 messages to " + path));
}

TEST(BlfWriter, EmptyExportHoldsOnlyTheHeader)
{
    TemporaryFolder dir;
    // An export of no messages still succeeds and writes the 144-byte header, and the size field
    // at offset 16 matches it.
    ASSERT_TRUE(BlfLogger::exportToFile(dir.file("e.blf"), {}));
    const std::string file = readFile(dir.file("e.blf"));
    EXPECT_EQ(144u, file.size());
    EXPECT_EQ(144u, get(file, 16, 8));
    const BlfReadResult result = BlfLogger::readFile(dir.file("e.blf"));
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.frames.empty());
}

TEST(BlfReader, CraftedFiles)
{
    const std::string a = object(1, canBody(1, 0x100, {1}), 1000);
    const std::string b = object(1, canBody(2, 0x200, {2, 3}), 2000);
    // big is the frame with identifier 0x300 that must survive after a refused or broken container
    // ahead of it.
    const std::string big = object(1, canBody(1, 0x300, {}), 3000);
    struct Case {
        const char* name;
        std::string file;
        std::size_t frames;
        uint32_t skipped;
        std::function<void(const BlfReadResult&)> extra;
    };
    std::string hugeDeclared = container(a + b, 0);
    put(hugeDeclared, 16, 2, 2);                 // claims zlib
    put(hugeDeclared, 24, 200u * 1024 * 1024, 4); // and 200 MiB of content
    std::string corrupt = container(a + b);
    // Flipping bits inside the packed bytes makes the container fail to unpack. The case expects
    // it to be dropped without adding to the skip count, and the next container to read.
    corrupt[40] = static_cast<char>(corrupt[40] ^ 0x55);
    // A CAN FD body with 64 data bytes declared but byte 13, which the FD objects above set, left
    // at zero. The case expects a classic frame cut to 8 bytes.
    std::string fdClear(84, '\0');
    put(fdClear, 0, 1, 2);
    put(fdClear, 3, 15, 1);
    put(fdClear, 4, 0x123, 4);
    put(fdClear, 14, 64, 1);
    std::string linClassic(20, '\0');
    put(linClassic, 0, 1, 2);
    put(linClassic, 2, 0x3D, 1);
    put(linClassic, 3, 2, 1);
    put(linClassic, 4, 0x01, 1);
    put(linClassic, 5, 0x02, 1);
    // The classic checksum is the inverted sum of the data: 0xFF - (0x01 + 0x02) = 0xFC.
    // Identifier 0x3D is read back with linEnhancedChecksum false.
    put(linClassic, 16, 0xFC, 1); // classic checksum of 01 02
    // The body is 40 bytes of fields plus 8 data bytes at offset 40. The reader pads the frame to
    // the 12 declared bytes with zeros, so data[7] is 0xA7 and data[11] is 0.
    std::string fd64(40 + 8, '\0');
    put(fd64, 0, 2, 1);
    put(fd64, 2, 12, 1); // 12 valid bytes but only 8 present
    // The top bit of the identifier gives the extended frame the case expects.
    put(fd64, 4, 0x80000123u, 4);
    put(fd64, 12, 0x3000, 4);
    put(fd64, 34, 1, 1);
    for (int i = 0; i < 8; ++i)
        put(fd64, 40 + static_cast<std::size_t>(i), static_cast<uint64_t>(0xA0 + i), 1);
    std::string fd64Remote(40, '\0');
    put(fd64Remote, 0, 1, 1);
    put(fd64Remote, 1, 6, 1);  // DLC 6
    put(fd64Remote, 4, 0x123, 4);
    put(fd64Remote, 12, 0x0010, 4); // remote
    // A copy of the remote body with one more bit set at offset 12. The case expects isFd set and,
    // unlike the plain remote case, no data bytes.
    std::string fd64RemoteFd = fd64Remote;
    put(fd64RemoteFd, 12, 0x1010, 4); // remote and FD, which no CAN FD bus sends

    // CAN_ERROR_EXT bodies: another writer keeps the bytes of the frame the error hit in the data
    // field; ours keeps the error payload there, with identifier 0.
    const auto errorExt = [](uint8_t dlc, uint32_t id, uint16_t flagsExt, const std::vector<uint8_t>& data) {
        std::string body(32, '\0');
        put(body, 0, 2, 2);
        put(body, 10, dlc, 1);
        put(body, 16, id, 4);
        put(body, 20, flagsExt, 2);
        for (std::size_t i = 0; i < data.size() && i < 8; ++i)
            put(body, 24 + i, data[i], 1);
        return object(73, body, 0);
    };
    // Each case's checker wants one error frame on channel 1 with exactly the given data. An empty
    // vector means the reader dropped the bytes as no payload.
    const auto errorData = [](std::vector<uint8_t> expected) {
        return [expected](const BlfReadResult& r) {
            EXPECT_TRUE(r.frames[0].isErrorFrame);
            EXPECT_EQ(1u, r.frames[0].channel);
            EXPECT_EQ(expected, r.frames[0].data);
        };
    };
    // With identifier 0xFF, or with identifier 0 and bytes that do not decode as a payload, the
    // data is dropped. Only errorPayload's own bytes survive.
    const std::vector<uint8_t> foreignBytes(8, 0xAA);

    const std::vector<Case> cases = {
        {"plain file", fileHeader() + container(a + b), 2, 0, nullptr},
        {"error frame of another writer carries no payload",
            fileHeader() + container(errorExt(15, 0xFF, 0xDA, foreignBytes)), 1, 0, errorData({})},
        {"error frame whose bytes are no payload", fileHeader() + container(errorExt(8, 0, 0, foreignBytes)), 1, 0,
            errorData({})},
        {"error frame with the error payload", fileHeader() + container(errorExt(8, 0, 0, errorPayload())), 1, 0,
            errorData(errorPayload())},
        {"header size below 72 starts at 72",
            [&] {
                std::string f = fileHeader(2024, 3, 5, 16);
                // The header is cut to 72 bytes, although it declares 16 after the date. The
                // container must still be found right after byte 72.
                f.resize(72);
                return f + container(a);
            }(),
            1, 0, nullptr},
        {"year 1970 (frames from 0 s) keeps its start time", fileHeader(1970, 1, 2) + container(a), 1, 0,
            [](const BlfReadResult& r) {
                EXPECT_TRUE(r.hasStartTime);
                // The header dates 2 January 1970, so the start time in 100 ns units must be under
                // two days: 2 * 86400 * 10^7.
                EXPECT_LT(r.startTime, 2LL * 86400 * 10000000);
            }},
        {"no date (zeros) gives no start time", fileHeader(0, 0, 0) + container(a), 1, 0,
            [](const BlfReadResult& r) { EXPECT_FALSE(r.hasStartTime); }},
        {"month 0 gives no start time", fileHeader(2024, 0) + container(a), 1, 0,
            [](const BlfReadResult& r) { EXPECT_FALSE(r.hasStartTime); }},
        {"30 February gives no start time", fileHeader(2024, 2, 30) + container(a), 1, 0,
            [](const BlfReadResult& r) { EXPECT_FALSE(r.hasStartTime); }},
        {"year 31000 gives no start time", fileHeader(31000) + container(a), 1, 0,
            [](const BlfReadResult& r) { EXPECT_FALSE(r.hasStartTime); }},
        {"year 65535 gives no start time", fileHeader(65535, 12, 31) + container(a), 1, 0,
            [](const BlfReadResult& r) { EXPECT_FALSE(r.hasStartTime); }},
        {"stored container", fileHeader() + container(a + b, 0), 2, 0, nullptr},
        {"unknown compression method is skipped", fileHeader() + container(a, 1) + container(b), 1, 1, nullptr},
        {"4 padding bytes between objects", fileHeader() + container(a + std::string(4, '\0') + b), 2, 0, nullptr},
        {"9 garbage bytes end the read", fileHeader() + container(a + std::string(9, '\0') + b), 1, 0, nullptr},
        {"header version 3 is skipped", fileHeader() + container(object(1, canBody(1, 1, {}), 0, 3) + a), 1, 1, nullptr},
        {"unknown object type is skipped", fileHeader() + container(object(999, std::string(8, 'x'), 0) + a), 1, 1,
            nullptr},
        {"too short body is skipped", fileHeader() + container(object(1, std::string(8, '\0'), 0) + a), 1, 1, nullptr},
        {"object straddling containers", fileHeader() + container((a + b).substr(0, 30)) + container((a + b).substr(30)),
            2, 0, nullptr},
        {"object across three containers, its header split too",
            fileHeader() + container((a + b).substr(0, 10)) + container((a + b).substr(10, 20))
                + container((a + b).substr(30)),
            2, 0, nullptr},
        {"garbage at the start of a later container ends the read",
            fileHeader() + container(a) + container(std::string(9, '\0') + b) + container(b), 1, 0, nullptr},
        {"objects outside containers", fileHeader() + a + b, 2, 0, nullptr},
        {"container above 64 MiB is refused", fileHeader() + hugeDeclared + container(big), 1, 1,
            [](const BlfReadResult& r) { EXPECT_EQ(0x300u, r.frames[0].id); }},
        {"corrupt container is dropped", fileHeader() + corrupt + container(big), 1, 0,
            [](const BlfReadResult& r) { EXPECT_EQ(0x300u, r.frames[0].id); }},
        {"truncated last container", [&] {
             std::string f = fileHeader() + container(a) + container(b);
             // Dropping the last 5 bytes breaks the second container, so only a is read, with no
             // skip and still ok.
             return f.substr(0, f.size() - 5);
         }(),
            1, 0, nullptr},
        {"ten-microsecond time stamps", fileHeader() + container(object(1, canBody(1, 1, {}), 250, 1, 1)), 1, 0,
            [](const BlfReadResult& r) { EXPECT_DOUBLE_EQ(0.0025, r.frames[0].timeSeconds); }},
        {"CAN FD object without the FD flag yields at most 8 bytes", fileHeader() + container(object(100, fdClear, 0)), 1,
            0,
            [](const BlfReadResult& r) {
                EXPECT_FALSE(r.frames[0].isFd);
                EXPECT_EQ(8u, r.frames[0].data.size());
            }},
        {"LIN message with a classic checksum", fileHeader() + container(object(11, linClassic, 0)), 1, 0,
            [](const BlfReadResult& r) {
                EXPECT_TRUE(r.frames[0].isLin);
                EXPECT_FALSE(r.frames[0].linEnhancedChecksum);
                EXPECT_EQ(0x3Du, r.frames[0].id);
            }},
        {"CAN FD 64 remote frame keeps its DLC", fileHeader() + container(object(101, fd64Remote, 0)), 1, 0,
            [](const BlfReadResult& r) {
                EXPECT_TRUE(r.frames[0].remote);
                EXPECT_EQ(std::vector<uint8_t>(6, 0), r.frames[0].data);
            }},
        {"CAN FD 64 remote frame flagged FD has no length, as the CAN FD object reads it",
            fileHeader() + container(object(101, fd64RemoteFd, 0)), 1, 0,
            [](const BlfReadResult& r) {
                EXPECT_TRUE(r.frames[0].remote);
                EXPECT_TRUE(r.frames[0].isFd);
                EXPECT_TRUE(r.frames[0].data.empty());
            }},
        {"ten-microsecond time beyond any clock is skipped",
            fileHeader() + container(object(1, canBody(1, 1, {}), UINT64_MAX / 1000, 1, 1) + a), 1, 1, nullptr},
        {"64 MiB declared for a few bytes of content", fileHeader() + container(a + b, 2, 64 * 1024 * 1024), 2, 0,
            nullptr},
        {"CAN FD 64 pads missing bytes", fileHeader() + container(object(101, fd64, 0)), 1, 0,
            [](const BlfReadResult& r) {
                const ParsedLogFrame& f = r.frames[0];
                EXPECT_TRUE(f.isFd && f.bitRateSwitch && f.extended);
                EXPECT_EQ(1u, f.channel);
                EXPECT_EQ(1u, f.direction);
                EXPECT_EQ(12u, f.data.size());
                EXPECT_EQ(0xA7u, f.data[7]);
                EXPECT_EQ(0u, f.data[11]);
            }},
    };
    // Each case runs four reads: readFile, the in-order importLog, a worker import with 1-byte
    // stretches, and a worker import with stretches of 1 << 20 bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder dir;
        const BlfReadResult r = BlfLogger::readFile(writeCraftedFile(dir, c.file));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(c.frames, r.frames.size());
        EXPECT_EQ(c.skipped, r.skippedObjects);
        // The checker indexes frames[0] and beyond, so it runs only when the frame count matched;
        // otherwise that index could be out of range.
        if (c.extra && r.frames.size() == c.frames)
            c.extra(r);

        // Read on worker threads, one object at file level per stretch: the same messages and the same log
        // lines (skips counted, failed containers named) as read in order on one thread.
        LogCapture inOrderLog;
        const auto inOrder = BlfLogger::importLog(dir.file("crafted.blf"));
        const std::vector<std::string> inOrderLines = blfLines(inOrderLog);
        LogCapture workersLog;
        const auto throughWorkers = importThroughWorkers(dir.file("crafted.blf"), 1);
        expectSameImport(inOrder, throughWorkers);
        EXPECT_EQ(inOrderLines, blfLines(workersLog));
        ASSERT_EQ(c.frames, throughWorkers.messages.size());
        // The summary line must also come from the worker import, and it names skipped objects
        // only when there were any.
        std::string summary = "BlfLogger::importFromFile: parsed " + std::to_string(c.frames) + " messages from "
            + dir.file("crafted.blf");
        if (c.skipped != 0)
            summary += " (skipped " + std::to_string(c.skipped) + " other objects)";
        EXPECT_TRUE(workersLog.contains(summary)) << summary;
        for (std::size_t i = 0; i < c.frames; ++i) {
            EXPECT_EQ(r.frames[i].id, throughWorkers.messages[i].id());
            EXPECT_EQ(r.frames[i].data, throughWorkers.messages[i].data());
        }
        // All containers of the file in one stretch.
        LogCapture oneStretchLog;
        expectSameImport(inOrder, importThroughWorkers(dir.file("crafted.blf"), 1 << 20));
        EXPECT_EQ(inOrderLines, blfLines(oneStretchLog));
    }
}

TEST(BlfReader, ImportThroughWorkersKeepsObjectsThatStraddleContainers)
{
    // Full containers split objects between them; stretches of several sizes end anywhere in
    // an object or in a container.
    std::vector<Message> messages;
    // 6000 messages cycle through five kinds (CAN, CAN FD with 64 bytes, remote, LIN and error
    // frames) at 137 us steps. That is enough bytes for full containers that split objects.
    for (uint32_t i = 0; i < 6000; ++i) {
        const int64_t t = kBase + static_cast<int64_t>(i) * 137 * kMicro;
        switch (i % 5) {
        case 0: messages.push_back(can(i & 0x7FF, false, bytes(i % 9, static_cast<uint8_t>(i)), t, i % 4)); break;
        case 1: messages.push_back(canFd(i & 0x1FFFFFFF, true, bytes(64, static_cast<uint8_t>(i)), true, i % 3 == 0, t)); break;
        case 2: messages.push_back(remote(i & 0x7FF, false, static_cast<uint16_t>(i % 9), t, 1)); break;
        case 3: messages.push_back(lin(i & 0x3F, bytes(i % 9), 0, t, 19200, true, 0, 1)); break;
        default: messages.push_back(errorFrame(errorPayload(), t, 2)); break;
        }
    }
    TemporaryFolder dir;
    const std::string path = dir.file("long.blf");
    ASSERT_TRUE(BlfLogger::exportToFile(path, messages));
    const auto inOrder = BlfLogger::importLog(path);
    ASSERT_EQ(messages.size(), inOrder.messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        expectSameFrame(messages[i], inOrder.messages[i], "message " + std::to_string(i));
        EXPECT_EQ(messages[i].timestamp, inOrder.messages[i].timestamp);
    }
    // Stretches of 1 byte, 1000 bytes and 64 KiB each have to produce the same import as the
    // in-order read.
    for (std::size_t batchBytes : {std::size_t(1), std::size_t(1000), std::size_t(64 * 1024)}) {
        SCOPED_TRACE(std::to_string(batchBytes) + " bytes a stretch");
        expectSameImport(inOrder, importThroughWorkers(path, batchBytes));
    }
}

TEST(BlfReader, ImportNamesWhereADamagedFileStopsAndKeepsTheFramesBefore)
{
    const std::string a = object(1, canBody(1, 0x100, {1}), 1000);
    const std::string b = object(1, canBody(1, 0x200, {2}), 2000);
    const std::string c = object(1, canBody(1, 0x300, {3}), 3000);
    const std::string head = fileHeader();
    const std::string first = container(a);
    const std::string second = container(b);
    // The third container is stored (method 0), so a cut in it cannot fail through unpacking.
    const std::string third = container(c, 0);
    std::string badZlib = second;
    // Every byte from offset 34 on is garbled, so the second container no longer unpacks, while
    // its length still lets the reader find the third.
    for (std::size_t i = 34; i < badZlib.size(); ++i)
        badZlib[i] = static_cast<char>(badZlib[i] ^ 0x5A);
    // Damage offsets are file offsets: atSecond is where the second container starts and atThird
    // where the third one starts.
    const uint64_t atSecond = head.size() + first.size();
    const uint64_t atThird = atSecond + second.size();
    const DamageCase cases[] = {
        {"whole", head + first + second + third, 3, kIntact},
        {"zero padding at the end", head + first + second + third + std::string(40, '\0'), 3, kIntact},
        {"cut in the last container", head + first + second + third.substr(0, third.size() - 10), 2, atThird},
        {"cut in a container's header", head + first + second + third.substr(0, 12), 2, atThird},
        // The next container starts with an object of its own: it is read.
        {"a container that does not unpack", head + first + badZlib + third, 2, atSecond},
        {"bytes that are no object", head + first + std::string(20, 'x') + second, 1, atSecond},
        // An object whose second half would be in the next container, which the file lacks.
        {"cut between containers", head + first + container(b.substr(0, 20), 0), 1, atSecond + container(b.substr(0, 20), 0).size()},
    };
    TemporaryFolder dir;
    // The caller-thread import, worker imports at two stretch sizes and the record-by-record
    // reader must agree on the frame count and on damagedAt.
    for (const DamageCase& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string path = writeCraftedFile(dir, k.file);
        const auto onCaller = BlfLogger::importLog(path);
        EXPECT_EQ(k.frames, onCaller.messages.size());
        EXPECT_EQ(k.damagedAt, onCaller.damagedAt);
        for (std::size_t batchBytes : {std::size_t(1), std::size_t(64 * 1024)}) {
            const auto onWorkers = importThroughWorkers(path, batchBytes);
            EXPECT_EQ(k.frames, onWorkers.messages.size()) << batchBytes << " bytes a stretch";
            EXPECT_EQ(k.damagedAt, onWorkers.damagedAt) << batchBytes << " bytes a stretch";
        }
        Core::LogFiles::BlfRecordReader reader;
        ASSERT_TRUE(reader.open(path));
        ParsedLogFrame frame;
        std::size_t frames = 0;
        while (reader.next(frame))
            ++frames;
        EXPECT_EQ(k.frames, frames) << "one record at a time";
        EXPECT_EQ(k.damagedAt, reader.damagedAt()) << "one record at a time";
    }
}

TEST(BlfWriter, LongExportReadsBackFrameForFrame)
{
    // Many more containers than the writer keeps buffers for, so each buffer carries several
    // containers in turn: none may keep bytes of the one before.
    std::vector<Message> messages;
    for (uint32_t i = 0; i < 60000; ++i) {
        const int64_t t = kBase + static_cast<int64_t>(i) * 3 * kMicro;
        // i / 7 % 7 steps through the seven FD lengths on every seventh message, so all of them
        // appear many times across the file.
        static constexpr std::size_t kFdLengths[] = {12, 16, 20, 24, 32, 48, 64};
        if (i % 7 == 0)
            messages.push_back(canFd(i & 0x1FFFFFFF, true, bytes(kFdLengths[i / 7 % 7], static_cast<uint8_t>(i)), true,
                false, t));
        else
            messages.push_back(can(i & 0x7FF, false, bytes(i % 9, static_cast<uint8_t>(i * 7)), t, i % 4));
    }
    TemporaryFolder dir;
    const std::string path = dir.file("many.blf");
    ASSERT_TRUE(BlfLogger::exportToFile(path, messages));
    // More than 20 containers, so each of the writer's buffers is reused several times.
    EXPECT_GT(containers(readFile(path)).size(), 20u);
    const auto read = BlfLogger::importLog(path);
    ASSERT_EQ(messages.size(), read.messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i)
        expectSameFrame(messages[i], read.messages[i], "message " + std::to_string(i));
}

TEST(BlfReader, FilesThatAreNotBlf)
{
    TemporaryFolder dir;
    EXPECT_EQ("cannot open file", BlfLogger::readFile(dir.file("missing.blf")).error);
    // A directory fails as "cannot open file", not as "not a BLF file".
    EXPECT_EQ("cannot open file", BlfLogger::readFile(dir.path()).error);
    // The magic alone is not enough: a file that starts "LOGG" but is shorter than a header is
    // still refused as not BLF.
    EXPECT_EQ("not a BLF file", BlfLogger::readFile(writeCraftedFile(dir, "LOGG short")).error);
    EXPECT_EQ("not a BLF file", BlfLogger::readFile(writeCraftedFile(dir, std::string(200, 'x'))).error);
    using Refusal = Core::LogFiles::LogImport::Refusal;
    EXPECT_EQ(Refusal::NotThisFormat, BlfLogger::importLog(writeCraftedFile(dir, std::string(200, 'x'))).refusal);
    // An empty file is refused as another format, not as one that cannot be opened.
    EXPECT_EQ(Refusal::NotThisFormat, BlfLogger::importLog(writeCraftedFile(dir, "")).refusal);
    EXPECT_EQ(Refusal::CannotOpen, BlfLogger::importLog(dir.file("missing.blf")).refusal);
    LogCapture log;
    EXPECT_TRUE(BlfLogger::importFromFile(dir.file("missing.blf")).empty());
    EXPECT_TRUE(log.containsFragment("BlfLogger::importFromFile: cannot open file: "));

    // The check is a case-insensitive ".blf" suffix. ".blf" alone counts, "blf" without the dot
    // and "a.blfx" do not.
    const std::vector<std::pair<std::string, bool>> names = {
        {"a.blf", true}, {"A.BLF", true}, {".blf", true}, {"x.Blf", true}, {"blf", false}, {"a.asc", false}, {"a.blfx", false}};
    for (const auto& [name, expected] : names)
        EXPECT_EQ(expected, BlfLogger::isBlfFileName(name)) << name;
}

TEST(BlfReader, ImportDropsIdentifiersThatDoNotFitTheirKind)
{
    TemporaryFolder dir;
    LogCapture log;
    const std::string path = writeCraftedFile(dir,
        fileHeader(0, 0, 0) + container(object(1, canBody(1, 0x800, {1}), 0) + object(1, canBody(1, 0x7FF, {1}), 1500)));
    const int64_t before = Message::currentTimestamp();
    const auto v = BlfLogger::importFromFile(path);
    ASSERT_EQ(1u, v.size());
    EXPECT_TRUE(log.containsFragment("BlfLogger::importFromFile: skip malformed frame: Standard frame ID exceeds 11-bit limit"));
    // No start time in the header: times count from the moment of the import.
    EXPECT_GE(v[0].timestamp, before / 10 * 10 + 10);
    EXPECT_EQ(0, v[0].timestamp % 10);
}

TEST(BlfFailures, ExportToAFullDeviceFailsAndLeavesTheDeviceAlone)
{
    LogCapture log;
    std::vector<Message> messages;
    for (int i = 0; i < 20000; ++i)
        messages.push_back(can(static_cast<uint32_t>(i & 0x7FF), false, bytes(8, static_cast<uint8_t>(i)), kBase + i));
    // Writes to /dev/full fail for lack of space. The export reports false and logs the path.
    EXPECT_FALSE(BlfLogger::exportToFile("/dev/full", messages));
    EXPECT_TRUE(log.containsFragment("/dev/full"));
    struct stat st {};
    // /dev/full is still a character device after the failed export, so the export did not replace
    // or remove it.
    ASSERT_EQ(0, ::stat("/dev/full", &st));
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_FALSE(BlfLogger::exportToFile("/nonexistent-folder/x.blf", messages));
}

TEST(BlfFailures, FailedExportKeepsTheOldFileAndLeavesNoPartialFile)
{
    TemporaryFolder dir;
    const std::string path = dir.file("keep.blf");
    writeFile(path, "old content");
    std::vector<Message> messages;
    for (int i = 0; i < 200000; ++i)
        messages.push_back(can(static_cast<uint32_t>(i & 0x7FF), false, bytes(8, static_cast<uint8_t>(i * 13)), kBase + i));
    {
        // The limit applies only inside this block, so the checks that follow can read the folder
        // again.
        FileSizeLimit limit(64 * 1024);
        EXPECT_FALSE(BlfLogger::exportToFile(path, messages));
    }
    // The old content is unchanged and keep.blf is the only entry left, so the failed export left
    // no other file behind.
    EXPECT_EQ("old content", readFile(path));
    EXPECT_EQ(std::vector<std::string> {"keep.blf"}, dir.entries());
}

TEST(BlfFailures, FailedLiveLogStopsOnceAndKeepsWhatIsOnDisk)
{
    TemporaryFolder dir;
    LogCapture log;
    const std::string path = dir.file("live.blf");
    BlfLogger logger;
    ASSERT_TRUE(logger.startLogging(path, kBase));
    int accepted = 0;
    {
        FileSizeLimit limit(128 * 1024);
        // Stop at the first message the logger refuses; accepted counts the ones it took before
        // that.
        for (int i = 0; i < 2000000; ++i) {
            Message m = can(static_cast<uint32_t>(i & 0x7FF), false, bytes(8, static_cast<uint8_t>(i * 13)), kBase + i);
            if (!logger.logMessage(m))
                break;
            ++accepted;
        }
    }
    EXPECT_LT(accepted, 2000000);
    EXPECT_TRUE(logger.failed());
    EXPECT_FALSE(logger.lastError().empty());
    EXPECT_FALSE(logger.isLogging());
    EXPECT_FALSE(logger.stopLogging());
    // The failure is logged once, however many messages were offered after it.
    EXPECT_EQ(1u, log.countFragment("BlfLogger: writing " + path + " failed"));
    const BlfReadResult r = BlfLogger::readFile(path);
    EXPECT_TRUE(r.ok);
    // The containers written before the limit was reached still read back, more than 1000 frames.
    EXPECT_GT(r.frames.size(), 1000u) << "the containers written before the failure still read";
}
