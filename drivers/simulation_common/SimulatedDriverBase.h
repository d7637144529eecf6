#pragma once

#include "drivers/interface/HardwareInterface.h"
#include "drivers/simulation_common/SimulationThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Drivers {

// What the built-in virtual CAN and LIN interfaces have in common: no hardware and no
// library; configuration, last error and device list under mutexes of their own; a
// transmit echo for every frame the application sends; and a demo worker that, while
// receiving, runs the driver's pass about every 20 ms.
//
// The initialized and receiving flags are this class's own (m_simInitialized and the
// worker's running flag); the interface's flags of the same meaning play no part here,
// nor do its error history and errorMutex. Lock order: configuration before device list.
//
// The worker runs the derived driver's code, so a derived destructor starts with
// shutDown().
class SimulatedDriverBase : public HardwareInterface {
public:
    std::string getName() override;
    uint8_t getDeviceType() override;
    std::string getVersion() override;
    bool initialize(const DeviceConfiguration& configuration) override;
    bool connect() override;
    bool disconnect() override;
    bool isConnected() override;
    HardwareStatus getStatus() override;
    bool sendMessage(const std::shared_ptr<BaseMessage>& frame) override;
    bool startReceiving() override;
    bool stopReceiving() override;
    bool isReceiving() override;
    bool setConfiguration(const DeviceConfiguration& configuration) override;
    DeviceConfiguration getConfiguration() override;
    // The simulated device speaks every protocol it supports at once, so nothing needs storing.
    bool setProtocol(uint8_t protocol) override;
    HardwareStatistics getStatistics() override;
    void resetStatistics() override;
    std::string getLastError() override;
    std::vector<HardwareError> getErrorHistory(size_t count) override;
    std::vector<AvailableDevice> getAvailableDevices() override;
    bool selfTest() override;
    std::string getCapabilities() override;
    bool setParameter(const std::string& key, const std::string& value) override;
    std::string getParameter(const std::string& key, const std::string& defaultValue) override;

protected:
    // One pass of the demo worker.
    struct WorkerPass {
        uint64_t index = 0;     // passes since reception started, from 0
        uint64_t elapsedMs = 0; // since reception started, at the start of this pass
        int64_t nowNs = 0;      // steady time at the start of this pass
    };

    // `label` ("CAN Simulation") opens the driver's name, its capabilities and its log
    // lines; `receivingStartedLine` is logged whenever a worker starts.
    SimulatedDriverBase(const std::string& interfaceId, std::string label, std::string receivingStartedLine,
                        DeviceConfiguration defaultConfiguration);

    static DeviceConfiguration simulationConfiguration(const char* deviceName, const char* connectionType,
                                                       uint8_t protocol, int32_t bitrate);
    // The default configuration at each of the bitrates.
    std::vector<DeviceConfiguration> configurationsAt(std::initializer_list<int32_t> bitrates) const;

    // The last step of a derived constructor: logs the size of the built demo pool and
    // the construction.
    void logConstructed(size_t demoRows);
    // The first step of a derived destructor: ends the worker, then disconnects when
    // connected.
    void shutDown();

    // A copy of a frame the application sends, for its transmit echo; the caller marks it
    // as sent at this moment.
    virtual std::shared_ptr<BaseMessage> echoCopy(const BaseMessage& frame) = 0;
    // The worker's body: calls runPasses with the driver's pass.
    virtual void receiveLoop() = 0;
    // Called once a stopped worker has ended, under the worker mutex.
    virtual void onReceivingStopped() {}

    // Runs `onePass` and then pauses, over and over until reception stops.
    void runPasses(const std::function<void(const WorkerPass&)>& onePass);
    // The rows of the demo pool due in this pass, copied under `poolMutex`. Worker thread
    // only; each row's previous time is kept from the start of reception.
    template <typename Row>
    std::vector<Row> dueDemoRows(std::mutex& poolMutex, const std::vector<Row>& pool, uint64_t elapsedMs);

    // Calls the message callback under callbackMutex; a standard exception is logged and
    // swallowed. The device has one clock: a frame handed over with an earlier time than the
    // frame before it (planned for a moment that passed while another thread's frame went out)
    // takes that frame's time, so the frames reach the application in time order.
    void callMessageCallback(const std::shared_ptr<BaseMessage>& frame);
    // Calls the message callback, then counts the frame as sent or received.
    void deliver(const std::shared_ptr<BaseMessage>& frame, bool transmitted);
    void setLastError(const std::string& text);
    // Makes `device` the one entry of the device list.
    void publishDevice(AvailableDevice device);

private:
    const std::string m_label;
    const std::string m_receivingStartedLine;
    const DeviceConfiguration m_defaultConfiguration;

    std::atomic<bool> m_simInitialized{false};
    std::string m_lastError;                // under m_errorMutex
    std::vector<AvailableDevice> m_devices; // under m_deviceMutex
    std::vector<uint64_t> m_demoRowSentMs;  // the worker's own
    int64_t m_lastCallbackTime = 0;         // under callbackMutex

    std::mutex m_configMutex;
    std::mutex m_errorMutex;
    std::mutex m_deviceMutex;
    // Serialises starting and stopping the worker.
    std::mutex m_workerMutex;
    SimulationThread m_worker;
};

template <typename Row>
std::vector<Row> SimulatedDriverBase::dueDemoRows(std::mutex& poolMutex, const std::vector<Row>& pool,
                                                  uint64_t elapsedMs)
{
    std::vector<Row> rows;
    {
        std::lock_guard<std::mutex> lock(poolMutex);
        rows = pool;
    }
    if (m_demoRowSentMs.size() != rows.size())
        m_demoRowSentMs.assign(rows.size(), 0);

    std::vector<Row> due;
    for (size_t row = 0; row < rows.size(); ++row) {
        // A row is due once a full period has passed since its previous frame, timed from
        // the start of this pass, so periods stretch by up to one pass.
        if (rows[row].periodMs == 0 || elapsedMs - m_demoRowSentMs[row] < rows[row].periodMs)
            continue;
        m_demoRowSentMs[row] = elapsedMs;
        due.push_back(std::move(rows[row]));
    }
    return due;
}

} // namespace Drivers
