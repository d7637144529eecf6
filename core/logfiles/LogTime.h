#pragma once

#include <cstdint>

namespace Core::LogFiles {

// A local calendar time as log files store it (ASC date lines, BLF SYSTEMTIME, TRC day numbers).
struct LocalTime {
    int year = 0;
    int month = 0; // 1-12
    int day = 0;   // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Seconds since 1970-01-01 UTC of a local calendar time, daylight saving left to the C library.
// False for a date that does not exist (month 13, 31 April, hour 24, ...) or lies outside
// 1601-9999: a file that states such a date has no usable time base, and later years would
// overflow the message clock once a frame's offset is added.
bool localTimeToSeconds(const LocalTime& time, int64_t& seconds);

// Ticks, and whole microseconds rounded to the nearest, from `from` to `to` (message-clock ticks
// of 100 ns); 0 when `to` is not later. Exact for any two times.
inline uint64_t ticksSince(int64_t from, int64_t to)
{
    return to > from ? static_cast<uint64_t>(to) - static_cast<uint64_t>(from) : 0;
}

inline uint64_t roundedMicrosSince(int64_t from, int64_t to)
{
    const uint64_t ticks = ticksSince(from, to);
    return ticks / 10 + (ticks % 10 >= 5 ? 1 : 0);
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
int64_t daysFromCivil(int year, int month, int day);
void civilFromDays(int64_t days, int& year, int& month, int& day);

// The local calendar time of a second count; false when the C library cannot convert it.
bool secondsToLocalTime(int64_t seconds, LocalTime& time, int* weekday = nullptr);

} // namespace Core::LogFiles
