// The date window of each interval setting around month and year ends, and
// the comparison: a first run, each pair of changes, the conflict options,
// deletions on each side, Exchange calendars, HiPriority and the window.
#include "sync/Datemesh/CalCompare.h"

#include "compat/pim/calendar/CPimMaster.h"
#include "datamodel/CAccounts.h"
#include "datamodel/CCalendars.h"
#include "datamodel/Checksums.h"
#include "sync/Datemesh/CalConvert.h"
#include "sync/Datemesh/CalMapTable.h"

#include "sync/Datemesh/tests/DatemeshTestHelp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

using compat::pim::CalZone;
using compat::pim::CivilTime;
using datemesh::CAL_SYNC_ROW;
using datemesh::CalComparer;
using datemesh::CompareSettings;

using datemesh_test::at;

namespace {

TEST(DatemeshDateWindow, EachIntervalSetting)
{
    // Wednesday 16 December 2026 (weekday 4).
    const CivilTime today{2026, 12, 16, 15, 30, 0};
    const double begins[] = {at(2026, 12, 13), at(2026, 12, 1), at(2026, 12, 6), at(2026, 11, 29), at(2026, 11, 1),
        at(2026, 10, 1), at(2026, 6, 1), at(2025, 1, 1), 0.0};
    const double ends[] = {at(2026, 12, 20), at(2027, 1, 1), at(2026, 12, 27), at(2027, 1, 3), at(2027, 2, 1),
        at(2027, 3, 1), at(2027, 7, 1), at(2028, 1, 1), 0.0};
    for (int i = 0; i <= 8; ++i) {
        const auto w = datemesh::GetSyncDateWindow(i, i, today);
        EXPECT_EQ(w.begin, begins[i]) << "BeginInterval " << i;
        EXPECT_EQ(w.end, ends[i]) << "EndInterval " << i;
    }
    // Month steps across the year and at month ends; a Sunday and a Saturday.
    struct Case
    {
        CivilTime today;
        int begin;
        int end;
        double expectBegin;
        double expectEnd;
    };
    const Case cases[] = {
        {{2027, 1, 31, 0, 0, 0}, 6, 6, at(2026, 7, 1), at(2027, 8, 1)},
        {{2027, 1, 31, 0, 0, 0}, 4, 4, at(2026, 12, 1), at(2027, 3, 1)},
        {{2028, 2, 29, 0, 0, 0}, 5, 5, at(2027, 12, 1), at(2028, 5, 1)},
        {{2026, 12, 13, 0, 0, 0}, 0, 0, at(2026, 12, 13), at(2026, 12, 20)},
        {{2026, 12, 19, 0, 0, 0}, 3, 3, at(2026, 11, 29), at(2027, 1, 3)},
        {{2026, 12, 31, 23, 59, 59}, 1, 1, at(2026, 12, 1), at(2027, 1, 1)},
        {{2026, 1, 1, 0, 0, 0}, 7, 7, at(2025, 1, 1), at(2028, 1, 1)},
    };
    for (const auto& c : cases) {
        const auto w = datemesh::GetSyncDateWindow(c.begin, c.end, c.today);
        EXPECT_EQ(w.begin, c.expectBegin) << c.today.year << "-" << c.today.month << "-" << c.today.day;
        EXPECT_EQ(w.end, c.expectEnd) << c.today.year << "-" << c.today.month << "-" << c.today.day;
    }
}

CCalendarInfo phoneEvent(DWORD handle, int day, const char16_t* subject, const char16_t* calendar = u"1")
{
    CCalendarInfo e;
    e.m_dwState = 3;
    e.SetHandle(handle);
    e.m_Start = ME_CAL_DATE(2026, 12, day, 9, 0, 0);
    e.m_End = ME_CAL_DATE(2026, 12, day, 10, 0, 0);
    std::copy_n(subject, std::char_traits<char16_t>::length(subject), e.m_szSubject);
    e.m_hCalendar = calendar;
    return e;
}

OL_CAL_ITEM pcItem(const char16_t* id, int day, const char16_t* subject)
{
    OL_CAL_ITEM i;
    i.EntryID = id;
    i.Start = at(2026, 12, day, 9);
    i.End = at(2026, 12, day, 10);
    i.Subject = subject;
    return i;
}

CAL_SYNC_PAIR mapped(const OL_CAL_ITEM& item, const CCalendarInfo& event)
{
    CAL_SYNC_PAIR p;
    p.SetEntryID(item.EntryID);
    p.dwItemChecksum = ComputeItemChecksum(item);
    p.hHandle = event.GetHandle();
    p.dwEventChecksum = CalendarEventChecksum(event);
    return p;
}

struct Got
{
    bool selected;
    int action;
    std::u16string item; // entry id or ""
    DWORD event; // handle or 0
    bool operator==(const Got&) const = default;
};

std::vector<Got> summary(const std::vector<CAL_SYNC_ROW>& rows)
{
    std::vector<Got> out;
    for (const auto& r : rows)
        out.push_back({r.selected, r.action, r.item ? r.item->EntryID : u"", r.event ? r.event->GetHandle() : 0});
    return out;
}

void PrintTo(const Got& g, std::ostream* os)
{
    *os << "{" << g.selected << "," << g.action << "," << std::string(g.item.begin(), g.item.end()) << "," << g.event
        << "}";
}

const CivilTime kToday{2026, 12, 16, 12, 0, 0};

TEST(DatemeshCompare, FirstRunAndEachPairOfChanges)
{
    std::list<CCalendarInfo> events;
    std::vector<OL_CAL_ITEM> items;
    CCalMapTable table;
    events.push_back(phoneEvent(1, 14, u"phone only"));
    items.push_back(pcItem(u"pc", 15, u"pc only"));
    CalComparer first({}, kToday, CalZone("UTC"), nullptr, nullptr, nullptr);
    auto rows = first.CompareEvents(events, items, table);
    EXPECT_EQ(summary(rows), (std::vector<Got>{{true, 3, u"", 1}, {true, 2, u"pc", 0}}));
    EXPECT_EQ(first.SelectedCount(), 2);

    // Four mapped pairs: unchanged, PC changed, phone changed, both.
    events.clear();
    items.clear();
    std::vector<CAL_SYNC_PAIR> pairs;
    for (DWORD h = 1; h <= 4; ++h) {
        events.push_back(phoneEvent(h, 16, u"same"));
        items.push_back(pcItem(std::u16string(1, static_cast<char16_t>(u'a' + h - 1)).c_str(), 16, u"same"));
        pairs.push_back(mapped(items.back(), events.back()));
    }
    auto it = events.begin();
    std::advance(it, 2);
    it->m_szSubject[0] = u'S';
    std::next(it)->m_szSubject[0] = u'S';
    items[1].Subject = u"changed";
    items[3].Subject = u"changed";
    for (int option : {0, 1, 2, 3}) {
        CCalMapTable copy;
        for (const auto& p : pairs)
            copy.SetEntry(p.hHandle, p);
        CompareSettings settings;
        settings.conflictOption = option;
        CalComparer comparer(settings, kToday, CalZone("UTC"), nullptr, nullptr, nullptr);
        const auto got = summary(comparer.CompareEvents(events, items, copy));
        const int conflict = option == 1 ? 2 : option == 2 ? 3 : 4;
        EXPECT_EQ(got,
            (std::vector<Got>{{true, 1, u"a", 1}, {true, 2, u"b", 2}, {true, 3, u"c", 3}, {true, conflict, u"d", 4}}))
            << "option " << option;
        EXPECT_EQ(copy.Count(), 4u);
    }
}

TEST(DatemeshCompare, DeletionsOnEachSide)
{
    std::list<CCalendarInfo> events;
    std::vector<OL_CAL_ITEM> items;
    std::vector<CAL_SYNC_PAIR> pairs;
    // Pair 1: the PC item deleted, the event unchanged. Pair 2: the PC item
    // deleted, the event changed. Pair 3: the event deleted.
    events.push_back(phoneEvent(1, 17, u"one"));
    pairs.push_back(mapped(pcItem(u"gone1", 17, u"one"), events.back()));
    events.push_back(phoneEvent(2, 17, u"two"));
    pairs.push_back(mapped(pcItem(u"gone2", 17, u"two"), events.back()));
    events.back().m_szSubject[0] = u'T';
    items.push_back(pcItem(u"three", 18, u"three"));
    pairs.push_back(mapped(items.back(), phoneEvent(3, 18, u"three")));
    pairs.push_back(mapped(pcItem(u"nobody", 18, u"x"), phoneEvent(9, 18, u"x")));
    struct Case
    {
        int option;
        std::vector<Got> rows;
        std::size_t entriesLeft;
    };
    const Case cases[] = {
        {0, {{true, 2, u"", 1}, {false, 4, u"", 2}, {false, 3, u"three", 0}}, 3},
        {1, {{true, 2, u"", 1}, {true, 2, u"", 2}, {false, 3, u"three", 0}}, 3},
        {2, {{true, 2, u"", 1}, {true, 3, u"", 2}, {false, 3, u"three", 0}}, 3},
        // Option 3 gives the changed event no row and keeps its entry.
        {3, {{true, 2, u"", 1}, {false, 3, u"three", 0}}, 3},
    };
    for (const auto& c : cases) {
        // As loaded from the file: nothing seen yet.
        const auto file = std::filesystem::path(std::getenv("VERDIGO_ROOT")) / "pairs.cal.calendar";
        CCalMapTable source;
        for (const auto& p : pairs)
            source.SetEntry(p.hHandle, p);
        ASSERT_EQ(source.Save(file), 1);
        CCalMapTable copy;
        ASSERT_EQ(copy.Load(file), 1);
        CompareSettings settings;
        settings.conflictOption = c.option;
        CalComparer comparer(settings, kToday, CalZone("UTC"), nullptr, nullptr, nullptr);
        EXPECT_EQ(summary(comparer.CompareEvents(events, items, copy)), c.rows) << "option " << c.option;
        EXPECT_EQ(copy.Count(), c.entriesLeft) << "option " << c.option; // the pair nobody claimed is gone
    }
}

// The run lists only the PC items of the date window (and, with HiPriority,
// of high importance) that it can read. A synced pair whose item the list
// leaves out is not a pair whose item was deleted: unchanged, it gets no row,
// above all no deletion of the phone's event, and keeps its entry; changed
// (moved out of the window), its item joins the list and the change goes
// across. A pair whose item is really gone still offers the deletion.
TEST(DatemeshCompare, APairWhoseItemTheListLeavesOutIsNotTakenForDeleted)
{
    const auto folder = std::filesystem::path(std::getenv("VERDIGO_ROOT")) / "left-out";
    // The calendar as an earlier run left it.
    compat::pim::CPimMaster earlier(
        std::make_unique<compat::pim::CPimProvider>(folder, CalZone("UTC")), at(2026, 12, 16));
    ASSERT_TRUE(earlier.Open(1));
    OL_CAL_ITEM past = pcItem(u"", 16, u"last January");
    past.Start = at(2026, 1, 12, 9);
    past.End = at(2026, 1, 12, 10);
    OL_CAL_ITEM normal = pcItem(u"", 17, u"normal importance");
    OL_CAL_ITEM damaged = pcItem(u"", 19, u"damaged on the PC");
    damaged.Importance = 2;
    OL_CAL_ITEM deleted = pcItem(u"", 18, u"deleted on the PC");
    OL_CAL_ITEM moved = pcItem(u"", 20, u"moved out of the window on the PC");
    moved.Importance = 2;
    for (OL_CAL_ITEM* item : {&past, &normal, &damaged, &deleted, &moved})
        ASSERT_TRUE(earlier.AddEntry(*item));
    ASSERT_FALSE(past.EntryID.empty());

    std::list<CCalendarInfo> events;
    CCalMapTable table;
    DWORD handle = 0;
    for (const OL_CAL_ITEM* item : {&past, &normal, &damaged, &deleted, &moved}) {
        CCalendarInfo event = phoneEvent(++handle, 16, item->Subject.c_str());
        event.m_Start = datemesh::CalDateFromOle(item->Start);
        event.m_End = datemesh::CalDateFromOle(item->End);
        table.SetEntry(event.GetHandle(), mapped(*item, event));
        events.push_back(event);
    }
    ASSERT_TRUE(earlier.DeleteEntry(deleted, deleted.EntryID));
    OL_CAL_ITEM later = moved;
    later.Start = at(2027, 2, 10, 9);
    later.End = at(2027, 2, 10, 10);
    ASSERT_TRUE(earlier.ModifyEntry(moved, later));
    // A file the read cannot take; the user chose to go on without it.
    std::ofstream(folder / (std::string(damaged.EntryID.begin(), damaged.EntryID.end()) + ".ics"), std::ios::trunc)
        << "not a calendar";

    // This run's store, fresh as each run's is.
    compat::pim::CPimMaster store(
        std::make_unique<compat::pim::CPimProvider>(folder, CalZone("UTC")), at(2026, 12, 16));
    ASSERT_TRUE(store.Open(1));
    CompareSettings settings;
    settings.beginInterval = 1; // this month
    settings.endInterval = 1;
    settings.hiPriority = true;
    CalComparer comparer(settings, kToday, CalZone("UTC"), &store, nullptr, nullptr);
    ASSERT_TRUE(store.SetDateWindow(comparer.Window().begin, true, comparer.Window().end, true));
    std::vector<OL_CAL_ITEM> items;
    int unreadable = 0;
    ASSERT_TRUE(store.GetEventList(items, 2, 0x7FFFFFFF, [&](const std::string&) { return ++unreadable, true; }));
    EXPECT_EQ(unreadable, 1);
    EXPECT_TRUE(items.empty()) << "the run lists none of the January, normal, damaged and moved items";
    // The moved item joins the list, so its new date goes to the phone.
    EXPECT_EQ(summary(comparer.CompareEvents(events, items, table)),
        (std::vector<Got>{{true, 2, u"", 4}, {true, 2, moved.EntryID, 5}}));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Start, at(2027, 2, 10, 9));
    EXPECT_EQ(table.Count(), 5u);
}

