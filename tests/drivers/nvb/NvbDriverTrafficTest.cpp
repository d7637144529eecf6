// Receiving and sending through the maker's interface.

#include "NvbDriverFixture.h"

#include "drivers/interface/CANMessage.h"
#include "drivers/interface/LINMessage.h"

#include <gmock/gmock.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace TestSupport;
using Drivers::CANMessage;
using Drivers::LINMessage;
using Level = spdlog::level::level_enum;

namespace {

// Two FD channels, index 0 and 1, which are library channels 1 and 2; the 9th field of each entry
// is the FD switch.
const Parameters kTwoCanChannels = {{"can_channels", "0:500000:0:0:0:0:0:0:1,1:500000:0:0:0:0:0:0:1"}};

// count bytes rising from first, wrapping modulo 256 through the cast: bytes(3) is {1, 2, 3}.
std::vector<uint8_t> bytes(size_t count, uint8_t first = 1)
{
    std::vector<uint8_t> data(count);
    for (size_t i = 0; i < count; ++i)
        data[i] = static_cast<uint8_t>(first + i);
    return data;
}

} // namespace

// Each case injects one frame with the given flags on library channel 2 and expects a CANMessage
// on channel 1 with those fields. For instance, 0x22 gives extended plus tx with type 1, 0x0C
// gives FD plus BRS with type 2, and 0x40 sets both isError and isErrorFrame.
TEST_F(NvbDriverTest, ReceivedCanFlagsBecomeFrameFields)
{
    struct Case {
        uint8_t flags;
        size_t length;
        uint8_t type;
        bool extended, remote, fd, brs, esi, tx, error;
    };
    const std::vector<Case> cases = {
        {0x00, 8, 0, false, false, false, false, false, false, false},
        {0x22, 8, 1, true, false, false, false, false, true, false},
        {0x01, 0, 0, false, true, false, false, false, false, false},
        {0x0C, 64, 2, false, false, true, true, false, false, false},
        {0x16, 12, 2, true, false, true, false, true, false, false},
        {0x40, 8, 0, false, false, false, false, false, false, true},
    };
    auto driver = receivingDriver(kTwoCanChannels);
    for (const Case& c : cases)
        ASSERT_EQ(standin.injectCan(2, NvbStandin::canFrame(0x123, c.flags, bytes(c.length))), 0u);
    // Waits until all six frames have been delivered before any is read.
    ASSERT_TRUE(frames.waitFor([&](const auto& f) { return f.size() == cases.size(); }));

    const auto received = frames.snapshot();
    // byteCount sums the data lengths: 8 + 8 + 0 + 64 + 12 + 8 = 100 for these cases.
    uint64_t payload = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(static_cast<int>(c.flags));
        // received keeps injection order, so element i belongs to case i.
        const auto* frame = dynamic_cast<const CANMessage*>(received[i].get());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->id, 0x123u);
        EXPECT_EQ(frame->channel, 1);
        EXPECT_EQ(frame->data, bytes(c.length));
        EXPECT_EQ(frame->type, c.type);
        EXPECT_EQ(frame->isExtended, c.extended);
        EXPECT_EQ(frame->isRemote, c.remote);
        EXPECT_EQ(frame->isFD, c.fd);
        EXPECT_EQ(frame->isBRS, c.brs);
        EXPECT_EQ(frame->isESI, c.esi);
        EXPECT_EQ(frame->isTx, c.tx);
        EXPECT_EQ(frame->isError, c.error);
        EXPECT_EQ(frame->isErrorFrame, c.error);
        payload += c.length;
    }
    const auto statistics = driver->getStatistics();
    EXPECT_EQ(statistics.rxCount, cases.size());
    EXPECT_EQ(statistics.byteCount, payload);
    EXPECT_EQ(statistics.txCount, 0u);
}

