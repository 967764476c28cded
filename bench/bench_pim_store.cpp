// The PC contacts store on a vCard folder beside its floor in the same run:
// 5,000 adds, then 5,000 updates (one telephone number each), then 5,000
// deletes through the store, against writing the same cards as files, each
// through a temporary file, synced and renamed (the folder synced too, as
// the store does), rewriting them the same way and unlinking them. And the
// reading of a card whose one line is folded 150,000 times before its colon
// (11 MB, as any program may leave in the folder) against the same line
// unbroken: near 1 is linear.
#include "compat/pim/ContactStore.h"
#include "compat/pim/VCard.h"
#include "compat/win/TextCodec.h"

#include "bench/RatioSummary.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace compat::pim;

namespace {

// Times the contact store and plain file writing over the same 5,000 generated contacts, and the
// vCard parser over one very long line. Each case adds up its own seconds and hands them to
// g_summary under a text label; main registers the cases, runs them and then prints ratios by
// pairs of those labels, so a label changed in a case must be changed in main too. The two file
// cases work in separate subfolders of one temporary folder, which main removes at the end.
constexpr int kContacts = 5000;

bench::RatioSummary g_summary;

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const fs::path& benchFolder()
{
    static const fs::path path = [] {
        // A writable array, because mkdtemp puts the real name over the six X's.
        char name[] = "/tmp/bench_pim_store.XXXXXX";
        return fs::path(::mkdtemp(name));
    }();
    return path;
}

// Two calls with the same index and another mobile prefix differ in field 40 alone, which is what
// makes an update a change of one number: index 7 gives "+1 555 027" for the add and "+1 555 037"
// for the update.
CPcFieldArray makeContact(int i, const char* mobile)
{
    const auto text = [](const std::string& s) { return compat::utf8ToUtf16(s); };
    const std::string n = std::to_string(i);
    return {
        {0, text("First" + n)},
        {1, text("Last" + n)},
        {2, text("Company " + n)},
        {8, text("Street " + n)},
        {7, text("Town")},
        {6, text("12345")},
        {36, text("+1 555 01" + n)},
        {40, text(mobile + n)},
        {48, text("person" + n + "@example.org")},
        {67, text("1980-01-01")},
        {68, text("A note about contact " + n + ", with a comma; and a semicolon.")},
    };
}

// The card the store writes for a contact, for the floor to write.
std::string cardText(const CPcFieldArray& fields, const std::string& id)
{
    VCard card;
    card.properties.push_back(vcardText("UID", id));
    writeContactFields(fields, card);
    card.properties.push_back(vcardText("REV", "20261216T120000Z"));
    return writeVCard(card);
}

// The order of the steps matters. Renaming before the file is synced could leave the final name on
// incomplete data after a crash, and without the folder's sync the rename itself could be lost. A
// short write counts as a failure. False means that some step failed.
bool writeReplacing(int folderFd, const fs::path& folder, const std::string& name, const std::string& bytes)
{
    const fs::path temp = folder / ("." + name + ".new");
    // O_EXCL refuses a temporary name that already exists. The rename takes the name away again,
    // so the update of a card can use the one its add used.
    const int fd = ::open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && ::fsync(fd) == 0;
    ::close(fd);
    return ok && ::rename(temp.c_str(), (folder / name).c_str()) == 0 && ::fsync(folderFd) == 0;
}

// The card texts are built before the clock starts, so the floor holds file work and the making of
// paths, whereas the store is handed field arrays within its timed part.
void BM_FloorFiles(benchmark::State& state)
{
    const fs::path folder = benchFolder() / "floor";
    std::vector<std::string> added, updated;
    for (int i = 0; i < kContacts; ++i) {
        const std::string id = "card-" + std::to_string(i);
        added.push_back(cardText(makeContact(i, "+1 555 02"), id));
        updated.push_back(cardText(makeContact(i, "+1 555 03"), id));
    }
    double adds = 0, updates = 0, deletes = 0;
    for (auto _ : state) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        double start = now();
        for (int i = 0; i < kContacts; ++i) {
            if (!writeReplacing(folderFd, folder, "card-" + std::to_string(i) + ".vcf", added[std::size_t(i)])) {
                state.SkipWithError("write failed");
                return;
            }
        }
        adds += now() - start;
        start = now();
        for (int i = 0; i < kContacts; ++i)
            writeReplacing(folderFd, folder, "card-" + std::to_string(i) + ".vcf", updated[std::size_t(i)]);
        updates += now() - start;
        start = now();
        for (int i = 0; i < kContacts; ++i) {
            ::unlink((folder / ("card-" + std::to_string(i) + ".vcf")).c_str());
            ::fsync(folderFd);
        }
        deletes += now() - start;
        ::close(folderFd);
    }
    const double n = double(state.iterations());
    g_summary.add("floor adds", adds / n);
    g_summary.add("floor updates", updates / n);
    g_summary.add("floor deletes", deletes / n);
    g_summary.add("floor", (adds + updates + deletes) / n);
}

