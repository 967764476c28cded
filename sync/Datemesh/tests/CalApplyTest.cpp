// Applying rows against a calendar folder and scripted phone replies: each
// row kind, failures asked about, series outside the window skipped with
// their pairs kept, and the phone's capacity.
#include "sync/Datemesh/CalApply.h"

#include "compat/pim/calendar/CPimMaster.h"
#include "compat/pim/calendar/OleDates.h"
#include "datamodel/Checksums.h"
#include "sync/Datemesh/CalMapTable.h"

#include "sync/Datemesh/tests/DatemeshTestHelp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using compat::pim::CalZone;
using compat::pim::CivilTime;
using datemesh::CAL_SYNC_ROW;
using datemesh::CalApplier;
using datemesh::RowStep;

using datemesh_test::at;

namespace {

// Holds everything a CalApplier works on. A test fills rows, table and calendarOf, then calls
// applier() and reads the same members back to see what changed.
class DatemeshApply : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // VERDIGO_ROOT must be set before the test runs, since the result of getenv goes straight
        // into a path.
        const fs::path root(std::getenv("VERDIGO_ROOT"));
        folder = root / "cal";
        mapping = root / "Sync" / "OL-M-P-0000.cal.calendar";
        store = std::make_unique<compat::pim::CPimMaster>(
            std::make_unique<compat::pim::CPimProvider>(folder, CalZone("Europe/Berlin")), at(2026, 12, 16));
        // The window is December 2026. Items from event() on 17 December fall inside it, while the
        // 2020 series below falls outside.
        ASSERT_TRUE(store->SetDateWindow(at(2026, 12, 1), true, at(2027, 1, 1), true));
        ASSERT_TRUE(store->Open(1));
    }

    CalApplier applier()
    {
        datemesh::ApplyPrompts prompts;
        // Stands in for the person at the message box: it records the question and returns the
        // current value of answer. Because it captures this, a test can change answer after the
        // applier is built.
        prompts.askOkCancel = [this](const std::u16string& text) {
            asked.push_back(text);
            return answer;
        };
        prompts.mappingNotSaved = [this](const std::string& why) { notSaved.push_back(why); };
        return CalApplier(rows, *store, table, mapping, calendarOf, CalZone("Europe/Berlin"), {}, prompts);
    }

    CCalendarInfo event(DWORD handle, const char16_t* subject)
    {
        CCalendarInfo e;
        e.m_dwState = 3;
        e.SetHandle(handle);
        e.m_Start = ME_CAL_DATE(2026, 12, 17, 9, 0, 0);
        e.m_End = ME_CAL_DATE(2026, 12, 17, 10, 0, 0);
        // Copies no terminator and checks no bounds, so the subject must be shorter than the
        // array.
        std::copy_n(subject, std::char_traits<char16_t>::length(subject), e.m_szSubject);
        return e;
    }

    // Counts directory entries as a measure of stored items, so a delete that leaves its file
    // behind would show.
    std::size_t files() const { return std::distance(fs::directory_iterator(folder), fs::directory_iterator()); }

    fs::path folder;
    fs::path mapping;
    std::unique_ptr<compat::pim::CPimMaster> store;
    CCalMapTable table;
    std::vector<CAL_SYNC_ROW> rows;
    std::map<DWORD, std::u16string> calendarOf;
    std::vector<std::u16string> asked;
    std::vector<std::string> notSaved;
    bool answer = true;
};

