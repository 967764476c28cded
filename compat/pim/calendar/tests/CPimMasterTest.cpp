// The calendar store over a folder: the window filter and the series steps,
// lookups by entry id through the cache (files read per lookup), and the
// writes with the rules for series outside the window.
#include "compat/pim/calendar/CPimMaster.h"
#include "compat/pim/calendar/OleDates.h"
#include "compat/win/TextCodec.h"

#include "compat/pim/calendar/tests/CalendarTestHelp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using compat::pim::CalZone;
using compat::pim::CivilTime;
using compat::pim::CPimMaster;
using compat::pim::CPimProvider;
using compat::pim::oleFromCivil;

namespace {

using calendar_test::at;
using calendar_test::freshFolder;

// Counts the files read.
class CountingProvider : public CPimProvider
{
public:
    using CPimProvider::CPimProvider;
    // Counts the call before passing it on, so a read that fails counts as well. Tests set the
    // counter to zero right before the lookup they measure.
    bool GetItem(int index, OL_CAL_ITEM& item) override
    {
        ++reads;
        return CPimProvider::GetItem(index, item);
    }
    int reads = 0;
};

// A plain item that does not recur; all but its two dates keeps the record's defaults.
OL_CAL_ITEM single(double start, double end)
{
    OL_CAL_ITEM item;
    item.Start = start;
    item.End = end;
    return item;
}

// A series of one-hour events without an end date. The pattern starts at midnight of the first
// day, and the weekday mask and day of the month stay at their defaults, so the filter has only
// the start date and the interval to step from.
OL_CAL_ITEM series(int type, double start, int interval)
{
    OL_CAL_ITEM item;
    item.IsRecurring = 1;
    item.RecurrenceType = type;
    item.Interval = interval;
    item.Start = start;
    item.End = start + 1.0 / 24;
    item.PatternStartDate = compat::pim::oleDayNumber(start);
    return item;
}

// Checks the filter functions on a store without a provider, which they do not need. The begin of
// the window is inside it and the end is outside.
TEST(PimCalendarStore, WindowFilter)
{
    // The default window: today from midnight, 366 days.
    const CPimMaster fresh(nullptr, at(2026, 12, 16, 15, 30));
    EXPECT_EQ(fresh.WindowBegin(), at(2026, 12, 16));
    // 2027 has 365 days, so 366 days after 16 December 2026 is 17 December 2027.
    EXPECT_EQ(fresh.WindowEnd(), at(2027, 12, 17));
    EXPECT_EQ(fresh.LastFailure(), CPimMaster::kNone);

    CPimMaster store(nullptr, at(2026, 12, 16));
    ASSERT_TRUE(store.SetDateWindow(at(2026, 12, 1), true, at(2027, 1, 1), true));
    struct Case
    {
        const char* label;
        OL_CAL_ITEM item;
        bool inside;
        int recurClass;
    };
    // The pattern ends on 30 November, one day before the window begins. NoEndDate has to be
    // cleared as well, since 1 is the default.
    OL_CAL_ITEM ended = series(OL_CAL_ITEM::kWeekly, at(2020, 1, 6, 9), 1);
    ended.NoEndDate = 0;
    ended.PatternEndDate = at(2026, 11, 30);
    OL_CAL_ITEM later = series(OL_CAL_ITEM::kDaily, at(2027, 1, 2, 9), 1);
    // Type 4 lies in the gap between the recurrence constants; reading an .ics rule that the item
    // cannot hold gives this type.
    OL_CAL_ITEM unknown = series(4, at(2026, 12, 2, 9), 1);
    // The items touching the edges show the half-open window: 1 January is out, an item ending at
    // midnight of 1 December is out, one starting then is in. The yearly series from 29 February
    // has no date in December. The year nth series counts as inside although yearly steps from its
    // start land on 1 January. Rejected series are expected to keep class 0.
    const Case cases[] = {
        {"on the end date", single(at(2027, 1, 1, 9), at(2027, 1, 1, 10)), false, 0},
        {"ending at the begin", single(at(2026, 11, 30, 23), at(2026, 12, 1)), false, 0},
        {"from before to the end", single(at(2026, 11, 1), at(2027, 1, 1)), true, 0},
        {"starting at the begin", single(at(2026, 12, 1), at(2026, 12, 1, 1)), true, 0},
        {"every 2 weeks since 2020", series(OL_CAL_ITEM::kWeekly, at(2020, 1, 6, 9), 2), true, 4},
        {"ended before the window", ended, false, 0},
        {"starts after the window", later, false, 0},
        {"daily since 2020", series(OL_CAL_ITEM::kDaily, at(2020, 1, 6, 9), 5), true, 2},
        {"monthly on the 31st", series(OL_CAL_ITEM::kMonthly, at(2026, 3, 31, 9), 1), true, 8},
        {"month nth", series(OL_CAL_ITEM::kMonthNth, at(2026, 3, 31, 9), 1), true, 8},
        {"yearly on 29 Feb 2012", series(OL_CAL_ITEM::kYearly, at(2012, 2, 29, 9), 12), false, 0},
        {"yearly in December", series(OL_CAL_ITEM::kYearly, at(2012, 12, 24, 9), 12), true, 16},
        {"year nth", series(OL_CAL_ITEM::kYearNth, at(2001, 1, 1), 12), true, 512},
        {"a rule of no known type", unknown, false, 0},
    };
    for (const auto& c : cases) {
        // ConcernsWindow writes nRecurClass into the item it gets, so each case is run on a copy.
        OL_CAL_ITEM item = c.item;
        EXPECT_EQ(store.ConcernsWindow(item), c.inside) << c.label;
        EXPECT_EQ(item.nRecurClass, c.recurClass) << c.label;
    }
    // A monthly series from 15 December 2010 every 13 months reaches 15
    // January 2012 and no date of a window in between.
    ASSERT_TRUE(store.SetDateWindow(at(2011, 2, 1), true, at(2012, 1, 14), true));
    // A result of 1 means that no occurrence was found. The window ends before 14 January 2012,
    // and the second step is 15 January.
    EXPECT_EQ(store.NoOccurrenceInWindow(series(OL_CAL_ITEM::kMonthly, at(2010, 12, 15), 13)), 1);
    ASSERT_TRUE(store.SetDateWindow(at(2011, 2, 1), true, at(2012, 1, 16), true));
    // With the end moved to 16 January the same step from 15 December 2010 falls inside.
    EXPECT_EQ(store.NoOccurrenceInWindow(series(OL_CAL_ITEM::kMonthly, at(2010, 12, 15), 13)), 0);
    // 31 March steps to 30 April, then 30 May (not 31 May).
    ASSERT_TRUE(store.SetDateWindow(at(2026, 5, 31), true, at(2026, 6, 1), true));
    EXPECT_EQ(store.NoOccurrenceInWindow(series(OL_CAL_ITEM::kMonthly, at(2026, 3, 31), 1)), 1);
    ASSERT_TRUE(store.SetDateWindow(at(2026, 5, 30), true, at(2026, 5, 31), true));
    EXPECT_EQ(store.NoOccurrenceInWindow(series(OL_CAL_ITEM::kMonthly, at(2026, 3, 31), 1)), 0);
    // A hostile interval ends.
    ASSERT_TRUE(store.SetDateWindow(at(2026, 12, 1), true, at(2027, 1, 1), true));
    // The start lies a thousand years back and the interval is negative, so steps of that size
    // would not reach the window. The call must still return, and its 0 keeps the series as one
    // that may concern the window.
    EXPECT_EQ(store.NoOccurrenceInWindow(series(OL_CAL_ITEM::kWeekly, at(1000, 1, 1), -3)), 0);

    EXPECT_FALSE(store.SetDateWindow(0.0, false, 1.0, true));
    EXPECT_EQ(store.LastFailure(), CPimMaster::kBadWindow);
    // Mask 0x1 is refused with its own failure code, while 0x4 is accepted.
    EXPECT_FALSE(store.SetRecurrenceMask(0x1));
    EXPECT_EQ(store.LastFailure(), CPimMaster::kBadMask);
    EXPECT_TRUE(store.SetRecurrenceMask(0x4));
    // The filter worked without a provider, but opening needs one.
    EXPECT_FALSE(store.Open(1));
    EXPECT_EQ(store.LastFailure(), CPimMaster::kNoProvider);
}

// A store over a real folder with a counting provider. The store owns the provider, and the raw
// pointer beside it is only for reading the counter and is valid as long as the store lives.
class StoreOverFolder : public ::testing::Test
{
protected:
    // Only the parent folder is made here. The calendar folder itself is left out, so the first
    // Open has to create it. The window runs from 13 December 2026 up to, but not including, 1
    // January 2027.
    void SetUp() override
    {
        folder = freshFolder("calstore") / "cal";
        auto p = std::make_unique<CountingProvider>(folder, CalZone("Europe/Berlin"));
        // The pointer has to be taken before the move, which leaves p empty.
        provider = p.get();
        store = std::make_unique<CPimMaster>(std::move(p), at(2026, 12, 16));
        ASSERT_TRUE(store->SetDateWindow(at(2026, 12, 13), true, at(2027, 1, 1), true));
    }

