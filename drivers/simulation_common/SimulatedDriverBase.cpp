/*
 * Implements the parts the virtual CAN and LIN drivers share: status changes, a transmit echo for
 * each sent frame, and a worker that runs the derived driver's pass about every 20 ms while
 * receiving. The call order is initialize, then connect, then sendMessage or startReceiving;
 * disconnect and shutDown stop the worker first. Sent echoes and worker frames both go through
 * deliver, which hands each frame to the callback in non-decreasing time order and counts it.
 */
#include "drivers/simulation_common/SimulatedDriverBase.h"

#include "infrastructure/logging/LogManager.h"

#include <chrono>
#include <exception>
#include <utility>

namespace Drivers {

namespace {

constexpr auto kPassPause = std::chrono::milliseconds(20);

} // namespace

SimulatedDriverBase::SimulatedDriverBase(const std::string& id, std::string label, std::string receivingStartedLine,
                                         DeviceConfiguration defaultConfiguration)
    : HardwareInterface(id),
      m_label(std::move(label)),
      m_receivingStartedLine(std::move(receivingStartedLine)),
      m_defaultConfiguration(std::move(defaultConfiguration))
{
    // Until initialize or setConfiguration replaces it, config holds the driver's default.
    config = m_defaultConfiguration;
}

DeviceConfiguration SimulatedDriverBase::simulationConfiguration(const char* deviceName, const char* connectionType,
                                                                 uint8_t protocol, int32_t bitrate)
{
    DeviceConfiguration c;
    c.deviceName = deviceName;
    c.connectionType = connectionType;
    c.deviceType = DeviceKind::Simulation;
    c.bitrate = bitrate;
    c.protocol = protocol;
    return c;
}

std::vector<DeviceConfiguration> SimulatedDriverBase::configurationsAt(std::initializer_list<int32_t> bitrates) const
{
    std::vector<DeviceConfiguration> configurations;
    for (int32_t bitrate : bitrates) {
        // For a default at 500000 and bitrates {125000, 250000}, this gives two copies that differ
        // only in bitrate; an empty list gives an empty vector.
        configurations.push_back(m_defaultConfiguration);
        configurations.back().bitrate = bitrate;
    }
    return configurations;
}

void SimulatedDriverBase::logConstructed(size_t demoRows)
{
    auto& log = LogManager::getInstance();
    log.info(m_label + " default schedule built: " + std::to_string(demoRows) + " entries");
    log.info(m_label + " Driver constructed for interface " + interfaceId);
}

void SimulatedDriverBase::shutDown()
{
    // The qualified call runs the base version even if a derived class overrides it, so the worker
    // is ended before the driver disconnects.
    SimulatedDriverBase::stopReceiving();
    if (getStatus() == HD_CONNECTED)
        disconnect();
}

std::string SimulatedDriverBase::getName() { return m_label + " Driver"; }
uint8_t SimulatedDriverBase::getDeviceType() { return DeviceKind::Simulation; }
std::string SimulatedDriverBase::getVersion() { return "Simulation 1.0"; }

bool SimulatedDriverBase::initialize(const DeviceConfiguration& configuration)
{
    {
        std::lock_guard<std::mutex> lock(m_configMutex);
        config = configuration;
        // This runs while m_configMutex is held, so any device-list lock it takes comes second,
        // matching the stated lock order.
        refreshDeviceList();
        // The flag is set only after config and the device list are in place, and nothing here
        // clears it, so a second initialize keeps the driver initialized.
        m_simInitialized.store(true);
    }
    // The status callback is called outside the configuration lock.
    setStatus(HD_DISCONNECTED);
    LogManager::getInstance().info(m_label + " Driver initialized");
    return true;
}

bool SimulatedDriverBase::connect()
{
    // Connecting needs no hardware: it only checks the flag and sets the status, and repeating it
    // while connected just sets the same status again.
    if (!m_simInitialized) {
        setLastError("Driver not initialized");
        return false;
    }
    setStatus(HD_CONNECTED);
    LogManager::getInstance().info(m_label + " Driver connected (virtual)");
    return true;
}

bool SimulatedDriverBase::disconnect()
{
    // Stopping first means no worker pass delivers frames after the driver reports disconnected.
    if (isReceiving())
        SimulatedDriverBase::stopReceiving();
    setStatus(HD_DISCONNECTED);
    LogManager::getInstance().info(m_label + " Driver disconnected");
    return true;
}

bool SimulatedDriverBase::isConnected() { return getStatus() == HD_CONNECTED; }
HardwareStatus SimulatedDriverBase::getStatus() { return baseStatus(); }

bool SimulatedDriverBase::sendMessage(const std::shared_ptr<BaseMessage>& frame)
{
    if (!isConnected()) {
        setLastError("Not connected");
        return false;
    }
    // A null frame fails without an error text; the not-connected check comes first and does set
    // one.
    if (!frame)
        return false;
    auto echo = echoCopy(*frame);
    echo->isTx = true;
    // This timestamp may still be raised by callMessageCallback if an earlier delivery carried a
    // later time.
    echo->timestamp = steadyNowNs();
    deliver(echo, true);
    return true;
}

bool SimulatedDriverBase::startReceiving()
{
    std::lock_guard<std::mutex> lock(m_workerMutex);
    if (!isConnected()) {
        setLastError("Not connected");
        return false;
    }
    // This returns true whatever start reports, and the line is logged only when start reports
    // true.
    if (m_worker.start([this] { receiveLoop(); }))
        LogManager::getInstance().info(m_receivingStartedLine);
    return true;
}

bool SimulatedDriverBase::stopReceiving()
{
    std::lock_guard<std::mutex> lock(m_workerMutex);
    // The hook runs under m_workerMutex, so a derived onReceivingStopped must not call
    // startReceiving or stopReceiving.
    if (m_worker.stop())
        onReceivingStopped();
    return true;
}

bool SimulatedDriverBase::isReceiving() { return m_worker.running(); }

bool SimulatedDriverBase::setConfiguration(const DeviceConfiguration& configuration)
{
    std::lock_guard<std::mutex> lock(m_configMutex);
    config = configuration;
    return true;
}

DeviceConfiguration SimulatedDriverBase::getConfiguration()
{
    std::lock_guard<std::mutex> lock(m_configMutex);
    return config;
}

bool SimulatedDriverBase::setProtocol(uint8_t protocol) { return supportsProtocol(protocol); }

HardwareStatistics SimulatedDriverBase::getStatistics() { return baseStatistics(); }
void SimulatedDriverBase::resetStatistics() { baseResetStatistics(); }

std::string SimulatedDriverBase::getLastError()
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_lastError;
}

