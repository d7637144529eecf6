#pragma once

// The stand-in of the maker's device library as tests drive it: the same loaded instance the
// driver uses, with its test-only functions (tools/standins/nvb/NvbStandinTesting.h).

#include "drivers/loader/SharedLibrary.h"
#include "drivers/nvb/NvbLibrary.h"
#include "tests/support/StandinJournalLines.h"
#include "tools/standins/nvb/NvbStandinTesting.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef TARVO_NVB_STANDIN
#error "TARVO_NVB_STANDIN must name the stand-in library (tarvo_use_standin)"
#endif

namespace TestSupport {

class NvbStandin {
public:
    static std::string path() { return TARVO_NVB_STANDIN; }

    // Loads the stand-in and brings it to its power-on state with one interface.
    NvbStandin()
    {
        if (!m_library.open(path()) || !m_library.resolve("tarvo_standin_nvb_reset", m_reset) ||
            !m_library.resolve("tarvo_standin_nvb_add_device", m_addDevice) ||
            !m_library.resolve("tarvo_standin_nvb_set_device_unavailable", m_setUnavailable) ||
            !m_library.resolve("tarvo_standin_nvb_set_value", m_setValue) ||
            !m_library.resolve("tarvo_standin_nvb_set_library_version", m_setLibraryVersion) ||
            !m_library.resolve("tarvo_standin_nvb_set_stalls", m_setStalls) ||
            !m_library.resolve("tarvo_standin_nvb_force_status", m_force) ||
            !m_library.resolve("tarvo_standin_nvb_calls", m_calls) ||
            !m_library.resolve("tarvo_standin_nvb_clear_calls", m_clearCalls) ||
            !m_library.resolve("tarvo_standin_nvb_last_record", m_lastRecord) ||
            !m_library.resolve("tarvo_standin_nvb_inject_can", m_injectCan) ||
            !m_library.resolve("tarvo_standin_nvb_inject_lin", m_injectLin) ||
            !m_library.resolve("tarvo_standin_nvb_burst_can", m_burstCan) ||
            !m_library.resolve("tarvo_standin_nvb_set_lin_slave_response", m_setSlaveResponse) ||
            !m_library.resolve("tarvo_standin_nvb_wait_idle", m_waitIdle) ||
            !m_library.resolve("tarvo_standin_nvb_tester_present", m_testerPresent) ||
            !m_library.resolve("tarvo_standin_nvb_queue_uds_reply", m_queueUdsReply) ||
            !m_library.resolve("tarvo_standin_nvb_queue_uds_reply_pending", m_queueUdsReplyPending) ||
            !m_library.resolve("tarvo_standin_nvb_set_error_text", m_setErrorText) ||
            !m_library.resolve("tarvo_standin_nvb_set_firmware_restart", m_setFirmwareRestart) ||
            !m_library.resolve("tarvo_standin_nvb_fail_firmware_update", m_failFirmwareUpdate) ||
            !m_library.resolve("tarvo_standin_nvb_pass_time", m_passTime))
            throw std::runtime_error(m_library.lastError());
        reset();
    }

