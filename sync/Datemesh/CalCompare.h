// The comparison of a run: the phone's events, the PC calendar's items and
// the mapping table become rows, one per proposed action, each with its
// default selection; plus the checksums' pair classification, the phone
// event order and the date window of the settings. Today's date comes from
// the caller, so every date rule is testable. One thread.
#pragma once

#include "compat/pim/calendar/CalZone.h"
#include "compat/pim/calendar/OlCalItem.h"
#include "compat/pim/calendar/OleDates.h"
#include "compat/win/WinTypes.h"
#include "datamodel/CCalendarInfo.h"

#include <list>
#include <set>
#include <string>
#include <vector>

namespace compat::pim {
class CPimMaster;
}
namespace Calendar {
class CCalendars;
}
namespace Pim {
class CAccounts;
}
struct CAL_SYNC_PAIR;
class CCalMapTable;

namespace datemesh {

enum SyncAction {
    SYNC_IDENTICAL = 1,
    SYNC_TO_HANDSET = 2, // write the item to the phone; without one, delete the event
    SYNC_TO_OUTLOOK = 3, // write the event to the PC; without one, delete the item
    SYNC_CONFLICT = 4,
};

struct CAL_SYNC_ROW
{
    bool selected = false;
    int action = SYNC_IDENTICAL;
    OL_CAL_ITEM* item = nullptr;
    CCalendarInfo* event = nullptr;
};

// 1 neither side changed, 2 only the item, 3 only the event, 4 both.
int ClassifyPair(const OL_CAL_ITEM& item, const CCalendarInfo& event, const CAL_SYNC_PAIR& pair);

// Recurrence code (signed, smaller first), then the start date.
int CompareEventOrder(const CCalendarInfo& a, const CCalendarInfo& b);
// Before the first event that orders after it; equal ones keep their order.
void InsertEventByDate(std::list<CCalendarInfo>& events, const CCalendarInfo& event);

struct DateWindow
{
    double begin = 0.0;
    double end = 0.0;
};
// [begin, end) at 00:00 from today's local date.
DateWindow GetSyncDateWindow(int beginInterval, int endInterval, const compat::pim::CivilTime& today);

struct CompareSettings
{
    int conflictOption = 0;
    int beginInterval = 0;
    int endInterval = 1;
    bool hiPriority = false;
};

// "YYYY/MM/DD HH:MM", the form the report shows and sorts by.
std::u16string StartText(double date);
std::u16string StartText(const ME_CAL_DATE& date);

class CalComparer
{
public:
    // store may be null (recurring events then count as in the window);
    // calendars and accounts as downloaded, may be null.
    CalComparer(const CompareSettings& settings, const compat::pim::CivilTime& today, const compat::pim::CalZone& zone,
        compat::pim::CPimMaster* store, const Calendar::CCalendars* calendars, const Pim::CAccounts* accounts);

    // A pair whose item the list left out but the store's calendar still
    // holds gets no row; so does one whose phone event the download left
    // out (leftOutEvents: their handles, may be null).
    std::vector<CAL_SYNC_ROW> CompareEvents(std::list<CCalendarInfo>& events, std::vector<OL_CAL_ITEM>& items,
        CCalMapTable& table, const std::set<DWORD>* leftOutEvents = nullptr);
    // Replace-only: every event deleted, every item written.
    std::vector<CAL_SYNC_ROW> FillReplaceAll(
        std::list<CCalendarInfo>& events, std::vector<OL_CAL_ITEM>& items, CCalMapTable& table);

    bool IsExchangeEvent(const CCalendarInfo& event) const;
    bool IsInDateWindow(const CCalendarInfo& event) const;
    int SelectedCount() const { return m_selected; }
    const DateWindow& Window() const { return m_window; }

private:
    void AddSyncRow(std::vector<CAL_SYNC_ROW>& rows, bool selected, int action, OL_CAL_ITEM* item, CCalendarInfo* event,
        bool noAdjust);

    CompareSettings m_settings;
    DateWindow m_window;
    compat::pim::CalZone m_zone;
    compat::pim::CPimMaster* m_store;
    const Calendar::CCalendars* m_calendars;
    const Pim::CAccounts* m_accounts;
    int m_selected = 0;
};

// The first item with the entry id and, unless date is 0.0, that date as
// its start or, for an occurrence record, its occurrence key.
OL_CAL_ITEM* FindOutlookItem(std::vector<OL_CAL_ITEM>& items, const std::u16string& entryId, double date);

// Sorting by the check column: the item's start text, else the event's.
void SortRowsByStart(std::vector<CAL_SYNC_ROW>& rows);

} // namespace datemesh
