// The photo album's store: opening a 5,000-photo album whose thumbnails are
// cached (aim: no source picture decoded; floor: listing the folder), making
// the thumbnails of 500 pictures into an empty cache (floor: QImageReader
// decoding each at the thumbnail's size, nothing else), and a search over
// 100,000 photo records (floor: a scan of the same search texts in memory),
// and reading two damaged store files whose counts claim far more than they
// hold: a 20 KB PROFILE.INI whose every node claims 100,000 children, and a
// 1.4 MB LATEST.INI of 100,000 keys claiming 100,000 days (floor for both:
// reading the same file's bytes once). Case and floor run back to back in
// each repetition.
#include "PhotoFiles.h"
#include "RatioSummary.h"

#include "compat/commonry/AppDB.h"
#include "datamodel/CFunItemInfo.h"
#include "modules/MediaShelf/store/PhotoRecords.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/MediaShelf/store/ThumbnailCache.h"
#include "sdk/ProfileFile.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// BM_OpenAlbumWithWarmCache also checks the listing against this count, so a stray picture in the
// album's folder fails the run.
constexpr int kAlbumPhotos = 5000;
constexpr int kThumbnailPhotos = 500;
// Spread evenly over kAlbums, which makes 1,000 records an album. The search check expects exactly
// a hundredth of this number as matches.
constexpr int kRecords = 100000;
constexpr int kAlbums = 100;

// Gathers figures by name: each benchmark adds its case and its floor in the same unit, and main
// prints the pairs as ratios at the end.
bench::RatioSummary g_summary;

std::u16string text16(const fs::path& path)
{
    const QString text = QString::fromStdString(path.string());
    return text.toStdU16String();
}

// The name is fixed and nothing here deletes the folder, so its files outlast the process.
// SearchStore makes use of that to avoid writing its 100,000 records again.
fs::path benchFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return fs::path(tmp ? tmp : "/tmp") / "verdigo-bench-pictora";
}

// Writes the pictures and returns their bare file names, without the folder. Numbering starts at
// 10000, so 5,000 photos run from IMG_10000.jpg to IMG_14999.jpg, all of equal length, and sorting
// by name keeps them in number order.
std::vector<std::u16string> photoFolder(const fs::path& folder, int count, int width, int height)
{
    fs::create_directories(folder);
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i)
        files.push_back(folder / ("IMG_" + std::to_string(10000 + i) + ".jpg"));
    bench::writePhotos(files, width, height);
    std::vector<std::u16string> names;
    for (const auto& file : files)
        names.push_back(text16(file.filename()));
    return names;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_OpenAlbumWithWarmCache(benchmark::State& state)
{
    const fs::path folder = benchFolder() / "album5000";
    const std::u16string dir = text16(folder);
    // Static because the function is called again for every repetition: the pictures are made on
    // the first call only.
    static const auto names = photoFolder(folder, kAlbumPhotos, 640, 480);
    // Requests every thumbnail once before any clock starts. This fills the cache, so the timed
    // part below can expect to find each one there.
    for (const auto& name : names)
        mediashelf::GetThumbnail(dir, name, mediashelf::kLargeThumbnail);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::vector<std::u16string> listed;
        mediashelf::ListFolderFiles(dir, u"*.jpg;*.png;*.gif", listed, false);
        int decoded = 0;
        for (const auto& name : listed) {
            // Set by LoadThumbnail; a picture that did not come from the cache counts as one
            // decoded, and the expected total is 0.
            bool fromCache = false;
            const QImage image = mediashelf::LoadThumbnail(
                dir, name, mediashelf::kLargeThumbnail, mediashelf::kLargeThumbnail, &fromCache);
            decoded += fromCache ? 0 : 1;
            benchmark::DoNotOptimize(image.constBits());
        }
        // Read before the floor starts. The open time already holds one listing of the folder, so
        // its ratio to the listing shows what loading 5,000 thumbnails adds on top.
        const double open = secondsSince(start);

        start = std::chrono::steady_clock::now();
        std::vector<std::u16string> floor;
        mediashelf::ListFolderFiles(dir, u"*.jpg;*.png;*.gif", floor, false);
        benchmark::DoNotOptimize(floor.data());
        const double listing = secondsSince(start);
        if (listed.size() != static_cast<std::size_t>(kAlbumPhotos))
            state.SkipWithError("the album is not whole");
        // The reported time is case and floor together, so it is neither of them. The separate
        // figures are in the counters and the summary.
        state.SetIterationTime(open + listing);
        state.counters["open_s"] = open;
        state.counters["listing_s"] = listing;
        state.counters["pictures_decoded"] = decoded;
        g_summary.add("open", open);
        g_summary.add("listing", listing);
        g_summary.add("decoded", decoded);
    }
}

