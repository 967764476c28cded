// The calendar sync's dialogs against the shared scripted phone behind the
// fake relay and a PC calendar folder under the test's root: the download,
// the update and the whole synchronisation dialog, with the progress words
// the caller's window gets.
#include "compat/commonry/Commonry.h"
#include "compat/pim/calendar/CPimMaster.h"
#include "compat/pim/calendar/CPimProvider.h"
#include "compat/ui/CWnd.h"
#include "compat/win/TextCodec.h"
#include "datemesh_ids.h"
#include "sdk/CxMsgQueue.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "sdk/tests/support/phone/PhoneRelay.h"
#include "sync/Datemesh/dialogs/COLCalDownloadDlg.h"
#include "sync/Datemesh/dialogs/COLCalSyncDlg.h"
#include "sync/Datemesh/dialogs/COLCalUpdateDlg.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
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
    std::vector<unsigned> stages() const
    {
        std::vector<unsigned> out;
        for (const unsigned word : words)
            if (out.empty() || out.back() != (word & 0xFF))
                out.push_back(word & 0xFF);
        return out;
    }
    std::vector<unsigned> percents(unsigned stage) const
    {
        std::vector<unsigned> out;
        for (const unsigned word : words)
            if ((word & 0xFF) == stage)
                out.push_back(word >> 8);
        return out;
    }
    std::vector<unsigned> words;
    HWND syncWindow = nullptr;
    std::function<void(unsigned)> onWord;
};

double oleAt(int y, int mo, int d, int h = 0, int mi = 0)
{
    return compat::pim::oleFromCivil(compat::pim::CivilTime{y, mo, d, h, mi, 0});
}

CCalendarInfo phoneEvent(const std::u16string& subject, ME_CAL_DATE start, const char16_t* calendar)
{
    CCalendarInfo event;
    event.Empty();
    event.m_dwState = 3;
    event.m_Start = start;
    event.m_End = start;
    event.m_End.m_nHour += 1;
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
    void SetUp() override
    {
        // The engine reports no progress of its own: the dialogs drive their bars.
        g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& r) { r.nCurMemory = -1; });
        folder = std::filesystem::path(std::getenv("VERDIGO_ROOT")) / "calendar";
        std::filesystem::create_directories(folder);
        run.notify = notify.GetSafeHwnd();
        run.today = compat::pim::CivilTime{2026, 12, 16, 0, 0, 0};
        run.openStore = [this] {
            return std::make_unique<compat::pim::CPimMaster>(
                std::make_unique<compat::pim::CPimProvider>(folder, compat::pim::CalZone("UTC")), oleAt(2026, 12, 16));
        };
        store = run.openStore();
        store->SetDateWindow(oleAt(2026, 12, 1), true, oleAt(2027, 2, 1), true);
        const auto sync = std::filesystem::path(std::getenv("VERDIGO_ROOT")) / "Sync";
        std::filesystem::create_directories(sync);
        run.mappingFile = sync / "OL-Model-35-0000.cal.calendar";
        run.hasCalCap = true;
        run.maxEntries = 1000;
    }

    void TearDown() override
    {
        if (g_pQueue != keptQueue)
            g_pQueue = keptQueue;
    }

    // A PC calendar item as another program writes it.
    void onPc(const std::string& id, const std::string& subject, const std::string& start)
    {
        std::ofstream(folder / (id + ".ics"))
            << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
               "BEGIN:VEVENT\r\nUID:"
            << id << "\r\nDTSTAMP:20261201T000000Z\r\nDTSTART:" << start << "\r\nDURATION:PT1H\r\nSUMMARY:" << subject
            << "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    }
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
    std::vector<std::u16string> reportColumn(COLCalSyncDlg& dialog, int column)
    {
        std::vector<std::u16string> out;
        for (int i = 0; i < dialog.Report().GetItemCount(); ++i)
            out.push_back(dialog.Report().GetItemText(i, column));
        return out;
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
    ScriptedPhone phoneSide;
    PhoneRelay relay{phoneSide};
    CalRun run;
    std::unique_ptr<compat::pim::CPimMaster> store;
    CxMsgQueue* const keptQueue = g_pQueue;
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
    EXPECT_EQ(calendarCommands(relay), (std::vector<int>{8, 9, 1, 3, 2}));
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    EXPECT_EQ(notify.words, (std::vector<unsigned>{unsigned(kStageDownload | 100 << 8)}));
}

TEST_F(DatemeshDialogs, DownloadOfTwoCalendarsMapsEachEventToItsCalendarInDateOrder)
{
    phoneWith({calendarOf(u"1f", u"a1"), calendarOf(u"2a", u"a1")});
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
    EXPECT_EQ(calendarCommands(relay), (std::vector<int>{8, 9, 1, 3, 4, 4, 2, 1, 3, 4, 2}));
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    // The phone reports all three events in each session; the share starts
    // again with the second calendar.
    EXPECT_EQ(notify.percents(kStageDownload), (std::vector<unsigned>{12, 25, 12, 100}));
}

TEST_F(DatemeshDialogs, DownloadSkipsAnEventWithAnInvalidDate)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    addEvent(phoneEvent(u"Broken", ME_CAL_DATE(0, 12, 18, 9, 0, 0), u"1f"));
    addEvent(phoneEvent(u"Fine", ME_CAL_DATE(2026, 12, 18, 9, 0, 0), u"1f"));
    COLCalDownloadDlg download(run);
    Download out;
    wire(download, out);
    ASSERT_EQ(verdigo::test::runModal(download), IDOK);
    ASSERT_EQ(out.events.size(), 1u);
    EXPECT_EQ(std::u16string(out.events.front().m_szSubject), u"Fine");
    EXPECT_EQ(out.calendarOf.size(), 1u);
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
    EXPECT_EQ(calendarCommands(relay), (std::vector<int>{8, 9}));
}

