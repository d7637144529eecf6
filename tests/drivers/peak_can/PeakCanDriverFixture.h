#pragma once

#include "drivers/peak_can/PeakCANDriver.h"
#include "support/FrameCollector.h"
#include "support/PcanStandin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace TestSupport {

// The PEAK CAN driver against the stand-in library, without the one-second pause between two
// attempts to open a channel, and with a device-list clock the test can move on.
class TestablePeakCanDriver : public PeakCANDriver {
public:
    explicit TestablePeakCanDriver(const std::string& id = "peak_can_test", std::string path = PcanStandin::path())
        : PeakCANDriver(id, std::move(path))
    {
        retryPause = std::chrono::milliseconds(0);
    }
    std::atomic<int64_t> clockOffsetNs{0};

protected:
    int64_t deviceListClockNs() override { return Drivers::steadyNowNs() + clockOffsetNs.load(); }
};

class PeakCanDriverTest : public ::testing::Test {
protected:
    using Parameters = std::map<std::string, std::string>;

    static Drivers::DeviceConfiguration configuration(const Parameters& parameters = {}, int32_t bitrate = 500000)
    {
        Drivers::DeviceConfiguration config;
        config.deviceName = "PEAK-USB CAN";
        config.connectionType = "USB";
        config.deviceType = 0;
        config.bitrate = bitrate;
        config.protocol = 0;
        config.parameters = parameters;
        return config;
    }

    // An initialised driver, connected unless `connect` is false.
    std::unique_ptr<TestablePeakCanDriver> openDriver(const Parameters& parameters = {}, int32_t bitrate = 500000,
                                                      bool connect = true)
    {
        auto driver = std::make_unique<TestablePeakCanDriver>();
        EXPECT_TRUE(driver->initialize(configuration(parameters, bitrate)));
        if (connect) {
            EXPECT_TRUE(driver->connect()) << driver->getLastError();
        }
        return driver;
    }

    // A connected driver receiving into `frames`.
    std::unique_ptr<TestablePeakCanDriver> receivingDriver(const Parameters& parameters = {})
    {
        auto driver = openDriver(parameters);
        driver->setMessageCallback(frames.callback());
        EXPECT_TRUE(driver->startReceiving()) << driver->getLastError();
        return driver;
    }

    PcanStandin standin;
    FrameCollector frames;
};

} // namespace TestSupport
