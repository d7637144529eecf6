#pragma once

#include <cstdint>

namespace NvbStandin {

// Status codes of the library. 0 is success; the bit values are what hosts test for.
namespace Status {
constexpr uint32_t Ok = 0;
constexpr uint32_t InvalidParameter = 0x1;
constexpr uint32_t NotInitialized = 0x2;
constexpr uint32_t BusError = 0x4;
constexpr uint32_t TxQueueFull = 0x8;
constexpr uint32_t RxOverrun = 0x10;
constexpr uint32_t RxEmpty = 0x20;
constexpr uint32_t AlreadyInitialized = 0x40;
constexpr uint32_t InvalidChannel = 0x80;
constexpr uint32_t InvalidBitrate = 0x100;
constexpr uint32_t NoDevice = 0x200;
constexpr uint32_t NotSupportedByFirmware = 0x400;
constexpr uint32_t DeviceInUse = 0x800;
constexpr uint32_t SlotOutOfRange = 0x1000;
constexpr uint32_t UsbError = 0x2000;
constexpr uint32_t InvalidRequest = 0x8000;
constexpr uint32_t DataMismatch = 0x20000;
constexpr uint32_t WrongHardware = 0x40000;
constexpr uint32_t NegativeResponse = 0x100000;
constexpr uint32_t Timeout = 0x200000;
constexpr uint32_t Busy = 0x400000;
constexpr uint32_t PositiveAfterPending = 0x2000000;
constexpr uint32_t NotConnected = 0x4000000;
constexpr uint32_t Rejected = 0x8000000;
} // namespace Status

// English text of a status code, or null for a code the library does not define.
const char* statusText(uint32_t status);

} // namespace NvbStandin
