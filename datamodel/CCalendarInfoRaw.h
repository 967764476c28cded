// The fixed-layout part of a calendar event: 51,916 bytes without pointers,
// copied byte for byte and packed as one item, so its layout is part of the
// package format between the suite's processes. Texts are UTF-16LE arrays
// ending in a 0 unit. A plain value; one thread at a time per record.
#pragma once

#include "sundrix_export.h"

#include "compat/win/WinTypes.h"
#include "datamodel/ME_CAL_DATE.h"
#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/CxString.h"

class SUNDRIX_EXPORT CCalendarInfoRaw
{
public:
    static constexpr DWORD kRecordSize = 51916;
    static constexpr WORD kVersion = 0x2010;

    // State the engine gives every event it reads from the phone.
    static constexpr DWORD kStateFromPhone = 3;

    // Repeat codes.
    static constexpr DWORD kRepeatNone = 0x7FFFFFFF;
    static constexpr DWORD kRepeatDaily = 0x100001;
    static constexpr DWORD kRepeatWeekdays = 0x100005;
    static constexpr DWORD kRepeatWeekly = 0x200001;
    static constexpr DWORD kRepeatMonthlyByDate = 0x400001;
    static constexpr DWORD kRepeatMonthlyByWeekday = 0x1000001;
    static constexpr DWORD kRepeatYearly = 0x800001;
    static constexpr DWORD kRepeatCustom = 0x70000000;

    // Weekday bits of a weekly repeat.
    static constexpr DWORD kSunday = 1;
    static constexpr DWORD kMonday = 2;
    static constexpr DWORD kTuesday = 4;
    static constexpr DWORD kWednesday = 8;
    static constexpr DWORD kThursday = 16;
    static constexpr DWORD kFriday = 32;
    static constexpr DWORD kSaturday = 64;

    static constexpr int kLongTextUnits = 6001;
    static constexpr int kShortTextUnits = 513;
    static constexpr int kCategoryUnits = 65;
    static constexpr int kNoteUnits = 258;

    CCalendarInfoRaw();

    // Every field to its empty value.
    void Empty();
    int IsEmpty() const;

    int SetHandle(DWORD handle);
    DWORD GetHandle() const;
    int SetIndex(DWORD index);
    DWORD GetIndex() const;

    // Takes a record image of exactly kRecordSize bytes and returns 1;
    // anything else leaves the record empty and returns 0. Reads no more
    // than length bytes.
    int ReadFrom(const void* data, DWORD length);

    void Dump() const { }

    void PackData(CxString prefix, CPackageBlk& package) const;
    void UnpackData(CxString prefix, CUnpackageBlk& package);

    DWORD m_dwState; // 0: empty
    DWORD m_dwPrivate; // 1: a private event
    DWORD m_dwSyncValue; // 1 as the engine fills it; carried to the PC item
    ME_CAL_DATE m_Start;
    ME_CAL_DATE m_Alarm; // start minus the reminder lead time
    ME_CAL_DATE m_End;
    ME_CAL_DATE m_Spare;
    DWORD m_dwWord108;
    DWORD m_dwWord112;
    DWORD m_dwRepeat; // a repeat code
    ME_CAL_DATE m_RepeatUntil; // its time is the end's time
    DWORD m_dwWord144;
    DWORD m_dwHandle; // the phone's id of the event
    DWORD m_dwWord152;
    DWORD m_dwWord156;
    DWORD m_dwWord160;
    DWORD m_dwIndex; // the caller's position number
    char16_t m_szSubject[kLongTextUnits];
    char16_t m_szDescription[kLongTextUnits];
    char16_t m_szText3[kLongTextUnits];
    char16_t m_szText4[kLongTextUnits];
    char16_t m_szLocation[kShortTextUnits];
    char16_t m_szText6[kShortTextUnits];
    char16_t m_szText7[kShortTextUnits];
    char16_t m_szCategories[kCategoryUnits];
    char16_t m_szText9[kNoteUnits];
    DWORD m_dwAllDay; // bit 0
    DWORD m_dwWord51904;
    DWORD m_dwWeekDays; // weekday bits of a weekly repeat
    DWORD m_dwWord51912;
};
