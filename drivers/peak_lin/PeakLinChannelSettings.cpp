/*
 * Reads the lin_channels text for the driver's single LIN channel, using only the part before the
 * first comma. Each setting stays empty until the entry reaches it. With no colon, nothing is set.
 * With one colon, only the mode is set. With two colons, the no-response flag is set as well, and
 * the baud rate is set when it lies between 1000 and 20000.
 */
#include "drivers/peak_lin/PeakLinChannelSettings.h"

#include "drivers/interface/DecimalText.h"

namespace Drivers {

PeakLinChannelSettings parsePeakLinChannels(const std::string& text)
{
    PeakLinChannelSettings settings;
    // The driver drives one LIN channel: only the first entry counts.
    const std::string entry = text.substr(0, text.find(','));
    const size_t first = entry.find(':');
    if (first == std::string::npos)
        return settings;
    const size_t second = entry.find(':', first + 1);
    const std::string mode = entry.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    // Any mode other than the three slave spellings counts as master, including an empty one. For
    // example, "0:m:19200" gives first 1, second 3 and mode "m", so master is true.
    settings.master = mode != "s" && mode != "S" && mode != "slave";
    if (second == std::string::npos)
        return settings;
    // Once a second colon exists, this flag is always set, to false when no ":n" follows. The
    // search starts at the second colon itself, so "0:s:n" sets it and leaves no baud digits.
    settings.showNoResponse = entry.find(":n", second) != std::string::npos;
    const std::optional<uint32_t> baud = leadingDecimal(entry.substr(second + 1));
    if (baud && *baud >= 1000 && *baud <= 20000)
        settings.baudRate = baud;
    return settings;
}

} // namespace Drivers
