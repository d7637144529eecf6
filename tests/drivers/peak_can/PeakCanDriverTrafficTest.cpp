// Reception, sending with the echo kinds, read errors and the receive thread's life of the
// PEAK CAN driver, against the PCAN-Basic stand-in.

#include "PeakCanDriverFixture.h"

#include "drivers/interface/CANMessage.h"
#include "drivers/interface/LINMessage.h"

#include <cstring>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;
using Drivers::CANMessage;
using TestSupport::FrameCollector;
using TestSupport::PcanStandin;

namespace {

constexpr uint16_t kUsb1 = PcanStandin::usb(1);

// Adds a typed accessor over the fixture's shared collector `frames`, which receivingDriver
// installs as the message callback.
class PeakCanTrafficTest : public TestSupport::PeakCanDriverTest {
protected:
    // Waits until the collector holds more than `index` frames, then returns the frame at that
    // position. It returns nullptr if the wait fails or the frame is not a CANMessage. EXPECT_TRUE
    // is used instead of ASSERT because gtest's fatal assertions only compile in functions
    // returning void, so callers assert on the nullptr instead.
    std::shared_ptr<CANMessage> nextFrame(size_t index)
    {
        EXPECT_TRUE(frames.waitFor([&](const FrameCollector::Frames& f) { return f.size() > index; }));
        const auto all = frames.snapshot();
        return all.size() > index ? std::dynamic_pointer_cast<CANMessage>(all[index]) : nullptr;
    }
};

// Shorthand for a CANMessage with the given id, payload and FD flag. Callers set other flags such
// as isExtended, isRemote or isBRS on the result afterwards.
std::shared_ptr<CANMessage> canFrame(uint32_t id, std::vector<uint8_t> data, bool fd = false)
{
    return std::make_shared<CANMessage>(id, 0, std::move(data), fd);
}

} // namespace

// Each row injects a classic frame carrying one message type byte and checks the flags the driver
// derives from it. Read from the rows: 0x01 gives remote, 0x02 extended and 0x40 an error frame.
// 0x22 gives an extended echo, so 0x20 marks the echo. 0x18 sets two bits that classic frames
// ignore.
TEST_F(PeakCanTrafficTest, MessageTypeMapping)
{
    auto driver = receivingDriver();
    const struct {
        const char* label;
        uint8_t msgType;
        bool remote, extended, tx, error;
    } cases[] = {
        {"standard", 0x00, false, false, false, false},
        {"remote", 0x01, true, false, false, false},
        {"extended", 0x02, false, true, false, false},
        {"BRS and ESI ignored on classic frames", 0x18, false, false, false, false},
        {"echo", 0x22, false, true, true, false},
        {"error frame", 0x40, false, false, false, true},
    };
    // Position of the next data frame in the collector. It advances once per case, because the
    // status frame injected first never reaches the collector.
    size_t index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A status frame before each case is dropped.
        ASSERT_EQ(standin.inject(kUsb1, 0, 0x80, {1}), 0u);
        ASSERT_EQ(standin.inject(kUsb1, 0x123, c.msgType, {0xAA, 0xBB}), 0u);
        const auto frame = nextFrame(index++);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->id, 0x123u);
        EXPECT_EQ(frame->data, (std::vector<uint8_t>{0xAA, 0xBB}));
        EXPECT_EQ(frame->channel, 0);
        // A classic frame reports type 0; FdReception expects 2 for an FD frame.
        EXPECT_EQ(frame->type, 0);
        EXPECT_FALSE(frame->isFD);
        EXPECT_EQ(frame->isRemote, c.remote);
        EXPECT_EQ(frame->isExtended, c.extended);
        EXPECT_EQ(frame->isTx, c.tx);
        EXPECT_EQ(frame->isError, c.error);
        // isError and isErrorFrame must both follow the error row and stay false for every other
        // row.
        EXPECT_EQ(frame->isErrorFrame, c.error);
        EXPECT_FALSE(frame->isBRS);
        EXPECT_FALSE(frame->isESI);
    }
    // Gives the receive thread time to deliver anything late, such as a status frame, before the
    // total is compared with the number of cases.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(frames.snapshot().size(), std::size(cases)) << "status frames are never delivered";
    // Echoes are not counted as received.
    EXPECT_EQ(driver->getStatistics().rxCount, std::size(cases) - 1);
}

