#pragma once

// The records and functions of the maker's device library as the driver uses them. The
// records are passed to the library by address, so each one is laid out byte for byte as the
// library reads it (little-endian, natural alignment, no padding the library does not expect).

#include "drivers/loader/SharedLibrary.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Drivers {

struct NvbBitTiming {
    uint16_t samplePoint = 0;
    uint8_t prescaler = 0;
    uint8_t propSeg = 0;
    uint8_t phaseSeg1 = 0;
    uint8_t phaseSeg2 = 0;
    uint8_t sjw = 0;
    uint8_t reserved = 0;
};

struct NvbFilterRange {
    uint32_t first = 0;
    uint32_t last = 0;
    uint8_t extended = 0;
    uint8_t reserved[3] = {0, 0, 0};
};

struct NvbCanFrame {
    uint32_t id = 0;
    uint8_t flags = 0;
    uint8_t length = 0;
    uint8_t data[64] = {};
    uint8_t reserved[2] = {0, 0};
};

struct NvbLinFrame {
    uint8_t id = 0;
    uint8_t length = 0;
    uint8_t data[8] = {};
    uint8_t checksum = 0;
    uint8_t flags = 0;
    uint8_t reserved[4] = {0, 0, 0, 0};
};

struct NvbTimestamp {
    uint32_t msLow = 0;
    uint16_t msHigh = 0;
    uint16_t us = 0;
};

struct NvbDeviceInfo {
    char deviceId[64] = {};
    char serialNumber[192] = {};
    uint8_t available = 0;
    uint8_t canChannels = 0;
    uint8_t linChannels = 0;
    uint8_t unused = 0;
};

struct NvbAutoResponseRecord {
    uint8_t requestChannel = 0;
    uint8_t flags = 0;
    uint8_t matchLength = 0;
    uint8_t one = 1;
    uint32_t requestId = 0;
    uint8_t matchMask[8] = {};
    uint8_t matchData[8] = {};
    uint8_t responseChannel = 0;
    uint8_t reserved[3] = {0, 0, 0};
    uint32_t delayUs = 0;
    NvbCanFrame response;
};

struct NvbScheduleEntry {
    uint8_t id = 0;
    uint8_t flags = 0;
    uint8_t length = 0;
    uint8_t sporadicGroupSize = 0;
    uint32_t slotTimeUs = 0;
};

struct NvbScheduleStats {
    uint8_t running = 0;
    uint8_t currentSlot = 0;
    uint16_t collisions = 0;
    uint32_t cycles = 0;
    uint32_t headersSent = 0;
    uint32_t late = 0;
    uint32_t maxLateUs = 0;
    uint32_t noResponse = 0;
    uint32_t inserted = 0;
};

static_assert(sizeof(NvbBitTiming) == 8 && offsetof(NvbBitTiming, sjw) == 6, "NvbBitTiming layout");
static_assert(sizeof(NvbFilterRange) == 12 && offsetof(NvbFilterRange, extended) == 8, "NvbFilterRange layout");
static_assert(sizeof(NvbCanFrame) == 72 && offsetof(NvbCanFrame, data) == 6, "NvbCanFrame layout");
static_assert(sizeof(NvbLinFrame) == 16 && offsetof(NvbLinFrame, checksum) == 10, "NvbLinFrame layout");
static_assert(sizeof(NvbTimestamp) == 8 && offsetof(NvbTimestamp, us) == 6, "NvbTimestamp layout");
static_assert(sizeof(NvbDeviceInfo) == 260 && offsetof(NvbDeviceInfo, available) == 256, "NvbDeviceInfo layout");
static_assert(sizeof(NvbAutoResponseRecord) == 104 && offsetof(NvbAutoResponseRecord, responseChannel) == 24 &&
                  offsetof(NvbAutoResponseRecord, delayUs) == 28 && offsetof(NvbAutoResponseRecord, response) == 32,
              "NvbAutoResponseRecord layout");
static_assert(sizeof(NvbScheduleEntry) == 8 && offsetof(NvbScheduleEntry, slotTimeUs) == 4, "NvbScheduleEntry layout");
static_assert(sizeof(NvbScheduleStats) == 28 && offsetof(NvbScheduleStats, inserted) == 24, "NvbScheduleStats layout");

