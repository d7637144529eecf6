/*
 * Checks CanSimulationDriver: its six-row demo frame table and payload generators, its fixed
 * identity and configuration answers, the order initialize, connect, startReceiving with the
 * refusals when steps are skipped, the echo of sent frames, the timing of demo traffic, and its
 * log lines. FrameCollector gathers received frames with their arrival times, and LogCapture
 * records log lines. Statistics are read after each phase to show which paths count tx, rx and
 * bytes.
 */
#include "drivers/can_simulation/CanSimulationDriver.h"
#include "drivers/interface/CANMessage.h"
#include "drivers/interface/LINMessage.h"
#include "support/FrameCollector.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Drivers;
using TestSupport::FrameCollector;
using LogLevel = Infrastructure::Logging::LogLevel;

namespace {

// The baudRate parameter is stored (it is read back after initialize) but changes no traffic.
DeviceConfiguration plainConfiguration()
{
    DeviceConfiguration c;
    c.deviceName = "Simulation CAN";
    c.parameters["baudRate"] = "250000"; // ignored by the simulation
    return c;
}

// Uses EXPECT rather than ASSERT because a gtest ASSERT cannot be used in a function returning a
// value; a failure is reported and the driver is still returned.
std::unique_ptr<CanSimulationDriver> connectedDriver()
{
    auto driver = std::make_unique<CanSimulationDriver>("sim0");
    EXPECT_TRUE(driver->initialize(plainConfiguration()));
    EXPECT_TRUE(driver->connect());
    return driver;
}

} // namespace

TEST(CanSimulationDemoFrames, PayloadsOverPasses)
{
    const auto rows = defaultCanDemoFrames();
    // Six rows in a fixed order, each with an id, length, period in ms and a generator from pass
    // number to payload.
    ASSERT_EQ(rows.size(), 6u);

    struct Row {
        uint32_t id;
        uint8_t length;
        uint32_t periodMs;
    };
    const Row expectedRows[] = {{0x100, 2, 200}, {0x200, 2, 200}, {0x300, 1, 200},
                                {0x400, 1, 500}, {0x7E8, 8, 1000}, {0x500, 2, 1000}};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].id, expectedRows[i].id);
        EXPECT_EQ(rows[i].length, expectedRows[i].length);
        EXPECT_EQ(rows[i].periodMs, expectedRows[i].periodMs);
        EXPECT_FALSE(rows[i].extended);
        ASSERT_TRUE(rows[i].generator);
    }

    struct Case {
        size_t row;
        uint64_t pass;
        std::vector<uint8_t> bytes;
    };
    // Each generator repeats: row 0 gives the same bytes at passes 0 and 400, row 1 at 0 and 200,
    // row 2 at 50 and 250.
    const Case cases[] = {
        // 0x100: 800..2999 over 400 passes; the top is 2999 because of the short pi.
        {0, 0, {0x6C, 0x07}},
        {0, 100, {0xB7, 0x0B}},
        {0, 300, {0x20, 0x03}},
        {0, 400, {0x6C, 0x07}},
        // 0x200: 0..11999 over 200 passes.
        {1, 0, {0x70, 0x17}},
        {1, 50, {0xDF, 0x2E}},
        {1, 150, {0x00, 0x00}},
        {1, 200, {0x70, 0x17}},
        // 0x300: 0..99 over 200 passes.
        {2, 0, {50}},
        {2, 50, {99}},
        {2, 150, {0}},
        {2, 250, {99}},
        // 0x400: toggles every 25 passes.
        {3, 0, {0}},
        {3, 24, {0}},
        {3, 25, {1}},
        {3, 49, {1}},
        {3, 50, {0}},
        {3, 74, {0}},
        {3, 75, {1}},
        // 0x7E8: OBD-II engine speed response, value big-endian in bytes 3 and 4.
        {4, 0, {0x04, 0x41, 0x0C, 0x1F, 0xFF, 0x00, 0x00, 0x00}},
        {4, 50, {0x04, 0x41, 0x0C, 0x1F, 0xFF, 0x00, 0x00, 0x00}},
        // 0x500: pass / 4 as a 16-bit counter that wraps.
        {5, 0, {0x00, 0x00}},
        {5, 3, {0x00, 0x00}},
        {5, 4, {0x01, 0x00}},
        {5, 1024, {0x00, 0x01}},
        {5, 262143, {0xFF, 0xFF}},
        {5, 262144, {0x00, 0x00}},
    };
    for (const auto& c : cases) {
        // The row is printed 1-based in the failure trace.
        SCOPED_TRACE("row " + std::to_string(c.row + 1) + " pass " + std::to_string(c.pass));
        EXPECT_EQ(rows[c.row].generator(c.pass), c.bytes);
    }

    // The engine-speed row stays inside 16..16366 over its whole period.
    for (uint64_t pass = 0; pass < 50; ++pass) {
        const auto bytes = rows[4].generator(pass);
        const int v = bytes[3] << 8 | bytes[4];
        EXPECT_GE(v, 16);
        EXPECT_LE(v, 16366);
    }
}

