/*
 * Fills the hardware registry with the driver kinds built into the program. Each kind gets a
 * factory that builds the driver for an interface id, a default configuration and a description
 * text, all stored under one bus and device key. The two helpers adapt a driver class to the
 * factory signature and gather four configuration fields.
 */
#include "drivers/can_simulation/CanSimulationDriver.h"
#include "drivers/lin_simulation/LinSimulationDriver.h"
#include "drivers/nvb/TarvoNvbDriver.h"
#include "drivers/peak_can/PeakCANDriver.h"
#include "drivers/peak_lin/PeakLINDriver.h"
#include "drivers/registry/HardwareFactory.h"

namespace {

template <typename Driver>
HardwareFactory::DriverFactory factoryOf()
{
    // The lambda captures nothing. Each call builds a fresh Driver from the interface id and hands
    // ownership to the caller, so Driver must derive from HardwareInterface and be constructible
    // from a string.
    return [](const std::string& interfaceId) -> std::unique_ptr<Drivers::HardwareInterface> {
        return std::make_unique<Driver>(interfaceId);
    };
}

Drivers::DeviceConfiguration preset(const char* connectionType, uint8_t deviceType, int32_t bitrate, uint8_t protocol)
{
    // Fields not passed in, such as deviceName, keep whatever DeviceConfiguration gives them by
    // default.
    Drivers::DeviceConfiguration configuration;
    configuration.connectionType = connectionType;
    configuration.deviceType = deviceType;
    configuration.bitrate = bitrate;
    configuration.protocol = protocol;
    return configuration;
}

} // namespace

// The five driver kinds offered out of the box, in registration order. The maker's adapter has
// no LIN key of its own: its LIN channels are opened by the same driver as its CAN channels.
void HardwareFactory::registerBuiltinDrivers()
{
    using namespace Drivers;
    // The five keys are all distinct, so no registration here replaces another; addBuiltinKind
    // overwrites silently on a repeated key. CAN kinds default to 500000 and LIN kinds to 19200.
    addBuiltinKind({kBusCan, DeviceKind::Peak}, factoryOf<PeakCANDriver>(),
                   preset("CAN", DeviceKind::Peak, 500000, FrameType::Can20A), "CAN 2.0A/B, CAN FD support");
    addBuiltinKind({kBusLin, DeviceKind::Peak}, factoryOf<PeakLINDriver>(),
                   preset("LIN", DeviceKind::Peak, 19200, FrameType::Lin),
                   "LIN 2.1, Master/Slave mode, baud 1000-20000, PLIN-USB connectivity");
    addBuiltinKind({kBusCan, DeviceKind::TarvoAdapter}, factoryOf<TarvoNvbDriver>(),
                   preset("CAN", DeviceKind::TarvoAdapter, 500000, FrameType::Can20A),
                   "CAN 2.0A/B, 2 CAN channels, USB connectivity, TX aggregation");
    // Both simulation kinds share the device kind, so the bus type alone tells them apart in the
    // registry.
    addBuiltinKind({kBusLin, DeviceKind::Simulation}, factoryOf<LinSimulationDriver>(),
                   preset("LIN-SIM", DeviceKind::Simulation, 19200, FrameType::Lin),
                   "Virtual LIN device, no hardware required, demo schedule based");
    addBuiltinKind({kBusCan, DeviceKind::Simulation}, factoryOf<CanSimulationDriver>(),
                   preset("CAN-SIM", DeviceKind::Simulation, 500000, FrameType::Can20A),
                   "Virtual CAN device, no hardware required, demo schedule based, DBC decode compatible");
}