// The count is ignored; there is no error history, so the list is always empty.
std::vector<HardwareError> SimulatedDriverBase::getErrorHistory(size_t) { return {}; }

std::vector<AvailableDevice> SimulatedDriverBase::getAvailableDevices()
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    return m_devices;
}

// The self-test passes exactly when initialize has run at least once.
bool SimulatedDriverBase::selfTest() { return m_simInitialized; }

std::string SimulatedDriverBase::getCapabilities()
{
    return m_label + ": virtual device, no hardware required, demo schedule based";
}

bool SimulatedDriverBase::setParameter(const std::string&, const std::string&) { return false; }

std::string SimulatedDriverBase::getParameter(const std::string&, const std::string& defaultValue)
{
    return defaultValue;
}

void SimulatedDriverBase::runPasses(const std::function<void(const WorkerPass&)>& onePass)
{
    using namespace std::chrono;
    const auto start = steady_clock::now();
    // Clearing makes dueDemoRows refill every previous time with 0, so a row first goes out once a
    // full period has elapsed. For example, a 100 ms row is first due at the first pass whose
    // elapsed time is 100 or more.
    m_demoRowSentMs.clear();
    WorkerPass current;

    while (m_worker.running()) {
        const auto now = steady_clock::now();
        current.elapsedMs = static_cast<uint64_t>(duration_cast<milliseconds>(now - start).count());
        current.nowNs = duration_cast<nanoseconds>(now.time_since_epoch()).count();
        onePass(current);
        ++current.index;
        // The pause is counted from the end of the pass, so each pass's own run time adds to the
        // roughly 20 ms interval.
        m_worker.pauseUntil(steady_clock::now() + kPassPause);
    }
}

void SimulatedDriverBase::callMessageCallback(const std::shared_ptr<BaseMessage>& frame)
{
    std::lock_guard<std::mutex> lock(callbackMutex);
    // Without a callback the frame is dropped and m_lastCallbackTime stays unchanged, so ordering
    // applies only to frames actually handed over.
    if (!messageCallback)
        return;
    // For example, if the previous frame went out at 5000 ns and this one is stamped 4800, it is
    // raised to 5000. The stored time never decreases.
    if (frame->timestamp < m_lastCallbackTime)
        frame->timestamp = m_lastCallbackTime;
    m_lastCallbackTime = frame->timestamp;
    try {
        messageCallback(frame);
    } catch (const std::exception& e) {
        LogManager::getInstance().error(std::string("messageCallback throw: ") + e.what());
    }
}

void SimulatedDriverBase::deliver(const std::shared_ptr<BaseMessage>& frame, bool transmitted)
{
    callMessageCallback(frame);
    // The frame is counted even when no callback is installed: an echo counts as sent and anything
    // else as received, with the byte count taken from data.size().
    countFrame(transmitted, !transmitted, static_cast<uint32_t>(frame->data.size()));
}

void SimulatedDriverBase::setLastError(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_lastError = text;
}

void SimulatedDriverBase::publishDevice(AvailableDevice device)
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    // Clearing first means the list holds exactly this one device afterwards.
    m_devices.clear();
    m_devices.push_back(std::move(device));
}

} // namespace Drivers