// Name, version, capabilities, device type 5 and protocols 0, 1 and 2 are fixed values.
TEST(CanSimulationDriver, IdentityAndConfiguration)
{
    CanSimulationDriver driver("sim0");
    EXPECT_EQ(driver.getName(), "CAN Simulation Driver");
    EXPECT_EQ(driver.getVersion(), "Simulation 1.0");
    EXPECT_EQ(driver.getCapabilities(), "CAN Simulation: virtual device, no hardware required, demo schedule based");
    EXPECT_EQ(driver.getDeviceType(), 5);
    EXPECT_FALSE(driver.isLinDriver());
    EXPECT_EQ(driver.getSupportedProtocols(), (std::vector<uint8_t>{0, 1, 2}));

    const auto initial = driver.getConfiguration();
    EXPECT_EQ(initial.deviceName, "Simulation CAN");
    EXPECT_EQ(initial.connectionType, "CAN-SIM");
    EXPECT_EQ(initial.deviceType, 5);
    EXPECT_EQ(initial.bitrate, 500000);
    EXPECT_EQ(driver.getProtocol(), 0);

    // Six defaults that differ only in bit rate, in rising order.
    const auto defaults = driver.getDefaultConfigurations();
    const std::vector<int32_t> bitrates = {100000, 125000, 250000, 500000, 800000, 1000000};
    ASSERT_EQ(defaults.size(), bitrates.size());
    for (size_t i = 0; i < defaults.size(); ++i) {
        EXPECT_EQ(defaults[i].bitrate, bitrates[i]);
        EXPECT_EQ(defaults[i].deviceName, "Simulation CAN");
        EXPECT_EQ(defaults[i].connectionType, "CAN-SIM");
        EXPECT_EQ(defaults[i].deviceType, 5);
        EXPECT_TRUE(defaults[i].enabledFlag);
        EXPECT_EQ(defaults[i].protocol, 0);
        EXPECT_TRUE(defaults[i].parameters.empty());
    }

    struct ProtocolCase {
        uint8_t protocol;
        bool supported;
    };
    // For each protocol, supportsProtocol, setProtocol and validateConfiguration give the same
    // answer, while an empty device name fails validation for every protocol.
    for (const auto& c : {ProtocolCase{0, true}, ProtocolCase{1, true}, ProtocolCase{2, true}, ProtocolCase{3, false},
                          ProtocolCase{5, false}, ProtocolCase{255, false}}) {
        SCOPED_TRACE(int(c.protocol));
        EXPECT_EQ(driver.supportsProtocol(c.protocol), c.supported);
        EXPECT_EQ(driver.setProtocol(c.protocol), c.supported);
        DeviceConfiguration named;
        named.deviceName = "x";
        named.protocol = c.protocol;
        named.bitrate = -1; // the bit rate plays no part
        EXPECT_EQ(driver.validateConfiguration(named), c.supported);
        DeviceConfiguration unnamed = named;
        unnamed.deviceName.clear();
        EXPECT_FALSE(driver.validateConfiguration(unnamed));
    }
    EXPECT_EQ(driver.getProtocol(), 0); // setProtocol stores nothing

    // Parameters cannot be set, and getParameter returns the caller's default.
    EXPECT_FALSE(driver.setParameter("baudRate", "1"));
    EXPECT_EQ(driver.getParameter("baudRate", "x"), "x");
    EXPECT_TRUE(driver.getErrorHistory(10).empty());

    DeviceConfiguration other = plainConfiguration();
    other.bitrate = 1000000;
    EXPECT_TRUE(driver.setConfiguration(other));
    EXPECT_EQ(driver.getConfiguration().bitrate, 1000000);
    // The device list stays empty here; LifecycleAndRefusals shows initialize is what fills it.
    EXPECT_TRUE(driver.getAvailableDevices().empty()); // setConfiguration does not probe
}

