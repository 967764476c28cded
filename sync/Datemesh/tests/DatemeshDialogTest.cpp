// The dialogs against the fake relay and a scripted phone: the download's
// request sequences and its edge cases, a quick sync from start to end and
// again with nothing to do, a stop from the caller, and grabs of the report.
#include "compat/commonry/CapabilityTables.h"
#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/pim/calendar/CPimMaster.h"
#include "compat/pim/calendar/IcsEvent.h"
#include "compat/trellis/CFlatHeaderCtrl.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/win/Messages.h"
#include "compat/win/Modules.h"
#include "compat/win/TextCodec.h"
#include "datemesh_ids.h"
#include "sdk/tests/support/OwnProcess.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "sdk/tests/support/phone/PhoneRelay.h"
#include "sync/Datemesh/CalReport.h"
#include "sync/Datemesh/CalSync.h"
#include "sync/Datemesh/tests/DatemeshTestHelp.h"
#include "sync/Datemesh/tests/support/DownloadHolder.h"
#include "sync/Datemesh/view/COLCalDownloadDlg.h"
#include "sync/Datemesh/view/COLCalSyncDlg.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;
using compat::pim::CalZone;
using datemesh_test::at;
using verdigo::test::FakeMessageBox;
using verdigo::test::ScriptedPhone;

namespace {

// One log entry for a calendar command. The tests compare the numbers in their order of arrival,
// so the number is all an entry needs.
struct CalRequestSeen
{
    int command = 0;
};

// Starts relaying as soon as it is built and stops in its own destructor, before this class's part
// of the object is gone, because Logged is virtual and must not be called after that. Several
// tests call Stop earlier to read a finished log, so Stop has to bear a second call.
class CalendarRelay : public verdigo::test::LoggingPhoneRelay<CalRequestSeen>
{
public:
    explicit CalendarRelay(ScriptedPhone& phone)
        : LoggingPhoneRelay(phone)
    {
        Start();
    }
    ~CalendarRelay() override { Stop(); }

private:
    void Logged(const void* raw) override
    {
        // The kind is checked before the cast, since the block layout holds for calendar records
        // alone. Records of other kinds stay out of the log, so the expected sequences list
        // calendar commands and nothing else.
        if (verdigo::test::RecordKind(raw) == relay::kKindCal)
            m_log.push_back({static_cast<const relay::CCalCmdBlk*>(raw)->m_nCmd});
    }
};

// Builds a one-hour event in December 2026. The end is simply hour + 1, so hour has to stay at 22
// or below for the end to fall on the same day.
CCalendarInfo phoneEvent(const char16_t* subject, const char16_t* calendar, int day, int hour = 9)
{
    CCalendarInfo e;
    e.m_dwState = 3;
    e.m_Start = ME_CAL_DATE(2026, 12, day, hour, 0, 0);
    e.m_End = ME_CAL_DATE(2026, 12, day, hour + 1, 0, 0);
    // The terminator is not copied: the text ends where the array is already zero, so the subject
    // must be shorter than the array.
    std::copy_n(subject, std::char_traits<char16_t>::length(subject), e.m_szSubject);
    e.m_hCalendar = calendar;
    return e;
}

// Adds one account and one calendar tied to it by the account handle; events then name the
// calendar by its own handle. Each call appends an account, so a second call with the same account
// handle would list that account twice.
void addCalendar(ScriptedPhone& phone, const char16_t* handle, const char16_t* account, const char16_t* type)
{
    Pim::CAccount a;
    a.SetHandle(account);
    a.SetType(type);
    a.SetName(u"me");
    phone.calendar.accounts.push_back(a);
    Calendar::CCalendar c;
    c.SetHandle(handle);
    c.SetAccountHandle(CxString(account));
    phone.calendar.calendars.push_back(c);
}

class DatemeshDialogs : public ::testing::Test
{
protected:
    // Prepares what a dialog reads from its surroundings: the published capability and the model
    // name. VERDIGO_ROOT must be set, because a path cannot be built from a null pointer. The
    // calendar folder is named here but not created.
    void SetUp() override
    {
        root = fs::path(std::getenv("VERDIGO_ROOT"));
        folder = root / "calendar";
        ME_CAPABILITY cap{};
        // The same device id and model name as in run(), so the published capability and the run
        // describe one phone.
        std::copy_n(u"35000011", 8, cap.szDeviceId);
        commonry::CapabilityTables tables;
        CAL_CAP_INFO calendar{};
        calendar.nKind = 3;
        calendar.nMaxEntries = 500;
        calendar.dwFieldMask = 0x25E;
        tables.calendars = {calendar};
        commonry::publishCapability(cap, tables);
        g_szTL_Model.set(u"AndroidME");
    }

