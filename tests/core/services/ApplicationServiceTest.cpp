/*
 * Checks how ApplicationService builds its event bus, bus core and DI container on initialize,
 * what it publishes and logs along the way, and how shutdown or a failed start withdraws the
 * callbacks it puts into the LogManager and ConfigurationManager singletons. TestService overrides
 * createBusCore to expose the new bus before the bus core starts and, on request, to substitute a
 * bus core whose initialize fails. LogEvents subscribes to a bus and records the LogEvents it
 * receives under a mutex. A final MessageService test checks that start and stop each act once and
 * that the bus is released.
 */
#include "core/services/ApplicationService.h"
#include "core/services/BusCore.h"
#include "core/services/EventRecorder.h"
#include "core/services/MessageService.h"
#include "infrastructure/di/DIContainer.h"
#include "infrastructure/events/Events.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using Core::Services::ApplicationService;
using Core::Services::BusCore;
using Core::Services::MessageService;
using Infrastructure::Events::EventBus;
using Infrastructure::Events::LogEvent;
using Level = Infrastructure::Logging::LogLevel;

namespace {

class RefusingBusCore : public BusCore {
public:
    using BusCore::BusCore;
    // Logs an error and reports failure, so ApplicationService::initialize sees a bus core that
    // cannot start.
    bool initialize() override
    {
        LogManager::getInstance().error("Failed to initialize HardwareManager");
        return false;
    }
};

// A service whose bus core can be made to refuse, and that lets a test look at its event bus
// before the bus core starts.
class TestService : public ApplicationService {
public:
    // When true, createBusCore hands back a RefusingBusCore instead of the default one.
    bool refuseBusCore = false;
    // Called with each new bus before the bus core is built, so a test can subscribe in time to
    // see the startup events.
    std::function<void(const std::shared_ptr<EventBus>&)> onBusCreated;

protected:
    std::shared_ptr<BusCore> createBusCore(std::shared_ptr<EventBus> bus) override
    {
        if (onBusCreated)
            onBusCreated(bus);
        if (refuseBusCore)
            return std::make_shared<RefusingBusCore>(bus);
        return ApplicationService::createBusCore(bus);
    }
};

// Log lines that reach one bus as LogEvents.
class LogEvents {
public:
    // m_id's initializer calls m_bus, which is valid because m_bus is declared first and so is
    // initialized first.
    explicit LogEvents(std::shared_ptr<EventBus> bus) : m_bus(std::move(bus)), m_id(m_bus->generateHandlerId())
    {
        m_bus->subscribe<LogEvent>(m_id, [this](const LogEvent& e) {
            // Guarded because has and contains read the same vector.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.emplace_back(e.level, e.message);
            // Every LogEvent that reaches the bus must carry an empty source.
            EXPECT_TRUE(e.source.empty());
        });
    }
    ~LogEvents() { m_bus->unsubscribe(m_id); }
    // has matches both level and text; contains matches the text at any level.
    bool has(Level level, const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& e : m_events)
            if (e.first == level && e.second == text)
                return true;
        return false;
    }
    bool contains(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& e : m_events)
            if (e.second == text)
                return true;
        return false;
    }

private:
    std::shared_ptr<EventBus> m_bus;
    std::string m_id;
    std::mutex m_mutex;
    std::vector<std::pair<Level, std::string>> m_events;
};

} // namespace

TEST(ApplicationService, InitializeBuildsAndAnnounces)
{
    auto service = std::make_shared<TestService>();
    std::unique_ptr<TestSupport::EventRecorder> recorder;
    service->onBusCreated = [&](const std::shared_ptr<EventBus>& bus) {
        recorder = std::make_unique<TestSupport::EventRecorder>(bus);
    };
    ASSERT_TRUE(service->initialize(""));
    auto bus = service->getEventBus();
    ASSERT_NE(bus, nullptr);
    // The bus core's status changes and start, then the service's own start.
    EXPECT_EQ(recorder->events(),
              (std::vector<std::string>{"status main 4->1", "status main 1->0", "started", "started"}));

    auto container = service->getContainer();
    ASSERT_NE(container, nullptr);
    // Exactly two entries: the event bus and the service itself.
    EXPECT_EQ(container->size(), 2u);
    EXPECT_TRUE(container->contains(Infrastructure::DI::DIContainer::makeKey(typeid(EventBus), "")));
    EXPECT_TRUE(container->contains(Infrastructure::DI::DIContainer::makeKey(typeid(ApplicationService), "")));
    // A use count of 1 shows that the container holds no owning reference to the service.
    EXPECT_EQ(service.use_count(), 1) << "the container must not own the service";

    // A second initialise changes nothing.
    recorder->reset();
    EXPECT_TRUE(service->initialize(""));
    EXPECT_EQ(service->getEventBus(), bus);
    EXPECT_TRUE(recorder->events().empty());

    recorder->reset();
    // Shutdown clears the bus pointer and emits "shutting down" followed by the status change
    // 0->4.
    service->shutdown();
    EXPECT_EQ(service->getEventBus(), nullptr);
    EXPECT_EQ(recorder->events(), (std::vector<std::string>{"shutting down", "status main 0->4"}));
    recorder.reset();
}

