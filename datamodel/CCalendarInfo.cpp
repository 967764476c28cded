/*
 * Extends the fixed-layout event record with two texts of variable length, the calendar handle and
 * the recurrence rule. They are packed as separate items beside the record image under the same
 * prefix.
 */
#include "datamodel/CCalendarInfo.h"

#include "datamodel/RecordItems.h"

using namespace sundrix::items;

void CCalendarInfo::Empty()
{
    CCalendarInfoRaw::Empty();
    m_hCalendar.Empty();
    m_sRecurRule.Empty();
}

void CCalendarInfo::PackData(CxString prefix, CPackageBlk& package) const
{
    CCalendarInfoRaw::PackData(prefix, package);
    addText(package, prefix + u".m_hCalendar", m_hCalendar);
    addText(package, prefix + u".m_sRecurRule", m_sRecurRule);
}

void CCalendarInfo::UnpackData(CxString prefix, CUnpackageBlk& package)
{
    CCalendarInfoRaw::UnpackData(prefix, package);
    // Emptied before the read, so an item that is absent cannot leave the text of an earlier event
    // behind.
    m_hCalendar.Empty();
    readText(package, prefix + u".m_hCalendar", m_hCalendar);
    m_sRecurRule.Empty();
    readText(package, prefix + u".m_sRecurRule", m_sRecurRule);
}