    // Describes a run for the fixture's phone; quick is 1 for a sync that goes through without the
    // review step and 0 for one that waits there. The paths depend on fixed values, so a second
    // call names the same mapping file. That is how a later run meets the earlier one's mapping
    // and how a test can load it.
    datemesh::CalSyncRun run(int quick)
    {
        datemesh::CalSyncRun r;
        r.model = u"AndroidME";
        r.phoneId = u"35000011";
        r.settings.quickSync = quick;
        r.settings.beginInterval = 1;
        r.settings.endInterval = 1;
        r.syncFolder = root / "Sync";
        r.calendarFolder = folder;
        r.mappingPath = datemesh::MappingFilePath(r.syncFolder, r.model, r.phoneId, u"");
        // Creates the sync folder but not the calendar folder, which is why some tests check that
        // the latter exists before counting files.
        fs::create_directories(r.syncFolder);
        return r;
    }

    // Puts an item on the PC side as an .ics file, from 14:00 to 15:00 Berlin time. The id serves
    // as document id and as file name, so writing the same id again replaces the file.
    void writeItem(const std::string& id, const char16_t* subject, int day)
    {
        fs::create_directories(folder);
        auto document = compat::pim::IcsDocument::create(id);
        OL_CAL_ITEM item;
        item.Subject = subject;
        item.Start = at(2026, 12, day, 14);
        item.End = at(2026, 12, day, 15);
        document->write(item, CalZone("Europe/Berlin"), 0.0);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // on disk before a dialog looks for it.
        std::ofstream(folder / (id + ".ics")) << document->text();
    }

    // Counts the entries of the calendar folder. The iterator throws if the folder does not exist,
    // so a caller that cannot be sure of it has to ask fs::exists first.
    std::size_t files() const { return std::distance(fs::directory_iterator(folder), fs::directory_iterator()); }

