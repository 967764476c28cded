// The PC's clock as the suite reads it: local calendar fields with
// milliseconds, the zone offset, and the user's short date and time formats.
// Pure reads of the system clock and locale; any thread.
#pragma once

#include "verdigowin_export.h"

#include <cstdint>
#include <string>

namespace compat {

struct CalendarTime
{
    int year = 0;
    int month = 0; // 1..12
    int day = 0; // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 0; // 0 Sunday
};

// False when the clock cannot be read (before 1970 or a failed conversion).
VERDIGOWIN_EXPORT bool localNow(CalendarTime& out);

// Local calendar fields of a time in seconds since 1970 UTC.
VERDIGOWIN_EXPORT bool localFromSeconds(std::int64_t seconds, CalendarTime& out);

// Seconds since 1970 UTC of local calendar fields without asking mktime,
// which reads the zone file's status again at every call. Only plain cases
// are answered: fields in their ranges, a year from 1971 to 2105, and no
// change of the zone's offset within a day either side. Otherwise false, and
// the caller asks mktime. The zone is the one the process read last
// (refreshTimeZone reads it again).
VERDIGOWIN_EXPORT bool secondsFromLocal(const CalendarTime& local, std::int64_t& seconds);
VERDIGOWIN_EXPORT void refreshTimeZone();
// True when the local fields of seconds name another instant too, up to two
// hours away (the hour met twice when clocks go back): mktime's answer for
// such fields depends on the calls before it.
VERDIGOWIN_EXPORT bool localFieldsMeanTwo(std::int64_t seconds);

// A time in seconds since 1970 UTC as ctime writes it in local time, without
// its line break ("Wed Dec 16 14:56:42 2026"); empty when it has no such text.
VERDIGOWIN_EXPORT std::string localCtimeText(std::int64_t seconds);

// Local and UTC calendar fields of one instant.
VERDIGOWIN_EXPORT bool localAndUtcNow(CalendarTime& local, CalendarTime& utc);

// The fields written with the user's short date and time pictures ("%x" and
// "%X" of the LC_TIME locale), as UTF-8.
VERDIGOWIN_EXPORT std::string formatUserDate(const CalendarTime& when);
VERDIGOWIN_EXPORT std::string formatUserTime(const CalendarTime& when);

} // namespace compat