// Covers the PC side in one run: a row with only an event is an add, one with both sides a modify,
// and one with only an item a delete. The conflict row and the unselected row must pass through
// untouched.
TEST_F(DatemeshApply, RowsForThePcCalendar)
{
    // The rows keep raw pointers to these events and to the items below, so all of them must
    // outlive the applier and stay where they are.
    std::list<CCalendarInfo> events{event(11, u"new on the phone"), event(12, u"changed on the phone")};
    OL_CAL_ITEM existing;
    existing.Subject = u"old";
    existing.Start = at(2026, 12, 17, 9);
    existing.End = at(2026, 12, 17, 10);
    ASSERT_TRUE(store->AddEntry(existing));
    OL_CAL_ITEM doomed = existing;
    doomed.Subject = u"deleted on the phone";
    ASSERT_TRUE(store->AddEntry(doomed));
    CAL_SYNC_PAIR pair;
    // The id is read only after AddEntry, which gives the stored item its own; until then doomed
    // still carries the id copied from existing.
    pair.SetEntryID(doomed.EntryID);
    pair.hHandle = 13;
    table.SetEntry(13, pair);
    rows = {{true, datemesh::SYNC_TO_OUTLOOK, nullptr, &events.front()},
        {true, datemesh::SYNC_TO_OUTLOOK, &existing, &events.back()},
        {true, datemesh::SYNC_TO_OUTLOOK, &doomed, nullptr}, {true, datemesh::SYNC_CONFLICT, &existing, nullptr},
        {false, datemesh::SYNC_TO_OUTLOOK, &existing, nullptr}};
    CalApplier apply = applier();
    // The journal is opened before the first row and closed after the last, so the mapping file
    // can be loaded below as a finished run leaves it.
    ASSERT_EQ(table.BeginJournal(mapping), 1);
    int index = 0;
    while (index < static_cast<int>(rows.size())) {
        // The next index comes from the result and is not counted up, because a delete erases its
        // row and the following one moves into its place. The phone delete in RowsForThePhone
        // shows this by returning its own index 2.
        const auto result = apply.ApplyRow(index);
        ASSERT_EQ(result.step, RowStep::Next);
        index = result.nextIndex;
    }
    ASSERT_EQ(table.EndJournal(), 1);
    // The add and the modify are identical now, the delete's row is gone,
    // the conflict and the unselected row stay as they were.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].action, datemesh::SYNC_IDENTICAL);
    EXPECT_EQ(rows[1].action, datemesh::SYNC_IDENTICAL);
    EXPECT_EQ(rows[2].action, datemesh::SYNC_CONFLICT);
    EXPECT_EQ(existing.Subject, u"changed on the phone");
    EXPECT_EQ(files(), 2u);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(notSaved.empty());
    // A new table loaded from disk shows what was really saved. Two pairs remain, for handles 11
    // and 12, as the delete took 13 with it.
    CCalMapTable saved;
    ASSERT_EQ(saved.Load(mapping), 1);
    EXPECT_EQ(saved.Count(), 2u);
    CAL_SYNC_PAIR got;
    ASSERT_EQ(saved.LookupSeen(11, &got), 1);
    // Row 0 began without an item; applying it filled in the one just created, whose id must match
    // the saved pair.
    EXPECT_EQ(got.EntryID(), rows[0].item->EntryID);
    // The checksum stored is the one the next read gives.
    std::vector<OL_CAL_ITEM> list;
    // Reopened before listing, so a value that does not survive storage would show as a different
    // checksum. Such a pair would look changed on the PC at the next sync.
    store->Close();
    store->Open(1);
    ASSERT_TRUE(store->GetEventList(list, 0, 0x7FFFFFFF, {}));
    for (const auto& item : list) {
        if (item.EntryID == got.EntryID())
            EXPECT_EQ(ComputeItemChecksum(item), got.dwItemChecksum);
    }
    EXPECT_EQ(got.dwEventChecksum, CalendarEventChecksum(events.front()));
    EXPECT_EQ(saved.LookupSeen(13, &got), 0);
}

// Tells a skip from a failure: a skip moves on without a question and leaves file, pair and action
// alone, while a failure asks, and Cancel stops the run.
TEST_F(DatemeshApply, FailuresAskAndSeriesOutsideTheWindowAreSkipped)
{
    OL_CAL_ITEM series;
    series.Subject = u"old series";
    series.Start = at(2020, 1, 7, 9);
    series.End = at(2020, 1, 7, 10);
    series.IsRecurring = 1;
    series.RecurrenceType = OL_CAL_ITEM::kWeekly;
    series.DayOfWeekMask = 4;
    series.NoEndDate = 0;
    // The pattern ends in June 2020, so no occurrence reaches the December 2026 window.
    series.PatternEndDate = at(2020, 6, 2);
    ASSERT_TRUE(store->AddEntry(series));
    CAL_SYNC_PAIR pair;
    pair.SetEntryID(series.EntryID);
    pair.hHandle = 21;
    table.SetEntry(21, pair);
    std::list<CCalendarInfo> events{event(21, u"renamed series")};
    // Differs from the skipped series only in its id, which no stored item has, so this delete
    // fails instead of being skipped. The subject is kept, and the question quotes it.
    OL_CAL_ITEM vanished = series;
    vanished.EntryID = u"not-there";
    rows = {{true, datemesh::SYNC_TO_OUTLOOK, &series, nullptr},
        {true, datemesh::SYNC_TO_OUTLOOK, &series, &events.front()},
        {true, datemesh::SYNC_TO_OUTLOOK, &vanished, nullptr}};
    CalApplier apply = applier();
    auto result = apply.ApplyRow(0);
    EXPECT_EQ(result.step, RowStep::Next);
    EXPECT_EQ(result.nextIndex, 1);
    result = apply.ApplyRow(1);
    EXPECT_EQ(result.nextIndex, 2);
    EXPECT_TRUE(asked.empty()); // a skip is no failure
    EXPECT_EQ(files(), 1u);
    EXPECT_EQ(table.Count(), 1u);
    EXPECT_EQ(rows[1].action, datemesh::SYNC_TO_OUTLOOK);
    answer = false;
    result = apply.ApplyRow(2);
    EXPECT_EQ(result.step, RowStep::Stop);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(
        asked[0].find(u"Failed to delete the Calendar item in Outlook.\nSubject : old series"), std::u16string::npos);
}

