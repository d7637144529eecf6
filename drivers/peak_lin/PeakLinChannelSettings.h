#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Drivers {

// What the first entry of the "lin_channels" parameter sets ("index:mode:baud[:n]", entries
// separated by commas; the hardware page writes the mode "m" or "s" and adds ":n" for a slave
// that shows headers without response). Fields the entry does not set, or sets to something
// unusable, are empty and leave the driver's value as it was.
struct PeakLinChannelSettings {
    std::optional<bool> master;
    std::optional<bool> showNoResponse;
    std::optional<uint32_t> baudRate; // 1000 to 20000
};

PeakLinChannelSettings parsePeakLinChannels(const std::string& text);

} // namespace Drivers
