// The calendar sync's dialogs against the shared scripted phone behind the
// fake relay, each beside its floor in the same run: a quick sync that
// applies 2,000 rows (2,000 new PC items written to the phone), with the
// bytes written to the mapping file (aim: growing with the rows, not their
// square; floor: the same 2,000 add round trips without the dialog), and
// the download of 1,000 events (time and peak memory; floor: the same
// reads through the relay without the dialog).
#include "compat/commonry/CapabilityTables.h"
#include "compat/commonry/Commonry.h"
#include "compat/pim/calendar/CPimMaster.h"
#include "compat/pim/calendar/CPimProvider.h"
#include "compat/ui/CWnd.h"
#include "compat/ui/MessagePump.h"
#include "compat/win/Messages.h"
#include "sdk/tests/support/phone/PhoneRelay.h"
#include "sync/Datemesh/CalRequests.h"
#include "sync/Datemesh/CalSync.h"
#include "sync/Datemesh/tests/support/DownloadHolder.h"
#include "sync/Datemesh/view/COLCalDownloadDlg.h"
#include "sync/Datemesh/view/COLCalSyncDlg.h"

#include "bench/RatioSummary.h"
#include "bench/ScratchRoot.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using verdigo::test::PhoneRelay;
using verdigo::test::ScriptedPhone;

namespace {

// Times two calendar dialogs and, after each, a RoundTrips window that sends the comparable
// requests through a new PhoneRelay; the figures gather in g_summary. Each benchmark body prepares
// its ScriptedPhone first, runs the clock just around DoModal or runRoundTrips, and stops the
// relay before leaving the scope. main sets up the scratch folder, Qt, the message pump and the
// published capability before the bodies run, and prints the summary once they are done.
constexpr int kRows = 2000;
constexpr int kEvents = 1000;

bench::RatioSummary g_summary;

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ru_maxrss is the highest resident size the process has reached so far, in kilobytes on Linux, so
// it never falls. The difference of two calls shows only growth beyond every earlier peak: with
// 90,000 already reached, a step that climbs from 60,000 to 80,000 adds 0.
long peakKilobytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The variable is read on each call and must be set by then, as a path cannot be made from a null
// pointer. main makes its ScratchRoot before any benchmark calls this.
fs::path root()
{
    return fs::path(std::getenv("VERDIGO_ROOT"));
}

void publishCalendarCapability()
{
    ME_CAPABILITY cap{};
    // quickRun gives the same id as the run's phoneId, so change the two together.
    std::copy_n(u"35000011", 8, cap.szDeviceId);
    commonry::CapabilityTables tables;
    CAL_CAP_INFO calendar{};
    calendar.nKind = 3;
    calendar.nMaxEntries = 100000;
    tables.calendars = {calendar};
    commonry::publishCapability(cap, tables);
}

void onePhoneCalendar(ScriptedPhone& phone)
{
    Pim::CAccount account;
    account.SetHandle(u"a1");
    account.SetType(u"com.google");
    phone.calendar.accounts = {account};
    Calendar::CCalendar calendar;
    calendar.SetHandle(u"1f");
    // Ties the calendar to the account above by its handle. The calendar's own handle, 1f, is also
    // named by RoundTrips and by the events of BM_Download, so these places must agree.
    calendar.SetAccountHandle(CxString(u"a1"));
    phone.calendar.calendars = {calendar};
    phone.calendar.capacity = 100000;
}

datemesh::CalSyncRun quickRun(const fs::path& folder)
{
    datemesh::CalSyncRun run;
    run.model = u"AndroidME";
    run.phoneId = u"35000011";
    run.settings.quickSync = 1;
    run.settings.beginInterval = 7;
    run.settings.endInterval = 7;
    run.syncFolder = root() / "Sync";
    run.calendarFolder = folder;
    // Built from the three fields assigned above, so they must be set first. Model and id are
    // fixed, so each repetition gets the same path.
    run.mappingPath = datemesh::MappingFilePath(run.syncFolder, run.model, run.phoneId, u"");
    fs::create_directories(run.syncFolder);
    return run;
}

// Sends one request after each reply until count replies came: the relay's
// round trips with nothing else around them.
class RoundTrips : public CWndT<QWidget>
{
public:
    RoundTrips(int command, int count)
        : m_command(command)
        , m_left(count)
    { }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != relay::WM_CAL_REPLY)
            return CWnd::WindowProc(message, wParam, lParam);
        delete reinterpret_cast<relay::CCalCmdBlk*>(lParam);
        // The next request goes out from inside the handler, so only one is under way at a time.
        // With a count of 3, runRoundTrips sends the first, replies one and two each send another,
        // and the third brings m_left to 0 and sends nothing.
        if (--m_left > 0)
            sendNext();
        return 0;
    }
    // m_sent still holds the number of earlier sends while the command is chosen, and is raised
    // only afterwards. Adds use the same command from the first send on.
    void sendNext()
    {
        datemesh::CalRequest request;
        request.command = m_command;
        // A read session begins and reads first, as the download does.
        if (m_command == datemesh::kCalReadNext && m_sent == 0)
            request.command = datemesh::kCalBegin;
        else if (m_command == datemesh::kCalReadNext && m_sent == 1)
            request.command = datemesh::kCalReadFirst;
        request.calendar = u"1f";
        ++m_sent;
        request.sessionType = m_command == datemesh::kCalAdd ? 2 : 0;
        // This is the address of the member, so the object must outlive the request, and each add
        // carries the event that the caller filled in before the first send.
        request.event = &m_event;
        datemesh::SendCalRequest(request, GetSafeHwnd(), nullptr);
    }
    bool done() const { return m_left <= 0; }
    CCalendarInfo m_event;

