#pragma once

#include "drivers/interface/CANMessage.h"
#include "drivers/interface/DeviceClock.h"
#include "drivers/interface/HardwareInterface.h"
#include "drivers/interface/ReceiveThread.h"
#include "drivers/interface/SubscriberFailureLog.h"
#include "drivers/loader/LoadedApi.h"
#include "drivers/peak_can/PcanBasicLibrary.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One channel of a PEAK-System CAN interface (USB or PCI), classic CAN or CAN FD, through
// PEAK's PCAN-Basic library, which is loaded at run time by absolute path. Progress and
// failures are written as plain lines to the standard output.
//
// Threads: the caller's (hardware page, hub, transmit queue worker) and receiveThread, which
// reads the channel and delivers frames. Locks: configMutex or connectMutex before
// deviceListMutex; lastErrorMutex is a leaf. The message callback runs under the base's
// callbackMutex and no lock of this class: on receiveThread for received frames and echoes
// from the interface, on the sending thread for local echoes. Reconfiguring an open channel
// stops receiveThread first, so the receive notification it waits on is never closed under it.
class PeakCANDriver : public Drivers::HardwareInterface {
public:
    // Uses the library at Drivers::defaultPcanLibraryPath().
    explicit PeakCANDriver(const std::string& interfaceId);
    PeakCANDriver(const std::string& interfaceId, std::string libraryPath);
    ~PeakCANDriver() override;

    std::string getName() override;
    bool isLinDriver() override;
    uint8_t getDeviceType() override;
    std::string getVersion() override;
    bool initialize(const Drivers::DeviceConfiguration& configuration) override;
    bool connect() override;
    bool disconnect() override;
    bool isConnected() override;
    Drivers::HardwareStatus getStatus() override;
    bool sendMessage(const std::shared_ptr<Drivers::BaseMessage>& frame) override;
    bool startReceiving() override;
    bool stopReceiving() override;
    bool isReceiving() override;
    bool setConfiguration(const Drivers::DeviceConfiguration& configuration) override;
    Drivers::DeviceConfiguration getConfiguration() override;
    std::vector<Drivers::DeviceConfiguration> getDefaultConfigurations() override;
    bool validateConfiguration(const Drivers::DeviceConfiguration& configuration) override;
    std::vector<uint8_t> getSupportedProtocols() override;
    bool supportsProtocol(uint8_t protocol) override;
    bool setProtocol(uint8_t protocol) override;
    uint8_t getProtocol() override;
    Drivers::HardwareStatistics getStatistics() override;
    void resetStatistics() override;
    std::string getLastError() override;
    std::vector<Drivers::HardwareError> getErrorHistory(size_t count) override;
    std::vector<Drivers::AvailableDevice> getAvailableDevices() override;
    bool refreshDeviceList() override;
    bool selfTest() override;
    std::string getCapabilities() override;
    bool setParameter(const std::string& key, const std::string& value) override;
    std::string getParameter(const std::string& key, const std::string& defaultValue) override;

    // The frame a received classic or CAN FD record becomes (channel 0, flags from MSGTYPE;
    // BRS and ESI only on CAN FD frames).
    static std::shared_ptr<Drivers::CANMessage> makeCanMessage(uint32_t id, uint8_t msgType, const uint8_t* data,
                                                               size_t length, bool fd);
    // The record a frame is written with on a classic channel or on a channel opened for CAN
    // FD, or false with the reason in `refusal` when the payload does not fit (classic frames
    // 8 bytes, CAN FD frames 64).
    static bool buildPcanMsg(const Drivers::CANMessage& frame, Drivers::PcanMsg& record, std::string& refusal);
    static bool buildPcanMsgFd(const Drivers::CANMessage& frame, Drivers::PcanMsgFd& record, std::string& refusal);
    // Microseconds of a classic time stamp.
    static uint64_t timestampMicros(const Drivers::PcanTimestamp& time);

protected:
    // The steady clock that ages the device list, in nanoseconds.
    virtual int64_t deviceListClockNs();
    // The pause between two attempts to open the channel.
    std::chrono::milliseconds retryPause{1000};

private:
    const Drivers::PcanApi* library();
    void setLastError(const std::string& text);
    std::string getErrorText(uint32_t code);
    bool checkSdk();
    bool openDevice(const Drivers::DeviceConfiguration& settings, uint32_t dataRate);
    bool configureDevice();
    // configureDevice on an open channel, with reception stopped around it.
    bool reconfigureOpenChannel();
    bool closeDevice();
    bool probeChannel(uint16_t handle, uint8_t hwType, const char* bus, const char* nameBase, unsigned number);
    bool statusOk();

    void receiveLoop();
    void waitForFrames();
    void processMessage(const Drivers::PcanMsg& message, const Drivers::PcanTimestamp& time);
    void processFdMessage(const Drivers::PcanMsgFd& message, Drivers::PcanTimestampFd time);
    void deliverFrame(const std::shared_ptr<Drivers::BaseMessage>& frame);
    bool writeFrame(const Drivers::CANMessage& frame);
    void recordPeakError(uint32_t code);

    uint8_t channel = 1;
    std::atomic<bool> extendedFrames{false};
    std::atomic<bool> canFD{false};
    uint32_t dataBitrate = 2000000;
    std::atomic<uint16_t> channelHandle{0};
    std::atomic<bool> deviceOpen{false};
    std::atomic<bool> hardwareEcho{false};
    // The eventfd PCAN-Basic signals when frames are queued (the Windows library's event);
    // -1: none, reception polls.
    std::atomic<int> receiveEvent{-1};
    // The library holds receiveEvent (set by a registration it accepted, until the channel closes).
    std::atomic<bool> eventRegistered{false};
    std::string lastError;
    std::vector<Drivers::AvailableDevice> devices;
    int64_t lastRefreshNs = 0;
    std::mutex configMutex;
    std::mutex deviceListMutex;
    std::mutex connectMutex;
    std::mutex lastErrorMutex;

    // Declared before the thread, so that it outlives it.
    Drivers::SubscriberFailureLog subscriberFailures;
    Drivers::ReceiveThread receiveThread;
    Drivers::DeviceClock deviceClock;

    Drivers::LoadedApi<Drivers::PcanApi> api;
};
