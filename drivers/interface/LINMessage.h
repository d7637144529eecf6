#pragma once

#include "drivers/interface/BaseMessage.h"

namespace Drivers {

// LIN frame (`type` 5). It reports an error (isError) when no slave responded or the
// checksum was wrong.
class LINMessage : public BaseMessage {
public:
    LINMessage() { type = FrameType::Lin; }

    LINMessage(uint32_t frameId, uint8_t frameChannel, const std::vector<uint8_t>& payload)
    {
        id = frameId;
        channel = frameChannel;
        data = payload;
        type = FrameType::Lin;
    }

    uint8_t checksum = 0;
    bool checksumValid = false;
    // When sending: true publishes `data` as the response; false sends only the header.
    bool isPublisher = true;
    uint8_t reservedByte = 13;
    bool enhancedChecksum = true;
    bool noResponse = false;
    uint32_t baudRate = 0;
};

} // namespace Drivers
