#pragma once

// Functions of the PLIN-API stand-in that the real library does not have: tests use them to
// attach emulated hardware, act as other nodes on the bus, and read back what the host asked
// for. Resolve them from the same loaded library the driver uses.

#include <cstdint>

extern "C" {

// Power-on state: every client gone, journal and forced statuses cleared, `hardwareCount`
// PLIN-USB channels attached (handles 1, 2, ...) on one LIN bus, none initialised.
using TarvoStandinPlinReset = void (*)(uint32_t hardwareCount);
// A node outside the host answers headers with this identifier (length 0: no longer), with the
// classic checksum when `classic` is set, else the enhanced one (identifiers 60 to 63 always
// classic).
using TarvoStandinPlinSetResponder = void (*)(uint8_t id, const uint8_t* data, uint8_t length, uint8_t classic);
// A master outside the host sends the header of `id`: slaves answer from their frame tables,
// else a responder does; every hardware sees the frame.
using TarvoStandinPlinHeader = uint32_t (*)(uint8_t id);
// A received message as the hardware reports it, to every client connected to `hardware`: the
// raw frame identifier (protected or not), direction, checksum type and error flags as given,
// `timestampUs` the hardware's time (UINT64_MAX: now). `type` 0 is a standard frame.
using TarvoStandinPlinInject = uint32_t (*)(uint16_t hardware, uint8_t type, uint8_t frameId, const uint8_t* data,
                                            uint8_t length, uint8_t direction, uint8_t checksumType,
                                            uint8_t checksum, uint32_t errorFlags, uint64_t timestampUs);
// Clients registered now.
using TarvoStandinPlinClientCount = uint32_t (*)();
// Mode (0 none, 1 slave, 2 master) and baud rate the hardware was initialised with.
using TarvoStandinPlinHardwareMode = uint8_t (*)(uint16_t hardware, uint16_t* baudRate);
// The frame-table entry of `id` on the hardware as the 24-byte record; 0 when the id is bad.
using TarvoStandinPlinFrameEntry = uint32_t (*)(uint16_t hardware, uint8_t id, void* entry);
// As the other stand-ins: forced statuses by function name, the call journal, the last record.
using TarvoStandinPlinForceStatus = void (*)(const char* function, uint32_t status, uint32_t skipCalls,
                                             uint32_t times);
using TarvoStandinPlinCalls = uint32_t (*)(char* text, uint32_t capacity);
using TarvoStandinPlinClearCalls = void (*)();
using TarvoStandinPlinLastRecord = uint32_t (*)(const char* function, void* bytes, uint32_t capacity);
}
