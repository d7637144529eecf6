#pragma once

// A member here is named `signals`, which Qt defines as a keyword macro: lifted while this header
// is read, so that it may follow any Qt header.
#pragma push_macro("signals")
#undef signals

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
    // The nodes that "BO_TX_BU_" lines name as senders of this message, in file order, each once
    // (the "BO_" line's own transmitter is often among them).
    std::vector<std::string> transmitters;
    // Holds the signals of no message (VECTOR__INDEPENDENT_SIG_MSG, "BO_" number 0xC0000000): no
    // frame carries it, so lookups never return it.
    bool isPlaceholder = false;
};

}  // namespace Core::Services

#pragma pop_macro("signals")
