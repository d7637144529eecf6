#pragma once

#include "core/bus/Message.h"

#include <cstdint>
#include <string>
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

    // Why a file was not opened.
    enum class Refusal { None, CannotOpen, NotThisFormat, UnsupportedVersion };
    Refusal refusal = Refusal::None;
    std::string version; // the version an UnsupportedVersion file states

    // The first byte of the file found damaged (a cut end, bytes that are no object, a container
    // that does not unpack): the frames before it are in `messages`, frames in the damaged part
    // are lost. kIntact when the whole file was read.
    static constexpr uint64_t kIntact = UINT64_MAX;
    uint64_t damagedAt = kIntact;
    bool damaged() const { return damagedAt != kIntact; }
};

} // namespace Core::LogFiles
