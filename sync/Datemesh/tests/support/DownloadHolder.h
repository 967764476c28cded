// What the download dialog fills, held for a test or a benchmark, and the
// targets naming it.
#pragma once

#include "sync/Datemesh/view/COLCalDownloadDlg.h"

#include <list>
#include <map>
#include <string>
#include <vector>

namespace datemesh_test {

struct DownloadHolder
{
    std::list<CCalendarInfo> events;
    std::vector<OL_CAL_ITEM> items;
    Pim::CAccounts accounts;
    Calendar::CCalendars calendars;
    std::map<DWORD, std::u16string> calendarOf;
    HWND active = nullptr;

    datemesh::DownloadTargets targets(compat::pim::CPimMaster* store)
    {
        datemesh::DownloadTargets t;
        t.events = &events;
        t.store = store;
        t.items = &items;
        t.accounts = &accounts;
        t.calendars = &calendars;
        t.calendarOf = &calendarOf;
        t.activeWindow = &active;
        return t;
    }
};

} // namespace datemesh_test