// Index n in lin_channels is library channel 17 + n, and its frames carry n. Flag 0x10 marks a
// missing response: a master, or a slave with the trailing n option, delivers it as an error with
// noResponse, while a plain slave drops it and rxCount stays 0. A length above 8 keeps only the 8
// data bytes.
TEST_F(NvbDriverTest, ReceivedLinFrames)
{
    struct Case {
        std::string name;
        std::string linChannels;
        uint8_t libraryChannel;
        uint8_t flags;
        uint8_t length;
        bool delivered;
        bool enhanced, checksumValid, tx, noResponse, error;
        uint32_t baud;
    };
    const std::string slave = "0:m:19200,1:s:9600";
    const std::string showing = "0:m:19200,1:s:9600:n";
    const std::vector<Case> cases = {
        {"enhanced", slave, 17, 0x01, 2, true, true, true, false, false, false, 19200},
        {"classic checksum error", slave, 17, 0x04, 2, true, false, false, false, false, true, 19200},
        {"answered here", slave, 18, 0x09, 2, true, true, true, true, false, false, 9600},
        {"master without response", slave, 17, 0x10, 0, true, false, true, false, true, true, 19200},
        {"slave without response", slave, 18, 0x10, 0, false, false, false, false, false, false, 0},
        {"slave showing no response", showing, 18, 0x10, 0, true, false, true, false, true, true, 9600},
        {"length beyond 8", slave, 17, 0x01, 12, true, true, true, false, false, false, 19200},
    };
    // A fresh NvbStandin and an empty collector per case, since each case opens its own LIN
    // layout.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin.reset();
        frames.frames.clear();
        auto driver = receivingDriver({{"lin_channels", c.linChannels}});
        Drivers::NvbLinFrame record;
        record.id = 0x21;
        record.length = c.length;
        for (uint8_t i = 0; i < 8; ++i)
            record.data[i] = static_cast<uint8_t>(0xA0 + i);
        record.checksum = 0x5A;
        record.flags = c.flags;
        ASSERT_EQ(standin.injectLin(c.libraryChannel, record), 0u);
        ASSERT_TRUE(standin.waitIdle());
        const auto received = frames.snapshot();
        ASSERT_EQ(received.size(), c.delivered ? 1u : 0u);
        EXPECT_EQ(driver->getStatistics().rxCount, c.delivered ? 1u : 0u);
        if (!c.delivered)
            continue;
        const auto* frame = dynamic_cast<const LINMessage*>(received[0].get());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->id, 0x21u);
        EXPECT_EQ(frame->channel, c.libraryChannel - 17);
        EXPECT_EQ(frame->data.size(), std::min<size_t>(c.length, 8));
        EXPECT_EQ(frame->type, 5);
        EXPECT_EQ(frame->checksum, 0x5A);
        EXPECT_EQ(frame->enhancedChecksum, c.enhanced);
        EXPECT_EQ(frame->checksumValid, c.checksumValid);
        EXPECT_EQ(frame->isTx, c.tx);
        EXPECT_EQ(frame->noResponse, c.noResponse);
        EXPECT_EQ(frame->isError, c.error);
        // baudRate is the receiving channel's configured rate: 19200 on library channel 17, 9600
        // on 18.
        EXPECT_EQ(frame->baudRate, c.baud);
        EXPECT_TRUE(frame->isPublisher);
        EXPECT_EQ(frame->reservedByte, 13);
    }
}

// Frame timestamps keep device-time differences exactly, scaled from microseconds to nanoseconds.
// Frames 1500 us apart become 1500000 ns apart, and a gap of 2^32 * 1000 us becomes 2^32 * 1000000
// ns with no 32-bit wrap.
TEST_F(NvbDriverTest, DeviceTimeDifferencesCarryOverExactly)
{
    auto driver = receivingDriver(kTwoCanChannels);
    const int64_t before = Drivers::steadyNowNs();
    standin.injectCan(1, NvbStandin::canFrame(1, 0, {}), NvbStandin::timestampUs(5000000000ULL));
    standin.injectCan(1, NvbStandin::canFrame(2, 0, {}), NvbStandin::timestampUs(5000001500ULL));
    // Beyond 32 bits of milliseconds.
    standin.injectCan(1, NvbStandin::canFrame(3, 0, {}), NvbStandin::timestampUs(5000000000ULL + (1ULL << 32) * 1000));
    ASSERT_TRUE(frames.waitFor([](const auto& f) { return f.size() == 3; }));
    const int64_t after = Drivers::steadyNowNs();
    const auto received = frames.snapshot();
    EXPECT_EQ(received[1]->timestamp - received[0]->timestamp, 1500000);
    EXPECT_EQ(received[2]->timestamp - received[0]->timestamp, static_cast<int64_t>((1ULL << 32) * 1000000));
    // The first frame fixes the mapping at about the time it arrived.
    EXPECT_GE(received[0]->timestamp, before - 1000);
    EXPECT_LE(received[0]->timestamp, after);
}