void BM_MakeThumbnails(benchmark::State& state)
{
    const fs::path folder = benchFolder() / "photos500";
    const std::u16string dir = text16(folder);
    static const auto names = photoFolder(folder, kThumbnailPhotos, 2048, 1536);
    for (auto _ : state) {
        std::error_code ec;
        // Removes the folder's cache, so that each pass has to make all 500 thumbnails again. The
        // error_code overload does not throw, and a file that is not there yet is no error.
        fs::remove_all(folder / "ALBUM.DB", ec);
        auto start = std::chrono::steady_clock::now();
        int made = 0;
        // A null image counts as not made; the total is checked after both timings.
        for (const auto& name : names)
            made += mediashelf::GetThumbnail(dir, name, mediashelf::kLargeThumbnail).isNull() ? 0 : 1;
        const double thumbnails = secondsSince(start);

        start = std::chrono::steady_clock::now();
        int read = 0;
        for (const auto& name : names) {
            QImageReader reader(QString::fromStdU16String(dir + u"/" + name));
            // Must be set before read(), so that the decoder can scale while it decodes. The 2048
            // by 1536 pictures are fitted into a square box with their shape kept: full width, and
            // three quarters of it as height.
            reader.setScaledSize(
                reader.size().scaled(mediashelf::kLargeThumbnail, mediashelf::kLargeThumbnail, Qt::KeepAspectRatio));
            const QImage image = reader.read();
            read += image.isNull() ? 0 : 1;
            benchmark::DoNotOptimize(image.constBits());
        }
        const double floor = secondsSince(start);
        // Both sides must decode all 500, since a picture that fails early would cost little and
        // make its side look fast.
        if (made != kThumbnailPhotos || read != kThumbnailPhotos)
            state.SkipWithError("a photo did not decode");
        state.SetIterationTime(thumbnails + floor);
        state.counters["thumbnails_s"] = thumbnails;
        state.counters["reader_s"] = floor;
        g_summary.add("thumbnails", thumbnails);
        g_summary.add("reader", floor);
    }
}

// 100 albums of 1,000 records; one record in a hundred mentions a beach.
struct SearchStore
{
    mediashelf::StoreLayout layout;
    CFunItemInfo root{nullptr, nullptr};
    // The search text of every record, in record order. The floor scans these in memory, so they
    // are built even when the store on disk is reused.
    std::vector<std::u16string> texts;

