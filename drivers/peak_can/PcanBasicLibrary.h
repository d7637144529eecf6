#pragma once

// The records, values and functions of PEAK's PCAN-Basic library as the PEAK CAN driver uses
// them. The records are passed to the library by address, so each is laid out as the library
// reads it.

#include "drivers/loader/SharedLibrary.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Drivers {

struct PcanMsg {
    uint32_t ID = 0;
    uint8_t MSGTYPE = 0;
    uint8_t LEN = 0;
    uint8_t DATA[8] = {};
};

struct PcanTimestamp {
    uint32_t millis = 0;
    uint16_t millis_overflow = 0;
    uint16_t micros = 0;
};

struct PcanMsgFd {
    uint32_t ID = 0;
    uint8_t MSGTYPE = 0;
    uint8_t DLC = 0;
    uint8_t DATA[64] = {};
};

// The CAN FD time stamp: microseconds.
using PcanTimestampFd = uint64_t;

static_assert(sizeof(PcanMsg) == 16 && offsetof(PcanMsg, DATA) == 6, "PcanMsg layout");
static_assert(sizeof(PcanTimestamp) == 8 && offsetof(PcanTimestamp, micros) == 6, "PcanTimestamp layout");
static_assert(sizeof(PcanMsgFd) == 72 && offsetof(PcanMsgFd, DATA) == 6, "PcanMsgFd layout");

namespace PcanStatus {
constexpr uint32_t Ok = 0;
// Bit of a read status: the receive queue is empty.
constexpr uint32_t QueueEmpty = 0x20;
// Opening: the channel is used by another application.
constexpr uint32_t HardwareInUse = 0x400;
// Opening: the channel is initialised already, by this process (PCAN_ERROR_INITIALIZE).
constexpr uint32_t AlreadyInitialized = 0x4000000;
constexpr uint32_t IllegalParameterValue = 0x8000;
} // namespace PcanStatus

namespace PcanMessageType {
constexpr uint8_t Standard = 0x00;
constexpr uint8_t Rtr = 0x01;
constexpr uint8_t Extended = 0x02;
constexpr uint8_t Fd = 0x04;
constexpr uint8_t Brs = 0x08;
constexpr uint8_t Esi = 0x10;
constexpr uint8_t Echo = 0x20;
constexpr uint8_t ErrorFrame = 0x40;
constexpr uint8_t Status = 0x80;
} // namespace PcanMessageType

namespace PcanParameter {
constexpr uint8_t ReceiveEvent = 3;
constexpr uint8_t ApiVersion = 5;
// Read: the hardware name; the driver also writes 1 to it to ask for hardware time stamps.
constexpr uint8_t HardwareName = 0x0E;
constexpr uint8_t AllowErrorFrames = 0x20;
constexpr uint8_t AllowEchoFrames = 0x2C;
} // namespace PcanParameter

constexpr uint16_t kPcanNoneBus = 0;
constexpr uint16_t kPcanUsbBusBase = 0x50; // PCAN_USBBUS1 is 0x51
constexpr uint16_t kPcanPciBusBase = 0x40; // PCAN_PCIBUS1 is 0x41
constexpr uint8_t kPcanHwTypeUsb = 5;
constexpr uint8_t kPcanHwTypePci = 4;
constexpr uint8_t kPcanModeExtended = 2;
constexpr uint16_t kPcanLanguageEnglish = 0x09;

// Every function the driver calls; all return the library's status (0: success).
struct PcanApi {
    uint32_t (*CAN_Initialize)(uint16_t channel, uint16_t btr0btr1, uint8_t hwType, uint32_t ioPort,
                               uint16_t interrupt) = nullptr;
    uint32_t (*CAN_InitializeFD)(uint16_t channel, const char* bitrateFd) = nullptr;
    uint32_t (*CAN_Uninitialize)(uint16_t channel) = nullptr;
    uint32_t (*CAN_GetStatus)(uint16_t channel) = nullptr;
    uint32_t (*CAN_Read)(uint16_t channel, PcanMsg* message, PcanTimestamp* timestamp) = nullptr;
    uint32_t (*CAN_ReadFD)(uint16_t channel, PcanMsgFd* message, PcanTimestampFd* timestamp) = nullptr;
    uint32_t (*CAN_Write)(uint16_t channel, PcanMsg* message) = nullptr;
    uint32_t (*CAN_WriteFD)(uint16_t channel, PcanMsgFd* message) = nullptr;
    uint32_t (*CAN_FilterMessages)(uint16_t channel, uint32_t fromId, uint32_t toId, uint8_t mode) = nullptr;
    uint32_t (*CAN_GetValue)(uint16_t channel, uint8_t parameter, void* buffer, uint32_t length) = nullptr;
    uint32_t (*CAN_SetValue)(uint16_t channel, uint8_t parameter, void* buffer, uint32_t length) = nullptr;
    uint32_t (*CAN_GetErrorText)(uint32_t error, uint16_t language, char* buffer) = nullptr;

    // Resolves every function above; false, with the library's lastError() naming the first
    // missing one, when one is absent.
    bool resolve(SharedLibrary& library);
};

// File name of the library on this platform and the environment variable that may hold its
// absolute path (for the run script and tests); without it the library is looked for beside
// the executable.
constexpr const char* kPcanLibraryFileName = "libpcanbasic.so";
constexpr const char* kPcanLibraryEnvironment = "TARVO_PCAN_LIBRARY";

std::string defaultPcanLibraryPath();

} // namespace Drivers
