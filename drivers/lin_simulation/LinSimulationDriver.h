#pragma once

#include "drivers/interface/HardwareInterface.h"
#include "drivers/lin_simulation/LinDemoFrames.h"
#include "drivers/lin_simulation/LinScheduleState.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Drivers {

// The built-in virtual LIN interface: no hardware, no library. While receiving, its demo
// thread sends the frame pool on every configured LIN channel; every frame the application
// sends comes back through the message callback as its transmit echo; and it runs LIN
// schedule tables as master on a runner thread of its own, answering slave-response slots
// from the frame pool. The demo thread and the runner are independent of each other.
class LinSimulationDriver : public HardwareInterface {
public:
    explicit LinSimulationDriver(const std::string& interfaceId);
    ~LinSimulationDriver() override;

    std::string getName() override;
    bool isLinDriver() override;
    uint8_t getDeviceType() override;
    std::string getVersion() override;
    bool initialize(const DeviceConfiguration& configuration) override;
    bool connect() override;
    bool disconnect() override;
    bool isConnected() override;
    HardwareStatus getStatus() override;
    bool sendMessage(const std::shared_ptr<BaseMessage>& frame) override;
    bool startReceiving() override;
    bool stopReceiving() override;
    bool isReceiving() override;
    bool setConfiguration(const DeviceConfiguration& configuration) override;
    DeviceConfiguration getConfiguration() override;
    std::vector<DeviceConfiguration> getDefaultConfigurations() override;
    bool validateConfiguration(const DeviceConfiguration& configuration) override;
    std::vector<uint8_t> getSupportedProtocols() override;
    bool supportsProtocol(uint8_t protocol) override;
    bool setProtocol(uint8_t protocol) override;
    uint8_t getProtocol() override;
    HardwareStatistics getStatistics() override;
    void resetStatistics() override;
    std::string getLastError() override;
    std::vector<HardwareError> getErrorHistory(size_t count) override;
    std::vector<AvailableDevice> getAvailableDevices() override;
    bool refreshDeviceList() override;
    bool selfTest() override;
    std::string getCapabilities() override;
    bool setParameter(const std::string& key, const std::string& value) override;
    std::string getParameter(const std::string& key, const std::string& defaultValue) override;

    // LIN schedule tables run by the simulated master. Only startLinSchedule uses the
    // channel: it becomes the channel of the schedule's frames.
    int32_t linScheduleSlotCount() override;
    bool runsLinSchedule() override;
    bool setLinSchedule(uint8_t channel, const std::vector<LinScheduleEntry>& entries) override;
    bool startLinSchedule(uint8_t channel) override;
    bool stopLinSchedule(uint8_t channel) override;
    bool setLinPublisher(uint8_t channel, uint8_t id, const std::vector<uint8_t>& data) override;
    bool linScheduleStats(uint8_t channel, uint8_t slotIndex, LinScheduleStats& out) override;

private:
    void receiveLoop();
    void scheduleLoop();
    // Calls the message callback under callbackMutex; a standard exception is logged and
    // swallowed.
    void callMessageCallback(const std::shared_ptr<BaseMessage>& frame);
    void setLastError(const std::string& text);
    bool stopReceivingLocked();
    // Ends the schedule runner and waits for it.
    void stopRunner();
    std::optional<std::vector<uint8_t>> slaveResponse(uint8_t id, uint32_t headersSent);

    // This driver's own flags; named apart from the base's flags of the same meaning,
    // which play no part here.
    std::atomic<bool> m_simInitialized{false};
    std::atomic<bool> m_simReceiving{false};

    std::string m_lastError;                // under m_errorMutex
    std::vector<AvailableDevice> m_devices; // under m_deviceMutex
    std::vector<LinDemoFrame> m_demoFrames; // under m_demoMutex
    LinScheduleState m_schedule;            // under m_scheduleMutex
    std::thread m_receiveThread;            // under m_workerMutex
    std::thread m_runnerThread;             // under m_runnerControlMutex
    std::atomic<bool> m_runnerAlive{false};

    // Lock order: configuration before device list; schedule before demo.
    std::mutex m_configMutex;
    std::mutex m_errorMutex;
    std::mutex m_deviceMutex;
    std::mutex m_demoMutex;
    std::mutex m_scheduleMutex;
    // Serialise starting and stopping the two threads; the wake pairs cut their pauses
    // short when they are told to end.
    std::mutex m_workerMutex;
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    std::mutex m_runnerControlMutex;
    std::mutex m_runnerWakeMutex;
    std::condition_variable m_runnerWake;
};

} // namespace Drivers