    SearchStore()
    {
        layout.root = text16(benchFolder() / "store");
        for (int a = 0; a < kAlbums; ++a) {
            auto* node = new CFunItemInfo(nullptr, &root);
            node->m_nKind = mediashelf::kNodeAlbum;
            // The album number as six upper-case hex digits: album 10 becomes "[00000A].[A]" and
            // album 99 becomes "[000063].[A]".
            node->m_strDir
                = (u"[" + QString::number(a, 16).toUpper().rightJustified(6, u'0').toStdU16String() + u"].[A]").c_str();
            root.m_Children.AddTail(node);
        }
        const auto albums = mediashelf::ChildNodes(root);
        GetAppDB()->Init(text16(benchFolder() / "appdb22").c_str());
        std::vector<AppDB::PhotoItem> all;
        // Empty search terms are used to fetch every record. Only exactly 100,000 of them count as
        // a finished store from an earlier run; any other number, such as after a run that was cut
        // short, makes the loop write them all.
        const bool made = GetAppDB()->SearchPhotoItems(u"", u"", all) && all.size() == kRecords;
        for (int i = 0; i < kRecords; ++i) {
            const std::u16string name = u"IMG_" + QString::number(100000 + i).toStdU16String() + u".JPG";
            // Records 7, 107, 207 and so on, 1,000 in all. The album is chosen by i % 100 as well,
            // so every match lies in the album with index 7.
            const std::u16string meta = i % 100 == 7 ? u"Beach" : u"Street";
            texts.push_back(mediashelf::PhotoSearchText(name, meta, u""));
            if (!made)
                mediashelf::SetPhotoRecord(*albums[static_cast<std::size_t>(i % kAlbums)], name, meta, u"", i);
        }
    }
};

void BM_SearchPhotoRecords(benchmark::State& state)
{
    // Built on the first repetition, outside the timed part, and kept for the later ones. Its
    // constructor also opens the AppDB that the search reads.
    static SearchStore store;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::vector<std::u16string> found;
        mediashelf::SearchPhotoRecords(store.layout, store.root, u"beach", u"", found);
        const double search = secondsSince(start);

        start = std::chrono::steady_clock::now();
        std::size_t scanned = 0;
        // Looks for lower-case "beach" although the records say "Beach", so it depends on
        // PhotoSearchText having folded the case.
        for (const auto& text : store.texts)
            scanned += text.find(u"beach") != std::u16string::npos ? 1 : 0;
        benchmark::DoNotOptimize(scanned);
        const double floor = secondsSince(start);
        // Both sides must find 100,000 / 100 = 1,000 records; otherwise the two times would not be
        // for the same work.
        if (found.size() != kRecords / 100 || scanned != found.size())
            state.SkipWithError("the search found the wrong records");
        state.SetIterationTime(search + floor);
        state.counters["search_ms"] = search * 1000;
        state.counters["scan_ms"] = floor * 1000;
        g_summary.add("search", search * 1000);
        g_summary.add("scan", floor * 1000);
    }
}

// The file's bytes, read once: the floor of reading a store file.
std::size_t readOnce(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses round the first iterator are needed: without them the line would
    // declare a function instead of a string.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    benchmark::DoNotOptimize(bytes.data());
    return bytes.size();
}

// The profile reader's own parse of the file, nothing read from it.
double parseOnce(const fs::path& file)
{
    // The clock covers opening and closing the handle. The load benchmarks report this beside
    // their own time, which contains the same parse, to show how much the loading itself adds.
    const auto start = std::chrono::steady_clock::now();
    const DWORD handle = RD_BEGIN(text16(file).c_str(), true);
    RD_END(handle);
    return secondsSince(start);
}

// 273 nodes, three levels of 16, every one claiming 100,000 children.
fs::path hostileProfile()
{
    const fs::path folder = benchFolder() / "hostile-profile";
    fs::create_directories(folder);
    std::string text = "[SECTION]\r\nchild_node_count=100000\r\n";
    // Appends one section: node("SECTION_3_7", "N3_7") writes the header [SECTION_3_7] and
    // photo_dir=N3_7.[A]. The section name carries the path of indexes from the root, which is how
    // a child is tied to its parent.
    const auto node = [&](const std::string& section, const std::string& dir) {
        text += "[" + section + "]\r\nnode_type=1\r\nphoto_dir=" + dir + ".[A]\r\nchild_node_count=100000\r\n";
    };
    // 16 nodes with 16 children each make 16 + 256 = 272 sections, and the [SECTION] above is the
    // 273rd. The lowest 256 claim children too but have none.
    for (int i = 0; i < 16; ++i) {
        node("SECTION_" + std::to_string(i), "N" + std::to_string(i));
        for (int j = 0; j < 16; ++j)
            node("SECTION_" + std::to_string(i) + "_" + std::to_string(j),
                "N" + std::to_string(i) + "_" + std::to_string(j));
    }
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // anyone opens it.
    std::ofstream(folder / "PROFILE.INI", std::ios::binary) << text;
    return folder;
}