    // Adds a one-hour item and returns it as the store left it, with its EntryID and sync marks
    // filled in. The check is an EXPECT because a fatal ASSERT cannot be used in a function that
    // returns a value.
    OL_CAL_ITEM add(const char16_t* subject, double start)
    {
        OL_CAL_ITEM item;
        item.Subject = subject;
        item.Start = start;
        item.End = start + 1.0 / 24;
        EXPECT_TRUE(store->AddEntry(item));
        return item;
    }

    // Reads the whole list with bounds that let all items through. The callback answers true, so a
    // file that cannot be read does not stop the download.
    std::vector<OL_CAL_ITEM> download()
    {
        std::vector<OL_CAL_ITEM> list;
        EXPECT_TRUE(store->GetEventList(list, 0, 0x7FFFFFFF, [](const std::string&) { return true; }));
        return list;
    }

    fs::path folder;
    CountingProvider* provider = nullptr;
    std::unique_ptr<CPimMaster> store;
};

// Measures how many files a lookup by entry id reads, first with the folder as the cache knows it
// and then after a file has disappeared behind the store's back.
TEST_F(StoreOverFolder, LookupsReadOneFileWhileTheFolderIsUnchanged)
{
    ASSERT_TRUE(store->Open(1)); // makes the folder
    // The starts are an hour apart, from 14 December 08:00 to 16 December 09:00, so all 50 lie in
    // the window.
    for (int i = 0; i < 50; ++i)
        add(u"item", at(2026, 12, 14, 8) + i / 24.0);
    ASSERT_TRUE(store->Close());
    ASSERT_TRUE(store->Open(1));
    const auto list = download();
    ASSERT_EQ(list.size(), 50u);
    OL_CAL_ITEM found;
    int index = -1;
    provider->reads = 0;
    ASSERT_TRUE(store->_IsFoundEntry(list[37].EntryID, found, index));
    EXPECT_EQ(provider->reads, 1);
    EXPECT_EQ(found.EntryID, list[37].EntryID);

    // Another program removed a file: one reload, then a scan.
    ASSERT_TRUE(store->Close());
    // The first listed item goes, so the items behind it may no longer be at the places the cache
    // remembers.
    fs::remove(folder / (compat::utf16ToUtf8(list[0].EntryID) + ".ics"));
    ASSERT_TRUE(store->Open(1));
    provider->reads = 0;
    ASSERT_TRUE(store->_IsFoundEntry(list[37].EntryID, found, index));
    EXPECT_EQ(found.EntryID, list[37].EntryID);
    // At most one read at the remembered place, 49 to reload the remaining files and 49 to scan
    // them.
    EXPECT_LE(provider->reads, 1 + 49 + 49);
    // The reload has put the cache in step with the folder, so the next lookup is back to a single
    // read.
    provider->reads = 0;
    ASSERT_TRUE(store->_IsFoundEntry(list[38].EntryID, found, index));
    EXPECT_EQ(provider->reads, 1);
    EXPECT_FALSE(store->_IsFoundEntry(u"no-such-item", found, index));
}

// Walks one item through add, modify and delete, and checks in between the cases in which the
// store must refuse a write.
TEST_F(StoreOverFolder, WritesAndTheSeriesRules)
{
    ASSERT_TRUE(store->Open(1));
    OL_CAL_ITEM one = add(u"one", at(2026, 12, 15, 9));
    EXPECT_EQ(one.nSyncOp, 7);
    EXPECT_EQ(one.nSyncState, 2);
    EXPECT_TRUE(fs::exists(folder / (compat::utf16ToUtf8(one.EntryID) + ".ics")));

    OL_CAL_ITEM changed = one;
    changed.Subject = u"one, changed";
    // The old record comes first, the new one second; the new one receives the sync marks. It is a
    // copy of the old one, so both carry the same EntryID.
    ASSERT_TRUE(store->ModifyEntry(one, changed));
    EXPECT_EQ(changed.nSyncOp, 8);
    OL_CAL_ITEM found;
    int index = 0;
    ASSERT_TRUE(store->_IsFoundEntry(one.EntryID, found, index));
    EXPECT_EQ(found.Subject, u"one, changed");
    // What the file says must have the checksum of the record in memory, or the next sync would
    // take the store's own write for a change.
    EXPECT_EQ(ComputeItemChecksum(found), ComputeItemChecksum(changed));

    // A series with no occurrence in the window: neither deleted nor
    // rewritten, nor added a second time; the caller is told.
    OL_CAL_ITEM old = series(OL_CAL_ITEM::kWeekly, at(2020, 1, 6, 9), 1);
    old.DayOfWeekMask = 2;
    old.NoEndDate = 0;
    old.PatternEndDate = at(2020, 6, 1);
    old.Subject = u"old series";
    ASSERT_TRUE(store->AddEntry(old));
    // The count shows that the refused modify did not fall back to adding a second file, as a
    // modify does for an item that is gone.
    const auto filesBefore = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    EXPECT_FALSE(store->DeleteEntry(old, old.EntryID));
    // DeleteEntry returns false here as it does for a failure; LastSeriesSkip is what tells the
    // caller that the series was passed over on purpose.
    EXPECT_EQ(store->LastSeriesSkip(), CPimMaster::SeriesSkip::Deleted);
    OL_CAL_ITEM renamed = old;
    renamed.Subject = u"renamed";
    EXPECT_FALSE(store->ModifyEntry(old, renamed));
    EXPECT_EQ(store->LastSeriesSkip(), CPimMaster::SeriesSkip::Modified);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), filesBefore);
    ASSERT_TRUE(store->_IsFoundEntry(old.EntryID, found, index));
    EXPECT_EQ(found.Subject, u"old series");
    // Without the window rules the series goes.
    ASSERT_TRUE(store->SetRecurrenceMask(CPimMaster::kNoWindowRules));
    EXPECT_TRUE(store->DeleteEntry(old, old.EntryID));
    // A delete that goes through also clears the note left by the refused modify.
    EXPECT_EQ(store->LastSeriesSkip(), CPimMaster::SeriesSkip::None);

    // An occurrence record never deletes its series.
    OL_CAL_ITEM occurrence = one;
    occurrence.bOccurrence = 1;
    EXPECT_FALSE(store->DeleteEntry(occurrence, one.EntryID));
    EXPECT_FALSE(store->DeleteEntry(one, u""));

    // Modifying an item deleted meanwhile adds it again.
    fs::remove(folder / (compat::utf16ToUtf8(one.EntryID) + ".ics"));
    // The copy still carries the EntryID of the removed file. The store gives it a new one and
    // marks it as an add, so a caller has to take over the id from the record afterwards.
    OL_CAL_ITEM again = changed;
    ASSERT_TRUE(store->ModifyEntry(one, again));
    EXPECT_NE(again.EntryID, one.EntryID);
    EXPECT_EQ(again.nSyncOp, 7);

    ASSERT_TRUE(store->DeleteEntry(again, again.EntryID));
    EXPECT_FALSE(fs::exists(folder / (compat::utf16ToUtf8(again.EntryID) + ".ics")));
    ASSERT_TRUE(store->Close());
    // Closing twice is reported as kNotOpen, and a closed store takes no writes.
    EXPECT_FALSE(store->Close());
    EXPECT_EQ(store->LastFailure(), CPimMaster::kNotOpen);
    EXPECT_FALSE(store->AddEntry(again));
}

