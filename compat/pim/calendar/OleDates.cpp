/*
 * Converts between OLE date numbers and civil date-times by way of a day count from 1970-01-01,
 * shifted by the distance to the OLE epoch. The month and year steps unpack a date, change its
 * fields, cut the day to one that exists and pack it again. The weekday and the day number come
 * straight from the truncated date. There is no shared state.
 */
#include "compat/pim/calendar/OleDates.h"

#include <cmath>
#include <cstdint>

namespace compat::pim {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's
// days_from_civil).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so the leap day falls at the end. 1970-01-01 becomes day 306
    // of year 1969, which makes 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    // The subtraction makes the division round down for negative counts, so doe stays within 0 to
    // 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

// 1899-12-30 counted from 1970-01-01.
constexpr std::int64_t kOleEpochDays = -25569;

} // namespace

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

bool isValidCivil(const CivilTime& t)
{
    // The month is checked before daysInMonth uses it, and the year bounds keep the date four
    // digits at most.
    return t.year >= 100 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1
        && t.day <= daysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59
        && t.second >= 0 && t.second <= 59;
}

double oleFromCivil(const CivilTime& t)
{
    const std::int64_t days
        = daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) - kOleEpochDays;
    // The sum is a whole number of seconds below 86400 for a valid time, so it stays a proper
    // fraction of a day.
    const double seconds = t.hour * 3600.0 + t.minute * 60.0 + t.second;
    // Before the epoch the OLE form keeps the time of day positive after
    // the sign: -1.25 is 1899-12-29 06:00.
    if (days < 0)
        return static_cast<double>(days) - seconds / 86400.0;
    return static_cast<double>(days) + seconds / 86400.0;
}

bool civilFromOle(double date, CivilTime& out)
{
    if (!std::isfinite(date) || date < -657434.0 || date > 2958466.0)
        return false;
    double dayPart = std::trunc(date);
    // The fraction counts forward from midnight on both sides of the epoch: -1.25 gives day -1 and
    // 0.25, which is 06:00.
    double fraction = std::fabs(date - dayPart);
    auto seconds = static_cast<std::int64_t>(std::llround(fraction * 86400.0));
    auto days = static_cast<std::int64_t>(dayPart);
    if (seconds >= 86400) {
        seconds -= 86400;
        days += date < 0 ? -1 : 1;
    }
    CivilTime t;
    civilFromDays(days + kOleEpochDays, t.year, t.month, t.day);
    t.hour = static_cast<int>(seconds / 3600);
    t.minute = static_cast<int>(seconds / 60 % 60);
    t.second = static_cast<int>(seconds % 60);
    out = t;
    return true;
}

double oleDayNumber(double date)
{
    // Truncating is right before the epoch too, because there the fraction is the time of day:
    // -1.25 belongs to day -1.
    return std::trunc(date);
}

int oleWeekday(double date)
{
    // 1899-12-30 was a Saturday.
    const auto days = static_cast<std::int64_t>(std::trunc(date));
    // The second modulo lifts negative remainders: day -8 gives -2, then 5, a Friday, and the
    // return value is 6.
    const std::int64_t index = ((days + 6) % 7 + 7) % 7; // 0 Sunday
    return static_cast<int>(index) + 1;
}

double oleAddMonths(double date, int months)
{
    CivilTime t;
    // A date that cannot be unpacked comes back unchanged, so a loop that steps by months must not
    // rely on progress alone to end.
    if (!civilFromOle(date, t))
        return date;
    // Months are counted from year 0 with January as 0. 31 March 2026 plus one month gives 24315,
    // which is 2026 and April, and the day is then cut to 30.
    const std::int64_t total = static_cast<std::int64_t>(t.year) * 12 + (t.month - 1) + months;
    t.year = static_cast<int>(total / 12);
    t.month = static_cast<int>(total % 12) + 1;
    const int last = daysInMonth(t.year, t.month);
    if (t.day > last)
        t.day = last;
    return oleFromCivil(t);
}

double oleAddYear(double date)
{
    CivilTime t;
    if (!civilFromOle(date, t))
        return date;
    ++t.year;
    // The cut day is not restored later: 29 February 2012 steps to 28 February 2013 and stays on
    // the 28th in 2016.
    if (t.month == 2 && t.day == 29 && !isLeapYear(t.year))
        t.day = 28;
    return oleFromCivil(t);
}

} // namespace compat::pim
