// The PEAK LIN driver against the PLIN-API stand-in: clients, roles and baud rates, received
// frames with their error flags, and what sending asks of the library as master and as slave.

#include "drivers/peak_lin/PeakLINDriver.h"
#include "support/FrameCollector.h"
#include "support/LogCapture.h"
#include "support/PlinStandin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <thread>

using namespace std::chrono_literals;
using Drivers::LINMessage;
using TestSupport::FrameCollector;
using TestSupport::PlinStandin;

namespace {

using Parameters = std::map<std::string, std::string>;

class PeakLinDriverTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test and sends log output to a temporary folder.
    static void SetUpTestSuite() { TestSupport::startLogInTemporaryFolder(); }

    // The bitrate defaults to 19200. The parameters map carries lin_channels and device_id to the
    // driver. Protocol 5 is the one protocol the devices report in ClientsAndDevices.
    static Drivers::DeviceConfiguration configuration(const Parameters& parameters = {}, int32_t bitrate = 19200)
    {
        Drivers::DeviceConfiguration config;
        config.deviceName = "PEAK PLIN-USB";
        config.connectionType = "USB";
        config.deviceType = 0;
        config.bitrate = bitrate;
        config.protocol = 5;
        config.parameters = parameters;
        return config;
    }

    static std::unique_ptr<PeakLINDriver> makeDriver(const std::string& id = "peak_lin_test")
    {
        return std::make_unique<PeakLINDriver>(id, PlinStandin::path());
    }

    // A connected driver receiving into `frames`.
    std::unique_ptr<PeakLINDriver> receivingDriver(const Parameters& parameters = {}, int32_t bitrate = 19200)
    {
        auto driver = makeDriver();
        // EXPECT instead of ASSERT because fatal assertions only compile in functions returning
        // void.
        EXPECT_TRUE(driver->initialize(configuration(parameters, bitrate))) << driver->getLastError();
        EXPECT_TRUE(driver->connect()) << driver->getLastError();
        driver->setMessageCallback(frames.callback());
        EXPECT_TRUE(driver->startReceiving()) << driver->getLastError();
        return driver;
    }

    std::shared_ptr<LINMessage> nextFrame(size_t index)
    {
        // Returns nullptr if the wait fails or the frame is not a LINMessage.
        EXPECT_TRUE(frames.waitFor([&](const FrameCollector::Frames& f) { return f.size() > index; }));
        const auto all = frames.snapshot();
        return all.size() > index ? std::dynamic_pointer_cast<LINMessage>(all[index]) : nullptr;
    }

    // isPublisher defaults to true. With false and no data, MasterSends shows the master sends
    // only a header and waits for a slave's answer.
    static std::shared_ptr<LINMessage> linFrame(uint32_t id, std::vector<uint8_t> data, bool publisher = true)
    {
        auto frame = std::make_shared<LINMessage>(id, 0, std::move(data));
        frame->isPublisher = publisher;
        return frame;
    }

    // The fields of a record the library was handed.
    template <typename Record>
    static Record record(const std::vector<uint8_t>& bytes)
    {
        Record value;
        // A size mismatch is reported, and the copy is clipped to the smaller size so a short
        // record cannot overrun `value`.
        EXPECT_EQ(bytes.size(), sizeof(Record));
        std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof(Record)));
        return value;
    }

    PlinStandin standin;
    FrameCollector frames;
};

} // namespace

