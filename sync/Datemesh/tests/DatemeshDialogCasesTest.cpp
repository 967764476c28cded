// The dialogs' cases one by one against the shared scripted phone behind the
// fake relay and a PC calendar folder under the test's root: the download
// (calendars, dates, stops, failures), the update (the progress words, no
// row selected, a full phone, a refused write, a full queue, a cancel while
// the phone writes, a mapping file that cannot be read or written), the caller's
// stop and the report's order, with grabs of the three dialogs.
#include "compat/commonry/CapabilityTables.h"
#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/pim/calendar/CPimMaster.h"
#include "compat/pim/calendar/CPimProvider.h"
#include "compat/testing/FileSizeLimit.h"
#include "compat/ui/CImageList.h"
#include "compat/ui/CWnd.h"
#include "compat/win/Messages.h"
#include "compat/win/TextCodec.h"
#include "datemesh_ids.h"
#include "sdk/CxMsgQueue.h"
#include "sdk/tests/support/OwnProcess.h"
#include "sdk/tests/support/ProgressRecord.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "sdk/tests/support/phone/PhoneRelay.h"
#include "sync/Datemesh/CalReport.h"
#include "sync/Datemesh/CalSync.h"
#include "sync/Datemesh/tests/support/DownloadHolder.h"
#include "sync/Datemesh/view/COLCalDownloadDlg.h"
#include "sync/Datemesh/view/COLCalSyncDlg.h"
#include "sync/Datemesh/view/COLCalUpdateDlg.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QProgressBar>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace {

using namespace datemesh;
using verdigo::test::FakeMessageBox;
using verdigo::test::PhoneCalendar;
using verdigo::test::PhoneRelay;
using verdigo::test::ScriptedPhone;

// The caller's window: keeps every progress word it gets.
class ProgressWindow : public CWndT<QWidget>
{
public:
    // The word is stored first and the ready word's window is noted next, so an onWord hook can
    // already read words and syncWindow. The hook runs inside the handling of the message, which
    // lets a case swap the queue or send a stop at an exact point of the run. The message then
    // goes on to the base class like any other.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SYNC_PROGRESS) {
            words.push_back(unsigned(wParam));
            if ((wParam & 0xFF) == kStageReady)
                syncWindow = HWND(lParam);
            if (onWord)
                onWord(unsigned(wParam));
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // Gives the order of the stages with neighbouring repeats folded: download words with shares
    // 12, 25 and 100 become one entry. A stage that comes back after another one is listed again,
    // so a run that jumped back would show.
    std::vector<unsigned> stages() const
    {
        std::vector<unsigned> out;
        for (const unsigned word : words)
            if (out.empty() || out.back() != (word & 0xFF))
                out.push_back(word & 0xFF);
        return out;
    }
    // The low byte of a word is its stage and the bits above it are the share, so (50 << 8) |
    // stage gives 50 and a bare stage word gives 0. Order and repeats are kept, which is how a
    // last row's 100 and the end's 100 both appear in the expected lists.
    std::vector<unsigned> percents(unsigned stage) const
    {
        std::vector<unsigned> out;
        for (const unsigned word : words)
            if ((word & 0xFF) == stage)
                out.push_back(word >> 8);
        return out;
    }
    std::vector<unsigned> words;
    // Null until the ready word brings the synchronisation dialog's window; a hook that sends to
    // it has to test it first.
    HWND syncWindow = nullptr;
    // Optional; an empty function is skipped.
    std::function<void(unsigned)> onWord;
};

double oleAt(int y, int mo, int d, int h = 0, int mi = 0)
{
    return compat::pim::oleFromCivil(compat::pim::CivilTime{y, mo, d, h, mi, 0});
}

// Builds an event of one hour in the named calendar. The subject is copied without its terminator
// and relies on the emptied buffer behind it, so it must be shorter than m_szSubject.
CCalendarInfo phoneEvent(const std::u16string& subject, ME_CAL_DATE start, const char16_t* calendar)
{
    CCalendarInfo event;
    event.Empty();
    event.m_dwState = 3;
    event.m_Start = start;
    event.m_End = start;
    // Only the hour field moves and nothing carries into the next day, so a start must lie before
    // 23:00. The latest one used here is 12:00, which ends at 13.
    event.m_End.m_nHour += 1;
    std::memcpy(event.m_szSubject, subject.c_str(), subject.size() * sizeof(char16_t));
    event.m_hCalendar = calendar;
    return event;
}

// Calendars made here share one title and differ by handle. The account handle has to be that of
// an account the phone lists, which phoneWith sets to a1.
Calendar::CCalendar calendarOf(const char16_t* handle, const char16_t* account)
{
    Calendar::CCalendar calendar(u"Calendar", nullptr, nullptr, Calendar::CCalendar::ACCESS_DEFAULT, 0);
    calendar.SetHandle(handle);
    calendar.SetAccountHandle(account);
    return calendar;
}

Pim::CAccount accountOf(const char16_t* handle)
{
    Pim::CAccount account;
    account.SetHandle(handle);
    account.SetName(u"me@example.org");
    account.SetType(u"com.google");
    return account;
}

// Lists the calendar requests the phone side saw, in order, leaving out other kinds. In the
// expected lists 8 and 9 come once per download, 1 and 2 begin and end a session, 3 reads the
// first event, 4 reads the next and 5 adds one. A calendar with two events reads as 3, 4, 4, the
// last 4 finding no more; an empty one reads as 3 alone.
std::vector<int> calendarCommands(const PhoneRelay& relay)
{
    std::vector<int> out;
    for (const auto& request : relay.Requests())
        if (request.kind == cmdblk::kKindCal)
            out.push_back(request.command);
    return out;
}

// A row may have a PC item, a phone event or both. The PC item's subject wins when both are there,
// and a row with neither gives an empty string.
std::u16string subjectOf(const CAL_SYNC_ROW& row)
{
    if (row.item)
        return row.item->Subject;
    return row.event ? std::u16string(row.event->m_szSubject) : std::u16string();
}

