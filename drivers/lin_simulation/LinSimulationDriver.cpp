#include "drivers/lin_simulation/LinSimulationDriver.h"

#include "drivers/interface/LINMessage.h"
#include "drivers/lin_simulation/LinSimulationSettings.h"
#include "infrastructure/logging/LogManager.h"

#include <chrono>
#include <cstdlib>
#include <exception>

namespace Drivers {

namespace {

constexpr auto kPassPause = std::chrono::milliseconds(20);
constexpr int32_t kDefaultBitrate = 19200;
const char* const kDeviceName = "Simulation LIN";
const char* const kConnectionType = "LIN-SIM";

DeviceConfiguration simulationConfiguration(int32_t bitrate)
{
    DeviceConfiguration c;
    c.deviceName = kDeviceName;
    c.connectionType = kConnectionType;
    c.deviceType = DeviceKind::Simulation;
    c.bitrate = bitrate;
    c.protocol = FrameType::Lin;
    return c;
}

} // namespace

LinSimulationDriver::LinSimulationDriver(const std::string& id) : HardwareInterface(id)
{
    config = simulationConfiguration(kDefaultBitrate);
    size_t rows = 0;
    {
        std::lock_guard<std::mutex> lock(m_demoMutex);
        m_demoFrames.clear();
        m_demoFrames = defaultLinDemoFrames();
        rows = m_demoFrames.size();
    }
    auto& log = LogManager::getInstance();
    log.info("LIN Simulation default schedule built: " + std::to_string(rows) + " entries");
    log.info("LIN Simulation Driver constructed for interface " + interfaceId);
}

LinSimulationDriver::~LinSimulationDriver()
{
    {
        std::lock_guard<std::mutex> lock(m_workerMutex);
        stopReceivingLocked();
    }
    if (getStatus() == HD_CONNECTED)
        LinSimulationDriver::disconnect();
    stopRunner();
}

std::string LinSimulationDriver::getName() { return "LIN Simulation Driver"; }
bool LinSimulationDriver::isLinDriver() { return true; }
uint8_t LinSimulationDriver::getDeviceType() { return DeviceKind::Simulation; }
std::string LinSimulationDriver::getVersion() { return "Simulation 1.0"; }

bool LinSimulationDriver::initialize(const DeviceConfiguration& configuration)
{
    {
        std::lock_guard<std::mutex> lock(m_configMutex);
        config = configuration;
        refreshDeviceList();
        m_simInitialized.exchange(true);
    }
    // The status callback is called outside the configuration lock.
    setStatus(HD_DISCONNECTED);
    LogManager::getInstance().info("LIN Simulation Driver initialized");
    return true;
}

bool LinSimulationDriver::connect()
{
    if (!m_simInitialized) {
        setLastError("Driver not initialized");
        return false;
    }
    setStatus(HD_CONNECTED);
    LogManager::getInstance().info("LIN Simulation Driver connected (virtual)");
    return true;
}

bool LinSimulationDriver::disconnect()
{
    stopRunner();
    {
        std::lock_guard<std::mutex> lock(m_scheduleMutex);
        m_schedule.clear();
    }
    if (isReceiving())
        LinSimulationDriver::stopReceiving();
    setStatus(HD_DISCONNECTED);
    LogManager::getInstance().info("LIN Simulation Driver disconnected");
    return true;
}

bool LinSimulationDriver::isConnected() { return getStatus() == HD_CONNECTED; }
HardwareStatus LinSimulationDriver::getStatus() { return baseStatus(); }

bool LinSimulationDriver::sendMessage(const std::shared_ptr<BaseMessage>& frame)
{
    if (!isConnected()) {
        setLastError("Not connected");
        return false;
    }
    if (!frame)
        return false;
    // The echo is a LIN frame when a LIN frame was sent; anything else comes back with
    // its base fields only.
    std::shared_ptr<BaseMessage> echo;
    if (const auto* lin = dynamic_cast<const LINMessage*>(frame.get()))
        echo = std::make_shared<LINMessage>(*lin);
    else
        echo = std::make_shared<BaseMessage>(static_cast<const BaseMessage&>(*frame));
    echo->isTx = true;
    echo->timestamp = steadyNowNs();
    callMessageCallback(echo);
    countFrame(true, false, static_cast<uint32_t>(frame->data.size()));
    return true;
}

bool LinSimulationDriver::startReceiving()
{
    std::lock_guard<std::mutex> lock(m_workerMutex);
    if (!isConnected()) {
        setLastError("Not connected");
        return false;
    }
    if (m_simReceiving.exchange(true))
        return true;
    if (m_receiveThread.joinable())
        m_receiveThread.join();
    m_receiveThread = std::thread(&LinSimulationDriver::receiveLoop, this);
    LogManager::getInstance().info("LIN Simulation receiving started (demo 帧池周期发送, D017)");
    return true;
}

bool LinSimulationDriver::stopReceiving()
{
    std::lock_guard<std::mutex> lock(m_workerMutex);
    return stopReceivingLocked();
}

bool LinSimulationDriver::stopReceivingLocked()
{
    if (!m_simReceiving.exchange(false))
        return true;
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
    }
    m_wake.notify_all();
    if (m_receiveThread.joinable())
        m_receiveThread.join();
    return true;
}

bool LinSimulationDriver::isReceiving() { return m_simReceiving; }

