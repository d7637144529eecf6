#pragma once

// A hardware hub with the simulated CAN device connected, publishing on its own event bus: what
// the sending benchmarks send through, as the window does with a connected device.

#include "core/hardware/HardwareHub.h"
#include "drivers/can_simulation/CanSimulationDriver.h"
#include "infrastructure/events/EventBus.h"

#include <memory>

namespace BenchSupport {

struct SimulatedCanHub {
    std::shared_ptr<Infrastructure::Events::EventBus> bus = std::make_shared<Infrastructure::Events::EventBus>();
    std::shared_ptr<Core::Hardware::HardwareHub> hub = std::make_shared<Core::Hardware::HardwareHub>(bus);

    SimulatedCanHub()
    {
        auto driver = std::make_unique<Drivers::CanSimulationDriver>("bench");
        Drivers::DeviceConfiguration config;
        config.deviceName = "Simulation CAN";
        driver->initialize(config);
        driver->connect();
        hub->connect(std::move(driver));
    }
};

} // namespace BenchSupport