TEST_F(DatemeshDialogs, DownloadWithoutAnAccountSaysWhatToDo)
{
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
    relay.HoldAt(PhoneRelay::Key(cmdblk::kKindCal, 3), 1);
    COLCalDownloadDlg download(run);
    Download out;
    wire(download, out);
    const int result = verdigo::test::runModal(download, [&](CDialog& dialog) {
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay.Holding(); }));
        verdigo::test::grab(dialog.widget(), "downloading");
        ::SendMessage(dialog.GetSafeHwnd(), WM_SYNC_PROGRESS, kStageCancelled, 0);
        relay.Release();
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(out.events.empty());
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
    EXPECT_EQ(calendarCommands(relay), (std::vector<int>{8, 9, 1, 2}));
}

TEST_F(DatemeshDialogs, ADownloadWhoseRequestCannotBeQueuedCancels)
{
    phoneWith({calendarOf(u"1f", u"a1")});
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
    EXPECT_EQ(full.GetMessageCount(), 1);
}

// ---- the synchronisation dialog and the update

TEST_F(DatemeshDialogs, QuickSyncRunsFromStartToEndAndPostsEachStage)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    addEvent(phoneEvent(u"Dentist", ME_CAL_DATE(2026, 12, 18, 9, 0, 0), u"1f"));
    addEvent(phoneEvent(u"Lunch", ME_CAL_DATE(2026, 12, 19, 12, 0, 0), u"1f"));
    onPc("standup", "Stand-up", "20261217T090000");
    run.settings.quickSync = 1;
    COLCalSyncDlg dialog(run);
    ASSERT_EQ(verdigo::test::runModal(dialog), IDOK);
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    EXPECT_EQ(notify.stages(), (std::vector<unsigned>{kStageReady, kStageDownload, kStageUpdate, kStageDone}));
    // Three rows: the stage word, then (n + 1) * 100 / 4 after each, then the end.
    EXPECT_EQ(notify.percents(kStageUpdate), (std::vector<unsigned>{0, 50, 75, 100, 100}));
    EXPECT_EQ(pcFiles(), 3u);
    EXPECT_EQ(phoneEvents(), 3u);
    EXPECT_EQ(std::filesystem::file_size(run.mappingFile), 3u * CAL_SYNC_PAIR::kRecordSize);
    for (const auto& row : dialog.Rows())
        EXPECT_EQ(row.action, SYNC_IDENTICAL);
}