// The expected mode is 1 only for the slave row and 2 otherwise. A baud in lin_channels wins when
// it parses and is in range; otherwise the bitrate is used. A bitrate out of LIN range, such as
// 500000, falls back to 19200.
TEST_F(PeakLinDriverTest, RolesAndBaudRates)
{
    const struct {
        const char* label;
        const char* linChannels;
        int32_t bitrate;
        uint8_t mode;
        uint16_t baud;
    } cases[] = {
        {"defaults", "", 19200, 2, 19200},
        {"slave showing unanswered headers", "0:s:19200:n", 19200, 1, 19200},
        {"master at 10417", "0:m:10417", 19200, 2, 10417},
        {"a CAN rate in bitrate is ignored", "", 500000, 2, 19200},
        {"bitrate within range", "", 9600, 2, 9600},
        {"baud below range keeps bitrate's", "0:m:500", 2400, 2, 2400},
        {"unreadable baud, still connects", "0:m:abc", 19200, 2, 19200},
        {"first entry only", "0:m:19200,1:s:9600", 19200, 2, 19200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        standin.reset(1);
        auto driver = makeDriver();
        ASSERT_TRUE(driver->initialize(configuration({{"lin_channels", c.linChannels}}, c.bitrate)));
        ASSERT_TRUE(driver->connect()) << driver->getLastError();
        EXPECT_EQ(standin.hardwareMode(1), (std::pair<uint8_t, uint16_t>{c.mode, c.baud}));
        // Exactly one filter call is made, with the largest 64-bit value as its last argument.
        EXPECT_EQ(standin.calls("LIN_SetClientFilter"), std::vector<std::string>{"LIN_SetClientFilter(1, 1, 18446744073709551615)"});
        // 64 entries, one per six-bit LIN identifier from 0 to 0x3F. Identifier 0x3F is checked as
        // a sample.
        EXPECT_EQ(standin.calls("LIN_SetFrameEntry").size(), 64u);
        const auto entry = standin.frameEntry(1, 0x3F);
        EXPECT_EQ(entry.Direction, 3);
        EXPECT_EQ(entry.ChecksumType, 3);
        EXPECT_EQ(entry.Length, 8);
    }
}

TEST_F(PeakLinDriverTest, ClientsAndDevices)
{
    standin.reset(2);
    {
        auto driver = makeDriver();
        // connect before initialize fails without touching the library.
        EXPECT_FALSE(driver->connect());
        EXPECT_EQ(driver->getLastError(), "Driver not initialized");
        ASSERT_TRUE(driver->initialize(configuration()));
        // A second initialize must reuse the registered client.
        ASSERT_TRUE(driver->initialize(configuration()));
        EXPECT_EQ(standin.clientCount(), 1u) << "a second initialize keeps the one client";
        EXPECT_EQ(standin.calls("LIN_RegisterClient"),
                  std::vector<std::string>{"LIN_RegisterClient(\"TarvoStudio\", 0, out)"});
        const auto devices = driver->getAvailableDevices();
        // reset(2) gives two devices. The second is listed as PLIN-USB-2 and ch1, with spareByte
        // 1.
        ASSERT_EQ(devices.size(), 2u);
        EXPECT_EQ(devices[1].deviceId, "PLIN-USB-2");
        EXPECT_EQ(devices[1].deviceName, "PEAK PLIN-USB ch1");
        EXPECT_EQ(devices[1].spareByte, 1);
        EXPECT_EQ(devices[1].supportedProtocols, std::vector<uint8_t>{5});
        ASSERT_TRUE(driver->connect());
        ASSERT_TRUE(driver->disconnect());
        EXPECT_EQ(standin.clientCount(), 1u) << "the client stays registered after a disconnect";
    }
    // The client is released when the driver is destroyed at the end of the block.
    EXPECT_EQ(standin.clientCount(), 0u) << "and goes with the driver";

    const struct {
        const char* deviceId;
        bool connects;
        const char* connectCall;
        const char* error;
    } cases[] = {
        {nullptr, true, "LIN_ConnectClient(1, 1)", ""},
        {"PLIN-USB-2", true, "LIN_ConnectClient(1, 2)", ""},
        {"PLIN-USB-7", false, nullptr, "PEAK LIN device not found: PLIN-USB-7"},
    };
    // Without device_id the connect call ends in 1, and with PLIN-USB-2 it ends in 2. An unlisted
    // id fails before LIN_ConnectClient and leaves the status at HD_ERROR.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deviceId ? c.deviceId : "no device_id");
        standin.reset(2);
        Parameters parameters;
        if (c.deviceId)
            parameters["device_id"] = c.deviceId;
        auto driver = makeDriver();
        ASSERT_TRUE(driver->initialize(configuration(parameters)));
        EXPECT_EQ(driver->connect(), c.connects);
        if (c.connects) {
            EXPECT_EQ(standin.calls("LIN_ConnectClient"), std::vector<std::string>{c.connectCall});
        } else {
            EXPECT_TRUE(standin.calls("LIN_ConnectClient").empty());
            EXPECT_EQ(driver->getLastError(), c.error);
            EXPECT_EQ(driver->getStatus(), Drivers::HD_ERROR);
        }
    }

    // No hardware at all gives a distinct error from an unknown device_id.
    standin.reset(0);
    auto none = makeDriver();
    ASSERT_TRUE(none->initialize(configuration()));
    EXPECT_FALSE(none->connect());
    EXPECT_EQ(none->getLastError(), "No PEAK LIN hardware found (please check USB and PEAK driver install)");
}

