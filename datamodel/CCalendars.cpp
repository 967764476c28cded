#include "datamodel/CCalendars.h"

#include "datamodel/CalendarPackageItems.h"

#include <algorithm>
#include <new>

using namespace sundrix::calendar;

namespace Calendar {

namespace {

CxString itemPrefix(const char16_t* prefix, int index)
{
    CxString key;
    key.Format(u"%s.CCalendars.items[%d]", prefix ? prefix : u"", index);
    return key;
}

} // namespace

bool CCalendars::PackData(const char16_t* prefix, CPackageBlk& package) const
{
    bool ok = addDword(package, itemKey(prefix, u".CCalendars.size"), static_cast<DWORD>(GetCount()));
    int i = 0;
    for (POSITION pos = GetHeadPosition(); pos; ++i) {
        const CCalendar* calendar = GetNext(pos);
        ok = calendar->PackData(itemPrefix(prefix, i), package) && ok;
    }
    return ok;
}

void CCalendars::UnpackData(const char16_t* prefix, CUnpackageBlk& package)
{
    DWORD size = 0;
    readDword(package, itemKey(prefix, u".CCalendars.size"), size);
    int count = static_cast<int>(size);
    if (count <= 0)
        return;
    // A damaged size must not have us build billions of empty calendars.
    count = std::min(count, maxItemsIn(package));
    for (int i = 0; i < count; ++i) {
        auto* calendar = new (std::nothrow) CCalendar();
        if (!calendar)
            continue;
        AddTail(calendar, 0, true);
        calendar->UnpackData(itemPrefix(prefix, i), package);
    }
}

} // namespace Calendar