TEST_F(DatemeshDialogs, NoRowSelectedBeginsAndEndsTheSessionOnly)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    addEvent(phoneEvent(u"Dentist", ME_CAL_DATE(2026, 12, 18, 9, 0, 0), u"1f"));
    onPc("standup", "Stand-up", "20261217T090000");
    FakeMessageBox boxes({IDOK});
    COLCalSyncDlg dialog(run);
    const int result = verdigo::test::runModal(dialog, [&](CDialog&) {
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return dialog.Step() == 1; }));
        EXPECT_EQ(dialog.SelectedCount(), 2);
        verdigo::test::click(verdigo::test::control(dialog, datemesh::ids::kDeselectAll));
        EXPECT_EQ(dialog.SelectedCount(), 0);
        verdigo::test::click(verdigo::test::control(dialog, datemesh::ids::kNext));
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Calendar is synchronized successfully.");
    EXPECT_EQ(calendarCommands(relay), (std::vector<int>{8, 9, 1, 3, 4, 2, 1, 2}));
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    EXPECT_EQ(notify.percents(kStageUpdate), (std::vector<unsigned>{0, 100}));
    EXPECT_EQ(pcFiles(), 1u);
    EXPECT_EQ(phoneEvents(), 1u);
}

TEST_F(DatemeshDialogs, AFullPhoneRefusesTheAddAndTheRunGoesOnWhenAskedTo)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    addEvent(phoneEvent(u"Dentist", ME_CAL_DATE(2026, 12, 18, 9, 0, 0), u"1f"));
    relay.WithPhone([](ScriptedPhone& p) { return p.calendar.capacity = 1; });
    onPc("standup", "Stand-up", "20261217T090000");
    run.settings.quickSync = 1;
    FakeMessageBox boxes({IDOK});
    COLCalSyncDlg dialog(run);
    ASSERT_EQ(verdigo::test::runModal(dialog), IDOK);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
        u"Failed to write the Calendar item to the handset.\nSubject : Stand-up\nDo you want to continue?");
    EXPECT_EQ(phoneEvents(), 1u);
    EXPECT_EQ(pcFiles(), 2u);
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    EXPECT_EQ(notify.stages().back(), kStageDone);
}

TEST_F(DatemeshDialogs, NoRoomByTheCapabilityAsksOnceAndCancelEndsTheRun)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    addEvent(phoneEvent(u"Dentist", ME_CAL_DATE(2026, 12, 18, 9, 0, 0), u"1f"));
    onPc("standup", "Stand-up", "20261217T090000");
    run.maxEntries = 1;
    run.settings.quickSync = 1;
    FakeMessageBox boxes({IDCANCEL});
    COLCalSyncDlg dialog(run);
    ASSERT_EQ(verdigo::test::runModal(dialog), IDCANCEL);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find(u"exceeds the maximum capacity of the handset ( 1 )"), std::u16string::npos);
    EXPECT_EQ(phoneEvents(), 1u);
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    EXPECT_EQ(notify.stages().back(), kStageCancelled);
}

TEST_F(DatemeshDialogs, ARefusedWriteAnsweredCancelEndsTheSessionAndKeepsTheRest)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    onPc("a", "First", "20261217T090000");
    onPc("b", "Second", "20261218T090000");
    relay.WithPhone([](ScriptedPhone& p) {
        p.calendar.FailOn(PhoneCalendar::kAdd, 1, PhoneCalendar::kErrWrite);
        return 0;
    });
    run.settings.quickSync = 1;
    FakeMessageBox boxes({IDCANCEL});
    COLCalSyncDlg dialog(run);
    ASSERT_EQ(verdigo::test::runModal(dialog), IDOK);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(calendarCommands(relay), (std::vector<int>{8, 9, 1, 3, 2, 1, 5, 2}));
    EXPECT_EQ(phoneEvents(), 0u);
    EXPECT_EQ(pcFiles(), 2u);
}

