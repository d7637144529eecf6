#pragma once

namespace Core::LogFiles {

// The hex digits every log writer and reader spells numbers with, indexed by a nibble.
inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";
inline constexpr char kLowerHexDigits[] = "0123456789abcdef";

} // namespace Core::LogFiles