TEST_F(PeakLinDriverTest, ProtectedIdentifiers)
{
    auto driver = receivingDriver();
    const struct {
        uint8_t received;
        uint32_t id;
    } cases[] = {{0x80, 0x00}, {0xC1, 0x01}, {0x3C, 0x3C}, {0x7D, 0x3D}, {0x01, 0x01}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        PlinStandin::Received message;
        message.frameId = cases[i].received;
        message.data = {1};
        ASSERT_EQ(standin.inject(1, message), 0u);
        const auto frame = nextFrame(i);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->id, cases[i].id);
    }
}

TEST_F(PeakLinDriverTest, ErrorFlagsAndNoResponse)
{
    struct Case {
        const char* label;
        const char* linChannels;
        uint32_t errorFlags;
        bool delivered;
        bool noResponse;
        bool checksumValid;
    };
    // Flags 0x08 and 0x10 both count as no response, and 0x20 as a checksum error. In slave mode
    // an unanswered header is only delivered with the n option.
    const Case cases[] = {
        {"master, no response", "0:m:19200", 0x08, true, true, true},
        {"master, time-out", "0:m:19200", 0x10, true, true, true},
        {"slave hides unanswered headers", "0:s:19200", 0x08, false, true, true},
        {"slave with :n shows them", "0:s:19200:n", 0x08, true, true, true},
        {"checksum error", "0:s:19200", 0x20, true, false, false},
        {"clean frame", "0:s:19200", 0x00, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        standin.reset(1);
        // Empties the collector, so every case reads its frames from index 0.
        frames.frames.clear();
        TestSupport::LogCapture log;
        auto driver = receivingDriver({{"lin_channels", c.linChannels}});
        PlinStandin::Received message;
        message.frameId = 0x85; // protected identifier of 0x05
        message.data = {0xAA, 0xBB};
        message.errorFlags = c.errorFlags;
        ASSERT_EQ(standin.inject(1, message), 0u);
        // A frame after it shows that the first was handled.
        PlinStandin::Received marker;
        // Protected identifier 0x80 yields id 0, which tells the marker apart from the 0x05 frame.
        marker.frameId = 0x80;
        marker.data = {1};
        ASSERT_EQ(standin.inject(1, marker), 0u);
        const auto first = nextFrame(0);
        ASSERT_NE(first, nullptr);
        if (!c.delivered) {
            EXPECT_EQ(first->id, 0u) << "only the marker arrives";
            // rxCount 2: the hidden frame is counted even though it is not delivered.
            EXPECT_EQ(driver->getStatistics().rxCount, 2u) << "the hidden frame is still counted";
            continue;
        }
        EXPECT_EQ(first->id, 5u);
        EXPECT_EQ(first->noResponse, c.noResponse);
        EXPECT_EQ(first->checksumValid, c.checksumValid);
        EXPECT_EQ(first->isError, c.noResponse || !c.checksumValid);
        // A frame without a response is delivered with no data, even though bytes were injected.
        EXPECT_EQ(first->data, (c.noResponse ? std::vector<uint8_t>{} : std::vector<uint8_t>{0xAA, 0xBB}));
        EXPECT_EQ(first->baudRate, 19200u);
        if (c.errorFlags == 0x20) {
            // The warning follows the delivery; the marker comes after both.
            ASSERT_NE(nextFrame(1), nullptr);
            EXPECT_TRUE(log.contains(TestSupport::LogCapture::Level::Warning, "LIN frame ErrorFlags=0x20 on FrameId=0x5"));
        }
    }
}

TEST_F(PeakLinDriverTest, TimeMapping)
{
    auto driver = receivingDriver();
    // Five days in microseconds is 432000000000. The frames are 2500 µs apart on the device, so
    // their nanosecond timestamps must differ by 2500000.
    const uint64_t deviceUs = 5ULL * 24 * 3600 * 1000000;
    const int64_t before = Drivers::steadyNowNs();
    PlinStandin::Received message;
    message.frameId = 0x80;
    message.data = {1};
    message.timestampUs = deviceUs;
    ASSERT_EQ(standin.inject(1, message), 0u);
    message.timestampUs = deviceUs + 2500;
    ASSERT_EQ(standin.inject(1, message), 0u);
    const auto first = nextFrame(0);
    const auto second = nextFrame(1);
    ASSERT_TRUE(first && second);
    EXPECT_GE(first->timestamp / 1000, before / 1000);
    EXPECT_LE(first->timestamp, Drivers::steadyNowNs());
    EXPECT_EQ(second->timestamp - first->timestamp, 2500000);
}

TEST_F(PeakLinDriverTest, MasterSends)
{
    standin.setResponder(0x21, {0x11, 0x22, 0x33});
    auto driver = receivingDriver();
    {
        SCOPED_TRACE("published frame comes back as sent");
        ASSERT_TRUE(driver->sendMessage(linFrame(0x10, {1, 2})));
        const auto message = record<Drivers::PlinMsg>(standin.lastRecord("LIN_Write"));
        // LIN parity: P0 = ID0^ID1^ID2^ID4 = 1 and P1 = !(ID1^ID3^ID4^ID5) = 0 for 0x10, so the
        // protected identifier is 0x10 | 0x40 = 0x50.
        EXPECT_EQ(message.FrameId, 0x50) << "protected identifier of 0x10";
        EXPECT_EQ(message.Direction, 1);
        EXPECT_EQ(message.ChecksumType, 2);
        const auto sent = nextFrame(0);
        ASSERT_NE(sent, nullptr);
        EXPECT_TRUE(sent->isTx);
        EXPECT_TRUE(sent->checksumValid);
        EXPECT_TRUE(sent->enhancedChecksum);
        EXPECT_EQ(sent->data, (std::vector<uint8_t>{1, 2}));
    }
    {
        SCOPED_TRACE("header only: the slave's answer arrives, its length found by the hardware");
        // No data and isPublisher false: the driver sets a subscriber entry with length 8, so the
        // hardware finds the answer's real length, then writes the header.
        ASSERT_TRUE(driver->sendMessage(linFrame(0x21, {}, false)));
        const auto entry = record<Drivers::PlinFrameEntry>(standin.lastRecord("LIN_SetFrameEntry"));
        EXPECT_EQ(entry.FrameId, 0x21);
        EXPECT_EQ(entry.Direction, 3);
        EXPECT_EQ(entry.Length, 8);
        const auto message = record<Drivers::PlinMsg>(standin.lastRecord("LIN_Write"));
        EXPECT_EQ(message.Direction, 3);
        const auto answer = nextFrame(1);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->id, 0x21u);
        EXPECT_FALSE(answer->isTx);
        EXPECT_EQ(answer->data, (std::vector<uint8_t>{0x11, 0x22, 0x33}));
        EXPECT_TRUE(answer->checksumValid);
    }
    {
        SCOPED_TRACE("diagnostic identifier 0x3C always uses the classic checksum");
        auto request = linFrame(0x3C, {0x7F, 0x06, 0xB2, 0, 0xFF, 0x7F, 0xFF, 0xFF});
        request->enhancedChecksum = true;
        ASSERT_TRUE(driver->sendMessage(request));
        const auto message = record<Drivers::PlinMsg>(standin.lastRecord("LIN_Write"));
        EXPECT_EQ(message.ChecksumType, 1);
        // Classic checksum: add with carry wrap, then invert. For this data the sum ends at 0xB7,
        // so the expected checksum is 0x48.
        unsigned sum = 0;
        for (uint8_t b : request->data) {
            sum += b;
            if (sum > 0xFF)
                sum -= 0xFF;
        }
        EXPECT_EQ(message.Checksum, static_cast<uint8_t>(~sum)) << "over the data only";
        const auto sent = nextFrame(2);
        ASSERT_NE(sent, nullptr);
        EXPECT_FALSE(sent->enhancedChecksum);
        EXPECT_TRUE(sent->checksumValid);
    }
    {
        SCOPED_TRACE("nine bytes are refused");
        standin.clearCalls();
        // Refused before LIN_Write, so no write call is recorded.
        EXPECT_FALSE(driver->sendMessage(linFrame(0x10, std::vector<uint8_t>(9, 1))));
        EXPECT_EQ(driver->getLastError(), "LIN data length > 8 bytes");
        EXPECT_TRUE(standin.calls("LIN_Write").empty());
    }
    {
        SCOPED_TRACE("a header nobody answers");
        // With no responder for 0x22, the header comes back as a frame marked noResponse and
        // isError.
        ASSERT_TRUE(driver->sendMessage(linFrame(0x22, {}, false)));
        const auto unanswered = nextFrame(3);
        ASSERT_NE(unanswered, nullptr);
        EXPECT_EQ(unanswered->id, 0x22u);
        EXPECT_TRUE(unanswered->noResponse);
        EXPECT_TRUE(unanswered->isError);
    }
    // Four successful sends: two published frames and two headers. The refused nine-byte frame is
    // not counted.
    EXPECT_EQ(driver->getStatistics().txCount, 4u);
}

