// The contacts module's store and diff, each beside its floor in the same
// run: load and save of a 20,000-contact store against writing (synced) and
// reading the same bytes as one file; and the update's change list between
// two 20,000-contact books against the same work on 10,000 (twice the book
// should cost about twice the time, not four times). Before them, once, the
// first load in the process (memory never touched before) beside the first
// read of the file, with the page faults each took.
#include "modules/Rolodeck/store/CContactChange.h"
#include "modules/Rolodeck/store/ContactStoreFile.h"

#include "bench/RatioSummary.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace rolodeck;

namespace {

bench::RatioSummary g_summary;

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ContactList makeBook(int count, DWORD firstHandle)
{
    ContactList book;
    for (int i = 0; i < count; ++i) {
        const std::u16string n = [&] {
            std::u16string s;
            for (char c : std::to_string(i))
                s += char16_t(c);
            return s;
        }();
        CPersonalInfo contact;
        contact.SetName((u"Person " + n).c_str());
        contact.SetMemory(1);
        contact.SetHandle(firstHandle + DWORD(i));
        contact.SetFlag(kFlagClean);
        contact.Add(0x0701, (u"Given" + n).c_str());
        contact.Add(0x0702, (u"Family" + n).c_str());
        contact.Add(0x0B03, (u"+4479" + n).c_str(), nullptr, 0, 1);
        contact.Add(0x0B02, (u"020" + n).c_str());
        contact.Add(0x0800, (u"p" + n + u"@example.org").c_str());
        contact.Add(0x0913, (u"Street " + n).c_str(), nullptr, 7);
        contact.Add(0x0A00, (u"Note " + n).c_str());
        book.push_back(contact);
    }
    return book;
}

const fs::path& folder()
{
    static const fs::path path = [] {
        char name[] = "/tmp/bench_rolodeck.XXXXXX";
        return fs::path(::mkdtemp(name));
    }();
    return path;
}

const ContactList& book20k()
{
    static const ContactList book = makeBook(20000, 0x10000);
    return book;
}

long pageFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// The first load of the process against the first read of the same file:
// both into memory the process never had, so both pay their page faults.
void firstLoad()
{
    ContactStoreFile store(folder() / "first");
    std::string why;
    if (!store.Save({}, {}, book20k(), &why)) {
        std::printf("first load: save failed: %s\n", why.c_str());
        return;
    }
    long faults = pageFaults();
    double start = now();
    std::vector<std::uint8_t> back;
    ContactStoreFile::ReadWholeFile(store.storePath(), back, nullptr);
    const double readTime = now() - start;
    const long readFaults = pageFaults() - faults;
    faults = pageFaults();
    start = now();
    ContactList contacts;
    AccountList accounts;
    GroupList groups;
    store.Load(contacts, accounts, groups);
    const double loadTime = now() - start;
    std::printf("first load of the 20,000-contact store: %.1f ms, %ld page faults; first read of its %zu bytes: "
                "%.1f ms, %ld page faults\n",
        loadTime * 1e3, pageFaults() - faults, back.size(), readTime * 1e3, readFaults);
}

void BM_StoreSaveAndLoad(benchmark::State& state)
{
    ContactStoreFile store(folder() / "store");
    double spent = 0;
    for (auto _ : state) {
        const double start = now();
        std::string why;
        if (!store.Save({}, {}, book20k(), &why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        {
            ContactList contacts;
            AccountList accounts;
            GroupList groups;
            if (store.Load(contacts, accounts, groups).kind != ContactStoreFile::LoadKind::Loaded) {
                state.SkipWithError("load failed");
                return;
            }
            benchmark::DoNotOptimize(contacts.size());
        }
        // Freeing the loaded list is counted: a program that loads a store pays it too.
        spent += now() - start;
    }
    g_summary.add("store", spent / static_cast<double>(state.iterations()));
}

// The same bytes written to one file, synced, and read back whole.
void BM_FileWriteAndRead(benchmark::State& state)
{
    const auto bytes = ContactStore::WriteStore({}, {}, book20k());
    const fs::path path = folder() / "plain.bin";
    double spent = 0;
    for (auto _ : state) {
        const double start = now();
        const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())
            || ::fsync(fd) != 0) {
            state.SkipWithError("write failed");
            return;
        }
        ::close(fd);
        std::vector<std::uint8_t> back;
        ContactStoreFile::ReadWholeFile(path, back, nullptr);
        benchmark::DoNotOptimize(back.data());
        spent += now() - start;
    }
    g_summary.add("file", spent / static_cast<double>(state.iterations()));
}

// Working list = the phone book with every tenth contact changed, every
// hundredth deleted and 1% new; the phone book in reverse order.
void changeList(benchmark::State& state, int count, const char* measure)
{
    ContactList phone = makeBook(count, 0x10000);
    phone.reverse();
    ContactList working = makeBook(count, 0x10000);
    int i = 0;
    for (auto& contact : working) {
        if (i % 10 == 0)
            contact.SetFlag(kFlagChanged);
        if (i % 100 == 1)
            contact.SetFlag(kFlagDeleted);
        if (i % 100 == 2)
            contact.SetHandle(kNoHandle);
        ++i;
    }
    double spent = 0;
    for (auto _ : state) {
        const double start = now();
        std::list<CContactChange> changes;
        const auto counts = BuildChangeList(working, phone, changes);
        benchmark::DoNotOptimize(counts.adds);
        spent += now() - start;
    }
    g_summary.add(measure, spent / static_cast<double>(state.iterations()));
}

void BM_ChangeList20k(benchmark::State& state)
{
    changeList(state, 20000, "changes20k");
}

void BM_ChangeList10k(benchmark::State& state)
{
    changeList(state, 10000, "changes10k");
}

} // namespace

int main(int argc, char** argv)
{
    // The allocator keeps what is freed, for the case and the floor alike.
    // Left to itself, glibc gives freed memory back to the system or not
    // depending on the largest block the process has freed so far, so whether
    // a repetition pays page faults for the memory the one before freed
    // (about 3,000 faults, 40-60 µs each on this machine, for the loaded
    // list) would follow the history of the process, not the code measured.
    // The first load, which pays them, is timed apart (firstLoad).
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    firstLoad();
    const int count = bench::repetitions(5);
    for (int r = 0; r < count; ++r) {
        const std::string suffix = "/rep:" + std::to_string(r);
        benchmark::RegisterBenchmark(("BM_FileWriteAndRead" + suffix).c_str(), BM_FileWriteAndRead)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
        benchmark::RegisterBenchmark(("BM_StoreSaveAndLoad" + suffix).c_str(), BM_StoreSaveAndLoad)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
        benchmark::RegisterBenchmark(("BM_ChangeList10k" + suffix).c_str(), BM_ChangeList10k)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20);
        benchmark::RegisterBenchmark(("BM_ChangeList20k" + suffix).c_str(), BM_ChangeList20k)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_summary.printRatio("save + load of the 20,000-contact store / write + read of its bytes", "store", "file");
    g_summary.printRatio("change list of 20,000 / of 10,000 contacts (2 is linear)", "changes20k", "changes10k");
    std::error_code ec;
    fs::remove_all(folder(), ec);
    return 0;
}
