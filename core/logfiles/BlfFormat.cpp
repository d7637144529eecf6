/*
 * Implements the LIN protected identifier and checksum, the CAN FD mapping between byte counts and
 * length codes, and the conversion between 100-ns ticks and the 16-byte SYSTEMTIME block. The
 * enhanced checksum starts from linProtectedId, and the time functions go through the LocalTime
 * conversions and the little-endian put16/get16 helpers.
 */
#include "core/logfiles/BlfFormat.h"

#include "core/logfiles/LogTime.h"

namespace Core::LogFiles {

uint8_t linProtectedId(uint32_t identifier)
{
    const uint32_t id = identifier & 0x3F;
    auto bit = [id](int n) { return (id >> n) & 1u; };
    const uint32_t p0 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4);
    const uint32_t p1 = (bit(1) ^ bit(3) ^ bit(4) ^ bit(5)) ^ 1u;
    return static_cast<uint8_t>(id | (p0 << 6) | (p1 << 7));
}

uint8_t linChecksum(uint32_t identifier, const uint8_t* data, uint32_t n, bool enhanced)
{
    uint32_t sum = enhanced ? linProtectedId(identifier) : 0u;
    for (uint32_t i = 0; i < n; ++i) {
        sum += data[i];
        // Taking 255 off a sum above 255 adds the carry back into the low byte: 200 + 100 = 300
        // becomes 45.
        if (sum > 255)
            sum -= 255;
    }
    return static_cast<uint8_t>(~sum & 0xFF);
}

uint8_t linChecksum(uint32_t identifier, const std::vector<uint8_t>& data, uint32_t n, bool enhanced)
{
    // An n larger than the vector is cut to its size, so the loop never reads past it.
    const uint32_t count = n < data.size() ? n : static_cast<uint32_t>(data.size());
    return linChecksum(identifier, data.data(), count, enhanced);
}

uint8_t canFdDlcFromLength(std::size_t length)
{
    static const uint8_t kTable[] = {12, 16, 20, 24, 32, 48, 64};
    if (length <= 8)
        return static_cast<uint8_t>(length);
    // Length 10 takes the first entry of at least 10, 12 at i=0, giving code 9; length 20 gives
    // code 11.
    for (uint8_t i = 0; i < 7; ++i) {
        if (kTable[i] >= length)
            return static_cast<uint8_t>(9 + i);
    }
    return 15;
}

uint8_t canFdLengthFromDlc(uint8_t dlc)
{
    static const uint8_t kTable[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};
    // Only the low four bits count, so code 0x1F reads as 15, which is 64 bytes.
    return kTable[dlc & 15];
}

namespace Blf {

void writeSystemTime(uint8_t* p, int64_t ticks)
{
    // Floor division, so a time before 1970 still has its milliseconds in 0-999.
    const int64_t seconds = ticks / 10000000 - (ticks % 10000000 < 0 ? 1 : 0);
    // Rest runs 0 to 9999999 ticks. With ticks -1, seconds is -1 and rest is 9999999, giving 999
    // ms.
    const int64_t rest = ticks - seconds * 10000000;
    LocalTime local;
    int weekday = 0;
    // All 16 bytes are zeroed, as a writer with no time base leaves them.
    if (!secondsToLocalTime(seconds, local, &weekday)) {
        std::memset(p, 0, 16);
        return;
    }
    put16(p + 0, static_cast<uint16_t>(local.year));
    put16(p + 2, static_cast<uint16_t>(local.month));
    put16(p + 4, static_cast<uint16_t>(weekday));
    put16(p + 6, static_cast<uint16_t>(local.day));
    put16(p + 8, static_cast<uint16_t>(local.hour));
    put16(p + 10, static_cast<uint16_t>(local.minute));
    put16(p + 12, static_cast<uint16_t>(local.second));
    put16(p + 14, static_cast<uint16_t>(rest / 10000));
}

bool readSystemTime(const uint8_t* p, int64_t& ticks)
{
    // The weekday at offset 4 is not read.
    const LocalTime local {get16(p), get16(p + 2), get16(p + 6), get16(p + 8), get16(p + 10), get16(p + 12)};
    const int millis = get16(p + 14);
    int64_t seconds = 0;
    if (millis > 999 || !localTimeToSeconds(local, seconds))
        return false;
    ticks = seconds * 10000000 + static_cast<int64_t>(millis) * 10000;
    return true;
}

} // namespace Blf
} // namespace Core::LogFiles
