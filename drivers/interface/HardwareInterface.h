#pragma once

#include "drivers/interface/BaseMessage.h"
#include "drivers/interface/HardwareTypes.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Drivers {

// The abstract driver: one object per opened (or probed) bus interface.
//
// Every callback runs under callbackMutex, whoever calls it, so replacing a callback
// waits for a running one to finish. Lock order: the hub's lock before callbackMutex;
// statisticsMutex and errorMutex are leaves. A callback must therefore never call a
// setter of this class or a hub operation.
class HardwareInterface {
public:
    using MessageCallback = std::function<void(const std::shared_ptr<BaseMessage>&)>;
    using ErrorCallback = std::function<void(const HardwareError&)>;
    using StatusCallback = std::function<void(HardwareStatus, const std::string&)>;

    static constexpr size_t kMaxErrorHistory = 100;

    explicit HardwareInterface(const std::string& id);
    HardwareInterface(const HardwareInterface&) = delete;
    HardwareInterface& operator=(const HardwareInterface&) = delete;
    virtual ~HardwareInterface();

    virtual std::string getName() = 0;
    virtual bool isLinDriver() = 0;
    virtual uint8_t getDeviceType() = 0;
    virtual std::string getVersion() = 0;
    virtual bool initialize(const DeviceConfiguration& configuration) = 0;
    virtual bool connect() = 0;
    virtual bool disconnect() = 0;
    virtual bool isConnected() = 0;
    virtual HardwareStatus getStatus() = 0;
    virtual bool sendMessage(const std::shared_ptr<BaseMessage>& frame) = 0;
    virtual bool startReceiving() = 0;
    virtual bool stopReceiving() = 0;
    virtual bool isReceiving() = 0;
    virtual bool setConfiguration(const DeviceConfiguration& configuration) = 0;
    virtual DeviceConfiguration getConfiguration() = 0;
    virtual std::vector<DeviceConfiguration> getDefaultConfigurations() = 0;
    virtual bool validateConfiguration(const DeviceConfiguration& configuration) = 0;
    virtual std::vector<uint8_t> getSupportedProtocols() = 0;
    virtual bool supportsProtocol(uint8_t protocol) = 0;
    virtual bool setProtocol(uint8_t protocol) = 0;
    virtual uint8_t getProtocol() = 0;
    virtual HardwareStatistics getStatistics() = 0;
    virtual void resetStatistics() = 0;
    virtual std::string getLastError() = 0;
    virtual std::vector<HardwareError> getErrorHistory(size_t count) = 0;
    virtual std::vector<AvailableDevice> getAvailableDevices() = 0;
    virtual bool refreshDeviceList() = 0;
    virtual bool selfTest() = 0;
    virtual std::string getCapabilities() = 0;
    virtual bool setParameter(const std::string& key, const std::string& value) = 0;
    virtual std::string getParameter(const std::string& key, const std::string& defaultValue) = 0;

    // Optional device-side features. The defaults (0 / false) tell the pages that the
    // device lacks the feature.
    virtual int32_t periodicSlotCount() { return 0; }
    virtual uint32_t stallRecoveryCount(uint32_t* lastStallMs) { (void)lastStallMs; return 0; }
    virtual uint32_t droppedFrameCount() { return 0; }
    virtual bool setPeriodic(uint8_t slot, const BaseMessage& frame, uint32_t periodUs, uint32_t repeatCount)
    {
        (void)slot, (void)frame, (void)periodUs, (void)repeatCount;
        return false;
    }
    virtual bool updatePeriodic(uint8_t channel, uint8_t slot, const std::vector<uint8_t>& data)
    {
        (void)channel, (void)slot, (void)data;
        return false;
    }
    virtual bool clearPeriodic(uint8_t channel, uint8_t slot, uint32_t* sentCount)
    {
        (void)channel, (void)slot, (void)sentCount;
        return false;
    }
    virtual bool periodicStats(uint8_t channel, uint8_t slot, uint32_t* sentCount)
    {
        (void)channel, (void)slot, (void)sentCount;
        return false;
    }
    virtual int32_t autoResponseSlotCount() { return 0; }
    virtual bool setAutoResponse(uint8_t slot, const AutoResponseSlotConfig& config)
    {
        (void)slot, (void)config;
        return false;
    }
    virtual bool clearAutoResponse(uint8_t slot) { (void)slot; return false; }
    virtual bool autoResponseStats(uint8_t slot, uint32_t* responses, uint32_t* maxLatencyUs)
    {
        (void)slot, (void)responses, (void)maxLatencyUs;
        return false;
    }
    virtual int32_t linScheduleSlotCount() { return 0; }
    virtual bool runsLinSchedule() { return false; }
    virtual bool setLinSchedule(uint8_t channel, const std::vector<LinScheduleEntry>& entries)
    {
        (void)channel, (void)entries;
        return false;
    }
    virtual bool startLinSchedule(uint8_t channel) { (void)channel; return false; }
    virtual bool stopLinSchedule(uint8_t channel) { (void)channel; return false; }
    virtual bool setLinPublisher(uint8_t channel, uint8_t id, const std::vector<uint8_t>& data)
    {
        (void)channel, (void)id, (void)data;
        return false;
    }
    virtual bool linScheduleStats(uint8_t channel, uint8_t slotIndex, LinScheduleStats& out)
    {
        (void)channel, (void)slotIndex, (void)out;
        return false;
    }

    // Replaces the callback; returns only after a running callback has finished.
    // An empty function removes it.
    void setMessageCallback(MessageCallback callback);
    void setStatusCallback(StatusCallback callback);
    void setErrorCallback(ErrorCallback callback);

protected:
    // Stores the status; calls statusCallback only on a real change.
    void setStatus(HardwareStatus newStatus);
    void countFrame(bool tx, bool rx, uint32_t bytes);
    void recordError(const HardwareError& error);
    void reportError(const HardwareError& error);
    // Counts a received frame once and hands it to messageCallback.
    void dispatchMessage(const std::shared_ptr<BaseMessage>& frame);

    // Shared implementations that several drivers use for their slots.
    HardwareStatus baseStatus() const { return status.load(); }
    HardwareStatistics baseStatistics();
    void baseResetStatistics();
    std::vector<HardwareError> baseErrorHistory(size_t count);

    std::string interfaceId;
    std::atomic<bool> initialized{false};
    std::atomic<HardwareStatus> status{HD_DISCONNECTED};
    std::atomic<bool> receiving{false};
    DeviceConfiguration config;
    HardwareStatistics statistics;
    std::vector<HardwareError> errorHistory;
    std::mutex callbackMutex;
    MessageCallback messageCallback;
    ErrorCallback errorCallback;
    StatusCallback statusCallback;
    std::mutex statisticsMutex;
    std::mutex errorMutex;
};

} // namespace Drivers