TEST_F(PeakCanTrafficTest, FdReception)
{
    // The can_fd parameter opens the channel in FD mode, which this test needs for the 32-byte
    // payload.
    auto driver = receivingDriver({{"can_fd", "1"}});
    std::vector<uint8_t> payload(32);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i);
    // The type combines the extended bit 0x02 with 0x04, 0x08 and 0x10, the bits behind the isFD,
    // isBRS and isESI checks below. The payload goes in with length code 13 and UINT64_MAX in the
    // timestamp argument.
    ASSERT_EQ(standin.inject(kUsb1, 0x18DAF110, 0x04 | 0x02 | 0x08 | 0x10, payload, UINT64_MAX, 13), 0u);
    // The BRS and ESI bits without 0x04, on an FD channel, must still give a classic frame of type
    // 0 with both flags cleared.
    ASSERT_EQ(standin.inject(kUsb1, 0x321, 0x18, {1, 2, 3}), 0u);
    const auto fd = nextFrame(0);
    ASSERT_NE(fd, nullptr);
    EXPECT_EQ(fd->data, payload) << "length code 13 is 32 bytes";
    EXPECT_TRUE(fd->isFD);
    EXPECT_EQ(fd->type, 2);
    EXPECT_TRUE(fd->isExtended);
    EXPECT_TRUE(fd->isBRS);
    EXPECT_TRUE(fd->isESI);
    const auto classic = nextFrame(1);
    ASSERT_NE(classic, nullptr);
    EXPECT_FALSE(classic->isFD);
    EXPECT_EQ(classic->type, 0);
    EXPECT_FALSE(classic->isBRS);
    EXPECT_FALSE(classic->isESI);
    EXPECT_EQ(classic->data, (std::vector<uint8_t>{1, 2, 3}));
}

// timestampMicros adds millis_overflow × 2^32 ms, millis × 1000 and micros. For example, {7, 1, 3}
// gives 4294967296000 + 7000 + 3. The second row shows micros is added unscaled: 1 ms and 999 µs
// give 1999.
TEST_F(PeakCanTrafficTest, TimeMapping)
{
    const struct {
        uint32_t millis;
        uint16_t overflow;
        uint16_t micros;
        uint64_t expected;
    } cases[] = {
        {0, 0, 0, 0},
        {1, 0, 999, 1999},
        {0xFFFFFFFFu, 0, 5, 4294967295000ULL + 5},
        {7, 1, 3, 4294967296000ULL + 7003},
    };
    for (const auto& c : cases) {
        Drivers::PcanTimestamp time;
        time.millis = c.millis;
        time.millis_overflow = c.overflow;
        time.micros = c.micros;
        EXPECT_EQ(PeakCANDriver::timestampMicros(time), c.expected);
    }

    auto driver = receivingDriver();
    // The interface's clock started days before reception did.
    const uint64_t deviceUs = 3ULL * 24 * 3600 * 1000000;
    const int64_t before = Drivers::steadyNowNs();
    ASSERT_EQ(standin.inject(kUsb1, 1, 0, {}, deviceUs), 0u);
    ASSERT_EQ(standin.inject(kUsb1, 2, 0, {}, deviceUs + 1500), 0u);
    const auto first = nextFrame(0);
    const auto second = nextFrame(1);
    ASSERT_TRUE(first && second);
    // Both sides are truncated to whole microseconds. The check therefore only asks that the first
    // frame is not stamped before the microsecond in which `before` was read.
    EXPECT_GE(first->timestamp / 1000, before / 1000);
    EXPECT_LE(first->timestamp, Drivers::steadyNowNs());
    // The two frames are 1500 µs apart on the device. Their nanosecond timestamps must therefore
    // differ by exactly 1500000.
    EXPECT_EQ(second->timestamp - first->timestamp, 1500000) << "the interface's spacing is kept";

    // A new start takes a new offset.
    ASSERT_TRUE(driver->stopReceiving());
    ASSERT_TRUE(driver->startReceiving());
    // Read after the restart. Stamped with the old offset, the third frame would land 3 ms after
    // the first one, which can be earlier than this value. A fresh offset puts it at or after it.
    const int64_t restart = Drivers::steadyNowNs();
    ASSERT_EQ(standin.inject(kUsb1, 3, 0, {}, deviceUs + 3000), 0u);
    const auto third = nextFrame(2);
    ASSERT_NE(third, nullptr);
    EXPECT_GE(third->timestamp / 1000, restart / 1000);
}

