#pragma once

#include "core/bus/Message.h"

#include <cstdint>
#include <vector>

namespace Core::LogFiles {

// A log file read into messages, with the time base the reader put under the file's times: the
// start time the file states (BLF and TRC headers, the ASC date), else the moment of the import.
// Everything that reads a log (the monitor's import, the replay, the signal export) reads it
// through this one result, so each sees the same frames at the same times.
struct LogImport {
    bool opened = false; // false: the file could not be opened or is not a log of its kind
    std::vector<Core::Bus::Message> messages;
    bool hasStartTime = false; // the file states its measurement start
    int64_t timeBase = 0;      // message-clock ticks that the file's time 0 became
};

} // namespace Core::LogFiles