// The second argument of GetEventList is the lowest importance taken and the third the highest
// nPhoneAttr. Both limit the returned list only, not the cache.
TEST_F(StoreOverFolder, TheListTakesTheImportanceAndAttributeBoundsAndTheCacheEveryItem)
{
    ASSERT_TRUE(store->Open(1));
    struct Kind
    {
        const char16_t* subject;
        int importance;
        int attr;
    };
    // The two high items differ in nPhoneAttr, so each bound can be seen to drop items the other
    // one lets through.
    const Kind kinds[] = {{u"low", 0, 0}, {u"normal", 1, 0}, {u"high", 2, 0}, {u"high, marked", 2, 5}};
    for (const auto& k : kinds) {
        OL_CAL_ITEM item;
        item.Subject = k.subject;
        item.Importance = k.importance;
        item.nPhoneAttr = k.attr;
        item.Start = at(2026, 12, 20, 9);
        item.End = at(2026, 12, 20, 10);
        ASSERT_TRUE(store->AddEntry(item));
    }
    ASSERT_TRUE(store->Close());
    ASSERT_TRUE(store->Open(1));
    // A multiset makes the comparison independent of the order in which the files are listed.
    const auto subjects = [](const std::vector<OL_CAL_ITEM>& list) {
        std::multiset<std::u16string> out;
        for (const auto& item : list)
            out.insert(item.Subject);
        return out;
    };
    std::vector<OL_CAL_ITEM> list;
    ASSERT_TRUE(store->GetEventList(list, 2, 0x7FFFFFFF, {}));
    EXPECT_EQ(subjects(list), (std::multiset<std::u16string>{u"high", u"high, marked"}));
    EXPECT_EQ(store->Cache().size(), 4u);
    list.clear();
    // The upper bound 4 drops the item with attribute 5, and importance 0 lets the others in.
    ASSERT_TRUE(store->GetEventList(list, 0, 4, {}));
    EXPECT_EQ(subjects(list), (std::multiset<std::u16string>{u"low", u"normal", u"high"}));
    // The cache keeps growing with every read; a lookup's reload makes it
    // one record an item again.
    EXPECT_EQ(store->Cache().size(), 8u);
    OL_CAL_ITEM found;
    int index = 0;
    // The id exists nowhere, so the lookup fails, but its reload has rebuilt the cache from the
    // four files.
    EXPECT_FALSE(store->_IsFoundEntry(u"gone", found, index));
    EXPECT_EQ(store->Cache().size(), 4u);
    // An index past the last item deletes nothing.
    EXPECT_FALSE(store->Provider()->DeleteItem(store->Provider()->GetItemCount()));
    EXPECT_EQ(store->Provider()->GetItemCount(), 4);
}

