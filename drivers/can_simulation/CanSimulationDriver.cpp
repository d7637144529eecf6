#include "drivers/can_simulation/CanSimulationDriver.h"

#include "drivers/interface/CANMessage.h"
#include "infrastructure/logging/LogManager.h"

#include <chrono>
#include <exception>

namespace Drivers {

namespace {

constexpr auto kPassPause = std::chrono::milliseconds(20);
const char* const kDeviceName = "Simulation CAN";
const char* const kConnectionType = "CAN-SIM";

DeviceConfiguration simulationConfiguration(int32_t bitrate)
{
    DeviceConfiguration c;
    c.deviceName = kDeviceName;
    c.connectionType = kConnectionType;
    c.deviceType = DeviceKind::Simulation;
    c.bitrate = bitrate;
    c.protocol = FrameType::Can20A;
    return c;
}

} // namespace

CanSimulationDriver::CanSimulationDriver(const std::string& id) : HardwareInterface(id)
{
    config = simulationConfiguration(500000);
    size_t rows = 0;
    {
        std::lock_guard<std::mutex> lock(m_demoMutex);
        m_demoFrames.clear();
        m_demoFrames = defaultCanDemoFrames();
        rows = m_demoFrames.size();
    }
    auto& log = LogManager::getInstance();
    log.info("CAN Simulation default schedule built: " + std::to_string(rows) + " entries");
    log.info("CAN Simulation Driver constructed for interface " + interfaceId);
}

CanSimulationDriver::~CanSimulationDriver()
{
    {
        std::lock_guard<std::mutex> lock(m_workerMutex);
        stopReceivingLocked();
    }
    if (getStatus() == HD_CONNECTED)
        CanSimulationDriver::disconnect();
}

std::string CanSimulationDriver::getName() { return "CAN Simulation Driver"; }
bool CanSimulationDriver::isLinDriver() { return false; }
uint8_t CanSimulationDriver::getDeviceType() { return DeviceKind::Simulation; }
std::string CanSimulationDriver::getVersion() { return "Simulation 1.0"; }

bool CanSimulationDriver::initialize(const DeviceConfiguration& configuration)
{
    {
        std::lock_guard<std::mutex> lock(m_configMutex);
        config = configuration;
        refreshDeviceList();
        initialized.exchange(true);
    }
    // The status callback is called outside the configuration lock.
    setStatus(HD_DISCONNECTED);
    LogManager::getInstance().info("CAN Simulation Driver initialized");
    return true;
}

bool CanSimulationDriver::connect()
{
    if (!initialized) {
        setLastError("Driver not initialized");
        return false;
    }
    setStatus(HD_CONNECTED);
    LogManager::getInstance().info("CAN Simulation Driver connected (virtual)");
    return true;
}

bool CanSimulationDriver::disconnect()
{
    if (isReceiving())
        CanSimulationDriver::stopReceiving();
    setStatus(HD_DISCONNECTED);
    LogManager::getInstance().info("CAN Simulation Driver disconnected");
    return true;
}

bool CanSimulationDriver::isConnected() { return getStatus() == HD_CONNECTED; }
HardwareStatus CanSimulationDriver::getStatus() { return baseStatus(); }

bool CanSimulationDriver::sendMessage(const std::shared_ptr<BaseMessage>& frame)
{
    if (!isConnected()) {
        setLastError("Not connected");
        return false;
    }
    if (!frame)
        return false;
    // The echo is a copy marked as sent at this moment; the caller's frame stays as the
    // caller built it (it may be queued again or reused by a sequence).
    auto echo = cloneMessage(*frame);
    echo->isTx = true;
    echo->timestamp = steadyNowNs();
    deliver(echo, true);
    return true;
}

bool CanSimulationDriver::startReceiving()
{
    std::lock_guard<std::mutex> lock(m_workerMutex);
    if (!isConnected()) {
        setLastError("Not connected");
        return false;
    }
    if (receiving.exchange(true))
        return true;
    if (m_receiveThread.joinable())
        m_receiveThread.join(); // a worker from an earlier run that has already ended
    m_receiveThread = std::thread(&CanSimulationDriver::receiveLoop, this);
    LogManager::getInstance().info("CAN Simulation receiving started (demo 帧池周期发送, D019)");
    return true;
}

bool CanSimulationDriver::stopReceiving()
{
    std::lock_guard<std::mutex> lock(m_workerMutex);
    return stopReceivingLocked();
}

bool CanSimulationDriver::stopReceivingLocked()
{
    if (!receiving.exchange(false))
        return true;
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
    }
    m_wake.notify_all();
    if (m_receiveThread.joinable())
        m_receiveThread.join();
    m_slots.clear();
    return true;
}

bool CanSimulationDriver::isReceiving() { return receiving; }

bool CanSimulationDriver::setConfiguration(const DeviceConfiguration& configuration)
{
    std::lock_guard<std::mutex> lock(m_configMutex);
    config = configuration;
    return true;
}

DeviceConfiguration CanSimulationDriver::getConfiguration()
{
    std::lock_guard<std::mutex> lock(m_configMutex);
    return config;
}

