/*
 * Keeps a map from interface id to shared driver instance and drives the drivers as a group.
 * initialize must come first: it creates the single default PEAK CAN driver through the driver
 * factory, and startReceiving refuses to run without it. Reception starts only on interfaces that
 * are already connected. shutdown disconnects everything, empties the map and clears the
 * initialized flag, so a later initialize builds the default interface again. Every public step
 * catches exceptions and reports failure through the log and its return value.
 */
#include "drivers/manager/HardwareManager.h"

#include "drivers/registry/HardwareFactory.h"
#include "infrastructure/logging/LogManager.h"

#include <exception>

namespace Drivers {

namespace {

LogManager& logger()
{
    return LogManager::getInstance();
}

} // namespace

HardwareManager::HardwareManager(std::shared_ptr<Infrastructure::Events::EventBus> eventBus)
    : m_eventBus(std::move(eventBus))
{
    logger().info("HardwareManager initialized");
}

HardwareManager::~HardwareManager()
{
    // shutdown does nothing unless initialized, so the map is cleared here as well for the
    // uninitialized case.
    shutdown();
    m_interfaces.clear();
    m_eventBus.reset();
}

bool HardwareManager::initialize()
{
    if (m_initialized) {
        logger().warning("HardwareManager already initialized");
        return true;
    }
    // An exception from the factory leaves m_initialized false, so a later call tries again. A
    // driver that createDefaultInterfaces fails to build is only logged, and initialization still
    // succeeds with no interfaces.
    try {
        HardwareFactory::getInstance();
        createDefaultInterfaces();
        logger().info("HardwareManager initialization completed");
        m_initialized = true;
        return true;
    } catch (const std::exception& e) {
        logger().error(std::string("HardwareManager initialization failed: ") + e.what());
        return false;
    }
}

void HardwareManager::createDefaultInterfaces()
{
    try {
        auto driver = HardwareFactory::getInstance()->createDriver(HardwareFactory::kBusCan, DeviceKind::Peak,
                                                                   kDefaultInterfaceId);
        // A null driver is skipped silently; any entry already under the default id is replaced.
        if (!driver)
            return;
        m_interfaces[kDefaultInterfaceId] = std::shared_ptr<HardwareInterface>(std::move(driver));
        logger().info(std::string("Created PEAK CAN interface: ") + kDefaultInterfaceId);
    } catch (const std::exception& e) {
        logger().error(std::string("Failed to create default hardware interfaces: ") + e.what());
    }
}

bool HardwareManager::startReceiving()
{
    if (!m_initialized) {
        logger().error("HardwareManager not initialized");
        return false;
    }
    if (m_receiving) {
        logger().warning("Already receiving messages");
        return true;
    }
    try {
        bool anyStarted = false;
        // Only connected interfaces are tried, and one success is enough. For example, with two
        // connected interfaces where one fails, this still returns true and sets m_receiving.
        for (const auto& [id, driver] : m_interfaces) {
            if (!driver || !driver->isConnected())
                continue;
            if (driver->startReceiving()) {
                logger().info("Started receiving from interface: " + id);
                anyStarted = true;
            } else {
                logger().error("Failed to start receiving from interface: " + id);
            }
        }
        if (anyStarted) {
            m_receiving = true;
            logger().info("Started receiving messages from hardware interfaces");
            return true;
        }
        logger().warning("No connected devices to receive from");
        return false;
    } catch (const std::exception& e) {
        logger().error(std::string("Failed to start receiving: ") + e.what());
        return false;
    }
}

bool HardwareManager::stopReceiving()
{
    if (!m_receiving) {
        logger().warning("Not currently receiving messages");
        return true;
    }
    try {
        // Only interfaces that report receiving are stopped. m_receiving is cleared and true is
        // returned even when one of them fails to stop.
        for (const auto& [id, driver] : m_interfaces) {
            if (!driver || !driver->isReceiving())
                continue;
            if (driver->stopReceiving())
                logger().info("Stopped receiving from interface: " + id);
            else
                logger().error("Failed to stop receiving from interface: " + id);
        }
        m_receiving = false;
        logger().info("Stopped receiving messages from hardware interfaces");
        return true;
    } catch (const std::exception& e) {
        logger().error(std::string("Failed to stop receiving: ") + e.what());
        return false;
    }
}

bool HardwareManager::disconnectDevice(const std::string& deviceId)
{
    try {
        // The first interface whose device list names the id is disconnected and the search ends.
        // An id that no interface lists is logged and still returns true.
        for (const auto& [id, driver] : m_interfaces) {
            if (!driver)
                continue;
            bool listed = false;
            for (const auto& device : driver->getAvailableDevices()) {
                if (device.deviceId == deviceId) {
                    listed = true;
                    break;
                }
            }
            if (!listed)
                continue;
            if (!driver->disconnect()) {
                logger().error("Failed to disconnect from device: " + deviceId);
                return false;
            }
            logger().info("Successfully disconnected from device: " + deviceId);
            return true;
        }
        logger().info("Device not found for disconnection: " + deviceId);
        return true;
    } catch (const std::exception& e) {
        logger().error(std::string("Device disconnection failed: ") + e.what());
        return false;
    }
}

void HardwareManager::disconnectAll()
{
    try {
        for (const auto& [id, driver] : m_interfaces) {
            // Only connected interfaces are touched, and the result of each disconnect is not
            // checked.
            if (driver && driver->isConnected())
                driver->disconnect();
        }
        logger().info("All devices disconnected");
    } catch (const std::exception& e) {
        logger().error(std::string("Failed to disconnect all devices: ") + e.what());
    }
}

void HardwareManager::shutdown()
{
    if (!m_initialized)
        return;
    try {
        disconnectAll();
        // Emptying the map releases this manager's references to the drivers; callers holding a
        // pointer from findInterface keep theirs.
        m_interfaces.clear();
        logger().info("HardwareManager shutdown completed");
        m_initialized = false;
    } catch (const std::exception& e) {
        logger().error(std::string("HardwareManager shutdown failed: ") + e.what());
    }
}

std::shared_ptr<HardwareInterface> HardwareManager::findInterface(const std::string& interfaceId) const
{
    const auto it = m_interfaces.find(interfaceId);
    // Null for an unknown id; a found driver's ownership is shared with the caller.
    return it == m_interfaces.end() ? nullptr : it->second;
}

} // namespace Drivers
