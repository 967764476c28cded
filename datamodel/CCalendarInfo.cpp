#include "datamodel/CCalendarInfo.h"

#include "datamodel/CalendarPackageItems.h"

using namespace sundrix::calendar;

void CCalendarInfo::Empty()
{
    CCalendarInfoRaw::Empty();
    m_hCalendar.Empty();
    m_sRecurRule.Empty();
}

bool CCalendarInfo::PackData(CxString prefix, CPackageBlk& package) const
{
    bool ok = CCalendarInfoRaw::PackData(prefix, package);
    ok = addText(package, itemKey(prefix, u".m_hCalendar"), m_hCalendar) && ok;
    ok = addText(package, itemKey(prefix, u".m_sRecurRule"), m_sRecurRule) && ok;
    return ok;
}

void CCalendarInfo::UnpackData(CxString prefix, CUnpackageBlk& package)
{
    CCalendarInfoRaw::UnpackData(prefix, package);
    m_hCalendar.Empty();
    readText(package, itemKey(prefix, u".m_hCalendar"), m_hCalendar);
    m_sRecurRule.Empty();
    readText(package, itemKey(prefix, u".m_sRecurRule"), m_sRecurRule);
}