TEST_F(PeakCanTrafficTest, EchoKinds)
{
    {
        SCOPED_TRACE("the interface echoes");
        // With the default settings the interface returns the sent frame through the receive path.
        // The echo is therefore awaited asynchronously.
        auto driver = receivingDriver();
        ASSERT_TRUE(driver->sendMessage(canFrame(0x100, {1, 2})));
        const auto echo = nextFrame(0);
        ASSERT_NE(echo, nullptr);
        EXPECT_TRUE(echo->isTx);
        EXPECT_EQ(echo->id, 0x100u);
        // Waits so that any second copy would show up in the count.
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(frames.snapshot().size(), 1u);
        const auto statistics = driver->getStatistics();
        // The echo counts toward txCount only, never rxCount.
        EXPECT_EQ(statistics.txCount, 1u);
        EXPECT_EQ(statistics.rxCount, 0u);
    }
    {
        SCOPED_TRACE("the driver echoes on the sending thread");
        standin.reset(1);
        standin.refuseParameter(0x2C, 0x4000);
        // A local collector is used because this callback also records the thread it runs on.
        FrameCollector local;
        auto driver = openDriver();
        std::thread::id deliveredOn;
        driver->setMessageCallback([&](const std::shared_ptr<Drivers::BaseMessage>& frame) {
            deliveredOn = std::this_thread::get_id();
            local.callback()(frame);
        });
        ASSERT_TRUE(driver->startReceiving());
        auto sent = canFrame(0x1ABCDEF, {9});
        sent->isExtended = true;
        ASSERT_TRUE(driver->sendMessage(sent));
        // The snapshot is taken right after sendMessage with no wait. It can only hold the echo if
        // the echo was delivered synchronously.
        const auto echoes = local.snapshot();
        ASSERT_EQ(echoes.size(), 1u) << "delivered before sendMessage returns";
        EXPECT_EQ(deliveredOn, std::this_thread::get_id());
        const auto echo = std::dynamic_pointer_cast<CANMessage>(echoes[0]);
        EXPECT_TRUE(echo->isTx);
        EXPECT_TRUE(echo->isExtended);
        EXPECT_EQ(echo->channel, 0);
        EXPECT_EQ(echo->data, std::vector<uint8_t>{9});
        // The receive thread must add no second copy, and the echo the driver made itself is not
        // counted as received.
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(local.snapshot().size(), 1u);
        EXPECT_EQ(driver->getStatistics().rxCount, 0u);
    }
}