namespace NvbStatus {
constexpr uint32_t Ok = 0;
// can_read: no frame waiting.
constexpr uint32_t NothingToRead = 32;
} // namespace NvbStatus

// Library channel numbers: CAN channel n (from 0) is n + 1, LIN channel n is n + 17.
constexpr uint8_t kNvbCanChannelBase = 1;
constexpr uint8_t kNvbLinChannelBase = 17;

// Items of get_value.
namespace NvbItem {
constexpr uint32_t Capabilities = 50;
constexpr uint32_t StallCounters = 51;
} // namespace NvbItem

using NvbCanCallback = void (*)(uint8_t channel, const NvbCanFrame* frame, const NvbTimestamp* time, void* user);
using NvbLinCallback = void (*)(uint8_t channel, const NvbLinFrame* frame, const NvbTimestamp* time, void* user);

// Every function the bus driver calls; all return the library's 32-bit status.
struct NvbApi {
    uint32_t (*get_device_count)(uint32_t* count) = nullptr;
    uint32_t (*get_device_info)(uint32_t index, NvbDeviceInfo* info) = nullptr;
    uint32_t (*query_device)(const char* deviceId, uint8_t* info36, uint64_t* features) = nullptr;
    uint32_t (*close_device)(const char* deviceId) = nullptr;
    uint32_t (*initialize)(uint8_t channel, uint32_t bitrate) = nullptr;
    uint32_t (*initialize_ex)(const char* deviceId, uint8_t channel, uint32_t bitrate) = nullptr;
    uint32_t (*initialize_ex2)(const char* deviceId, uint8_t channel, uint32_t bitrate,
                               const NvbBitTiming* timing) = nullptr;
    uint32_t (*initialize_fd)(const char* deviceId, uint8_t channel, uint32_t bitrate, const NvbBitTiming* nominal,
                              uint32_t dataBitrate, const NvbBitTiming* data) = nullptr;
    uint32_t (*uninitialize)(uint8_t channel) = nullptr;
    uint32_t (*flush_tx)(uint8_t channel) = nullptr;
    uint32_t (*can_set_terminator)(uint8_t channel, uint8_t on) = nullptr;
    uint32_t (*can_set_rx_filter)(uint8_t channel, uint8_t mode, const NvbFilterRange* ranges, uint32_t count) = nullptr;
    uint32_t (*can_set_tx_echo)(uint8_t channel, uint8_t on) = nullptr;
    uint32_t (*can_set_error_report)(uint8_t channel, uint8_t on, uint8_t reserved) = nullptr;
    uint32_t (*get_value)(uint8_t channel, uint32_t item, void* buffer, uint32_t size) = nullptr;
    uint32_t (*get_status)(uint8_t channel) = nullptr;
    uint32_t (*get_version)(uint8_t* version4) = nullptr;
    uint32_t (*get_error_text)(uint32_t status, uint32_t language, char* text256) = nullptr;
    uint32_t (*can_read)(uint8_t channel, NvbCanFrame* frame, NvbTimestamp* time) = nullptr;
    uint32_t (*can_write)(uint8_t channel, const NvbCanFrame* frame) = nullptr;
    uint32_t (*lin_write)(uint8_t channel, const NvbLinFrame* frame) = nullptr;
    uint32_t (*can_register_callback)(uint8_t channel, NvbCanCallback callback, void* user) = nullptr;
    uint32_t (*lin_register_callback_ex)(uint8_t channel, NvbLinCallback callback, void* user) = nullptr;
    uint32_t (*can_unregister_callback)(uint8_t channel) = nullptr;
    uint32_t (*lin_unregister_callback)(uint8_t channel) = nullptr;
    uint32_t (*lin_initialize)(uint8_t channel, uint32_t baud, uint8_t master) = nullptr;
    uint32_t (*lin_uninitialize)(uint8_t channel) = nullptr;
    uint32_t (*can_periodic_set)(uint8_t channel, uint8_t slot, const NvbCanFrame* frame, uint32_t periodUs,
                                 uint32_t startDelayUs, uint32_t repeatCount, uint8_t enable) = nullptr;
    uint32_t (*can_periodic_update)(uint8_t channel, uint8_t slot, const uint8_t* data, uint8_t length) = nullptr;
    uint32_t (*can_periodic_clear_ex)(uint8_t channel, uint8_t slot, uint8_t* stats16) = nullptr;
    uint32_t (*can_periodic_get_stats)(uint8_t channel, uint8_t slot, uint8_t* stats16) = nullptr;
    uint32_t (*can_autoresp_set)(uint8_t slot, const NvbAutoResponseRecord* record) = nullptr;
    uint32_t (*can_autoresp_clear)(uint8_t channel, uint8_t slot) = nullptr;
    uint32_t (*can_autoresp_get_stats)(uint8_t channel, uint8_t slot, uint8_t* stats12) = nullptr;
    uint32_t (*lin_pub_set)(uint8_t channel, uint8_t id, const uint8_t* data, uint8_t length) = nullptr;
    uint32_t (*lin_sched_set)(uint8_t channel, const NvbScheduleEntry* entries, uint32_t count) = nullptr;
    uint32_t (*lin_sched_start)(uint8_t channel) = nullptr;
    uint32_t (*lin_sched_stop)(uint8_t channel) = nullptr;
    uint32_t (*lin_sched_get_stats)(uint8_t channel, uint8_t slotIndex, NvbScheduleStats* stats) = nullptr;

