#include "compat/win/HostClock.h"

#include <clocale>
#include <ctime>
#include <langinfo.h>
#include <locale.h>

namespace compat {

namespace {

void fill(CalendarTime& out, const std::tm& tm, long nanoseconds)
{
    out.year = tm.tm_year + 1900;
    out.month = tm.tm_mon + 1;
    out.day = tm.tm_mday;
    out.hour = tm.tm_hour;
    out.minute = tm.tm_min;
    out.second = tm.tm_sec;
    out.millisecond = static_cast<int>(nanoseconds / 1000000);
    out.weekday = tm.tm_wday;
}

std::string formatWith(const CalendarTime& when, const char* picture)
{
    std::tm tm{};
    tm.tm_year = when.year - 1900;
    tm.tm_mon = when.month - 1;
    tm.tm_mday = when.day;
    tm.tm_hour = when.hour;
    tm.tm_min = when.minute;
    tm.tm_sec = when.second;
    tm.tm_wday = when.weekday;
    tm.tm_isdst = -1;
    // The user's locale, without touching the process's global locale.
    locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (!user)
        user = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    char buffer[128] = {};
    size_t n = user ? strftime_l(buffer, sizeof buffer, picture, &tm, user) : 0;
    if (user)
        freelocale(user);
    return std::string(buffer, n);
}

} // namespace

bool localNow(CalendarTime& out)
{
    timespec ts{};
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0)
        return false;
    std::tm tm{};
    if (!localtime_r(&ts.tv_sec, &tm))
        return false;
    fill(out, tm, ts.tv_nsec);
    return true;
}

bool localFromSeconds(std::int64_t seconds, CalendarTime& out)
{
    const auto when = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!localtime_r(&when, &tm))
        return false;
    fill(out, tm, 0);
    return true;
}

std::string localCtimeText(std::int64_t seconds)
{
    const auto when = static_cast<std::time_t>(seconds);
    std::tm tm{};
    char text[64];
    if (!localtime_r(&when, &tm))
        return {};
    return std::string(text, std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", &tm));
}

bool localAndUtcNow(CalendarTime& local, CalendarTime& utc)
{
    timespec ts{};
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0)
        return false;
    std::tm lt{}, ut{};
    if (!localtime_r(&ts.tv_sec, &lt) || !gmtime_r(&ts.tv_sec, &ut))
        return false;
    fill(local, lt, ts.tv_nsec);
    fill(utc, ut, ts.tv_nsec);
    return true;
}

std::string formatUserDate(const CalendarTime& when)
{
    return formatWith(when, "%x");
}

std::string formatUserTime(const CalendarTime& when)
{
    return formatWith(when, "%X");
}

} // namespace compat
