#include "core/logfiles/BlfFormat.h"

#include <ctime>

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
        if (sum > 255)
            sum -= 255;
    }
    return static_cast<uint8_t>(~sum & 0xFF);
}

uint8_t linChecksum(uint32_t identifier, const std::vector<uint8_t>& data, uint32_t n, bool enhanced)
{
    const uint32_t count = n < data.size() ? n : static_cast<uint32_t>(data.size());
    return linChecksum(identifier, data.data(), count, enhanced);
}

uint8_t canFdDlcFromLength(std::size_t length)
{
    static const uint8_t kTable[] = {12, 16, 20, 24, 32, 48, 64};
    if (length <= 8)
        return static_cast<uint8_t>(length);
    for (uint8_t i = 0; i < 7; ++i) {
        if (kTable[i] >= length)
            return static_cast<uint8_t>(9 + i);
    }
    return 15;
}

uint8_t canFdLengthFromDlc(uint8_t dlc)
{
    static const uint8_t kTable[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};
    return kTable[dlc & 15];
}

namespace Blf {

void writeSystemTime(uint8_t* p, int64_t ticks)
{
    std::time_t seconds = static_cast<std::time_t>(ticks / 10000000);
    std::tm local {};
    if (!localtime_r(&seconds, &local)) {
        std::memset(p, 0, 16);
        return;
    }
    put16(p + 0, static_cast<uint16_t>(local.tm_year + 1900));
    put16(p + 2, static_cast<uint16_t>(local.tm_mon + 1));
    put16(p + 4, static_cast<uint16_t>(local.tm_wday));
    put16(p + 6, static_cast<uint16_t>(local.tm_mday));
    put16(p + 8, static_cast<uint16_t>(local.tm_hour));
    put16(p + 10, static_cast<uint16_t>(local.tm_min));
    put16(p + 12, static_cast<uint16_t>(local.tm_sec));
    put16(p + 14, static_cast<uint16_t>((ticks / 10000) % 1000));
}

bool readSystemTime(const uint8_t* p, int64_t& ticks)
{
    const int year = get16(p);
    const int month = get16(p + 2);
    const int day = get16(p + 6);
    if (year < 1980 || month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    std::tm local {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = get16(p + 8);
    local.tm_min = get16(p + 10);
    local.tm_sec = get16(p + 12);
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1))
        return false;
    ticks = static_cast<int64_t>(seconds) * 10000000 + static_cast<int64_t>(get16(p + 14)) * 10000;
    return true;
}

} // namespace Blf
} // namespace Core::LogFiles
