#pragma once

// Functions of the PCAN-Basic stand-in that the real library does not have: tests use them to
// attach emulated channels, put frames and statuses into receive queues, and read back what the
// host asked for. Resolve them from the same loaded library the driver uses.

#include <cstdint>

extern "C" {

// Channel states for tarvo_standin_pcan_set_channel.
enum TarvoStandinPcanChannelState : uint8_t {
    TarvoPcanAbsent = 0,
    TarvoPcanPresent = 1,
    TarvoPcanBusy = 2, // opened by another application
};

// Power-on state: every channel released and absent, journal, forced statuses and refused
// parameters gone; then `usbChannels` USB channels from PCAN_USBBUS1 on are present, named
// "PCAN-USB FD".
using TarvoStandinPcanReset = void (*)(uint32_t usbChannels);
// Sets a channel's presence and the hardware name it reports (null or empty: the name cannot
// be read).
using TarvoStandinPcanSetChannel = void (*)(uint16_t handle, uint8_t state, const char* name);
// A frame arrives from the bus on an initialised channel: MSGTYPE bits as PCAN-Basic's, `dlc`
// the length code, `timestampUs` the interface's time in microseconds (UINT64_MAX: now).
// Returns 0 or the status the read would give (channel not initialised).
using TarvoStandinPcanInject = uint32_t (*)(uint16_t handle, uint32_t id, uint8_t msgType, uint8_t dlc,
                                            const uint8_t* data, uint64_t timestampUs);
// The next read of the channel answers `status` without a frame (after the frames already
// queued).
using TarvoStandinPcanQueueStatus = void (*)(uint16_t handle, uint32_t status);
// What CAN_GetStatus answers for an initialised channel (0: bus fine).
using TarvoStandinPcanSetBusStatus = void (*)(uint16_t handle, uint32_t status);
// CAN_SetValue of this parameter answers `status` (0: accepted again).
using TarvoStandinPcanRefuseParameter = void (*)(uint8_t parameter, uint32_t status);
// As the maker's stand-in: forced statuses by function name, the call journal, the last record.
using TarvoStandinPcanForceStatus = void (*)(const char* function, uint32_t status, uint32_t skipCalls,
                                             uint32_t times);
using TarvoStandinPcanCalls = uint32_t (*)(char* text, uint32_t capacity);
using TarvoStandinPcanClearCalls = void (*)();
using TarvoStandinPcanLastRecord = uint32_t (*)(const char* function, void* bytes, uint32_t capacity);
// Frames waiting in the channel's receive queue.
using TarvoStandinPcanPending = uint32_t (*)(uint16_t handle);
// The receive notification registered on the channel (-1: none).
using TarvoStandinPcanReceiveEvent = int32_t (*)(uint16_t handle);
}
