#pragma once

// The records, values and functions of PEAK's PLIN-API library as the PEAK LIN driver uses
// them. The records are passed to the library by address, so each is laid out as the library
// reads it.

#include "drivers/loader/SharedLibrary.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Drivers {

struct PlinMsg {
    uint8_t FrameId = 0;
    uint8_t Length = 0;
    int32_t Direction = 0;
    int32_t ChecksumType = 0;
    uint8_t Data[8] = {};
    uint8_t Checksum = 0;
};

struct PlinRcvMsg {
    int32_t Type = 0;
    uint8_t FrameId = 0;
    uint8_t Length = 0;
    int32_t Direction = 0;
    int32_t ChecksumType = 0;
    uint8_t Data[8] = {};
    uint8_t Checksum = 0;
    int32_t ErrorFlags = 0;
    uint64_t TimeStamp = 0; // microseconds
    uint16_t hHw = 0;
};

struct PlinFrameEntry {
    uint8_t FrameId = 0;
    uint8_t Length = 0;
    int32_t Direction = 0;
    int32_t ChecksumType = 0;
    uint16_t Flags = 0;
    uint8_t InitialData[8] = {};
};

struct PlinVersion {
    int16_t Major = 0;
    int16_t Minor = 0;
    int16_t Revision = 0;
    int16_t Build = 0;
};

static_assert(sizeof(PlinMsg) == 24 && offsetof(PlinMsg, Data) == 12 && offsetof(PlinMsg, Checksum) == 20,
              "PlinMsg layout");
static_assert(sizeof(PlinRcvMsg) == 48 && offsetof(PlinRcvMsg, ErrorFlags) == 28 &&
                  offsetof(PlinRcvMsg, TimeStamp) == 32 && offsetof(PlinRcvMsg, hHw) == 40,
              "PlinRcvMsg layout");
static_assert(sizeof(PlinFrameEntry) == 24 && offsetof(PlinFrameEntry, Flags) == 12 &&
                  offsetof(PlinFrameEntry, InitialData) == 14,
              "PlinFrameEntry layout");
static_assert(sizeof(PlinVersion) == 8, "PlinVersion layout");

namespace PlinDirection {
constexpr int32_t Publisher = 1;
constexpr int32_t Subscriber = 2;
constexpr int32_t SubscriberAutoLength = 3;
} // namespace PlinDirection

namespace PlinChecksumType {
constexpr int32_t Classic = 1;
constexpr int32_t Enhanced = 2;
constexpr int32_t Automatic = 3;
} // namespace PlinChecksumType

namespace PlinErrorFlag {
constexpr int32_t SlaveNotResponding = 0x08;
constexpr int32_t Timeout = 0x10;
constexpr int32_t Checksum = 0x20;
} // namespace PlinErrorFlag

constexpr uint8_t kPlinModeSlave = 1;
constexpr uint8_t kPlinModeMaster = 2;
constexpr uint16_t kPlinClientParamConnectedHardware = 4;
constexpr uint16_t kPlinFrameFlagResponseEnabled = 0x1;
constexpr int32_t kPlinMessageStandard = 0;
constexpr uint8_t kPlinLanguageEnglish = 0x09;

// Every function the driver calls; all return the library's error code (0: success).
struct PlinApi {
    uint32_t (*LIN_RegisterClient)(const char* name, uint32_t window, uint8_t* client) = nullptr;
    uint32_t (*LIN_RemoveClient)(uint8_t client) = nullptr;
    uint32_t (*LIN_ConnectClient)(uint8_t client, uint16_t hardware) = nullptr;
    uint32_t (*LIN_ResetClient)(uint8_t client) = nullptr;
    uint32_t (*LIN_GetAvailableHardware)(uint16_t* buffer, uint16_t size, int32_t* count) = nullptr;
    uint32_t (*LIN_GetClientParam)(uint8_t client, uint16_t parameter, void* buffer, uint16_t size) = nullptr;
    uint32_t (*LIN_InitializeHardware)(uint8_t client, uint16_t hardware, uint8_t mode, uint16_t baud) = nullptr;
    uint32_t (*LIN_SetClientFilter)(uint8_t client, uint16_t hardware, uint64_t mask) = nullptr;
    uint32_t (*LIN_SetFrameEntry)(uint8_t client, uint16_t hardware, PlinFrameEntry* entry) = nullptr;
    uint32_t (*LIN_Read)(uint8_t client, PlinRcvMsg* message) = nullptr;
    uint32_t (*LIN_Write)(uint8_t client, uint16_t hardware, PlinMsg* message) = nullptr;
    uint32_t (*LIN_CalculateChecksum)(PlinMsg* message) = nullptr;
    uint32_t (*LIN_GetPID)(uint8_t* frameId) = nullptr;
    uint32_t (*LIN_GetErrorText)(uint32_t code, uint8_t language, char* buffer, uint16_t size) = nullptr;
    uint32_t (*LIN_GetVersion)(PlinVersion* version) = nullptr;

    // Resolves every function above; false, with the library's lastError() naming the first
    // missing one, when one is absent.
    bool resolve(SharedLibrary& library);
};

// File name of the library on this platform and the environment variable that may hold its
// absolute path (for the run script and tests); without it the library is looked for beside
// the executable.
constexpr const char* kPlinLibraryFileName = "libplinapi.so";
constexpr const char* kPlinLibraryEnvironment = "TARVO_PLIN_LIBRARY";

std::string defaultPlinLibraryPath();

} // namespace Drivers
