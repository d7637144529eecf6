/*
 * Builds and tears down the core services: initialize brings up logging and configuration, then
 * creates the DI container, the event bus and BusCore and links the log and configuration
 * callbacks to the bus; shutdown undoes this in reverse. Both callbacks hold a shared
 * CallbackBridge rather than the service, and withdrawCallbacks empties the bridge, so a callback
 * still running on another thread finds no bus and no service to reach. installCallbacks needs
 * m_eventBus and both managers set first, and callbacks are withdrawn before BusCore and the bus
 * are released. The receiving and device methods refuse with a warning until initialize has
 * succeeded, and turn exceptions into a logged false.
 */
#include "core/services/ApplicationService.h"

#include "core/services/BusCore.h"
#include "infrastructure/di/DIContainer.h"
#include "infrastructure/events/Events.h"
#include "infrastructure/logging/LogManager.h"

#include <any>
#include <exception>
#include <mutex>

namespace Core::Services {

using Infrastructure::Config::ConfigurationChangedEventArgs;
using Infrastructure::Config::ConfigurationManager;
using Infrastructure::Events::EventBus;
using Infrastructure::Logging::LogLevel;

// Shared by the service and every callback it installs; the bus and service fields are guarded by
// separate mutexes.
struct ApplicationService::CallbackBridge {
    std::mutex busMutex;
    std::shared_ptr<EventBus> bus;

    std::recursive_mutex serviceMutex;
    ApplicationService* service = nullptr;

    // Returns a copy, so a publisher keeps the bus alive for its call even if setBus clears it at
    // the same moment.
    std::shared_ptr<EventBus> currentBus()
    {
        std::lock_guard<std::mutex> lock(busMutex);
        return bus;
    }
    void setBus(std::shared_ptr<EventBus> newBus)
    {
        std::shared_ptr<EventBus> old;
        {
            std::lock_guard<std::mutex> lock(busMutex);
            old = std::exchange(bus, std::move(newBus));
        }
        // The old reference goes without the lock: the last one destroys the bus, which logs.
    }
};

namespace {

// Known levels pass through unchanged; any other value of the enumeration is published as Info.
LogLevel toEventLevel(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
    case LogLevel::Info:
    case LogLevel::Warning:
    case LogLevel::Error:
    case LogLevel::Critical:
        return level;
    }
    return LogLevel::Info;
}

} // namespace

// The bridge exists from construction on, so withdrawCallbacks can always dereference it, even
// when initialize never ran.
ApplicationService::ApplicationService() : m_bridge(std::make_shared<CallbackBridge>()) {}

ApplicationService::~ApplicationService()
{
    // shutdown does nothing unless initialized; withdrawCallbacks then covers a failed initialize
    // and is a no-op a second time since it zeroes its tokens. BusCore goes before the container
    // and the bus it was built on.
    shutdown();
    withdrawCallbacks();
    m_busCore.reset();
    m_diContainer.reset();
    m_eventBus.reset();
}

std::shared_ptr<BusCore> ApplicationService::createBusCore(std::shared_ptr<EventBus> eventBus)
{
    // BusCore is built over the same bus the service publishes on.
    return std::make_shared<BusCore>(std::move(eventBus));
}

bool ApplicationService::initialize(const std::string& configPath)
{
    // A second call returns true without loading anything again.
    if (m_initialized)
        return true;
    try {
        m_logManager = &LogManager::getInstance();
        if (!m_logManager->initialize(std::string()))
            return false;
        m_logManager->setLevel(LogLevel::Debug);
        m_logManager->info("Initializing ApplicationService...");

        m_configManager = &ConfigurationManager::instance();
        if (!m_configManager->load(configPath)) {
            m_logManager->error("Failed to initialize configuration system");
            return false;
        }

        m_diContainer = std::make_shared<Infrastructure::DI::DIContainer>();
        m_eventBus = std::make_shared<EventBus>();
        // Needs m_eventBus created just above; from here on log lines and configuration changes
        // are published on the new bus.
        installCallbacks();

        m_busCore = createBusCore(m_eventBus);
        if (!m_busCore || !m_busCore->initialize()) {
            m_logManager->error("Failed to initialize BusCore");
            // Callbacks are withdrawn so nothing keeps publishing for a service that reports
            // itself uninitialized.
            withdrawCallbacks();
            return false;
        }

        registerServices();
        configureEventHandlers();
        // The flag is set before SystemStartedEvent goes out, so handlers of that event find the
        // service initialized.
        m_initialized = true;
        m_eventBus->publish(Infrastructure::Events::SystemStartedEvent());
        m_logManager->info("ApplicationService initialized successfully");
        return true;
    } catch (const std::exception& e) {
        withdrawCallbacks();
        m_initialized = false;
        // Logged through getInstance because the exception may have come before m_logManager was
        // set.
        LogManager::getInstance().error(std::string("Exception during ApplicationService initialization: ") + e.what());
        return false;
    }
}

