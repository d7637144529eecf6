#pragma once

#include "core/hardware/FrameEvents.h"
#include "core/hardware/HardwareHub.h"
#include "drivers/interface/BaseMessage.h"
#include "infrastructure/events/EventBus.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Core::Scripting {

// One entry of the received-frame history, a copy independent of the frame it came from.
struct ReceivedFrame {
    uint32_t id = 0;
    uint8_t channel = 0; // 0-based
    std::vector<uint8_t> data;
    uint8_t length = 0;
    double time = 0.0; // not recorded: always 0.0
    std::string bus;   // "CAN", "LIN" or empty, as the event carried it
    bool extended = false;
    bool remote = false;
};

// What automation (rules and script runtimes) may do on the bus.
class IPlatformAPI {
public:
    virtual ~IPlatformAPI() = default;

    // Sends the first `length` bytes of `data` (all of them when it is longer than the data),
    // with the extended form for identifiers above 0x7FF.
    virtual bool send(const std::string& channelId, uint32_t id, const std::vector<uint8_t>& data,
                      uint8_t length) = 0;
    // Queues one frame on the channel named by text ("CAN1", "LIN2"); true means queued, not sent.
    virtual bool sendFrame(const std::string& channelId, uint32_t id, const std::vector<uint8_t>& data,
                           bool extended) = 0;
    // Newest first; an empty or unreadable channel text means every channel.
    virtual std::vector<ReceivedFrame> receivedFrames(size_t maxCount, const std::string& channelId) = 0;
    virtual std::vector<ReceivedFrame> receivedFramesById(uint32_t id, size_t maxCount) = 0;
    virtual void setValue(const std::string& name, double value) = 0;
    // False, with `value` untouched, for a name never set.
    virtual bool getValue(const std::string& name, double& value) = 0;
    virtual void log(const std::string& text) = 0;
};

// The platform operations on top of the hardware hub and the event bus.
//
// Threads and locks: the received-frame handler runs on whichever thread publishes
// RxFrameEvent (driver receive threads, the GUI thread for replays) and takes only the
// history mutex. Frames to send go into a bounded queue (1024, oldest dropped, the drops logged
// at most once a second) served by one
// worker thread, the only thread that calls HardwareHub::transmit for this object; sending
// therefore never waits for the driver and may be called from a received-frame handler.
// Three independent mutexes (transmit, history, values); none is held while calling out.
// The handler is unsubscribed first thing in the destructor, and the event bus waits for a
// call still running on another thread, so it never runs on a destroyed object. Never
// destroy the object from its own worker thread.
class PlatformApi : public IPlatformAPI {
public:
    static constexpr size_t kTransmitQueueCapacity = 1024;
    // Frames are built as classic CAN (FD flag clear) or LIN; neither carries more.
    static constexpr size_t kMaxDataLength = 8;
    // Channel numbers in the channel text run from 1 to this.
    static constexpr unsigned kMaxChannelNumber = 256;

    struct ChannelRef {
        std::string bus;   // the leading letters, case kept
        uint8_t index = 0; // the number minus 1
    };

    // Throws std::system_error when the worker cannot be started.
    PlatformApi(std::shared_ptr<Hardware::HardwareHub> hub, std::shared_ptr<Infrastructure::Events::EventBus> eventBus,
                size_t historyCapacity);
    ~PlatformApi() override;

    PlatformApi(const PlatformApi&) = delete;
    PlatformApi& operator=(const PlatformApi&) = delete;

    bool send(const std::string& channelId, uint32_t id, const std::vector<uint8_t>& data, uint8_t length) override;
    bool sendFrame(const std::string& channelId, uint32_t id, const std::vector<uint8_t>& data,
                   bool extended) override;
    std::vector<ReceivedFrame> receivedFrames(size_t maxCount, const std::string& channelId) override;
    std::vector<ReceivedFrame> receivedFramesById(uint32_t id, size_t maxCount) override;
    void setValue(const std::string& name, double value) override;
    bool getValue(const std::string& name, double& value) override;
    void log(const std::string& text) override;

    // "CAN1" -> CAN, 0. Letters then digits only; numbers 1 to 256.
    static std::optional<ChannelRef> parseChannelId(const std::string& channelId);

    size_t historyCapacity() const { return m_historyCapacity; }
    // True once the destructor has told the worker to end: no waiting frame leaves after that,
    // though the destructor may still wait for a send under way.
    bool stopping() const;

private:
    void onRxFrame(const Hardware::RxFrameEvent& event);
    void transmitWorker();
    template <typename Pick>
    std::vector<ReceivedFrame> newestFirst(size_t maxCount, Pick pick);

    std::shared_ptr<Hardware::HardwareHub> m_hub;
    std::shared_ptr<Infrastructure::Events::EventBus> m_eventBus;
    std::string m_rxHandlerId;

    mutable std::mutex m_transmitMutex;
    std::condition_variable m_transmitCondition;
    std::deque<std::shared_ptr<Drivers::BaseMessage>> m_transmitQueue;
    bool m_stopping = false;
    // Frames the full queue let go since the last warning, and when the next may be given.
    uint64_t m_droppedSends = 0;
    std::chrono::steady_clock::time_point m_nextDropWarning{};

    const size_t m_historyCapacity;
    std::mutex m_historyMutex;
    std::deque<ReceivedFrame> m_history;

    std::mutex m_valuesMutex;
    std::unordered_map<std::string, double> m_values;

    std::thread m_worker;
};

} // namespace Core::Scripting
