// A calendar date and time of the phone: six signed 32-bit fields, 24 bytes,
// local time without a zone; all zero means "no date". Travels byte for byte
// inside records, so the layout is fixed. A plain value; any thread.
#pragma once

#include "sundrix_export.h"

#include "compat/win/WinTypes.h"

struct SUNDRIX_EXPORT ME_CAL_DATE
{
    ME_CAL_DATE();
    // All zero when the time value cannot be converted.
    explicit ME_CAL_DATE(LONG timeValue);
    // Stored unchanged, without checks.
    ME_CAL_DATE(int year, int month, int day, int hour, int minute, int second);
    ME_CAL_DATE(const ME_CAL_DATE& other) = default;
    ME_CAL_DATE& operator=(const ME_CAL_DATE& other) = default;

    void Reset();

    // Seconds since 1970 of the fields taken as local time (daylight saving
    // decided by the conversion), as a 32-bit number that callers read
    // unsigned; -1 when the fields name no such time or it does not fit.
    LONG ToTimeT() const;
    // Fills the fields from a time value read as unsigned; 0 (fields kept)
    // when it is -1 or cannot be converted, else 1.
    int FromTimeT(LONG timeValue);

    // Year 1-2999, month 1-12, day within the month (February 29 always),
    // hour 0-23, minute and second 0-59.
    int IsValid() const;
    // 1 when this is later, -1 when earlier, 0 when equal.
    int Compare(const ME_CAL_DATE& other) const;

    int m_nYear;
    int m_nMonth;
    int m_nDay;
    int m_nHour;
    int m_nMinute;
    int m_nSecond;
};

static_assert(sizeof(ME_CAL_DATE) == 24, "ME_CAL_DATE travels as 24 bytes");
