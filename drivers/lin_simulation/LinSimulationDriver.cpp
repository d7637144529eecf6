/*
 * Implements the simulated LIN device. It reports one virtual device whose LIN channel count comes
 * from an environment variable. It accepts only LIN configurations. While receiving, it delivers
 * the demo frame pool on each channel named in the "lin_channels" parameter. Disconnecting ends
 * the schedule runner and forgets the schedule state before the base class disconnects.
 */
#include "drivers/lin_simulation/LinSimulationDriver.h"

#include "drivers/interface/LINMessage.h"
#include "drivers/lin_simulation/LinSimulationSettings.h"

#include <cstdlib>

namespace Drivers {

LinSimulationDriver::LinSimulationDriver(const std::string& id)
    : SimulatedDriverBase(id, "LIN Simulation", "LIN Simulation receiving started (demo 帧池周期发送, D017)",
                          simulationConfiguration("Simulation LIN", "LIN-SIM", FrameType::Lin, 19200)),
      m_demoFrames(defaultLinDemoFrames())
{
    logConstructed(m_demoFrames.size());
}

LinSimulationDriver::~LinSimulationDriver()
{
    // The base shuts down first, then the schedule runner is ended and joined, so the runner is
    // gone before the members it uses are destroyed.
    shutDown();
    stopRunner();
}

bool LinSimulationDriver::isLinDriver() { return true; }

bool LinSimulationDriver::disconnect()
{
    // The runner is stopped before the schedule mutex is taken. stopRunner waits for the runner,
    // whose loop locks that mutex, so holding it here could block the wait.
    stopRunner();
    {
        std::lock_guard<std::mutex> lock(m_scheduleMutex);
        // Clearing drops tables, publisher data and statistics, so a later connection starts with
        // no schedule.
        m_schedule.clear();
    }
    return SimulatedDriverBase::disconnect();
}

std::shared_ptr<BaseMessage> LinSimulationDriver::echoCopy(const BaseMessage& frame)
{
    // The echo is a LIN frame when a LIN frame was sent; anything else comes back with
    // its base fields only.
    if (const auto* lin = dynamic_cast<const LINMessage*>(&frame))
        return std::make_shared<LINMessage>(*lin);
    return std::make_shared<BaseMessage>(frame);
}

std::vector<DeviceConfiguration> LinSimulationDriver::getDefaultConfigurations()
{
    return configurationsAt({1000, 2400, 9600, 10417, 19200, 20000});
}

bool LinSimulationDriver::validateConfiguration(const DeviceConfiguration& configuration)
{
    // Only the device name and protocol are checked; any baud rate passes.
    return !configuration.deviceName.empty() && configuration.protocol == FrameType::Lin;
}

std::vector<uint8_t> LinSimulationDriver::getSupportedProtocols() { return {FrameType::Lin}; }
bool LinSimulationDriver::supportsProtocol(uint8_t protocol) { return protocol == FrameType::Lin; }
uint8_t LinSimulationDriver::getProtocol() { return FrameType::Lin; }

bool LinSimulationDriver::refreshDeviceList()
{
    AvailableDevice device;
    device.deviceId = "SIM-LIN-1";
    device.deviceName = "Simulation LIN Device";
    device.serialNumber = "SIM-0001";
    device.deviceType = DeviceKind::Simulation;
    device.spareByte = 1;
    device.supportedProtocols = {FrameType::Lin};
    device.canChannelCount = 0;
    // Yields 1 or 2 channels; an unset variable gives 1.
    device.linChannelCount = linSimulationChannelCount(std::getenv("TARVO_SIM_LIN_CHANNELS"));
    publishDevice(std::move(device));
    return true;
}

void LinSimulationDriver::receiveLoop()
{
    // Read once when the loop starts, so a changed parameter applies only from the next start. An
    // empty or unreadable value gives channel 0 alone.
    const std::vector<uint8_t> channels = parseLinSimulationChannels(getConfiguration().getParameter("lin_channels"));

    runPasses([&](const WorkerPass& pass) {
        for (const LinDemoFrame& demo : dueDemoRows(m_demoMutex, m_demoFrames, pass.elapsedMs)) {
            const std::vector<uint8_t> payload = linDemoPayload(demo, pass.index);
            for (uint8_t channel : channels) {
                // The id is masked to the six LIN id bits, e.g. 0x7F becomes 0x3F. Every channel
                // gets the same payload and timestamp within one pass.
                auto frame = std::make_shared<LINMessage>(demo.id & 0x3F, channel, payload);
                frame->timestamp = pass.nowNs;
                frame->checksum = 0;
                frame->checksumValid = true;
                frame->isPublisher = true;
                deliver(frame, false);
            }
        }
    });
}

} // namespace Drivers
