// OLE automation dates (days since 1899-12-30 00:00 as a double, local time
// without a zone) and the civil date-time they stand for, with the month
// and year steps of recurring series. Pure functions; any thread.
#pragma once

#include "pimcalendar_export.h"

namespace compat::pim {

struct PIMCALENDAR_EXPORT CivilTime
{
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const CivilTime&) const = default;
};

PIMCALENDAR_EXPORT bool isLeapYear(int year);
PIMCALENDAR_EXPORT int daysInMonth(int year, int month);
// Year 100 to 9999, a real day of the month, a time of day.
PIMCALENDAR_EXPORT bool isValidCivil(const CivilTime& time);

// Exact to the second both ways: a date made from a civil time gives the
// same civil time back.
PIMCALENDAR_EXPORT double oleFromCivil(const CivilTime& time);
// Rounded to the nearest second; false for NaN or dates outside years 100
// to 9999 (time left as it was).
PIMCALENDAR_EXPORT bool civilFromOle(double date, CivilTime& time);

// The day number (the date truncated toward zero).
PIMCALENDAR_EXPORT double oleDayNumber(double date);
// 1 Sunday ... 7 Saturday.
PIMCALENDAR_EXPORT int oleWeekday(double date);

// Months later, keeping the time and the day of the month, the day cut to
// the target month's last; months carry into years.
PIMCALENDAR_EXPORT double oleAddMonths(double date, int months);
// One year later; 29 February becomes 28 February outside leap years.
PIMCALENDAR_EXPORT double oleAddYear(double date);

} // namespace compat::pim