TEST(CanSimulationDriver, LifecycleAndRefusals)
{
    CanSimulationDriver driver("sim0");
    // Before initialize, selfTest and connect fail; startReceiving and sendMessage then fail with
    // "Not connected" and no send is counted.
    EXPECT_FALSE(driver.selfTest());
    EXPECT_FALSE(driver.connect());
    EXPECT_EQ(driver.getLastError(), "Driver not initialized");
    EXPECT_FALSE(driver.startReceiving());
    EXPECT_EQ(driver.getLastError(), "Not connected");
    EXPECT_FALSE(driver.sendMessage(std::make_shared<CANMessage>()));
    EXPECT_EQ(driver.getLastError(), "Not connected");
    EXPECT_EQ(driver.getStatistics().txCount, 0u);

    std::vector<HardwareStatus> statuses;
    // Installed before initialize; the callback checks that every status names the interface given
    // at construction.
    driver.setStatusCallback([&](HardwareStatus s, const std::string& id) {
        statuses.push_back(s);
        EXPECT_EQ(id, "sim0");
    });

    ASSERT_TRUE(driver.initialize(plainConfiguration()));
    EXPECT_TRUE(driver.selfTest());
    EXPECT_EQ(driver.getConfiguration().parameters.at("baudRate"), "250000");
    const auto devices = driver.getAvailableDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].deviceId, "SIM-CAN-1");
    EXPECT_EQ(devices[0].deviceName, "Simulation CAN Device");
    EXPECT_EQ(devices[0].serialNumber, "SIM-0001");
    EXPECT_EQ(devices[0].deviceType, 5);
    EXPECT_EQ(devices[0].spareByte, 0);
    EXPECT_EQ(devices[0].supportedProtocols, (std::vector<uint8_t>{0, 1, 2}));
    // The one listed device reports no CAN and no LIN channels.
    EXPECT_EQ(devices[0].canChannelCount + devices[0].linChannelCount, 0);

    EXPECT_TRUE(driver.connect());
    EXPECT_TRUE(driver.isConnected());
    EXPECT_FALSE(driver.isReceiving()); // connecting starts no traffic
    // A null frame fails while connected, and the earlier error text stays in place.
    EXPECT_FALSE(driver.sendMessage(nullptr));
    EXPECT_EQ(driver.getLastError(), "Not connected"); // never cleared, not set by a null frame

    EXPECT_TRUE(driver.stopReceiving()); // not receiving: nothing to do
    EXPECT_TRUE(driver.startReceiving());
    EXPECT_TRUE(driver.startReceiving()); // already running
    EXPECT_TRUE(driver.isReceiving());
    EXPECT_TRUE(driver.disconnect());
    EXPECT_FALSE(driver.isReceiving());
    EXPECT_FALSE(driver.isConnected());
    EXPECT_TRUE(driver.disconnect()); // also when not connected

    // Exactly two statuses: connect and the first disconnect; the repeated disconnect reports
    // nothing.
    EXPECT_EQ(statuses, (std::vector<HardwareStatus>{HD_CONNECTED, HD_DISCONNECTED}));
    EXPECT_EQ(driver.getStatistics().errorCount, 0u);
}

