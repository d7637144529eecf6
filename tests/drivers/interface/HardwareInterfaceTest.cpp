/*
 * Exercises the behaviour the driver base gives every driver, through FakeDriver's public forwards
 * to its protected helpers. It covers status change notification, frame counting and dispatch, the
 * error history, the defaults for device-side features, configuration lookup, and the handover of
 * the message callback between threads.
 */
#include "drivers/interface/FakeDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace Drivers;
using TestSupport::FakeDriver;

// Six calls with two repeats give four callbacks. The id passed is the base's "fake-" id, not
// getName's plain name.
TEST(DriverInterface, StatusCallbackRunsOncePerRealChange)
{
    FakeDriver driver("status");
    std::vector<std::pair<HardwareStatus, std::string>> seen;
    driver.setStatusCallback([&](HardwareStatus s, const std::string& id) { seen.emplace_back(s, id); });

    for (HardwareStatus s : {HD_CONNECTING, HD_CONNECTED, HD_CONNECTED, HD_ERROR, HD_ERROR, HD_DISCONNECTED})
        driver.changeStatus(s);

    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].first, HD_CONNECTING);
    EXPECT_EQ(seen[1].first, HD_CONNECTED);
    EXPECT_EQ(seen[2].first, HD_ERROR);
    EXPECT_EQ(seen[3].first, HD_DISCONNECTED);
    EXPECT_EQ(seen[0].second, "fake-status");
    EXPECT_EQ(driver.getStatus(), HD_DISCONNECTED);
}

TEST(DriverInterface, CountingAndDispatch)
{
    struct Case {
        const char* name;
        bool tx, rx;
        uint32_t bytes;
        uint64_t txCount, rxCount, byteCount;
    };
    // tx and rx each add one to their own count independently, and bytes are added even when
    // neither flag is set, as the "neither" row shows.
    const Case cases[] = {
        {"received", false, true, 8, 0, 1, 8},
        {"sent", true, false, 64, 1, 0, 64},
        {"both", true, true, 3, 1, 1, 3},
        {"neither", false, false, 5, 0, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDriver driver;
        const auto before = driver.getStatistics().lastActivity;
        driver.count(c.tx, c.rx, c.bytes);
        const auto s = driver.getStatistics();
        EXPECT_EQ(s.txCount, c.txCount);
        EXPECT_EQ(s.rxCount, c.rxCount);
        EXPECT_EQ(s.byteCount, c.byteCount);
        // lastActivity must not move backwards from the earlier reading.
        EXPECT_GE(s.lastActivity, before);
    }

    // dispatchMessage counts the frame once, with or without a callback installed.
    FakeDriver driver;
    auto frame = std::make_shared<CANMessage>(0x10, 0, std::vector<uint8_t>(5, 0), false);
    driver.receive(frame);
    EXPECT_EQ(driver.getStatistics().rxCount, 1u);
    EXPECT_EQ(driver.getStatistics().byteCount, 5u);

    std::vector<BaseMessage*> delivered;
    driver.setMessageCallback([&](const std::shared_ptr<BaseMessage>& m) { delivered.push_back(m.get()); });
    driver.receive(frame);
    ASSERT_EQ(delivered.size(), 1u);
    // The callback receives the very frame passed in, not a copy.
    EXPECT_EQ(delivered[0], frame.get());
    EXPECT_EQ(driver.getStatistics().rxCount, 2u);

    driver.setMessageCallback(nullptr);
    driver.receive(frame);
    EXPECT_EQ(delivered.size(), 1u);
    EXPECT_EQ(driver.getStatistics().rxCount, 3u);

    driver.resetStatistics();
    const auto reset = driver.getStatistics();
    EXPECT_EQ(reset.rxCount + reset.txCount + reset.byteCount + reset.errorCount, 0u);
    // A reset zeroes every counter and stamps startTime and lastActivity with the same instant.
    EXPECT_EQ(reset.startTime, reset.lastActivity);
}

TEST(DriverInterface, ErrorHistoryKeepsNewestHundred)
{
    FakeDriver driver;
    for (int i = 0; i < 3; ++i)
        driver.record(HardwareError{"E" + std::to_string(i), "m", "", 0, false, "", 0});
    auto three = driver.getErrorHistory(5);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].code, "E0");
    EXPECT_EQ(three[2].code, "E2");

    // 101 records overflow the 100-entry history and drop E0; errorCount still counts all 101.
    for (int i = 3; i < 101; ++i)
        driver.record(HardwareError{"E" + std::to_string(i), "m", "", 0, false, "", 0});
    auto all = driver.getErrorHistory(1000);
    ASSERT_EQ(all.size(), 100u);
    EXPECT_EQ(all.front().code, "E1");
    EXPECT_EQ(all.back().code, "E100");
    EXPECT_EQ(driver.getStatistics().errorCount, 101u);

    // getErrorHistory(n) returns the newest n, oldest first, and 0 returns none.
    auto newest = driver.getErrorHistory(2);
    ASSERT_EQ(newest.size(), 2u);
    EXPECT_EQ(newest[0].code, "E99");
    EXPECT_EQ(newest[1].code, "E100");
    EXPECT_TRUE(driver.getErrorHistory(0).empty());

    std::vector<std::string> reported;
    // report adds to the history and to errorCount with or without a callback. 101 records plus 2
    // reports give 103, but only Y reaches the callback.
    driver.report(HardwareError{"X", "no callback yet", "", 0, false, "", 0});
    driver.setErrorCallback([&](const HardwareError& e) { reported.push_back(e.code); });
    driver.report(HardwareError{"Y", "with callback", "", 0, false, "", 0});
    EXPECT_EQ(reported, std::vector<std::string>{"Y"});
    EXPECT_EQ(driver.getErrorHistory(1).at(0).code, "Y");
    EXPECT_EQ(driver.getStatistics().errorCount, 103u);
}

