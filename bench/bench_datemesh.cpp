// The calendar sync's hot loops beside their floors in the same run: the
// phone checksum of 5,000 events whose every text is full length (aim: no
// heap allocation; floor: a wrapping sum of the same bytes), and lookups by
// entry id in a calendar folder of 5,000 items (aim: one file read per
// lookup of a known id; floor: reading that one file).
#include "compat/pim/calendar/CPimMaster.h"
#include "compat/pim/calendar/CPimProvider.h"
#include "compat/pim/calendar/CalZone.h"
#include "datamodel/CCalendarInfo.h"
#include "datamodel/Checksums.h"

#include "bench/RatioSummary.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Constant-initialised, so it is ready even for allocations made while other globals are being
// constructed.
std::atomic<std::uint64_t> g_allocations{0};

} // namespace

// Counts the program's heap allocations, so a loop can show it makes none.
// The replacements pair malloc with free; g++ at -O2 inlines them into the
// library's new and delete expressions and takes that for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// The default array and nothrow forms of new end up here and are counted as well. Over-aligned new
// and direct malloc calls are not.
void* operator new(std::size_t size)
{
    // Relaxed order is enough because the number is a plain tally that guards no other data.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be mistaken for running out of memory, so an empty
    // request asks for one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
// Compilers may call this form when the size is known. It has to release with free just like the
// unsized one, since both receive memory from the malloc above.
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

constexpr int kEvents = 5000;
constexpr int kItems = 5000;
// Must not exceed kItems if each lookup is to ask for a different item.
constexpr int kLookups = 500;

bench::RatioSummary g_summary;

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// units includes the terminator, so it must be at least 1. With units = 4 and seed = 25 the field
// becomes z, a, b and a zero.
void fill(char16_t* field, int units, int seed)
{
    for (int i = 0; i < units - 1; ++i)
        field[i] = static_cast<char16_t>(u'a' + (i + seed) % 26);
    field[units - 1] = 0;
}

// Built on the first call, which BM_EventChecksums makes ahead of its loop, so the allocations for
// the events are not counted against the checksums.
const std::vector<CCalendarInfo>& fullEvents()
{
    static const std::vector<CCalendarInfo> events = [] {
        std::vector<CCalendarInfo> out(kEvents);
        for (int i = 0; i < kEvents; ++i) {
            CCalendarInfo& e = out[std::size_t(i)];
            // Has to run before the assignments below, as it would otherwise be able to clear
            // them.
            e.Empty();
            e.m_dwState = 3;
            // Days stop at 28, so every month gives a valid date. For i = 30 the start is 3 July
            // 2026, 06:30.
            e.m_Start = ME_CAL_DATE(2026, 1 + i % 12, 1 + i % 28, i % 24, i % 60, 0);
            e.m_End = ME_CAL_DATE(2026, 1 + i % 12, 1 + i % 28, (i + 1) % 24, i % 60, 0);
            e.m_Alarm = e.m_Start;
            e.m_dwRepeat = 0x70000000;
            // The seed moves by one from field to field, so the texts within an event start at
            // different letters.
            fill(e.m_szSubject, CCalendarInfoRaw::kLongTextUnits, i);
            fill(e.m_szDescription, CCalendarInfoRaw::kLongTextUnits, i + 1);
            fill(e.m_szText3, CCalendarInfoRaw::kLongTextUnits, i + 2);
            fill(e.m_szText4, CCalendarInfoRaw::kLongTextUnits, i + 3);
            fill(e.m_szLocation, CCalendarInfoRaw::kShortTextUnits, i + 4);
            fill(e.m_szCategories, CCalendarInfoRaw::kCategoryUnits, i + 5);
            e.m_sRecurRule = u"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE,FR;UNTIL=20271231T235959Z";
        }
        return out;
    }();
    return events;
}

void BM_EventChecksums(benchmark::State& state)
{
    const auto& events = fullEvents();
    for (auto _ : state) {
        // This reading and the one after the checksum loop enclose nothing but the checksums and
        // the clock calls, so the difference is what the checksums allocated.
        const std::uint64_t before = g_allocations.load();
        double start = now();
        DWORD sum = 0;
        for (const auto& e : events)
            sum += CalendarEventChecksum(e);
        const double checksums = now() - start;
        const std::uint64_t allocations = g_allocations.load() - before;
        // Using the sum keeps the compiler from dropping the loop as dead code.
        benchmark::DoNotOptimize(sum);
        // Floor: every byte of the raw records and the rules, summed once.
        start = now();
        DWORD floor = 0;
        for (const auto& e : events) {
            // The cast to the raw record comes first so that the byte walk covers just that part
            // of the event. The rule is a separate member and is added below.
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(static_cast<const CCalendarInfoRaw*>(&e));
            for (std::size_t i = 0; i < sizeof(CCalendarInfoRaw); ++i)
                floor += bytes[i];
            // The rule is summed by 16-bit unit up to its terminator, not byte by byte. The DWORD
            // total is allowed to wrap.
            const char16_t* rule = e.m_sRecurRule;
            for (; *rule; ++rule)
                floor += *rule;
        }
        const double floorTime = now() - start;
        benchmark::DoNotOptimize(floor);
        g_summary.add("checksums", checksums);
        g_summary.add("checksum floor", floorTime);
        g_summary.add("checksum allocations", double(allocations));
        state.counters["allocations"] = double(allocations);
    }
}
// One iteration and five repetitions give the summary five values per key.
BENCHMARK(BM_EventChecksums)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// The PC calendar, counting the files it reads.
class CountingProvider : public compat::pim::CPimProvider
{
public:
    using CPimProvider::CPimProvider;
    bool GetItem(int index, OL_CAL_ITEM& item) override
    {
        // Counts calls before forwarding them, so a call that fails is included too.
        ++reads;
        return CPimProvider::GetItem(index, item);
    }
    std::uint64_t reads = 0;
};

const fs::path& calendarFolder()
{
    static const fs::path folder = [] {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/bench_datemesh.XXXXXX";
        const fs::path made(::mkdtemp(name));
        for (int i = 0; i < kItems; ++i) {
            char start[32];
            std::snprintf(start, sizeof start, "2026%02d%02dT%02d0000", 1 + i % 12, 1 + i % 28, i % 24);
            // The stream is a temporary: it is flushed and closed at the end of the statement,
            // before the next file is begun. The UID equals the file name without its extension,
            // which lets the lookups and their floor address the same item.
            std::ofstream(made / ("item-" + std::to_string(i) + ".ics"))
                << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VEVENT\r\nUID:item-" << i
                << "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:" << start << "\r\nDURATION:PT1H\r\nSUMMARY:Item " << i
                << "\r\nLOCATION:Room " << i % 40 << "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        }
        return made;
    }();
    return folder;
}

void BM_LookupByEntryId(benchmark::State& state)
{
    const fs::path& folder = calendarFolder();
    // A fixed day keeps the run independent of the date on which it is started.
    const double today = compat::pim::oleFromCivil(compat::pim::CivilTime{2026, 6, 1, 0, 0, 0});
    for (auto _ : state) {
        auto provider = std::make_unique<CountingProvider>(folder, compat::pim::CalZone("UTC"));
        // Taken before the pointer is moved into the store. The move hands over ownership but
        // leaves the object where it is, so the reference can be used while the store keeps the
        // provider.
        CountingProvider& counting = *provider;
        compat::pim::CPimMaster store(std::move(provider), today);
        // The window spans all of 2026, the year in which every generated item starts.
        store.SetDateWindow(compat::pim::oleFromCivil(compat::pim::CivilTime{2026, 1, 1, 0, 0, 0}), true,
            compat::pim::oleFromCivil(compat::pim::CivilTime{2027, 1, 1, 0, 0, 0}), true);
        store.Open(compat::pim::CPimProvider::kCalendar);
        std::vector<OL_CAL_ITEM> items;
        store.GetEventList(items, 0, 0x7FFFFFFF, [](const std::string&) { return true; });
        // Reset after the list has been fetched, so that the reads made for it do not count as
        // lookups.
        counting.reads = 0;
        double start = now();
        for (int i = 0; i < kLookups; ++i) {
            OL_CAL_ITEM found;
            int index = -1;
            // 37 and 5,000 share no factor, so the 500 ids are all different and scattered: i =
            // 135 gives item-4995 and i = 136 gives item-32.
            const std::string id = "item-" + std::to_string((i * 37) % kItems);
            // Copying the id character by character into 16-bit units is correct because it is
            // pure ASCII.
            benchmark::DoNotOptimize(store._IsFoundEntry(std::u16string(id.begin(), id.end()), found, index));
        }
        const double lookups = now() - start;
        // Converted to double before dividing so that a small excess stays visible: 501 reads
        // would give 1.002.
        const double readsPerLookup = double(counting.reads) / kLookups;
        store.Close();
        // Floor: the one file of each looked-up item, read whole.
        start = now();
        std::size_t bytes = 0;
        for (int i = 0; i < kLookups; ++i) {
            // Follows the same id sequence as the lookups, so both sides of the ratio concern the
            // same files.
            std::ifstream in(folder / ("item-" + std::to_string((i * 37) % kItems) + ".ics"), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            bytes += text.size();
        }
        benchmark::DoNotOptimize(bytes);
        const double floorTime = now() - start;
        g_summary.add("lookups", lookups);
        g_summary.add("lookup floor", floorTime);
        g_summary.add("files per lookup", readsPerLookup);
        state.counters["files_per_lookup"] = readsPerLookup;
    }
}
// Each repetition builds a new provider and store, while the folder of items is shared by all
// three.
BENCHMARK(BM_LookupByEntryId)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_summary.printRatio(
        "phone checksums of 5,000 full-length events against summing their bytes", "checksums", "checksum floor");
    g_summary.printValues("heap allocations while checksumming 5,000 events", "checksum allocations", "allocations");
    g_summary.printRatio(
        "500 lookups by entry id in 5,000 items against reading each one's file", "lookups", "lookup floor");
    g_summary.printValues("files read per lookup of a known entry id", "files per lookup", "files");
    std::error_code ignored;
    // Done last because the repetitions share the folder. The error_code overload keeps a failed
    // clean-up from throwing after the results are printed.
    fs::remove_all(calendarFolder(), ignored);
    return 0;
}