    // A fixed current time handed to the dialogs, so the results do not depend on the day the
    // tests are run.
    const compat::pim::CivilTime today{2026, 12, 16, 12, 0, 0};
    fs::path root;
    fs::path folder;
    ScriptedPhone phone;
};

// Runs the download dialog alone, once per table row, and checks its result, the exact commands
// sent and the events kept.
TEST_F(DatemeshDialogs, DownloadSequences)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing;
        // each gets the phone as its argument.
        void (*setUp)(ScriptedPhone&);
        int result;
        std::vector<int> commands;
        std::size_t events;
        // Answers handed to the fake message box for this case; empty where no box is expected.
        std::deque<int> boxes;
    };
    // After 8 and 9, each calendar costs 1, 3, one 4 for every event it holds, and 2. An empty
    // calendar therefore gives 1, 3, 2, while the second case gives 1, 3, 4, 2 for one event and
    // 1, 3, 4, 4, 4, 2 for three. Without a calendar the run ends well after 9; without an account
    // it stops after 8 with a message and IDCANCEL.
    const Case cases[] = {
        {"one account with an empty calendar", [](ScriptedPhone& p) { addCalendar(p, u"1", u"A1", u"com.google"); },
            IDOK, {8, 9, 1, 3, 2}, 0, {}},
        {"two calendars and an invalid date",
            [](ScriptedPhone& p) {
                addCalendar(p, u"1", u"A1", u"com.google");
                addCalendar(p, u"2", u"A2", u"com.android.exchange");
                p.calendar.Add(phoneEvent(u"one", u"1", 17));
                p.calendar.Add(phoneEvent(u"two", u"2", 18));
                CCalendarInfo bad = phoneEvent(u"bad", u"2", 19);
                // Year 0 makes the start invalid while the state stays 3, so this event is read
                // but dropped: four events are sent and three are kept.
                bad.m_Start = ME_CAL_DATE(0, 12, 19, 9, 0, 0);
                p.calendar.Add(bad);
                // Entry types 5 and 6 are taken without a valid start.
                CCalendarInfo undated = phoneEvent(u"undated", u"2", 20);
                undated.m_Start = ME_CAL_DATE(0, 0, 0, 0, 0, 0);
                // Add hands back the stored event, so the state is changed on the phone's copy and
                // not on the local one.
                p.calendar.Add(undated).m_dwState = 5;
            },
            IDOK, {8, 9, 1, 3, 4, 2, 1, 3, 4, 4, 4, 2}, 3, {}},
        {"a phone that says it holds 2^32 - 1 events",
            [](ScriptedPhone& p) {
                addCalendar(p, u"1", u"A1", u"com.google");
                p.calendar.Add(phoneEvent(u"one", u"1", 17));
                // The claimed number must not steer the reading: the expected commands are the
                // same as for a phone that reports its single event correctly.
                p.calendar.reportedUsed = 0xFFFFFFFF;
            },
            IDOK, {8, 9, 1, 3, 4, 2}, 1, {}},
        {"accounts without a calendar",
            [](ScriptedPhone& p) {
                Pim::CAccount a;
                a.SetHandle(u"A1");
                p.calendar.accounts.push_back(a);
            },
            IDOK, {8, 9}, 0, {}},
        {"no account", [](ScriptedPhone&) {}, IDCANCEL, {8}, 0, {IDOK}},
    };
    for (const auto& c : cases) {
        // A fresh phone per case, declared before the relay so that the relay is destroyed, and
        // thereby stopped, first.
        ScriptedPhone scripted;
        c.setUp(scripted);
        CalendarRelay relay(scripted);
        FakeMessageBox boxes(c.boxes);
        compat::pim::CPimMaster store(
            std::make_unique<compat::pim::CPimProvider>(folder, CalZone("UTC")), at(2026, 12, 16));
        datemesh_test::DownloadHolder got;
        datemesh::COLCalDownloadDlg dialog(got.targets(&store), nullptr);
        EXPECT_EQ(verdigo::test::runModal(dialog), c.result) << c.name;
        // Stopped before the log is compared, so that no request can be added while it is read.
        relay.Stop();
        EXPECT_EQ(relay.Commands(), c.commands) << c.name;
        EXPECT_EQ(got.events.size(), c.events) << c.name;
        for (const auto& e : got.events) {
            const std::u16string subject(e.m_szSubject);
            // Checks that events stay with the calendar they were read from: "one" belongs to
            // calendar 1, and both "two" and "undated" to calendar 2.
            EXPECT_EQ(got.calendarOf[e.GetHandle()], subject == u"one" ? u"1" : u"2") << c.name;
        }
        if (c.result == IDCANCEL)
            EXPECT_FALSE(boxes.shown.empty()) << c.name;
    }
}

