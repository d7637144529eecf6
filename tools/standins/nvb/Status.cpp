/*
 * Maps each status code declared in Status.h to its English message. The switch matches exact
 * values only, so a combined bit value such as InvalidParameter | NotInitialized, or any code
 * Status.h does not declare, falls through to the default.
 */
#include "Status.h"

namespace NvbStandin {

const char* statusText(uint32_t status)
{
    // Each case returns a string literal with static storage, so callers may keep the pointer.
    switch (status) {
    case Status::Ok: return "No error";
    case Status::InvalidParameter: return "Invalid parameter";
    case Status::NotInitialized: return "Channel not initialized";
    case Status::BusError: return "CAN bus error (bus-off)";
    case Status::TxQueueFull: return "Transmit queue full";
    case Status::RxOverrun: return "Receive queue overrun";
    case Status::RxEmpty: return "Receive queue empty";
    case Status::AlreadyInitialized: return "Channel already initialized";
    case Status::InvalidChannel: return "Invalid channel";
    case Status::InvalidBitrate: return "Invalid bit rate or bit timing";
    case Status::NoDevice: return "No device found";
    case Status::NotSupportedByFirmware: return "Not supported by the firmware";
    case Status::DeviceInUse: return "Device in use";
    case Status::SlotOutOfRange: return "Slot index out of range";
    case Status::UsbError: return "USB transfer failed";
    case Status::InvalidRequest: return "Invalid request";
    case Status::DataMismatch: return "Invalid or mismatching data";
    case Status::WrongHardware: return "Firmware is not for this hardware";
    case Status::NegativeResponse: return "Negative response";
    case Status::Timeout: return "Response timeout";
    case Status::Busy: return "Device busy";
    case Status::PositiveAfterPending: return "Positive response after response pending";
    case Status::NotConnected: return "Not connected";
    case Status::Rejected: return "Rejected by the device";
    // Null rather than a generic text, so a caller can tell an unknown code apart and supply its
    // own message.
    default: return nullptr;
    }
}

} // namespace NvbStandin