// The phone download leaves out events without a usable date. A synced pair
// whose phone event it left out is not a pair whose event was deleted: no
// row offers to delete the PC item, and the pair keeps its entry.
TEST(DatemeshCompare, APairWhoseEventTheDownloadLeftOutIsNotTakenForDeleted)
{
    std::list<CCalendarInfo> events;
    std::vector<OL_CAL_ITEM> items{pcItem(u"kept", 17, u"kept"), pcItem(u"gone", 18, u"gone")};
    const auto file = std::filesystem::path(std::getenv("VERDIGO_ROOT")) / "left-out-events.cal.calendar";
    CCalMapTable source;
    source.SetEntry(7, mapped(items[0], phoneEvent(7, 17, u"kept")));
    source.SetEntry(8, mapped(items[1], phoneEvent(8, 18, u"gone")));
    // Its PC item is not in this run's list either (outside the window).
    source.SetEntry(9, mapped(pcItem(u"elsewhere", 19, u"elsewhere"), phoneEvent(9, 19, u"elsewhere")));
    ASSERT_EQ(source.Save(file), 1);
    CCalMapTable table;
    ASSERT_EQ(table.Load(file), 1);
    const std::set<DWORD> leftOut{7, 9};
    CalComparer comparer({}, kToday, CalZone("UTC"), nullptr, nullptr, nullptr);
    EXPECT_EQ(
        summary(comparer.CompareEvents(events, items, table, &leftOut)), (std::vector<Got>{{false, 3, u"gone", 0}}));
    EXPECT_EQ(table.Count(), 3u) << "the pairs of events left out are kept";
}

