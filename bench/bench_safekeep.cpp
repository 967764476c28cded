// The backup wizard, each case beside its floor in the same repetition:
// backing up 5,000 contacts, 20,000 messages and 2,000 events through the
// shared scripted phone and its relay thread, with the process page as the
// wizard runs it, against writing the same records to one file
// (BM_BackupThroughRelay: time, and the growth of the peak resident size);
// merging 5,000 backup contacts with 5,000 phone contacts against computing
// their checksums alone (BM_MergeContacts; the aim is well under a second);
// and listing a folder of 300 backups as the restore select page checks
// them against reading their headers alone (BM_ListBackups300).
#include "bench/QuietBoxes.h"
#include "bench/RatioSummary.h"
#include "bench/ScratchRoot.h"

#include "backup/file/CBackupFile.h"
#include "backup/merge/MergeRules.h"
#include "backup/wizard/CBackupWizProcessPage.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/win/AtomicFile.h"
#include "sdk/tests/support/phone/PhoneRelay.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace safekeep;

namespace {

constexpr int kContacts = 5000;
constexpr int kMessages = 20000;
constexpr int kEvents = 2000;
constexpr int kBackups = 300;

bench::RatioSummary g_summary;

// The run's files, in the suite root (bench::ScratchRoot's unless one is
// given), so that a run made its own leaves nothing behind.
fs::path benchFolder()
{
    // std::getenv returns null for an unset variable, and a path can't be built from null. Call
    // this only from the cases, which main runs once its ScratchRoot stands.
    return fs::path(std::getenv("VERDIGO_ROOT")) / "bench";
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::u16string number(int i)
{
    const std::string digits = std::to_string(i);
    // The digits are plain ASCII, so widening each char by itself gives valid UTF-16.
    return std::u16string(digits.begin(), digits.end());
}

CPersonalInfo contact(int i)
{
    CPersonalInfo c;
    c.SetName((u"Contact " + number(i)).c_str());
    c.SetMemory(1);
    // Adding 10000 keeps the last part at five digits for every index used here (up to 5,999, from
    // backupsFolder), so numbers are distinct and equally long: contact 7 gets +44 7700 910007.
    c.AddPhone(0x0B03, (u"+44 7700 9" + number(10000 + i)).c_str(), u"", nullptr, 0, 0);
    c.Add(0x0701, (u"A note about contact " + number(i)).c_str(), u"", 0, 0);
    return c;
}

CCalendarInfo event(int i)
{
    CCalendarInfo e;
    e.m_dwState = 1;
    // The remainders keep every date valid: the day stops at 28, which each month has, and the
    // latest start is 16:00, so the end falls on the same day. Event 30 is 3 July, 15:00 to 16:00.
    e.m_Start = ME_CAL_DATE(2026, 1 + i % 12, 1 + i % 28, 9 + i % 8, 0, 0);
    e.m_End = ME_CAL_DATE(2026, 1 + i % 12, 1 + i % 28, 10 + i % 8, 0, 0);
    const std::u16string title = u"Meeting " + number(i);
    // copy() writes no terminating zero, so the subject ends at the zero that the array already
    // holds after it. The longest title, "Meeting 1999", takes 12 characters.
    title.copy(e.m_szSubject, title.size());
    return e;
}

void fillPhone(verdigo::test::ScriptedPhone& phone)
{
    for (int i = 0; i < kContacts; ++i)
        phone.book.Add(contact(i));
    // The index modulo 500 spreads the messages over 500 senders, 40 each, whose numbers are those
    // of contacts 0 to 499. The last argument rises by one from message to message, so no two
    // messages are equal.
    for (int i = 0; i < kMessages; ++i)
        phone.sms.Add(verdigo::test::MakeMessage(u"+44 7700 9" + number(10000 + i % 500),
            u"Message number " + number(i) + u" of the benchmark's phone", 1765000000 + i));
    for (int i = 0; i < kEvents; ++i)
        phone.calendar.Add(event(i));
}

std::uint64_t peakKiB()
{
    // Linux gives ru_maxrss in KiB. It is the highest value the process has reached so far and
    // doesn't fall when memory is freed.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return std::uint64_t(usage.ru_maxrss);
}

// The same records, encoded and written to one file that is synced once.
double writeRecordsFloor(const verdigo::test::ScriptedPhone& phone, const fs::path& target)
{
    const auto start = std::chrono::steady_clock::now();
    compat::AtomicFile out;
    if (!out.open(target))
        return 0;
    Bytes record;
    for (const CPersonalInfo& c : phone.book.contacts) {
        // The phone is const here and the flag has to be cleared before encoding, so the work is
        // done on a copy. The cost of that copy is part of the floor.
        CPersonalInfo copy = c;
        copy.SetFlag(0);
        record.clear();
        putContact(record, copy);
        out.write(record);
    }
    for (const CSmContext& m : phone.sms.messages) {
        record.clear();
        // A record that can't be encoded is left out of the file; whatever it had put into the
        // buffer goes at the next clear().
        if (putMessage(record, m))
            out.write(record);
    }
    for (const CCalendarInfo& e : phone.calendar.events) {
        record.clear();
        if (putEvent(record, e))
            out.write(record);
    }
    // The commit comes before the clock is read, so finishing the file counts as part of the
    // floor.
    out.commit();
    return secondsSince(start);
}

void BM_BackupThroughRelay(benchmark::State& state)
{
    // The library calls this function anew for each repetition. The static phone is filled in the
    // first one and reused after that; the check for an empty book keeps later calls from adding
    // the same records again.
    static verdigo::test::ScriptedPhone phone;
    if (phone.book.contacts.empty())
        fillPhone(phone);
    const fs::path folder = benchFolder() / "backup";
    fs::create_directories(folder);
    for (auto _ : state) {
        // The floor runs before peakBefore is read, so memory it needed already belongs to the
        // earlier peak and isn't charged to the backup.
        const double floor = writeRecordsFloor(phone, folder / "floor.bin");
        verdigo::test::PhoneRelay relay(phone);
        BackupSelection selection;
        selection.path = (folder / "phone.mbk").u16string();
        selection.modules = kModuleContacts | kModuleMessages | kModuleCalendar;
        const std::uint64_t peakBefore = peakKiB();
        const auto start = std::chrono::steady_clock::now();
        {
            // The page has a block of its own so that its destruction falls inside the measured
            // time, and so that it is gone before the relay, which was made first.
            CBackupWizProcessPage page(1);
            page.setSelection(selection);
            page.Start();
            // The page runs on this thread's event queue, so the loop has to keep serving it. The
            // state is looked at again after each pass, which 50 ms bounds; a page that never
            // reached kFinished would keep the loop going.
            while (page.runState() != kFinished)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            // Finished says only that the run is over, so success has to be asked for separately.
            if (!page.written())
                state.SkipWithError("the backup was not written");
        }
        const double seconds = secondsSince(start);
        // With UseManualTime this is the time reported, which leaves the floor and the relay's
        // setup out of it.
        state.SetIterationTime(seconds);
        g_summary.add("backup", seconds);
        g_summary.add("backupFloor", floor);
        // The peak can't fall, so the unsigned subtraction doesn't wrap. A repetition that fits
        // within an earlier one's peak adds 0 here, so the first one tells the most.
        g_summary.add("peakMiB", double(peakKiB() - peakBefore) / 1024.0);
        g_summary.add("sizeMiB", double(fs::file_size(folder / "phone.mbk")) / (1024.0 * 1024.0));
    }
}

void BM_MergeContacts(benchmark::State& state)
{
    std::vector<CPersonalInfo> file, phone;
    for (int i = 0; i < kContacts; ++i) {
        // The file's copy is stored before the phone's changes are made. Of each five contacts
        // three stay alike, one gains a field and one moves to another handle: contact 7 is 0x1007
        // in the file and 0x9007 on the phone. File handles end at 0x2387, well below 0x9000, so a
        // moved contact can't land on another's handle.
        CPersonalInfo c = contact(i);
        c.SetHandle(DWORD(0x1000 + i));
        c.UpdateCheckSumHandle();
        file.push_back(c);
        // A fifth changed on the phone, a fifth under another handle.
        if (i % 5 == 1)
            c.Add(0x0701, u"changed on the phone", u"", 0, 0);
        if (i % 5 == 2)
            c.SetHandle(DWORD(0x9000 + i));
        // The checksum is brought up to date again because the changes above came after the first
        // one was computed.
        c.UpdateCheckSumHandle();
        phone.push_back(c);
    }
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        DWORD sum = 0;
        for (CPersonalInfo& c : file) {
            c.UpdateCheckSumHandle();
            sum += c.GetCheckSum();
        }
        for (CPersonalInfo& c : phone) {
            c.UpdateCheckSumHandle();
            sum += c.GetCheckSum();
        }
        // Without a use of the sum the compiler could drop the loops that make up the floor.
        benchmark::DoNotOptimize(sum);
        const double floor = secondsSince(start);
        start = std::chrono::steady_clock::now();
        const auto queue = mergeContacts(file, phone);
        benchmark::DoNotOptimize(queue.size());
        // The clock stops while the queue still exists, so freeing it isn't counted.
        const double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        g_summary.add("merge", seconds * 1000);
        g_summary.add("checksums", floor * 1000);
    }
}

fs::path backupsFolder()
{
    const fs::path folder = benchFolder() / "list300";
    // The marker is written last, after all the backups, so a folder whose filling was cut short
    // is filled again from the start. Later repetitions find it and return at once.
    if (fs::exists(folder / "done"))
        return folder;
    fs::create_directories(folder);
    for (int i = 0; i < kBackups; ++i) {
        // The spool is declared before the backup that is given it, so it outlives that backup. It
        // is closed before it is handed over, and each backup gets its own 20 contacts: backup 2
        // holds 40 to 59.
        CSpoolFile spool(folder);
        spool.Create();
        Bytes record;
        for (int c = 0; c < 20; ++c) {
            record.clear();
            putContact(record, contact(i * 20 + c));
            spool.Append(record);
        }
        spool.Close();
        CBackupFile backup;
        backup.Info().mask = kModuleContacts;
        backup.Info().note = u"Backup number " + number(i);
        backup.SetSpool(kTagContacts, spool);
        backup.Write(folder / ("backup" + std::to_string(1000 + i) + ".mbk"));
    }
    std::ofstream(folder / "done");
    return folder;
}

void BM_ListBackups300(benchmark::State& state)
{
    // The first call writes the 300 backups, before either clock starts.
    const fs::path folder = backupsFolder();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::size_t headers = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() != ".mbk")
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            char head[kHeaderSize];
            // read() fails on a file shorter than a whole header, so such a file isn't counted.
            headers += in.read(head, sizeof head) ? 1 : 0;
        }
        const double floor = secondsSince(start);
        start = std::chrono::steady_clock::now();
        std::vector<BackupInfo> listed;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() != ".mbk")
                continue;
            CBackupFile file;
            if (file.Verify(entry.path()))
                listed.push_back(file.Info());
        }
        const double seconds = secondsSince(start);
        // Both counts must be complete, since files that were passed over would make either time
        // look shorter than it is.
        if (listed.size() != std::size_t(kBackups) || headers != std::size_t(kBackups))
            state.SkipWithError("not every backup was listed");
        state.SetIterationTime(seconds);
        g_summary.add("list", seconds * 1000);
        g_summary.add("headers", floor * 1000);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The 0 keeps a platform the user has already set. QApplication reads the variable when it is
    // constructed, so this has to come first.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Declared ahead of the application objects, so it is destroyed after them and the folder
    // lasts as long as anything that may use it.
    const bench::ScratchRoot root("bench_safekeep");
    if (root.failed())
        return 1;
    QApplication app(argc, argv);
    CWinApp winApp;
    bench::QuietBoxes boxes;
    benchmark::Initialize(&argc, argv);
    using Case = void (*)(benchmark::State&);
    const std::pair<const char*, Case> cases[] = {{"BM_BackupThroughRelay", BM_BackupThroughRelay},
        {"BM_MergeContacts", BM_MergeContacts}, {"BM_ListBackups300", BM_ListBackups300}};
    // One iteration per repetition means each repetition adds one value per name to the summary,
    // with a case and its floor taken close together.
    for (const auto& [name, function] : cases)
        benchmark::RegisterBenchmark(name, function)
            ->Iterations(1)
            ->Repetitions(bench::repetitions(5))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    g_summary.printValues("backing up 5,000 contacts, 20,000 messages, 2,000 events", "backup", "s");
    g_summary.printRatio("  backup / the same records written to one file", "backup", "backupFloor");
    g_summary.printValues("  the backup's rise above the process's earlier peak resident size", "peakMiB", "MiB");
    g_summary.printValues("  the backup file", "sizeMiB", "MiB");
    g_summary.printValues("merging 5,000 backup contacts with 5,000 phone contacts", "merge", "ms");
    g_summary.printRatio("  merge / their checksums alone", "merge", "checksums");
    g_summary.printValues("listing 300 backups", "list", "ms");
    g_summary.printRatio("  listing / reading their headers alone", "list", "headers");
    benchmark::Shutdown();
    return 0;
}