// Each case sends one frame and inspects the record handed to the library: can_write takes a
// 72-byte record, lin_write a 16-byte one. The CAN id fills the first four bytes, low byte first
// (0x7E0 gives E0 07 00 00). A flag byte and the length follow, then data from byte 6.
TEST_F(NvbDriverTest, SendBuildsTheLibraryRecord)
{
    struct Case {
        std::string name;
        std::shared_ptr<Drivers::BaseMessage> frame;
        bool accepted;
        std::string function;
        uint8_t libraryChannel;
        std::vector<uint8_t> header; // leading record bytes
        size_t dataAt;
        std::vector<uint8_t> data; // record bytes from dataAt on
        std::string refusal;
    };
    auto can = [](uint32_t id, uint8_t channel, size_t length, bool fd, bool brs = false, bool ext = false,
                  bool remote = false) {
        auto frame = std::make_shared<CANMessage>(id, channel, bytes(length), fd);
        frame->isBRS = brs;
        frame->isExtended = ext;
        frame->isRemote = remote;
        return frame;
    };
    auto lin = [](uint32_t id, size_t length, bool publisher, bool enhanced) {
        auto frame = std::make_shared<LINMessage>(id, 0, bytes(length));
        frame->isPublisher = publisher;
        frame->enhancedChecksum = enhanced;
        return frame;
    };
    // FD lengths go in steps: 9 data bytes are zero-padded to 12, and the record's length byte
    // reads 12.
    std::vector<uint8_t> padded = bytes(9);
    padded.resize(12, 0);
    // The LIN id is cut to six bits: 0x7F & 0x3F = 0x3F. Frames over the limit (12 classic, 65 FD
    // or 9 LIN bytes) are refused before any library call.
    const std::vector<Case> cases = {
        {"classic 8", can(0x7E0, 0, 8, false), true, "can_write", 1, {0xE0, 0x07, 0, 0, 0x00, 8}, 6, bytes(8), ""},
        {"extended remote", can(0x18DA00F1, 1, 0, false, false, true, true), true, "can_write", 2,
         {0xF1, 0x00, 0xDA, 0x18, 0x03, 0}, 6, {}, ""},
        {"fd 12", can(0x100, 0, 12, true), true, "can_write", 1, {0, 1, 0, 0, 0x04, 12}, 6, bytes(12), ""},
        {"fd 9 padded to 12", can(0x100, 0, 9, true, true), true, "can_write", 1, {0, 1, 0, 0, 0x0C, 12}, 6, padded, ""},
        {"fd 64", can(0x100, 0, 64, true), true, "can_write", 1, {0, 1, 0, 0, 0x04, 64}, 6, bytes(64), ""},
        {"classic 12 refused", can(0x100, 0, 12, false), false, "can_write", 1, {}, 0, {},
         "Classic CAN frame has 12 data bytes, the limit is 8"},
        {"fd 65 refused", can(0x100, 0, 65, true), false, "can_write", 1, {}, 0, {},
         "CAN FD frame has 65 data bytes, the limit is 64"},
        {"lin publisher", lin(0x7F, 2, true, true), true, "lin_write", 17, {0x3F, 2}, 2, {1, 2, 0, 0, 0, 0, 0, 0, 0, 0x00},
         ""},
        {"lin header only classic", lin(0x10, 0, false, false), true, "lin_write", 17, {0x10, 0}, 10, {0, 0x22}, ""},
        {"lin 9 refused", lin(0x10, 9, true, true), false, "lin_write", 17, {}, 0, {},
         "LIN frame has 9 data bytes, the limit is 8"},
    };
    // Index 0 is FD on library channel 1, index 1 is classic on library channel 2, and LIN index 0
    // is library channel 17.
    auto driver = openDriver({{"can_channels", "0:500000:0:0:0:0:0:0:1,1:500000"}, {"lin_channels", "0"}});
    uint64_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so the calls and the last record belong to this case alone.
        standin.clearCalls();
        log().reset();
        EXPECT_EQ(driver->sendMessage(c.frame), c.accepted);
        const std::vector<std::string> calls = standin.calls(c.function);
        if (!c.accepted) {
            EXPECT_TRUE(calls.empty()) << "nothing goes to the device";
            EXPECT_EQ(driver->getLastError(), c.refusal);
            EXPECT_TRUE(log().contains(Level::err, "[TarvoNvbDriver] Frame not sent: " + c.refusal));
            continue;
        }
        ++sent;
        ASSERT_EQ(calls.size(), 1u);
        // The call must start with the function name and the library channel, for example
        // can_write(2, for the extended remote frame on channel 1.
        EXPECT_EQ(calls[0].rfind(c.function + "(" + std::to_string(c.libraryChannel) + ", ", 0), 0u) << calls[0];
        const std::vector<uint8_t> record = standin.lastRecord(c.function);
        ASSERT_EQ(record.size(), c.function == "can_write" ? 72u : 16u);
        EXPECT_EQ(std::vector<uint8_t>(record.begin(), record.begin() + c.header.size()), c.header);
        EXPECT_EQ(std::vector<uint8_t>(record.begin() + c.dataAt, record.begin() + c.dataAt + c.data.size()), c.data);
        // txCount counts accepted frames only; refused ones do not raise it.
        EXPECT_EQ(driver->getStatistics().txCount, sent);
    }
    EXPECT_EQ(driver->getStatistics().rxCount, 0u) << "nothing was received: reception is off";
}

