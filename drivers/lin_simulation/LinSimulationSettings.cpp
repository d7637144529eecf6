#include "drivers/lin_simulation/LinSimulationSettings.h"

#include <cstdlib>

namespace Drivers {

std::vector<uint8_t> parseLinSimulationChannels(const std::string& value)
{
    std::vector<uint8_t> channels;
    size_t begin = 0;
    while (begin <= value.size()) {
        size_t end = value.find(',', begin);
        if (end == std::string::npos)
            end = value.size();
        if (begin < end && value[begin] >= '0' && value[begin] <= '9') {
            // Kept modulo 256 digit by digit: the same as truncating the whole number to
            // 8 bits, and no overflow on an absurdly long number.
            unsigned channel = 0;
            for (size_t i = begin; i < end && value[i] >= '0' && value[i] <= '9'; ++i)
                channel = (channel * 10 + static_cast<unsigned>(value[i] - '0')) & 0xFF;
            channels.push_back(static_cast<uint8_t>(channel));
        }
        begin = end + 1;
    }
    if (channels.empty())
        channels.push_back(0);
    return channels;
}

uint8_t linSimulationChannelCount(const char* environmentValue)
{
    if (!environmentValue)
        return 1;
    // strtoll gives 0 without a leading number and saturates instead of overflowing.
    const long long requested = std::strtoll(environmentValue, nullptr, 10);
    return requested >= 2 ? 2 : 1;
}

} // namespace Drivers
