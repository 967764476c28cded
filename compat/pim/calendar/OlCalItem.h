// One calendar item of the PC calendar as the calendar sync sees it: texts,
// dates as OLE automation dates (days since 1899-12-30 00:00, local time)
// and the recurrence pattern. The store fills and writes it, the sync pairs
// and checksums it. A plain value: copying copies every field.
#pragma once

#include "pimcalendar_export.h"

#include <string>

struct PIMCALENDAR_EXPORT OL_CAL_ITEM
{
    // Recurrence types.
    static constexpr int kDaily = 0;
    static constexpr int kWeekly = 1;
    static constexpr int kMonthly = 2;
    static constexpr int kMonthNth = 3;
    static constexpr int kYearly = 5;
    static constexpr int kYearNth = 6;

    int nSyncOp = 0; // 7 after an add, 8 after a modify
    int nSyncState = 0; // 3 while a write runs, 2 after it; the matched mark while comparing
    std::u16string sCarried1; // moved from the old to the new record by a modify
    std::u16string sCarried2;
    std::u16string sCarried3;
    std::u16string EntryID;
    std::u16string Subject;
    std::u16string Categories;
    std::u16string Companies;
    std::u16string Body;
    std::u16string MessageClass;
    std::u16string Mileage;
    std::u16string OutlookInternalVersion;
    std::u16string Location;
    std::u16string sCarried4;
    std::u16string sCarried5;
    std::u16string ReminderSoundFile;
    std::u16string RequiredAttendees;
    std::u16string Resources;
    int nRecurClass = 0; // 2 daily, 4 weekly, 8 monthly, 16 yearly, 512 yearly on the n-th weekday
    int Importance = 1; // 0 low, 1 normal, 2 high
    int Sensitivity = 0; // 0 normal, 1 personal, 2 private, 3 confidential
    int Size = 0;
    int BusyStatus = 2; // 0 free, 1 tentative, 2 busy, 3 out of office
    int Duration = 0; // minutes
    int MeetingStatus = 0;
    int ResponseStatus = 0;
    double ReminderTime = 0.0;
    double Start = 0.0;
    double End = 0.0;
    double LastModificationTime = 0.0;
    double ReplyTime = 0.0;
    int NoAging = 1;
    int Saved = 0;
    int UnRead = 1;
    int AllDayEvent = 0;
    int IsRecurring = 0;
    int ReminderOverrideDefault = 1;
    int ReminderPlaySound = 0;
    int ReminderSet = 0;
    int ResponseRequested = 0;
    int DayOfMonth = 0;
    int DayOfWeekMask = 0; // Sunday 1, Monday 2, ... Saturday 64
    int Instance = 1;
    int Interval = 1;
    int MonthOfYear = 0;
    int NoEndDate = 1;
    int Occurrences = 0;
    double PatternEndDate = 0.0;
    double PatternStartDate = 0.0;
    int RecurrenceType = 0;
    int Regenerate = 0;
    int bException = 0;
    int bDeleted = 0;
    double OriginalDate = 0.0;
    int bOccurrence = 0;
    double dtOccurrenceKey = 0.0;
    int nPhoneAttr = 0;
    int nReserved = 0;
    int nKind = 1;
};

// The item's checksum as the mapping file keeps it: unit sums of the four
// texts, the scaled dates and a mix word of the flags. Fixed bit for bit.
PIMCALENDAR_EXPORT unsigned int ComputeItemChecksum(const OL_CAL_ITEM& item);
