/*
 * Runs a real driver and its worker thread against the steady clock to check two timing properties
 * under load. A 1 ms periodic slot must keep pace with wall time and never run ahead of it, and a
 * zero-delay auto response must be sent within the same worker pass, measured by the slot's
 * latency statistic.
 */
#include "drivers/can_simulation/CanSimulationDriver.h"
#include "drivers/interface/CANMessage.h"
#include "support/FrameCollector.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Drivers;
using namespace std::chrono_literals;
using Frames = TestSupport::FrameCollector::Frames;
using TestSupport::countFrames;
using TestSupport::FrameCollector;

// Bounds a loaded two-core machine meets; the exact lateness is in the benchmark.
TEST(CanSimulationSlotsTiming, OneMillisecondSlotKeepsItsRateOverTime)
{
    CanSimulationDriver driver("sim-timing");
    DeviceConfiguration c;
    c.deviceName = "Simulation CAN";
    ASSERT_TRUE(driver.initialize(c));
    ASSERT_TRUE(driver.connect());
    ASSERT_TRUE(driver.startReceiving());

    // start is taken before setPeriodic, so the elapsed time covers every planned frame.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(driver.setPeriodic(0, CANMessage(0x10, 0, {0}, false), 1000, 0));
    std::this_thread::sleep_for(500ms);
    uint32_t sent = 0;
    ASSERT_TRUE(driver.periodicStats(0, 0, &sent));
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // Missed frames are caught up in bursts, so the count follows the clock, one pass behind
    // at most, never ahead of it.
    EXPECT_LE(sent, static_cast<uint32_t>(elapsedMs) + 1);
    EXPECT_GE(sent, 300u);
}

TEST(CanSimulationSlotsTiming, ZeroDelayResponseLatencyStaysWithinThePass)
{
    FrameCollector collector;
    CanSimulationDriver driver("sim-timing");
    DeviceConfiguration c;
    c.deviceName = "Simulation CAN";
    ASSERT_TRUE(driver.initialize(c));
    ASSERT_TRUE(driver.connect());
    driver.setMessageCallback(collector.callback());
    AutoResponseSlotConfig config;
    config.requestId = 0x300;
    config.response = CANMessage(0x301, 0, {1}, false);
    ASSERT_TRUE(driver.setAutoResponse(0, config));
    ASSERT_TRUE(driver.startReceiving());

    ASSERT_TRUE(collector.waitFor(
        [](const Frames& f) { return countFrames(f, [](const BaseMessage& m) { return m.id == 0x301; }) >= 3; }));
    uint32_t count = 0, latency = 0;
    ASSERT_TRUE(driver.autoResponseStats(0, &count, &latency));
    EXPECT_GE(count, 3u);
    // Latency is in microseconds, so this bound is 50 ms.
    EXPECT_LT(latency, 50000u);
}