// Makes the nodes a stored tree names, as the modules' descriptors do.
class TreeDescriptor : public CFunDLLInfo
{
public:
    TreeDescriptor()
        : CFunDLLInfo(nullptr, 0, u"bench", u"bench")
    { }

    // Keeps only the kind and the folder from what it is given. It does not add the node to the
    // parent's m_Children itself, and the node holds a pointer to this descriptor.
    CFunItemInfo* NewFunItemInfo(
        CFunItemInfo* parent, int kind, const char16_t*, const char16_t* dir, void*, bool) override
    {
        auto* node = new CFunItemInfo(this, parent);
        node->m_nKind = kind;
        node->m_strDir = dir;
        return node;
    }
};

// Counts all descendants but not the node itself, so the root of the hostile profile gives 16 * (1
// + 16) = 272.
int countNodes(const CFunItemInfo& node)
{
    int count = 0;
    for (const CFunItemInfo* child : mediashelf::ChildNodes(node))
        count += 1 + countNodes(*child);
    return count;
}

void BM_LoadProfileClaimingHugeCounts(benchmark::State& state)
{
    static const fs::path folder = hostileProfile();
    const fs::path file = folder / "PROFILE.INI";
    mediashelf::StoreLayout layout;
    layout.root = text16(folder);
    // Declared outside the loop so that it outlives every tree built in it, whose nodes point back
    // to it.
    TreeDescriptor descriptor;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // A new root for each pass, so no nodes from an earlier load are counted. It is destroyed
        // after the clock has been read.
        CFunItemInfo root(&descriptor, nullptr);
        std::u16string browse;
        const DWORD handle = RD_BEGIN(text16(file).c_str(), true);
        // The file claims 273 * 100,000 children, over 27 million. A load that tried each claimed
        // index would show up in both the time and the entries examined.
        mediashelf::LoadProfileTree(layout, descriptor, root, browse, handle);
        // The sections and the examined count are asked of the open handle, so both calls have to
        // come before RD_END.
        const std::size_t sections = RD_SECTIONS(handle).size();
        const auto examined = RD_EXAMINED(handle);
        RD_END(handle);
        const double load = secondsSince(start);

        start = std::chrono::steady_clock::now();
        const std::size_t bytes = readOnce(file);
        const double floor = secondsSince(start);
        const double parse = parseOnce(file);
        // One less than the sections, because [SECTION] is the root itself and countNodes leaves
        // the root out.
        if (countNodes(root) != 272 || sections != 273)
            state.SkipWithError("the tree is not the file's");
        state.SetIterationTime(load + floor);
        state.counters["load_ms"] = load * 1000;
        state.counters["read_ms"] = floor * 1000;
        state.counters["file_bytes"] = static_cast<double>(bytes);
        state.counters["parse_ms"] = parse * 1000;
        state.counters["sections_held"] = static_cast<double>(sections);
        state.counters["entries_examined"] = static_cast<double>(examined);
        g_summary.add("profile", load * 1000);
        g_summary.add("profile-read", floor * 1000);
        g_summary.add("profile-parse", parse * 1000);
    }
}