TEST_F(PeakLinDriverTest, SlaveStoresItsResponses)
{
    auto driver = receivingDriver({{"lin_channels", "0:s:19200"}});
    standin.clearCalls();
    ASSERT_TRUE(driver->sendMessage(linFrame(0x30, {5, 6, 7})));
    EXPECT_TRUE(standin.calls("LIN_Write").empty()) << "nothing goes on the bus until the master asks";
    // A slave's send is stored in the frame entry for identifier 0x30 as direction 1, flags 1,
    // length 3 and the data as initial bytes. It waits there for the master's header.
    const auto entry = standin.frameEntry(1, 0x30);
    EXPECT_EQ(entry.Direction, 1);
    EXPECT_EQ(entry.Flags, 1);
    EXPECT_EQ(entry.Length, 3);
    EXPECT_EQ(entry.ChecksumType, 2);
    EXPECT_EQ(std::vector<uint8_t>(entry.InitialData, entry.InitialData + 3), (std::vector<uint8_t>{5, 6, 7}));

    ASSERT_EQ(standin.header(0x30), 0u);
    const auto answered = nextFrame(0);
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(answered->id, 0x30u);
    EXPECT_TRUE(answered->isTx) << "this node published the response";
    EXPECT_EQ(answered->data, (std::vector<uint8_t>{5, 6, 7}));

    // A frame without data makes the identifier a subscriber again.
    ASSERT_TRUE(driver->sendMessage(linFrame(0x30, {})));
    EXPECT_EQ(standin.frameEntry(1, 0x30).Direction, 3);
    EXPECT_EQ(standin.frameEntry(1, 0x30).Flags, 0);
}