bool LinSimulationDriver::setConfiguration(const DeviceConfiguration& configuration)
{
    std::lock_guard<std::mutex> lock(m_configMutex);
    config = configuration;
    return true;
}

DeviceConfiguration LinSimulationDriver::getConfiguration()
{
    std::lock_guard<std::mutex> lock(m_configMutex);
    return config;
}

std::vector<DeviceConfiguration> LinSimulationDriver::getDefaultConfigurations()
{
    std::vector<DeviceConfiguration> configurations;
    for (int32_t bitrate : {1000, 2400, 9600, 10417, 19200, 20000})
        configurations.push_back(simulationConfiguration(bitrate));
    return configurations;
}

bool LinSimulationDriver::validateConfiguration(const DeviceConfiguration& configuration)
{
    return !configuration.deviceName.empty() && configuration.protocol == FrameType::Lin;
}

std::vector<uint8_t> LinSimulationDriver::getSupportedProtocols() { return {FrameType::Lin}; }
bool LinSimulationDriver::supportsProtocol(uint8_t protocol) { return protocol == FrameType::Lin; }
bool LinSimulationDriver::setProtocol(uint8_t protocol) { return supportsProtocol(protocol); }
uint8_t LinSimulationDriver::getProtocol() { return FrameType::Lin; }

HardwareStatistics LinSimulationDriver::getStatistics() { return baseStatistics(); }
void LinSimulationDriver::resetStatistics() { baseResetStatistics(); }

std::string LinSimulationDriver::getLastError()
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_lastError;
}

std::vector<HardwareError> LinSimulationDriver::getErrorHistory(size_t) { return {}; }

std::vector<AvailableDevice> LinSimulationDriver::getAvailableDevices()
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    return m_devices;
}

bool LinSimulationDriver::refreshDeviceList()
{
    AvailableDevice device;
    device.deviceId = "SIM-LIN-1";
    device.deviceName = "Simulation LIN Device";
    device.serialNumber = "SIM-0001";
    device.deviceType = DeviceKind::Simulation;
    device.spareByte = 1;
    device.supportedProtocols = {FrameType::Lin};
    device.canChannelCount = 0;
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    device.linChannelCount = linSimulationChannelCount(std::getenv("TARVO_SIM_LIN_CHANNELS"));
    m_devices.clear();
    m_devices.push_back(std::move(device));
    return true;
}

bool LinSimulationDriver::selfTest() { return m_simInitialized; }

std::string LinSimulationDriver::getCapabilities()
{
    return "LIN Simulation: virtual device, no hardware required, demo schedule based";
}

bool LinSimulationDriver::setParameter(const std::string&, const std::string&) { return false; }

std::string LinSimulationDriver::getParameter(const std::string&, const std::string& defaultValue)
{
    return defaultValue;
}

void LinSimulationDriver::setLastError(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_lastError = text;
}

void LinSimulationDriver::callMessageCallback(const std::shared_ptr<BaseMessage>& frame)
{
    std::lock_guard<std::mutex> lock(callbackMutex);
    if (!messageCallback)
        return;
    try {
        messageCallback(frame);
    } catch (const std::exception& e) {
        LogManager::getInstance().error(std::string("messageCallback throw: ") + e.what());
    }
}

void LinSimulationDriver::receiveLoop()
{
    using namespace std::chrono;
    const auto start = steady_clock::now();
    std::vector<uint64_t> lastSent;
    {
        std::lock_guard<std::mutex> lock(m_demoMutex);
        lastSent.assign(m_demoFrames.size(), 0);
    }
    std::vector<uint8_t> channels;
    {
        std::lock_guard<std::mutex> lock(m_configMutex);
        channels = parseLinSimulationChannels(config.getParameter("lin_channels"));
    }
    uint64_t pass = 0;

    while (m_simReceiving) {
        const auto now = steady_clock::now();
        const auto elapsed = static_cast<uint64_t>(duration_cast<milliseconds>(now - start).count());
        const int64_t nowNs = duration_cast<nanoseconds>(now.time_since_epoch()).count();

        std::vector<LinDemoFrame> pool;
        {
            std::lock_guard<std::mutex> lock(m_demoMutex);
            pool = m_demoFrames;
        }
        if (lastSent.size() != pool.size())
            lastSent.assign(pool.size(), 0);

        for (size_t row = 0; row < pool.size(); ++row) {
            const LinDemoFrame& demo = pool[row];
            // Due once a full period has passed since the row's previous frame, timed from
            // the start of this pass, so periods stretch by up to one pass.
            if (demo.periodMs == 0 || elapsed - lastSent[row] < demo.periodMs)
                continue;
            lastSent[row] = elapsed;
            const std::vector<uint8_t> payload = linDemoPayload(demo, pass);

            for (uint8_t channel : channels) {
                auto frame = std::make_shared<LINMessage>(demo.id & 0x3F, channel, payload);
                frame->timestamp = nowNs;
                frame->checksum = 0;
                frame->checksumValid = true;
                frame->isPublisher = true;
                callMessageCallback(frame);
                countFrame(false, true, static_cast<uint32_t>(payload.size()));
            }
        }

        ++pass;
        std::unique_lock<std::mutex> lock(m_wakeMutex);
        m_wake.wait_until(lock, steady_clock::now() + kPassPause, [this] { return !m_simReceiving; });
    }
}

} // namespace Drivers
