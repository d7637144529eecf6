#pragma once

#include "drivers/interface/HardwareInterface.h"
#include "drivers/interface/SubscriberFailureLog.h"
#include "drivers/loader/SharedLibrary.h"
#include "drivers/nvb/NvbChannelSettings.h"
#include "drivers/nvb/NvbLibrary.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Drivers {

// The maker's USB interface (model "MZR-NVB") with its CAN / CAN FD and LIN channels, driven
// through the maker's device library, which is loaded at run time by absolute path.
//
// Locks: settingsMutex (configuration, parameters and the channel lists) is taken before
// deviceMutex (every library call that opens, closes, configures or sends); deviceListMutex
// before the process-wide capability cache's mutex. The library mutex and lastErrorMutex are
// leaves. Received frames arrive on the library's threads (or the polling thread), take no
// driver lock and reach the message callback through dispatchMessage; unregistering the
// library callbacks waits for a running one, so none can reach a destroyed driver.
class TarvoNvbDriver : public HardwareInterface {
public:
    // Uses the library at defaultNvbLibraryPath().
    explicit TarvoNvbDriver(const std::string& interfaceId);
    TarvoNvbDriver(const std::string& interfaceId, std::string libraryPath);
    ~TarvoNvbDriver() override;

    std::string getName() override;
    bool isLinDriver() override;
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
    std::vector<DeviceConfiguration> getDefaultConfigurations() override;
    bool validateConfiguration(const DeviceConfiguration& configuration) override;
    std::vector<uint8_t> getSupportedProtocols() override;
    bool supportsProtocol(uint8_t protocol) override;
    bool setProtocol(uint8_t protocol) override;
    uint8_t getProtocol() override;
    HardwareStatistics getStatistics() override;
    void resetStatistics() override;
    std::string getLastError() override;
    std::vector<HardwareError> getErrorHistory(size_t count) override;
    std::vector<AvailableDevice> getAvailableDevices() override;
    bool refreshDeviceList() override;
    bool selfTest() override;
    std::string getCapabilities() override;
    bool setParameter(const std::string& key, const std::string& value) override;
    std::string getParameter(const std::string& key, const std::string& defaultValue) override;

    int32_t periodicSlotCount() override;
    uint32_t stallRecoveryCount(uint32_t* lastStallMs) override;
    uint32_t droppedFrameCount() override;
    bool setPeriodic(uint8_t slot, const BaseMessage& frame, uint32_t periodUs, uint32_t repeatCount) override;
    bool updatePeriodic(uint8_t channel, uint8_t slot, const std::vector<uint8_t>& data) override;
    bool clearPeriodic(uint8_t channel, uint8_t slot, uint32_t* sentCount) override;
    bool periodicStats(uint8_t channel, uint8_t slot, uint32_t* sentCount) override;
    int32_t autoResponseSlotCount() override;
    bool setAutoResponse(uint8_t slot, const AutoResponseSlotConfig& config) override;
    bool clearAutoResponse(uint8_t slot) override;
    bool autoResponseStats(uint8_t slot, uint32_t* responses, uint32_t* maxLatencyUs) override;
    int32_t linScheduleSlotCount() override;
    bool runsLinSchedule() override;
    bool setLinSchedule(uint8_t channel, const std::vector<LinScheduleEntry>& entries) override;
    bool startLinSchedule(uint8_t channel) override;
    bool stopLinSchedule(uint8_t channel) override;
    bool setLinPublisher(uint8_t channel, uint8_t id, const std::vector<uint8_t>& data) override;
    bool linScheduleStats(uint8_t channel, uint8_t slotIndex, LinScheduleStats& out) override;

    // The frame record the library sends for a CAN frame, and whether the frame fits one:
    // a classic payload above 8 bytes or a CAN FD payload above 64 is refused (with the
    // reason in `refusal`); a CAN FD payload between the valid lengths is padded with zeros
    // up to the next one.
    static bool buildCanFrame(const CANMessage& frame, NvbCanFrame& record, std::string& refusal);

protected:
    // The steady clock of the device-list cache, in nanoseconds.
    virtual int64_t deviceListClockNs();

private:
    static constexpr int64_t kOffsetUnset = std::numeric_limits<int64_t>::lowest();

    // The loaded library, or null with lastError set when it cannot be loaded.
    const NvbApi* library();
    bool openDevice();
    void closeDevice();
    std::string errorText(uint32_t status);
    HardwareError makeError(uint32_t status);
    void setLastError(const std::string& text);
    // Reads a get_value item into a zeroed buffer; false on a non-zero status.
    bool readItem(const NvbApi& api, uint8_t libraryChannel, uint32_t item, uint8_t* buffer, uint32_t size);
    bool readStallCounters(uint32_t counters[4]);
    bool connectLocked();
    bool disconnectLocked();
    void unregisterCallbacks(const NvbApi& api, const std::vector<uint8_t>& canChannels,
                             const std::vector<uint8_t>& linLibraryChannels);

    // Library entry points: they never let an exception unwind into the library.
    static void canCallback(uint8_t channel, const NvbCanFrame* frame, const NvbTimestamp* time, void* user) noexcept;
    static void linCallback(uint8_t channel, const NvbLinFrame* frame, const NvbTimestamp* time, void* user) noexcept;
    void receiveLoop();
    void onCanFrame(uint8_t libraryChannel, const NvbCanFrame& frame, const NvbTimestamp* time);
    void onLinFrame(uint8_t libraryChannel, const NvbLinFrame& frame, const NvbTimestamp* time);
    int64_t frameTimestampNs(const NvbTimestamp* time);

    int32_t baudRate = 500000;
    uint8_t channel = 0;
    bool useExtended = false;
    std::string deviceId = "0";
    std::vector<uint8_t> canChannels;
    std::vector<NvbCanChannelConfig> canChannelConfigs;
    std::vector<NvbLinChannelConfig> linChannels;
    std::atomic<uint8_t> primaryChannel{0};
    std::string lastError;
    // Declared before the thread, so that it outlives it.
    Drivers::SubscriberFailureLog subscriberFailures;
    std::thread receiveThread;
    std::atomic<bool> running{false};
    std::atomic<bool> deviceOpen{false};
    std::atomic<int32_t> periodicSlots{0};
    std::atomic<int32_t> linScheduleSlots{0};
    std::atomic<int32_t> autoResponseSlots{0};
    std::atomic<bool> deviceRunsSchedule{false};
    std::atomic<bool> useCallback{true};
    std::atomic<int64_t> timeOffsetUs{kOffsetUnset};
    std::vector<AvailableDevice> availableDevices;
    int64_t lastRefreshNs = 0;
    std::mutex deviceListMutex;
    std::mutex deviceMutex;
    std::mutex settingsMutex;

    std::mutex lastErrorMutex;
    const std::string libraryPath;
    std::mutex libraryMutex;
    SharedLibrary sharedLibrary;    // under libraryMutex until apiLoaded
    NvbApi api;                     // written once under libraryMutex, then read-only
    std::atomic<bool> apiLoaded{false};
    // How reception was started, so stopping undoes that mode even when "use_callback"
    // changed meanwhile; and the channels it registered. Under deviceMutex.
    bool receivingByCallback = false;
    std::vector<uint8_t> registeredCan;
    std::vector<uint8_t> registeredLin;
    // The LIN channel settings the receive path reads, fixed when reception starts (the
    // settings may be changed by initialize on another thread meanwhile).
    std::vector<NvbLinChannelConfig> receiveLinChannels;
};

} // namespace Drivers