TEST(ApplicationService, SubscribesExactlyTwoHandlers)
{
    ApplicationService service;
    ASSERT_TRUE(service.initialize(""));
    auto bus = service.getEventBus();
    TestSupport::LogCapture log; // replaces the service's callback for this check
    bus->clear();
    // The two handlers cleared are the service's own subscriptions, since nothing else subscribed
    // to this bus.
    EXPECT_TRUE(log.contains(Level::Info, "Cleared 2 event handlers"));
}

TEST(ApplicationService, HandlersLogErrorsAndConfigurationChanges)
{
    ApplicationService service;
    ASSERT_TRUE(service.initialize(""));
    auto bus = service.getEventBus();
    LogEvents logEvents(bus);
    TestSupport::EventRecorder recorder(bus);

    // ErrorEvent("x", "BusCore", -5) is logged as "Error in BusCore: x (Code: -5)" and recorded as
    // "error BusCore: x (-5)".
    bus->publish(Infrastructure::Events::ErrorEvent("x", "BusCore", -5));
    EXPECT_TRUE(logEvents.has(Level::Error, "Error in BusCore: x (Code: -5)"));

    // An int old value and an empty std::any both appear as N/A, in the recorder and in the log
    // line.
    service.onConfigurationChanged({"ui:mode", std::any(42), std::any(std::string("on"))});
    service.onConfigurationChanged({"ui:none", std::any(), std::any(std::string("off"))});
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{"error BusCore: x (-5)", "config ui:mode N/A on",
                                                           "config ui:none N/A off"}));
    EXPECT_TRUE(logEvents.has(Level::Info, "Configuration changed: ui:mode from 'N/A' to 'on'"));

    // The configuration store's callback reaches the service.
    auto& store = Infrastructure::Config::ConfigurationManager::instance();
    EXPECT_TRUE(store.notifyChanges.load());
}

TEST(ApplicationService, LogLinesBecomeEventsUntilShutdown)
{
    ApplicationService service;
    ASSERT_TRUE(service.initialize(""));
    auto bus = service.getEventBus();
    LogEvents logEvents(bus);

    LogManager::getInstance().warning("w line");
    // A level outside the known ones, here 7, is published as Info.
    LogManager::getInstance().log(static_cast<Level>(7), "odd level");
    EXPECT_TRUE(logEvents.has(Level::Warning, "w line"));
    EXPECT_TRUE(logEvents.has(Level::Info, "odd level"));

    service.shutdown();
    EXPECT_TRUE(logEvents.has(Level::Info, "Shutting down ApplicationService..."));
    LogManager::getInstance().info("after shutdown");
    // After shutdown, log lines no longer reach the bus, and publishEvents is off.
    EXPECT_FALSE(logEvents.contains("after shutdown"));
    EXPECT_FALSE(LogManager::getInstance().publishEvents.load());
}

TEST(ApplicationService, ForwardersRefuseBeforeInitialize)
{
    TestSupport::LogCapture log;
    ApplicationService service;
    service.shutdown();
    // A service never initialised logs nothing on shutdown, while each of the three forwarders
    // below logs the same refusal once.
    EXPECT_TRUE(log.lines().empty()) << "shutdown of a service never initialised logs nothing";
    EXPECT_FALSE(service.startReceiving());
    EXPECT_FALSE(service.stopReceiving());
    EXPECT_FALSE(service.addDevice(std::make_shared<Core::Bus::Device>("d", Core::Bus::DeviceType::Unknown,
                                                                       Core::Bus::Protocol::CAN)));
    EXPECT_EQ(log.count("ApplicationService not initialized or BusCore not available"), 3u);
}

TEST(ApplicationService, AddDeviceForwardsToBusCore)
{
    ApplicationService service;
    ASSERT_TRUE(service.initialize(""));
    LogEvents logEvents(service.getEventBus());
    auto device = std::make_shared<Core::Bus::Device>("PCAN-USB", Core::Bus::DeviceType::PeakUsbCan,
                                                      Core::Bus::Protocol::CAN);
    device->id = "pcan1";
    EXPECT_TRUE(service.addDevice(device));
    EXPECT_TRUE(logEvents.has(Level::Info, "Device added successfully: PCAN-USB (ID: pcan1)"));
    // Adding the same device again fails and logs a warning; a null device is refused too.
    EXPECT_FALSE(service.addDevice(device));
    EXPECT_TRUE(logEvents.has(Level::Warning, "Failed to add device: PCAN-USB"));
    EXPECT_FALSE(service.addDevice(nullptr));
    EXPECT_FALSE(service.startReceiving());
    EXPECT_TRUE(logEvents.has(Level::Error, "Failed to start receiving messages"));
}

