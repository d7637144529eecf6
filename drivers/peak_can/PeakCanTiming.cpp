/*
 * Maps bit rates to PCAN-Basic settings. baudCode looks a classic rate up in a fixed table.
 * findBitTiming searches prescalers for an exact division of the 80 MHz clock. buildFdBitTiming
 * runs that search for both phases of a CAN FD channel and joins the results into one key=value
 * string.
 */
#include "drivers/peak_can/PeakCanTiming.h"

namespace Drivers::PeakCanTiming {

namespace {

constexpr uint64_t kClockHz = 80000000;

struct BaudEntry {
    uint32_t bitrate;
    uint16_t code;
};

// The published PCAN_BAUD_* values under the rates they are named after.
constexpr BaudEntry kBaudCodes[] = {
    {1000000, 0x0014}, {800000, 0x0016}, {500000, 0x001C}, {250000, 0x011C}, {125000, 0x031C},
    {100000, 0x432F},  {95000, 0xC34E},  {83000, 0x852B},  {50000, 0x472F},  {47000, 0x1414},
    {33000, 0x8B2F},   {20000, 0x532F},  {10000, 0x672F},  {5000, 0x7F7F},
};

} // namespace

// Exact-match linear scan of the table; a rate that is not listed, such as 200000, yields no code.
std::optional<uint16_t> baudCode(uint32_t bitrate)
{
    for (const BaudEntry& entry : kBaudCodes) {
        if (entry.bitrate == bitrate)
            return entry.code;
    }
    return std::nullopt;
}

std::optional<BitTiming> findBitTiming(uint32_t bitrate, uint32_t brpFrom, uint32_t brpTo, uint32_t tseg1Max,
                                       uint32_t tseg2Max)
{
    if (bitrate == 0)
        return std::nullopt;
    // The brp >= brpFrom test ends the loop if ++brp wraps past the largest uint32_t. Example:
    // 500000 bit/s from brp 2 gives product 1000000, 80 quanta, tseg2 16 and tseg1 63.
    for (uint32_t brp = brpFrom; brp >= brpFrom && brp <= brpTo; ++brp) {
        // 64-bit product: a rate near 4 Gbit/s times a prescaler must not wrap into a divisor.
        const uint64_t product = static_cast<uint64_t>(bitrate) * brp;
        if (product > kClockHz || kClockHz % product != 0)
            continue;
        const uint64_t quanta = kClockHz / product;
        const uint64_t tseg2 = quanta / 5;
        if (quanta < 3 || tseg2 < 1 || tseg2 > tseg2Max)
            continue;
        const uint64_t tseg1 = quanta - tseg2 - 1;
        if (tseg1 < 1 || tseg1 > tseg1Max)
            continue;
        return BitTiming{brp, static_cast<uint32_t>(tseg1), static_cast<uint32_t>(tseg2)};
    }
    return std::nullopt;
}

std::string buildFdBitTiming(uint32_t nominalBitrate, uint32_t dataBitrate)
{
    // The nominal phase takes the smallest prescaler from 2 upwards and tries prescaler 1 only
    // when none of those fits. For 1000000 bit/s, brp 2 already gives 40 quanta, tseg1 31 and
    // tseg2 8.
    std::optional<BitTiming> nominal = findBitTiming(nominalBitrate, 2, 1024, 256, 128);
    if (!nominal)
        nominal = findBitTiming(nominalBitrate, 1, 1, 256, 128);
    const std::optional<BitTiming> data = findBitTiming(dataBitrate, 1, 1024, 32, 16);
    if (!nominal || !data)
        return std::string();
    // The synchronisation jump width is as long as the second phase segment in both phases.
    return "f_clock=80000000,nom_brp=" + std::to_string(nominal->brp) + ",nom_tseg1=" +
           std::to_string(nominal->tseg1) + ",nom_tseg2=" + std::to_string(nominal->tseg2) +
           ",nom_sjw=" + std::to_string(nominal->tseg2) + ",data_brp=" + std::to_string(data->brp) +
           ",data_tseg1=" + std::to_string(data->tseg1) + ",data_tseg2=" + std::to_string(data->tseg2) +
           ",data_sjw=" + std::to_string(data->tseg2);
}

} // namespace Drivers::PeakCanTiming
