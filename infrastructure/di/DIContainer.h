#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

namespace Infrastructure::DI {

struct ServiceRegistration {
    static constexpr int32_t kLifetimeInstance = 1;

    std::type_index serviceType;
    std::type_index implementationType;
    int32_t lifetime = kLifetimeInstance;
    std::function<std::any()> factory;
    std::any instance; // the registered std::shared_ptr<T>
    std::string name;
};

// Registry of one application service's core services. It keeps the registered objects
// alive until it is cleared or destroyed.
class DIContainer {
public:
    DIContainer();
    ~DIContainer();
    DIContainer(const DIContainer&) = delete;
    DIContainer& operator=(const DIContainer&) = delete;

    template <typename T>
    void registerInstance(std::shared_ptr<T> instance, const std::string& name)
    {
        auto registration = std::make_unique<ServiceRegistration>(ServiceRegistration{
            std::type_index(typeid(T)), std::type_index(typeid(T)), ServiceRegistration::kLifetimeInstance, {},
            std::any(std::move(instance)), name});
        std::unique_ptr<ServiceRegistration> replaced;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto& slot = m_registrations[makeKey(typeid(T), name)];
            replaced = std::move(slot);
            slot = std::move(registration);
        }
        // The replaced instance is released outside the lock: its destructor may log.
    }

    void clear();

    std::size_t size() const;
    bool contains(const std::string& key) const;

    // Decimal hash code of the type, then ":" and the name when the name is not empty.
    static std::string makeKey(const std::type_info& type, const std::string& name);

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, std::unique_ptr<ServiceRegistration>> m_registrations;
};

} // namespace Infrastructure::DI