// Phone rows take two calls: ApplyRow returns a request and leaves the row open, then OnReply
// completes it from the answer. The test plays the phone by building each reply itself.
TEST_F(DatemeshApply, RowsForThePhone)
{
    OL_CAL_ITEM item;
    item.EntryID = u"e1";
    item.Subject = u"to the phone";
    item.Start = at(2026, 12, 20, 9);
    item.End = at(2026, 12, 20, 10);
    std::list<CCalendarInfo> events{event(31, u"old"), event(32, u"to delete")};
    // Only handle 31 has a known calendar, and the modify request must carry that "7".
    calendarOf[31] = u"7";
    rows
        = {{true, datemesh::SYNC_TO_HANDSET, &item, nullptr}, {true, datemesh::SYNC_TO_HANDSET, &item, &events.front()},
            {true, datemesh::SYNC_TO_HANDSET, nullptr, &events.back()}};
    // An empty pair is enough here, since the test only checks that the delete removes it.
    table.SetEntry(32, CAL_SYNC_PAIR());
    CalApplier apply = applier();

    auto result = apply.ApplyRow(0);
    ASSERT_EQ(result.step, RowStep::Request);
    EXPECT_EQ(result.request.command, datemesh::kCalAdd);
    EXPECT_EQ(std::u16string(result.requestEvent.m_szSubject), u"to the phone");
    datemesh::CCalCmdBlk reply;
    reply.m_nCmd = datemesh::kCalAdd;
    reply.m_nResult = 1;
    reply.m_Cal = result.requestEvent;
    // The phone chooses the handle of a new event, so the pair must be stored under the 40 from
    // the reply.
    reply.m_Cal.SetHandle(40);
    result = apply.OnReply(0, reply);
    EXPECT_EQ(result.nextIndex, 1);
    EXPECT_EQ(rows[0].action, datemesh::SYNC_IDENTICAL);
    ASSERT_NE(rows[0].event, nullptr);
    EXPECT_EQ(rows[0].event->GetHandle(), 40u);
    CAL_SYNC_PAIR got;
    ASSERT_EQ(table.LookupSeen(40, &got), 1);
    EXPECT_EQ(got.EntryID(), u"e1");

    result = apply.ApplyRow(1);
    ASSERT_EQ(result.step, RowStep::Request);
    EXPECT_EQ(result.request.command, datemesh::kCalModify);
    EXPECT_EQ(result.requestEvent.GetHandle(), 31u);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(result.requestEvent.m_hCalendar)), u"7");
    reply.m_nCmd = datemesh::kCalModify;
    // A result of 0 reports failure. With OK as the answer the run goes on to row 2, but row 1
    // keeps its action and is not marked identical.
    reply.m_nResult = 0;
    answer = true;
    result = apply.OnReply(1, reply);
    EXPECT_EQ(result.step, RowStep::Next);
    EXPECT_EQ(result.nextIndex, 2);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(rows[1].action, datemesh::SYNC_TO_HANDSET);

    result = apply.ApplyRow(2);
    ASSERT_EQ(result.step, RowStep::Request);
    EXPECT_EQ(result.request.command, datemesh::kCalDelete);
    EXPECT_EQ(result.request.handle, 32u);
    reply.m_nCmd = datemesh::kCalDelete;
    reply.m_nResult = 1;
    reply.m_hHandle = 32;
    result = apply.OnReply(2, reply);
    EXPECT_EQ(result.nextIndex, 2);
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(table.LookupSeen(32, nullptr), 0);
}

// Five adds meet a phone that holds 10 entries and already has 8. Two places are free, so after OK
// the first two rows stay selected and the other three are cleared.
TEST_F(DatemeshApply, PhoneCapacity)
{
    std::vector<OL_CAL_ITEM> items(5);
    for (auto& i : items)
        rows.push_back({true, datemesh::SYNC_TO_HANDSET, &i, nullptr});
    CalApplier apply = applier();
    // With false as the first argument the result is false, although answer is still true here.
    EXPECT_FALSE(apply.CheckPhoneCapacity(false, 10, 8));
    answer = false;
    EXPECT_FALSE(apply.CheckPhoneCapacity(true, 10, 8));
    answer = true;
    asked.clear();
    // Selects all rows again, so the last call does not depend on what the earlier ones did to the
    // selection.
    for (auto& r : rows)
        r.selected = true;
    EXPECT_TRUE(apply.CheckPhoneCapacity(true, 10, 8));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(u"maximum capacity of the handset ( 10 )"), std::u16string::npos);
    EXPECT_EQ(
        (std::vector<bool>{rows[0].selected, rows[1].selected, rows[2].selected, rows[3].selected, rows[4].selected}),
        (std::vector<bool>{true, true, false, false, false}));
}

} // namespace