// Three runs over the same data: the first merges both sides, the second must find nothing to do,
// and the third is held at the review to see how changes and deletions are proposed. Each run
// relies on the mapping left by the first.
TEST_F(DatemeshDialogs, QuickSyncFromStartToEndAndAgain)
{
    addCalendar(phone, u"1", u"A1", u"com.google");
    phone.calendar.Add(phoneEvent(u"dentist", u"1", 17));
    phone.calendar.Add(phoneEvent(u"lunch", u"1", 18, 12));
    writeItem("pc-one", u"review", 21);
    writeItem("pc-two", u"party", 22);
    CalendarRelay relay(phone);
    // No answers are queued, as a quick sync without trouble is expected to ask nothing.
    FakeMessageBox boxes;
    {
        datemesh::COLCalSyncDlg dialog(run(1), today, CalZone("Europe/Berlin"), false);
        EXPECT_EQ(verdigo::test::runModal(dialog), IDOK);
        EXPECT_FALSE(dialog.Cancelled());
    }
    EXPECT_TRUE(boxes.shown.empty());
    // Two items from the PC and two events from the phone make four on each side, and four pairs
    // in the mapping.
    EXPECT_EQ(files(), 4u);
    const std::size_t phoneEvents = relay.WithPhone([](ScriptedPhone& p) { return p.calendar.events.size(); });
    EXPECT_EQ(phoneEvents, 4u);
    CCalMapTable table;
    ASSERT_EQ(table.Load(run(1).mappingPath), 1);
    EXPECT_EQ(table.Count(), 4u);

    // Again: everything identical, nothing written on either side.
    relay.ClearLog();
    // Kept to show that the second run does not even rewrite the file with equal content.
    const auto before = fs::last_write_time(folder / "pc-one.ics");
    {
        datemesh::COLCalSyncDlg dialog(run(1), today, CalZone("Europe/Berlin"), false);
        EXPECT_EQ(verdigo::test::runModal(dialog), IDOK);
        for (const auto& row : dialog.Rows())
            EXPECT_EQ(row.action, datemesh::SYNC_IDENTICAL)
                << (row.item ? compat::utf16ToUtf8(row.item->Subject) : std::string("-")) << " / "
                << (row.event ? compat::utf16ToUtf8(std::u16string(row.event->m_szSubject)) : std::string("-"));
        EXPECT_EQ(dialog.Rows().size(), 4u);
    }
    // A write to the phone would show up as one of these commands; reading may use the others
    // freely.
    for (const int command : relay.Commands())
        EXPECT_TRUE(command != 5 && command != 6 && command != 7) << command;
    EXPECT_EQ(fs::last_write_time(folder / "pc-one.ics"), before);

    // A change on each side and a deletion on each side.
    relay.WithPhone([](ScriptedPhone& p) {
        // Changes the case of one letter, which must be enough to count as a change, and drops
        // "dentist" from the phone.
        for (auto& e : p.calendar.events) {
            if (std::u16string(e.m_szSubject) == u"lunch")
                e.m_szSubject[0] = u'L';
        }
        p.calendar.events.erase(std::remove_if(p.calendar.events.begin(), p.calendar.events.end(),
                                    [](const CCalendarInfo& e) { return std::u16string(e.m_szSubject) == u"dentist"; }),
            p.calendar.events.end());
    });
    fs::remove(folder / "pc-two.ics");
    {
        // Not quick, so the dialog waits at step 1 with its proposals. Ending it with IDCANCEL
        // leaves them unapplied, and the rows can still be read after the modal loop.
        datemesh::COLCalSyncDlg dialog(run(0), today, CalZone("Europe/Berlin"), false);
        verdigo::test::runModal(dialog, [&](CDialog& d) {
            auto& sync = static_cast<datemesh::COLCalSyncDlg&>(d);
            ASSERT_TRUE(verdigo::test::pumpUntil([&] { return sync.Step() == 1; }));
            verdigo::test::grab(sync.widget(), "changes");
            sync.EndDialog(IDCANCEL);
        });
        std::map<std::u16string, int> actions;
        for (const auto& row : dialog.Rows()) {
            const std::u16string subject
                = row.event != nullptr ? std::u16string(row.event->m_szSubject) : row.item->Subject;
            // Packs the action and the preselection into one number: positive when the row is
            // ticked, negative when not. The phone's subject is preferred, so the renamed event is
            // found as "Lunch", while "dentist", gone from the phone, takes its name from the PC
            // item.
            actions[subject] = row.action * (row.selected ? 1 : -1);
        }
        EXPECT_EQ(actions[u"Lunch"], datemesh::SYNC_TO_OUTLOOK);
        EXPECT_EQ(actions[u"dentist"], -datemesh::SYNC_TO_OUTLOOK); // delete on the PC: offered, not preselected
        EXPECT_EQ(actions[u"party"], datemesh::SYNC_TO_HANDSET); // deleted on the PC: delete on the phone
        EXPECT_EQ(actions[u"review"], datemesh::SYNC_IDENTICAL);
    }
}