// The echo of a sent frame is a copy marked as sent now; the sender's frame is left as
// the sender built it, so it is not shown as a received frame.
TEST(CanSimulationDriver, EchoIsMarkedCopyAndCallerFrameUnchanged)
{
    auto driver = connectedDriver();

    struct Case {
        const char* name;
        std::shared_ptr<BaseMessage> frame;
        bool installCallback;
    };
    // A 64-byte frame with FD, extended and BRS set, so the echo must copy each flag.
    auto fd = std::make_shared<CANMessage>(0x18DAF110, 1, std::vector<uint8_t>(64, 0x5A), true);
    fd->isExtended = true;
    fd->isBRS = true;
    auto lin = std::make_shared<LINMessage>(0x21, 0, std::vector<uint8_t>{1, 2});
    lin->baudRate = 19200;
    const Case cases[] = {
        {"CAN FD 64 bytes", fd, true},
        {"LIN frame keeps its kind", lin, true},
        {"no callback installed", std::make_shared<CANMessage>(0x100, 0, std::vector<uint8_t>(8, 1), false), false},
    };

    uint64_t expectedTx = 0, expectedBytes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An old time stamp makes a refreshed echo time distinguishable, and shows the sender's
        // frame keeps 1000.
        c.frame->timestamp = 1000; // far in the past
        // A copy taken before sending, to compare the payload afterwards.
        const auto original = cloneMessage(*c.frame);

        std::vector<std::shared_ptr<BaseMessage>> echoes;
        // The third case installs a null callback: the send still succeeds and is counted, with no
        // echo.
        driver->setMessageCallback(c.installCallback ? HardwareInterface::MessageCallback(
                                                           [&](const std::shared_ptr<BaseMessage>& m) { echoes.push_back(m); })
                                                     : nullptr);
        const int64_t before = steadyNowNs();
        EXPECT_TRUE(driver->sendMessage(c.frame));
        // Every send counts, with or without a callback: 64 + 2 + 8 = 74 bytes over the three
        // cases.
        expectedTx += 1;
        expectedBytes += c.frame->data.size();

        EXPECT_FALSE(c.frame->isTx);
        EXPECT_EQ(c.frame->timestamp, 1000);
        EXPECT_EQ(c.frame->data, original->data);
        if (!c.installCallback) {
            EXPECT_TRUE(echoes.empty());
            continue;
        }
        ASSERT_EQ(echoes.size(), 1u);
        const auto& echo = echoes[0];
        EXPECT_NE(echo.get(), c.frame.get());
        EXPECT_TRUE(echo->isTx);
        EXPECT_GE(echo->timestamp, before);
        EXPECT_EQ(echo->id, c.frame->id);
        EXPECT_EQ(echo->channel, c.frame->channel);
        EXPECT_EQ(echo->data, c.frame->data);
        EXPECT_EQ(echo->type, c.frame->type);
        EXPECT_EQ(echo->isExtended, c.frame->isExtended);
        if (auto can = std::dynamic_pointer_cast<CANMessage>(c.frame)) {
            auto canEcho = std::dynamic_pointer_cast<CANMessage>(echo);
            ASSERT_TRUE(canEcho);
            EXPECT_EQ(canEcho->isFD, can->isFD);
            EXPECT_EQ(canEcho->isBRS, can->isBRS);
        } else {
            auto linEcho = std::dynamic_pointer_cast<LINMessage>(echo);
            ASSERT_TRUE(linEcho);
            EXPECT_EQ(linEcho->baudRate, 19200u);
        }
    }
    const auto stats = driver->getStatistics();
    EXPECT_EQ(stats.txCount, expectedTx);
    EXPECT_EQ(stats.byteCount, expectedBytes);
    // Echoes do not count as received frames.
    EXPECT_EQ(stats.rxCount, 0u);

    // A throwing subscriber does not make the send fail, and the frame is still counted.
    driver->setMessageCallback([](const std::shared_ptr<BaseMessage>&) { throw std::runtime_error("boom"); });
    EXPECT_TRUE(driver->sendMessage(std::make_shared<CANMessage>(1, 0, std::vector<uint8_t>{1}, false)));
    EXPECT_EQ(driver->getStatistics().txCount, expectedTx + 1);
}

TEST(CanSimulationDriver, DemoTrafficOnChannelZeroAfterFirstPeriod)
{
    FrameCollector collector;
    auto driver = connectedDriver();
    driver->setMessageCallback(collector.callback());

    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(driver->startReceiving());
    // Done when all six ids are seen and 0x100, the 200 ms row, has arrived twice.
    auto haveAllIds = [](const FrameCollector::Frames& frames) {
        std::map<uint32_t, int> seen;
        for (const auto& f : frames)
            seen[f->id]++;
        return seen.size() == 6 && seen[0x100] >= 2;
    };
    ASSERT_TRUE(collector.waitFor(haveAllIds, std::chrono::seconds(20)));
    driver->stopReceiving();

    std::lock_guard<std::mutex> lock(collector.mutex);
    std::map<uint32_t, std::chrono::steady_clock::time_point> first;
    for (size_t i = 0; i < collector.frames.size(); ++i) {
        const auto& f = collector.frames[i];
        auto can = std::dynamic_pointer_cast<CANMessage>(f);
        ASSERT_TRUE(can);
        EXPECT_EQ(f->channel, 0);
        EXPECT_EQ(f->type, 0);
        EXPECT_FALSE(can->isFD || f->isTx || f->isExtended || f->isError);
        // Payload lengths match the table: 8 bytes for 0x7E8, 1 for 0x300 and 0x400, 2 for the
        // rest.
        EXPECT_EQ(f->data.size(), f->id == 0x7E8 ? 8u : (f->id == 0x300 || f->id == 0x400) ? 1u : 2u);
        // emplace keeps only the first arrival time of each id.
        first.emplace(f->id, collector.times[i]);
    }
    // Nothing leaves before its first period has passed.
    using std::chrono::milliseconds;
    // Each id's first frame comes no sooner than one period after startReceiving, e.g. 200 ms for
    // 0x100 and 1000 ms for 0x7E8.
    EXPECT_GE(first[0x100] - started, milliseconds(200));
    EXPECT_GE(first[0x400] - started, milliseconds(500));
    EXPECT_GE(first[0x7E8] - started, milliseconds(1000));
    EXPECT_GE(first[0x500] - started, milliseconds(1000));
    // stopReceiving came before reading, so the received count equals the collected frames.
    EXPECT_EQ(driver->getStatistics().rxCount, collector.frames.size());
    EXPECT_EQ(driver->getStatistics().txCount, 0u);
}

