// The parsed form of an event's recurrence rule (the iCalendar RRULE value,
// e.g. "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE"). Decode reads a text strictly,
// Encode writes the structure back. The structure owns its arrays (absent
// part: null pointer, count 0). One thread at a time per structure.
#pragma once

#include "sundrix_export.h"

#include "sdk/CxString.h"

#include <memory>

namespace Calendar {

class SUNDRIX_EXPORT CEventRecurrence
{
public:
    enum EFrequency {
        FREQ_UNSET = 0,
        FREQ_SECONDLY = 1,
        FREQ_MINUTELY = 2,
        FREQ_HOURLY = 3,
        FREQ_DAILY = 4,
        FREQ_WEEKLY = 5,
        FREQ_MONTHLY = 6,
        FREQ_YEARLY = 7,
    };

    // Weekday codes of BYDAY and the week start.
    static constexpr int kSunday = 0x10000;
    static constexpr int kMonday = 0x20000;
    static constexpr int kTuesday = 0x40000;
    static constexpr int kWednesday = 0x80000;
    static constexpr int kThursday = 0x100000;
    static constexpr int kFriday = 0x200000;
    static constexpr int kSaturday = 0x400000;

    static constexpr int kAccepted = 0;
    static constexpr int kInvalid = 11;

    CEventRecurrence();
    CEventRecurrence(const CEventRecurrence& other);
    CEventRecurrence& operator=(const CEventRecurrence& other);
    ~CEventRecurrence();

    // kAccepted or kInvalid. Meant for a fresh structure: a part already set
    // here counts as a repeated part.
    int Decode(const char16_t* text);
    CxString Encode() const;

    int m_nFrequency;
    CxString m_sUntil; // as written, not parsed
    int m_nCount; // 0: not set
    int m_nInterval; // 0: not set
    std::unique_ptr<int[]> m_pBySecond;
    int m_nBySecond;
    std::unique_ptr<int[]> m_pByMinute;
    int m_nByMinute;
    std::unique_ptr<int[]> m_pByHour;
    int m_nByHour;
    std::unique_ptr<int[]> m_pByDay; // weekday codes
    std::unique_ptr<int[]> m_pByDayOrdinal; // 0: every such weekday
    int m_nByDay;
    std::unique_ptr<int[]> m_pByMonthDay;
    int m_nByMonthDay;
    std::unique_ptr<int[]> m_pByYearDay;
    int m_nByYearDay;
    std::unique_ptr<int[]> m_pByWeekNo;
    int m_nByWeekNo;
    std::unique_ptr<int[]> m_pByMonth;
    int m_nByMonth;
    std::unique_ptr<int[]> m_pBySetPos;
    int m_nBySetPos;
    int m_nWeekStart; // a weekday code; 0 unset

protected:
    // BYDAY entry i: its ordinal when non-zero, then the weekday's letters.
    void AppendByDay(CxString* out, int i) const;

private:
    void freeAll();
    void copyFrom(const CEventRecurrence& other);
};

} // namespace Calendar
