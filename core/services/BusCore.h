#pragma once

#include "core/bus/Device.h"
#include "core/bus/Message.h"
#include "infrastructure/events/Events.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Drivers {
class HardwareManager;
} // namespace Drivers

namespace Core::Services {

using BusStatus = Infrastructure::Events::BusStatus;

// The bus service of the core layer: a registry of bus-model devices, the hardware manager,
// its own status published as events, parsing of raw byte blocks into messages, and an error
// history. Subscribers of its events and its named handlers run while it holds its mutex and
// must not call back into an operation that takes it.
class BusCore {
public:
    struct Statistics {
        uint64_t messagesReceived = 0;
        uint64_t messagesSent = 0;
        uint64_t errorCount = 0;
        uint64_t bytesReceived = 0;
        uint64_t bytesSent = 0;
    };

    using MessageHandler = std::function<void(const Core::Bus::Message&)>;
    using ErrorHandler = std::function<void(const std::string& message, int code)>;

    static constexpr std::size_t kMaxErrorHistory = 100;

    explicit BusCore(std::shared_ptr<Infrastructure::Events::EventBus> eventBus);
    virtual ~BusCore();
    BusCore(const BusCore&) = delete;
    BusCore& operator=(const BusCore&) = delete;

    virtual bool initialize();
    void shutdown();

    bool addDevice(std::shared_ptr<Core::Bus::Device> device);
    bool disconnectDevice(const std::string& deviceId);
    bool startReceiving();
    bool stopReceiving();
    std::vector<std::shared_ptr<Core::Bus::Device>> getConnectedDevices();

    // Named receivers of parsed messages and of errors; a later one under the same name replaces
    // the earlier.
    void setMessageHandler(const std::string& name, MessageHandler handler);
    void setErrorHandler(const std::string& name, ErrorHandler handler);

    // Four bytes of big-endian identifier (standard, at most 0x7FF), then the payload.
    // Null for fewer than 4 bytes; throws std::invalid_argument for a bad identifier or payload.
    static std::shared_ptr<Core::Bus::Message> parseRawMessage(const std::vector<uint8_t>& raw,
                                                               const std::string& source);

    virtual void onMessageReceived(const std::vector<uint8_t>& raw, const std::string& source);
    virtual void onDeviceConnected(const std::string& deviceId);
    virtual void onDeviceDisconnected(const std::string& deviceId, const std::string& reason);
    virtual void onError(const std::string& message, int code);
    virtual void updateStatus(BusStatus status);

    BusStatus status() const noexcept { return m_status.load(); }
    bool isInitialized() const noexcept { return m_initialized.load(); }
    bool isReceiving() const noexcept { return m_receiving.load(); }
    Statistics statistics() const;
    std::vector<std::string> errorHistory();
    std::string lastError();
    std::shared_ptr<Drivers::HardwareManager> hardwareManager() const { return m_hardwareManager; }

private:
    // Called with m_mutex held.
    std::shared_ptr<Core::Bus::Device> findDevice(const std::string& deviceId);
    bool disconnectDeviceLocked(const std::string& deviceId);
    void resetStats();
    void clearErrorHistory();
    void notifyMessageHandlers(const Core::Bus::Message& message);
    void notifyErrorHandlers(const std::string& message, int code);
    void publish(const Infrastructure::Events::Event& event);

    std::mutex m_mutex;
    std::atomic<bool> m_initialized{false};
    std::atomic<bool> m_receiving{false};
    std::atomic<BusStatus> m_status{BusStatus::Uninitialized};
    std::shared_ptr<Infrastructure::Events::EventBus> m_eventBus;
    std::shared_ptr<Drivers::HardwareManager> m_hardwareManager;
    std::unordered_map<std::string, std::shared_ptr<Core::Bus::Device>> m_devices;
    std::unordered_map<std::string, MessageHandler> m_messageHandlers;
    std::unordered_map<std::string, ErrorHandler> m_errorHandlers;
    std::atomic<uint64_t> m_messagesReceived{0};
    std::atomic<uint64_t> m_messagesSent{0};
    std::atomic<uint64_t> m_errorCount{0};
    std::atomic<uint64_t> m_bytesReceived{0};
    std::atomic<uint64_t> m_bytesSent{0};
    std::vector<std::string> m_errorHistory;
    std::string m_lastError;
};

} // namespace Core::Services
