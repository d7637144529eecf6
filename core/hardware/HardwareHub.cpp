/*
 * Owns the one adopted driver behind a mutex and turns its callbacks into events on the bus.
 * connect installs the frame and status callbacks before reception starts. Those callbacks publish
 * RxFrameEvent and BusStatusEvent on the driver's thread without taking the hub's lock. transmit
 * and the forwarded device operations call the driver under that lock. releaseDriverLocked clears
 * the callbacks before the driver is stopped and destroyed, so the raw this they capture is not
 * used once the driver or hub is gone.
 */
#include "core/hardware/HardwareHub.h"

#include "core/hardware/FrameEvents.h"
#include "infrastructure/logging/LogManager.h"

#include <utility>

namespace Core::Hardware {

HardwareHub::HardwareHub(std::shared_ptr<Infrastructure::Events::EventBus> eventBus)
    : m_eventBus(std::move(eventBus))
{
}

HardwareHub::~HardwareHub()
{
    // Disconnect comes before the bus is dropped: once the callbacks are removed, no driver thread
    // can read m_eventBus, which onFrameReceived and onStatusChanged read without the lock.
    disconnect();
    m_eventBus.reset();
}

bool HardwareHub::connect(std::unique_ptr<Drivers::HardwareInterface> newDriver)
{
    if (!newDriver) {
        LogManager::getInstance().error("HardwareHub::connect 收到空驱动");
        return false;
    }
    bool started = false;
    std::string detail;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Releases the previous driver first, so its callbacks are cleared before the new driver
        // takes m_driver.
        releaseDriverLocked();
        m_driver = std::move(newDriver);
        // The callbacks capture this unguarded, and releaseDriverLocked removes them before the
        // hub can go away. They take no hub lock, so a frame that arrives while connect still
        // holds m_mutex is published without deadlock.
        m_driver->setMessageCallback(
            [this](const std::shared_ptr<Drivers::BaseMessage>& frame) { onFrameReceived(frame); });
        m_driver->setStatusCallback(
            [this](Drivers::HardwareStatus status, const std::string&) { onStatusChanged(status); });
        // Reception starts only after both callbacks are in place. A failure leaves the driver
        // adopted, so a later disconnect still releases it.
        started = m_driver->startReceiving();
        detail = started ? m_driver->getName() : m_driver->getLastError();
    }
    // Logged after the lock: a log callback may publish, and nothing published may
    // meet the hub's lock held.
    if (started)
        LogManager::getInstance().info("HardwareHub 收养驱动并开始接收: " + detail);
    else
        LogManager::getInstance().error("HardwareHub 驱动 startReceiving 失败: " + detail);
    return started;
}

void HardwareHub::disconnect()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Without a driver, nothing is released and nothing is logged.
        if (!m_driver)
            return;
        releaseDriverLocked();
    }
    LogManager::getInstance().info("HardwareHub 已断开并释放驱动");
}

void HardwareHub::releaseDriverLocked()
{
    if (!m_driver)
        return;
    // Removing the callbacks waits for one running on the driver's thread, so no
    // callback can reach this hub once the driver is gone.
    m_driver->setMessageCallback(nullptr);
    m_driver->setStatusCallback(nullptr);
    // The order matters: callbacks off, then reception stopped, then the device closed, and only
    // then the object destroyed.
    m_driver->stopReceiving();
    m_driver->disconnect();
    m_driver.reset();
}

bool HardwareHub::transmit(const std::shared_ptr<Drivers::BaseMessage>& frame)
{
    if (!frame)
        return false;
    bool haveDriver = false;
    bool accepted = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Whether a driver existed is kept so the warning can be logged after the lock is
        // released.
        haveDriver = m_driver != nullptr;
        if (haveDriver)
            accepted = m_driver->sendMessage(frame);
    }
    if (!haveDriver) {
        LogManager::getInstance().warning("HardwareHub::transmit 无驱动, 丢弃");
        return false;
    }
    // Only an accepted frame is published, on the caller's thread; the event's bus and channel
    // come from the frame itself.
    if (accepted && m_eventBus) {
        TxFrameEvent event(frameBusName(frame->type), frame->channel, frame);
        m_eventBus->publish(event);
    }
    return accepted;
}

bool HardwareHub::isConnected()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_driver && m_driver->isConnected();
}

std::string HardwareHub::getLastError()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_driver ? m_driver->getLastError() : std::string();
}

void HardwareHub::onFrameReceived(const std::shared_ptr<Drivers::BaseMessage>& frame)
{
    // Runs on the driver's thread without the hub's lock; a null frame, or a hub without a bus,
    // publishes nothing.
    if (!frame || !m_eventBus)
        return;
    RxFrameEvent event(frameBusName(frame->type), frame->channel, frame);
    m_eventBus->publish(event);
}