// The reminders of the message-text library show before the download and
// before the update, also in a quick sync; the library stays loaded once
// loaded, so the case runs in a process of its own.
TEST_F(DatemeshDialogs, TheRemindersShowBeforeTheDownloadAndTheUpdate)
{
    // When this returns true the case has had its run in the other process, and this one leaves
    // without loading the library.
    if (verdigo::test::ranInOwnProcess())
        return;
    ASSERT_NE(LoadLibraryW(u"Notewell"), nullptr);
    // The expected texts come from the loaded library itself, so the test does not repeat the
    // wording. They must not be empty, or the comparisons further down would prove nothing.
    const std::u16string beforeDownload = GetRemindMessage(ACTION_CALENDAR, ACTION_BEFORE_DOWNLOAD, 0);
    const std::u16string beforeUpdate = GetRemindMessage(ACTION_CALENDAR, ACTION_BEFORE_UPDATE, 0);
    ASSERT_FALSE(beforeDownload.empty());
    ASSERT_FALSE(beforeUpdate.empty());
    addCalendar(phone, u"1", u"A1", u"com.google");
    phone.calendar.Add(phoneEvent(u"dentist", u"1", 17));
    CalendarRelay relay(phone);
    // One OK for each reminder, in the order they appear.
    FakeMessageBox boxes({IDOK, IDOK});
    datemesh::COLCalSyncDlg dialog(run(1), today, CalZone("Europe/Berlin"), false);
    EXPECT_EQ(verdigo::test::runModal(dialog), IDOK);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, beforeDownload);
    EXPECT_EQ(boxes.shown[1].text, beforeUpdate);
    EXPECT_EQ(files(), 1u);
}

// Fills the review with a thousand rows to check sorting, a click on a cell and the look of a long
// list.
TEST_F(DatemeshDialogs, ReportWithManyRowsAndAConflict)
{
    addCalendar(phone, u"1", u"A1", u"com.google");
    for (int i = 0; i < 1000; ++i) {
        const std::u16string subject = u"event " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
        // Letter, day and hour repeat with periods 26, 28 and 10, so the same combination returns
        // only after 1820 events and all thousand differ. For i = 27 this gives "event B" on day
        // 28 at 15:00.
        phone.calendar.Add(phoneEvent(subject.c_str(), u"1", 1 + i % 28, 8 + i % 10));
    }
    CalendarRelay relay(phone);
    datemesh::COLCalSyncDlg dialog(run(0), today, CalZone("UTC"), false);
    verdigo::test::runModal(dialog, [&](CDialog& d) {
        auto& sync = static_cast<datemesh::COLCalSyncDlg&>(d);
        // A longer limit than elsewhere, as a thousand events have to come through the relay
        // first.
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return sync.Step() == 1; }, std::chrono::seconds(60)));
        ASSERT_EQ(sync.Rows().size(), 1000u);
        // Changes the dialog's own row to get a conflict into the picture; the report shows it
        // after RefreshReport.
        sync.Rows()[1].action = datemesh::SYNC_CONFLICT;
        sync.RefreshReport();
        sync.widget()->resize(900, 400);
        verdigo::test::pumpUntilIdle();
        verdigo::test::grab(sync.widget(), "thousand");
        // Sorting by the check column orders by the start text.
        sync.Report()->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
        // Sorting reorders Rows() itself, so neighbours can be compared directly. Day and hour
        // together repeat every 140 events, so equal starts are common and the test asks for "not
        // greater" instead of "less".
        for (std::size_t i = 1; i < sync.Rows().size(); ++i)
            EXPECT_LE(datemesh::StartText(sync.Rows()[i - 1].event->m_Start),
                datemesh::StartText(sync.Rows()[i].event->m_Start));
        // A click on the direction column turns a selected row.
        std::size_t selected = 0;
        // The size is tested before the row is touched, so the search ends cleanly if no row is
        // selected; the assertion after it then reports that.
        while (selected < sync.Rows().size() && !sync.Rows()[selected].selected)
            ++selected;
        ASSERT_LT(selected, sync.Rows().size());
        sync.ClickCell(static_cast<int>(selected), 4);
        EXPECT_EQ(sync.Rows()[selected].action, datemesh::SYNC_TO_HANDSET);
        // Posted, not called: the command is handled once this callback has returned to the
        // dialog's loop.
        sync.PostMessage(WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_TRUE(dialog.Cancelled());
}

} // namespace

namespace {

// The caller's window: keeps the progress stages it is sent.
class ProgressSink : public CWndT<QWidget>
{
public:
    // In order of arrival, repeats included.
    std::vector<std::pair<int, int>> stages; // stage, percent
    // Null until the ready message arrives; a test that wants to stop the dialog posts to this
    // handle.
    HWND dialog = nullptr; // from stage 7

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == datemesh::WM_SYNC_PROGRESS) {
            // The low byte of wParam is the stage and the next byte the percentage: 0x3202 would
            // be stage 2 at 50 percent.
            stages.emplace_back(static_cast<int>(wParam & 0xFF), static_cast<int>((wParam >> 8) & 0xFF));
            if ((wParam & 0xFF) == datemesh::kStageReady)
                dialog = reinterpret_cast<HWND>(lParam);
            return 0;
        }
        return CWndT<QWidget>::WindowProc(message, wParam, lParam);
    }
};

