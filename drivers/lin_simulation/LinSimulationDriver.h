#pragma once

#include "drivers/lin_simulation/LinDemoFrames.h"
#include "drivers/lin_simulation/LinScheduleState.h"
#include "drivers/simulation_common/SimulatedDriverBase.h"
#include "drivers/simulation_common/SimulationThread.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Drivers {

// The built-in virtual LIN interface: no hardware, no library. While receiving, its demo
// thread sends the frame pool on every configured LIN channel; every frame the application
// sends comes back through the message callback as its transmit echo; and it runs LIN
// schedule tables as master on a runner thread of its own, answering slave-response slots
// from the frame pool. The demo thread and the runner are independent of each other.
class LinSimulationDriver : public SimulatedDriverBase {
public:
    explicit LinSimulationDriver(const std::string& interfaceId);
    ~LinSimulationDriver() override;

    bool isLinDriver() override;
    bool disconnect() override;
    std::vector<DeviceConfiguration> getDefaultConfigurations() override;
    bool validateConfiguration(const DeviceConfiguration& configuration) override;
    std::vector<uint8_t> getSupportedProtocols() override;
    bool supportsProtocol(uint8_t protocol) override;
    uint8_t getProtocol() override;
    bool refreshDeviceList() override;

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
    std::shared_ptr<BaseMessage> echoCopy(const BaseMessage& frame) override;
    void receiveLoop() override;
    void scheduleLoop();
    // Ends the schedule runner and waits for it.
    void stopRunner();
    std::optional<std::vector<uint8_t>> slaveResponse(uint8_t id, uint32_t headersSent);

    std::vector<LinDemoFrame> m_demoFrames; // under m_demoMutex
    LinScheduleState m_schedule;            // under m_scheduleMutex

    // Lock order: schedule before demo.
    std::mutex m_demoMutex;
    std::mutex m_scheduleMutex;
    // Serialises starting and stopping the runner, whose running flag is this driver's own
    // (apart from the base's receiving flag).
    std::mutex m_runnerControlMutex;
    SimulationThread m_runner;
};

} // namespace Drivers