void HardwareHub::onStatusChanged(Drivers::HardwareStatus status)
{
    if (!m_eventBus)
        return;
    // Published with an empty bus name and channel 0, because the driver's status callback gives
    // no channel and its text is dropped.
    BusStatusEvent event(std::string(), 0, status);
    m_eventBus->publish(event);
}

// Runs call on the driver under the hub's lock. It returns unavailable without calling when there
// is no driver, or when needsConnection is set and the driver is not connected; output arguments
// are then left untouched.
template <typename Result, typename Call>
Result HardwareHub::forward(Result unavailable, bool needsConnection, Call call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_driver || (needsConnection && !m_driver->isConnected()))
        return unavailable;
    return call(*m_driver);
}

int32_t HardwareHub::periodicSlotCount()
{
    // Counting queries name Result explicitly, so the literal 0 yields the exact return type
    // rather than int; they also require a connected driver.
    return forward<int32_t>(0, true, [](auto& d) { return d.periodicSlotCount(); });
}

uint32_t HardwareHub::stallRecoveryCount(uint32_t* lastStallMs)
{
    return forward<uint32_t>(0, true, [&](auto& d) { return d.stallRecoveryCount(lastStallMs); });
}

uint32_t HardwareHub::droppedFrameCount()
{
    return forward<uint32_t>(0, true, [](auto& d) { return d.droppedFrameCount(); });
}

bool HardwareHub::setPeriodic(uint8_t slot, const Drivers::BaseMessage& frame, uint32_t periodUs, uint32_t repeatCount)
{
    // Setters pass needsConnection false, so with any adopted driver, connected or not, the driver
    // itself decides.
    return forward(false, false, [&](auto& d) { return d.setPeriodic(slot, frame, periodUs, repeatCount); });
}

bool HardwareHub::updatePeriodic(uint8_t channel, uint8_t slot, const std::vector<uint8_t>& data)
{
    return forward(false, false, [&](auto& d) { return d.updatePeriodic(channel, slot, data); });
}

bool HardwareHub::clearPeriodic(uint8_t channel, uint8_t slot, uint32_t* sentCount)
{
    return forward(false, false, [&](auto& d) { return d.clearPeriodic(channel, slot, sentCount); });
}

bool HardwareHub::periodicStats(uint8_t channel, uint8_t slot, uint32_t* sentCount)
{
    return forward(false, false, [&](auto& d) { return d.periodicStats(channel, slot, sentCount); });
}

int32_t HardwareHub::autoResponseSlotCount()
{
    return forward<int32_t>(0, true, [](auto& d) { return d.autoResponseSlotCount(); });
}

bool HardwareHub::setAutoResponse(uint8_t slot, const Drivers::AutoResponseSlotConfig& config)
{
    return forward(false, false, [&](auto& d) { return d.setAutoResponse(slot, config); });
}

bool HardwareHub::clearAutoResponse(uint8_t slot)
{
    return forward(false, false, [&](auto& d) { return d.clearAutoResponse(slot); });
}

bool HardwareHub::autoResponseStats(uint8_t slot, uint32_t* responses, uint32_t* maxLatencyUs)
{
    return forward(false, false, [&](auto& d) { return d.autoResponseStats(slot, responses, maxLatencyUs); });
}

int32_t HardwareHub::linScheduleSlotCount()
{
    return forward<int32_t>(0, true, [](auto& d) { return d.linScheduleSlotCount(); });
}

bool HardwareHub::deviceRunsLinSchedule()
{
    // Requires a connected driver, so a disconnected one reports false.
    return forward(false, true, [](auto& d) { return d.runsLinSchedule(); });
}

bool HardwareHub::setLinSchedule(uint8_t channel, const std::vector<Drivers::LinScheduleEntry>& entries)
{
    return forward(false, false, [&](auto& d) { return d.setLinSchedule(channel, entries); });
}

bool HardwareHub::startLinSchedule(uint8_t channel)
{
    return forward(false, false, [&](auto& d) { return d.startLinSchedule(channel); });
}

bool HardwareHub::stopLinSchedule(uint8_t channel)
{
    return forward(false, false, [&](auto& d) { return d.stopLinSchedule(channel); });
}

bool HardwareHub::setLinPublisher(uint8_t channel, uint8_t id, const std::vector<uint8_t>& data)
{
    return forward(false, false, [&](auto& d) { return d.setLinPublisher(channel, id, data); });
}

bool HardwareHub::linScheduleStats(uint8_t channel, uint8_t slotIndex, Drivers::LinScheduleStats& out)
{
    return forward(false, false, [&](auto& d) { return d.linScheduleStats(channel, slotIndex, out); });
}

} // namespace Core::Hardware
