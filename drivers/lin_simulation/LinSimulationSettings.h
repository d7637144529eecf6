#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Drivers {

// Channels of the "lin_channels" parameter ("0:m:19200,1:s:19200"): the leading number of
// each comma-separated piece that starts with a digit, truncated to 8 bits; the other
// fields of a piece are the hardware page's and play no part here. {0} when none.
std::vector<uint8_t> parseLinSimulationChannels(const std::string& value);

// LIN channel count the simulated device offers for the value of TARVO_SIM_LIN_CHANNELS
// (null when unset): 2 when the value's leading signed number is 2 or more, else 1.
uint8_t linSimulationChannelCount(const char* environmentValue);

} // namespace Drivers