// Joins the two sides a dialog works between: a scripted phone reached through the relay, and a
// folder of .ics files as the PC calendar. Cases fill both sides, run a dialog modally, then check
// the requests sent, the progress words, the boxes shown and what each side holds afterwards.
class DatemeshDialogCases : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // VERDIGO_ROOT must be set before the tests start, because a path cannot be built from the
        // null pointer getenv returns for a missing variable.
        root = std::filesystem::path(std::getenv("VERDIGO_ROOT"));
        folder = root / "calendar";
        std::filesystem::create_directories(folder);
        // Far more room than any case fills, so the capacity question stays away unless a case
        // publishes a smaller number.
        publishRoom(1000);
        // This store serves the cases that run the download dialog by itself. The synchronisation
        // dialog is not handed it and gets the same folder through run().
        store = std::make_unique<compat::pim::CPimMaster>(
            std::make_unique<compat::pim::CPimProvider>(folder, compat::pim::CalZone("UTC")), oleAt(2026, 12, 16));
        // The window from 1 December 2026 to 1 February 2027 covers the dates of all events in
        // these cases, which lie between 16 and 21 December.
        store->SetDateWindow(oleAt(2026, 12, 1), true, oleAt(2027, 2, 1), true);
    }

    // Puts the real queue back even when a failed ASSERT leaves a case between its swap and its
    // own restore. Otherwise g_pQueue could stay null, or point at a queue that lived on the
    // finished case's stack.
    void TearDown() override { g_pQueue = keptQueue; }

    // The calendar capability the phone reports: its room for events.
    void publishRoom(std::uint32_t entries)
    {
        ME_CAPABILITY cap{};
        // The eight characters are copied without a terminator; the zeroed struct supplies it. The
        // id equals the phoneId in run(), so the capability and the run speak of the same phone.
        std::copy_n(u"35000011", 8, cap.szDeviceId);
        commonry::CapabilityTables tables;
        CAL_CAP_INFO calendar{};
        calendar.nKind = 3;
        calendar.nMaxEntries = entries;
        tables.calendars = {calendar};
        commonry::publishCapability(cap, tables);
    }

    // Describes one synchronisation. With quick set to 1 the dialog goes through to its end
    // without a click; with 0 it waits at the list, where Step() is 1. Paths depend only on fixed
    // values, so two calls in one case name the same mapping file and a second run meets the pairs
    // the first one saved.
    CalSyncRun run(int quick)
    {
        CalSyncRun r;
        r.model = u"AndroidME";
        r.phoneId = u"35000011";
        r.settings.quickSync = quick;
        r.notifyWindow = notify.GetSafeHwnd();
        r.syncFolder = root / "Sync";
        r.calendarFolder = folder;
        r.mappingPath = MappingFilePath(r.syncFolder, r.model, r.phoneId, u"");
        std::filesystem::create_directories(r.syncFolder);
        return r;
    }

    // Replaces the accounts and calendars and leaves the events as they are, so a case that starts
    // over has to clear the events itself.
    void phoneWith(std::vector<Calendar::CCalendar> calendars)
    {
        relay.WithPhone([&](ScriptedPhone& p) {
            p.calendar.accounts = {accountOf(u"a1")};
            p.calendar.calendars = std::move(calendars);
            return 0;
        });
    }
    void addEvent(const CCalendarInfo& event)
    {
        relay.WithPhone([&](ScriptedPhone& p) { return p.calendar.Add(event).GetHandle(); });
    }
    // A PC calendar item as another program writes it.
    void onPc(const std::string& id, const std::string& subject, const std::string& start)
    {
        // The stream is a temporary that closes at the end of this statement, so the whole file is
        // on disk before a dialog reads the folder. The id is both the file's stem and its UID; a
        // second call with the same id overwrites the item. The start carries no Z, so it is a
        // local time without a zone of its own.
        std::ofstream(folder / (id + ".ics"))
            << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
               "BEGIN:VEVENT\r\nUID:"
            << id << "\r\nDTSTAMP:20261201T000000Z\r\nDTSTART:" << start << "\r\nDURATION:PT1H\r\nSUMMARY:" << subject
            << "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    }
    // Counts by extension, so anything else in the folder does not disturb the number.
    std::size_t pcFiles() const
    {
        std::size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            n += entry.path().extension() == ".ics";
        return n;
    }
    std::size_t phoneEvents()
    {
        return relay.WithPhone([](ScriptedPhone& p) { return p.calendar.events.size(); });
    }

    using Download = datemesh_test::DownloadHolder;
    // The targets refer to the holder, into which the download puts its result. Each case
    // therefore declares the holder ahead of the dialog, so that it outlives the dialog and can be
    // checked after the run.
    DownloadTargets targetsOf(Download& out)
    {
        DownloadTargets targets = out.targets(store.get());
        targets.notifyWindow = notify.GetSafeHwnd();
        return targets;
    }

    // The same day as the store's reference date in SetUp, at noon. It is fixed so that the cases
    // do not depend on the day they run.
    const compat::pim::CivilTime today{2026, 12, 16, 12, 0, 0};
    std::filesystem::path root;
    std::filesystem::path folder;
    ProgressWindow notify;
    ScriptedPhone phoneSide;
    // Bound to phoneSide, which must stay declared above it: members are built in order of
    // declaration and destroyed in reverse.
    PhoneRelay relay{phoneSide};
    std::unique_ptr<compat::pim::CPimMaster> store;
    // Taken when the fixture is built, before a case can swap the queue, so it is the value to go
    // back to.
    CxMsgQueue* const keptQueue = g_pQueue;
};

// ---- the download

TEST_F(DatemeshDialogCases, TwoCalendarsGiveOneListInDateOrderAndTheShareStartsAgain)
{
    phoneWith({calendarOf(u"1f", u"a1"), calendarOf(u"2a", u"a1")});
    // Late is added ahead of Early, and Middle lies in the other calendar. Neither the order of
    // adding nor a plain joining of the two calendars would give the expected list.
    addEvent(phoneEvent(u"Late", ME_CAL_DATE(2026, 12, 20, 9, 0, 0), u"1f"));
    addEvent(phoneEvent(u"Early", ME_CAL_DATE(2026, 12, 18, 9, 0, 0), u"1f"));
    addEvent(phoneEvent(u"Middle", ME_CAL_DATE(2026, 12, 19, 9, 0, 0), u"2a"));
    Download out;
    COLCalDownloadDlg download(targetsOf(out), nullptr);
    ASSERT_EQ(verdigo::test::runModal(download), IDOK);
    std::vector<std::u16string> subjects;
    for (const auto& event : out.events)
        subjects.push_back(event.m_szSubject);
    EXPECT_EQ(subjects, (std::vector<std::u16string>{u"Early", u"Middle", u"Late"}));
    // The map from event handle to calendar handle must agree with the calendar the event itself
    // names, since the merged list no longer shows which session an event came from.
    for (const auto& event : out.events)
        EXPECT_EQ(out.calendarOf[event.GetHandle()], static_cast<const char16_t*>(event.m_hCalendar));
    // 8 and 9 are asked once. Then comes a session per calendar: 1, 3, 4, 4, 2 for the two events
    // of 1f and 1, 3, 4, 2 for the one event of 2a.
    EXPECT_EQ(calendarCommands(relay), (std::vector<int>{8, 9, 1, 3, 4, 4, 2, 1, 3, 4, 2}));
    // Words may still be waiting in the message queue when the dialog has returned, so the queue
    // is drained before they are checked. The shares are whole-number divisions: 50 / 4 gives 12,
    // not 12.5.
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    // The phone counts all three events in each session: 1 * 50 / 4, 2 * 50
    // / 4, then 1 * 50 / 4 again, and the end.
    EXPECT_EQ(notify.percents(kStageDownload), (std::vector<unsigned>{12, 25, 12, 100}));
}