// Send fails four ways. Unconnected: logged, but getLastError is left empty. A failed can_write:
// sets the error text but adds no history record. A failed lin_write: adds one record. A
// BaseMessage that is neither CAN nor LIN: refused. txCount stays 0 throughout.
TEST_F(NvbDriverTest, SendFailures)
{
    auto closed = makeDriver();
    EXPECT_FALSE(closed->sendMessage(std::make_shared<CANMessage>(1, 0, bytes(1), false)));
    EXPECT_TRUE(closed->getLastError().empty());
    EXPECT_TRUE(log().contains(Level::err, "[TarvoNvbDriver] Cannot send: device not connected"));

    auto driver = openDriver({{"channels", "0"}, {"lin_channels", "0"}});
    standin.force("can_write", 0x8, 0, 1);
    EXPECT_FALSE(driver->sendMessage(std::make_shared<CANMessage>(1, 0, bytes(1), false)));
    EXPECT_EQ(driver->getLastError(), "Transmit queue full");
    EXPECT_TRUE(log().contains(Level::err, "[TarvoNvbDriver] Send failed: Transmit queue full"));
    EXPECT_TRUE(driver->getErrorHistory(5).empty()) << "a CAN send failure adds no error record";

    standin.force("lin_write", 0x2, 0, 1);
    EXPECT_FALSE(driver->sendMessage(std::make_shared<LINMessage>(1, 0, bytes(1))));
    EXPECT_TRUE(log().contains(Level::err, "[TarvoNvbDriver] LIN write failed on channel 17: Channel not initialized"));
    EXPECT_EQ(driver->getErrorHistory(5).size(), 1u);

    EXPECT_FALSE(driver->sendMessage(std::make_shared<Drivers::BaseMessage>()));
    EXPECT_TRUE(log().contains(Level::err, "[TarvoNvbDriver] Invalid message type"));
    EXPECT_EQ(driver->getStatistics().txCount, 0u);
}

// With both channels open and tx echo on, the frame sent on channel 0 comes back as an isTx echo
// on channel 0 and is also received on channel 1. Their order is not fixed, so each is searched
// for.
TEST_F(NvbDriverTest, SentFramesComeBackAsEchoAndReachTheOtherChannel)
{
    auto driver = receivingDriver(kTwoCanChannels);
    ASSERT_TRUE(driver->sendMessage(std::make_shared<CANMessage>(0x321, 0, bytes(3), false)));
    ASSERT_TRUE(frames.waitFor([](const auto& f) { return f.size() == 2; }));
    const auto received = frames.snapshot();
    const auto echo = std::find_if(received.begin(), received.end(), [](const auto& f) { return f->isTx; });
    const auto other = std::find_if(received.begin(), received.end(), [](const auto& f) { return !f->isTx; });
    ASSERT_NE(echo, received.end());
    ASSERT_NE(other, received.end());
    EXPECT_EQ((*echo)->channel, 0);
    EXPECT_EQ((*other)->channel, 1);
    EXPECT_EQ((*other)->data, bytes(3));
}

