// The calendar sync's dialogs against the shared scripted phone behind the
// fake relay and a PC calendar folder under the test's root: the download,
// the update and the whole synchronisation dialog, with the progress words
// the caller's window gets.
#include "compat/commonry/Commonry.h"
#include "compat/pim/calendar/CPimMaster.h"
#include "compat/pim/calendar/CPimProvider.h"
#include "compat/ui/CWnd.h"
#include "sdk/CxMsgQueue.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "sdk/tests/support/phone/PhoneRelay.h"
#include "sync/Datemesh/dialogs/COLCalDownloadDlg.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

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
    // Keeps the whole word before the base class sees the message. The low byte is the stage and
    // the bits above it are the percentage, which stages() and percents() take apart again.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SYNC_PROGRESS)
            words.push_back(unsigned(wParam));
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // Folds neighbouring words of one stage into a single entry, so a download that reports 12, 25
    // and 100 counts once. A stage that comes back after another one is listed again.
    std::vector<unsigned> stages() const
    {
        std::vector<unsigned> out;
        for (const unsigned word : words)
            if (out.empty() || out.back() != (word & 0xFF))
                out.push_back(word & 0xFF);
        return out;
    }
    // Keeps repeats and order, so a share that falls back between two calendars stays visible to
    // the test.
    std::vector<unsigned> percents(unsigned stage) const
    {
        std::vector<unsigned> out;
        for (const unsigned word : words)
            if ((word & 0xFF) == stage)
                out.push_back(word >> 8);
        return out;
    }
    std::vector<unsigned> words;
};

double oleAt(int y, int mo, int d, int h = 0, int mi = 0)
{
    return compat::pim::oleFromCivil(compat::pim::CivilTime{y, mo, d, h, mi, 0});
}

// Builds a one-hour event. The end hour is raised without a carry into the next day, so the start
// hour must be below 23.
CCalendarInfo phoneEvent(const std::u16string& subject, ME_CAL_DATE start, const char16_t* calendar)
{
    CCalendarInfo event;
    event.Empty();
    event.m_dwState = 3;
    event.m_Start = start;
    event.m_End = start;
    event.m_End.m_nHour += 1;
    // Only the characters are copied, without a terminator or a length check: the subject has to
    // fit the array, and the end of the text relies on what Empty() left there.
    std::memcpy(event.m_szSubject, subject.c_str(), subject.size() * sizeof(char16_t));
    event.m_hCalendar = calendar;
    return event;
}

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

// The calendar command numbers in the order the relay got them, with requests of other kinds
// dropped. Tests compare whole sequences, so an extra or a lost request fails them too.
std::vector<int> calendarCommands(const PhoneRelay& relay)
{
    std::vector<int> out;
    for (const auto& request : relay.Requests())
        if (request.kind == cmdblk::kKindCal)
            out.push_back(request.command);
    return out;
}

class DatemeshDialogs : public ::testing::Test
{
protected:
    // Fixes the day to 16 December 2026 and the store's window to 1 December 2026 until 1 February
    // 2027, so no result depends on the clock. VERDIGO_ROOT has to be set in the environment, as
    // the folder's path is built from it.
    void SetUp() override
    {
        folder = std::filesystem::path(std::getenv("VERDIGO_ROOT")) / "calendar";
        std::filesystem::create_directories(folder);
        run.notify = notify.GetSafeHwnd();
        run.today = compat::pim::CivilTime{2026, 12, 16, 0, 0, 0};
        // Each call makes a fresh store over the same folder, so a store opened later works on the
        // files an earlier one left there.
        run.openStore = [this] {
            return std::make_unique<compat::pim::CPimMaster>(
                std::make_unique<compat::pim::CPimProvider>(folder, compat::pim::CalZone("UTC")), oleAt(2026, 12, 16));
        };
        store = run.openStore();
        store->SetDateWindow(oleAt(2026, 12, 1), true, oleAt(2027, 2, 1), true);
    }

    // One account with the calendars given.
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

    struct Download
    {
        std::list<CCalendarInfo> events;
        std::vector<OL_CAL_ITEM> items;
        std::vector<Pim::CAccount> accounts;
        std::vector<Calendar::CCalendar> calendars;
        std::map<DWORD, std::u16string> calendarOf;
    };
    // The dialog fills these containers through bare pointers, so the Download must live until the
    // modal run has returned.
    void wire(COLCalDownloadDlg& dialog, Download& out)
    {
        dialog.m_pEvents = &out.events;
        dialog.m_pStore = store.get();
        dialog.m_pItems = &out.items;
        dialog.m_pAccounts = &out.accounts;
        dialog.m_pCalendars = &out.calendars;
        dialog.m_pCalendarOfEvent = &out.calendarOf;
    }