TEST(CanSimulationDriver, DestroyingWhileReceivingStopsAndDisconnects)
{
    FrameCollector collector;
    auto driver = connectedDriver();
    std::vector<HardwareStatus> statuses;
    std::mutex statusMutex;
    driver->setMessageCallback(collector.callback());
    // Installed after connect, so only what destruction reports is recorded; the mutex guards
    // pushes made from other threads.
    driver->setStatusCallback([&](HardwareStatus s, const std::string&) {
        std::lock_guard<std::mutex> lock(statusMutex);
        statuses.push_back(s);
    });
    ASSERT_TRUE(driver->startReceiving());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Destroying the driver while receiving stops its worker and disconnects, reporting
    // HD_DISCONNECTED exactly once.
    driver.reset();
    EXPECT_EQ(statuses, std::vector<HardwareStatus>{HD_DISCONNECTED});
}

// The driver's own lines, in the order its life produces them, and a throwing subscriber
// that neither stops the worker nor loses a frame from the counts.
TEST(CanSimulationDriver, LogLinesOfItsLifeAndOfAThrowingSubscriber)
{
    // Logging is started in a temporary folder before capturing, so the driver's lines reach
    // LogCapture.
    TestSupport::startLogInTemporaryFolder();
    TestSupport::LogCapture log;
    {
        CanSimulationDriver driver("sim7");
        ASSERT_TRUE(driver.initialize(plainConfiguration()));
        ASSERT_TRUE(driver.connect());
        driver.setMessageCallback([](const std::shared_ptr<BaseMessage>&) { throw std::runtime_error("boom"); });
        EXPECT_TRUE(driver.sendMessage(std::make_shared<CANMessage>(0x10, 0, std::vector<uint8_t>{1, 2}, false)));
        // The echo of this send reaches the throwing callback, which is logged once as an Error.
        EXPECT_EQ(log.texts(LogLevel::Error), std::vector<std::string>{"messageCallback throw: boom"});

        ASSERT_TRUE(driver.startReceiving());
        // Three rows are due every 200 ms: a fourth frame means the worker went on after throws.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Polls every 10 ms, for up to 20 s, until at least four frames are received.
        while (driver.getStatistics().rxCount < 4 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(driver.disconnect());
        const auto stats = driver.getStatistics();
        EXPECT_GE(stats.rxCount, 4u);
        EXPECT_EQ(stats.txCount, 1u);
        // One line comes from the send's echo and one from each received frame; e.g. rxCount 4
        // gives 5 lines.
        EXPECT_EQ(log.count("messageCallback throw: boom"), 1 + stats.rxCount);
    }

    // Keeps Info lines whose text begins with "CAN Simulation" (rfind at position 0 tests the
    // prefix).
    std::vector<std::string> own;
    for (const auto& line : log.lines())
        if (line.level == LogLevel::Info && line.text.rfind("CAN Simulation", 0) == 0)
            own.push_back(line.text);
    // The schedule line comes before the construction line, and the disconnect line appears once
    // although the driver is destroyed after disconnecting.
    EXPECT_EQ(own, (std::vector<std::string>{
                       "CAN Simulation default schedule built: 6 entries",
                       "CAN Simulation Driver constructed for interface sim7",
                       "CAN Simulation Driver initialized",
                       "CAN Simulation Driver connected (virtual)",
                       "CAN Simulation receiving started (demo 帧池周期发送, D019)",
                       "CAN Simulation Driver disconnected",
                   }));
}
