#pragma once

// The PLIN-API stand-in as tests drive it: the same loaded instance the driver uses, with its
// test-only functions (tools/standins/plinapi/PlinStandinTesting.h).

#include "drivers/loader/SharedLibrary.h"
#include "drivers/peak_lin/PlinApiLibrary.h"
#include "tests/support/StandinJournalLines.h"
#include "tools/standins/plinapi/PlinStandinTesting.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef TARVO_PLIN_STANDIN
#error "TARVO_PLIN_STANDIN must name the stand-in library (tarvo_use_standin)"
#endif

namespace TestSupport {

class PlinStandin {
public:
    static std::string path() { return TARVO_PLIN_STANDIN; }

    // Loads the stand-in and brings it to its power-on state with `hardware` PLIN-USB channels.
    explicit PlinStandin(uint32_t hardware = 1)
    {
        if (!m_library.open(path()) || !m_library.resolve("tarvo_standin_plin_reset", m_reset) ||
            !m_library.resolve("tarvo_standin_plin_set_responder", m_setResponder) ||
            !m_library.resolve("tarvo_standin_plin_header", m_header) ||
            !m_library.resolve("tarvo_standin_plin_inject", m_inject) ||
            !m_library.resolve("tarvo_standin_plin_client_count", m_clientCount) ||
            !m_library.resolve("tarvo_standin_plin_hardware_mode", m_hardwareMode) ||
            !m_library.resolve("tarvo_standin_plin_frame_entry", m_frameEntry) ||
            !m_library.resolve("tarvo_standin_plin_force_status", m_force) ||
            !m_library.resolve("tarvo_standin_plin_calls", m_calls) ||
            !m_library.resolve("tarvo_standin_plin_clear_calls", m_clearCalls) ||
            !m_library.resolve("tarvo_standin_plin_last_record", m_lastRecord))
            throw std::runtime_error(m_library.lastError());
        // Each object resets the shared loaded instance, so state from earlier tests does not
        // carry over.
        reset(hardware);
    }

    void reset(uint32_t hardware = 1) { m_reset(hardware); }
    void setResponder(uint8_t id, const std::vector<uint8_t>& data, bool classic = false)
    {
        // The length travels as uint8_t, so data of 256 bytes or more wraps; classic goes over as
        // 1 or 0.
        m_setResponder(id, data.data(), static_cast<uint8_t>(data.size()), classic ? 1 : 0);
    }
    uint32_t header(uint8_t id) { return m_header(id); }
    // A message to inject, with defaults for every field so a test sets only what it checks; the
    // defaults are passed through unchanged.
    struct Received {
        uint8_t type = 0;
        uint8_t frameId = 0;
        std::vector<uint8_t> data;
        uint8_t direction = 2;
        uint8_t checksumType = 2;
        uint8_t checksum = 0;
        uint32_t errorFlags = 0;
        uint64_t timestampUs = UINT64_MAX;
    };
    uint32_t inject(uint16_t hardware, const Received& m)
    {
        // The data length is narrowed to uint8_t here as well.
        return m_inject(hardware, m.type, m.frameId, m.data.data(), static_cast<uint8_t>(m.data.size()), m.direction,
                        m.checksumType, m.checksum, m.errorFlags, m.timestampUs);
    }
    uint32_t clientCount() const { return m_clientCount(); }
    // Mode (0 none, 1 slave, 2 master) and baud rate of the hardware.
    std::pair<uint8_t, uint16_t> hardwareMode(uint16_t hardware) const
    {
        uint16_t baud = 0;
        const uint8_t mode = m_hardwareMode(hardware, &baud);
        return {mode, baud};
    }
    Drivers::PlinFrameEntry frameEntry(uint16_t hardware, uint8_t id) const
    {
        Drivers::PlinFrameEntry entry;
        m_frameEntry(hardware, id, &entry);
        return entry;
    }
    // After `skipCalls` normal calls, the next `times` calls of `function` answer `status`; the
    // default count covers every later call.
    void force(const std::string& function, uint32_t status, uint32_t skipCalls = 0, uint32_t times = 0xFFFFFFFFu)
    {
        m_force(function.c_str(), status, skipCalls, times);
    }
    // These read the same journal as the PCAN wrapper does, through the same helpers.
    std::vector<std::string> calls() const { return journalLines(m_calls); }
    std::vector<std::string> calls(const std::string& function) const { return callsOf(calls(), function); }
    void clearCalls() { m_clearCalls(); }
    std::vector<uint8_t> lastRecord(const std::string& function) const { return journalRecord(m_lastRecord, function); }

private:
    Drivers::SharedLibrary m_library;
    TarvoStandinPlinReset m_reset = nullptr;
    TarvoStandinPlinSetResponder m_setResponder = nullptr;
    TarvoStandinPlinHeader m_header = nullptr;
    TarvoStandinPlinInject m_inject = nullptr;
    TarvoStandinPlinClientCount m_clientCount = nullptr;
    TarvoStandinPlinHardwareMode m_hardwareMode = nullptr;
    TarvoStandinPlinFrameEntry m_frameEntry = nullptr;
    TarvoStandinPlinForceStatus m_force = nullptr;
    TarvoStandinPlinCalls m_calls = nullptr;
    TarvoStandinPlinClearCalls m_clearCalls = nullptr;
    TarvoStandinPlinLastRecord m_lastRecord = nullptr;
};

} // namespace TestSupport
