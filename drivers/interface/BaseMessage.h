#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace Drivers {

// Nanoseconds on the monotonic clock: the time base of every driver frame and driver record.
inline int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Frame type byte. The same values serve as a configuration's protocol byte and as
// the entries of a driver's supported protocols. 3 and 4 are never produced.
namespace FrameType {
constexpr uint8_t Can20A = 0;
constexpr uint8_t Can20B = 1;
constexpr uint8_t CanFd = 2;
constexpr uint8_t Lin = 5;
constexpr uint8_t Unset = 255;
} // namespace FrameType

// The one frame representation below the user interface. Always held through
// std::shared_ptr<BaseMessage>; receivers that need CAN or LIN fields downcast
// dynamically. A frame is complete before it is handed on and is never changed after.
class BaseMessage {
public:
    BaseMessage() = default;
    BaseMessage(const BaseMessage&) = default;
    BaseMessage& operator=(const BaseMessage&) = default;
    BaseMessage(BaseMessage&&) = default;
    BaseMessage& operator=(BaseMessage&&) = default;
    virtual ~BaseMessage() = default;

    uint32_t id = 0;
    uint8_t channel = 0;
    std::vector<uint8_t> data;
    uint8_t type = FrameType::Unset;
    int64_t timestamp = steadyNowNs();
    bool isExtended = false;
    bool isRemote = false;
    bool isError = false;
    bool isTx = false;
};

// A copy of the frame as a new shared frame of the same dynamic type with every field,
// timestamp included. Used wherever a caller's frame must not be altered (echoes,
// plans, replays).
std::shared_ptr<BaseMessage> cloneMessage(const BaseMessage& frame);

} // namespace Drivers