TEST(ApplicationService, FailedStartWithdrawsItsCallbacks)
{
    TestService service;
    service.refuseBusCore = true;
    std::shared_ptr<EventBus> bus;
    std::unique_ptr<LogEvents> logEvents;
    service.onBusCreated = [&](const std::shared_ptr<EventBus>& created) {
        bus = created;
        logEvents = std::make_unique<LogEvents>(created);
    };
    // The failed start leaves the service uninitialised and turns off both publishEvents and
    // notifyChanges.
    EXPECT_FALSE(service.initialize(""));
    EXPECT_FALSE(service.isInitialized());
    // The bus core's error still reached the bus as a LogEvent, so the log callback was in place
    // before the bus core started.
    EXPECT_TRUE(logEvents->has(Level::Error, "Failed to initialize HardwareManager"));
    EXPECT_FALSE(LogManager::getInstance().publishEvents.load());
    LogManager::getInstance().info("line after failure");
    EXPECT_FALSE(logEvents->contains("line after failure"));
    EXPECT_FALSE(Infrastructure::Config::ConfigurationManager::instance().notifyChanges.load());
    logEvents.reset();
}

TEST(ApplicationService, NeverWithdrawsAnotherServicesCallback)
{
    ApplicationService first;
    ASSERT_TRUE(first.initialize(""));
    // second installs its callbacks after first, so first's shutdown must leave them in place.
    ApplicationService second; // installs later: the callbacks are now its own
    ASSERT_TRUE(second.initialize(""));
    LogEvents secondEvents(second.getEventBus());

    first.shutdown();
    LogManager::getInstance().info("still published");
    EXPECT_TRUE(secondEvents.contains("still published"));
    EXPECT_TRUE(Infrastructure::Config::ConfigurationManager::instance().notifyChanges.load());

    // A failed start of a third service, and its destruction, leave nothing dangling.
    {
        TestService third;
        third.refuseBusCore = true;
        // third fails and is destroyed inside this block; the log line after it must not reach the
        // destroyed service.
        EXPECT_FALSE(third.initialize(""));
    }
    LogManager::getInstance().info("after third");
    second.shutdown();
}

TEST(ApplicationService, LeavesALogCallbackInstalledAfterItsOwn)
{
    ApplicationService service;
    ASSERT_TRUE(service.initialize(""));
    LogManager& log = LogManager::getInstance();
    std::vector<std::string> seen;
    // The returned token identifies this callback, so it can be removed below.
    const std::uint64_t token = log.installLogCallback([&seen](Level, const std::string& line) { seen.push_back(line); });

    service.shutdown();
    // The service's shutdown leaves a callback installed after its own untouched, and
    // publishEvents stays on.
    EXPECT_TRUE(log.publishEvents.load());
    log.warning("after the service");
    EXPECT_NE(std::find(seen.begin(), seen.end(), "after the service"), seen.end());
    // Removing the callback keeps it from capturing the local vector after the test returns.
    EXPECT_TRUE(log.clearLogCallback(token));
}

// Run under AddressSanitizer too: a service whose bus core refused to start is destroyed, and
// the next log line must not reach into it.
TEST(ApplicationServiceLifetime, FailedStartThenDestroyedThenLogged)
{
    auto service = std::make_shared<TestService>();
    service->refuseBusCore = true;
    ASSERT_FALSE(service->initialize(""));
    service.reset();
    LogManager::getInstance().info("a line after the service is gone");
    LogManager::getInstance().error("and another");
    // The test passes by getting here without touching the destroyed service.
    SUCCEED();
}

TEST(MessageService, StartsAndStopsOnce)
{
    TestSupport::LogCapture log;
    auto bus = std::make_shared<EventBus>();
    {
        MessageService service(bus);
        // stop before start logs nothing, and a second start returns true without logging again.
        service.stop();
        EXPECT_EQ(log.count("MessageService stopped"), 0u);
        EXPECT_TRUE(service.start());
        EXPECT_TRUE(service.start());
        EXPECT_EQ(log.count("MessageService started"), 1u);
        EXPECT_TRUE(service.isStarted());
    }
    // Destroying a started service stops it, logging once.
    EXPECT_EQ(log.count("MessageService stopped"), 1u);
    {
        MessageService service(bus);
        service.start();
        service.stop();
    }
    EXPECT_EQ(log.count("MessageService stopped"), 2u);
    // A use count of 1 shows that both services released their references to the bus.
    EXPECT_EQ(bus.use_count(), 1);
}