// 100,000 keys in the list's section, 100,000 days claimed, one day held
// that itself claims 100,000 files and holds two.
fs::path hostileRecentList()
{
    const fs::path file = benchFolder() / "hostile-latest" / "LATEST.INI";
    fs::create_directories(file.parent_path());
    std::string text = "[SECTION]\r\ndate_count=100000\r\n";
    // Filler keys in the same section as the day list, so that finding the one real day among them
    // costs something if each lookup walks the section.
    for (int i = 0; i < 100000; ++i)
        text += "junk_" + std::to_string(i) + "=1\r\n";
    // The only day has the last index the count allows, and the day's two files sit at the first
    // and the last index. A loader that stopped at the first gap would find no day at all, and one
    // that trusted the counts would try 100,000 indexes twice.
    text += "date_99999=2026_12_16\r\n[date_99999]\r\nitem_count=100000\r\nitem_0=/a.jpg\r\nitem_99999=/b.jpg\r\n";
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

void BM_LoadRecentListOf100000Keys(benchmark::State& state)
{
    static const fs::path file = hostileRecentList();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        mediashelf::LatestList list;
        const DWORD handle = RD_BEGIN(text16(file).c_str(), true);
        list.Load(handle);
        // Has to be read while the handle is still open, as in the profile benchmark.
        const auto examined = RD_EXAMINED(handle);
        RD_END(handle);
        const double load = secondsSince(start);

        start = std::chrono::steady_clock::now();
        const std::size_t bytes = readOnce(file);
        const double floor = secondsSince(start);
        const double parse = parseOnce(file);
        // The size is tested first, so an empty list reports the error instead of reaching for
        // days()[0].
        if (list.days().size() != 1 || list.days()[0].files.size() != 2)
            state.SkipWithError("the list is not the file's");
        state.SetIterationTime(load + floor);
        state.counters["load_ms"] = load * 1000;
        state.counters["read_ms"] = floor * 1000;
        state.counters["file_bytes"] = static_cast<double>(bytes);
        state.counters["parse_ms"] = parse * 1000;
        state.counters["entries_examined"] = static_cast<double>(examined);
        g_summary.add("latest", load * 1000);
        g_summary.add("latest-read", floor * 1000);
        g_summary.add("latest-parse", parse * 1000);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The 0 leaves a platform already set in the environment alone. This has to come before the
    // QGuiApplication, which chooses its platform when it is constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    using Case = void (*)(benchmark::State&);
    const std::pair<const char*, Case> cases[] = {{"BM_OpenAlbumWithWarmCache", BM_OpenAlbumWithWarmCache},
        {"BM_MakeThumbnails", BM_MakeThumbnails}, {"BM_SearchPhotoRecords", BM_SearchPhotoRecords},
        {"BM_LoadProfileClaimingHugeCounts", BM_LoadProfileClaimingHugeCounts},
        {"BM_LoadRecentListOf100000Keys", BM_LoadRecentListOf100000Keys}};
    // With one iteration a repetition, each repetition calls the function anew and adds one figure
    // per name to the summary. The costly test data survives between these calls in the functions'
    // static variables.
    for (const auto& [name, function] : cases) {
        benchmark::RegisterBenchmark(name, function)
            ->Iterations(1)
            ->Repetitions(bench::repetitions())
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    g_summary.printValues("opening 5,000 photos, warm cache", "open", "s");
    g_summary.printValues("  source pictures decoded", "decoded", "");
    g_summary.printRatio("  open / listing", "open", "listing");
    g_summary.printValues("500 thumbnails made", "thumbnails", "s");
    g_summary.printRatio("  thumbnails / scaled reads alone", "thumbnails", "reader");
    g_summary.printValues("search over 100,000 records", "search", "ms");
    g_summary.printRatio("  search / scan in memory", "search", "scan");
    g_summary.printValues("20 KB PROFILE.INI claiming 100,000 children a node", "profile", "ms");
    g_summary.printRatio("  load / reading the file once", "profile", "profile-read");
    g_summary.printRatio("  load / parsing the file once", "profile", "profile-parse");
    g_summary.printValues("1.4 MB LATEST.INI of 100,000 keys claiming 100,000 days", "latest", "ms");
    g_summary.printRatio("  load / reading the file once", "latest", "latest-read");
    g_summary.printRatio("  load / parsing the file once", "latest", "latest-parse");
    // Comes after the last benchmark, since the photo search still needs the database until then.
    GetAppDB()->Cleanup();
    benchmark::Shutdown();
    return 0;
}
