#pragma once

#include "core/databases/DbcSignal.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Core::Services {

// One message ("BO_" line) of a DBC file.
struct DbcMessage {
    uint32_t id = 0;  // without the extended mark
    bool isExtended = false;
    std::string name;
    uint8_t dlc = 0;
    bool isFd = false;
    bool brs = true;
    bool isJ1939 = false;  // only ever true for extended messages; then also found by parameter group
    bool hasFrameFormat = false;  // a "VFrameFormat" line named this message and decided its J1939 flag
    std::string transmitter;
    std::vector<DbcSignal> signals;
    std::string comment;
};

}  // namespace Core::Services
