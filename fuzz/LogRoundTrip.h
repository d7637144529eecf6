#pragma once

// The property every log format shares: a log read from a file, written out again by our own
// writer and read back, gives the same frames.

#include "core/bus/Message.h"

#include <functional>
#include <string>
#include <vector>

namespace Fuzz {

struct LogFormat {
    const char* name;      // "ASC", "BLF", "TRC"
    const char* extension; // ".asc"
    std::function<std::vector<Core::Bus::Message>(const std::string&)> import;
    std::function<bool(const std::string&, const std::vector<Core::Bus::Message>&)> exportTo;
};

// Imports `path` (the fuzz input) in time linear in its size, exports what it read into the
// scratch folder, imports that and compares the two lists frame by frame. Times are compared
// relative to the first frame to the microsecond (the precision of every format) and the first
// frame's absolute time to the millisecond (the precision of the formats' start dates). Error
// frames are compared in full on a second round trip, once the format has said their payload in
// its own terms.
void checkLogRoundTrip(const LogFormat& format, const std::string& path, std::size_t size);

}  // namespace Fuzz