// One file is one item. A file of several events (a calendar exported
// whole and put in the folder) is no item: taken as its first event, a
// delete of that event on the phone would remove the file and every other
// event in it.
TEST_F(StoreOverFolder, AFileOfSeveralEventsIsNoItemAndLosesNothing)
{
    // The UID is also the summary, so the subject of an item shows which event it was read from.
    // Extra properties go in before the end line.
    const auto event = [](const char* uid, const char* start, const char* extra = "") {
        return std::string("BEGIN:VEVENT\r\nUID:") + uid + "\r\nSUMMARY:" + uid + "\r\nDTSTART:" + start + "\r\n"
            + extra + "END:VEVENT\r\n";
    };
    const auto calendar = [](const std::string& events) {
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\n" + events + "END:VCALENDAR\r\n";
    };
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"two events", calendar(event("a", "20261215T090000Z") + event("b", "20261216T090000Z"))},
        {"two of one UID without RECURRENCE-ID",
            calendar(event("a", "20261215T090000Z") + event("a", "20261216T090000Z"))},
        {"an override of another UID",
            calendar(
                event("a", "20261215T090000Z") + event("b", "20261216T090000Z", "RECURRENCE-ID:20261216T090000Z\r\n"))},
    };
    fs::create_directories(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Binary mode keeps the line ends as given, which the byte comparison below relies on. The
        // temporary stream closes at the end of the statement, before the store opens the folder.
        std::ofstream(folder / "export.ics", std::ios::binary | std::ios::trunc) << c.text;
        ASSERT_TRUE(store->Open(1));
        std::vector<std::string> asked;
        std::vector<OL_CAL_ITEM> list;
        ASSERT_TRUE(store->GetEventList(list, 0, 0x7FFFFFFF, [&](const std::string& why) {
            asked.push_back(why);
            return true;
        }));
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(asked.size(), 1u);
        for (const auto& why : asked)
            EXPECT_NE(why.find("more than one event"), std::string::npos) << why;
        // The unreadable file is listed by its name without the extension, the same form an
        // EntryID has.
        EXPECT_EQ(store->Unreadable(), std::vector<std::u16string>{u"export"});

        OL_CAL_ITEM paired;
        // A record that claims the file's name as its EntryID stands for an old pairing. The
        // delete must fail and leave the file as it was, byte for byte.
        paired.EntryID = u"export";
        EXPECT_FALSE(store->DeleteEntry(paired, paired.EntryID));
        std::ifstream in(folder / "export.ics", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.text);
        ASSERT_TRUE(store->Close());
    }
    // An overridden occurrence of the event's own series belongs to it.
    const std::string series = calendar(event("a", "20261215T090000Z", "RRULE:FREQ=DAILY;COUNT=3\r\n")
        + event("a", "20261216T100000Z", "RECURRENCE-ID:20261216T090000Z\r\n"));
    std::ofstream(folder / "export.ics", std::ios::binary | std::ios::trunc) << series;
    ASSERT_TRUE(store->Open(1));
    const auto list = download();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Subject, u"a");
}

