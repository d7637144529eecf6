#pragma once

#include "drivers/interface/BaseMessage.h"
#include "drivers/interface/HardwareTypes.h"
#include "infrastructure/events/EventBus.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace Core::Services {
struct DecodedFrame;
}

namespace Core::Hardware {

// "CAN" for frame types 0-2, "LIN" for 3-5, empty for anything else (such as unset).
// Returns a reference to a static string so the receive path copies a short string and
// builds none.
const std::string& frameBusName(uint8_t frameType);

// When a frame's event happened: the time the driver stamped on the frame when it arrived (or
// was sent), so the receive path reads the clock once per frame; now when there is no frame.
inline std::chrono::steady_clock::time_point frameEventTime(const Drivers::BaseMessage* frame)
{
    if (!frame)
        return std::chrono::steady_clock::now();
    return std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::nanoseconds(frame->timestamp)));
}

// A received frame (also a frame replayed to the view). The frame is shared, so a
// subscriber may keep it beyond the event.
class RxFrameEvent : public Infrastructure::Events::TypedEvent<RxFrameEvent> {
public:
    RxFrameEvent() = default;
    RxFrameEvent(std::string busName, int channelIndex, std::shared_ptr<Drivers::BaseMessage> frame)
        : TypedEvent(frameEventTime(frame.get())), bus(std::move(busName)), channel(channelIndex),
          message(std::move(frame))
    {
    }
    // Bus text and channel taken from the frame.
    explicit RxFrameEvent(const std::shared_ptr<Drivers::BaseMessage>& frame)
        : TypedEvent(frameEventTime(frame.get())), bus(frame ? frameBusName(frame->type) : frameBusName(Drivers::FrameType::Unset)),
          channel(frame ? frame->channel : 0), message(frame)
    {
    }

    std::string bus;
    int channel = 0;
    std::shared_ptr<Drivers::BaseMessage> message;
    // Filled in by the signal decoder, which subscribes first, for the subscribers after it on
    // the same thread: what it decoded from this frame. Null when it did not decode the frame
    // (no decoder, no databases, an error or remote frame).
    mutable std::shared_ptr<const Core::Services::DecodedFrame> decoded;
};

// A frame the driver accepted for sending.
class TxFrameEvent : public Infrastructure::Events::TypedEvent<TxFrameEvent> {
public:
    TxFrameEvent() = default;
    TxFrameEvent(std::string busName, int channelIndex, std::shared_ptr<Drivers::BaseMessage> frame)
        : TypedEvent(frameEventTime(frame.get())), bus(std::move(busName)), channel(channelIndex),
          message(std::move(frame))
    {
    }
    explicit TxFrameEvent(const std::shared_ptr<Drivers::BaseMessage>& frame)
        : TypedEvent(frameEventTime(frame.get())), bus(frame ? frameBusName(frame->type) : frameBusName(Drivers::FrameType::Unset)),
          channel(frame ? frame->channel : 0), message(frame)
    {
    }

    std::string bus;
    int channel = 0;
    std::shared_ptr<Drivers::BaseMessage> message;
};

// A status change reported by the adopted driver.
class BusStatusEvent : public Infrastructure::Events::TypedEvent<BusStatusEvent> {
public:
    BusStatusEvent() = default;
    BusStatusEvent(std::string busName, int channelIndex, Drivers::HardwareStatus newStatus)
        : bus(std::move(busName)), channel(channelIndex), status(newStatus)
    {
    }

    std::string bus;
    int channel = 0;
    Drivers::HardwareStatus status = Drivers::HD_DISCONNECTED;
};

} // namespace Core::Hardware
