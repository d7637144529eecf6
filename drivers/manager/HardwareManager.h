#pragma once

#include "drivers/interface/HardwareInterface.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace Infrastructure::Events {
class EventBus;
} // namespace Infrastructure::Events

namespace Drivers {

// The bus core's collection of driver instances, keyed by interface id. It never opens or
// configures an interface: it starts and stops reception on interfaces already connected,
// disconnects them and finds the interface that lists a device.
class HardwareManager {
public:
    static constexpr const char* kDefaultInterfaceId = "peak_can_1";

    explicit HardwareManager(std::shared_ptr<Infrastructure::Events::EventBus> eventBus);
    ~HardwareManager();
    HardwareManager(const HardwareManager&) = delete;
    HardwareManager& operator=(const HardwareManager&) = delete;

    bool initialize();
    bool startReceiving();
    bool stopReceiving();
    bool disconnectDevice(const std::string& deviceId);
    void disconnectAll();
    void shutdown();

    bool isInitialized() const noexcept { return m_initialized; }
    bool isReceiving() const noexcept { return m_receiving; }
    std::size_t interfaceCount() const noexcept { return m_interfaces.size(); }
    std::shared_ptr<HardwareInterface> findInterface(const std::string& interfaceId) const;

private:
    void createDefaultInterfaces();

    std::shared_ptr<Infrastructure::Events::EventBus> m_eventBus;
    std::unordered_map<std::string, std::shared_ptr<HardwareInterface>> m_interfaces;
    bool m_initialized = false;
    bool m_receiving = false;
};

} // namespace Drivers