TEST_F(PeakLinDriverTest, Refusals)
{
    auto driver = makeDriver();
    EXPECT_FALSE(driver->sendMessage(linFrame(1, {1})));
    EXPECT_EQ(driver->getLastError(), "Device not connected");
    EXPECT_FALSE(driver->startReceiving());
    EXPECT_EQ(driver->getLastError(), "Device not connected");
    // selfTest fails before initialize and passes after it, even without a connection.
    EXPECT_FALSE(driver->selfTest());
    ASSERT_TRUE(driver->initialize(configuration()));
    EXPECT_TRUE(driver->selfTest());
    ASSERT_TRUE(driver->connect());
    EXPECT_FALSE(driver->sendMessage(nullptr));
    EXPECT_EQ(driver->getLastError(), "Null message");
    EXPECT_FALSE(driver->sendMessage(std::make_shared<Drivers::CANMessage>(1, 0, std::vector<uint8_t>{1}, false)));
    EXPECT_EQ(driver->getLastError(), "Unsupported message type (expected LINMessage)");

    // A forced LIN_Write status of 6 is turned into text through LIN_GetErrorText.
    standin.force("LIN_Write", 6, 0, 1);
    EXPECT_FALSE(driver->sendMessage(linFrame(1, {1})));
    EXPECT_EQ(driver->getLastError(), "LIN_Write failed: Unknown client handle (0x6)");
    // With LIN_GetErrorText failing as well, the message falls back to the raw status in hex: 1001
    // is 0x3e9.
    standin.force("LIN_GetErrorText", 8);
    standin.force("LIN_Write", 1001, 0, 1);
    EXPECT_FALSE(driver->sendMessage(linFrame(1, {1})));
    EXPECT_EQ(driver->getLastError(), "LIN_Write failed: PLIN-API error 0x3e9");
    // Write failures are only reported through the last error; none enters the error history.
    EXPECT_TRUE(driver->getErrorHistory(100).empty());

    EXPECT_EQ(driver->getVersion(), "PLIN-API 2.10.1.55");
    // baudRate is not readable or writable as a parameter: the default comes back and the set is
    // refused.
    EXPECT_EQ(driver->getParameter("baudRate", "d"), "d");
    EXPECT_FALSE(driver->setParameter("baudRate", "9600"));
    EXPECT_TRUE(driver->setProtocol(5));
    EXPECT_FALSE(driver->setProtocol(0));
    EXPECT_EQ(driver->getProtocol(), 5);
    // 10417 is accepted as a LIN bitrate; the CAN rate 500000 is not.
    EXPECT_TRUE(driver->validateConfiguration(configuration({}, 10417)));
    EXPECT_FALSE(driver->validateConfiguration(configuration({}, 500000)));

    // With no library at the given path, initialize fails at the first library call and the driver
    // reports the library as unavailable.
    PeakLINDriver missing("peak_lin_missing", "/nonexistent/libplinapi.so");
    EXPECT_FALSE(missing.initialize(configuration()));
    EXPECT_NE(missing.getLastError().find("LIN_RegisterClient failed: PLIN-API library unavailable"), std::string::npos)
        << missing.getLastError();
    EXPECT_EQ(missing.getStatus(), Drivers::HD_ERROR);
    EXPECT_EQ(missing.getVersion(), "PLIN-API (unavailable)");
}

