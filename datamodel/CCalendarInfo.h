// One calendar event: the fixed-layout record, the handle of the calendar it
// belongs to and its recurrence rule text (an iCalendar RRULE value, read
// by Calendar::CEventRecurrence). A plain value; one thread at a time.
#pragma once

#include "datamodel/CCalendarInfoRaw.h"

class SUNDRIX_EXPORT CCalendarInfo : public CCalendarInfoRaw
{
public:
    CCalendarInfo() = default;
    CCalendarInfo(const CCalendarInfo& other) = default;
    CCalendarInfo& operator=(const CCalendarInfo& other) = default;
    ~CCalendarInfo() = default;

    // The record, the calendar handle and the rule, all emptied.
    void Empty();
    void Dump() const { }

    void PackData(CxString prefix, CPackageBlk& package) const;
    void UnpackData(CxString prefix, CUnpackageBlk& package);

    CxString m_hCalendar;
    CxString m_sRecurRule;
};