TEST_F(DatemeshDialogCases, AStopRequestEndsTheSessionAndCancels)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    addEvent(phoneEvent(u"One", ME_CAL_DATE(2026, 12, 18, 9, 0, 0), u"1f"));
    addEvent(phoneEvent(u"Two", ME_CAL_DATE(2026, 12, 19, 9, 0, 0), u"1f"));
    // Holds the answer to the first read, so the stop below arrives while a request is certainly
    // under way.
    relay.HoldAt(PhoneRelay::Key(cmdblk::kKindCal, 3), 1);
    verdigo::test::FakeCursor cursor;
    Download out;
    COLCalDownloadDlg download(targetsOf(out), nullptr);
    const int result = verdigo::test::runModal(download, [&](CDialog& dialog) {
        // A failed ASSERT inside this callback leaves the callback only, not the test; the checks
        // after runModal still run.
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding(); }));
        verdigo::test::grab(dialog.widget(), "downloading");
        // Only the stop word itself stops: a download word with a share does not.
        ::SendMessage(dialog.GetSafeHwnd(), WM_SYNC_PROGRESS, (11u << 8) | kStageDownload, 0);
        ::SendMessage(dialog.GetSafeHwnd(), WM_SYNC_PROGRESS, kStageCancelled, 0);
        // The answer is let go only after the stop was sent, so the dialog already knows of the
        // stop when the first event arrives.
        relay.Release();
    });
    EXPECT_EQ(result, IDCANCEL);
    // The wait showed while the session's end was under way, and ended with it.
    EXPECT_EQ(cursor.waits, 1);
    EXPECT_EQ(cursor.depth, 0);
    // The held read does answer with an event, yet a cancelled download hands over nothing.
    EXPECT_TRUE(out.events.empty());
    // No 4 follows the 3: the stop prevents the next read, but the session on the phone is still
    // closed with 2.
    EXPECT_EQ(calendarCommands(relay), (std::vector<int>{8, 9, 1, 3, 2}));
}

TEST_F(DatemeshDialogCases, AStopWhileTheLastEndIsUnderWayStillReadsThePcSide)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    addEvent(phoneEvent(u"One", ME_CAL_DATE(2026, 12, 18, 9, 0, 0), u"1f"));
    onPc("standup", "Stand-up", "20261217T090000");
    // With one calendar the first end is also the last one, so at this point all events have been
    // read and only the close is pending.
    relay.HoldAt(PhoneRelay::Key(cmdblk::kKindCal, 2), 1);
    Download out;
    COLCalDownloadDlg download(targetsOf(out), nullptr);
    const int result = verdigo::test::runModal(download, [&](CDialog& dialog) {
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding(); }));
        ::SendMessage(dialog.GetSafeHwnd(), WM_SYNC_PROGRESS, kStageCancelled, 0);
        relay.Release();
    });
    // A stop this late has nothing left to interrupt on the phone, so the download counts as
    // complete and goes on to the PC items.
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(out.events.size(), 1u);
    // The size is asserted, not just expected, because the next line indexes the list.
    ASSERT_EQ(out.items.size(), 1u);
    EXPECT_EQ(out.items[0].Subject, u"Stand-up");
    EXPECT_EQ(calendarCommands(relay), (std::vector<int>{8, 9, 1, 3, 4, 2}));
}

TEST_F(DatemeshDialogCases, AQueueGoneBeforeTheFirstCalendarEndsTheDownload)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    // The two passes differ in the progress flags only: without 0x10000 the failure stays silent,
    // with it a box tells the user. Both end in cancel with the same Problem() text.
    for (const DWORD flags : {0u, 0x10000u}) {
        // 9 is the last request ahead of the first session. Holding it gives the moment to take
        // the queue away before the begin needs it. The hold is set anew in each pass.
        relay.HoldAt(PhoneRelay::Key(cmdblk::kKindCal, 9), 1);
        // The scripted answers match the boxes expected: none for the silent pass, one OK for the
        // other.
        FakeMessageBox boxes(flags == 0 ? std::deque<int>{} : std::deque<int>{IDOK});
        Download out;
        DownloadTargets targets = targetsOf(out);
        targets.progressFlags = flags;
        COLCalDownloadDlg download(targets, nullptr);
        const int result = verdigo::test::runModal(download, [&](CDialog&) {
            ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding(); }));
            g_pQueue = nullptr;
            relay.Release();
        });
        // Restored before the checks, and needed by the second pass, whose first requests must
        // reach the phone again.
        g_pQueue = keptQueue;
        EXPECT_EQ(result, IDCANCEL) << flags;
        EXPECT_EQ(download.Problem(), "no request queue to the phone") << flags;
        // Said only when the run shows its progress.
        if (flags == 0) {
            EXPECT_TRUE(boxes.shown.empty());
        } else {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, u"COLCalDownloadDlg::_BeginCalSession() - g_pQueue == NULL ?");
        }
    }
}

TEST_F(DatemeshDialogCases, AReadErrorAsksAndRetriesTheSameRead)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    addEvent(phoneEvent(u"One", ME_CAL_DATE(2026, 12, 18, 9, 0, 0), u"1f"));
    addEvent(phoneEvent(u"Two", ME_CAL_DATE(2026, 12, 19, 9, 0, 0), u"1f"));
    relay.WithPhone([](ScriptedPhone& p) {
        // The first event comes with the first read, so the first read-next is the one that
        // fetches Two; that one fails.
        p.calendar.FailOn(PhoneCalendar::kReadNext, 1, 52);
        return 0;
    });
    FakeMessageBox boxes({IDRETRY});
    Download out;
    COLCalDownloadDlg download(targetsOf(out), nullptr);
    ASSERT_EQ(verdigo::test::runModal(download), IDOK);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find(u"Failed to download item"), std::u16string::npos);
    // Both events exactly once: the retry repeated the failed read and neither skipped Two nor
    // started over and doubled One.
    EXPECT_EQ(out.events.size(), 2u);
}

// The read failure's box offers retry and cancel with a warning; an answer
// the user asks it to keep is given without a box for the rest of the
// process, so the case runs in a process of its own.
TEST_F(DatemeshDialogCases, AReadFailuresKeptAnswerHoldsForTheProcess)
{
    // True means the case has been run in a process of its own, so there is nothing left to do in
    // this one.
    if (verdigo::test::ranInOwnProcess())
        return;
    phoneWith({calendarOf(u"1f", u"a1")});
    addEvent(phoneEvent(u"One", ME_CAL_DATE(2026, 12, 18, 9, 0, 0), u"1f"));
    addEvent(phoneEvent(u"Two", ME_CAL_DATE(2026, 12, 19, 9, 0, 0), u"1f"));
    relay.WithPhone([](ScriptedPhone& p) {
        // The first read-next of each download.
        p.calendar.FailOn(PhoneCalendar::kReadNext, 1, 52);
        // The first download makes three read-next calls: the failed one, its retry and the one
        // that finds no more. The fourth call is therefore the first of the second download.
        p.calendar.FailOn(PhoneCalendar::kReadNext, 4, 52);
        return 0;
    });
    FakeMessageBox boxes;
    // Answers retry with the box's option to keep the answer ticked.
    boxes.expectChecked(IDRETRY);
    for (int run = 0; run < 2; ++run) {
        Download out;
        COLCalDownloadDlg download(targetsOf(out), nullptr);
        ASSERT_EQ(verdigo::test::runModal(download), IDOK) << run;
        EXPECT_EQ(out.events.size(), 2u) << run;
    }
    // Two failures but one box, so the second was answered from what the first box kept.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].style, UINT(MB_RETRYCANCEL | MB_ICONWARNING));
    // The three 4s in the second half show that the kept retry was really carried out, not merely
    // that the box was left out.
    EXPECT_EQ(calendarCommands(relay), (std::vector<int>{8, 9, 1, 3, 4, 4, 4, 2, 8, 9, 1, 3, 4, 4, 4, 2}));
}