// Every device-side feature answers 0 or false in the base, and none writes its out parameter. out
// keeps 1234 throughout, and a null pointer is accepted.
TEST(DriverInterface, OptionalFeaturesDefaultToNotSupported)
{
    FakeDriver driver;
    uint32_t out = 1234;
    LinScheduleStats stats;
    CANMessage frame;
    EXPECT_EQ(driver.periodicSlotCount(), 0);
    EXPECT_EQ(driver.stallRecoveryCount(&out), 0u);
    EXPECT_EQ(out, 1234u);
    EXPECT_EQ(driver.stallRecoveryCount(nullptr), 0u);
    EXPECT_EQ(driver.droppedFrameCount(), 0u);
    EXPECT_FALSE(driver.setPeriodic(0, frame, 1000, 0));
    EXPECT_FALSE(driver.updatePeriodic(0, 0, {1}));
    EXPECT_FALSE(driver.clearPeriodic(0, 0, &out));
    EXPECT_FALSE(driver.periodicStats(0, 0, &out));
    EXPECT_EQ(driver.autoResponseSlotCount(), 0);
    EXPECT_FALSE(driver.setAutoResponse(0, AutoResponseSlotConfig{}));
    EXPECT_FALSE(driver.clearAutoResponse(0));
    EXPECT_FALSE(driver.autoResponseStats(0, &out, &out));
    EXPECT_EQ(driver.linScheduleSlotCount(), 0);
    EXPECT_FALSE(driver.runsLinSchedule());
    EXPECT_FALSE(driver.setLinSchedule(0, {}));
    EXPECT_FALSE(driver.startLinSchedule(0));
    EXPECT_FALSE(driver.stopLinSchedule(0));
    EXPECT_FALSE(driver.setLinPublisher(0, 1, {1}));
    EXPECT_FALSE(driver.linScheduleStats(0, 255, stats));
    EXPECT_EQ(out, 1234u);
}

TEST(DriverInterface, ConfigurationParameterLookup)
{
    DeviceConfiguration c;
    EXPECT_EQ(c.deviceType, 255);
    EXPECT_EQ(c.bitrate, 500000);
    EXPECT_TRUE(c.enabledFlag);
    EXPECT_EQ(c.protocol, 0);
    c.parameters["channel"] = "1";
    c.parameters["empty"] = "";
    EXPECT_EQ(c.getParameter("channel", "0"), "1");
    // A stored empty string is returned as it is; only a missing key falls back to the default.
    EXPECT_EQ(c.getParameter("empty", "x"), "");
    EXPECT_EQ(c.getParameter("baudRate", "x"), "x");
}

// Replacing the callback must wait for a call already running on the receive thread;
// otherwise its owner could go away underneath it.
TEST(DriverInterface, ReplacingCallbackWaitsForRunningCall)
{
    // The test runs in this order. The receive thread enters the callback and fulfils the promise,
    // and the replacer then calls setMessageCallback, which must block. 20 ms later replaced must
    // still be false. Release then lets the callback finish, after which the replacer may return.
    FakeDriver driver;
    std::promise<void> entered;
    std::atomic<bool> release{false};
    std::atomic<bool> callFinished{false};
    driver.setMessageCallback([&](const std::shared_ptr<BaseMessage>&) {
        entered.set_value();
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        callFinished = true;
    });

    std::thread receiveThread([&] { driver.receive(std::make_shared<CANMessage>()); });
    entered.get_future().wait();

    std::atomic<bool> replaced{false};
    std::thread replacer([&] {
        driver.setMessageCallback(nullptr);
        replaced = true;
        // Checked on the replacer thread: the running call must have finished before
        // setMessageCallback returned.
        EXPECT_TRUE(callFinished.load());
    });
    // A fixed wait: a replace that did not block would almost surely have set replaced within it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(replaced.load());
    release = true;
    receiveThread.join();
    replacer.join();
    EXPECT_TRUE(replaced.load());
}
