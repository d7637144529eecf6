#pragma once

// Bit-rate settings of PCAN-Basic channels: the BTR0/BTR1 codes of classic channels and the
// bit-timing strings of CAN FD channels (80 MHz clock).

#include <cstdint>
#include <optional>
#include <string>

namespace Drivers::PeakCanTiming {

// The BTR0/BTR1 code of a classic bit rate in bit/s; only the rates PCAN-Basic names have one.
std::optional<uint16_t> baudCode(uint32_t bitrate);

struct BitTiming {
    uint32_t brp = 0;
    uint32_t tseg1 = 0;
    uint32_t tseg2 = 0;
};

// The first prescaler in [brpFrom, brpTo] that divides the 80 MHz clock into a whole number
// of time quanta per bit with segments in range (tseg2 a fifth of the bit, tseg1 the rest
// after the sync quantum).
std::optional<BitTiming> findBitTiming(uint32_t bitrate, uint32_t brpFrom, uint32_t brpTo, uint32_t tseg1Max,
                                       uint32_t tseg2Max);

// The string CAN_InitializeFD takes for the two bit rates, or empty when either has no timing.
std::string buildFdBitTiming(uint32_t nominalBitrate, uint32_t dataBitrate);

} // namespace Drivers::PeakCanTiming
