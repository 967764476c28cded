// The calendar sources' own bridge between a civil time and libical's time
// value (no zone attached). Not part of the library's interface.
#pragma once

#include "compat/pim/calendar/OleDates.h"

#include <libical/ical.h>

namespace compat::pim {

inline icaltimetype icalDateTimeOf(const CivilTime& t)
{
    icaltimetype v = icaltime_null_time();
    v.year = t.year;
    v.month = t.month;
    v.day = t.day;
    v.hour = t.hour;
    v.minute = t.minute;
    v.second = t.second;
    v.is_date = 0;
    return v;
}

} // namespace compat::pim
