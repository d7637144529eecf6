/*
 * Shared gtest fixture for the Tarvo NVB driver tests. Each test gets fresh NvbStandin and
 * FrameCollector members and a log capture cleared in SetUp. The helpers build a CAN
 * DeviceConfiguration, construct a driver on NvbStandin::path(), and chain initialize, connect,
 * setMessageCallback and startReceiving in that order. Failures are recorded as non-fatal
 * expectations, so the caller still gets the driver back to inspect.
 */
#pragma once

#include "drivers/nvb/TarvoNvbDriver.h"
#include "support/FrameCollector.h"
#include "support/NvbStandin.h"
#include "support/SpdlogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace TestSupport {

using Parameters = std::map<std::string, std::string>;

// A driver of the maker's interface against the stand-in library, which every test starts in
// its power-on state with one interface attached.
class NvbDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SpdlogCapture is a single process-wide instance, so without this reset contains and
        // count would also see lines logged by earlier tests.
        log().reset();
    }

    static SpdlogCapture& log() { return SpdlogCapture::instance(); }

    static Drivers::DeviceConfiguration configuration(const Parameters& parameters, int32_t bitrate = 500000,
                                                      uint8_t protocol = 0)
    {
        Drivers::DeviceConfiguration config;
        config.deviceName = "MZR-NVB";
        config.connectionType = "CAN";
        config.deviceType = 6;
        config.bitrate = bitrate;
        config.protocol = protocol;
        config.parameters = parameters;
        return config;
    }

    static std::unique_ptr<Drivers::TarvoNvbDriver> makeDriver(const std::string& id = "nvb_test")
    {
        return std::make_unique<Drivers::TarvoNvbDriver>(id, NvbStandin::path());
    }

    // An initialised driver, connected unless `connect` is false.
    std::unique_ptr<Drivers::TarvoNvbDriver> openDriver(const Parameters& parameters, bool connect = true)
    {
        auto driver = makeDriver();
        // EXPECT, not ASSERT: gtest's ASSERT macros return void and cannot be used in a function
        // that returns a driver.
        EXPECT_TRUE(driver->initialize(configuration(parameters)));
        if (connect) {
            EXPECT_TRUE(driver->connect()) << driver->getLastError();
        }
        return driver;
    }

    // A connected driver receiving into `frames`.
    std::unique_ptr<Drivers::TarvoNvbDriver> receivingDriver(const Parameters& parameters)
    {
        auto driver = openDriver(parameters);
        driver->setMessageCallback(frames.callback());
        EXPECT_TRUE(driver->startReceiving()) << driver->getLastError();
        return driver;
    }

    NvbStandin standin;
    FrameCollector frames;
};

} // namespace TestSupport
