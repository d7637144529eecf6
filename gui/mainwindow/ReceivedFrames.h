#pragma once

#include "core/bus/Message.h"
#include "core/hardware/CanBusHealth.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Drivers {
class BaseMessage;
}
namespace Core::Models {
class Project;
}

namespace GUI::MainWindow {

// Wall-clock message time (100 ns ticks since 1970) of a driver's steady-clock nanoseconds. The
// offset between the two clocks is taken once per process (the first call may come from any
// thread), so frames of one run keep the drivers' spacing.
int64_t steadyToMessageTime(int64_t steadyNs);

// The monitor's message for one received hardware frame, with the channel's bus health brought
// up to date on the way. A CAN error report that stands for no error frame only updates the
// health and gives nothing; one that does becomes an "ErrorFrame" message. Throws
// std::invalid_argument for an identifier out of its format's range (health untouched then).
std::optional<Core::Bus::Message> messageFromHardwareFrame(const Drivers::BaseMessage& frame,
                                                           Core::Hardware::CanBusHealth& health);

// The driver frame to send for a bus message. A LIN frame takes the classic checksum when the open
// project (may be null) says its identifier uses it on that channel.
std::shared_ptr<Drivers::BaseMessage> driverFrameFromMessage(const Core::Bus::Message& message,
                                                             const Core::Models::Project* project);

} // namespace GUI::MainWindow