TEST_F(PeakCanTrafficTest, SentRecords)
{
    const auto remote = [] {
        auto f = canFrame(0x7FF, {});
        f->isRemote = true;
        return f;
    };
    const auto brs = [] {
        auto f = canFrame(0x10, std::vector<uint8_t>(10, 0x55), true);
        f->isBRS = true;
        f->isExtended = true;
        return f;
    };
    // Length codes follow the CAN FD table, where 9 means 12 bytes and 15 means 64, so a 10-byte
    // payload goes out as code 9. The BRS row's type 0x0E is 0x02 extended, 0x04 FD and 0x08 BRS.
    const struct {
        const char* label;
        bool fdChannel;
        std::shared_ptr<CANMessage> frame;
        bool sent;
        uint8_t msgType;
        uint8_t lengthCode;
        const char* refusal;
    } cases[] = {
        {"classic remote keeps its flag", false, remote(), true, 0x01, 0, ""},
        {"classic 8 bytes", false, canFrame(0x1, std::vector<uint8_t>(8, 1)), true, 0x00, 8, ""},
        {"classic 9 bytes refused", false, canFrame(0x1, std::vector<uint8_t>(9, 1)), false, 0, 0,
         "Classic CAN frame has 9 data bytes, the limit is 8"},
        {"FD 10 bytes padded to 12", true, brs(), true, 0x0E, 9, ""},
        {"FD 64 bytes", true, canFrame(0x2, std::vector<uint8_t>(64, 2), true), true, 0x04, 15, ""},
        {"FD 65 bytes refused", true, canFrame(0x2, std::vector<uint8_t>(65, 2), true), false, 0, 0,
         "CAN FD frame has 65 data bytes, the limit is 64"},
        {"classic frame on an FD channel", true, remote(), true, 0x01, 0, ""},
        {"classic frame on an FD channel, 9 bytes refused", true, canFrame(0x3, std::vector<uint8_t>(9, 3)), false, 0,
         0, "Classic CAN frame has 9 data bytes, the limit is 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        standin.reset(1);
        auto driver = openDriver(c.fdChannel ? Parameters{{"can_fd", "1"}} : Parameters{});
        // Drops the calls made while opening, so the checks below see only the send.
        standin.clearCalls();
        EXPECT_EQ(driver->sendMessage(c.frame), c.sent) << driver->getLastError();
        // The write function follows the channel, not the frame: a classic frame on an FD channel
        // still goes through CAN_WriteFD.
        const std::string function = c.fdChannel ? "CAN_WriteFD" : "CAN_Write";
        if (!c.sent) {
            EXPECT_EQ(driver->getLastError(), c.refusal);
            EXPECT_TRUE(standin.calls(function).empty());
            EXPECT_EQ(driver->getStatistics().txCount, 0u);
            // Refused frames never reach the library and leave txCount at 0.
            continue;
        }
        const auto record = standin.lastRecord(function);
        // An FD record is 72 bytes and a classic record 16, whatever the payload length.
        ASSERT_EQ(record.size(), c.fdChannel ? 72u : 16u);
        uint32_t id = 0;
        // The id is read in host byte order from the record's first four bytes.
        std::memcpy(&id, record.data(), 4);
        EXPECT_EQ(id, c.frame->id);
        EXPECT_EQ(record[4], c.msgType);
        EXPECT_EQ(record[5], c.lengthCode);
        // Compares as many payload bytes as fit after the six header bytes. For the 10-byte BRS
        // frame that is 10, so bytes 16 to 71 must be zero.
        const size_t copied = std::min<size_t>(c.frame->data.size(), record.size() - 6);
        EXPECT_TRUE(std::equal(c.frame->data.begin(), c.frame->data.begin() + copied, record.begin() + 6));
        // Bytes after the data are zero up to the length code's payload.
        EXPECT_TRUE(std::all_of(record.begin() + 6 + static_cast<std::ptrdiff_t>(copied), record.end(),
                                [](uint8_t b) { return b == 0; }));
    }
}

TEST_F(PeakCanTrafficTest, SendingWritesNothingToStandardOutput)
{
    auto driver = openDriver();
    // Captures standard output over three sends; the captured text must be empty.
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i)
        driver->sendMessage(canFrame(0x100, {1}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(PeakCanTrafficTest, RefusedWritesAndSelfTest)
{
    auto driver = openDriver();
    standin.force("CAN_Write", 0x1, 0, 1);
    EXPECT_FALSE(driver->sendMessage(canFrame(0x100, {1})));
    EXPECT_EQ(driver->getLastError(), "Failed to send CAN message: The transmit buffer of the CAN controller is full");
    // A LINMessage is refused before anything is written.
    EXPECT_FALSE(driver->sendMessage(std::make_shared<Drivers::LINMessage>(1, 0, std::vector<uint8_t>{1})));
    EXPECT_EQ(driver->getLastError(), "Unsupported message type");

    standin.clearCalls();
    // selfTest must write a classic frame with id 0x7FF: byte 5 holds length 4 and bytes 6 to 9
    // hold the data 1, 2, 3, 4.
    EXPECT_TRUE(driver->selfTest());
    const auto record = standin.lastRecord("CAN_Write");
    ASSERT_EQ(record.size(), 16u);
    // The id is read from its two low bytes, which assumes the record stores it little-endian.
    EXPECT_EQ(record[0] | (record[1] << 8), 0x7FF);
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 5, record.begin() + 10), (std::vector<uint8_t>{4, 1, 2, 3, 4}));

    // After a disconnect, selfTest, sendMessage and startReceiving all fail, and the last two
    // report "Device not connected".
    ASSERT_TRUE(driver->disconnect());
    EXPECT_FALSE(driver->selfTest());
    EXPECT_FALSE(driver->sendMessage(canFrame(0x100, {1})));
    EXPECT_EQ(driver->getLastError(), "Device not connected");
    EXPECT_FALSE(driver->startReceiving());
    EXPECT_EQ(driver->getLastError(), "Device not connected");
}

TEST_F(PeakCanTrafficTest, ReadStatusesBecomeErrorRecords)
{
    auto driver = openDriver();
    std::mutex mutex;
    std::vector<Drivers::HardwareError> reported;
    driver->setErrorCallback([&](const Drivers::HardwareError& error) {
        std::lock_guard<std::mutex> lock(mutex);
        reported.push_back(error);
    });
    driver->setMessageCallback(frames.callback());
    ASSERT_TRUE(driver->startReceiving());
    // Queues status 0x10 for the next read. The expected error code PEAK_16 is that status written
    // in decimal.
    standin.queueStatus(kUsb1, 0x10);
    ASSERT_EQ(standin.inject(kUsb1, 0x200, 0, {7}), 0u);
    ASSERT_NE(nextFrame(0), nullptr) << "reception goes on after a bad status";
    // The single bad read yields exactly one history record and one error callback. The last error
    // repeats the message behind a "PEAK error: " prefix.
    const auto history = driver->getErrorHistory(10);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].code, "PEAK_16");
    EXPECT_EQ(history[0].message, "Bus error: the CAN controller is bus-off");
    EXPECT_EQ(history[0].category, 2);
    EXPECT_FALSE(history[0].linDriverFlag);
    EXPECT_EQ(driver->getLastError(), "PEAK error: Bus error: the CAN controller is bus-off");
    // The error callback runs on the receive thread, so `reported` is read under the same mutex.
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(reported.size(), 1u);
}