void BM_ContactStore(benchmark::State& state)
{
    const fs::path folder = benchFolder() / "store";
    std::vector<CPcFieldArray> added, updated;
    for (int i = 0; i < kContacts; ++i) {
        added.push_back(makeContact(i, "+1 555 02"));
        updated.push_back(makeContact(i, "+1 555 03"));
    }
    double adds = 0, updates = 0, deletes = 0;
    for (auto _ : state) {
        fs::remove_all(folder);
        // A new store object on a removed folder for every pass. The folder is not created here as
        // in the floor, and the time open takes is not counted.
        auto store = makeContactStore(1, compat::utf8ToUtf16(folder.string()), {});
        std::string why;
        if (!store->open(&why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        std::vector<std::u16string> ids;
        double start = now();
        for (const auto& fields : added) {
            // Ids are kept in the order of the adds, so ids[i] belongs to added[i] and, in the
            // next loop, to updated[i]. An empty id is how add reports a failure.
            ids.push_back(store->add(fields, 1, &why));
            if (ids.back().empty()) {
                state.SkipWithError(why.c_str());
                return;
            }
        }
        adds += now() - start;
        start = now();
        for (int i = 0; i < kContacts; ++i) {
            if (!store->update(ids[std::size_t(i)], updated[std::size_t(i)], 1, &why)) {
                state.SkipWithError(why.c_str());
                return;
            }
        }
        updates += now() - start;
        start = now();
        for (const auto& id : ids) {
            if (!store->remove(id, &why)) {
                state.SkipWithError(why.c_str());
                return;
            }
        }
        deletes += now() - start;
    }
    const double n = double(state.iterations());
    g_summary.add("store adds", adds / n);
    g_summary.add("store updates", updates / n);
    g_summary.add("store deletes", deletes / n);
    g_summary.add("store", (adds + updates + deletes) / n);
}

// One card whose line is the name "X-" and 150,000 pieces of 74 octets, then
// ":v"; folded at each piece or unbroken.
std::string longLineCard(bool folded)
{
    constexpr std::size_t kPieces = 150'000;
    std::string text = "BEGIN:VCARD\r\nVERSION:3.0\r\nX-";
    const std::string piece(74, 'A');
    // Room for the folded form: 150,000 x (74 + 3) is 11,550,000 octets, the 3 being CR, LF and a
    // space. The 64 covers the 15 octets of the ending.
    text.reserve(text.size() + kPieces * (piece.size() + 3) + 64);
    for (std::size_t i = 0; i < kPieces; ++i) {
        if (folded)
            text += "\r\n ";
        text += piece;
    }
    // The colon that ends the name comes after the last piece, so the reader has to pass all the
    // folds before it can tell name from value.
    text += ":v\r\nEND:VCARD\r\n";
    return text;
}

void readLongLine(benchmark::State& state, bool folded, const char* measure)
{
    const std::string text = longLineCard(folded);
    double seconds = 0;
    for (auto _ : state) {
        const double start = now();
        // Just the parse is timed: the clock is read again before the result is checked and freed.
        const VCardParseResult result = parseVCards(text);
        seconds += now() - start;
        // A parser that gave up on the long line would look fast, so a result without exactly one
        // card stops the case.
        if (result.cards.size() != 1) {
            state.SkipWithError("the card did not read");
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    g_summary.add(measure, seconds / double(state.iterations()));
}

void BM_UnbrokenLine(benchmark::State& state)
{
    readLongLine(state, false, "unbroken line");
}

// This text is 450,000 octets longer than the unbroken one, 3 for each fold, so about 4 per cent
// more time is plain size.
void BM_FoldedLine(benchmark::State& state)
{
    readLongLine(state, true, "folded line");
}

} // namespace

int main(int argc, char** argv)
{
    const int count = bench::repetitions(5);
    // The cases of one repetition are registered together, so a case and its floor run close in
    // time and meet a similar load.
    for (int r = 0; r < count; ++r) {
        const std::string suffix = "/rep:" + std::to_string(r);
        benchmark::RegisterBenchmark(("BM_FloorFiles" + suffix).c_str(), BM_FloorFiles)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark(("BM_ContactStore" + suffix).c_str(), BM_ContactStore)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark(("BM_UnbrokenLine" + suffix).c_str(), BM_UnbrokenLine)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark(("BM_FoldedLine" + suffix).c_str(), BM_FoldedLine)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_summary.printRatio("5,000 adds through the store / the same files written", "store adds", "floor adds");
    g_summary.printRatio(
        "5,000 updates through the store / the same files rewritten", "store updates", "floor updates");
    g_summary.printRatio("5,000 deletes through the store / the files unlinked", "store deletes", "floor deletes");
    g_summary.printRatio("all 15,000 operations / the floor's", "store", "floor");
    g_summary.printRatio("a card line folded 150,000 times / the same line unbroken", "folded line", "unbroken line");
    // With an error code remove_all does not throw, so a failed clean-up leaves the exit status at
    // 0.
    std::error_code ec;
    fs::remove_all(benchFolder(), ec);
    return 0;
}