TEST_F(DatemeshDialogs, ARequestThatCannotBeQueuedFailsTheStepAndPostsStageEleven)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    onPc("a", "First", "20261217T090000");
    CxMsgQueue full(1);
    int filler = 0;
    ASSERT_GE(full.InsertMessage(&filler, 0, 0, nullptr), 0);
    // The update's begin finds the queue full.
    notify.onWord = [&](unsigned word) {
        if (word == unsigned(kStageUpdate))
            g_pQueue = &full;
    };
    run.settings.quickSync = 1;
    COLCalSyncDlg dialog(run);
    ASSERT_EQ(verdigo::test::runModal(dialog), IDCANCEL);
    g_pQueue = keptQueue;
    EXPECT_EQ(full.GetMessageCount(), 1);
    EXPECT_EQ(calendarCommands(relay), (std::vector<int>{8, 9, 1, 3, 2}));
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    EXPECT_EQ(notify.stages(), (std::vector<unsigned>{kStageReady, kStageDownload, kStageUpdate, kStageCancelled}));
    EXPECT_EQ(phoneEvents(), 0u);
}

TEST_F(DatemeshDialogs, TheCallerCancelsAQuickSyncWhoseDownloadRunsOutOfSight)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    addEvent(phoneEvent(u"Dentist", ME_CAL_DATE(2026, 12, 18, 9, 0, 0), u"1f"));
    // The caller knows only the window of stage 7; it stops the run as the
    // download begins.
    notify.onWord = [&](unsigned word) {
        if (word == unsigned(kStageDownload) && notify.syncWindow)
            ::SendMessage(notify.syncWindow, WM_SYNC_PROGRESS, kStageCancelled, 0);
    };
    run.settings.quickSync = 1;
    COLCalSyncDlg dialog(run);
    EXPECT_EQ(verdigo::test::runModal(dialog), IDCANCEL);
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    EXPECT_EQ(notify.stages().back(), kStageCancelled);
    EXPECT_EQ(calendarCommands(relay), (std::vector<int>{8, 2}));
    EXPECT_EQ(pcFiles(), 0u);
}

