// Writes and reads back a package the size of a 5,000-contact phone book, next
// to a plain memcpy of the same bytes as the floor. Ends with min/median/max
// of the ratio of write plus read to the memcpy over the repetitions
// (VERDIGO_BENCH_REPETITIONS, default 5), each measured back to back.
#include "bench/RatioSummary.h"
#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

// One packed member of a contact: the name it is stored under, and whether makePhoneBook gives it
// a text or an integer value.
struct Field
{
    const char* key;
    bool text;
};

// About 20 members per contact, as the contact record packs them.
constexpr Field kFields[] = {
    {"m_hHandle", false},
    {"m_strName", true},
    {"m_strFirstName", true},
    {"m_strLastName", true},
    {"m_strMobile", true},
    {"m_strHome", true},
    {"m_strWork", true},
    {"m_strFax", true},
    {"m_strEmail", true},
    {"m_strEmail2", true},
    {"m_strCompany", true},
    {"m_strTitle", true},
    {"m_strAddress", true},
    {"m_strCity", true},
    {"m_strZip", true},
    {"m_strCountry", true},
    {"m_strNote", true},
    {"m_nGroup", false},
    {"m_tBirthday", false},
    {"m_nRingtone", false},
};

// Copies each char into one char16_t without decoding, so it is right for ASCII only. The keys and
// the values made here are all ASCII.
std::u16string widen(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// Three parallel vectors: the same index in each describes one item, so whoever adds an item must
// push to all three. With 20 members a contact, 5,000 contacts give 100,000 items.
struct PhoneBook
{
    std::vector<std::u16string> names;
    std::vector<std::u16string> texts; // empty for integer members
    std::vector<int> numbers;
};

PhoneBook makePhoneBook(int contacts)
{
    PhoneBook book;
    for (int c = 0; c < contacts; ++c) {
        for (const Field& f : kFields) {
            // Contact 12 gives, for example, "m_Contacts_12.m_strCity". The contact number keeps
            // every name in the book distinct, which the lookups by name rely on.
            book.names.push_back(widen("m_Contacts_" + std::to_string(c) + "." + f.key));
            if (f.text) {
                // Adding 5 skips the "m_str" that each text key starts with, so "m_strCity"
                // becomes "City of contact 12". A text key with another prefix would be cut in the
                // wrong place.
                std::string value = std::string(f.key + 5) + " of contact " + std::to_string(c);
                if (std::strcmp(f.key, "m_strMobile") == 0)
                    value = "+44 7700 " + std::to_string(900000 + c);
                book.texts.push_back(widen(value));
                book.numbers.push_back(0);
            } else {
                // The empty text is what tells writeBook to pack the number instead. Text members
                // always get a non-empty value above, so the two cases cannot be confused.
                book.texts.emplace_back();
                // Contact 2 gives 2 * 37 + 11 = 85. The integer members of one contact all share
                // this value, and even contact 19,999 stays far below the limit of an int.
                book.numbers.push_back(c * 37 + 11);
            }
        }
    }
    return book;
}

// Packs the items in book order and picks the text or the integer overload of Add for each. The
// read benchmarks later ask for the same names in the same order.
void writeBook(const PhoneBook& book, CPackageBlk& writer)
{
    for (std::size_t i = 0; i < book.names.size(); ++i) {
        if (book.texts[i].empty())
            writer.Add(book.names[i].c_str(), book.numbers[i]);
        else
            writer.Add(book.names[i].c_str(), book.texts[i].c_str());
    }
}

// A running count for the calling thread alone, so only the difference between two calls means
// anything. RUSAGE_THREAD is specific to Linux.
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

void BM_Write(benchmark::State& state)
{
    const PhoneBook book = makePhoneBook(static_cast<int>(state.range(0)));
    DWORD size = 0;
    // Taken after the book is built, so the faults of making the test data are not charged to the
    // writes.
    const long faultsBefore = minorFaults();
    for (auto _ : state) {
        // A new writer in each pass, so growing its buffer from the start and releasing it again
        // both belong to the measured time.
        CPackageBlk writer(1);
        writeBook(book, writer);
        size = writer.GetPackageSize();
        benchmark::DoNotOptimize(writer.GetPackagePtr());
    }
    state.counters["items"] = static_cast<double>(book.names.size());
    state.counters["package_bytes"] = size;
    // Page faults per write: a buffer that is not kept is faulted in anew each time.
    state.counters["faults"]
        = static_cast<double>(minorFaults() - faultsBefore) / static_cast<double>(state.iterations());
    // Uses the size from the last pass for all of them, which holds because every pass packs the
    // same book.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

void BM_ReadEveryItem(benchmark::State& state)
{
    const PhoneBook book = makePhoneBook(static_cast<int>(state.range(0)));
    CPackageBlk writer(1);
    writeBook(book, writer);
    // The reader takes a non-const pointer, so it gets a writable copy that lives as long as the
    // loop and no longer depends on the writer.
    std::vector<unsigned char> package(writer.GetPackagePtr(), writer.GetPackagePtr() + writer.GetPackageSize());
    for (auto _ : state) {
        // Built anew in each pass, so the cost of setting up the reader is measured together with
        // the lookups.
        CUnpackageBlk reader(package.data(), static_cast<DWORD>(package.size()));
        DWORD total = 0;
        for (const std::u16string& name : book.names) {
            void* data = nullptr;
            DWORD length = 0;
            if (!reader.GetData(name.c_str(), data, length)) {
                state.SkipWithError("item not found");
                // The benchmark loop must be left once SkipWithError has been called, hence the
                // return rather than a break out of the inner loop only.
                return;
            }
            total += length;
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["items"] = static_cast<double>(book.names.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * package.size());
}

// The floor: moving the same bytes once.
void BM_Memcpy(benchmark::State& state)
{
    const PhoneBook book = makePhoneBook(static_cast<int>(state.range(0)));
    CPackageBlk writer(1);
    writeBook(book, writer);
    std::vector<unsigned char> copy(writer.GetPackageSize());
    for (auto _ : state) {
        std::memcpy(copy.data(), writer.GetPackagePtr(), copy.size());
        // Passing the pointer out and then clobbering memory makes the compiler treat the copied
        // bytes as read, so it cannot drop the memcpy.
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * copy.size());
}

// Collects one mean a repetition from each of the two book benchmarks below; main prints their
// ratio after all runs.
bench::RatioSummary g_summary;

// CPU time of this thread: both sides are single-threaded work in this
// process, and the machine these run on is shared.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// What a receiver of the whole book pays: the sender writes it, the receiver
// reads every item back.
void BM_WriteAndReadBook(benchmark::State& state)
{
    const PhoneBook book = makePhoneBook(5000);
    double spent = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        CPackageBlk writer(1);
        writeBook(book, writer);
        // Reads straight from the writer's own buffer, without a copy. The writer must stay alive
        // and unchanged until the last lookup; being declared first, it is also destroyed last.
        CUnpackageBlk reader(const_cast<unsigned char*>(writer.GetPackagePtr()), writer.GetPackageSize());
        DWORD total = 0;
        for (const std::u16string& name : book.names) {
            void* data = nullptr;
            DWORD length = 0;
            if (!reader.GetData(name.c_str(), data, length)) {
                state.SkipWithError("item not found");
                return;
            }
            total += length;
        }
        benchmark::DoNotOptimize(total);
        // Added before the pass's scope ends, so destroying the reader and the writer is not part
        // of the figure, unlike in BM_Write.
        spent += threadSeconds() - start;
    }
    // Mean CPU seconds of one write plus read. The memcpy side adds its mean in seconds too, so
    // the ratio needs no conversion.
    g_summary.add("book", spent / static_cast<double>(state.iterations()));
}

void BM_MemcpyBook(benchmark::State& state)
{
    const PhoneBook book = makePhoneBook(5000);
    CPackageBlk writer(1);
    writeBook(book, writer);
    std::vector<unsigned char> copy(writer.GetPackageSize());
    double spent = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        std::memcpy(copy.data(), writer.GetPackagePtr(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        spent += threadSeconds() - start;
    }
    g_summary.add("memcpy", spent / static_cast<double>(state.iterations()));
}

} // namespace

// The arguments are numbers of contacts, which the functions read through state.range(0); 20,000
// contacts make 400,000 items.
BENCHMARK(BM_Write)->Arg(500)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEveryItem)->Arg(500)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    const int count = bench::repetitions(5);
    // Benchmarks run in the order they are registered, so each repetition's memcpy is followed
    // directly by its write and read. Registering all of one kind first would pull the two sides
    // apart in time.
    for (int r = 0; r < count; ++r) {
        const std::string suffix = "/rep:" + std::to_string(r);
        // Fixed counts: each registration then runs once, one figure a repetition.
        benchmark::RegisterBenchmark(("BM_MemcpyBook" + suffix).c_str(), BM_MemcpyBook)
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(200);
        benchmark::RegisterBenchmark(("BM_WriteAndReadBook" + suffix).c_str(), BM_WriteAndReadBook)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_summary.printRatio("write + read of the 5,000-contact book / memcpy", "book", "memcpy", 25);
    return 0;
}
