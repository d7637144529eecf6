#include "core/logfiles/LogTime.h"

#include <ctime>

namespace Core::LogFiles {

namespace {

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

} // namespace

bool localTimeToSeconds(const LocalTime& time, int64_t& seconds)
{
    if (time.year < 1601 || time.year > 9999 || time.month < 1 || time.month > 12 || time.day < 1
        || time.day > daysInMonth(time.year, time.month) || time.hour < 0 || time.hour > 23 || time.minute < 0
        || time.minute > 59 || time.second < 0 || time.second > 60)
        return false;
    std::tm local {};
    local.tm_year = time.year - 1900;
    local.tm_mon = time.month - 1;
    local.tm_mday = time.day;
    local.tm_hour = time.hour;
    local.tm_min = time.minute;
    local.tm_sec = time.second;
    local.tm_isdst = -1;
    // -1 is also the valid answer for one second before 1970; mktime fills in the weekday only
    // when it succeeds.
    local.tm_wday = -1;
    const std::time_t result = std::mktime(&local);
    if (result == static_cast<std::time_t>(-1) && local.tm_wday == -1)
        return false;
    seconds = static_cast<int64_t>(result);
    return true;
}

bool secondsToLocalTime(int64_t seconds, LocalTime& time, int* weekday)
{
    const std::time_t value = static_cast<std::time_t>(seconds);
    std::tm local {};
    if (!localtime_r(&value, &local))
        return false;
    time.year = local.tm_year + 1900;
    time.month = local.tm_mon + 1;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    time.second = local.tm_sec;
    if (weekday)
        *weekday = local.tm_wday;
    return true;
}

} // namespace Core::LogFiles
