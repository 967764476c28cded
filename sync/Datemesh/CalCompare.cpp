/*
 * Turns the phone's events, the PC calendar's items and the mapping table into a sorted list of
 * proposed actions. CompareEvents first walks the events, using each one's pair and the stored
 * checksums to see which side changed, then takes the items no event claimed, and last drops the
 * pairs nobody asked for. FillReplaceAll skips the comparison and proposes deleting the events and
 * writing the items. Both pass their rows through AddSyncRow, which settles the default selection
 * and counts it. Rows hold plain pointers into the two containers, so neither may lose or move
 * elements while the rows are in use.
 */
#include "sync/Datemesh/CalCompare.h"

#include "compat/pim/calendar/CPimMaster.h"
#include "datamodel/CAccounts.h"
#include "datamodel/CCalendars.h"
#include "datamodel/Checksums.h"
#include "sync/Datemesh/CalConvert.h"
#include "sync/Datemesh/CalMapTable.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

namespace datemesh {

namespace {

using compat::pim::CivilTime;
using compat::pim::oleFromCivil;

double firstOfMonth(const CivilTime& today, int monthsAhead)
{
    // Months are counted from year 0 so that a step across New Year needs no special case.
    // February 2024 with -2 gives 24287, which is year 2023 and remainder 11, so 1 December 2023.
    const int total = today.year * 12 + (today.month - 1) + monthsAhead;
    return oleFromCivil(CivilTime{total / 12, total % 12 + 1, 1, 0, 0, 0});
}

} // namespace

// Each side is compared with its own checksum in the pair, never with the other side. Two edits
// that happen to agree are therefore still a conflict.
int ClassifyPair(const OL_CAL_ITEM& item, const CCalendarInfo& event, const CAL_SYNC_PAIR& pair)
{
    const bool itemChanged = ComputeItemChecksum(item) != pair.dwItemChecksum;
    const bool eventChanged = CalendarEventChecksum(event) != pair.dwEventChecksum;
    if (!itemChanged && !eventChanged)
        return SYNC_IDENTICAL;
    if (itemChanged && !eventChanged)
        return SYNC_TO_HANDSET;
    if (!itemChanged)
        return SYNC_TO_OUTLOOK;
    return SYNC_CONFLICT;
}

int CompareEventOrder(const CCalendarInfo& a, const CCalendarInfo& b)
{
    // The cast matters for the order: 0xFFFFFFFF becomes -1 and sorts before 0.
    const auto ra = static_cast<std::int32_t>(a.m_dwRepeat);
    const auto rb = static_cast<std::int32_t>(b.m_dwRepeat);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    return a.m_Start.Compare(b.m_Start);
}

void InsertEventByDate(std::list<CCalendarInfo>& events, const CCalendarInfo& event)
{
    auto it = events.begin();
    // The scan stops at the first later event, so the list has to be in this order already.
    while (it != events.end() && CompareEventOrder(*it, event) <= 0)
        ++it;
    events.insert(it, event);
}

// The end is the first midnight outside the window. With weekday 4, setting 0 begins 3 days back
// and ends 4 days ahead, a span of 7 days; begin settings 2 and 3 go one and two weeks further
// back, 10 and 17 days, and end settings 2 and 3 reach 11 and 18 days ahead. The month settings
// start and end on the first of a month.
DateWindow GetSyncDateWindow(int beginInterval, int endInterval, const CivilTime& today)
{
    const double day = oleFromCivil(CivilTime{today.year, today.month, today.day, 0, 0, 0});
    const int weekday = compat::pim::oleWeekday(day);
    DateWindow w;
    switch (beginInterval) {
    case 0:
        w.begin = day - (weekday - 1);
        break;
    case 1:
        w.begin = firstOfMonth(today, 0);
        break;
    case 2:
        w.begin = day - (weekday + 6);
        break;
    case 3:
        w.begin = day - (weekday + 13);
        break;
    case 4:
        w.begin = firstOfMonth(today, -1);
        break;
    case 5:
        w.begin = firstOfMonth(today, -2);
        break;
    case 6:
        w.begin = firstOfMonth(today, -6);
        break;
    case 7:
        w.begin = oleFromCivil(CivilTime{today.year - 1, 1, 1, 0, 0, 0});
        break;
    default:
        w.begin = 0.0;
        break;
    }
    switch (endInterval) {
    case 0:
        w.end = day + (8 - weekday);
        break;
    case 1:
        w.end = firstOfMonth(today, 1);
        break;
    case 2:
        w.end = day + (15 - weekday);
        break;
    case 3:
        w.end = day + (22 - weekday);
        break;
    case 4:
        w.end = firstOfMonth(today, 2);
        break;
    case 5:
        w.end = firstOfMonth(today, 3);
        break;
    case 6:
        w.end = firstOfMonth(today, 7);
        break;
    case 7:
        // The first of January two years on, so all of next year is still inside.
        w.end = oleFromCivil(CivilTime{today.year + 2, 1, 1, 0, 0, 0});
        break;
    default:
        w.end = 0.0;
        break;
    }
    return w;
}

// The parts run from year to minute with leading zeros, so comparing two texts as strings also
// orders them by time; the sorting below relies on it. A date that cannot be converted gives an
// empty text.
std::u16string StartText(double date)
{
    CivilTime t;
    if (!compat::pim::civilFromOle(date, t))
        return {};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
    return std::u16string(buffer, buffer + std::char_traits<char>::length(buffer));
}

std::u16string StartText(const ME_CAL_DATE& date)
{
    if (date.IsValid() == 0)
        return {};
    return StartText(OleFromCalDate(date));
}

// The window is worked out once from today, so an object kept past midnight goes on using the old
// one.
CalComparer::CalComparer(const CompareSettings& settings, const CivilTime& today, const compat::pim::CalZone& zone,
    compat::pim::CPimMaster* store, const Calendar::CCalendars* calendars, const Pim::CAccounts* accounts)
    : m_settings(settings)
    , m_window(GetSyncDateWindow(settings.beginInterval, settings.endInterval, today))
    , m_zone(zone)
    , m_store(store)
    , m_calendars(calendars)
    , m_accounts(accounts)
{ }

// Follows the event to its calendar and from there to the account, whose type decides. When a link
// is missing the answer is false, and the event is treated like any other.
bool CalComparer::IsExchangeEvent(const CCalendarInfo& event) const
{
    if (m_calendars == nullptr || m_accounts == nullptr)
        return false;
    const Calendar::CCalendar* calendar = nullptr;
    for (int i = 0; i < m_calendars->GetCount(); ++i) {
        const auto* c = m_calendars->GetItem(i);
        if (c != nullptr && c->GetHandle() == event.m_hCalendar) {
            calendar = c;
            break;
        }
    }
    if (calendar == nullptr)
        return false;
    for (int i = 0; i < m_accounts->GetCount(); ++i) {
        const auto* a = m_accounts->GetItem(i);
        if (a != nullptr && a->GetHandle() == calendar->GetAccountHandle()) {
            const std::u16string type = a->GetType();
            return type == u"com.android.exchange" || type == u"com.htc.android.mail.eas";
        }
    }
    return false;
}

bool CalComparer::IsInDateWindow(const CCalendarInfo& event) const
{
    if (event.m_dwRepeat != CCalendarInfoRaw::kRepeatNone) {
        if (m_store == nullptr)
            return true;
        OL_CAL_ITEM item;
        ItemFromEvent(item, event, ConvertOptions{m_settings.hiPriority}, m_zone);
        // The store is asked about the recurrence without being given m_window. A return of 0
        // means that some occurrence falls inside.
        return m_store->NoOccurrenceInWindow(item) == 0;
    }
    if (event.m_Start.IsValid() == 0 || event.m_End.IsValid() == 0)
        return false;
    const double s = OleFromCalDate(event.m_Start);
    const double e = OleFromCalDate(event.m_End);
    const double begin = m_window.begin;
    const double end = m_window.end;
    // An end at or before the begin (an end setting no rule knows gives the
    // 1899 date) leaves the window empty, not open to everything earlier.
    if (!(end > begin))
        return false;
    // The event starts inside, ends inside, or spans the whole window. For a window from 10 to 20,
    // an event from 8 to 10 is out because it only touches the begin, one from 20 to 21 is out
    // too, and one from 5 to 20 is in.
    return (s >= begin && s < end) || (e > begin && e < end) || (s < begin && e >= end);
}

// The row is added in any case; the rules only decide whether it starts out selected. They can
// clear a selection but never set one. noAdjust skips the occurrence, importance and date rules,
// while the Exchange rule holds regardless.
void CalComparer::AddSyncRow(
    std::vector<CAL_SYNC_ROW>& rows, bool selected, int action, OL_CAL_ITEM* item, CCalendarInfo* event, bool noAdjust)
{
    if (event != nullptr && selected)
        selected = !IsExchangeEvent(*event);
    if (!noAdjust) {
        if (action == SYNC_TO_OUTLOOK && item != nullptr && item->bOccurrence != 0)
            selected = false;
        if (m_settings.hiPriority && item != nullptr && item->Importance < 2) {
            selected = false;
        } else if (selected && (action == SYNC_TO_HANDSET || action == SYNC_TO_OUTLOOK || action == SYNC_CONFLICT)
            && event != nullptr && event->m_dwState == 3) {
            selected = IsInDateWindow(*event);
        }
    }
    rows.push_back(CAL_SYNC_ROW{selected, action, item, event});
    if (selected)
        ++m_selected;
}

OL_CAL_ITEM* FindOutlookItem(std::vector<OL_CAL_ITEM>& items, const std::u16string& entryId, double date)
{
    for (auto& item : items) {
        if (item.EntryID != entryId)
            continue;
        // Dates must match exactly, so callers pass a stored key and not a recalculated one. With
        // 0.0 the first record of the entry is returned, even if it is an occurrence.
        if (date == 0.0 || item.Start == date || (item.bOccurrence != 0 && item.dtOccurrenceKey == date))
            return &item;
    }
    return nullptr;
}

// Rows without any readable date have an empty key and come first. The sort is stable, so rows
// with the same minute keep the order in which they were added.
void SortRowsByStart(std::vector<CAL_SYNC_ROW>& rows)
{
    auto key = [](const CAL_SYNC_ROW& row) {
        std::u16string text = row.item != nullptr ? StartText(row.item->Start) : std::u16string();
        if (text.empty() && row.event != nullptr)
            text = StartText(row.event->m_Start);
        return text;
    };
    std::stable_sort(
        rows.begin(), rows.end(), [&](const CAL_SYNC_ROW& a, const CAL_SYNC_ROW& b) { return key(a) < key(b); });
}

std::vector<CAL_SYNC_ROW> CalComparer::CompareEvents(std::list<CCalendarInfo>& events, std::vector<OL_CAL_ITEM>& items,
    CCalMapTable& table, const std::set<DWORD>* leftOutEvents)
{
    std::vector<CAL_SYNC_ROW> rows;
    m_selected = 0;
    // The mark tells the last loop which items an event has claimed. Marks left from an earlier
    // run would make it pass over items that still need a row.
    for (auto& item : items)
        item.nSyncState = 0;
    // An event the download left out is still on the phone: its pair is
    // kept, whatever the list says of its item.
    if (leftOutEvents != nullptr)
        for (const DWORD handle : *leftOutEvents)
            table.LookupSeen(handle, nullptr);
    // The PC calendar by entry id: every item the store's reads met (the
    // series record where there is one) and, without a record, the items
    // they could not read.
    std::unordered_map<std::u16string, const OL_CAL_ITEM*> onPc;
    if (m_store != nullptr) {
        for (const OL_CAL_ITEM& item : m_store->Cache()) {
            // The lookup creates the slot even for an occurrence, so an entry known only by its
            // occurrences counts as present but has a null record. The first record that is no
            // occurrence fills it.
            const OL_CAL_ITEM*& slot = onPc[item.EntryID];
            if (slot == nullptr && item.bOccurrence == 0)
                slot = &item;
        }
        // try_emplace leaves an existing slot alone, so a record from the cache is not replaced by
        // null.
        for (const std::u16string& id : m_store->Unreadable())
            onPc.try_emplace(id, nullptr);
    }
    auto stillOnPc = [&onPc](const std::u16string& entryId) { return onPc.contains(entryId); };
    // A synced item the list left out but that changed on either side since
    // the last run joins the list, so that the change goes across (an item
    // moved out of the window moves on the phone too). Unchanged, it stays
    // out and its pair gets no row (below). Joined before any row points
    // into the list.
    std::unordered_set<std::u16string> listed;
    for (const OL_CAL_ITEM& item : items)
        if (item.bOccurrence == 0)
            listed.insert(item.EntryID);
    for (const auto& event : events) {
        CAL_SYNC_PAIR pair;
        if (table.LookupSeen(event.GetHandle(), &pair) == 0 || pair.bOccurrence != 0)
            continue;
        const std::u16string id = pair.EntryID();
        const auto cached = onPc.find(id);
        // Without a record there is nothing to take a checksum of or to add to the list, so such
        // an entry is left to the stillOnPc test further down.
        if (listed.contains(id) || cached == onPc.end() || cached->second == nullptr)
            continue;
        if (ComputeItemChecksum(*cached->second) != pair.dwItemChecksum
            || CalendarEventChecksum(event) != pair.dwEventChecksum) {
            items.push_back(*cached->second);
            items.back().nSyncState = 0;
            listed.insert(id);
        }
    }
    // Option 1 lets the PC item win and option 2 the phone's event. Under another option the
    // conflict stays, and applying the rows passes over it. Other results go through unchanged.
    auto settle = [this](int result) {
        if (result == SYNC_CONFLICT) {
            if (m_settings.conflictOption == 1)
                return static_cast<int>(SYNC_TO_HANDSET);
            if (m_settings.conflictOption == 2)
                return static_cast<int>(SYNC_TO_OUTLOOK);
        }
        return result;
    };
    for (auto& event : events) {
        CAL_SYNC_PAIR pair;
        // An event without a pair is new on the phone and gets a row without an item, which
        // creates one in the PC calendar.
        if (table.LookupSeen(event.GetHandle(), &pair) == 0) {
            AddSyncRow(rows, true, SYNC_TO_OUTLOOK, nullptr, &event, false);
            continue;
        }
        // The date is left at 0.0 to learn first whether the entry is listed at all; an occurrence
        // is looked up by its key afterwards.
        OL_CAL_ITEM* item = FindOutlookItem(items, pair.EntryID(), 0.0);
        if (item != nullptr) {
            if (pair.bOccurrence == 0) {
                const int result = settle(ClassifyPair(*item, event, pair));
                item->nSyncState = 1;
                AddSyncRow(rows, true, result, item, &event, false);
            } else {
                OL_CAL_ITEM* occurrence = FindOutlookItem(items, pair.EntryID(), pair.dtOccurrenceKey);
                if (occurrence == nullptr) {
                    // The entry is listed but this occurrence is not, so the row has no item and
                    // proposes deleting the phone's event.
                    AddSyncRow(rows, true, SYNC_TO_HANDSET, nullptr, &event, false);
                } else {
                    const int classified = ClassifyPair(*occurrence, event, pair);
                    occurrence->nSyncState = 1;
                    // The selection depends on the result before settle: a change made only on the
                    // phone is not written to an occurrence unless somebody selects the row.
                    AddSyncRow(rows, classified != SYNC_TO_OUTLOOK, settle(classified), occurrence, &event, false);
                }
            }
            continue;
        }
        // Left out of the list but still in the PC calendar (outside the date
        // window, of an importance the run passes over, or unreadable) and
        // changed on neither side: it is not gone, and deleting the phone's
        // event for it would lose it there. The pair stays as it is.
        if (stillOnPc(pair.EntryID()))
            continue;
        // The pair's item is gone.
        if (CalendarEventChecksum(event) == pair.dwEventChecksum) {
            // The item was deleted on the PC and the event has not changed since, so the deletion
            // is carried over to the phone.
            AddSyncRow(rows, true, SYNC_TO_HANDSET, nullptr, &event, false);
            continue;
        }
        // Deleted on the PC but edited on the phone. Option 0 shows an unselected conflict, 1
        // deletes the event, and 2 creates the item again because the row has none. Another value
        // adds no row.
        switch (m_settings.conflictOption) {
        case 0:
            AddSyncRow(rows, false, SYNC_CONFLICT, nullptr, &event, true);
            break;
        case 1:
            AddSyncRow(rows, true, SYNC_TO_HANDSET, nullptr, &event, false);
            break;
        case 2:
            AddSyncRow(rows, true, SYNC_TO_OUTLOOK, nullptr, &event, false);
            break;
        default:
            break;
        }
    }
    for (auto& item : items) {
        if (item.nSyncState != 0)
            continue;
        const double date = item.bOccurrence != 0 ? item.dtOccurrenceKey : 0.0;
        if (const CAL_SYNC_PAIR* pair = table.FindByEntry(item.EntryID, date)) {
            // The phone still holds the pair's event, only the download left
            // it out (no usable date): not gone. Found, the pair is kept.
            if (leftOutEvents != nullptr && leftOutEvents->contains(pair->hHandle))
                continue;
            // The pair exists but no event claimed the item, so it is gone from the phone. The row
            // would delete the item from the PC calendar and therefore starts unselected.
            AddSyncRow(rows, false, SYNC_TO_OUTLOOK, &item, nullptr, false);
        } else
            AddSyncRow(rows, true, SYNC_TO_HANDSET, &item, nullptr, false);
    }
    // Has to follow the loop above. If a pair whose event is gone were dropped earlier, its item
    // would look new and be selected for writing to the phone again.
    table.RemoveUnseen();
    SortRowsByStart(rows);
    return rows;
}

std::vector<CAL_SYNC_ROW> CalComparer::FillReplaceAll(
    std::list<CCalendarInfo>& events, std::vector<OL_CAL_ITEM>& items, CCalMapTable& table)
{
    std::vector<CAL_SYNC_ROW> rows;
    m_selected = 0;
    for (auto& item : items)
        item.nSyncState = 0;
    // Both kinds of row carry the same action; whether an item is present tells a write from a
    // deletion. The selection rules still hold, so an Exchange event is listed but not selected
    // for deletion.
    for (auto& event : events)
        AddSyncRow(rows, true, SYNC_TO_HANDSET, nullptr, &event, false);
    for (auto& item : items)
        AddSyncRow(rows, true, SYNC_TO_HANDSET, &item, nullptr, false);
    // This method looks up no pair beforehand, so it marks none to be kept.
    table.RemoveUnseen();
    // Column 2 descending: the item's start text.
    auto key
        = [](const CAL_SYNC_ROW& row) { return row.item != nullptr ? StartText(row.item->Start) : std::u16string(); };
    // Rows that delete an event have an empty key and in descending order land at the end. Going
    // through the rows by index thus writes dated items before it deletes the old events.
    std::stable_sort(
        rows.begin(), rows.end(), [&](const CAL_SYNC_ROW& a, const CAL_SYNC_ROW& b) { return key(a) > key(b); });
    return rows;
}

} // namespace datemesh
