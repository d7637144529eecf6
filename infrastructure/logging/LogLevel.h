#pragma once

namespace Infrastructure::Logging {

// Stored as an int; log events carry the same numbering.
enum class LogLevel : int {
    Debug = 0,
    Info = 1,
    Warning = 2,
    Error = 3,
    Critical = 4,
};

} // namespace Infrastructure::Logging
