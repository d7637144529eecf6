/*
 * Implements the bus core. Construction builds a hardware manager on the same event bus.
 * initialize brings that manager up, clears statistics and errors and moves the status from
 * Initializing to Idle. shutdown disconnects connected devices before emptying every registry.
 * Status changes go through updateStatus, which publishes a BusStatusChangedEvent only when the
 * value really changes. Raw blocks flow through onMessageReceived, which parses them, counts them,
 * publishes a MessageReceivedEvent and hands the message to each named message handler; failures
 * there go to onError, which records them in a bounded history and informs the error handlers.
 * Most operations serialise on one mutex, while status, flags and counters are atomics readable
 * without it.
 */
#include "core/services/BusCore.h"

#include "drivers/manager/HardwareManager.h"
#include "infrastructure/logging/LogManager.h"

#include <exception>
#include <stdexcept>

namespace Core::Services {

using namespace Infrastructure::Events;

namespace {

// Every message in this file goes to the process-wide log singleton.
LogManager& logger()
{
    return LogManager::getInstance();
}

// Name this core gives itself in each BusStatusChangedEvent it publishes.
const char* const kBusName = "main";
// Reason passed with every disconnect event raised here, since disconnectDeviceLocked is the only
// place that raises one.
const char* const kUserRequested = "User requested";

} // namespace

// The hardware manager is built from m_eventBus after the move, which relies on m_eventBus being
// declared before m_hardwareManager; a null event bus is accepted, and publish then drops events.
BusCore::BusCore(std::shared_ptr<EventBus> eventBus)
    : m_eventBus(std::move(eventBus)), m_hardwareManager(std::make_shared<Drivers::HardwareManager>(m_eventBus))
{
    logger().debug("BusCore constructed");
}

BusCore::~BusCore()
{
    // Destruction runs a full shutdown, so devices still connected are disconnected and handlers
    // dropped; shutdown returns at once for a core that was never initialised.
    shutdown();
    logger().debug("BusCore destroyed");
}

void BusCore::publish(const Event& event)
{
    // Events are dropped when the core was built without an event bus; exceptions thrown by the
    // bus reach the caller.
    if (m_eventBus)
        m_eventBus->publish(event);
}

bool BusCore::initialize()
{
    // The whole sequence runs under m_mutex, including the status events it publishes. A second
    // call on an initialised core does nothing and reports success.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_initialized) {
        logger().warning("BusCore already initialized");
        return true;
    }
    try {
        logger().debug("Starting BusCore initialization...");
        logger().debug("Calling updateStatus(BusStatus::Initializing)...");
        updateStatus(BusStatus::Initializing);
        logger().debug("updateStatus(BusStatus::Initializing) completed");

        logger().debug("Initializing HardwareManager...");
        // A hardware failure returns false with the status left at Initializing and m_initialized
        // still false, so a later call runs the whole sequence again.
        if (!m_hardwareManager->initialize()) {
            logger().error("Failed to initialize HardwareManager");
            return false;
        }
        logger().debug("HardwareManager initialized successfully");

        logger().debug("Calling resetStats()...");
        resetStats();
        logger().debug("resetStats() completed");

        logger().debug("Calling clearErrorHistory()...");
        clearErrorHistory();
        logger().debug("clearErrorHistory() completed");

        // m_initialized is set before Idle is published, so a subscriber reading isInitialized
        // during that event sees true.
        m_initialized = true;
        logger().debug("Set m_initialized = true");

        logger().debug("Calling updateStatus(BusStatus::Idle)...");
        updateStatus(BusStatus::Idle);
        logger().debug("updateStatus(BusStatus::Idle) completed");

        logger().info("BusCore initialized successfully");
    } catch (const std::exception& e) {
        // Any exception above ends in the Error status and false; the status change has its own
        // guard so a second exception cannot leave initialize.
        logger().error(std::string("Failed to initialize BusCore: ") + e.what());
        try {
            updateStatus(BusStatus::Error);
        } catch (const std::exception& statusError) {
            logger().error(std::string("Failed to update status to Error: ") + statusError.what());
        }
        return false;
    }