void ApplicationService::installCallbacks()
{
    // The lambdas capture this shared copy, which keeps the bridge alive as long as any copy of a
    // callback exists.
    const std::shared_ptr<CallbackBridge> bridge = m_bridge;
    bridge->setBus(m_eventBus);
    {
        std::lock_guard<std::recursive_mutex> lock(bridge->serviceMutex);
        bridge->service = this;
    }

    if (m_logManager) {
        // The callback holds the bridge, never the service: it may still run on another thread
        // for a moment after the service has withdrawn it.
        m_logCallbackToken = m_logManager->installLogCallback([bridge](LogLevel level, const std::string& line) {
            if (auto bus = bridge->currentBus())
                bus->publish(Infrastructure::Events::LogEvent(toEventLevel(level), line, std::string()));
        });
        m_logManager->publishEvents = true;
    }

    if (m_configManager) {
        m_configCallbackToken = m_configManager->setChangeCallback([bridge](const ConfigurationChangedEventArgs& args) {
            // The lock is held across onConfigurationChanged, so withdrawCallbacks, which takes
            // the same lock, waits for a running call to finish before the service pointer is
            // cleared.
            std::lock_guard<std::recursive_mutex> lock(bridge->serviceMutex);
            if (bridge->service)
                bridge->service->onConfigurationChanged(args);
        });
        m_configManager->notifyChanges = true;
    }
}

void ApplicationService::withdrawCallbacks()
{
    // A token of 0 means nothing installed; zeroing it makes a repeated withdrawal harmless.
    if (m_logManager && m_logCallbackToken != 0) {
        // Also switches publishing off, but only while the callback is still this service's.
        m_logManager->clearLogCallback(m_logCallbackToken);
        m_logCallbackToken = 0;
    }
    if (m_configManager && m_configCallbackToken != 0) {
        // notifyChanges is switched off only when the cleared callback was still this service's;
        // another's installation stays untouched.
        if (m_configManager->clearChangeCallback(m_configCallbackToken))
            m_configManager->notifyChanges = false;
        m_configCallbackToken = 0;
    }
    // Whatever still holds a copy of the callbacks finds nothing to reach.
    m_bridge->setBus(nullptr);
    // Blocks until any configuration callback in progress has returned; afterwards the service can
    // go away.
    std::lock_guard<std::recursive_mutex> lock(m_bridge->serviceMutex);
    m_bridge->service = nullptr;
}

void ApplicationService::registerServices()
{
    if (!m_diContainer)
        return;
    // Registered under an empty name.
    m_diContainer->registerInstance<EventBus>(m_eventBus, std::string());
    // The container must never destroy the service: it is registered without ownership.
    m_diContainer->registerInstance<ApplicationService>(
        std::shared_ptr<ApplicationService>(this, [](ApplicationService*) {}), std::string());
    LogManager::getInstance().debug("Core services registered in DI container");
}

