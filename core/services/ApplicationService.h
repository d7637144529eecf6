#pragma once

#include "core/bus/Device.h"
#include "infrastructure/config/ConfigurationManager.h"

#include <cstdint>
#include <memory>
#include <string>

class LogManager;

namespace Infrastructure::DI {
class DIContainer;
} // namespace Infrastructure::DI

namespace Infrastructure::Events {
class EventBus;
} // namespace Infrastructure::Events

namespace Core::Services {

class BusCore;

// Owns the core services of one application instance: the dependency container, the event bus
// and the bus core; connects the process-wide log and configuration callbacks to its bus while
// it is initialised, and announces start and shutdown as events.
//
// The log and configuration callbacks are process-wide. A service withdraws them on every failed
// initialisation, at shutdown and at destruction, but only while they are still its own: the
// callbacks of another service that installed later stay in place. A log line already on its way
// through a withdrawn callback never reaches a destroyed service.
class ApplicationService {
public:
    ApplicationService();
    virtual ~ApplicationService();
    ApplicationService(const ApplicationService&) = delete;
    ApplicationService& operator=(const ApplicationService&) = delete;

    bool initialize(const std::string& configPath);
    void shutdown();

    std::shared_ptr<Infrastructure::Events::EventBus> getEventBus() const { return m_eventBus; }
    std::shared_ptr<Infrastructure::DI::DIContainer> getContainer() const { return m_diContainer; }
    bool isInitialized() const noexcept { return m_initialized; }

    bool startReceiving();
    bool stopReceiving();
    bool addDevice(std::shared_ptr<Core::Bus::Device> device);

    virtual void onConfigurationChanged(const Infrastructure::Config::ConfigurationChangedEventArgs& args);

protected:
    virtual void installCallbacks();
    virtual void registerServices();
    virtual void configureEventHandlers();
    // Builds the bus core the service initialises.
    virtual std::shared_ptr<BusCore> createBusCore(std::shared_ptr<Infrastructure::Events::EventBus> eventBus);

private:
    struct CallbackBridge;

    void withdrawCallbacks();

    bool m_initialized = false;
    std::shared_ptr<Infrastructure::Events::EventBus> m_eventBus;
    std::shared_ptr<Infrastructure::DI::DIContainer> m_diContainer;
    std::shared_ptr<BusCore> m_busCore;
    LogManager* m_logManager = nullptr;
    Infrastructure::Config::ConfigurationManager* m_configManager = nullptr;

    // What the installed callbacks reach; shared with them so that a call still running after
    // the service has gone finds the bridge detached instead of a freed service.
    std::shared_ptr<CallbackBridge> m_bridge;
    Infrastructure::Config::ConfigurationManager::CallbackToken m_configCallbackToken = 0;
    std::uint64_t m_logCallbackToken = 0;
};

} // namespace Core::Services