TEST_F(PeakCanTrafficTest, ThrowingCallbackLosesOnlyItsFrame)
{
    auto driver = openDriver();
    std::atomic<int> calls{0};
    driver->setMessageCallback([&](const std::shared_ptr<Drivers::BaseMessage>& frame) {
        // Only the first call throws, so frame 1 is lost and frame 2 becomes the collector's first
        // entry.
        if (calls++ == 0)
            throw std::runtime_error("boom");
        frames.callback()(frame);
    });
    ASSERT_TRUE(driver->startReceiving());
    ASSERT_EQ(standin.inject(kUsb1, 1, 0, {}), 0u);
    ASSERT_EQ(standin.inject(kUsb1, 2, 0, {}), 0u);
    const auto frame = nextFrame(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->id, 2u);
    // The last error carries the exception's what() text behind a fixed prefix.
    EXPECT_EQ(driver->getLastError(), "Error in message callback: boom");
    EXPECT_TRUE(driver->isReceiving());
}

// Anything a subscriber throws, not only a standard exception: reception goes on.
TEST_F(PeakCanTrafficTest, SubscriberThatThrowsAnythingLosesOnlyItsFrames)
{
    auto driver = openDriver();
    // The first 20 calls fail with something that is not a std::exception, which the driver
    // reports as "unknown exception". Frame 21 is the first one collected.
    driver->setMessageCallback(frames.callbackFailingFirst(20));
    ASSERT_TRUE(driver->startReceiving());
    for (uint32_t id = 1; id <= 21; ++id)
        ASSERT_EQ(standin.inject(kUsb1, id, 0, {}), 0u);
    const auto frame = nextFrame(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->id, 21u);
    EXPECT_EQ(driver->getLastError(), "Error in message callback: unknown exception");
    EXPECT_TRUE(driver->isReceiving());
}

