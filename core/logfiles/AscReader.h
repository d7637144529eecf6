#pragma once

#include "core/logfiles/AscWriter.h"

#include <cstdint>
#include <vector>

namespace Core::LogFiles {

// One CAN FD line ("CANFD" as second token) of an ASC file.
struct AscCanFdRecord {
    double timeSeconds = 0.0; // as written in the line
    uint8_t channel = 0;      // 0-based
    uint32_t id = 0;
    bool extended = false;
    uint32_t direction = 0; // 0 received, 1 transmitted
    bool isFd = true;
    bool bitRateSwitch = false;
    bool errorStateIndicator = false;
    std::vector<uint8_t> data; // at most 64 bytes
};

// One LIN line (second token "L" followed by the channel) of an ASC file.
struct AscLinRecord {
    double timeSeconds = 0.0; // as written in the line
    uint8_t channel = 0;      // 0-based
    uint8_t id = 0;           // 0 to 0x3F
    uint32_t direction = 0;
    std::vector<uint8_t> data; // at most 8 bytes
    int32_t linEvent = 0;      // 0 frame, 1 no response / receive error, 2 checksum error
    uint32_t linBaudRate = 0;  // from a "BR" setting, 0 when none
    bool linEnhancedChecksum = true;
};

} // namespace Core::LogFiles
