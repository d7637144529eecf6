#include "infrastructure/di/DIContainer.h"

#include "infrastructure/logging/LogManager.h"

namespace Infrastructure::DI {

DIContainer::DIContainer()
{
    LogManager::getInstance().info("DIContainer initialized");
}

DIContainer::~DIContainer()
{
    clear();
    LogManager::getInstance().info("DIContainer destroyed");
}

void DIContainer::clear()
{
    std::unordered_map<std::string, std::unique_ptr<ServiceRegistration>> removed;
    std::size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        count = m_registrations.size();
        removed.swap(m_registrations);
    }
    // Instances are released and the line written without the lock: a released event bus
    // logs its own destruction, and a log line may be published as an event.
    removed.clear();
    LogManager::getInstance().info("Cleared " + std::to_string(count) + " registered services");
}

std::size_t DIContainer::size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_registrations.size();
}

bool DIContainer::contains(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_registrations.count(key) != 0;
}

std::string DIContainer::makeKey(const std::type_info& type, const std::string& name)
{
    std::string key = std::to_string(static_cast<unsigned long long>(type.hash_code()));
    if (!name.empty())
        key += ":" + name;
    return key;
}

} // namespace Infrastructure::DI
