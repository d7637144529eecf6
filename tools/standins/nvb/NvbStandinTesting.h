#pragma once

// Functions of the stand-in that the real library does not have: tests use them to set up the
// emulated interfaces, inject traffic and errors, and read back what the host asked for.
// Resolve them from the same loaded library the driver uses (loading one path twice gives one
// instance).

#include <cstdint>

extern "C" {

// Power-on state: channels closed (waiting for running callbacks), every slot, schedule,
// forced status, value override and journal line gone, `deviceCount` default interfaces
// attached ("NVB-1", serial "TNV240001", ...; 2 CAN channels with CAN FD, 2 LIN channels).
using TarvoStandinNvbReset = void (*)(uint32_t deviceCount);
// Attaches one more interface; returns its index.
using TarvoStandinNvbAddDevice = uint32_t (*)(const char* id, const char* serial, uint8_t canChannels,
                                              uint8_t linChannels, uint8_t canFd);
// Marks an interface as open in another program (availability 0, refuses queries).
using TarvoStandinNvbSetDeviceUnavailable = void (*)(uint32_t index, uint8_t unavailable);
// Sets the value get_value answers for (channel, item); size 0 removes it.
using TarvoStandinNvbSetValue = void (*)(uint8_t channel, uint32_t item, const void* bytes, uint32_t size);
using TarvoStandinNvbSetLibraryVersion = void (*)(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
// Stall recoveries and the last stall's length reported in item 51 of the interface's channels.
using TarvoStandinNvbSetStalls = void (*)(uint32_t device, uint32_t recoveries, uint32_t lastStallMs);
// The next `skipCalls` calls of `function` (name without the tarvo_device_nvb_ prefix) run
// normally, then `times` calls answer `status` without acting (0xFFFFFFFF: all).
using TarvoStandinNvbForceStatus = void (*)(const char* function, uint32_t status, uint32_t skipCalls,
                                            uint32_t times);
// Every call so far, one line each ("name(arg, ...)"), joined by '\n'. Copies at most
// capacity - 1 characters and a NUL; returns the full length.
using TarvoStandinNvbCalls = uint32_t (*)(char* text, uint32_t capacity);
using TarvoStandinNvbClearCalls = void (*)();
// The bytes of the last record handed to `function` ("function#2" for the second record of a
// call with two); returns the full size.
using TarvoStandinNvbLastRecord = uint32_t (*)(const char* function, void* bytes, uint32_t capacity);
// A frame (72-byte CAN or 16-byte LIN record) arrives from the bus on the channel, with this
// time stamp or, when null, the interface's time now. Status code as the library's.
using TarvoStandinNvbInjectCan = uint32_t (*)(uint8_t channel, const void* frame, const void* timestamp);
using TarvoStandinNvbInjectLin = uint32_t (*)(uint8_t channel, const void* frame, const void* timestamp);
// The channel's library thread delivers `count` frames back to back with the standard
// identifier id & 0x7FF and `length` bytes whose first eight hold the channel's running frame
// number (little-endian, from 0 after the channel opened).
using TarvoStandinNvbBurstCan = uint32_t (*)(uint8_t channel, uint32_t count, uint32_t id, uint8_t length);
// A LIN slave node on the bus of the channel's interface answers headers with this identifier
// (length 0: no longer).
using TarvoStandinNvbSetLinSlaveResponse = void (*)(uint8_t channel, uint8_t id, const uint8_t* data, uint8_t length);
// Waits until no frame waits for delivery on any channel; false after the time-out.
using TarvoStandinNvbWaitIdle = uint8_t (*)(uint32_t timeoutMs);
// The tester-present interval set on a channel (0: off), for the UDS back-end's tests.
using TarvoStandinNvbTesterPresent = uint32_t (*)(uint8_t channel);
// The next UDS request on the channel (open, addressing set) is answered with these bytes and
// this status instead of the emulated ECU's answer; queued answers go first in, first out. A
// reply longer than the host's buffer is cut to it, with its whole length reported.
using TarvoStandinNvbQueueUdsReply = void (*)(uint8_t channel, const uint8_t* bytes, uint32_t length,
                                              uint32_t status);
// The same answer after the ECU said "response pending" (7F service 78) for `pendingMs`: the
// request returns only then, as the interface waits on for the final answer.
using TarvoStandinNvbQueueUdsReplyPending = void (*)(uint8_t channel, const uint8_t* bytes, uint32_t length,
                                                     uint32_t status, uint32_t pendingMs);
// get_error_text writes these `size` bytes (at most 256) for `status` and no terminating NUL, as
// a library at the limit of its buffer might; size 0 restores the library's own text.
using TarvoStandinNvbSetErrorText = void (*)(uint32_t status, const char* bytes, uint32_t size);
// After a successful firmware update the interface stays on USB for `stayMs`, then is gone from
// the enumeration for `awayMs` and comes back running the package's version (bytes 20-22).
// 0xFFFFFFFF: it never drops off (it runs the new firmware at once), or never comes back.
// Power-on: 500 ms and 3000 ms.
using TarvoStandinNvbSetFirmwareRestart = void (*)(uint32_t stayMs, uint32_t awayMs);
// The next firmware update reports `steps` of its four progress steps and answers `status`;
// the interface keeps its firmware.
using TarvoStandinNvbFailFirmwareUpdate = void (*)(uint32_t status, uint32_t steps);
// Moves a firmware restart on by `ms`, as if that much time had passed.
using TarvoStandinNvbPassTime = void (*)(uint32_t ms);
}