    void reset(uint32_t devices = 1) { m_reset(devices); }
    uint32_t addDevice(const std::string& id, const std::string& serial, uint8_t can = 2, uint8_t lin = 2,
                       bool fd = true)
    {
        return m_addDevice(id.c_str(), serial.c_str(), can, lin, fd ? 1 : 0);
    }
    void setUnavailable(uint32_t device, bool unavailable = true) { m_setUnavailable(device, unavailable ? 1 : 0); }
    void setValue(uint8_t channel, uint32_t item, const std::vector<uint8_t>& bytes)
    {
        m_setValue(channel, item, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    void setLibraryVersion(uint8_t a, uint8_t b, uint8_t c, uint8_t d = 0) { m_setLibraryVersion(a, b, c, d); }
    void setStalls(uint32_t device, uint32_t recoveries, uint32_t lastStallMs)
    {
        m_setStalls(device, recoveries, lastStallMs);
    }
    // After `skipCalls` normal calls, `times` calls of `function` answer `status`.
    void force(const std::string& function, uint32_t status, uint32_t skipCalls = 0, uint32_t times = 0xFFFFFFFFu)
    {
        m_force(function.c_str(), status, skipCalls, times);
    }

    // Every call line so far.
    std::vector<std::string> calls() const { return journalLines(m_calls); }
    // The call lines of one function ("name(" prefix).
    std::vector<std::string> calls(const std::string& function) const { return callsOf(calls(), function); }
    // The call lines that open, set up or close channels or devices, in order: what the
    // driver asked of the device, without the texts and values it read.
    std::vector<std::string> actions() const
    {
        std::vector<std::string> picked;
        for (const std::string& line : calls()) {
            if (line.rfind("get_error_text(", 0) != 0 && line.rfind("get_value(", 0) != 0)
                picked.push_back(line);
        }
        return picked;
    }
    void clearCalls() { m_clearCalls(); }
    std::vector<uint8_t> lastRecord(const std::string& function) const { return journalRecord(m_lastRecord, function); }

    uint32_t injectCan(uint8_t libraryChannel, const Drivers::NvbCanFrame& frame,
                       const std::optional<Drivers::NvbTimestamp>& time = std::nullopt)
    {
        return m_injectCan(libraryChannel, &frame, time ? &*time : nullptr);
    }
    uint32_t injectLin(uint8_t libraryChannel, const Drivers::NvbLinFrame& frame,
                       const std::optional<Drivers::NvbTimestamp>& time = std::nullopt)
    {
        return m_injectLin(libraryChannel, &frame, time ? &*time : nullptr);
    }
    uint32_t burstCan(uint8_t libraryChannel, uint32_t count, uint32_t id, uint8_t length = 8)
    {
        return m_burstCan(libraryChannel, count, id, length);
    }
    void setLinSlaveResponse(uint8_t libraryChannel, uint8_t id, const std::vector<uint8_t>& data)
    {
        m_setSlaveResponse(libraryChannel, id, data.data(), static_cast<uint8_t>(data.size()));
    }
    bool waitIdle(uint32_t timeoutMs = 10000) { return m_waitIdle(timeoutMs) != 0; }
    // The keep-alive interval the device runs on the library channel (0: none).
    uint32_t testerPresentMs(uint8_t libraryChannel) { return m_testerPresent(libraryChannel); }
    // The next UDS request on the library channel gets these bytes and this status code.
    void queueUdsReply(uint8_t libraryChannel, const std::vector<uint8_t>& bytes, uint32_t status)
    {
        m_queueUdsReply(libraryChannel, bytes.data(), static_cast<uint32_t>(bytes.size()), status);
    }
    // The same, answered after the ECU kept saying "response pending" for `pendingMs`.
    void queueUdsReplyAfterPending(uint8_t libraryChannel, const std::vector<uint8_t>& bytes, uint32_t status,
                                   uint32_t pendingMs)
    {
        m_queueUdsReplyPending(libraryChannel, bytes.data(), static_cast<uint32_t>(bytes.size()), status, pendingMs);
    }
    // get_error_text writes exactly these bytes for the code (empty: the library's own text).
    void setErrorText(uint32_t status, const std::string& bytes)
    {
        m_setErrorText(status, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    // An updated interface stays on USB for `stayMs`, then is away for `awayMs` (kForever: it
    // never drops off, or never comes back).
    static constexpr uint32_t kForever = 0xFFFFFFFFu;
    void setFirmwareRestart(uint32_t stayMs, uint32_t awayMs) { m_setFirmwareRestart(stayMs, awayMs); }
    // The next update reports `steps` of four progress steps, then answers `status`.
    void failFirmwareUpdate(uint32_t status, uint32_t steps) { m_failFirmwareUpdate(status, steps); }
    // Moves a firmware restart on as if `ms` had passed.
    void passTime(uint32_t ms) { m_passTime(ms); }

    static Drivers::NvbCanFrame canFrame(uint32_t id, uint8_t flags, const std::vector<uint8_t>& data)
    {
        Drivers::NvbCanFrame frame;
        frame.id = id;
        frame.flags = flags;
        frame.length = static_cast<uint8_t>(data.size());
        if (!data.empty())
            std::memcpy(frame.data, data.data(), std::min<size_t>(data.size(), sizeof(frame.data)));
        return frame;
    }
    static Drivers::NvbTimestamp timestampUs(uint64_t deviceUs)
    {
        Drivers::NvbTimestamp time;
        const uint64_t ms = deviceUs / 1000;
        time.msLow = static_cast<uint32_t>(ms);
        time.msHigh = static_cast<uint16_t>(ms >> 32);
        time.us = static_cast<uint16_t>(deviceUs % 1000);
        return time;
    }

private:
    Drivers::SharedLibrary m_library;
    TarvoStandinNvbReset m_reset = nullptr;
    TarvoStandinNvbSetFirmwareRestart m_setFirmwareRestart = nullptr;
    TarvoStandinNvbFailFirmwareUpdate m_failFirmwareUpdate = nullptr;
    TarvoStandinNvbPassTime m_passTime = nullptr;
    TarvoStandinNvbAddDevice m_addDevice = nullptr;
    TarvoStandinNvbSetDeviceUnavailable m_setUnavailable = nullptr;
    TarvoStandinNvbSetValue m_setValue = nullptr;
    TarvoStandinNvbSetLibraryVersion m_setLibraryVersion = nullptr;
    TarvoStandinNvbSetStalls m_setStalls = nullptr;
    TarvoStandinNvbForceStatus m_force = nullptr;
    TarvoStandinNvbCalls m_calls = nullptr;
    TarvoStandinNvbClearCalls m_clearCalls = nullptr;
    TarvoStandinNvbLastRecord m_lastRecord = nullptr;
    TarvoStandinNvbInjectCan m_injectCan = nullptr;
    TarvoStandinNvbInjectLin m_injectLin = nullptr;
    TarvoStandinNvbBurstCan m_burstCan = nullptr;
    TarvoStandinNvbSetLinSlaveResponse m_setSlaveResponse = nullptr;
    TarvoStandinNvbWaitIdle m_waitIdle = nullptr;
    TarvoStandinNvbTesterPresent m_testerPresent = nullptr;
    TarvoStandinNvbQueueUdsReply m_queueUdsReply = nullptr;
    TarvoStandinNvbQueueUdsReplyPending m_queueUdsReplyPending = nullptr;
    TarvoStandinNvbSetErrorText m_setErrorText = nullptr;
};

} // namespace TestSupport
