/*
 * Checks that loadReplayLog turns ASC, BLF and TRC files into replay frames equal to what
 * LogRecorder::importFromFile gives. Each frame's time is in seconds from the file's start, and
 * the start itself is an absolute time in nanoseconds. Each test first starts logging inside a
 * TemporaryFolder, then writes or records its input file there, loads it and compares the result
 * with the import or with explicit values. The tests also cover a missing file and frames that are
 * out of time order. The last test checks that driverFrameFromMessage turns a Message's frame kind
 * into the matching driver frame flags.
 */
#include "core/replay/ReplayLog.h"

#include "core/logfiles/BlfWriter.h"
#include "core/logfiles/LogRecorder.h"
#include "core/logfiles/LogTime.h"
#include "core/logfiles/TrcWriter.h"
#include "drivers/interface/CANMessage.h"
#include "drivers/interface/LINMessage.h"
#include "support/FileContents.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Core::Services;
using Core::Bus::FrameId;
using Core::Bus::Message;
using Core::Bus::Protocol;

namespace {

// Converts a local calendar time to nanoseconds since the epoch, for example 1 s becomes
// 1000000000. A failed conversion is reported by EXPECT_TRUE, so the test goes on and records a
// failure instead of stopping.
int64_t localNs(int year, int month, int day, int hour, int minute, int second)
{
    int64_t seconds = 0;
    EXPECT_TRUE(Core::LogFiles::localTimeToSeconds({year, month, day, hour, minute, second}, seconds));
    return seconds * 1000000000;
}

// Throws instead of returning null, so a frame of the wrong kind ends the test with an exception
// that gtest reports as a failure, with no null dereference.
const Drivers::CANMessage& asCan(const ReplayFrame& frame)
{
    const auto* can = dynamic_cast<const Drivers::CANMessage*>(frame.message.get());
    if (!can)
        throw std::runtime_error("not a CAN frame");
    return *can;
}

// The frames a replay loads are the messages the import gives, at the times the file states.
void expectSameAsImport(const std::string& path, const ReplayLog& log)
{
    // The import is the reference. The sizes are asserted first so the loop below never indexes
    // past the shorter list.
    const std::vector<Message> imported = LogRecorder::importFromFile(path);
    ASSERT_EQ(imported.size(), log.frames.size());
    for (std::size_t i = 0; i < imported.size(); ++i) {
        // Tags every failure below with the index of the frame it concerns.
        SCOPED_TRACE(i);
        const Message& m = imported[i];
        const Drivers::BaseMessage& f = *log.frames[i].message;
        EXPECT_EQ(m.id(), f.id);
        EXPECT_EQ(m.channel, f.channel);
        EXPECT_EQ(m.data(), f.data);
        // The import's direction field and the driver frame's isTx flag must agree, and only Tx
        // maps to true.
        EXPECT_EQ(m.direction == Message::kDirectionTx, f.isTx);
        // A frame must load as a LINMessage exactly when the import calls it LIN.
        EXPECT_EQ(m.protocol() == Protocol::LIN, dynamic_cast<const Drivers::LINMessage*>(&f) != nullptr);
        // The CAN flags are compared only when the loaded frame is a CAN frame.
        if (const auto* can = dynamic_cast<const Drivers::CANMessage*>(&f)) {
            EXPECT_EQ(m.extended(), can->isExtended);
            EXPECT_EQ(m.remote, can->isRemote);
            EXPECT_EQ(m.fd, can->isFD);
            EXPECT_EQ(m.frameKind == Message::kFrameCanError, can->isErrorFrame);
        }
    }
}

// The file uses "base dec", so identifiers are written in decimal. For example 291 is 0x123, 100
// with the x marker is extended 0x64, 4660 is 0x1234 and the LIN id 61 is 0x3D.
TEST(ReplayLogTest, AscFileReplaysAsItImports)
{
    TestSupport::startLogInTemporaryFolder();
    TestSupport::TemporaryFolder dir;
    const std::string path = dir.file("decimal.asc");
    TestSupport::writeFile(path,
        "date Tue Mar 05 13:00:00.000 2024\r\n"
        "base dec  timestamps absolute\r\n"
        "internal events logged\r\n"
        "Begin Triggerblock Tue Mar 05 13:00:00.000 2024\r\n"
        "   0.000000 Start of measurement\r\n"
        "   0.001000 1  291             Rx   d 2 1 255\r\n"
        "   0.002500 2  100x            Tx   d 1 16\r\n"
        "   0.003000 1  291             Rx   r 4\r\n"
        "   0.004000 1  ErrorFrame\r\n"
        "   0.005000 CANFD   1 Rx     4660 1 0 2 2 1 2\r\n"
        "   0.006000 L1 61 Rx 1 200\r\n"
        "End TriggerBlock\r\n");

    const ReplayLog log = loadReplayLog(path);
    ASSERT_TRUE(log.ok) << log.error;
    expectSameAsImport(path, log);
    // The "Start of measurement" line yields no frame, so six of the seven timed lines become
    // frames.
    ASSERT_EQ(6u, log.frames.size());
    // The start time comes from the file's date line, read as local time, so the expected value
    // goes through the same local conversion.
    EXPECT_EQ(localNs(2024, 3, 5, 13, 0, 0), log.startTimeNs);

    // With absolute timestamps, each frame's timeS is the offset exactly as the line states it.
    const std::vector<double> times = {0.001, 0.0025, 0.003, 0.004, 0.005, 0.006};
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(times[i], log.frames[i].timeS, 1e-9) << i;
    // Decimal numbers, the 29-bit marker and remote frames read as the import reads them.
    EXPECT_EQ(0x123u, asCan(log.frames[0]).id);
    EXPECT_EQ((std::vector<uint8_t> {1, 255}), asCan(log.frames[0]).data);
    EXPECT_EQ(0x64u, asCan(log.frames[1]).id);
    EXPECT_TRUE(asCan(log.frames[1]).isExtended);
    // An extended classic frame gets FrameType Can20B.
    EXPECT_EQ(Drivers::FrameType::Can20B, asCan(log.frames[1]).type);
    EXPECT_TRUE(asCan(log.frames[1]).isTx);
    // The line written with channel 2 loads as channel 1, the same value the import gives.
    EXPECT_EQ(1, asCan(log.frames[1]).channel);
    EXPECT_TRUE(asCan(log.frames[2]).isRemote);
    // An error frame sets both isErrorFrame and the general isError flag.
    EXPECT_TRUE(asCan(log.frames[3]).isErrorFrame);
    EXPECT_TRUE(asCan(log.frames[3]).isError);
    EXPECT_EQ(0x1234u, asCan(log.frames[4]).id);
    EXPECT_TRUE(asCan(log.frames[4]).isFD);
    EXPECT_TRUE(asCan(log.frames[4]).isBRS);
    EXPECT_EQ(Drivers::FrameType::CanFd, asCan(log.frames[4]).type);
    // The LIN line must load as a LINMessage, so a cast failure is asserted before its fields are
    // read.
    const auto* lin = dynamic_cast<const Drivers::LINMessage*>(log.frames[5].message.get());
    ASSERT_NE(nullptr, lin);
    EXPECT_EQ(0x3Du, lin->id);
    EXPECT_EQ((std::vector<uint8_t> {200}), lin->data);
}

TEST(ReplayLogTest, StartTimeComesFromTheFileOrIsUnknown)
{
    TestSupport::startLogInTemporaryFolder();
    TestSupport::TemporaryFolder dir;
    // 2024-03-05 12:00:00 UTC, and two frames 1.5 s and 2.25 s later.
    constexpr int64_t kStart = 1709640000LL * 10000000LL;
    auto frame = [](uint32_t id, int64_t ticks) {
        Message m(FrameId(id, false), std::string_view("m"), Protocol::CAN, std::vector<uint8_t> {1, 2}, ticks);
        return m;
    };
    // Timestamps are in 100 ns ticks, so 15000000 ticks is 1.5 s and 22500000 ticks is 2.25 s
    // after kStart.
    const std::vector<Message> messages = {frame(0x10, kStart + 15000000), frame(0x11, kStart + 22500000)};
    // Records both messages with a real logger started at kStart. An ASSERT inside this lambda
    // only returns from the lambda, but the failure is still recorded.
    auto live = [&](auto& logger, const std::string& path) {
        ASSERT_TRUE(logger->startLogging(path, kStart));
        for (const Message& m : messages)
            ASSERT_TRUE(logger->logMessage(m));
        ASSERT_TRUE(logger->stopLogging());
    };
    // The logger is moved in by value. Each format is recorded, loaded, checked for its header
    // start time and relative frame times, and then compared with its import.
    const auto header = [&](const std::string& path, auto logger) {
        SCOPED_TRACE(path);
        live(logger, path);
        const ReplayLog log = loadReplayLog(path);
        ASSERT_TRUE(log.ok);
        // Multiplying ticks by 100 gives nanoseconds. The 1e6 ns tolerance allows up to 1 ms of
        // difference in the start time the format stores.
        EXPECT_NEAR(static_cast<double>(kStart * 100), static_cast<double>(log.startTimeNs), 1e6);
        ASSERT_EQ(2u, log.frames.size());
        EXPECT_NEAR(1.5, log.frames[0].timeS, 1e-6);
        EXPECT_NEAR(2.25, log.frames[1].timeS, 1e-6);
        expectSameAsImport(path, log);
    };
    header(dir.file("a.blf"), std::make_unique<Core::LogFiles::BlfLogger>());
    header(dir.file("a.trc"), std::make_unique<Core::LogFiles::TrcLogger>());
    {
        SCOPED_TRACE("ASC without a date");
        // Without a date line the start time is unknown and loads as 0, while the frame time stays
        // as written, 1.25 s.
        TestSupport::writeFile(dir.file("nodate.asc"), "base hex  timestamps absolute\n1.250000 1 10 Rx d 1 00\n");
        const ReplayLog log = loadReplayLog(dir.file("nodate.asc"));
        ASSERT_TRUE(log.ok);
        EXPECT_EQ(0, log.startTimeNs);
        ASSERT_EQ(1u, log.frames.size());
        EXPECT_NEAR(1.25, log.frames[0].timeS, 1e-9);
    }
}

TEST(ReplayLogTest, UnreadableFileAndFramesOutOfOrder)
{
    TestSupport::startLogInTemporaryFolder();
    TestSupport::TemporaryFolder dir;
    // A file that does not exist loads with ok false, a non-empty error and no frames.
    const ReplayLog missing = loadReplayLog(dir.file("missing.blf"));
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.error.empty());
    EXPECT_TRUE(missing.frames.empty());