TEST_F(DatemeshDialogs, TheUpdatingDialogStepsItsProgressAndFinishes)
{
    CWndT<QWidget> parent;
    COLCalUpdateDlg update(run, &parent);
    std::vector<std::pair<WPARAM, LPARAM>> asked;
    const int result = verdigo::test::runModal(update, [&](CDialog& dialog) {
        const HWND self = dialog.GetSafeHwnd();
        ::SendMessage(self, WM_CALSYNC_STEP, COLCalUpdateDlg::kStepTotal, 3);
        for (int i = 0; i < 2; ++i)
            ::SendMessage(self, WM_CALSYNC_STEP, COLCalUpdateDlg::kStepDone, 1);
        verdigo::test::grab(dialog.widget(), "updating");
        ::SendMessage(self, WM_CALSYNC_STEP, COLCalUpdateDlg::kStepDone, 1);
        EXPECT_EQ(update.Steps(), 3);
        ::PostMessage(self, WM_CALSYNC_STEP, COLCalUpdateDlg::kStepFinished, 0);
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    EXPECT_EQ(notify.percents(kStageUpdate), (std::vector<unsigned>{50, 75, 100, 100}));
}

TEST_F(DatemeshDialogs, SortingByTheSyncColumnOrdersByEitherStartTime)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    addEvent(phoneEvent(u"Phone late", ME_CAL_DATE(2026, 12, 21, 9, 0, 0), u"1f"));
    addEvent(phoneEvent(u"Phone early", ME_CAL_DATE(2026, 12, 17, 8, 0, 0), u"1f"));
    onPc("mid", "PC middle", "20261219T090000");
    onPc("first", "PC first", "20261216T090000");
    COLCalSyncDlg dialog(run);
    const int result = verdigo::test::runModal(dialog, [&](CDialog&) {
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return dialog.Step() == 1; }));
        dialog.SortByColumn(COLCalSyncDlg::kColSync);
        const auto pc = reportColumn(dialog, COLCalSyncDlg::kColOutlook);
        const auto phone = reportColumn(dialog, COLCalSyncDlg::kColHandset);
        EXPECT_EQ(pc, (std::vector<std::u16string>{u"PC first", u"", u"PC middle", u""}));
        EXPECT_EQ(phone, (std::vector<std::u16string>{u"", u"Phone early", u"", u"Phone late"}));
        // The row data follows its row.
        for (int row = 0; row < 4; ++row) {
            const CAL_SYNC_ROW* data = dialog.RowData(row);
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(data->item ? data->item->Subject : std::u16string(), pc[std::size_t(row)]);
        }
        // The direction column has images only: by image index, the phone's
        // rows (to the PC, 7) before the PC's (to the phone, 8).
        dialog.SortByColumn(COLCalSyncDlg::kColDirection);
        EXPECT_EQ(reportColumn(dialog, COLCalSyncDlg::kColOutlook),
            (std::vector<std::u16string>{u"", u"", u"PC first", u"PC middle"}));
        verdigo::test::grab(dialog.widget(), "four-rows");
        dialog.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(DatemeshDialogs, ClicksToggleTheSelectionAndFlipTheDirection)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    addEvent(phoneEvent(u"Dentist", ME_CAL_DATE(2026, 12, 18, 9, 0, 0), u"1f"));
    COLCalSyncDlg dialog(run);
    const int result = verdigo::test::runModal(dialog, [&](CDialog&) {
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return dialog.Step() == 1; }));
        ASSERT_EQ(dialog.Rows().size(), 1u);
        const CAL_SYNC_ROW& row = dialog.Rows()[0];
        EXPECT_EQ(row.action, SYNC_TO_OUTLOOK);
        dialog.ClickCell(0, COLCalSyncDlg::kColDirection);
        EXPECT_EQ(row.action, SYNC_TO_HANDSET);
        EXPECT_EQ(dialog.Report().GetItemText(0, COLCalSyncDlg::kColRemark), u"Delete item in handset");
        dialog.ClickCell(0, COLCalSyncDlg::kColSync);
        EXPECT_FALSE(row.selected);
        EXPECT_EQ(dialog.SelectedCount(), 0);
        EXPECT_EQ(dialog.Report().GetItemText(0, COLCalSyncDlg::kColRemark), u"Item not selected");
        // An unselected row keeps its direction.
        dialog.ClickCell(0, COLCalSyncDlg::kColDirection);
        EXPECT_EQ(row.action, SYNC_TO_HANDSET);
        dialog.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(DatemeshDialogs, AThousandRowsAndAConflictAsAPersonSeesThem)
{
    phoneWith({calendarOf(u"1f", u"a1")});
    addEvent(phoneEvent(u"Team meeting", ME_CAL_DATE(2026, 12, 18, 9, 0, 0), u"1f"));
    run.settings.quickSync = 1;
    {
        COLCalSyncDlg first(run);
        ASSERT_EQ(verdigo::test::runModal(first), IDOK);
    }
    ASSERT_EQ(pcFiles(), 1u);
    // Both sides change the same event.
    relay.WithPhone([](ScriptedPhone& p) {
        const std::u16string subject = u"Team meeting (room 4)";
        std::memset(p.calendar.events[0].m_szSubject, 0, sizeof p.calendar.events[0].m_szSubject);
        std::memcpy(p.calendar.events[0].m_szSubject, subject.c_str(), subject.size() * sizeof(char16_t));
        return 0;
    });
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        std::string ics = text.str();
        const auto at = ics.find("SUMMARY:Team meeting");
        ASSERT_NE(at, std::string::npos);
        ics.replace(at, 20, "SUMMARY:Team meeting moved");
        std::ofstream(entry.path(), std::ios::trunc) << ics;
    }
    for (int i = 0; i < 999; ++i)
        addEvent(phoneEvent(u"Phone event " + compat::utf8ToUtf16(std::to_string(i)),
            ME_CAL_DATE(2026, 12, 17 + i % 14, 8 + i % 10, i % 60, 0), u"1f"));
    run.settings.quickSync = 0;
    notify.words.clear();
    COLCalSyncDlg second(run);
    const int result = verdigo::test::runModal(
        second,
        [&](CDialog&) {
            ASSERT_TRUE(verdigo::test::pumpUntil([&] { return second.Step() == 1; }, std::chrono::seconds(60)));
            ASSERT_EQ(second.Rows().size(), 1000u);
            const auto conflicts = std::count_if(second.Rows().begin(), second.Rows().end(),
                [](const CAL_SYNC_ROW& r) { return r.action == SYNC_CONFLICT; });
            EXPECT_EQ(conflicts, 1);
            second.SortByColumn(COLCalSyncDlg::kColRemark);
            verdigo::test::grab(second.widget(), "thousand-rows");
            second.EndDialog(IDCANCEL);
        },
        std::chrono::seconds(90));
    EXPECT_EQ(result, IDCANCEL);
}

} // namespace