// Picks the percentages of the update stage and leaves out the other stages, keeping order and
// repeats so that the whole course can be compared.
std::vector<int> updatePercents(const ProgressSink& sink)
{
    std::vector<int> out;
    for (const auto& [stage, percent] : sink.stages) {
        if (stage == datemesh::kStageUpdate)
            out.push_back(percent);
    }
    return out;
}

} // namespace

// Moves and resizes columns in one run and looks for them in the next. The first dialog is
// cancelled, so the layout has to be kept without a finished sync.
TEST_F(DatemeshDialogs, ReportColumnLayoutKeptBetweenRuns)
{
    addCalendar(phone, u"1", u"A1", u"com.google");
    phone.calendar.Add(phoneEvent(u"dentist", u"1", 17));
    CalendarRelay relay(phone);
    FakeMessageBox boxes;
    {
        datemesh::COLCalSyncDlg dialog(run(0), today, CalZone("UTC"), false);
        verdigo::test::runModal(dialog, [&](CDialog& d) {
            auto& sync = static_cast<datemesh::COLCalSyncDlg&>(d);
            ASSERT_TRUE(verdigo::test::pumpUntil([&] { return sync.Step() == 1; }));
            QHeaderView* header = sync.Report()->horizontalHeader();
            EXPECT_EQ(sync.ReportHeader().GetHeaderProperty(CFlatHeaderCtrl::kSortPicture), 12207);
            EXPECT_TRUE(sync.ReportHeader().DrawsSortPicture());
            EXPECT_EQ(sync.ReportHeader().GetHeaderProperty(CFlatHeaderCtrl::kFlat), 1);
            // moveSection counts by position on screen, so the column number is translated first;
            // resizeSection takes the column number itself.
            header->moveSection(header->visualIndex(datemesh::kColRemark), 1);
            header->resizeSection(datemesh::kColPcSubject, 222);
            sync.EndDialog(IDCANCEL);
        });
    }
    // The next run shows the columns as the user left them; a replace-only
    // run has one column more and keeps its own default.
    for (const bool replaceOnly : {false, true}) {
        datemesh::COLCalSyncDlg dialog(run(0), today, CalZone("UTC"), replaceOnly);
        verdigo::test::runModal(dialog, [&](CDialog& d) {
            auto& sync = static_cast<datemesh::COLCalSyncDlg&>(d);
            ASSERT_TRUE(verdigo::test::pumpUntil([&] { return sync.Step() == 1; }));
            QHeaderView* header = sync.Report()->horizontalHeader();
            // Position 1 holds the moved remark column in the normal report and still the PC
            // subject in the replace-only one, whose width likewise stays at 130 instead of 222.
            EXPECT_EQ(header->logicalIndex(1), replaceOnly ? int(datemesh::kColPcSubject) : int(datemesh::kColRemark))
                << replaceOnly;
            EXPECT_EQ(header->sectionSize(datemesh::kColPcSubject), replaceOnly ? 130 : 222) << replaceOnly;
            sync.EndDialog(IDCANCEL);
        });
    }
}