    // The capture is created before the load so the warning about ordering is recorded.
    TestSupport::LogCapture capture;
    // The times 0.5, 0.2, 0.2 and 0.7 sort to 0x11, 0x12, 0x10, 0x13. The two frames at 0.2 keep
    // their file order, so the sort is stable.
    TestSupport::writeFile(dir.file("order.asc"), "0.5 1 10 Rx d 0\n0.2 1 11 Rx d 0\n0.2 1 12 Rx d 0\n0.7 1 13 Rx d 0\n");
    const ReplayLog log = loadReplayLog(dir.file("order.asc"));
    ASSERT_TRUE(log.ok);
    std::vector<uint32_t> ids;
    for (const ReplayFrame& f : log.frames)
        ids.push_back(f.message->id);
    EXPECT_EQ((std::vector<uint32_t> {0x11, 0x12, 0x10, 0x13}), ids);
    EXPECT_TRUE(capture.containsFragment("were not in time order"));
}

// Only the CAN error kind and the two LIN fault kinds set isError. checksumValid is true only for
// an ordinary LIN frame.
TEST(ReplayLogTest, DriverFrameCarriesTheMessageKind)
{
    struct Case {
        const char* name;
        Protocol protocol;
        int32_t frameKind;
        bool isError;
        bool noResponse;
        bool checksumValid;
    };
    const std::vector<Case> cases = {
        {"CAN data frame", Protocol::CAN, Message::kFrameOrdinary, false, false, false},
        {"CAN error frame", Protocol::CAN, Message::kFrameCanError, true, false, false},
        {"LIN frame", Protocol::LIN, Message::kFrameOrdinary, false, false, true},
        {"LIN no response", Protocol::LIN, Message::kFrameLinNoResponse, true, true, false},
        {"LIN checksum error", Protocol::LIN, Message::kFrameLinChecksumError, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Message m(FrameId(0x21, false), std::string_view("m"), c.protocol, std::vector<uint8_t> {1}, 0);
        m.frameKind = c.frameKind;
        // Every case sets the LIN baud rate and the classic checksum, so the LIN frames must carry
        // both through unchanged.
        m.linBaudRate = 19200;
        m.enhancedChecksum = false;
        // 77 becomes the driver frame's timestamp as given.
        const auto frame = driverFrameFromMessage(m, 77);
        EXPECT_EQ(77, frame->timestamp);
        EXPECT_EQ(c.isError, frame->isError);
        // The class that comes out decides the branch. The protocol check in each branch makes LIN
        // map only to LINMessage and CAN only to another frame class.
        if (const auto* lin = dynamic_cast<const Drivers::LINMessage*>(frame.get())) {
            EXPECT_EQ(Protocol::LIN, c.protocol);
            EXPECT_EQ(c.noResponse, lin->noResponse);
            EXPECT_EQ(c.checksumValid, lin->checksumValid);
            EXPECT_EQ(19200u, lin->baudRate);
            EXPECT_FALSE(lin->enhancedChecksum);
        } else {
            EXPECT_EQ(Protocol::CAN, c.protocol);
            // A standard, non-FD identifier such as 0x21 gives FrameType Can20A.
            EXPECT_EQ(Drivers::FrameType::Can20A, frame->type);
        }
    }
}

} // namespace