// A run that ended before its mapping file was written whole leaves the
// removal of a deleted event's pair appended. A new phone event that takes
// the freed handle is new, never a pair whose PC item went.
TEST(DatemeshCompare, AHandleFreedBeforeACrashIsANewEvent)
{
    const auto file = std::filesystem::path(std::getenv("VERDIGO_ROOT")) / "crashed.cal.calendar";
    CCalMapTable before;
    before.SetEntry(99, mapped(pcItem(u"deleted", 18, u"deleted"), phoneEvent(99, 18, u"deleted")));
    ASSERT_EQ(before.BeginJournal(file), 1);
    before.RemoveByHandle(99);
    ASSERT_EQ(before.RecordRemoved(99), 1);
    for (const int option : {0, 1, 2}) {
        CCalMapTable table;
        ASSERT_EQ(table.Load(file), 1);
        std::list<CCalendarInfo> events{phoneEvent(99, 20, u"new on the phone")};
        std::vector<OL_CAL_ITEM> items;
        CompareSettings settings;
        settings.conflictOption = option;
        CalComparer comparer(settings, kToday, CalZone("UTC"), nullptr, nullptr, nullptr);
        EXPECT_EQ(summary(comparer.CompareEvents(events, items, table)), (std::vector<Got>{{true, 3, u"", 99}}))
            << "option " << option;
    }
}