// Quick syncs with differing numbers of rows, a full phone and a refused write, checked by the
// progress sent to the caller and by what each side holds afterwards.
TEST_F(DatemeshDialogs, UpdateProgressAndItsFailures)
{
    struct Case
    {
        const char* name;
        int phoneEvents; // new events on the phone, each written to the PC
        int pcItems; // new items on the PC, each written to the phone
        // Room for new events; the phone's own events are added on top, so capacity 1 always means
        // one free place.
        std::uint32_t capacity;
        std::optional<int> refuse; // a command the phone refuses
        std::deque<int> boxes;
        int result;
        std::vector<int> percents;
        std::size_t filesAfter;
        std::size_t eventsAfter;
    };
    // After n of N rows the percentage is (n + 1) / (N + 1), and a last 100 closes the update:
    // three rows give 0, 50, 75, 100, 100. With one free place and OK, one row is left: 0, 100,
    // 100. A stop at the refused write still ends with IDOK: the phone's event has reached the PC
    // by then, hence 50, followed by the closing 100.
    const Case cases[] = {
        {"no row selected", 0, 0, 500, {}, {}, IDOK, {0, 100}, 0, 0},
        {"three rows for the phone", 0, 3, 500, {}, {}, IDOK, {0, 50, 75, 100, 100}, 3, 3},
        {"a full phone, answered OK", 0, 3, 1, {}, {IDOK}, IDOK, {0, 100, 100}, 3, 1},
        {"a full phone, answered Cancel", 0, 3, 1, {}, {IDCANCEL}, IDCANCEL, {0}, 3, 0},
        {"a refused write, skipped", 1, 2, 500, 5, {IDOK}, IDOK, {0, 50, 75, 100, 100}, 3, 2},
        {"a refused write, stopped", 1, 2, 500, 5, {IDCANCEL}, IDOK, {0, 50, 100}, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Files and mapping of the previous case must go before new items are written, or the rows
        // would be matched against old pairs. run() and writeItem() create the folders again when
        // needed.
        fs::remove_all(folder);
        fs::remove_all(root / "Sync");
        ScriptedPhone scripted;
        addCalendar(scripted, u"1", u"A1", u"com.google");
        scripted.calendar.capacity = c.capacity + static_cast<std::uint32_t>(c.phoneEvents);
        for (int i = 0; i < c.phoneEvents; ++i)
            scripted.calendar.Add(phoneEvent(u"from the phone", u"1", 17 + i));
        for (int i = 0; i < c.pcItems; ++i)
            writeItem("pc-" + std::to_string(i), u"from the PC", 20 + i);
        // The refusal happens once: in the skipped case one of the two PC items still arrives,
        // giving two events with the one already there.
        if (c.refuse)
            scripted.calendar.FailOn(*c.refuse, 1, 35);
        CalendarRelay relay(scripted);
        FakeMessageBox boxes(c.boxes);
        // Declared before the dialog, so the window it reports to outlives it.
        ProgressSink sink;
        datemesh::CalSyncRun r = run(1);
        r.notifyWindow = sink.GetSafeHwnd();
        ME_CAPABILITY cap{};
        commonry::CapabilityTables tables;
        CAL_CAP_INFO calendar{};
        calendar.nKind = 3;
        // Published again in place of the fixture's value, so that the limit the dialog knows
        // agrees with the capacity of this case's phone.
        calendar.nMaxEntries = c.capacity + static_cast<std::uint32_t>(c.phoneEvents);
        tables.calendars = {calendar};
        commonry::publishCapability(cap, tables);
        datemesh::COLCalSyncDlg dialog(r, today, CalZone("UTC"), false);
        EXPECT_EQ(verdigo::test::runModal(dialog), c.result);
        // Delivers progress messages still queued when the dialog closed; the last stage could be
        // missing otherwise.
        ASSERT_TRUE(verdigo::test::pumpUntilIdle());
        relay.Stop();
        EXPECT_EQ(updatePercents(sink), c.percents);
        EXPECT_EQ(sink.stages.front().first, datemesh::kStageReady);
        EXPECT_EQ(sink.stages.back().first, c.result == IDOK ? datemesh::kStageDone : datemesh::kStageCancelled);
        // With no row to write the calendar folder may never have been created, and files() would
        // throw.
        EXPECT_EQ(fs::exists(folder) ? files() : 0u, c.filesAfter);
        EXPECT_EQ(relay.WithPhone([](ScriptedPhone& p) { return p.calendar.events.size(); }), c.eventsAfter);
    }
}

TEST_F(DatemeshDialogs, NoQueueAndAStopFromTheCaller)
{
    // No relay: the first request cannot be queued; the run ends cancelled.
    {
        ProgressSink sink;
        datemesh::CalSyncRun r = run(1);
        r.notifyWindow = sink.GetSafeHwnd();
        datemesh::COLCalSyncDlg dialog(r, today, CalZone("UTC"), false);
        EXPECT_EQ(verdigo::test::runModal(dialog), IDCANCEL);
        ASSERT_TRUE(verdigo::test::pumpUntilIdle());
        ASSERT_FALSE(sink.stages.empty());
        EXPECT_EQ(sink.stages.back().first, datemesh::kStageCancelled);
    }
    // A quick sync nobody sees, stopped by its caller while the phone is
    // being read; the download dialog shows meanwhile.
    addCalendar(phone, u"1", u"A1", u"com.google");
    phone.calendar.Add(phoneEvent(u"dentist", u"1", 17));
    CalendarRelay relay(phone);
    // Holds the relay at the first read, which gives the caller a definite moment for its stop.
    relay.HoldAt(datemesh::kCalReadFirst, 1);
    ProgressSink sink;
    datemesh::CalSyncRun r = run(1);
    r.notifyWindow = sink.GetSafeHwnd();
    datemesh::COLCalSyncDlg dialog(r, today, CalZone("UTC"), false);
    // Polled from the loops the dialogs run: waiting here would block them.
    bool stopped = false;
    QTimer poll;
    poll.setInterval(10);
    // Takes two ticks on purpose. The first posts the stop while the read is held; the second, 10
    // ms later, lets the read go, so the dialog's loop has had time to take the stop before the
    // answer comes.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!relay.Holding())
            return;
        if (!stopped) {
            ::PostMessage(sink.dialog, datemesh::WM_SYNC_PROGRESS, datemesh::kStageCancelled, 0);
            stopped = true;
            return;
        }
        relay.Release();
        poll.stop();
    });
    poll.start();
    EXPECT_EQ(verdigo::test::runModal(dialog), IDCANCEL);
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    relay.Stop();
    EXPECT_EQ(sink.stages.back().first, datemesh::kStageCancelled);
    // Even a stopped download closes what it began: the last command is the end command, not the
    // interrupted read.
    EXPECT_EQ(relay.Commands().back(), datemesh::kCalEnd);
    EXPECT_FALSE(fs::exists(folder) && files() > 0);
}

