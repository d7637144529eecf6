/*
 * Converts between calendar dates and day counts from 1970-01-01, and between local wall-clock
 * times and seconds since the epoch through the C library's time zone. The local conversion checks
 * its fields first and reports failure instead of letting mktime normalise them.
 */
#include "core/logfiles/LogTime.h"

#include <ctime>

namespace Core::LogFiles {

namespace {

bool isLeapYear(int year)
{
    // Gregorian rule: 1900 is not a leap year, 2000 is.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

} // namespace

// The algorithms of H. Hinnant's civil calendar: eras of 400 years starting on 1 March.
int64_t daysFromCivil(int year, int month, int day)
{
    // January and February count as the last months of the previous year, so a leap day falls at
    // the end; an era is 400 years of 146097 days.
    const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Worked: 1970-01-01 gives y 1969, era 4, day of era 135080, and 4 × 146097 + 135080 − 719468
    // = 0.
    return era * 146097 + dayOfEra - 719468;
}

void civilFromDays(int64_t days, int& year, int& month, int& day)
{
    days += 719468;
    // Floor division, so day counts before the first era's start land in a negative era.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

bool localTimeToSeconds(const LocalTime& time, int64_t& seconds)
{
    // Out-of-range fields are refused, not normalised by mktime; second 60 admits a leap second.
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
    // Lets the library decide whether daylight saving applies at that time.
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
    // localtime_r fills the caller's struct instead of a shared static result.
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