// Polling reads only the primary channel, the first one listed; with channels 1,0 that is library
// channel 2. The first two can_read calls fail with 0x2000, each is logged and reading goes on,
// and frames on library channel 1 are never read.
TEST_F(NvbDriverTest, PollingReadsThePrimaryChannel)
{
    auto driver = openDriver({{"channels", "1,0"}});
    ASSERT_TRUE(driver->setParameter("use_callback", "false"));
    driver->setMessageCallback(frames.callback());
    standin.force("can_read", 0x2000, 0, 2);
    ASSERT_TRUE(driver->startReceiving());
    EXPECT_TRUE(standin.calls("can_register_callback").empty());
    standin.injectCan(2, NvbStandin::canFrame(0x10, 0, {1}));
    standin.injectCan(1, NvbStandin::canFrame(0x20, 0, {2}));
    standin.injectCan(2, NvbStandin::canFrame(0x30, 0, {3}));
    ASSERT_TRUE(frames.waitFor([](const auto& f) { return f.size() == 2; }));
    EXPECT_TRUE(driver->stopReceiving());
    const auto received = frames.snapshot();
    ASSERT_EQ(received.size(), 2u) << "only the primary channel is read";
    EXPECT_EQ(received[0]->id, 0x10u);
    EXPECT_EQ(received[1]->id, 0x30u);
    EXPECT_EQ(received[1]->channel, 1);
    // The last read error stays in getLastError after reception stops.
    EXPECT_EQ(driver->getLastError(), "USB transfer failed");
    EXPECT_EQ(log().count(Level::err, "[TarvoNvbDriver] Read error: USB transfer failed"), 2u);
    EXPECT_TRUE(log().contains(Level::info, "[TarvoNvbDriver] Receive thread stopped"));
}

// Every lin_register_callback_ex call fails. startReceiving then unregisters the CAN callbacks it
// had already registered on library channels 1 and 2 and reports the failure. Later frames reach
// no callback, and the driver can be destroyed.
TEST_F(NvbDriverTest, FailedRegistrationLeavesNothingRegistered)
{
    standin.force("lin_register_callback_ex", 0x2);
    auto driver = openDriver({{"channels", "0,1"}, {"lin_channels", "0"}});
    driver->setMessageCallback(frames.callback());
    EXPECT_FALSE(driver->startReceiving());
    EXPECT_FALSE(driver->isReceiving());
    EXPECT_EQ(driver->getLastError(), "Channel not initialized");
    EXPECT_TRUE(log().contains(Level::err, "[TarvoNvbDriver] Failed to register LIN callback on channel 17: Channel not initialized"));
    EXPECT_THAT(standin.calls("can_unregister_callback"),
                ::testing::ElementsAre("can_unregister_callback(1)", "can_unregister_callback(2)"));

    // No callback reaches the driver, which can now go.
    standin.injectCan(1, NvbStandin::canFrame(0x10, 0, {1}));
    standin.injectCan(2, NvbStandin::canFrame(0x10, 0, {1}));
    ASSERT_TRUE(standin.waitIdle());
    driver.reset();
    EXPECT_TRUE(frames.snapshot().empty());
}

// The subscriber throws on its first frame only; the exception is caught and logged with its text
// and channel, and the next frame is still delivered.
TEST_F(NvbDriverTest, ThrowingSubscriberLosesOnlyItsFrame)
{
    auto driver = openDriver(kTwoCanChannels);
    std::atomic<int> calls{0};
    driver->setMessageCallback([&](const std::shared_ptr<Drivers::BaseMessage>& frame) {
        if (calls++ == 0)
            throw std::runtime_error("boom");
        frames.callback()(frame);
    });
    ASSERT_TRUE(driver->startReceiving());
    standin.injectCan(1, NvbStandin::canFrame(0x10, 0, {1}));
    standin.injectCan(1, NvbStandin::canFrame(0x11, 0, {2}));
    ASSERT_TRUE(frames.waitFor([](const auto& f) { return f.size() == 1; }));
    EXPECT_EQ(frames.snapshot()[0]->id, 0x11u);
    EXPECT_TRUE(log().contains(Level::err, "[TarvoNvbDriver] Received frame dropped on channel 1: boom"));
}