TEST_F(PeakLinDriverTest, ReceiveThreadThatEndedByItselfIsJoined)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto driver = makeDriver();
        ASSERT_TRUE(driver->initialize(configuration()));
        ASSERT_TRUE(driver->connect());
        // A raw pointer lets the callback stop reception from the receive thread itself.
        PeakLINDriver* raw = driver.get();
        std::atomic<int> seen{0};
        driver->setMessageCallback([&](const std::shared_ptr<Drivers::BaseMessage>&) {
            ++seen;
            raw->stopReceiving();
        });
        ASSERT_TRUE(driver->startReceiving());
        PlinStandin::Received message;
        message.frameId = 0x80;
        ASSERT_EQ(standin.inject(1, message), 0u);
        // Polls for up to about one second for the thread to end by itself.
        for (int i = 0; i < 1000 && driver->isReceiving(); ++i)
            std::this_thread::sleep_for(1ms);
        EXPECT_FALSE(driver->isReceiving());
        EXPECT_EQ(seen.load(), 1);
        if (round == 0) {
            // Restarting must join the ended thread first, and round 1 then checks that
            // destruction does the same.
            ASSERT_TRUE(driver->startReceiving());
            ASSERT_TRUE(driver->stopReceiving());
        }
        driver.reset();
    }
}

// A subscriber that throws anything, not only a standard exception, loses its frames and nothing
// more: reception goes on, and one error line a second at most tells of it.
TEST_F(PeakLinDriverTest, SubscriberThatThrowsAnythingLosesOnlyItsFrames)
{
    TestSupport::LogCapture log;
    auto driver = receivingDriver({{"lin_channels", "0:s:19200"}});
    // Replaces the collector callback that receivingDriver installed with one that fails on the
    // first 20 frames.
    driver->setMessageCallback(frames.callbackFailingFirst(20));
    // 21 frames, each carrying its index as its only data byte.
    for (uint8_t i = 0; i <= 20; ++i) {
        PlinStandin::Received message;
        message.frameId = 0x80;
        message.data = {i};
        ASSERT_EQ(standin.inject(1, message), 0u);
    }
    const auto frame = nextFrame(0);
    ASSERT_NE(frame, nullptr);
    // The frame with data 20 is the first one collected, so exactly the 20 failed frames were
    // lost.
    EXPECT_EQ(frame->data, std::vector<uint8_t>{20});
    EXPECT_TRUE(driver->isReceiving());
    EXPECT_EQ(log.texts(TestSupport::LogCapture::Level::Error),
              std::vector<std::string>{"messageCallback throw: unknown exception"});
}
