#include "compat/win/HostClock.h"

#include <atomic>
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

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool localOffset(std::time_t when, long& offset, std::tm* fields)
{
    std::tm tm{};
    if (!localtime_r(&when, &tm))
        return false;
    offset = tm.tm_gmtoff;
    if (fields)
        *fields = tm;
    return true;
}

// The zone's offsets at the last few whole hours asked, and the last offset
// found, per thread; forgotten when the zone is read again.
std::atomic<unsigned> g_zoneGeneration{0};

struct OffsetCache
{
    unsigned generation = ~0u;
    std::time_t at[4] = {};
    long offset[4] = {};
    int used = 0;
    int next = 0;
    bool haveLast = false;
    long last = 0;
    // The last offset came with a full check; later fields are converted
    // with it when the hours a day either side have it too.
    bool lastChecked = false;
    int leapFree = -1; // unknown; 1 when local fields are UTC's plus the offset

    void check()
    {
        const unsigned now = g_zoneGeneration.load(std::memory_order_relaxed);
        if (generation != now) {
            generation = now;
            used = next = 0;
            haveLast = false;
            lastChecked = false;
            leapFree = -1;
        }
    }
};

thread_local OffsetCache t_offsets;

bool hourOffset(std::time_t at, long& offset)
{
    OffsetCache& c = t_offsets;
    for (int i = 0; i < c.used; ++i)
        if (c.at[i] == at) {
            offset = c.offset[i];
            return true;
        }
    if (!localOffset(at, offset, nullptr))
        return false;
    c.at[c.next] = at;
    c.offset[c.next] = offset;
    c.next = (c.next + 1) % 4;
    c.used = c.used < 4 ? c.used + 1 : 4;
    return true;
}

// A zone with leap seconds gives local fields other than UTC's plus the
// offset (gmtime_r counts them too, so the fields are worked out here); its
// fields are always checked.
bool zoneIsLeapFree(OffsetCache& cache)
{
    if (cache.leapFree < 0) {
        const std::time_t probe = 1700000000;
        std::tm local{};
        cache.leapFree = 0;
        if (localtime_r(&probe, &local)) {
            const std::int64_t shifted = std::int64_t(probe) + local.tm_gmtoff;
            cache.leapFree = local.tm_sec == shifted % 60 && local.tm_min == shifted / 60 % 60
                    && local.tm_hour == shifted / 3600 % 24
                ? 1
                : 0;
        }
    }
    return cache.leapFree == 1;
}

} // namespace

bool secondsFromLocal(const CalendarTime& local, std::int64_t& seconds)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const CalendarTime& f = local;
    if (f.year < 1971 || f.year > 2105 || f.month < 1 || f.month > 12 || f.hour < 0 || f.hour > 23 || f.minute < 0
        || f.minute > 59 || f.second < 0 || f.second > 59)
        return false;
    const bool leap = (f.year % 4 == 0 && f.year % 100 != 0) || f.year % 400 == 0;
    if (f.day < 1 || f.day > kDays[f.month - 1] + (f.month == 2 && leap ? 1 : 0))
        return false;
    const std::int64_t asUtc
        = daysFromCivil(f.year, unsigned(f.month), unsigned(f.day)) * 86400 + f.hour * 3600 + f.minute * 60 + f.second;
    OffsetCache& cache = t_offsets;
    cache.check();
    if (cache.lastChecked && zoneIsLeapFree(cache)) {
        // The offset that held a day either side of the last time also holds
        // a day either side of this one: no change in between, as below.
        const std::time_t when = static_cast<std::time_t>(asUtc - cache.last);
        long before = 0, after = 0;
        if (hourOffset((when - 86400) / 3600 * 3600, before) && before == cache.last
            && hourOffset((when + 86400 + 3599) / 3600 * 3600, after) && after == cache.last) {
            seconds = when;
            return true;
        }
    }
    cache.lastChecked = false;
    long guess = 0;
    if (cache.haveLast)
        guess = cache.last;
    else if (!localOffset(static_cast<std::time_t>(asUtc), guess, nullptr))
        return false;
    std::time_t when = 0;
    long offset = 0;
    std::tm tm{};
    for (int round = 0;; ++round) {
        when = static_cast<std::time_t>(asUtc - guess);
        if (!localOffset(when, offset, &tm))
            return false;
        if (offset == guess)
            break;
        if (round == 1)
            return false;
        guess = offset;
    }
    cache.haveLast = true;
    cache.last = offset;
    // The same offset at the whole hours a day or more either side: the
    // fields name one instant only.
    long before = 0, after = 0;
    const std::time_t early = (when - 86400) / 3600 * 3600;
    const std::time_t late = (when + 86400 + 3599) / 3600 * 3600;
    if (!hourOffset(early, before) || !hourOffset(late, after) || before != offset || after != offset)
        return false;
    if (tm.tm_year + 1900 != f.year || tm.tm_mon + 1 != f.month || tm.tm_mday != f.day || tm.tm_hour != f.hour
        || tm.tm_min != f.minute || tm.tm_sec != f.second)
        return false;
    cache.lastChecked = true;
    seconds = when;
    return true;
}

bool localFieldsMeanTwo(std::int64_t seconds)
{
    const auto when = static_cast<std::time_t>(seconds);
    std::tm at{};
    if (!localtime_r(&when, &at))
        return false;
    for (const std::time_t step : {900, 1800, 2700, 3600, 5400, 7200})
        for (const std::time_t other : {when - step, when + step}) {
            std::tm tm{};
            if (localtime_r(&other, &tm) && tm.tm_year == at.tm_year && tm.tm_mon == at.tm_mon
                && tm.tm_mday == at.tm_mday && tm.tm_hour == at.tm_hour && tm.tm_min == at.tm_min
                && tm.tm_sec == at.tm_sec)
                return true;
        }
    return false;
}

void refreshTimeZone()
{
    tzset();
    g_zoneGeneration.fetch_add(1, std::memory_order_relaxed);
}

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
