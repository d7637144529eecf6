#pragma once

#include "core/bus/Message.h"
#include "core/logfiles/LogImport.h"
#include "core/replay/ReplayFrame.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Core::Services {

// A log file loaded for replay and signal export.
struct ReplayLog {
    bool ok = false;
    std::string error; // why the file could not be read
    Core::LogFiles::LogImport::Refusal refusal = Core::LogFiles::LogImport::Refusal::None;
    std::string version; // the version a file of an unsupported version states
    // The byte from which on a damaged file could not be read (LogImport::damagedAt).
    uint64_t damagedAt = Core::LogFiles::LogImport::kIntact;
    std::vector<ReplayFrame> frames; // in time order
    // Nanoseconds since 1970 of the measurement start the file states (BLF or TRC header, ASC
    // date line); 0 when it states none.
    int64_t startTimeNs = 0;
};

// Reads an ASC, BLF or TRC file (chosen by extension, as the import does) through the same
// readers as the monitor's import, so a file replays and exports exactly as it imports. Each
// frame's time is its time in the file, counted from the file's time base. Frames that are not in
// time order are put in order (stably), with a log line, unless `sortByTime` is false: the replay
// page keeps an ASC file's lines in the order they were written.
ReplayLog loadReplayLog(const std::string& path, bool sortByTime = true);

// The driver frame of an imported message: a Drivers::LINMessage for LIN, else a
// Drivers::CANMessage, with every flag the message carries. `timestampNs` becomes its time stamp.
std::shared_ptr<Drivers::BaseMessage> driverFrameFromMessage(const Core::Bus::Message& message, int64_t timestampNs);

} // namespace Core::Services