TEST_F(DatemeshDialogCases, ABeginThatFailsSaysSoAndEndsTheSession)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    relay.WithPhone([](ScriptedPhone& p) {
        // The failure is in the session's begin, before any event is read; the box nevertheless
        // counts it as item 1.
        p.calendar.FailOn(PhoneCalendar::kOpen, 1, 54);
        return 0;
    });
    FakeMessageBox boxes({IDOK});
    Download out;
    COLCalDownloadDlg download(targetsOf(out), nullptr);
    ASSERT_EQ(verdigo::test::runModal(download), IDCANCEL);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Failed to download item 1 from the handset Calendar.");
    // The end is sent even though the begin failed, and no read is tried in between.
    EXPECT_EQ(calendarCommands(relay), (std::vector<int>{8, 9, 1, 2}));
}

TEST_F(DatemeshDialogCases, ADownloadWhoseFirstRequestCannotBeQueuedCancels)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    CxMsgQueue full(1);
    int filler = 0;
    // With room for one message and a filler in it, any further insert is refused. The insert is
    // asserted because the case would prove nothing with a free place left.
    ASSERT_GE(full.InsertMessage(&filler, 0, 0, nullptr), 0);
    g_pQueue = &full;
    Download out;
    COLCalDownloadDlg download(targetsOf(out), nullptr);
    const int result = verdigo::test::runModal(download);
    // The local queue dies with this case, so the global pointer has to leave it before that.
    g_pQueue = keptQueue;
    EXPECT_EQ(result, IDCANCEL);
    // Only the filler is inside: the refused request left nothing behind, and no later request
    // slipped in.
    EXPECT_EQ(full.GetMessageCount(), 1);
}

// ---- the synchronisation dialog and the update

TEST_F(DatemeshDialogCases, QuickSyncPostsEachStageAndTheProgressWords)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    addEvent(phoneEvent(u"Dentist", ME_CAL_DATE(2026, 12, 18, 9, 0, 0), u"1f"));
    addEvent(phoneEvent(u"Lunch", ME_CAL_DATE(2026, 12, 19, 12, 0, 0), u"1f"));
    onPc("standup", "Stand-up", "20261217T090000");
    // A quick run needs no callback, since the dialog moves from the download to the update and
    // closes by itself.
    COLCalSyncDlg dialog(run(1), today, compat::pim::CalZone("UTC"), false);
    ASSERT_EQ(verdigo::test::runModal(dialog), IDOK);
    EXPECT_FALSE(dialog.Cancelled());
    // Lets the last posted words arrive before the stages and shares are compared.
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    // Shares are ignored here, so this checks the order of the stages alone; the next check looks
    // at the update's numbers.
    EXPECT_EQ(notify.stages(), (std::vector<unsigned>{kStageReady, kStageDownload, kStageUpdate, kStageDone}));
    // Three rows: the stage word, then (n + 1) * 100 / 4 after each, then the end.
    EXPECT_EQ(notify.percents(kStageUpdate), (std::vector<unsigned>{0, 50, 75, 100, 100}));
    // Each side gained what it lacked: the PC two events from the phone, the phone one item from
    // the PC.
    EXPECT_EQ(pcFiles(), 3u);
    EXPECT_EQ(phoneEvents(), 3u);
    // Applying a row also updates its action, so a finished run leaves rows that ask for nothing
    // more.
    for (const auto& row : dialog.Rows())
        EXPECT_EQ(row.action, SYNC_IDENTICAL);
}

TEST_F(DatemeshDialogCases, NoRowSelectedBeginsAndEndsTheSessionOnly)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    addEvent(phoneEvent(u"Dentist", ME_CAL_DATE(2026, 12, 18, 9, 0, 0), u"1f"));
    onPc("standup", "Stand-up", "20261217T090000");
    FakeMessageBox boxes({IDOK});
    COLCalSyncDlg dialog(run(0), today, compat::pim::CalZone("UTC"), false);
    const int result = verdigo::test::runModal(dialog, [&](CDialog&) {
        // The list is ready once Step() is 1; the buttons are not touched before that. The lambda
        // uses the outer dialog because the CDialog it is passed does not offer these methods.
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return dialog.Step() == 1; }));
        // Both rows start out selected, so the later zero is the work of the deselect button.
        EXPECT_EQ(dialog.SelectedCount(), 2);
        verdigo::test::click(verdigo::test::control(dialog, datemesh::ids::kDeselectAll));
        EXPECT_EQ(dialog.SelectedCount(), 0);
        verdigo::test::click(verdigo::test::control(dialog, datemesh::ids::kNext));
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Calendar is synchronized successfully.");
    // The download is 8, 9, 1, 3, 4, 2. The trailing 1, 2 is the update's session, opened and
    // closed with no write in it.
    EXPECT_EQ(calendarCommands(relay), (std::vector<int>{8, 9, 1, 3, 4, 2, 1, 2}));
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    // With no rows there is nothing between the bare stage word and the end.
    EXPECT_EQ(notify.percents(kStageUpdate), (std::vector<unsigned>{0, 100}));
    EXPECT_EQ(pcFiles(), 1u);
    EXPECT_EQ(phoneEvents(), 1u);
}

TEST_F(DatemeshDialogCases, AFullPhoneRefusesTheAddAndTheRunGoesOnWhenAskedTo)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    addEvent(phoneEvent(u"Dentist", ME_CAL_DATE(2026, 12, 18, 9, 0, 0), u"1f"));
    // The published capability still says 1000, so the dialog sees enough room and the refusal
    // comes from the phone at the moment of writing.
    relay.WithPhone([](ScriptedPhone& p) { return p.calendar.capacity = 1; });
    onPc("standup", "Stand-up", "20261217T090000");
    FakeMessageBox boxes({IDOK});
    COLCalSyncDlg dialog(run(1), today, compat::pim::CalZone("UTC"), false);
    ASSERT_EQ(verdigo::test::runModal(dialog), IDOK);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
        u"Failed to write the Calendar item to the handset.\nSubject : Stand-up\nDo you want to continue?");
    // The phone keeps just Dentist, while the PC receives Dentist next to Stand-up: one refused
    // row does not hold up the rows after it once the user chose to continue.
    EXPECT_EQ(phoneEvents(), 1u);
    EXPECT_EQ(pcFiles(), 2u);
    EXPECT_FALSE(dialog.Cancelled());
}

TEST_F(DatemeshDialogCases, NoRoomByTheCapabilityAsksOnceAndCancelEndsTheRun)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    addEvent(phoneEvent(u"Dentist", ME_CAL_DATE(2026, 12, 18, 9, 0, 0), u"1f"));
    onPc("standup", "Stand-up", "20261217T090000");
    // Here the limit is in the capability, not in the scripted phone. The phone holds one event
    // already and one is to be added, so two would exceed the room of one and the dialog asks
    // before it writes.
    publishRoom(1);
    FakeMessageBox boxes({IDCANCEL});
    COLCalSyncDlg dialog(run(1), today, compat::pim::CalZone("UTC"), false);
    ASSERT_EQ(verdigo::test::runModal(dialog), IDCANCEL);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find(u"exceeds the maximum capacity of the handset ( 1 )"), std::u16string::npos);
    // The phone was left as it was; a cancel at this question ends the whole run as cancelled.
    EXPECT_EQ(phoneEvents(), 1u);
    EXPECT_TRUE(dialog.Cancelled());
}

