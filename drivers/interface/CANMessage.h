#pragma once

#include "drivers/interface/BaseMessage.h"

namespace Drivers {

// Classic CAN or CAN FD frame. `type` is 2 exactly when `isFD` is set.
class CANMessage : public BaseMessage {
public:
    CANMessage() { type = FrameType::Can20A; }

    CANMessage(uint32_t frameId, uint8_t frameChannel, const std::vector<uint8_t>& payload, bool fd)
        : isFD(fd)
    {
        id = frameId;
        channel = frameChannel;
        data = payload;
        type = fd ? FrameType::CanFd : FrameType::Can20A;
    }

    // Readers treat a frame as an error frame when this or the base's isError is set.
    bool isErrorFrame = false;
    bool reservedFlag = false;
    bool isFD = false;
    bool isBRS = false;
    bool isESI = false;
};

} // namespace Drivers
