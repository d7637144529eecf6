// The stand-in library offers every function of the maker's device library, not only those the
// bus driver calls: the UDS back-end and the firmware update load the same library.

#include "drivers/loader/SharedLibrary.h"
#include "drivers/nvb/NvbLibrary.h"
#include "support/NvbStandin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

using UdsSetConfig = uint32_t(uint8_t, const uint32_t*);
using UdsRequest = uint32_t(uint8_t, const uint8_t*, uint32_t, uint8_t, uint8_t*, uint32_t, uint32_t*);
using UdsTesterPresent = uint32_t(uint8_t, uint32_t);
using Progress = void (*)(uint32_t, uint32_t, void*);
using UpdateFirmware = uint32_t(const char*, const uint8_t*, uint32_t, Progress, void*);
using GetValue = uint32_t(uint8_t, uint32_t, void*, uint32_t);
using Initialize = uint32_t(uint8_t, uint32_t);

} // namespace

TEST(NvbStandinTest, ExportsEveryEntryPointWithItsStatusCodes)
{
    TestSupport::NvbStandin standin;
    Drivers::SharedLibrary library;
    ASSERT_TRUE(library.open(TestSupport::NvbStandin::path()));
    Drivers::NvbApi api;
    ASSERT_TRUE(api.resolve(library)) << library.lastError();

    UdsSetConfig* setConfig = nullptr;
    UdsRequest* request = nullptr;
    UdsTesterPresent* testerPresent = nullptr;
    UpdateFirmware* update = nullptr;
    GetValue* getValue = nullptr;
    Initialize* initialize = nullptr;
    ASSERT_TRUE(library.resolve("tarvo_device_nvb_uds_set_config", setConfig));
    ASSERT_TRUE(library.resolve("tarvo_device_nvb_uds_request", request));
    ASSERT_TRUE(library.resolve("tarvo_device_nvb_uds_tester_present", testerPresent));
    ASSERT_TRUE(library.resolve("tarvo_device_nvb_update_firmware", update));
    ASSERT_TRUE(library.resolve("tarvo_device_nvb_get_value", getValue));
    ASSERT_TRUE(library.resolve("tarvo_device_nvb_initialize", initialize));

    // Firmware and hardware versions, readable without an open channel.
    uint8_t version[3] = {};
    EXPECT_EQ(getValue(1, 41, version, 3), 0u);
    EXPECT_EQ(std::vector<uint8_t>(version, version + 3), (std::vector<uint8_t>{1, 4, 2}));
    EXPECT_EQ(getValue(1, 42, version, 3), 0u);
    EXPECT_EQ(std::vector<uint8_t>(version, version + 3), (std::vector<uint8_t>{2, 0, 0}));

    // UDS: not connected until the channel is open; a request needs the addressing first.
    const uint32_t table[12] = {0x7E0, 0x7E8, 0x7DF, 0, 50, 1, 1, 0xCC, 0, 0, 1000, 1000};
    const uint8_t session[] = {0x10, 0x03};
    uint8_t response[4096] = {};
    // Set to 99 so the check below shows that a refused request writes zero into the count.
    uint32_t received = 99;
    // Before initialize, the set-config call and the request return the same status, 0x4000000.
    EXPECT_EQ(setConfig(1, table), 0x4000000u);
    EXPECT_EQ(request(1, session, 2, 0, response, sizeof(response), &received), 0x4000000u);
    EXPECT_EQ(received, 0u);
    ASSERT_EQ(initialize(1, 500000), 0u);
    // With the channel open but no addressing table set, the request gets a different status,
    // 0x8000.
    EXPECT_EQ(request(1, session, 2, 0, response, sizeof(response), &received), 0x8000u);
    ASSERT_EQ(setConfig(1, table), 0u);
    EXPECT_EQ(request(1, session, 2, 0, response, sizeof(response), &received), 0u);
    // A positive UDS answer is the service id plus 0x40 followed by the echoed sub-function, so
    // 0x10 0x03 comes back as 0x50 0x03.
    EXPECT_EQ(std::vector<uint8_t>(response, response + received), (std::vector<uint8_t>{0x50, 0x03}));
    const uint8_t unknown[] = {0xBA, 0x01};
    // An unknown service returns status 0x100000 and still fills the response with a negative
    // answer: 0x7F, the echoed service 0xBA and the code 0x11.
    EXPECT_EQ(request(1, unknown, 2, 0, response, sizeof(response), &received), 0x100000u);
    EXPECT_EQ(std::vector<uint8_t>(response, response + received), (std::vector<uint8_t>{0x7F, 0xBA, 0x11}));
    // Tester present accepts both an interval of 2000 and 0.
    EXPECT_EQ(testerPresent(1, 2000), 0u);
    EXPECT_EQ(testerPresent(1, 0), 0u);

    // Firmware: refused while a channel is open, and a package too short to be one or without
    // the package magic.
    std::vector<uint8_t> package(1000, 0x5A);
    // Channel 1 is still open, so the update is refused with 0x800 whatever the package holds.
    EXPECT_EQ(update(nullptr, package.data(), 1000, nullptr, nullptr), 0x800u);
    ASSERT_EQ(api.uninitialize(1), 0u);
    // Once the channel is closed through the resolved NvbApi, the data is checked: 1000 bytes of
    // 0x5A carry no magic and get 0x20000.
    EXPECT_EQ(update(nullptr, package.data(), 1000, nullptr, nullptr), 0x20000u);
    const uint8_t magicForAnyHardware[] = {0x3D, 0xB8, 0xF3, 0x96, 0x00};
    std::copy(std::begin(magicForAnyHardware), std::end(magicForAnyHardware), package.begin());
    // With the magic in place but only 16 bytes passed, the package is still too short and gets
    // the same 0x20000.
    EXPECT_EQ(update(nullptr, package.data(), 16, nullptr, nullptr), 0x20000u);
    std::vector<uint32_t> progress;
    // The captureless lambda converts to the Progress function pointer. It keeps only calls whose
    // total is the full 1000 bytes and records each done count, which arrive in quarters: 250,
    // 500, 750, 1000.
    EXPECT_EQ(update(nullptr, package.data(), 1000,
                     [](uint32_t done, uint32_t total, void* user) {
                         if (total == 1000)
                             static_cast<std::vector<uint32_t>*>(user)->push_back(done);
                     },
                     &progress),
              0u);
    EXPECT_EQ(progress, (std::vector<uint32_t>{250, 500, 750, 1000}));
    // After reset(0), both the update and the version read, which succeeded above, return 0x200.
    standin.reset(0);
    EXPECT_EQ(update(nullptr, package.data(), 1000, nullptr, nullptr), 0x200u);
    EXPECT_EQ(getValue(1, 41, version, 3), 0x200u);
}