// Walks one full sync through four phases from a timer, holding the relay whenever a short-lived
// window has to be on screen long enough for a picture.
TEST_F(DatemeshDialogs, DownloadAndUpdatingDialogsAsSeen)
{
    addCalendar(phone, u"1", u"A1", u"com.google");
    phone.calendar.Add(phoneEvent(u"dentist", u"1", 17));
    CalendarRelay relay(phone);
    relay.HoldAt(datemesh::kCalReadFirst, 1);
    FakeMessageBox boxes({IDOK});
    datemesh::COLCalSyncDlg dialog(run(0), today, CalZone("UTC"), false);
    std::vector<std::string> seen;
    // 0: wait for the held read; 1: wait until it has been let go; 2: wait for the review; 3: wait
    // for the held begin of the update.
    int phase = 0;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (phase == 0 && relay.Holding()) {
            QWidget* download = QApplication::activeModalWidget();
            // If the window is not up, the relay is released all the same: the missing title then
            // fails the comparison at the end instead of leaving the test hanging.
            if (download != nullptr && download->isVisible()) {
                verdigo::test::grab(download, "download");
                seen.push_back(download->windowTitle().toStdString());
            }
            relay.Release();
            phase = 1;
        } else if (phase == 1 && !relay.Holding()) {
            // The update's begin comes after the review: held next (once the
            // relay has let the read go, or it would wait on the new hold).
            relay.HoldAt(datemesh::kCalBegin, 1);
            phase = 2;
        } else if (phase == 2 && dialog.Step() == 1) {
            verdigo::test::grab(dialog.widget(), "review");
            // Posted so that this callback returns before the update starts; the timer goes on
            // ticking and can catch the held begin in phase 3.
            dialog.PostMessage(WM_COMMAND, datemesh::ids::kNext, 0);
            phase = 3;
        } else if (phase == 3 && relay.Holding()) {
            // The updating window is looked up by its title among all top-level windows, so it
            // need not be the active modal one.
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->isVisible() && top->windowTitle() == QStringLiteral("Updating Calendar...")) {
                    verdigo::test::grab(top, "updating");
                    seen.push_back(top->windowTitle().toStdString());
                }
            }
            relay.Release();
            poll.stop();
        }
    });
    poll.start();
    EXPECT_EQ(verdigo::test::runModal(dialog), IDOK);
    relay.Stop();
    // Both windows were seen, once each and in this order.
    EXPECT_EQ(seen, (std::vector<std::string>{"Downloading items...", "Updating Calendar..."}));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(files(), 1u);
}
