#pragma once

#include "drivers/can_simulation/CanDemoFrames.h"
#include "drivers/can_simulation/CanSimulationSlots.h"
#include "drivers/interface/HardwareInterface.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Drivers {

// The built-in virtual CAN interface: no hardware, no library. While receiving, its
// worker sends the demo frames on channel 0 every pass (about 20 ms); every frame the
// application sends comes back through the message callback as its transmit echo.
class CanSimulationDriver : public HardwareInterface {
public:
    explicit CanSimulationDriver(const std::string& interfaceId);
    ~CanSimulationDriver() override;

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

    // Emulated device-side periodic transmit and automatic responses: set while connected,
    // run by the worker while receiving, dropped when reception stops.
    int32_t periodicSlotCount() override;
    bool setPeriodic(uint8_t slot, const BaseMessage& frame, uint32_t periodUs, uint32_t repeatCount) override;
    bool updatePeriodic(uint8_t channel, uint8_t slot, const std::vector<uint8_t>& data) override;
    bool clearPeriodic(uint8_t channel, uint8_t slot, uint32_t* sentCount) override;
    bool periodicStats(uint8_t channel, uint8_t slot, uint32_t* sentCount) override;
    int32_t autoResponseSlotCount() override;
    bool setAutoResponse(uint8_t slot, const AutoResponseSlotConfig& config) override;
    bool clearAutoResponse(uint8_t slot) override;
    bool autoResponseStats(uint8_t slot, uint32_t* responseCount, uint32_t* maxLatencyUs) override;

private:
    void receiveLoop();
    // Calls the message callback under callbackMutex (a standard exception is logged
    // and swallowed), then counts the frame as sent or received.
    void deliver(const std::shared_ptr<BaseMessage>& frame, bool transmitted);
    void setLastError(const std::string& text);
    bool stopReceivingLocked();
    // The worker's periodic pass, then its response pass.
    void runSlotPasses();

    // The base's `initialized` and `receiving` flags serve as this driver's own.
    std::string m_lastError;                // under m_errorMutex
    std::vector<AvailableDevice> m_devices; // under m_deviceMutex
    std::vector<CanDemoFrame> m_demoFrames; // under m_demoMutex
    std::thread m_receiveThread;
    CanSimulationSlots m_slots;

    std::mutex m_configMutex;
    std::mutex m_errorMutex;
    std::mutex m_deviceMutex;
    std::mutex m_demoMutex;
    // Serialises starting and stopping the worker; wakes its pause early on stop.
    std::mutex m_workerMutex;
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
};

} // namespace Drivers
