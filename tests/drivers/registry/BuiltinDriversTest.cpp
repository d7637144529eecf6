/*
 * Checks each built-in driver key against the registry singleton. For every row it checks whether
 * the (bus, device) pair is registered and, for registered pairs, the name, device type and LIN
 * flag of the driver that createDriver builds. Rows with an empty name must be unregistered and
 * give a null driver, whatever interface id is passed.
 */
#include "drivers/registry/HardwareFactory.h"

#include <gtest/gtest.h>

TEST(BuiltinDrivers, EveryKindByKey)
{
    const struct {
        uint8_t bus;
        uint8_t device;
        const char* interfaceId;
        const char* name; // empty: not registered
        uint8_t deviceType;
        bool lin;
    } cases[] = {
        {0, 0, "peak_can_1", "PEAK CAN Driver", 0, false},
        {1, 0, "enum_peak_lin", "PEAK LIN Driver", 0, true},
        {0, 6, "nvb_1", "Tarvo MZR-NVB", 6, false},
        {1, 5, "enum_sim_lin", "LIN Simulation Driver", 5, true},
        // The key chooses the kind, not the interface id.
        {0, 5, "peak_can_1", "CAN Simulation Driver", 5, false},
        // The maker's LIN channels are opened by its CAN driver.
        {1, 6, "nvb_lin", "", 0, false},
        {0, 1, "x", "", 0, false},
        {2, 0, "x", "", 0, false},
    };
    auto* registry = HardwareFactory::getInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bus) + "," + std::to_string(c.device));
        // An empty name marks a row that is expected to be unregistered; every row in the table
        // holds a string literal, so reading its first character is defined.
        const bool known = c.name[0] != '\0';
        EXPECT_EQ(registry->isRegistered(c.bus, c.device), known);
        auto driver = registry->createDriver(c.bus, c.device, c.interfaceId);
        if (!known) {
            EXPECT_EQ(driver, nullptr);
            continue;
        }
        // ASSERT ends this test on a null driver, so the checks below never dereference a missing
        // one.
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->getName(), c.name);
        EXPECT_EQ(driver->getDeviceType(), c.deviceType);
        EXPECT_EQ(driver->isLinDriver(), c.lin);
    }
}
