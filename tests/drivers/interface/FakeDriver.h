/*
 * Provides a driver double whose interface methods answer with fixed or test-set values, plus a
 * journal through which tests see what callers did. A CallJournal is held by shared_ptr, so a test
 * and several fakes can share one and still read it after a hub has destroyed the drivers.
 * FakeDriver records disconnect, send, start and stop of receiving, and its own destruction as
 * "<name>.<call>" strings. Its public receive, changeStatus, count, record and report forward to
 * the base's protected helpers. FakeDeviceSideDriver adds fixed answers for the device-side
 * features and journals its count and runsLinSchedule queries under unprefixed names.
 */
#pragma once

// A scriptable driver for tests of the driver base and of the hub: it records the calls
// it gets and lets the test feed received frames and status changes.

#include "drivers/interface/HardwareInterface.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace TestSupport {

// Call journal shared between a test and the fakes it creates (they may outlive the
// test's pointer to them once a hub owns them).
struct CallJournal {
    // Each member locks it, so drivers calling add from other threads do not race the test reading
    // the journal.
    std::mutex mutex;
    std::vector<std::string> calls;

    void add(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
    }
    std::vector<std::string> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    // Counts exact matches: after two sends through a driver named "A", count("A.send") is 2.
    size_t count(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        size_t n = 0;
        for (const auto& c : calls)
            n += c == call;
        return n;
    }
};

class FakeDriver : public Drivers::HardwareInterface {
public:
    // The base is given "fake-" plus the name as its id, which status callbacks receive (e.g.
    // "fake-status"). The plain name prefixes journal entries and is what getName returns. Without
    // a journal argument each driver gets its own new one.
    explicit FakeDriver(std::string name = "Fake", std::shared_ptr<CallJournal> journal = std::make_shared<CallJournal>())
        : HardwareInterface("fake-" + name), m_name(std::move(name)), m_journal(std::move(journal))
    {
    }
    // Lets a test that holds the journal see when whoever owns the driver releases it.
    ~FakeDriver() override { m_journal->add(m_name + ".destroyed"); }

    // Knobs set by the test before handing the driver over.
    std::atomic<bool> connected{true};
    // When false, sendMessage still journals the attempt but returns false and keeps no copy of
    // the frame.
    std::atomic<bool> acceptSends{true};
    // Read by startReceiving to decide both its result and the receiving state.
    std::atomic<bool> startSucceeds{true};
    std::string lastError = "fake failure";

    std::shared_ptr<CallJournal> journal() const { return m_journal; }

    // Test-side entry points into the protected helpers.
    void receive(const std::shared_ptr<Drivers::BaseMessage>& frame) { dispatchMessage(frame); }
    void changeStatus(Drivers::HardwareStatus s) { setStatus(s); }
    // Both flags are passed through unchanged; the interface tests show each one bumping its own
    // counter while bytes are added in every case.
    void count(bool tx, bool rx, uint32_t bytes) { countFrame(tx, rx, bytes); }
    void record(const Drivers::HardwareError& e) { recordError(e); }
    // Unlike record, this also reaches the error callback when one is set; both add to the history
    // and errorCount.
    void report(const Drivers::HardwareError& e) { reportError(e); }

    // Returns a copy taken under the lock, so the test may read it while a sender keeps appending.
    std::vector<std::shared_ptr<Drivers::BaseMessage>> sentFrames()
    {
        std::lock_guard<std::mutex> lock(m_sentMutex);
        return m_sent;
    }

