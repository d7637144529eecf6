#pragma once

// The PCAN-Basic stand-in as tests drive it: the same loaded instance the driver uses, with its
// test-only functions (tools/standins/pcanbasic/PcanStandinTesting.h).

#include "drivers/loader/SharedLibrary.h"
#include "tests/support/StandinJournalLines.h"
#include "tools/standins/pcanbasic/PcanStandinTesting.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef TARVO_PCAN_STANDIN
#error "TARVO_PCAN_STANDIN must name the stand-in library (tarvo_use_standin)"
#endif

namespace TestSupport {

class PcanStandin {
public:
    static std::string path() { return TARVO_PCAN_STANDIN; }

    // Channel handles are built as a base plus n, so usb(1) gives 0x51 and pci(2) gives 0x42.
    static constexpr uint16_t usb(unsigned n) { return static_cast<uint16_t>(0x50 + n); }
    static constexpr uint16_t pci(unsigned n) { return static_cast<uint16_t>(0x40 + n); }

    // Loads the stand-in and brings it to its power-on state with `usbChannels` USB channels.
    explicit PcanStandin(uint32_t usbChannels = 1)
    {
        // The checks stop at the first failure, so lastError() reports that step and the pointers
        // after it stay null; the exception keeps the object from ever existing half-resolved.
        if (!m_library.open(path()) || !m_library.resolve("tarvo_standin_pcan_reset", m_reset) ||
            !m_library.resolve("tarvo_standin_pcan_set_channel", m_setChannel) ||
            !m_library.resolve("tarvo_standin_pcan_inject", m_inject) ||
            !m_library.resolve("tarvo_standin_pcan_queue_status", m_queueStatus) ||
            !m_library.resolve("tarvo_standin_pcan_set_bus_status", m_setBusStatus) ||
            !m_library.resolve("tarvo_standin_pcan_refuse_parameter", m_refuseParameter) ||
            !m_library.resolve("tarvo_standin_pcan_force_status", m_force) ||
            !m_library.resolve("tarvo_standin_pcan_calls", m_calls) ||
            !m_library.resolve("tarvo_standin_pcan_clear_calls", m_clearCalls) ||
            !m_library.resolve("tarvo_standin_pcan_last_record", m_lastRecord) ||
            !m_library.resolve("tarvo_standin_pcan_pending", m_pending) ||
            !m_library.resolve("tarvo_standin_pcan_receive_event", m_receiveEvent))
            throw std::runtime_error(m_library.lastError());
        // Resetting last means each new object starts from the power-on state with the requested
        // channel count, whatever earlier tests did to the same loaded instance.
        reset(usbChannels);
    }

    void reset(uint32_t usbChannels = 1) { m_reset(usbChannels); }
    void setChannel(uint16_t handle, TarvoStandinPcanChannelState state, const std::string& name = "PCAN-USB FD")
    {
        m_setChannel(handle, state, name.c_str());
    }
    uint32_t inject(uint16_t handle, uint32_t id, uint8_t msgType, const std::vector<uint8_t>& data,
                    uint64_t timestampUs = UINT64_MAX, int dlc = -1)
    {
        // A negative dlc takes the code from the byte count, so three data bytes give 3. A test
        // can pass a code that does not match the bytes it hands over.
        const uint8_t code = dlc >= 0 ? static_cast<uint8_t>(dlc) : static_cast<uint8_t>(data.size());
        std::vector<uint8_t> padded(data);
        padded.resize(64);
        return m_inject(handle, id, msgType, code, padded.data(), timestampUs);
    }
    void queueStatus(uint16_t handle, uint32_t status) { m_queueStatus(handle, status); }
    void setBusStatus(uint16_t handle, uint32_t status) { m_setBusStatus(handle, status); }
    void refuseParameter(uint8_t parameter, uint32_t status) { m_refuseParameter(parameter, status); }
    // After `skipCalls` normal calls, `times` calls of `function` answer `status`.
    void force(const std::string& function, uint32_t status, uint32_t skipCalls = 0, uint32_t times = 0xFFFFFFFFu)
    {
        m_force(function.c_str(), status, skipCalls, times);
    }
    // journalLines first asks the copy function for the size with a null buffer, then copies and
    // splits the text at '\n'.
    std::vector<std::string> calls() const { return journalLines(m_calls); }
    // This keeps only the lines that start with "function(", so "read" does not match
    // "read_fd(...)".
    std::vector<std::string> calls(const std::string& function) const { return callsOf(calls(), function); }
    void clearCalls() { m_clearCalls(); }
    std::vector<uint8_t> lastRecord(const std::string& function) const { return journalRecord(m_lastRecord, function); }
    uint32_t pending(uint16_t handle) const { return m_pending(handle); }
    int32_t receiveEvent(uint16_t handle) const { return m_receiveEvent(handle); }

private:
    Drivers::SharedLibrary m_library;
    TarvoStandinPcanReset m_reset = nullptr;
    TarvoStandinPcanSetChannel m_setChannel = nullptr;
    TarvoStandinPcanInject m_inject = nullptr;
    TarvoStandinPcanQueueStatus m_queueStatus = nullptr;
    TarvoStandinPcanSetBusStatus m_setBusStatus = nullptr;
    TarvoStandinPcanRefuseParameter m_refuseParameter = nullptr;
    TarvoStandinPcanForceStatus m_force = nullptr;
    TarvoStandinPcanCalls m_calls = nullptr;
    TarvoStandinPcanClearCalls m_clearCalls = nullptr;
    TarvoStandinPcanLastRecord m_lastRecord = nullptr;
    TarvoStandinPcanPending m_pending = nullptr;
    TarvoStandinPcanReceiveEvent m_receiveEvent = nullptr;
};

} // namespace TestSupport