    // SystemStartedEvent is published after the try block, still under the lock, and a failed
    // publish only logs a warning because initialisation has already succeeded.
    if (m_eventBus) {
        try {
            logger().debug("Publishing SystemStartedEvent...");
            m_eventBus->publish(SystemStartedEvent());
            logger().debug("SystemStartedEvent published successfully");
        } catch (const std::exception& e) {
            logger().warning(std::string("Failed to publish system started event: ") + e.what());
        }
    }
    return true;
}

void BusCore::updateStatus(BusStatus status)
{
    // Publishes only on a real change: setting Idle twice emits one event. The event carries the
    // previous value returned by exchange, e.g. Initializing to Idle, and publish failures are
    // logged instead of thrown.
    if (status == m_status.load())
        return;
    const BusStatus old = m_status.exchange(status);
    try {
        publish(BusStatusChangedEvent(kBusName, old, status));
    } catch (const std::exception& e) {
        logger().error(std::string("Failed to publish BusStatusChangedEvent: ") + e.what());
    }
}

bool BusCore::addDevice(std::shared_ptr<Core::Bus::Device> device)
{
    // The null check comes before locking; an empty id or one already present is refused, so the
    // first device registered under an id stays.
    if (!device) {
        logger().error("Cannot add null device");
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (device->id.empty()) {
        logger().error("Device ID cannot be empty");
        return false;
    }
    if (m_devices.count(device->id)) {
        logger().warning("Device with ID '" + device->id + "' already exists");
        return false;
    }
    m_devices[device->id] = device;
    logger().info("Added device: " + device->name() + " (ID: " + device->id + ")");
    return true;
}

std::shared_ptr<Core::Bus::Device> BusCore::findDevice(const std::string& deviceId)
{
    // An unknown id yields null instead of inserting an entry.
    const auto it = m_devices.find(deviceId);
    return it == m_devices.end() ? nullptr : it->second;
}

bool BusCore::disconnectDevice(const std::string& deviceId)
{
    // Takes the lock and delegates, so shutdown can call this once per device after releasing its
    // own hold on m_mutex.
    std::lock_guard<std::mutex> lock(m_mutex);
    return disconnectDeviceLocked(deviceId);
}

bool BusCore::disconnectDeviceLocked(const std::string& deviceId)
{
    // Returns false only for an unknown id or an exception; a device that is not connected counts
    // as success with nothing done.
    try {
        const auto device = findDevice(deviceId);
        if (!device) {
            logger().error("Device with ID '" + deviceId + "' not found");
            return false;
        }
        if (device->status() != Core::Bus::DeviceStatus::Connected) {
            logger().warning("Device '" + deviceId + "' is not connected");
            return true;
        }
        logger().debug("Disconnecting from hardware device: " + deviceId);
        // A hardware-level failure, or a missing hardware manager, is only logged: the model
        // device is still marked Disconnected and the event still published, so the registry
        // follows the request either way.
        if (!m_hardwareManager || !m_hardwareManager->disconnectDevice(deviceId))
            logger().warning("Hardware disconnection failed for device: " + deviceId);
        device->setStatus(Core::Bus::DeviceStatus::Disconnected);
        logger().info("Disconnected from device: " + device->name());
        publish(HardwareDisconnectedEvent(deviceId, kUserRequested));
        // onDeviceDisconnected is virtual and runs here with m_mutex held.
        onDeviceDisconnected(deviceId, kUserRequested);
        return true;
    } catch (const std::exception& e) {
        logger().error("Failed to disconnect from device '" + deviceId + "': " + e.what());
        return false;
    }
}

void BusCore::shutdown()
{
    // A unique_lock is used because the lock must be released while devices are disconnected:
    // disconnectDevice takes m_mutex itself, and holding it across those calls would block
    // forever.
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_initialized)
        return;
    logger().info("Shutting down BusCore...");
    // Receiving is cleared directly, without asking the hardware manager to stop.
    m_receiving = false;

    // Ids are collected under the lock and then disconnected one by one, each call relocking on
    // its own.
    std::vector<std::string> connected;
    for (const auto& [id, device] : m_devices) {
        if (device && device->status() == Core::Bus::DeviceStatus::Connected)
            connected.push_back(id);
    }
    lock.unlock();
    for (const auto& id : connected)
        disconnectDevice(id);
    lock.lock();

    // After relocking, handlers, devices and the initialised flag are cleared and Uninitialized is
    // published, which lets initialize run the full sequence again later.
    m_messageHandlers.clear();
    m_errorHandlers.clear();
    m_devices.clear();
    m_initialized = false;
    updateStatus(BusStatus::Uninitialized);
    logger().info("BusCore shutdown completed");
}