    std::string getName() override { return m_name; }
    bool isLinDriver() override { return false; }
    uint8_t getDeviceType() override { return Drivers::DeviceKind::Simulation; }
    std::string getVersion() override { return "1"; }
    bool initialize(const Drivers::DeviceConfiguration& c) override { config = c; return true; }
    // Assigns true to the flag and returns it, so connecting always succeeds and is not journaled.
    bool connect() override { return connected = true; }
    bool disconnect() override
    {
        m_journal->add(m_name + ".disconnect");
        connected = false;
        return true;
    }
    bool isConnected() override { return connected; }
    Drivers::HardwareStatus getStatus() override { return baseStatus(); }
    // The journal entry comes first, so refused sends are counted there too.
    bool sendMessage(const std::shared_ptr<Drivers::BaseMessage>& frame) override
    {
        m_journal->add(m_name + ".send");
        if (!acceptSends)
            return false;
        std::lock_guard<std::mutex> lock(m_sentMutex);
        m_sent.push_back(frame);
        return true;
    }
    bool startReceiving() override
    {
        m_journal->add(m_name + ".startReceiving");
        // A failed start leaves receiving false, so isReceiving reports the failure.
        receiving = startSucceeds.load();
        return receiving;
    }
    bool stopReceiving() override
    {
        m_journal->add(m_name + ".stopReceiving");
        receiving = false;
        return true;
    }
    bool isReceiving() override { return receiving; }
    bool setConfiguration(const Drivers::DeviceConfiguration& c) override { config = c; return true; }
    Drivers::DeviceConfiguration getConfiguration() override { return config; }
    std::vector<Drivers::DeviceConfiguration> getDefaultConfigurations() override { return {}; }
    bool validateConfiguration(const Drivers::DeviceConfiguration&) override { return true; }
    std::vector<uint8_t> getSupportedProtocols() override { return {0}; }
    // Only protocol 0 is accepted. setProtocol changes nothing, and getProtocol reflects only the
    // configuration last passed to initialize or setConfiguration.
    bool supportsProtocol(uint8_t p) override { return p == 0; }
    bool setProtocol(uint8_t p) override { return supportsProtocol(p); }
    uint8_t getProtocol() override { return config.protocol; }
    Drivers::HardwareStatistics getStatistics() override { return baseStatistics(); }
    void resetStatistics() override { baseResetStatistics(); }
    std::string getLastError() override { return lastError; }
    std::vector<Drivers::HardwareError> getErrorHistory(size_t n) override { return baseErrorHistory(n); }
    std::vector<Drivers::AvailableDevice> getAvailableDevices() override { return {}; }
    bool refreshDeviceList() override { return true; }
    bool selfTest() override { return true; }
    std::string getCapabilities() override { return {}; }
    bool setParameter(const std::string&, const std::string&) override { return false; }
    // Parameters are not stored: setParameter refuses and getParameter hands back the caller's
    // default.
    std::string getParameter(const std::string&, const std::string& d) override { return d; }

private:
    std::string m_name;
    std::shared_ptr<CallJournal> m_journal;
    std::mutex m_sentMutex;
    std::vector<std::shared_ptr<Drivers::BaseMessage>> m_sent;
};

// A fake that also offers the device-side features, answering with fixed values so a
// test can see whether a call was forwarded.
class FakeDeviceSideDriver : public FakeDriver {
public:
    using FakeDriver::FakeDriver;

    // Each value is distinct, so a test can tell which query was forwarded. The count queries are
    // journaled under bare names; the setters are not journaled.
    int32_t periodicSlotCount() override { journal()->add("periodicSlotCount"); return 8; }
    uint32_t stallRecoveryCount(uint32_t* lastStallMs) override
    {
        journal()->add("stallRecoveryCount");
        // The out value is written only through a non-null pointer.
        if (lastStallMs)
            *lastStallMs = 250;
        return 2;
    }
    uint32_t droppedFrameCount() override { journal()->add("droppedFrameCount"); return 7; }
    bool setPeriodic(uint8_t, const Drivers::BaseMessage&, uint32_t, uint32_t) override { return true; }
    bool updatePeriodic(uint8_t, uint8_t, const std::vector<uint8_t>&) override { return true; }
    // clearPeriodic reports 3 and periodicStats 4, so the two out values cannot be mistaken for
    // each other.
    bool clearPeriodic(uint8_t, uint8_t, uint32_t* sent) override
    {
        if (sent)
            *sent = 3;
        return true;
    }
    bool periodicStats(uint8_t, uint8_t, uint32_t* sent) override
    {
        if (sent)
            *sent = 4;
        return true;
    }
    int32_t autoResponseSlotCount() override { journal()->add("autoResponseSlotCount"); return 16; }
    bool setAutoResponse(uint8_t, const Drivers::AutoResponseSlotConfig&) override { return true; }
    bool clearAutoResponse(uint8_t) override { return true; }
    int32_t linScheduleSlotCount() override { journal()->add("linScheduleSlotCount"); return 64; }
    bool runsLinSchedule() override { journal()->add("runsLinSchedule"); return true; }
    bool setLinSchedule(uint8_t, const std::vector<Drivers::LinScheduleEntry>&) override { return true; }
    bool startLinSchedule(uint8_t) override { return true; }
    bool stopLinSchedule(uint8_t) override { return true; }
    bool setLinPublisher(uint8_t, uint8_t, const std::vector<uint8_t>&) override { return true; }
    bool linScheduleStats(uint8_t, uint8_t, Drivers::LinScheduleStats& out) override
    {
        // Only cycles is set; every other field keeps what the caller passed in.
        out.cycles = 9;
        return true;
    }
};

} // namespace TestSupport