TEST(DatemeshCompare, ExchangeHiPriorityAndTheWindow)
{
    Calendar::CCalendars calendars;
    Pim::CAccounts accounts;
    auto* work = new Calendar::CCalendar;
    work->SetHandle(u"2");
    work->SetAccountHandle(CxString(u"A2"));
    calendars.AddTail(work, 0, true);
    auto* account = new Pim::CAccount;
    account->SetHandle(u"A2");
    account->SetType(u"com.android.exchange");
    accounts.AddTail(account, 0, true);

    std::list<CCalendarInfo> events;
    std::vector<OL_CAL_ITEM> items;
    CCalMapTable table;
    events.push_back(phoneEvent(1, 16, u"exchange", u"2"));
    events.push_back(phoneEvent(2, 16, u"in the window"));
    CCalendarInfo outside = phoneEvent(3, 16, u"next month");
    outside.m_Start = ME_CAL_DATE(2027, 1, 5, 9, 0, 0);
    outside.m_End = ME_CAL_DATE(2027, 1, 5, 10, 0, 0);
    events.push_back(outside);
    CCalendarInfo spanning = phoneEvent(4, 16, u"spanning");
    spanning.m_Start = ME_CAL_DATE(2026, 11, 30, 9, 0, 0);
    spanning.m_End = ME_CAL_DATE(2027, 1, 1, 0, 0, 0);
    events.push_back(spanning);
    CCalendarInfo series = phoneEvent(5, 16, u"series outside");
    series.m_Start = ME_CAL_DATE(2020, 1, 7, 9, 0, 0);
    series.m_End = ME_CAL_DATE(2020, 1, 7, 10, 0, 0);
    series.m_dwRepeat = CCalendarInfoRaw::kRepeatWeekly;
    series.m_RepeatUntil = ME_CAL_DATE(2020, 6, 1, 9, 0, 0);
    events.push_back(series);
    items.push_back(pcItem(u"normal", 20, u"normal"));
    items.push_back(pcItem(u"high", 21, u"high"));
    items.back().Importance = 2;

    compat::pim::CPimMaster store(nullptr, at(2026, 12, 16));
    CompareSettings settings;
    settings.beginInterval = 1;
    settings.endInterval = 1;
    CalComparer comparer(settings, kToday, CalZone("UTC"), &store, &calendars, &accounts);
    ASSERT_TRUE(store.SetDateWindow(comparer.Window().begin, true, comparer.Window().end, true));
    EXPECT_TRUE(comparer.IsExchangeEvent(events.front()));
    EXPECT_FALSE(comparer.IsExchangeEvent(*std::next(events.begin())));
    auto rows = summary(comparer.CompareEvents(events, items, table));
    std::sort(rows.begin(), rows.end(),
        [](const Got& a, const Got& b) { return a.event != b.event ? a.event < b.event : a.item < b.item; });
    EXPECT_EQ(rows,
        (std::vector<Got>{{true, 2, u"high", 0}, {true, 2, u"normal", 0}, {false, 3, u"", 1}, {true, 3, u"", 2},
            {false, 3, u"", 3}, {true, 3, u"", 4}, {false, 3, u"", 5}}));

    // An end setting no rule knows leaves the window empty: nothing earlier
    // than its begin is taken for inside.
    CompareSettings unknownEnd = settings;
    unknownEnd.endInterval = 99;
    CalComparer noWindow(unknownEnd, kToday, CalZone("UTC"), nullptr, &calendars, &accounts);
    EXPECT_FALSE(noWindow.IsInDateWindow(*std::next(events.begin())));
    CCalendarInfo earlier = phoneEvent(6, 16, u"last year");
    earlier.m_Start = ME_CAL_DATE(2025, 3, 2, 9, 0, 0);
    earlier.m_End = ME_CAL_DATE(2025, 3, 2, 10, 0, 0);
    EXPECT_FALSE(noWindow.IsInDateWindow(earlier));

    settings.hiPriority = true;
    CalComparer high(settings, kToday, CalZone("UTC"), &store, &calendars, &accounts);
    CCalMapTable empty;
    rows = summary(high.CompareEvents(events, items, empty));
    for (const auto& r : rows) {
        if (r.item == u"normal")
            EXPECT_FALSE(r.selected);
        if (r.item == u"high")
            EXPECT_TRUE(r.selected);
    }
}

TEST(DatemeshCompare, ReplaceAllAndRowOrder)
{
    std::list<CCalendarInfo> events{phoneEvent(1, 20, u"a"), phoneEvent(2, 3, u"b")};
    std::vector<OL_CAL_ITEM> items{pcItem(u"x", 5, u"x"), pcItem(u"y", 25, u"y")};
    CalComparer comparer({}, kToday, CalZone("UTC"), nullptr, nullptr, nullptr);
    CCalMapTable fresh;
    // Event 2 (3 December) lies before this week's window: not preselected.
    auto rows = summary(comparer.FillReplaceAll(events, items, fresh));
    EXPECT_EQ(rows, (std::vector<Got>{{true, 2, u"y", 0}, {true, 2, u"x", 0}, {true, 2, u"", 1}, {false, 2, u"", 2}}));

    // Sorted by start: the item's, else the event's.
    rows = summary(comparer.CompareEvents(events, items, fresh));
    EXPECT_EQ(rows, (std::vector<Got>{{false, 3, u"", 2}, {true, 2, u"x", 0}, {true, 3, u"", 1}, {true, 2, u"y", 0}}));
}

} // namespace