std::vector<std::shared_ptr<Core::Bus::Device>> BusCore::getConnectedDevices()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Shared pointers are returned, so callers keep these devices alive even after shutdown clears
    // the registry.
    std::vector<std::shared_ptr<Core::Bus::Device>> connected;
    for (const auto& [id, device] : m_devices) {
        if (device && device->status() == Core::Bus::DeviceStatus::Connected)
            connected.push_back(device);
    }
    return connected;
}

bool BusCore::startReceiving()
{
    // Checks run in order: initialised, not already receiving (which returns true), at least one
    // connected device, a hardware manager, then a successful hardware start; only after all of
    // them do the flag and status change to Receiving.
    try {
        if (!m_initialized) {
            logger().error("BusCore not initialized");
            return false;
        }
        if (m_receiving) {
            logger().warning("Already receiving messages");
            return true;
        }
        if (getConnectedDevices().empty()) {
            logger().error("No connected devices to receive from");
            return false;
        }
        if (!m_hardwareManager) {
            logger().error("HardwareManager not available");
            return false;
        }
        if (!m_hardwareManager->startReceiving()) {
            logger().error("Failed to start hardware receiving");
            return false;
        }
        m_receiving = true;
        updateStatus(BusStatus::Receiving);
        logger().info("Started receiving messages");
        return true;
    } catch (const std::exception& e) {
        logger().error(std::string("Failed to start receiving: ") + e.what());
        return false;
    }
}

bool BusCore::stopReceiving()
{
    // Stopping when not receiving reports success; a hardware failure leaves m_receiving and the
    // status unchanged.
    std::lock_guard<std::mutex> lock(m_mutex);
    try {
        if (!m_receiving) {
            logger().warning("Not currently receiving messages");
            return true;
        }
        if (!m_hardwareManager) {
            logger().error("HardwareManager not available");
            return false;
        }
        if (!m_hardwareManager->stopReceiving()) {
            logger().error("Failed to stop hardware receiving");
            return false;
        }
        m_receiving = false;
        updateStatus(BusStatus::Idle);
        logger().info("Stopped receiving messages");
        return true;
    } catch (const std::exception& e) {
        logger().error(std::string("Failed to stop receiving: ") + e.what());
        return false;
    }
}

void BusCore::setMessageHandler(const std::string& name, MessageHandler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An empty handler removes the entry under that name, so passing a default-constructed
    // function unregisters it.
    if (handler)
        m_messageHandlers[name] = std::move(handler);
    else
        m_messageHandlers.erase(name);
}

void BusCore::setErrorHandler(const std::string& name, ErrorHandler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (handler)
        m_errorHandlers[name] = std::move(handler);
    else
        m_errorHandlers.erase(name);
}