TEST_F(DatemeshDialogCases, ARefusedWriteAnsweredCancelEndsTheSessionAndWritesNoMore)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    onPc("a", "First", "20261217T090000");
    onPc("b", "Second", "20261218T090000");
    relay.WithPhone([](ScriptedPhone& p) {
        // Fails the first add. With two rows to send, a second 5 among the requests would mean the
        // run had gone on in spite of the cancel.
        p.calendar.FailOn(PhoneCalendar::kAdd, 1, PhoneCalendar::kErrWrite);
        return 0;
    });
    FakeMessageBox boxes({IDCANCEL});
    COLCalSyncDlg dialog(run(1), today, compat::pim::CalZone("UTC"), false);
    // The dialog closes with OK here even though the failure box was answered with cancel, unlike
    // the cancel at the capacity question, which gives IDCANCEL.
    ASSERT_EQ(verdigo::test::runModal(dialog), IDOK);
    // The phone is empty, so the download part is 8, 9, 1, 3, 2 without a read-next. The update is
    // 1, 5, 2.
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The update session the loop began is ended, not left open on the phone.
    EXPECT_EQ(calendarCommands(relay), (std::vector<int>{8, 9, 1, 3, 2, 1, 5, 2}));
    EXPECT_EQ(phoneEvents(), 0u);
    EXPECT_EQ(pcFiles(), 2u);
}

// The phone goes away in the middle of the update: the user is asked, the
// run ends, and once the phone is back the next run finishes what was left
// without doubling what was written.
TEST_F(DatemeshDialogCases, APhoneThatVanishesDuringTheUpdateLosesAndDoublesNothing)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    onPc("a", "First", "20261217T090000");
    onPc("b", "Second", "20261218T090000");
    addEvent(phoneEvent(u"Phone", ME_CAL_DATE(2026, 12, 19, 9, 0, 0), u"1f"));
    relay.WithPhone([](ScriptedPhone& p) {
        // The first add goes through and the phone is gone at the second, which leaves one PC item
        // written and one not.
        p.calendar.VanishAt(PhoneCalendar::kAdd, 2);
        return 0;
    });
    {
        // The first answer is for the failed write, the second for the notice that the update was
        // interrupted.
        FakeMessageBox boxes({IDCANCEL, IDOK});
        COLCalSyncDlg dialog(run(1), today, compat::pim::CalZone("UTC"), false);
        verdigo::test::runModal(dialog);
        EXPECT_TRUE(dialog.Cancelled());
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_NE(boxes.shown[0].text.find(u"Failed to write the Calendar item to the handset."), std::u16string::npos);
        // The end the phone could not take is said once and not sent again.
        EXPECT_EQ(boxes.shown[1].text, u"Calendar updating process is interrupted.");
        // The update part is 1, 5, 5, 2: the add that worked, the add that met no phone, and a
        // single try at the end.
        EXPECT_EQ(calendarCommands(relay), (std::vector<int>{8, 9, 1, 3, 4, 2, 1, 5, 5, 2}));
    }
    // Phone, which was there from the start, and First, whose add was completed.
    EXPECT_EQ(phoneEvents(), 2u);
    const std::size_t pcBefore = pcFiles();
    // Neither PC original may be lost; whether the phone's own event has already come across is
    // left open.
    EXPECT_GE(pcBefore, 2u);

    relay.WithPhone([](ScriptedPhone& p) {
        // Brings the phone back and withdraws the scripted disappearance, so that the adds of the
        // next run are carried out.
        p.calendar.absent = false;
        p.calendar.VanishAt(PhoneCalendar::kAdd, 0);
        return 0;
    });
    {
        FakeMessageBox boxes;
        COLCalSyncDlg dialog(run(1), today, compat::pim::CalZone("UTC"), false);
        ASSERT_EQ(verdigo::test::runModal(dialog), IDOK);
        EXPECT_TRUE(boxes.shown.empty());
    }
    // A multiset keeps repeats, so an event written twice would show as a second entry; a set
    // would hide it.
    std::multiset<std::u16string> onPhone;
    relay.WithPhone([&](ScriptedPhone& p) {
        for (const auto& e : p.calendar.events)
            onPhone.insert(e.m_szSubject);
        return 0;
    });
    EXPECT_EQ(onPhone, (std::multiset<std::u16string>{u"First", u"Second", u"Phone"}));
    EXPECT_EQ(pcFiles(), 3u);

    // In step: a third run writes nothing.
    const std::size_t sent = calendarCommands(relay).size();
    {
        COLCalSyncDlg dialog(run(1), today, compat::pim::CalZone("UTC"), false);
        ASSERT_EQ(verdigo::test::runModal(dialog), IDOK);
        for (const auto& row : dialog.Rows())
            EXPECT_EQ(row.action, SYNC_IDENTICAL);
    }
    const auto commands = calendarCommands(relay);
    // Looks only at requests sent since the previous run. 5, 6 and 7 are the commands that count
    // as writes; reads and the session's begin and end are allowed.
    for (std::size_t i = sent; i < commands.size(); ++i)
        EXPECT_TRUE(commands[i] != 5 && commands[i] != 6 && commands[i] != 7) << commands[i];
}

// Cancel in the updating dialog while the phone is writing a row: the phone
// keeps the event, so its pair is saved once the answer comes, and the next
// run doubles nothing on either side.
TEST_F(DatemeshDialogCases, ACancelWhileThePhoneWritesARowKeepsThePairItWrote)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    onPc("a", "First", "20261217T090000");
    onPc("b", "Second", "20261218T090000");
    addEvent(phoneEvent(u"Phone", ME_CAL_DATE(2026, 12, 19, 9, 0, 0), u"1f"));
    // Stops the first add on its way, so Cancel can be pressed while the outcome of the write is
    // still open.
    relay.HoldAt(PhoneRelay::Key(cmdblk::kKindCal, kCalAdd), 1);
    bool clicked = false;
    // The updating dialog opens inside the synchronisation dialog's own modal run, so a timer has
    // to reach it. The timer fires in whichever event loop is running at the moment.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!relay.Holding())
            return;
        if (!clicked) {
            // The dialog is found by its title, as the test holds no pointer to it. If it is not
            // visible yet, the next tick looks again.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && top->windowTitle() == QStringLiteral("Updating Calendar..."))
                    if (QWidget* cancel = verdigo::test::control(top, IDCANCEL)) {
                        verdigo::test::click(cancel);
                        clicked = true;
                    }
            // The release waits for a later tick, so the click is dealt with before the phone's
            // answer can come in. Releasing here would let the two race.
            return;
        }
        relay.Release();
        poll.stop();
    });
    poll.start();
    {
        COLCalSyncDlg dialog(run(1), today, compat::pim::CalZone("UTC"), false);
        EXPECT_EQ(verdigo::test::runModal(dialog), IDCANCEL);
        EXPECT_TRUE(clicked);
        // The dialog can return while the phone's answer is still outstanding. Settling inside
        // this block keeps the dialog object alive until the late answer has been handled and the
        // pair saved.
        ASSERT_TRUE(verdigo::test::pumpUntilSettled(relay));
    }
    // The update session ends once the phone has answered.
    EXPECT_EQ(calendarCommands(relay), (std::vector<int>{8, 9, 1, 3, 4, 2, 1, 5, 2}));
    // Phone and First: the held add was completed in spite of the cancel, and Second was never
    // sent.
    EXPECT_EQ(phoneEvents(), 2u);
    // The PC still has its two originals; the row for the phone's event was not reached.
    EXPECT_EQ(pcFiles(), 2u);
    CCalMapTable table;
    // A result of 1 means the table was read. The path comes from a fresh run(1), which names the
    // same file as the run above.
    ASSERT_EQ(table.Load(run(1).mappingPath), 1);
    ASSERT_EQ(table.Count(), 1u);
    // The single pair belongs to item a, the one being written when Cancel was pressed.
    EXPECT_EQ(table.Entries().begin()->second.EntryID(), u"a");

    {
        FakeMessageBox boxes;
        COLCalSyncDlg dialog(run(1), today, compat::pim::CalZone("UTC"), false);
        ASSERT_EQ(verdigo::test::runModal(dialog), IDOK);
    }
    std::multiset<std::u16string> onPhone;
    relay.WithPhone([&](ScriptedPhone& p) {
        for (const auto& e : p.calendar.events)
            onPhone.insert(e.m_szSubject);
        return 0;
    });
    // Second is added now and First is not sent again, because its saved pair ties the phone's
    // event to the PC item.
    EXPECT_EQ(onPhone, (std::multiset<std::u16string>{u"First", u"Second", u"Phone"}));
    EXPECT_EQ(pcFiles(), 3u);
}

