#pragma once

#include "drivers/interface/HardwareInterface.h"
#include "infrastructure/events/EventBus.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Core::Hardware {

// The one point through which the workspace reaches the connected driver. It adopts one
// driver at a time, publishes its received frames (RxFrameEvent) and status changes
// (BusStatusEvent) on the event bus, sends frames and publishes the accepted ones
// (TxFrameEvent), and forwards the optional device-side operations.
//
// Every driver call happens under the hub's mutex, which is taken before the driver's
// callback lock. Received-frame subscribers run on the driver's thread under that
// callback lock, so they must never call a hub operation synchronously; frames they
// want sent go into a queue with its own worker.
class HardwareHub {
public:
    explicit HardwareHub(std::shared_ptr<Infrastructure::Events::EventBus> eventBus);
    ~HardwareHub();

    HardwareHub(const HardwareHub&) = delete;
    HardwareHub& operator=(const HardwareHub&) = delete;

    // Adopts an initialised and connected driver (releasing any previous one) and starts
    // its reception. The driver stays adopted even when reception fails to start.
    bool connect(std::unique_ptr<Drivers::HardwareInterface> newDriver);
    // Removes the callbacks, stops reception, closes and destroys the adopted driver.
    void disconnect();
    // Sends one frame; an accepted frame is published as TxFrameEvent on the calling
    // thread after the hub's lock is released.
    bool transmit(const std::shared_ptr<Drivers::BaseMessage>& frame);
    bool isConnected();
    // The adopted driver's last error text; empty without a driver.
    std::string getLastError();

    // Device-side features. Without a driver (or, for the counting ones, with a driver
    // that is not connected) they answer 0 / false: "not available".
    int32_t periodicSlotCount();
    uint32_t stallRecoveryCount(uint32_t* lastStallMs);
    uint32_t droppedFrameCount();
    bool setPeriodic(uint8_t slot, const Drivers::BaseMessage& frame, uint32_t periodUs, uint32_t repeatCount);
    bool updatePeriodic(uint8_t channel, uint8_t slot, const std::vector<uint8_t>& data);
    bool clearPeriodic(uint8_t channel, uint8_t slot, uint32_t* sentCount);
    bool periodicStats(uint8_t channel, uint8_t slot, uint32_t* sentCount);
    int32_t autoResponseSlotCount();
    bool setAutoResponse(uint8_t slot, const Drivers::AutoResponseSlotConfig& config);
    bool clearAutoResponse(uint8_t slot);
    bool autoResponseStats(uint8_t slot, uint32_t* responses, uint32_t* maxLatencyUs);
    int32_t linScheduleSlotCount();
    bool deviceRunsLinSchedule();
    bool setLinSchedule(uint8_t channel, const std::vector<Drivers::LinScheduleEntry>& entries);
    bool startLinSchedule(uint8_t channel);
    bool stopLinSchedule(uint8_t channel);
    bool setLinPublisher(uint8_t channel, uint8_t id, const std::vector<uint8_t>& data);
    bool linScheduleStats(uint8_t channel, uint8_t slotIndex, Drivers::LinScheduleStats& out);

private:
    void onFrameReceived(const std::shared_ptr<Drivers::BaseMessage>& frame);
    void onStatusChanged(Drivers::HardwareStatus status);
    void releaseDriverLocked();

    template <typename Result, typename Call>
    Result forward(Result unavailable, bool needsConnection, Call call);

    std::shared_ptr<Infrastructure::Events::EventBus> m_eventBus;
    std::unique_ptr<Drivers::HardwareInterface> m_driver;
    std::mutex m_mutex;
};

} // namespace Core::Hardware
