/*
 * Keeps the process-wide table from driver keys to factories and creates drivers through it; it
 * also holds default configurations and descriptions for the built-in kinds. getInstance builds
 * the one instance and registers the built-ins before any caller can reach it. After that,
 * registerDriver, isRegistered and createDriver each take m_mutex.
 */
#include "drivers/registry/HardwareFactory.h"

namespace {

constexpr std::size_t kInitialBuckets = 8;

} // namespace

HardwareFactory* HardwareFactory::getInstance()
{
    static std::mutex accessorMutex;
    static std::unique_ptr<HardwareFactory> owner;
    // This lock makes two first callers agree on a single instance, and makes later callers wait
    // until registration has finished.
    std::lock_guard<std::mutex> lock(accessorMutex);
    if (!owner) {
        std::unique_ptr<HardwareFactory> created(new HardwareFactory());
        // Registration runs before owner is set, so no other thread can see the maps while
        // addBuiltinKind writes them without m_mutex.
        created->registerBuiltinDrivers();
        created->m_initialized = true;
        owner = std::move(created);
    }
    return owner.get();
}

HardwareFactory::HardwareFactory()
    : m_factories(kInitialBuckets), m_defaultConfigurations(kInitialBuckets), m_descriptions(kInitialBuckets)
{
    // With 8 buckets and a load factor of at most 1.0, the five built-in kinds fit without a
    // rehash.
    m_factories.max_load_factor(1.0f);
    m_defaultConfigurations.max_load_factor(1.0f);
    m_descriptions.max_load_factor(1.0f);
}

bool HardwareFactory::registerDriver(uint8_t busType, uint8_t deviceType, DriverFactory factory)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!factory)
        return false;
    // This replaces only the factory: the default configuration and description of a built-in key
    // stay as they were.
    m_factories[DriverKey{busType, deviceType}] = std::move(factory);
    return true;
}

bool HardwareFactory::isRegistered(uint8_t busType, uint8_t deviceType)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_factories.count(DriverKey{busType, deviceType}) != 0;
}

std::unique_ptr<Drivers::HardwareInterface> HardwareFactory::createDriver(uint8_t busType, uint8_t deviceType,
                                                                          const std::string& interfaceId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_factories.find(DriverKey{busType, deviceType});
    if (it == m_factories.end())
        return nullptr;
    try {
        // The factory runs while m_mutex is held, so it must not call back into this registry,
        // because std::mutex is not recursive.
        return it->second(interfaceId);
    } catch (...) {
        // A driver that cannot be built is reported as no driver.
        return nullptr;
    }
}

void HardwareFactory::addBuiltinKind(DriverKey key, DriverFactory factory, const Drivers::DeviceConfiguration& defaults,
                                     const std::string& description)
{
    m_factories[key] = std::move(factory);
    m_defaultConfigurations[key] = defaults;
    m_descriptions[key] = description;
}