// A mapping file that is there but cannot be read: without its pairs every
// event would look new on both sides, so the run stops before it reads the
// phone and writes nothing.
TEST_F(DatemeshDialogCases, AMappingFileThatCannotBeReadStopsTheRun)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    addEvent(phoneEvent(u"Phone", ME_CAL_DATE(2026, 12, 19, 9, 0, 0), u"1f"));
    onPc("a", "First", "20261217T090000");
    const CalSyncRun r = run(1);
    // A directory put in the mapping file's place exists but cannot be read as a file, which
    // differs from a first run, where there is nothing at that path.
    std::filesystem::create_directories(r.mappingPath);
    FakeMessageBox boxes({IDOK});
    COLCalSyncDlg dialog(r, today, compat::pim::CalZone("UTC"), false);
    EXPECT_EQ(verdigo::test::runModal(dialog), IDCANCEL);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find(u"could not be read"), std::u16string::npos);
    // Not even the 8 that opens a download was sent, so the mapping file is checked ahead of any
    // talk with the phone.
    EXPECT_TRUE(calendarCommands(relay).empty());
    EXPECT_EQ(phoneEvents(), 1u);
    EXPECT_EQ(pcFiles(), 1u);
}

// The disk fills up and the mapping file cannot be written: no row is
// applied once that is known (each would be written to both sides again by
// the next run), and the run says it was interrupted.
TEST_F(DatemeshDialogCases, AMappingFileThatCannotBeWrittenEndsTheApply)
{
    // One row of the table: when the disk becomes full, how much still fits, and how many events
    // the phone should hold afterwards.
    struct Case
    {
        const char* label;
        int heldCommand; // the limit comes with the first of these
        std::uint64_t room; // bytes a file may have
        std::size_t phoneAfter;
    };
    // The size of the two pairs the first run saves. A limit 100 bytes below it has no room even
    // for those; 100 above it leaves too little for a third record.
    constexpr std::uint64_t kTwoPairs = 2 * CAL_SYNC_PAIR::kRecordSize;
    // In the first case the limit arrives at the end of the download's session, before the update,
    // so the phone stays at 2 events. In the second it arrives while Third is being added: the
    // phone completes that add and has 3, and Fourth is not sent.
    const Case cases[] = {
        {"full before the first row", kCalEnd, kTwoPairs - 100, 2},
        {"full at the first row", kCalAdd, kTwoPairs + 100, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Both passes share one fixture, so events, PC items and the mapping file of the pass
        // before are removed. The comma gives the callback a value to return, since clear() has
        // none.
        relay.WithPhone([](ScriptedPhone& p) { return p.calendar.events.clear(), 0; });
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            std::filesystem::remove(entry.path());
        std::filesystem::remove(run(1).mappingPath);
        phoneWith({calendarOf(u"1f", u"a1")});
        onPc("a", "First", "20261217T090000");
        onPc("b", "Second", "20261218T090000");
        {
            // An undisturbed first run puts First and Second on the phone and saves their two
            // pairs, the state the full disk must not destroy.
            COLCalSyncDlg dialog(run(1), today, compat::pim::CalZone("UTC"), false);
            ASSERT_EQ(verdigo::test::runModal(dialog), IDOK);
        }
        onPc("c", "Third", "20261219T090000");
        onPc("d", "Fourth", "20261220T090000");
        // The limit holds as long as this object lives. It is declared out here so that the timer
        // can create it and the test can drop it after the run.
        std::unique_ptr<verdigo::test::FileSizeLimit> full;
        relay.HoldAt(PhoneRelay::Key(cmdblk::kKindCal, c.heldCommand), 1);
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!relay.Holding())
                return;
            // Set while the phone's answer is held back, so the limit is in force before the
            // dialog can take its next step and try to save.
            full = std::make_unique<verdigo::test::FileSizeLimit>(c.room);
            relay.Release();
            poll.stop();
        });
        poll.start();
        {
            FakeMessageBox boxes({IDOK});
            COLCalSyncDlg dialog(run(1), today, compat::pim::CalZone("UTC"), false);
            EXPECT_EQ(verdigo::test::runModal(dialog), IDCANCEL);
            ASSERT_TRUE(verdigo::test::pumpUntilSettled(relay));
            // Lifted once the run has settled, since loading and saving in the rest of the pass
            // need normal room.
            full.reset();
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_NE(boxes.shown[0].text.find(u"could not be saved"), std::u16string::npos);
        }
        ASSERT_TRUE(verdigo::test::pumpUntilIdle());
        // notify collects words over both passes, so only the last stage speaks for the run just
        // ended.
        EXPECT_EQ(notify.stages().back(), kStageCancelled);
        EXPECT_EQ(phoneEvents(), c.phoneAfter);
        // The failed save must leave the earlier file whole: it still loads, with the pairs of
        // First and Second.
        CCalMapTable kept;
        ASSERT_EQ(kept.Load(run(1).mappingPath), 1);
        EXPECT_EQ(kept.Count(), 2u);

        // With room again, the row never applied goes across once.
        {
            COLCalSyncDlg dialog(run(1), today, compat::pim::CalZone("UTC"), false);
            ASSERT_EQ(verdigo::test::runModal(dialog), IDOK);
        }
        // Counts Fourth alone, as the row that was not applied in either case; exactly one copy
        // shows it was neither lost nor sent twice.
        const std::size_t fourth = relay.WithPhone([](ScriptedPhone& p) {
            return std::size_t(std::count_if(p.calendar.events.begin(), p.calendar.events.end(),
                [](const CCalendarInfo& e) { return std::u16string(e.m_szSubject) == u"Fourth"; }));
        });
        EXPECT_EQ(fourth, 1u);
    }
}