private:
    int m_command;
    int m_left;
    int m_sent = 0;
};

// The first request has to be sent here, because WindowProc sends only in answer to a reply. After
// that the loop just keeps events moving until the last reply is counted.
void runRoundTrips(RoundTrips& trips)
{
    trips.sendNext();
    while (!trips.done())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void BM_ApplyRows(benchmark::State& state)
{
    for (auto _ : state) {
        const fs::path folder = root() / ("apply-" + std::to_string(std::rand()));
        fs::create_directories(folder);
        for (int i = 0; i < kRows; ++i) {
            char start[32];
            // Days stop at 28, so the date exists in every month. Row 1999 gives month 1 + 7, day
            // 1 + 11 and hour 7, that is 20260812T070000.
            std::snprintf(start, sizeof start, "2026%02d%02dT%02d0000", 1 + i % 12, 1 + i % 28, i % 24);
            std::ofstream(folder / ("row-" + std::to_string(i) + ".ics"))
                << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VEVENT\r\nUID:row-" << i
                << "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:" << start << "\r\nDURATION:PT1H\r\nSUMMARY:Row " << i
                << "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        }
        ScriptedPhone phone;
        onePhoneCalendar(phone);
        double applied = 0;
        std::uint64_t mappingBytes = 0;
        std::size_t written = 0;
        {
            PhoneRelay relay(phone);
            const datemesh::CalSyncRun run = quickRun(folder);
            // A mapping file left by an earlier repetition would already know rows of the same
            // names, so it goes before the dialog is made.
            fs::remove(run.mappingPath);
            datemesh::COLCalSyncDlg dialog(run, {2026, 6, 1, 12, 0, 0}, compat::pim::CalZone("UTC"), false);
            const double start = now();
            dialog.DoModal();
            applied = now() - start;
            mappingBytes = dialog.MapTable().BytesWritten();
            relay.Stop();
            written = phone.calendar.events.size();
        }
        // A second, empty phone keeps the events written by the dialog out of the floor's run.
        ScriptedPhone floorPhone;
        onePhoneCalendar(floorPhone);
        double floorTime = 0;
        {
            PhoneRelay relay(floorPhone);
            RoundTrips trips(datemesh::kCalAdd, kRows);
            trips.m_event.Empty();
            trips.m_event.m_dwState = 3;
            trips.m_event.m_Start = ME_CAL_DATE(2026, 6, 1, 9, 0, 0);
            const double start = now();
            runRoundTrips(trips);
            floorTime = now() - start;
            relay.Stop();
        }
        fs::remove_all(folder);
        g_summary.add("apply", applied);
        g_summary.add("apply floor", floorTime);
        // Stays about level if the bytes grow with the rows, and rises with kRows if they grow
        // with its square.
        g_summary.add("mapping bytes per row", double(mappingBytes) / kRows);
        state.counters["events_written"] = double(written);
        state.counters["mapping_bytes"] = double(mappingBytes);
    }
}
// The library's own time covers the whole loop body, file writing and floor included. The dialog's
// time alone is in the summary, which gets one value per measure from each of the three
// repetitions.
BENCHMARK(BM_ApplyRows)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_Download(benchmark::State& state)
{
    for (auto _ : state) {
        ScriptedPhone phone;
        onePhoneCalendar(phone);
        for (int i = 0; i < kEvents; ++i) {
            CCalendarInfo e;
            e.Empty();
            e.m_dwState = 3;
            e.m_Start = ME_CAL_DATE(2026, 1 + i % 12, 1 + i % 28, i % 24, 0, 0);
            e.m_End = ME_CAL_DATE(2026, 1 + i % 12, 1 + i % 28, (i + 1) % 24, 0, 0);
            const std::u16string subject = u"Event " + std::u16string(1, char16_t(u'A' + i % 26));
            // Copies the characters without a terminator, so the field must already be zero after
            // them. Event 27 gets the letter at 27 % 26 = 1, which makes "Event B".
            std::memcpy(e.m_szSubject, subject.c_str(), subject.size() * sizeof(char16_t));
            e.m_hCalendar = u"1f";
            phone.calendar.Add(e);
        }
        const fs::path folder = root() / "download-pc";
        fs::create_directories(folder);
        double downloaded = 0;
        long grew = 0;
        {
            PhoneRelay relay(phone);
            compat::pim::CPimMaster store(
                std::make_unique<compat::pim::CPimProvider>(folder, compat::pim::CalZone("UTC")),
                compat::pim::oleFromCivil({2026, 6, 1, 0, 0, 0}));
            datemesh_test::DownloadHolder got;
            datemesh::COLCalDownloadDlg dialog(got.targets(&store), nullptr);
            const long before = peakKilobytes();
            const double start = now();
            dialog.DoModal();
            downloaded = now() - start;
            grew = peakKilobytes() - before;
            relay.Stop();
            state.counters["events"] = double(got.events.size());
        }
        double floorTime = 0;
        {
            PhoneRelay relay(phone);
            // One session: the begin, the first read, the next ones until the end.
            RoundTrips trips(datemesh::kCalReadNext, kEvents + 2);
            const double start = now();
            runRoundTrips(trips);
            floorTime = now() - start;
            relay.Stop();
        }
        g_summary.add("download", downloaded);
        g_summary.add("download floor", floorTime);
        g_summary.add("download peak growth", double(grew));
        state.counters["peak_growth_kb"] = double(grew);
    }
}
BENCHMARK(BM_Download)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Stays alive until main returns, so the folder is there for each run and for the summary.
    const bench::ScratchRoot root("bench_datemesh_sync");
    if (root.failed())
        return 1;
    QApplication app(argc, argv);
    // The relay's posted replies reach the dialogs through the message pump.
    compat::ui::MessagePump::joinCurrentThread();
    publishCalendarCapability();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The names must match those given to g_summary.add, and the floor comes second as the
    // divisor.
    g_summary.printRatio(
        "a quick sync applying 2,000 rows to the phone against the same add round trips", "apply", "apply floor");
    g_summary.printValues("mapping file bytes written per applied row", "mapping bytes per row", "bytes");
    g_summary.printRatio(
        "downloading 1,000 events against the same reads through the relay", "download", "download floor");
    g_summary.printValues("peak memory growth while downloading 1,000 events", "download peak growth", "KB");
    return 0;
}