std::shared_ptr<Core::Bus::Message> BusCore::parseRawMessage(const std::vector<uint8_t>& raw, const std::string&)
{
    if (raw.size() < 4)
        return nullptr;
    // The identifier is assembled big-endian: bytes 00 00 01 23 give 0x123, which check then
    // validates as a standard identifier before anything is allocated.
    const uint32_t id = (static_cast<uint32_t>(raw[0]) << 24) | (static_cast<uint32_t>(raw[1]) << 16)
        | (static_cast<uint32_t>(raw[2]) << 8) | static_cast<uint32_t>(raw[3]);
    Core::Bus::FrameId::check(id, false);
    // Everything after the fourth byte is payload; a block of exactly 4 bytes gives an empty
    // payload, length 0 and no setData call.
    const std::vector<uint8_t> payload(raw.begin() + 4, raw.end());
    // The length is an 8-bit count, as the raw block format carries it.
    const auto length = static_cast<uint16_t>(static_cast<uint8_t>(payload.size()));
    auto message = std::make_shared<Core::Bus::Message>(Core::Bus::FrameId(id, false), "ParsedMessage", length,
                                                        Core::Bus::Protocol::CAN);
    if (!payload.empty())
        message->setData(payload);
    // The timestamp is taken at parse time, not read from the raw block.
    message->touchTimestamp();
    return message;
}

void BusCore::onMessageReceived(const std::vector<uint8_t>& raw, const std::string& source)
{
    // A null parse, from fewer than 4 bytes, is dropped without counting; exceptions from parsing
    // or publishing go to onError with code 0.
    try {
        const auto message = parseRawMessage(raw, source);
        if (!message)
            return;
        ++m_messagesReceived;
        publish(MessageReceivedEvent(message->id(), message->data(), Core::Bus::protocolToString(message->protocol())));
        // Handlers run only after the event has been published.
        notifyMessageHandlers(*message);
    } catch (const std::exception& e) {
        onError(std::string("Failed to process received message: ") + e.what(), 0);
    }
}

void BusCore::notifyMessageHandlers(const Core::Bus::Message& message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An exception from one handler is logged and the remaining handlers still run.
    for (const auto& [name, handler] : m_messageHandlers) {
        try {
            handler(message);
        } catch (const std::exception& e) {
            logger().error("Error in message handler '" + name + "': " + e.what());
        }
    }
}

void BusCore::onDeviceConnected(const std::string& deviceId)
{
    logger().info("Device connected event processed: " + deviceId);
}

void BusCore::onDeviceDisconnected(const std::string& deviceId, const std::string& reason)
{
    logger().info("Device disconnected event processed: " + deviceId + " (Reason: " + reason + ")");
}

void BusCore::onError(const std::string& message, int code)
{
    // The history keeps the newest kMaxErrorHistory entries: the 101st error erases the oldest.
    // Publishing and the error handlers both run while m_mutex is held.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastError = message;
    m_errorHistory.push_back(message);
    if (m_errorHistory.size() > kMaxErrorHistory)
        m_errorHistory.erase(m_errorHistory.begin());
    ++m_errorCount;
    logger().error("BusCore error: " + message + " (Code: " + std::to_string(code) + ")");
    publish(ErrorEvent(message, "BusCore", code));
    notifyErrorHandlers(message, code);
}

void BusCore::notifyErrorHandlers(const std::string& message, int code)
{
    // Takes no lock of its own; its only caller, onError, already holds m_mutex.
    for (const auto& [name, handler] : m_errorHandlers) {
        try {
            handler(message, code);
        } catch (const std::exception& e) {
            logger().error("Error in error handler '" + name + "': " + e.what());
        }
    }
}

void BusCore::resetStats()
{
    // Called from initialize under the lock; each atomic counter is zeroed separately.
    m_messagesReceived = 0;
    m_messagesSent = 0;
    m_errorCount = 0;
    m_bytesReceived = 0;
    m_bytesSent = 0;
    logger().debug("Reset processing statistics");
}

void BusCore::clearErrorHistory()
{
    m_errorHistory.clear();
    m_lastError.clear();
    logger().debug("Cleared error history");
}

BusCore::Statistics BusCore::statistics() const
{
    // Each counter is loaded separately without the mutex, so the values are not read at one
    // single instant.
    return Statistics{m_messagesReceived.load(), m_messagesSent.load(), m_errorCount.load(), m_bytesReceived.load(),
                      m_bytesSent.load()};
}

std::vector<std::string> BusCore::errorHistory()
{
    // A copy is returned so the caller can read it after the lock is released.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errorHistory;
}

std::string BusCore::lastError()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastError;
}

} // namespace Core::Services