TEST_F(DatemeshDialogCases, ARequestThatCannotBeQueuedFailsTheStep)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    onPc("a", "First", "20261217T090000");
    CxMsgQueue full(1);
    int filler = 0;
    ASSERT_GE(full.InsertMessage(&filler, 0, 0, nullptr), 0);
    // The update's begin finds the queue full.
    notify.onWord = [&](unsigned word) {
        // Compares the whole word, so it matches only the bare stage word with share 0 that opens
        // the update. The download has gone through the real queue by then.
        if (word == unsigned(kStageUpdate))
            g_pQueue = &full;
    };
    COLCalSyncDlg dialog(run(1), today, compat::pim::CalZone("UTC"), false);
    ASSERT_EQ(verdigo::test::runModal(dialog), IDCANCEL);
    g_pQueue = keptQueue;
    EXPECT_TRUE(dialog.Cancelled());
    // The filler is still alone, so the update's begin was refused and not just delayed.
    EXPECT_EQ(full.GetMessageCount(), 1);
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    EXPECT_EQ(notify.stages().back(), kStageCancelled);
    // The list stops at the end of the download's session. No second 1 reached the phone, and so
    // no write either.
    EXPECT_EQ(calendarCommands(relay), (std::vector<int>{8, 9, 1, 3, 2}));
    EXPECT_EQ(phoneEvents(), 0u);
}

TEST_F(DatemeshDialogCases, TheCallerStopsAQuickSyncWhoseDownloadRunsOutOfSight)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    addEvent(phoneEvent(u"Dentist", ME_CAL_DATE(2026, 12, 18, 9, 0, 0), u"1f"));
    // The caller knows only the window of stage 7; it stops the run as the
    // download begins.
    notify.onWord = [&](unsigned word) {
        // Matches the bare download word, the first of that stage, and needs the window that the
        // ready word delivered earlier.
        if (word == unsigned(kStageDownload) && notify.syncWindow)
            ::SendMessage(notify.syncWindow, WM_SYNC_PROGRESS, kStageCancelled, 0);
    };
    COLCalSyncDlg dialog(run(1), today, compat::pim::CalZone("UTC"), false);
    EXPECT_EQ(verdigo::test::runModal(dialog), IDCANCEL);
    EXPECT_TRUE(dialog.Cancelled());
    EXPECT_EQ(pcFiles(), 0u);
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    EXPECT_EQ(notify.stages().back(), kStageCancelled);
    // How many requests get out before the stop takes hold is left open. What must be true is that
    // the last one closes the session.
    const auto commands = calendarCommands(relay);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), 2);
}

TEST_F(DatemeshDialogCases, TheUpdatingDialogStepsItsProgressAndFinishes)
{
    CWndT<QWidget> parent;
    bool cancelled = false;
    // The update dialog is run alone here, with the test sending the step messages that would
    // otherwise come from the synchronisation dialog.
    COLCalUpdateDlg update(&parent, notify.GetSafeHwnd(), 0, &cancelled);
    const int result = verdigo::test::runModal(update, [&](CDialog& dialog) {
        // The first parameter says what a step message means: 0 announces the number of rows, 1
        // moves on by a row and 3 finishes. The finish is posted, not sent, so it is handled after
        // this callback has returned.
        const HWND self = dialog.GetSafeHwnd();
        ::SendMessage(self, WM_CALSYNC_STEP, 0, 3);
        for (int i = 0; i < 2; ++i)
            ::SendMessage(self, WM_CALSYNC_STEP, 1, 1);
        verdigo::test::grab(dialog.widget(), "updating");
        ::SendMessage(self, WM_CALSYNC_STEP, 1, 1);
        EXPECT_EQ(update.Steps(), 3);
        ::PostMessage(self, WM_CALSYNC_STEP, 3, 0);
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    // With three rows announced, the steps give 2 * 100 / 4 = 50, then 75 and 100; the second 100
    // comes from the finish. There is no 0, because nobody sent the bare stage word.
    EXPECT_EQ(notify.percents(kStageUpdate), (std::vector<unsigned>{50, 75, 100, 100}));
}

// A phone whose engine counts the update itself: its record moves the bar,
// the rows do not, and Cancel is off. Without the flag the record's words
// are left alone, whatever they say.
TEST_F(DatemeshDialogCases, TheEngineCountsTheUpdateWhenThePhoneSaysSo)
{
    ScopedProgressRecord progress;
    struct Case
    {
        const char* name;
        std::uint32_t flags;
        bool engineDrives;
        int maximum;
        int value;
    };
    // With the engine counting, the range is items plus deletions, 40 + 5 = 45, and the position
    // 30 + 2 = 32. Otherwise the range is the three announced rows and the position the two steps
    // made.
    const Case cases[] = {{"engine counts", 0x10, true, 40 + 5, 30 + 2}, {"rows count", 0, false, 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the dialog is built, as the state of Cancel is checked as soon as it opens.
        commonry::state().cap.update([&](ME_CAPABILITY& cap) { cap.dwSyncFlags = c.flags; });
        // Back to the starting numbers in each pass, since the first pass leaves the counts at 30
        // and 2.
        progress->update([](COMMUNICATION_INFO_DATA& r) {
            r.nCurMemory = 1;
            r.nItemTotal = 40;
            r.nDeleteTotal = 5;
            r.nItemCount = 0;
            r.nDeleteCount = 0;
        });
        // Keeps the shares of the first pass out of the second pass's comparison.
        notify.words.clear();
        CWndT<QWidget> parent;
        bool cancelled = false;
        COLCalUpdateDlg update(&parent, notify.GetSafeHwnd(), 0, &cancelled);
        const int result = verdigo::test::runModal(update, [&](CDialog& dialog) {
            const HWND self = dialog.GetSafeHwnd();
            EXPECT_EQ(dialog.GetDlgItem(IDCANCEL)->IsWindowEnabled() != 0, c.flags == 0);
            ::SendMessage(self, WM_CALSYNC_STEP, 0, 3);
            // Both passes move the record to 32 of 45. In the second the bar must stay at 2 of 3,
            // which shows that the record is ignored without the flag.
            progress->update([](COMMUNICATION_INFO_DATA& r) {
                r.nItemCount = 30;
                r.nDeleteCount = 2;
            });
            for (int i = 0; i < 2; ++i)
                ::SendMessage(self, WM_CALSYNC_STEP, 1, 1);
            auto* bar = dialog.widget()->findChild<QProgressBar*>();
            ASSERT_NE(bar, nullptr);
            // The engine's numbers reach the bar some time after the record changes, so this pass
            // has to wait. Row steps are sent messages and have taken effect when SendMessage
            // returns.
            if (c.engineDrives)
                ASSERT_TRUE(verdigo::test::pumpUntil([&] { return bar->value() == c.value; }));
            EXPECT_EQ(update.EngineDrivesBar(), c.engineDrives);
            EXPECT_EQ(bar->maximum(), c.maximum);
            EXPECT_EQ(bar->value(), c.value);
            // The busy pictures take turns, one per row.
            EXPECT_FALSE(dialog.GetDlgItem(datemesh::ids::kBusy1)->IsWindowVisible());
            EXPECT_FALSE(dialog.GetDlgItem(datemesh::ids::kBusy2)->IsWindowVisible());
            // Two steps have been made, so the third picture is the visible one.
            EXPECT_TRUE(dialog.GetDlgItem(datemesh::ids::kBusy3)->IsWindowVisible());
            if (c.engineDrives)
                verdigo::test::grab(dialog.widget(), "updating-engine");
            ::PostMessage(self, WM_CALSYNC_STEP, 3, 0);
        });
        EXPECT_EQ(result, IDOK);
        ASSERT_TRUE(verdigo::test::pumpUntilIdle());
        // The caller hears of the rows either way.
        EXPECT_EQ(notify.percents(kStageUpdate), (std::vector<unsigned>{50, 75, 100}));
    }
    // The capability is shared state outside the fixture, so the flag is cleared for whatever runs
    // next.
    commonry::state().cap.update([](ME_CAPABILITY& cap) { cap.dwSyncFlags = 0; });
}

TEST_F(DatemeshDialogCases, SortingByTheSyncColumnOrdersByEitherStartTime)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    // A daily event shows the repeating picture beside its start.
    CCalendarInfo daily = phoneEvent(u"Phone late", ME_CAL_DATE(2026, 12, 21, 9, 0, 0), u"1f");
    daily.m_dwRepeat = CCalendarInfoRaw::kRepeatDaily;
    addEvent(daily);
    addEvent(phoneEvent(u"Phone early", ME_CAL_DATE(2026, 12, 17, 8, 0, 0), u"1f"));
    onPc("first", "PC first", "20261216T090000");
    COLCalSyncDlg dialog(run(0), today, compat::pim::CalZone("UTC"), false);
    const int result = verdigo::test::runModal(dialog, [&](CDialog&) {
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return dialog.Step() == 1; }));
        // The column draws on the phone event's start or the PC item's, whichever the row has. The
        // rows were put in as 21, 17 and 16 December and must come out as 16, 17, 21.
        dialog.Report()->sortByColumn(kColSync, Qt::AscendingOrder);
        std::vector<std::u16string> order;
        // Rows() follows the order of the report after a sort, so it can be read in place of the
        // cells.
        for (const auto& row : dialog.Rows())
            order.push_back(subjectOf(row));
        EXPECT_EQ(order, (std::vector<std::u16string>{u"PC first", u"Phone early", u"Phone late"}));
        // The direction column has pictures only: by picture, the phone's
        // rows (to the PC, 7) before the PC's (to the phone, 8).
        dialog.Report()->sortByColumn(kColDirection, Qt::AscendingOrder);
        EXPECT_EQ(subjectOf(dialog.Rows().back()), u"PC first");
        verdigo::test::grab(dialog.widget(), "three-rows");
        // Leaves from the list, so nothing is written to either side.
        dialog.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
}

// The model that keeps its dates an hour off shows them moved while the
// PC's zone keeps summer time; the event itself is not changed.
TEST_F(DatemeshDialogCases, TheShiftedModelShowsItsDatesMoved)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    addEvent(phoneEvent(u"Dentist", ME_CAL_DATE(2026, 12, 18, 9, 0, 0), u"1f"));
    // Puts the global model back when the case ends by any path, a failed ASSERT included.
    struct Restore
    {
        std::u16string saved = g_szTL_Model.str();
        ~Restore() { g_szTL_Model.set(saved.c_str()); }
    } restore;
    for (const char16_t* model : {u"SIEMENS_CX70V", u"AndroidME"}) {
        // The shift follows this global: run() keeps AndroidME in both passes, and nothing else
        // differs between them.
        g_szTL_Model.set(model);
        // Berlin is a zone with summer time. The event lies in December, outside it, and its 09:00
        // must still show as 10:00 for the shifted model.
        COLCalSyncDlg dialog(run(0), today, compat::pim::CalZone("Europe/Berlin"), false);
        const int result = verdigo::test::runModal(dialog, [&](CDialog&) {
            ASSERT_TRUE(verdigo::test::pumpUntil([&] { return dialog.Step() == 1; }));
            ASSERT_EQ(dialog.Rows().size(), 1u);
            const QString start = dialog.Report()->model()->index(0, kColPhoneStart).data().toString();
            EXPECT_EQ(start.toStdU16String(),
                std::u16string(model) == u"AndroidME" ? u"2026/12/18 09:00" : u"2026/12/18 10:00");
            // Only the text of the cell moves. If the event's own hour changed, a later write
            // would carry the wrong time to the other side.
            EXPECT_EQ(dialog.Rows()[0].event->m_Start.m_nHour, 9);
            dialog.EndDialog(IDCANCEL);
        });
        EXPECT_EQ(result, IDCANCEL);
    }
}