// Puts a damaged file, a symbolic link and a hidden file beside a good item. Only the good one may
// be listed, and the others must still be there afterwards.
TEST_F(StoreOverFolder, DamagedFilesAskAndLoseNothing)
{
    ASSERT_TRUE(store->Open(1));
    add(u"good", at(2026, 12, 15, 9));
    store->Close();
    std::ofstream(folder / "broken.ics") << "BEGIN:VCALENDAR\r\nnot really\r\n";
    fs::create_symlink("/etc/passwd", folder / "link.ics");
    std::ofstream(folder / ".hidden.ics") << "x";
    ASSERT_TRUE(store->Open(1));
    std::vector<std::string> asked;
    std::vector<OL_CAL_ITEM> list;
    ASSERT_TRUE(store->GetEventList(list, 0, 0x7FFFFFFF, [&](const std::string& why) {
        asked.push_back(why);
        return true;
    }));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Subject, u"good");
    EXPECT_FALSE(asked.empty());
    for (const auto& why : asked)
        EXPECT_FALSE(why.empty());
    list.clear();
    // An answer of false from the callback ends the download, and GetEventList reports failure.
    EXPECT_FALSE(store->GetEventList(list, 0, 0x7FFFFFFF, [](const std::string&) { return false; }));
    EXPECT_TRUE(fs::exists(folder / "broken.ics"));
    EXPECT_TRUE(fs::is_symlink(folder / "link.ics"));

    // A folder setting that names a file is not installed.
    auto fileProvider = std::make_unique<CPimProvider>(folder / "broken.ics", CalZone("UTC"));
    CPimMaster onFile(std::move(fileProvider), at(2026, 12, 16));
    EXPECT_FALSE(onFile.Open(1));
    EXPECT_EQ(onFile.LastFailure(), CPimMaster::kNotInstalled);
}

} // namespace
