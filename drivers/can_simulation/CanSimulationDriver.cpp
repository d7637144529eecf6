/*
 * Implements the simulated CAN driver on the shared simulated-driver base: it publishes one fixed
 * device and accepts CAN 2.0A, 2.0B and FD configurations. Each worker pass builds the due demo
 * frames and offers each one to the emulated auto-response slots. It then appends the due periodic
 * and response frames, orders everything by timestamp, and delivers the result. Stopping reception
 * clears every slot, so slots must be set again after a restart.
 */
#include "drivers/can_simulation/CanSimulationDriver.h"

#include "drivers/interface/CANMessage.h"

#include <algorithm>
#include <chrono>

namespace Drivers {

CanSimulationDriver::CanSimulationDriver(const std::string& id)
    : SimulatedDriverBase(id, "CAN Simulation", "CAN Simulation receiving started (demo 帧池周期发送, D019)",
                          simulationConfiguration("Simulation CAN", "CAN-SIM", FrameType::Can20A, 500000)),
      m_demoFrames(defaultCanDemoFrames())
{
    logConstructed(m_demoFrames.size());
}

CanSimulationDriver::~CanSimulationDriver()
{
    shutDown();
}

bool CanSimulationDriver::isLinDriver() { return false; }

std::shared_ptr<BaseMessage> CanSimulationDriver::echoCopy(const BaseMessage& frame)
{
    // The echo is a copy, marked as sent at this moment; the caller's frame stays as the
    // caller built it (it may be queued again or reused by a sequence).
    return cloneMessage(frame);
}

void CanSimulationDriver::onReceivingStopped()
{
    m_slots.clear();
}

std::vector<DeviceConfiguration> CanSimulationDriver::getDefaultConfigurations()
{
    return configurationsAt({100000, 125000, 250000, 500000, 800000, 1000000});
}

bool CanSimulationDriver::validateConfiguration(const DeviceConfiguration& configuration)
{
    // Rejects an empty device name and any protocol value above FrameType::CanFd.
    return !configuration.deviceName.empty() && configuration.protocol <= FrameType::CanFd;
}

std::vector<uint8_t> CanSimulationDriver::getSupportedProtocols()
{
    return {FrameType::Can20A, FrameType::Can20B, FrameType::CanFd};
}

bool CanSimulationDriver::supportsProtocol(uint8_t protocol) { return protocol <= FrameType::CanFd; }

uint8_t CanSimulationDriver::getProtocol() { return getConfiguration().protocol; }

bool CanSimulationDriver::refreshDeviceList()
{
    AvailableDevice device;
    device.deviceId = "SIM-CAN-1";
    device.deviceName = "Simulation CAN Device";
    device.serialNumber = "SIM-0001";
    device.deviceType = DeviceKind::Simulation;
    device.spareByte = 0;
    device.supportedProtocols = {FrameType::Can20A, FrameType::Can20B, FrameType::CanFd};
    publishDevice(std::move(device));
    return true;
}

void CanSimulationDriver::receiveLoop()
{
    runPasses([this](const WorkerPass& pass) {
        std::vector<std::shared_ptr<BaseMessage>> frames;
        // Returns only the rows whose time has come at this pass's elapsed time, read under
        // m_demoMutex.
        for (const CanDemoFrame& demo : dueDemoRows(m_demoMutex, m_demoFrames, pass.elapsedMs)) {
            // A row without a generator sends `length` zero bytes; a longer payload is cut, and a
            // shorter one is padded with zeros to `length`.
            std::vector<uint8_t> payload = demo.generator ? demo.generator(pass.index) : std::vector<uint8_t>();
            payload.resize(demo.length, 0);

            auto frame = std::make_shared<CANMessage>(demo.id, 0, payload, false);
            frame->isExtended = demo.extended;
            frame->timestamp = pass.nowNs;
            // Each demo frame is offered to the auto-response slots as though it had been
            // received, so a slot that matches a demo id queues a response.
            m_slots.matchReceived(*frame, std::chrono::steady_clock::now());
            frames.push_back(std::move(frame));
        }
        // Slot frames are collected after matching, so a response with zero delay leaves in the
        // same pass as its request.
        addSlotFrames(frames);
        // The periodic frames carry the times they were planned for, mostly before this pass
        // began: in time order they keep those times.
        std::stable_sort(frames.begin(), frames.end(),
                         [](const auto& a, const auto& b) { return a->timestamp < b->timestamp; });
        // Slot frames carry isTx and are delivered as transmitted; demo frames are delivered as
        // received.
        for (const auto& frame : frames)
            deliver(frame, frame->isTx);
    });
}

} // namespace Drivers