TEST_F(DatemeshDialogCases, ClicksToggleTheSelectionAndFlipTheDirection)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    addEvent(phoneEvent(u"Dentist", ME_CAL_DATE(2026, 12, 18, 9, 0, 0), u"1f"));
    COLCalSyncDlg dialog(run(0), today, compat::pim::CalZone("UTC"), false);
    const int result = verdigo::test::runModal(dialog, [&](CDialog&) {
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return dialog.Step() == 1; }));
        ASSERT_EQ(dialog.Rows().size(), 1u);
        // A reference, so the checks below see what the clicks change in the row without fetching
        // it again.
        const CAL_SYNC_ROW& row = dialog.Rows()[0];
        const auto remark
            = [&] { return dialog.Report()->model()->index(0, kColRemark).data().toString().toStdU16String(); };
        // The pictures come from the report's list, keyed out on white.
        const QImage list = compat::ui::loadImage(12013, RGB(255, 255, 255)).convertToFormat(QImage::Format_ARGB32);
        // 512 by 16 pixels make 32 pictures, each 16 wide; picture 24 begins at x = 384.
        ASSERT_EQ(list.size(), QSize(512, 16));
        const auto listed = [&](int index) { return list.copy(index * 16, 0, 16, 16); };
        // Converted to the same pixel format as the list, so that comparing the two images
        // compares their pixels.
        const auto picture = [&](int column) {
            return dialog.Report()
                ->model()
                ->index(0, column)
                .data(Qt::DecorationRole)
                .value<QPixmap>()
                .toImage()
                .convertToFormat(QImage::Format_ARGB32);
        };
        // The event exists on the phone only, so the first proposal is to copy it to the PC.
        EXPECT_EQ(row.action, SYNC_TO_OUTLOOK);
        EXPECT_EQ(picture(kColSync), listed(6));
        EXPECT_EQ(picture(kColDirection), listed(7));
        // A single event's place is empty, and a missing item has none.
        EXPECT_TRUE(picture(kColPhoneStart).isNull());
        EXPECT_TRUE(picture(kColPcStart).isNull());
        dialog.ClickCell(0, kColDirection);
        // Turned round, the same row makes the phone match the PC, which has no such item; that
        // means deleting the event, as the remark says.
        EXPECT_EQ(row.action, SYNC_TO_HANDSET);
        EXPECT_EQ(picture(kColDirection), listed(8));
        EXPECT_EQ(remark(), u"Delete item in handset");
        dialog.ClickCell(0, kColSync);
        // A click in the sync column toggles the selection: the mark changes from picture 6 to 5,
        // and the direction's arrow gives way to picture 24 while the action stays stored in the
        // row.
        EXPECT_FALSE(row.selected);
        EXPECT_EQ(picture(kColSync), listed(5));
        EXPECT_EQ(picture(kColDirection), listed(24));
        EXPECT_EQ(dialog.SelectedCount(), 0);
        EXPECT_EQ(remark(), u"Item not selected");
        // An unselected row keeps its direction.
        dialog.ClickCell(0, kColDirection);
        EXPECT_EQ(row.action, SYNC_TO_HANDSET);
        dialog.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
}

} // namespace