TEST_F(PeakCanTrafficTest, ReceiveThreadThatEndedByItselfIsJoined)
{
    // A subscriber that stops reception from the receive thread ends the thread by itself;
    // starting again and destroying the driver must still join it.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto driver = openDriver();
        // A raw pointer lets the callback call stopReceiving on the driver from the receive
        // thread.
        PeakCANDriver* raw = driver.get();
        std::atomic<int> seen{0};
        driver->setMessageCallback([&](const std::shared_ptr<Drivers::BaseMessage>&) {
            ++seen;
            raw->stopReceiving();
        });
        ASSERT_TRUE(driver->startReceiving());
        ASSERT_EQ(standin.inject(kUsb1, 1, 0, {}), 0u);
        // Polls for up to about one second for the receive thread to finish by itself.
        for (int i = 0; i < 1000 && driver->isReceiving(); ++i)
            std::this_thread::sleep_for(1ms);
        EXPECT_FALSE(driver->isReceiving());
        // Exactly one frame was seen, so the thread stopped after its first delivery.
        EXPECT_EQ(seen.load(), 1);
        if (round == 0) {
            ASSERT_TRUE(driver->startReceiving()) << "the ended thread is joined before a new one starts";
            ASSERT_TRUE(driver->stopReceiving());
        }
        // Destroys the driver while its ended thread may still be unjoined.
        driver.reset();
    }
}

TEST_F(PeakCanTrafficTest, FailedNotificationDuringReconfigurationKeepsReceiving)
{
    size_t received = 0;
    // Injects a frame and waits for the next collector slot. An ASSERT inside this void lambda
    // ends only the lambda on failure, not the test.
    const auto receives = [&](uint32_t id) {
        ASSERT_EQ(standin.inject(kUsb1, id, 0, {1}), 0u);
        const auto frame = nextFrame(received++);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->id, id);
    };
    {
        SCOPED_TRACE("refused from the start: reception polls, also after a reconfiguration");
        // With parameter 0x03 refused before start, no receive event is registered: receiveEvent
        // returns -1 and reception must poll.
        standin.refuseParameter(0x03, 0x4000);
        auto driver = receivingDriver();
        EXPECT_EQ(standin.receiveEvent(kUsb1), -1);
        receives(0x41);
        // Applying the same configuration again restarts reception, which must keep working while
        // still polling.
        ASSERT_TRUE(driver->setConfiguration(configuration()));
        EXPECT_TRUE(driver->isReceiving()) << "reception restarted";
        receives(0x42);
        // With the refusal value set to 0, the restart triggered by setProtocol gets an event
        // registered.
        standin.refuseParameter(0x03, 0);
        ASSERT_TRUE(driver->setProtocol(1));
        EXPECT_GE(standin.receiveEvent(kUsb1), 0) << "registered once the library takes it";
        receives(0x43);
    }
    {
        SCOPED_TRACE("refused again after it was taken: the library keeps the one it has");
        standin.reset(1);
        auto driver = receivingDriver();
        // The event registered at start; it must survive a reconfiguration during which the
        // parameter is refused.
        const int32_t event = standin.receiveEvent(kUsb1);
        ASSERT_GE(event, 0);
        standin.refuseParameter(0x03, 0x4000);
        ASSERT_TRUE(driver->setConfiguration(configuration()));
        EXPECT_TRUE(driver->isReceiving());
        EXPECT_EQ(standin.receiveEvent(kUsb1), event);
        receives(0x44);
    }
}

TEST_F(PeakCanTrafficTest, TwoInterfacesOnOneBus)
{
    standin.reset(2);
    FrameCollector second;
    auto a = openDriver({{"device_id", "PCAN_USB_1"}});
    auto b = openDriver({{"device_id", "PCAN_USB_2"}});
    a->setMessageCallback(frames.callback());
    // `second` collects what b receives, while the fixture's `frames` collects a's traffic.
    b->setMessageCallback(second.callback());
    ASSERT_TRUE(a->startReceiving());
    ASSERT_TRUE(b->startReceiving());
    ASSERT_TRUE(a->sendMessage(canFrame(0x555, {5, 5})));
    ASSERT_TRUE(second.waitFor([](const FrameCollector::Frames& f) { return !f.empty(); }));
    const auto received = second.snapshot().front();
    EXPECT_EQ(received->id, 0x555u);
    // The other interface sees the frame as received, not as an echo.
    EXPECT_FALSE(received->isTx);
    const auto echo = nextFrame(0);
    ASSERT_NE(echo, nullptr);
    EXPECT_TRUE(echo->isTx);
    // b counts the frame in rxCount, unlike a, which only sees its echo.
    EXPECT_EQ(b->getStatistics().rxCount, 1u);
}
