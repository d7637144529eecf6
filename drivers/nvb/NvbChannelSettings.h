#pragma once

// The driver's parameter grammar for its channels, as the hardware page writes it. Pure
// functions: no driver, no library, so every rule is tested by a table.

#include "drivers/nvb/NvbLibrary.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Drivers {

// Settings of one CAN channel.
struct NvbCanChannelConfig {
    uint8_t index = 0;
    uint32_t bitrate = 500000;
    NvbBitTiming nominalTiming;
    bool customTiming = false;
    bool terminator = false;
    bool fd = false;
    uint32_t dataBitrate = 2000000;
    NvbBitTiming dataTiming;
    uint8_t filterMode = 0; // 0 none, 1 only the listed identifiers, 2 all but the listed
    std::vector<NvbFilterRange> filterRanges;
};

// Settings of one LIN channel.
struct NvbLinChannelConfig {
    uint8_t index = 0;
    bool master = true;
    uint32_t baud = 19200;
    // Slave only: headers that no slave answered are shown instead of dropped.
    bool showNoResponse = false;
};

namespace NvbSettings {

// Numbers read as the standard string-to-integer conversions read them: leading white space
// and a sign are accepted, the longest run of digits is read and the rest ignored. Empty when
// the text has no digits or the value lies beyond 32 bits. The unsigned read takes a negative
// value modulo 2^32, as the 32-bit conversion does.
std::optional<int32_t> readSigned(const std::string& text);
std::optional<uint32_t> readUnsigned(const std::string& text, int base = 10);

// Pieces of `text` between the separators, empty pieces included ("a,,b" gives three).
std::vector<std::string> split(const std::string& text, char separator);

// "channels": the readable indexes, in order; empty and unreadable pieces are skipped.
std::vector<uint8_t> parseChannelList(const std::string& value);
// One piece of "lin_channels": index [":" role [":" baud [text]]].
std::optional<NvbLinChannelConfig> parseLinChannel(const std::string& piece);
// One piece of "can_channels": up to sixteen ':'-separated fields.
std::optional<NvbCanChannelConfig> parseCanChannel(const std::string& piece);
// Every readable piece of a comma list, in order.
std::vector<NvbLinChannelConfig> parseLinChannels(const std::string& value);
std::vector<NvbCanChannelConfig> parseCanChannels(const std::string& value);
// "can_terminators": engages the terminator of every entry whose index is listed.
void applyTerminators(const std::string& value, std::vector<NvbCanChannelConfig>& configs);
// "can_rx_filters": groups index "/" mode "/" list separated by '|'. Returns the groups
// dropped because a number in them could not be read; a group without two '/' is ignored
// silently.
std::vector<std::string> applyRxFilters(const std::string& value, std::vector<NvbCanChannelConfig>& configs);

} // namespace NvbSettings
} // namespace Drivers
