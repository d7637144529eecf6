#pragma once

#include "core/logfiles/BlfReader.h"
#include "core/logfiles/TrcWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Core::LogFiles {

// A TRC file read into frame records (file versions 1.0 to 2.1; CAN and CAN FD only).
struct TrcReadResult {
    bool ok = false;
    std::string error;
    std::string version = "1.0"; // the file version in force
    bool hasStartTime = false;
    int64_t startTime = 0; // 100-ns ticks since 1970, from the ";$STARTTIME=" header
    std::vector<ParsedLogFrame> frames;
    uint32_t skippedLines = 0;
};

} // namespace Core::LogFiles