void ApplicationService::configureEventHandlers()
{
    using Infrastructure::Events::ConfigurationChangedEvent;
    using Infrastructure::Events::ErrorEvent;
    if (m_eventBus) {
        // The handler ids are not kept, so these subscriptions last as long as the bus.
        m_eventBus->subscribe<ConfigurationChangedEvent>(
            m_eventBus->generateHandlerId(), [](const ConfigurationChangedEvent& event) {
                LogManager::getInstance().info("Configuration changed: " + event.key + " from '" + event.oldValue
                                               + "' to '" + event.newValue + "'");
            });
        m_eventBus->subscribe<ErrorEvent>(m_eventBus->generateHandlerId(), [](const ErrorEvent& event) {
            LogManager::getInstance().error("Error in " + event.source + ": " + event.message
                                            + " (Code: " + std::to_string(event.code) + ")");
        });
    }
    LogManager::getInstance().debug("Event handlers configured");
}

void ApplicationService::onConfigurationChanged(const ConfigurationChangedEventArgs& args)
{
    try {
        // Values that are not std::string, such as a number setting, are published as "N/A".
        std::string oldText = "N/A";
        std::string newText = "N/A";
        if (const auto* text = std::any_cast<std::string>(&args.oldValue))
            oldText = *text;
        if (const auto* text = std::any_cast<std::string>(&args.newValue))
            newText = *text;
        if (m_eventBus)
            m_eventBus->publish(Infrastructure::Events::ConfigurationChangedEvent(args.key, oldText, newText));
    } catch (const std::exception& e) {
        // Exceptions stay inside the callback, so the configuration manager's caller never sees
        // them.
        LogManager::getInstance().error(std::string("Error handling configuration change: ") + e.what());
    }
}

void ApplicationService::shutdown()
{
    if (!m_initialized)
        return;
    LogManager::getInstance().info("Shutting down ApplicationService...");
    if (m_eventBus) {
        m_eventBus->publish(Infrastructure::Events::SystemShuttingDownEvent());
        // Waits until asynchronous handlers, those of the shutting-down event included, have run
        // before callbacks and the bus go.
        m_eventBus->waitForAsyncEvents();
    }
    // Withdrawn before BusCore shuts down, so its log lines no longer reach a bus about to be
    // released.
    withdrawCallbacks();
    if (m_busCore) {
        m_busCore->shutdown();
        m_busCore.reset();
    }
    m_eventBus.reset();
    m_diContainer.reset();
    m_initialized = false;
    LogManager::getInstance().info("ApplicationService shutdown completed");
}

bool ApplicationService::startReceiving()
{
    if (!m_initialized || !m_busCore) {
        LogManager::getInstance().warning("ApplicationService not initialized or BusCore not available");
        return false;
    }
    try {
        // The answer is BusCore's own; this method only adds logging and the exception guard.
        const bool started = m_busCore->startReceiving();
        if (started)
            LogManager::getInstance().info("Started receiving messages");
        else
            LogManager::getInstance().error("Failed to start receiving messages");
        return started;
    } catch (const std::exception& e) {
        LogManager::getInstance().error(std::string("Exception while starting message receiving: ") + e.what());
        return false;
    }
}

bool ApplicationService::stopReceiving()
{
    if (!m_initialized || !m_busCore) {
        LogManager::getInstance().warning("ApplicationService not initialized or BusCore not available");
        return false;
    }
    try {
        const bool stopped = m_busCore->stopReceiving();
        if (stopped)
            LogManager::getInstance().info("Stopped receiving messages");
        else
            LogManager::getInstance().error("Failed to stop receiving messages");
        return stopped;
    } catch (const std::exception& e) {
        LogManager::getInstance().error(std::string("Exception while stopping message receiving: ") + e.what());
        return false;
    }
}

bool ApplicationService::addDevice(std::shared_ptr<Core::Bus::Device> device)
{
    if (!m_initialized || !m_busCore) {
        LogManager::getInstance().warning("ApplicationService not initialized or BusCore not available");
        return false;
    }
    try {
        const bool added = m_busCore->addDevice(device);
        // A null device gives an empty name in the log line.
        const std::string name = device ? device->name() : std::string();
        if (added)
            LogManager::getInstance().info("Device added successfully: " + name + " (ID: " + device->id + ")");
        else
            LogManager::getInstance().warning("Failed to add device: " + name);
        return added;
    } catch (const std::exception& e) {
        LogManager::getInstance().error(std::string("Exception while adding device: ") + e.what());
        return false;
    }
}

} // namespace Core::Services