std::vector<DeviceConfiguration> CanSimulationDriver::getDefaultConfigurations()
{
    std::vector<DeviceConfiguration> configurations;
    for (int32_t bitrate : {100000, 125000, 250000, 500000, 800000, 1000000})
        configurations.push_back(simulationConfiguration(bitrate));
    return configurations;
}

bool CanSimulationDriver::validateConfiguration(const DeviceConfiguration& configuration)
{
    return !configuration.deviceName.empty() && configuration.protocol <= FrameType::CanFd;
}

std::vector<uint8_t> CanSimulationDriver::getSupportedProtocols()
{
    return {FrameType::Can20A, FrameType::Can20B, FrameType::CanFd};
}

bool CanSimulationDriver::supportsProtocol(uint8_t protocol) { return protocol <= FrameType::CanFd; }

// The simulated device speaks every CAN protocol at once, so nothing needs storing.
bool CanSimulationDriver::setProtocol(uint8_t protocol) { return supportsProtocol(protocol); }

uint8_t CanSimulationDriver::getProtocol()
{
    std::lock_guard<std::mutex> lock(m_configMutex);
    return config.protocol;
}

HardwareStatistics CanSimulationDriver::getStatistics() { return baseStatistics(); }
void CanSimulationDriver::resetStatistics() { baseResetStatistics(); }

std::string CanSimulationDriver::getLastError()
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_lastError;
}

std::vector<HardwareError> CanSimulationDriver::getErrorHistory(size_t) { return {}; }

std::vector<AvailableDevice> CanSimulationDriver::getAvailableDevices()
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    return m_devices;
}

bool CanSimulationDriver::refreshDeviceList()
{
    AvailableDevice device;
    device.deviceId = "SIM-CAN-1";
    device.deviceName = "Simulation CAN Device";
    device.serialNumber = "SIM-0001";
    device.deviceType = DeviceKind::Simulation;
    device.spareByte = 0;
    device.supportedProtocols = {FrameType::Can20A, FrameType::Can20B, FrameType::CanFd};
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    m_devices.clear();
    m_devices.push_back(std::move(device));
    return true;
}

bool CanSimulationDriver::selfTest() { return initialized; }

std::string CanSimulationDriver::getCapabilities()
{
    return "CAN Simulation: virtual device, no hardware required, demo schedule based";
}

bool CanSimulationDriver::setParameter(const std::string&, const std::string&) { return false; }

std::string CanSimulationDriver::getParameter(const std::string&, const std::string& defaultValue)
{
    return defaultValue;
}

void CanSimulationDriver::setLastError(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_lastError = text;
}

void CanSimulationDriver::deliver(const std::shared_ptr<BaseMessage>& frame, bool transmitted)
{
    {
        std::lock_guard<std::mutex> lock(callbackMutex);
        if (messageCallback) {
            try {
                messageCallback(frame);
            } catch (const std::exception& e) {
                LogManager::getInstance().error(std::string("messageCallback throw: ") + e.what());
            }
        }
    }
    countFrame(transmitted, !transmitted, static_cast<uint32_t>(frame->data.size()));
}

void CanSimulationDriver::receiveLoop()
{
    using namespace std::chrono;
    const auto start = steady_clock::now();
    std::vector<uint64_t> lastSent;
    {
        std::lock_guard<std::mutex> lock(m_demoMutex);
        lastSent.assign(m_demoFrames.size(), 0);
    }
    uint64_t pass = 0;

    while (receiving) {
        const auto now = steady_clock::now();
        const auto elapsed = static_cast<uint64_t>(duration_cast<milliseconds>(now - start).count());
        const int64_t nowNs = duration_cast<nanoseconds>(now.time_since_epoch()).count();

        std::vector<CanDemoFrame> pool;
        {
            std::lock_guard<std::mutex> lock(m_demoMutex);
            pool = m_demoFrames;
        }
        if (lastSent.size() != pool.size())
            lastSent.assign(pool.size(), 0);

        for (size_t row = 0; row < pool.size(); ++row) {
            const CanDemoFrame& demo = pool[row];
            // A row is due once a full period has passed since its previous frame, timed
            // from the start of this pass, so periods stretch by up to one pass.
            if (demo.periodMs == 0 || elapsed - lastSent[row] < demo.periodMs)
                continue;
            lastSent[row] = elapsed;

            std::vector<uint8_t> payload = demo.generator ? demo.generator(pass) : std::vector<uint8_t>();
            payload.resize(demo.length, 0);

            auto frame = std::make_shared<CANMessage>(demo.id, 0, payload, false);
            frame->isExtended = demo.extended;
            frame->timestamp = nowNs;
            m_slots.matchReceived(*frame, steady_clock::now());
            deliver(frame, false);
        }
        runSlotPasses();

        ++pass;
        std::unique_lock<std::mutex> lock(m_wakeMutex);
        m_wake.wait_until(lock, steady_clock::now() + kPassPause, [this] { return !receiving; });
    }
}

} // namespace Drivers
