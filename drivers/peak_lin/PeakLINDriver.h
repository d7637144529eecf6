#pragma once

#include "drivers/interface/DeviceClock.h"
#include "drivers/interface/HardwareInterface.h"
#include "drivers/interface/ReceiveThread.h"
#include "drivers/interface/SubscriberFailureLog.h"
#include "drivers/interface/LINMessage.h"
#include "drivers/loader/LoadedApi.h"
#include "drivers/peak_lin/PlinApiLibrary.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// One PEAK-System PLIN-USB LIN interface as LIN master or slave, through PEAK's PLIN-API
// library, which is loaded at run time by absolute path. The driver registers one PLIN-API
// client (on the first initialize, kept until the driver goes), connects it to the chosen
// hardware and initialises that hardware in the configured role and baud rate.
//
// Threads: the caller's (hardware page, hub, transmit queue worker) and receiveThread, which
// polls the client's queue. Locks: configMutex or connectMutex before deviceListMutex;
// lastErrorMutex is a leaf. The message callback runs on receiveThread under the base's
// callbackMutex and no lock of this class.
class PeakLINDriver : public Drivers::HardwareInterface {
public:
    // Uses the library at Drivers::defaultPlinLibraryPath().
    explicit PeakLINDriver(const std::string& interfaceId);
    PeakLINDriver(const std::string& interfaceId, std::string libraryPath);
    ~PeakLINDriver() override;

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

    // The frame a received standard message becomes, with the driver's baud rate.
    static std::shared_ptr<Drivers::LINMessage> makeLinMessage(const Drivers::PlinRcvMsg& message, uint32_t baudRate);

private:
    const Drivers::PlinApi* library();
    void setLastError(const std::string& text);
    // Sets the last error and logs it at Error level.
    void fail(const std::string& text);
    std::string getErrorText(uint32_t code);
    bool registerClient();
    bool openDevice();
    bool configureHardware();
    bool closeDevice();
    // The hardware the client is connected to, or 0 with the failure set.
    uint16_t connectedHardware(const Drivers::PlinApi& plin);
    void receiveLoop();
    void receiveOne(const Drivers::PlinRcvMsg& message);
    bool writeFrame(const Drivers::LINMessage& frame);

    std::atomic<uint32_t> baudRate{19200};
    const uint8_t hardwareIndex = 0;
    std::atomic<bool> master{true};
    std::atomic<bool> showNoResponse{false};
    std::atomic<uint8_t> clientHandle{0};
    std::string deviceDescription;
    std::string lastError;
    // Declared before the thread, so that it outlives it.
    Drivers::SubscriberFailureLog subscriberFailures;
    Drivers::ReceiveThread receiveThread;
    Drivers::DeviceClock deviceClock;
    std::atomic<bool> deviceOpen{false};
    std::vector<Drivers::AvailableDevice> devices;
    int64_t lastRefreshNs = 0;
    std::mutex deviceListMutex;
    std::mutex connectMutex;
    std::mutex configMutex;
    std::mutex lastErrorMutex;

    Drivers::LoadedApi<Drivers::PlinApi> api;
};