// In polling mode too, anything a subscriber throws loses only its frame, and one error line a
// second at most tells of it.
TEST_F(NvbDriverTest, PollingSubscriberThatThrowsAnythingLosesOnlyItsFrames)
{
    auto driver = openDriver({{"channels", "0,1"}});
    ASSERT_TRUE(driver->setParameter("use_callback", "false"));
    // The first 20 calls fail and the 21st succeeds, so only frame 21 is collected, while the 20
    // failures produce a single error line.
    driver->setMessageCallback(frames.callbackFailingFirst(20));
    ASSERT_TRUE(driver->startReceiving());
    for (uint32_t id = 1; id <= 21; ++id)
        standin.injectCan(1, NvbStandin::canFrame(id, 0, {1}));
    ASSERT_TRUE(frames.waitFor([](const auto& f) { return f.size() == 1; }));
    EXPECT_EQ(frames.snapshot()[0]->id, 21u);
    EXPECT_TRUE(driver->isReceiving());
    EXPECT_EQ(log().count(Level::err, "[TarvoNvbDriver] Received frame dropped on channel 1: unknown exception"), 1u);
}

// startReceiving while already receiving only warns. stopReceiving undoes the mode reception
// started in, so both CAN callbacks are unregistered even though use_callback was switched to
// false meanwhile. A second stop returns true without logging.
TEST_F(NvbDriverTest, StopReceivingUndoesTheModeItStarted)
{
    auto driver = receivingDriver(kTwoCanChannels);
    EXPECT_TRUE(log().contains(Level::info, "[TarvoNvbDriver] Message reception started"));
    EXPECT_TRUE(driver->startReceiving());
    EXPECT_TRUE(log().contains(Level::warn, "[TarvoNvbDriver] Already receiving"));
    // Switching to polling meanwhile does not leave the callbacks registered.
    ASSERT_TRUE(driver->setParameter("use_callback", "false"));
    EXPECT_TRUE(driver->stopReceiving());
    EXPECT_EQ(standin.calls("can_unregister_callback").size(), 2u);
    EXPECT_EQ(log().count(Level::info, "[TarvoNvbDriver] Stopping message reception"), 1u);
    EXPECT_TRUE(driver->stopReceiving());
    EXPECT_EQ(log().count(Level::info, "[TarvoNvbDriver] Stopping message reception"), 1u) << "second stop says nothing";

    auto closed = makeDriver();
    EXPECT_FALSE(closed->startReceiving());
    EXPECT_TRUE(log().contains(Level::err, "[TarvoNvbDriver] Cannot start receiving: device not connected"));
}

// Three rounds of destroying a receiving driver while 200000 frames per channel are being
// delivered; once reset returns, the collector must not grow.
TEST_F(NvbDriverTest, DestroyedWhileTrafficFlows)
{
    for (int round = 0; round < 3; ++round) {
        standin.reset();
        auto driver = receivingDriver(kTwoCanChannels);
        standin.burstCan(1, 200000, 0x100);
        standin.burstCan(2, 200000, 0x200);
        ASSERT_TRUE(frames.waitFor([](const auto& f) { return f.size() > 100; }));
        driver.reset(); // stops reception while library threads deliver
        const size_t seen = frames.snapshot().size();
        ASSERT_TRUE(standin.waitIdle());
        EXPECT_EQ(frames.snapshot().size(), seen) << "nothing arrives after the driver is gone";
        frames.frames.clear();
    }
}

// A received length of 200 is capped at the record's 64 data bytes, so no byte past the record is
// read.
TEST_F(NvbDriverTest, ReceivedLengthBeyondTheRecordIsNotReadPastIt)
{
    auto driver = receivingDriver(kTwoCanChannels);
    Drivers::NvbCanFrame record = NvbStandin::canFrame(0x123, 0x04, bytes(64));
    record.length = 200;
    ASSERT_EQ(standin.injectCan(1, record), 0u);
    ASSERT_TRUE(frames.waitFor([](const auto& f) { return f.size() == 1; }));
    EXPECT_EQ(frames.snapshot()[0]->data, bytes(64));
}
