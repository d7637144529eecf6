#pragma once

#include "drivers/can_simulation/CanDemoFrames.h"
#include "drivers/can_simulation/CanSimulationSlots.h"
#include "drivers/simulation_common/SimulatedDriverBase.h"

#include <mutex>
#include <string>
#include <vector>

namespace Drivers {

// The built-in virtual CAN interface: no hardware, no library. While receiving, its
// worker sends the demo frames on channel 0 every pass (about 20 ms); every frame the
// application sends comes back through the message callback as its transmit echo.
class CanSimulationDriver : public SimulatedDriverBase {
public:
    explicit CanSimulationDriver(const std::string& interfaceId);
    ~CanSimulationDriver() override;

    bool isLinDriver() override;
    std::vector<DeviceConfiguration> getDefaultConfigurations() override;
    bool validateConfiguration(const DeviceConfiguration& configuration) override;
    std::vector<uint8_t> getSupportedProtocols() override;
    bool supportsProtocol(uint8_t protocol) override;
    uint8_t getProtocol() override;
    bool refreshDeviceList() override;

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
    std::shared_ptr<BaseMessage> echoCopy(const BaseMessage& frame) override;
    void receiveLoop() override;
    void onReceivingStopped() override;
    // The frames of the worker's periodic pass, then of its response pass, added to `frames`.
    void addSlotFrames(std::vector<std::shared_ptr<BaseMessage>>& frames);

    std::vector<CanDemoFrame> m_demoFrames; // under m_demoMutex
    std::mutex m_demoMutex;
    CanSimulationSlots m_slots;
};

} // namespace Drivers