    std::filesystem::path folder;
    ProgressWindow notify;
    // Declared before the relay, which is built from it: members are constructed in this order and
    // destroyed in the reverse one.
    ScriptedPhone phoneSide;
    PhoneRelay relay{phoneSide};
    CalRun run;
    std::unique_ptr<compat::pim::CPimMaster> store;
};

TEST_F(DatemeshDialogs, DownloadOfAnEmptyCalendarGoesOnToThePcSide)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    COLCalDownloadDlg download(run);
    Download out;
    wire(download, out);
    ASSERT_EQ(verdigo::test::runModal(download), IDOK);
    EXPECT_TRUE(out.events.empty());
    EXPECT_EQ(out.accounts.size(), 1u);
    EXPECT_EQ(out.calendars.size(), 1u);
    // The shortest full run: 8 asks for the accounts, 9 for the calendars, 1 begins a session on
    // the calendar, 3 makes the first read, which finds nothing, and 2 ends the session.
    EXPECT_EQ(calendarCommands(relay), (std::vector<int>{8, 9, 1, 3, 2}));
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    // The shift binds tighter than the or, so this is the stage with 100 in the bits above it. It
    // is the only word, because no event arrived to report a share for.
    EXPECT_EQ(notify.words, (std::vector<unsigned>{unsigned(kStageDownload | 100 << 8)}));
}

TEST_F(DatemeshDialogs, DownloadOfTwoCalendarsMapsEachEventToItsCalendarInDateOrder)
{
    phoneWith({calendarOf(u"1f", u"a1"), calendarOf(u"2a", u"a1")});
    // The phone gets the later event first and the middle one lies in the other calendar, so
    // neither the phone's order nor the calendars' order would pass the check below.
    addEvent(phoneEvent(u"Late", ME_CAL_DATE(2026, 12, 20, 9, 0, 0), u"1f"));
    addEvent(phoneEvent(u"Early", ME_CAL_DATE(2026, 12, 18, 9, 0, 0), u"1f"));
    addEvent(phoneEvent(u"Middle", ME_CAL_DATE(2026, 12, 19, 9, 0, 0), u"2a"));
    COLCalDownloadDlg download(run);
    Download out;
    wire(download, out);
    ASSERT_EQ(verdigo::test::runModal(download), IDOK);
    ASSERT_EQ(out.events.size(), 3u);
    std::vector<std::u16string> subjects;
    for (const auto& event : out.events)
        subjects.push_back(event.m_szSubject);
    EXPECT_EQ(subjects, (std::vector<std::u16string>{u"Early", u"Middle", u"Late"}));
    ASSERT_EQ(out.calendarOf.size(), 3u);
    for (const auto& event : out.events)
        EXPECT_EQ(out.calendarOf[event.GetHandle()], static_cast<const char16_t*>(event.m_hCalendar));
    // The first calendar's two events take three reads, 3, 4 and 4, since the last one only brings
    // the end of the list. The second calendar has one event and so needs 3 and 4.
    EXPECT_EQ(calendarCommands(relay), (std::vector<int>{8, 9, 1, 3, 4, 4, 2, 1, 3, 4, 2}));
    // The words are posted, so they reach the window only when messages are pumped. With a total
    // of 3 the shares are 1 * 50 / 4 = 12 and 2 * 50 / 4 = 25, then 12 again for the second
    // calendar's first event, and 100 once the PC side is read.
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    // The phone reports all three events in each session; the share starts
    // again with the second calendar.
    EXPECT_EQ(notify.percents(kStageDownload), (std::vector<unsigned>{12, 25, 12, 100}));
}

TEST_F(DatemeshDialogs, DownloadSkipsAnEventWithAnInvalidDate)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    // Year 0 makes the start date invalid, while the rest of the event is ordinary.
    addEvent(phoneEvent(u"Broken", ME_CAL_DATE(0, 12, 18, 9, 0, 0), u"1f"));
    addEvent(phoneEvent(u"Fine", ME_CAL_DATE(2026, 12, 18, 9, 0, 0), u"1f"));
    COLCalDownloadDlg download(run);
    Download out;
    wire(download, out);
    ASSERT_EQ(verdigo::test::runModal(download), IDOK);
    ASSERT_EQ(out.events.size(), 1u);
    EXPECT_EQ(std::u16string(out.events.front().m_szSubject), u"Fine");
    EXPECT_EQ(out.calendarOf.size(), 1u);
    // The broken event still costs a read of its own: the download has to step past it to reach
    // the good one.
    EXPECT_EQ(calendarCommands(relay), (std::vector<int>{8, 9, 1, 3, 4, 4, 2}));
}

