/*
 * Tests the driver registry singleton. It compares the hash of the (bus, device) key with an
 * independent FNV-1a computation and checks that concurrent first calls share one initialized
 * instance. It also checks that unknown keys give null, and how registerDriver, replacement and
 * throwing factories behave, including creation from several threads. Registrations go into the
 * process-wide instance and stay there, so these tests register under their own device numbers 200
 * to 202 and 210.
 */
#include "drivers/registry/HardwareFactory.h"
#include "drivers/interface/FakeDriver.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Independent statement of the key hash: 32-bit FNV-1a of each byte, the device byte's hash
// shifted left by 8 within 32 bits.
uint32_t fnvOfByte(uint8_t b)
{
    // The 32-bit FNV-1a offset basis and prime; one XOR and one multiply are enough because the
    // input is a single byte.
    uint32_t h = 2166136261u;
    h ^= b;
    h *= 16777619u;
    return h;
}

} // namespace

TEST(DriverRegistry, KeyHash)
{
    const std::pair<uint8_t, uint8_t> keys[] = {{0, 0}, {1, 0}, {0, 6}, {1, 5}, {0, 5}, {255, 255}};
    std::set<std::size_t> distinct;
    for (const auto& [bus, device] : keys) {
        SCOPED_TRACE(std::to_string(bus) + "," + std::to_string(device));
        // The shift is done on a 32-bit value, so the top byte of the device hash falls off; for
        // {0, 0} this gives 0x050C5D1F ^ 0x0C5D1F00 = 0x0951421F.
        const uint32_t expected = fnvOfByte(bus) ^ static_cast<uint32_t>(fnvOfByte(device) << 8);
        EXPECT_EQ(DriverKeyHash{}(DriverKey{bus, device}), static_cast<std::size_t>(expected));
        distinct.insert(DriverKeyHash{}(DriverKey{bus, device}));
    }
    // All six keys must give different hashes, so none of the listed pairs collide.
    EXPECT_EQ(distinct.size(), std::size(keys));
    EXPECT_EQ(fnvOfByte(0), 0x050C5D1Fu); // FNV-1a of a single zero byte
    EXPECT_TRUE((DriverKey{1, 5} == DriverKey{1, 5}));
    // Equality compares the fields by position: bus 1 with device 5 is not bus 5 with device 1.
    EXPECT_FALSE((DriverKey{1, 5} == DriverKey{5, 1}));
}

TEST(DriverRegistry, OneInstanceFromSeveralThreads)
{
    // Eight threads race on the first call; each writes only its own slot, so the test needs no
    // locking.
    std::vector<HardwareFactory*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = HardwareFactory::getInstance(); });
    for (auto& t : threads)
        t.join();
    for (auto* instance : seen) {
        EXPECT_EQ(instance, seen.front());
        EXPECT_TRUE(instance->isInitialized());
    }
}

TEST(DriverRegistry, UnknownKeysGiveNull)
{
    auto* registry = HardwareFactory::getInstance();
    for (const auto& [bus, device] : {std::pair<uint8_t, uint8_t>{1, 6}, {0, 1}, {7, 7}}) {
        EXPECT_FALSE(registry->isRegistered(bus, device));
        EXPECT_EQ(registry->createDriver(bus, device, "enum_x"), nullptr);
    }
}

TEST(DriverRegistry, RegisterCreateAndRefuse)
{
    auto* registry = HardwareFactory::getInstance();
    std::vector<std::string> ids;
    // The factory receives the interface id passed to createDriver; ids records it to show that
    // the factory runs once per creation and not for isRegistered.
    ASSERT_TRUE(registry->registerDriver(1, 200, [&ids](const std::string& id) {
        ids.push_back(id);
        return std::make_unique<TestSupport::FakeDriver>("first");
    }));
    EXPECT_TRUE(registry->isRegistered(1, 200));

    // An empty function is refused and keeps the existing registration.
    EXPECT_FALSE(registry->registerDriver(1, 200, HardwareFactory::DriverFactory{}));
    auto driver = registry->createDriver(1, 200, "hw_dev1");
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->getName(), "first");
    EXPECT_EQ(ids, std::vector<std::string>{"hw_dev1"});

    // A later registration replaces the earlier one.
    ASSERT_TRUE(registry->registerDriver(1, 200, [](const std::string&) {
        return std::make_unique<TestSupport::FakeDriver>("second");
    }));
    EXPECT_EQ(registry->createDriver(1, 200, "x")->getName(), "second");

    // A driver whose constructor throws becomes no driver.
    ASSERT_TRUE(registry->registerDriver(1, 201, [](const std::string&) -> std::unique_ptr<Drivers::HardwareInterface> {
        throw std::runtime_error("device library missing");
    }));
    EXPECT_EQ(registry->createDriver(1, 201, "x"), nullptr);
    ASSERT_TRUE(registry->registerDriver(1, 202, [](const std::string&) -> std::unique_ptr<Drivers::HardwareInterface> {
        throw 42;
    }));
    EXPECT_EQ(registry->createDriver(1, 202, "x"), nullptr);
}

TEST(DriverRegistry, ConcurrentCreation)
{
    auto* registry = HardwareFactory::getInstance();
    ASSERT_TRUE(registry->registerDriver(0, 210, [](const std::string& id) {
        return std::make_unique<TestSupport::FakeDriver>(id);
    }));
    std::atomic<int> created{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                if (registry->createDriver(0, 210, "enum_sim_can"))
                    ++created;
                // isRegistered is called between creations so that lookups run alongside them.
                registry->isRegistered(0, 210);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // 4 threads × 50 calls = 200, so every single creation must have succeeded.
    EXPECT_EQ(created.load(), 200);
}
