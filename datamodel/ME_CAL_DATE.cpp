/*
 * Converts between six separate date fields and the suite's 32-bit time numbers, and checks and
 * compares the fields. The fields are stored as given, so a date may be out of range until
 * IsValid() is asked. "No date" survives both directions: all-zero fields give -1, and -1
 * constructs all-zero fields.
 */
#include "datamodel/ME_CAL_DATE.h"

#include "compat/win/HostClock.h"

#include <climits>
#include <ctime>

namespace {

constexpr LONG kInvalidTime = -1;

} // namespace

ME_CAL_DATE::ME_CAL_DATE()
{
    Reset();
}

ME_CAL_DATE::ME_CAL_DATE(LONG timeValue)
{
    // The fields have no initial values of their own and FromTimeT() leaves them alone when it
    // fails, so they are zeroed first.
    Reset();
    if (!FromTimeT(timeValue))
        Reset();
}

ME_CAL_DATE::ME_CAL_DATE(int year, int month, int day, int hour, int minute, int second)
    : m_nYear(year)
    , m_nMonth(month)
    , m_nDay(day)
    , m_nHour(hour)
    , m_nMinute(minute)
    , m_nSecond(second)
{ }

void ME_CAL_DATE::Reset()
{
    m_nYear = m_nMonth = m_nDay = m_nHour = m_nMinute = m_nSecond = 0;
}

// Works on a copy, so fields that mktime carries over do not change this object: 31 April 2023
// gives the number of 1 May 2023, but the day stays 31.
LONG ME_CAL_DATE::ToTimeT() const
{
    // Out-of-range fields are left for mktime to carry over, except those
    // whose offsets would not fit an int.
    if (m_nYear < INT_MIN + 1900 || m_nMonth == INT_MIN)
        return kInvalidTime;
    std::tm fields{};
    fields.tm_year = m_nYear - 1900;
    fields.tm_mon = m_nMonth - 1;
    fields.tm_mday = m_nDay;
    fields.tm_hour = m_nHour;
    fields.tm_min = m_nMinute;
    fields.tm_sec = m_nSecond;
    // A negative value makes mktime work out for itself whether daylight saving applies at that
    // time.
    fields.tm_isdst = -1;
    const std::time_t t = std::mktime(&fields);
    // The suite's time numbers are 32 bits read unsigned, with all ones
    // meaning "none": times before 1970 or after early 2106 have no number.
    if (t == static_cast<std::time_t>(-1) || t < 0 || t >= static_cast<std::time_t>(0xFFFFFFFFu))
        return kInvalidTime;
    // Numbers from 2^31 up come out negative: 3000000000 is returned as -1294967296. FromTimeT()
    // undoes this by casting back to DWORD.
    return static_cast<LONG>(static_cast<DWORD>(t));
}

int ME_CAL_DATE::FromTimeT(LONG timeValue)
{
    if (timeValue == kInvalidTime)
        return 0;
    compat::CalendarTime fields;
    if (!compat::localFromSeconds(static_cast<DWORD>(timeValue), fields))
        return 0;
    m_nYear = fields.year;
    m_nMonth = fields.month;
    m_nDay = fields.day;
    m_nHour = fields.hour;
    m_nMinute = fields.minute;
    m_nSecond = fields.second;
    return 1;
}

int ME_CAL_DATE::IsValid() const
{
    // Leap years are not considered: February always allows the 29th.
    static constexpr int kDaysInMonth[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m_nYear < 1 || m_nYear > 2999 || m_nMonth < 1 || m_nMonth > 12)
        return 0;
    if (m_nDay < 1 || m_nDay > kDaysInMonth[m_nMonth - 1])
        return 0;
    if (m_nHour < 0 || m_nHour > 23 || m_nMinute < 0 || m_nMinute > 59 || m_nSecond < 0 || m_nSecond > 59)
        return 0;
    return 1;
}

// Goes from year down to second, and the first difference decides. The raw fields are compared
// without carrying over, so 31 April counts as earlier than 1 May although ToTimeT() gives both
// the same number.
int ME_CAL_DATE::Compare(const ME_CAL_DATE& other) const
{
    const int mine[6] = {m_nYear, m_nMonth, m_nDay, m_nHour, m_nMinute, m_nSecond};
    const int theirs[6]
        = {other.m_nYear, other.m_nMonth, other.m_nDay, other.m_nHour, other.m_nMinute, other.m_nSecond};
    for (int i = 0; i < 6; ++i) {
        if (mine[i] > theirs[i])
            return 1;
        if (mine[i] < theirs[i])
            return -1;
    }
    return 0;
}