    // Resolves every function above from the loaded library; false, with the library's
    // lastError() naming the first missing function, when one is absent.
    bool resolve(SharedLibrary& library);
};

// The library's UDS transport, which the diagnostics back-end calls: the device segments,
// times, matches responses and sends the keep-alive itself.
namespace NvbUds {
constexpr size_t kParameterCount = 12;
constexpr uint32_t kResponseCapacity = 4096;
constexpr size_t kErrorTextSize = 256;
// The language number get_error_text is asked in.
constexpr uint32_t kErrorTextLanguage = 9;
} // namespace NvbUds

struct NvbUdsApi {
    uint32_t (*uds_set_config)(uint8_t channel, const uint32_t* parameters) = nullptr;
    uint32_t (*uds_request)(uint8_t channel, const uint8_t* request, uint32_t length, uint8_t functional,
                            uint8_t* response, uint32_t capacity, uint32_t* received) = nullptr;
    uint32_t (*uds_tester_present)(uint8_t channel, uint32_t intervalMs) = nullptr;
    uint32_t (*get_error_text)(uint32_t status, uint32_t language, char* text256) = nullptr;

    // As NvbApi::resolve, for these four functions.
    bool resolve(SharedLibrary& library);
};

// The library's firmware update of the interface and the calls that find the interface and
// read its firmware version around it.
namespace NvbFirmware {
// get_value's channel and item for the firmware version (major, minor, patch).
constexpr uint8_t kVersionChannel = 1;
constexpr uint32_t kVersionItem = 41;
} // namespace NvbFirmware

// Called by the library during a firmware transfer, on a thread of its choosing.
using NvbFirmwareProgress = void (*)(uint32_t done, uint32_t total, void* user);

struct NvbFirmwareApi {
    uint32_t (*get_device_count)(uint32_t* count) = nullptr;
    uint32_t (*get_value)(uint8_t channel, uint32_t item, void* buffer, uint32_t size) = nullptr;
    uint32_t (*close_device)(const char* deviceId) = nullptr;
    // The device argument is null: the one interface attached.
    uint32_t (*update_firmware)(const char* deviceId, const uint8_t* package, uint32_t size,
                                NvbFirmwareProgress progress, void* user) = nullptr;

    // As NvbApi::resolve, for these four functions.
    bool resolve(SharedLibrary& library);
};

// File name of the device library, and the environment variable that may hold its absolute
// path (for the run script and tests); without it the library is looked for beside the
// executable.
constexpr const char* kNvbLibraryFileName = "libtarvo_device_lib.so";
constexpr const char* kNvbLibraryEnvironment = "TARVO_NVB_LIBRARY";

std::string defaultNvbLibraryPath();

} // namespace Drivers