TEST_F(DatemeshDialogs, DownloadWithAccountsButNoCalendarEndsWithAnEmptyList)
{
    phoneWith({});
    COLCalDownloadDlg download(run);
    Download out;
    wire(download, out);
    ASSERT_EQ(verdigo::test::runModal(download), IDOK);
    EXPECT_TRUE(out.events.empty());
    EXPECT_TRUE(out.items.empty());
    // Without a calendar no session is begun, so there is none to end, and the run still counts as
    // a success.
    EXPECT_EQ(calendarCommands(relay), (std::vector<int>{8, 9}));
}

TEST_F(DatemeshDialogs, DownloadWithoutAnAccountSaysWhatToDo)
{
    // The phone is left without accounts here. The scripted answer closes the box that would
    // otherwise wait for a person.
    FakeMessageBox boxes({IDOK});
    COLCalDownloadDlg download(run);
    Download out;
    wire(download, out);
    ASSERT_EQ(verdigo::test::runModal(download), IDCANCEL);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
        u"Download process failed.\n\nPlease make sure you've added an account and enabled \"Sync Calendar\" on the "
        u"handset for calendar synchronization.");
    EXPECT_EQ(calendarCommands(relay), (std::vector<int>{8}));
}

TEST_F(DatemeshDialogs, AStopRequestEndsTheSessionAndCancels)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    addEvent(phoneEvent(u"One", ME_CAL_DATE(2026, 12, 18, 9, 0, 0), u"1f"));
    addEvent(phoneEvent(u"Two", ME_CAL_DATE(2026, 12, 19, 9, 0, 0), u"1f"));
    // Holding the first read back gives the stop a fixed place in the run: it arrives while a
    // request is still unanswered.
    relay.HoldAt(PhoneRelay::Key(cmdblk::kKindCal, 3), 1);
    COLCalDownloadDlg download(run);
    Download out;
    wire(download, out);
    // The stop is sent, not posted, so the dialog has handled it before the relay is released and
    // the held read can be answered.
    const int result = verdigo::test::runModal(download, [&](CDialog& dialog) {
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding(); }));
        ::SendMessage(dialog.GetSafeHwnd(), WM_SYNC_PROGRESS, kStageCancelled, 0);
        relay.Release();
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(out.events.empty());
    // No 4 follows the 3: the read's reply is given up and the session is ended with 2 before the
    // dialog closes.
    EXPECT_EQ(calendarCommands(relay), (std::vector<int>{8, 9, 1, 3, 2}));
}

TEST_F(DatemeshDialogs, AReadErrorAsksAndRetriesTheSameRead)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    addEvent(phoneEvent(u"One", ME_CAL_DATE(2026, 12, 18, 9, 0, 0), u"1f"));
    addEvent(phoneEvent(u"Two", ME_CAL_DATE(2026, 12, 19, 9, 0, 0), u"1f"));
    relay.WithPhone([](ScriptedPhone& p) {
        p.calendar.FailOn(PhoneCalendar::kReadNext, 1, 52);
        return 0;
    });
    FakeMessageBox boxes({IDRETRY});
    COLCalDownloadDlg download(run);
    Download out;
    wire(download, out);
    ASSERT_EQ(verdigo::test::runModal(download), IDOK);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find(u"Failed to download item"), std::u16string::npos);
    // Both events are there exactly once, so the retry neither skipped the event whose read failed
    // nor took the first one again.
    EXPECT_EQ(out.events.size(), 2u);
}

TEST_F(DatemeshDialogs, ABeginThatFailsSaysSoAndEndsTheSession)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    relay.WithPhone([](ScriptedPhone& p) {
        p.calendar.FailOn(PhoneCalendar::kOpen, 1, 54);
        return 0;
    });
    FakeMessageBox boxes({IDOK});
    COLCalDownloadDlg download(run);
    Download out;
    wire(download, out);
    ASSERT_EQ(verdigo::test::runModal(download), IDCANCEL);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Failed to download item 1 from the handset Calendar.");
    // The end, 2, is sent even though the begin failed, and no read comes between them.
    EXPECT_EQ(calendarCommands(relay), (std::vector<int>{8, 9, 1, 2}));
}

TEST_F(DatemeshDialogs, ADownloadWhoseRequestCannotBeQueuedCancels)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    // The global queue is swapped only after the filler is in place, so a failed assertion above
    // leaves it untouched. It is put back before the results are checked and before the local
    // queue is destroyed.
    CxMsgQueue* const kept = g_pQueue;
    CxMsgQueue full(1);
    int filler = 0;
    ASSERT_GE(full.InsertMessage(&filler, 0, 0, nullptr), 0);
    g_pQueue = &full;
    COLCalDownloadDlg download(run);
    Download out;
    wire(download, out);
    const int result = verdigo::test::runModal(download);
    g_pQueue = kept;
    EXPECT_EQ(result, IDCANCEL);
    // Only the filler is in the queue, so the dialog gave up on its very first request.
    EXPECT_EQ(full.GetMessageCount(), 1);
}

} // namespace
