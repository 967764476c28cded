// The music module's library, each case beside its floor in the same run:
// loading a 20,000-track library against reading the same rows straight
// from SQLite; importing 1,000 tagged MP3s over 200 new albums against
// reading their tags alone; a search over 100,000 records against the same
// query straight in SQLite; and filling the album grid with 2,000 albums
// against a list widget given the same texts and picture.
#include "compat/commonry/AppDB.h"
#include "media/Kantora/Mp3Property.h"
#include "modules/Tunewick/store/MusicDB.h"
#include "modules/Tunewick/view/CAlbumGrid.h"
#include "modules/Tunewick/view/MusicFileReader.h"

#include "bench/RatioSummary.h"
#include "bench/SampleMusic.h"

#include <QApplication>
#include <QListWidget>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tunewick;

namespace {

// Each case adds its mean seconds per iteration here under a short name, and main looks the names
// up in pairs once all cases have run. A name changed in a case must change in main's printRatio
// calls too.
bench::RatioSummary g_summary;

// Seconds on the steady clock, which a change of the system time cannot move. The starting point
// is arbitrary, so only the difference of two calls means anything.
double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

using bench::number16;

// Made at the first call and shared by every store and file of the run; main deletes it at the
// end. mkdtemp writes the final name over the X's, so name has to be a writable array.
const fs::path& folder()
{
    static const fs::path path = [] {
        char name[] = "/tmp/bench_tunewick.XXXXXX";
        return fs::path(::mkdtemp(name));
    }();
    return path;
}

// A library store of tracks songs over albums albums (bench::fillMusicStore).
struct Library
{
    fs::path root;
    // Declared before music and so destroyed after it: music is given this object's address in
    // load().
    AppDB db;
    // Null until the first load().
    std::unique_ptr<CMusicDB> music;

    Library(const std::string& name, int tracks, int albums)
        : root(folder() / name)
    {
        // The store is filled on construction, while the CMusicDB is made only in load(), so
        // writing the rows never counts as loading them.
        bench::fillMusicStore(db, root / "appdb22", tracks, albums);
    }

    // Builds a new CMusicDB over the same store at each call. The assignment destroys the one
    // before, so a reference from an earlier call dangles after the next, and the time of a
    // repeated load includes tearing down the old library.
    CMusicDB& load()
    {
        music = std::make_unique<CMusicDB>();
        music->SetStore(&db);
        music->Init(root / "media");
        return *music;
    }
};

Library& library20k()
{
    static Library library("load", 20000, 200);
    return library;
}

// Times whole loads by hand beside the benchmark's own clock, because the ratios need the figure
// after the run. The track count is checked once the clock has been read, so the check costs the
// measure nothing.
void BM_LoadLibrary20k(benchmark::State& state)
{
    Library& library = library20k();
    double spent = 0;
    for (auto _ : state) {
        const double start = now();
        CMusicDB& music = library.load();
        benchmark::DoNotOptimize(music.GetTrackCount());
        spent += now() - start;
        if (music.GetTrackCount() != 20000)
            state.SkipWithError("the library did not load whole");
    }
    g_summary.add("load", spent / double(state.iterations()));
}

// The rows the library reads, as text, straight from SQLite.
void BM_ReadRows20k(benchmark::State& state)
{
    // The same store that BM_LoadLibrary20k loads, so both cases meet identical rows.
    Library& library = library20k();
    double spent = 0;
    for (auto _ : state) {
        const double start = now();
        sqlite3* raw = nullptr;
        // A new connection each time: opening, preparing and closing are all part of this floor.
        sqlite3_open_v2((library.root / "appdb22" / "music.db").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* select = nullptr;
        // SQLite works out the cover's length for each row, but the loop below copies only the
        // three text columns.
        sqlite3_prepare_v2(raw, "SELECT key, grp, data, length(cover) FROM music ORDER BY seq", -1, &select, nullptr);
        std::vector<std::u16string> rows;
        while (sqlite3_step(select) == SQLITE_ROW) {
            for (int column = 0; column < 3; ++column) {
                const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(select, column));
                // The size comes in bytes and the string wants char16_t units, hence the halving:
                // "Song" is 8 bytes and 4 units. The text is fetched before its size, so the size
                // is that of the UTF-16 form, and it is copied because SQLite's pointer does not
                // outlive the next step.
                rows.emplace_back(text, std::size_t(sqlite3_column_bytes16(select, column)) / 2);
            }
        }
        // The statement goes first; sqlite3_close refuses to close a connection that still has
        // one.
        sqlite3_finalize(select);
        sqlite3_close(raw);
        benchmark::DoNotOptimize(rows.data());
        spent += now() - start;
    }
    g_summary.add("rows", spent / double(state.iterations()));
}

// 2,000 MP3s of 40 frames, tagged, over 200 albums; most cases take the
// first 1,000.
const std::vector<fs::path>& taggedFiles()
{
    static const std::vector<fs::path> files = [] {
        std::vector<fs::path> out;
        const fs::path where = folder() / "mp3";
        fs::create_directories(where);
        std::string frames;
        // Each frame is 4 header bytes and 413 zeros, 417 in all, so a file holds 16,680 bytes
        // before its tags.
        for (int f = 0; f < 40; ++f)
            frames += std::string("\xFF\xFB\x90\x40", 4) + std::string(413, '\0');
        for (int i = 0; i < 2000; ++i) {
            const fs::path path = where / ("song" + std::to_string(i) + ".mp3");
            // The unnamed stream closes at the end of this statement, so the frames are on file
            // before SetID3Tags opens the same path.
            std::ofstream(path, std::ios::binary) << frames;
            BasicID3Tags tags;
            tags.strTitle = "Song " + std::to_string(i);
            // Songs 200 apart share an album: song 7, 207 and 407 are all in Album 7. The first
            // 1,000 files thus give 5 songs an album, and all 2,000 give 10.
            tags.strAlbum = "Album " + std::to_string(i % 200);
            tags.strArtist = "Artist " + std::to_string(i % 200);
            tags.strYear = "2001";
            CMp3InfoAcquirer(path.c_str()).SetID3Tags(tags);
            out.push_back(path);
        }
        return out;
    }();
    return files;
}

// count songs imported into a new library as the music view imports them
// (one import batch around the files).
void importSongs(benchmark::State& state, int count, const char* measure)
{
    // count must not exceed the 2,000 files made there, as the loop below indexes without a check.
    const auto& files = taggedFiles();
    double spent = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new root for each iteration, so each import starts from an empty store. Numbers start
        // again at 0 in the next call, which works because every iteration removes its folder.
        const fs::path root = folder() / ("import" + std::to_string(round++));
        AppDB db;
        db.Init((root / "appdb22").u16string().c_str());
        CMusicDB music;
        music.SetStore(&db);
        music.Init(root / "media");
        state.ResumeTiming();
        const double start = now();
        {
            // The inner braces end the batch before the clock is read, so whatever its destructor
            // does is counted as importing.
            CMusicDB::ImportBatch batch(music);
            for (int i = 0; i < count; ++i) {
                CMusicTrack track;
                // A file that cannot be read is passed over here and shows up in the count check
                // below.
                if (ReadMusicFile(files[std::size_t(i)], track)) {
                    track.tImportTime = 1700000000;
                    music.AddTrack(track, nullptr);
                }
            }
        }
        spent += now() - start;
        if (music.GetTrackCount() != count)
            state.SkipWithError("not every file came in");
        state.PauseTiming();
        db.Cleanup();
        std::error_code ec;
        fs::remove_all(root, ec);
        // music and db are destroyed after this point, so their destructors enter the benchmark's
        // own figure but not spent.
        state.ResumeTiming();
    }
    g_summary.add(measure, spent / double(state.iterations()));
}

// Half the songs of BM_Import1000Mp3; main divides the two means to see how the cost grows.
void BM_Import500Mp3(benchmark::State& state)
{
    importSongs(state, 500, "import500");
}

void BM_Import1000Mp3(benchmark::State& state)
{
    importSongs(state, 1000, "import");
}

void BM_Import2000Mp3(benchmark::State& state)
{
    importSongs(state, 2000, "import2000");
}

// The same files' tags and lengths read, nothing stored.
void BM_ReadTags1000Mp3(benchmark::State& state)
{
    const auto& files = taggedFiles();
    double spent = 0;
    for (auto _ : state) {
        const double start = now();
        for (std::size_t i = 0; i < 1000; ++i) {
            // A fresh track for each file, as in importSongs, so both sides of the ratio pay for
            // making it.
            CMusicTrack track;
            benchmark::DoNotOptimize(ReadMusicFile(files[i], track));
        }
        spent += now() - start;
    }
    g_summary.add("tags", spent / double(state.iterations()));
}

Library& library100k()
{
    static Library library("search", 100000, 1000);
    return library;
}

CMusicDB& loaded100k()
{
    // load() runs once, at the first call. Another load() on library100k() would destroy the
    // CMusicDB this reference names.
    static CMusicDB& music = library100k().load();
    return music;
}

void BM_Search100k(benchmark::State& state)
{
    CMusicDB& music = loaded100k();
    double spent = 0;
    for (auto _ : state) {
        const double start = now();
        CMusicDB::TrackList found;
        music.Search(u"blue", found);
        benchmark::DoNotOptimize(found.data());
        spent += now() - start;
        // One record in a hundred has to match, which depends on the texts bench::fillMusicStore
        // writes.
        if (found.size() != 1000)
            state.SkipWithError("the search found the wrong songs");
    }
    g_summary.add("search", spent / double(state.iterations()));
}

// The same LIKE query straight in SQLite, reading the keys it finds.
void BM_SearchRows100k(benchmark::State& state)
{
    // Called only for its effect: the library is in memory here too, as it is during
    // BM_Search100k.
    loaded100k();
    double spent = 0;
    sqlite3* raw = nullptr;
    // Opened once outside the clock, unlike in BM_ReadRows20k, so an iteration pays only for
    // preparing, stepping and finalizing.
    sqlite3_open_v2((library100k().root / "appdb22" / "music.db").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        const double start = now();
        sqlite3_stmt* select = nullptr;
        // The pattern starts with a wildcard, so an ordinary index cannot narrow it and SQLite has
        // to test row after row.
        sqlite3_prepare_v2(
            raw, "SELECT key, grp FROM music WHERE search LIKE '%blue%' ORDER BY seq", -1, &select, nullptr);
        std::vector<std::u16string> keys;
        while (sqlite3_step(select) == SQLITE_ROW)
            keys.emplace_back(static_cast<const char16_t*>(sqlite3_column_text16(select, 0)),
                std::size_t(sqlite3_column_bytes16(select, 0)) / 2);
        sqlite3_finalize(select);
        benchmark::DoNotOptimize(keys.data());
        spent += now() - start;
    }
    sqlite3_close(raw);
    g_summary.add("searchRows", spent / double(state.iterations()));
}

Library& library2000Albums()
{
    // As many albums as tracks, which is where the 2,000 tiles checked in BM_FillGrid2000 come
    // from.
    static Library library("grid", 2000, 2000);
    return library;
}

void BM_FillGrid2000(benchmark::State& state)
{
    // Loaded before the loop, so only filling the grid is timed.
    CMusicDB& music = library2000Albums().load();
    CAlbumGrid grid;
    grid.resize(1000, 640);
    double spent = 0;
    for (auto _ : state) {
        const double start = now();
        grid.Reload(music);
        // Inside the clock, so that work Qt has put off to the event loop is counted with the
        // fill.
        QApplication::processEvents();
        spent += now() - start;
        if (grid.count() != 2000)
            state.SkipWithError("the grid is not full");
    }
    g_summary.add("grid", spent / double(state.iterations()));
}

// A list widget in the same mode given 2,000 items of the same texts and
// one shared picture, with nothing read from a store.
void BM_FillListWidget2000(benchmark::State& state)
{
    // Never filled; it only lends its default picture for the icon.
    CAlbumGrid shape;
    QListWidget list;
    list.setViewMode(QListView::IconMode);
    list.setIconSize(QSize(CAlbumGrid::kTileWidth, CAlbumGrid::kTileHeight));
    list.setUniformItemSizes(true);
    list.resize(1000, 640);
    const QIcon icon(shape.defaultPicture());
    double spent = 0;
    for (auto _ : state) {
        const double start = now();
        // From the second iteration on, this deletes the 2,000 items of the round before, within
        // the timed stretch.
        list.clear();
        list.setUpdatesEnabled(false);
        for (int a = 0; a < 2000; ++a) {
            // Given the list as parent, the item adds itself and belongs to the list, so nothing
            // here deletes it. One arg() fills both places: 7 gives Album 7 and Artist 7.
            auto* item = new QListWidgetItem(QStringLiteral("Album %1\nArtist %1").arg(a), &list);
            item->setIcon(icon);
        }
        list.setUpdatesEnabled(true);
        QApplication::processEvents();
        spent += now() - start;
    }
    g_summary.add("widget", spent / double(state.iterations()));
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, which chooses its platform plugin when constructed. It
    // replaces a value already set.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The stores and files are made before any case is timed.
    library20k();
    taggedFiles();
    loaded100k();
    library2000Albums();
    const int count = bench::repetitions(5);
    // Whole rounds are registered instead of repeating each case by itself, so a floor and its
    // case run close together and a slow spell of the machine is less likely to hit only one of
    // them.
    for (int r = 0; r < count; ++r) {
        const std::string suffix = "/rep:" + std::to_string(r);
        const auto add = [&](const char* name, void (*fn)(benchmark::State&), int iterations) {
            // The suffix keeps names apart, as in BM_ReadRows20k/rep:0. Iterations are fixed, so
            // the library does not search for a count of its own.
            benchmark::RegisterBenchmark((name + suffix).c_str(), fn)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(iterations);
        };
        add("BM_ReadRows20k", BM_ReadRows20k, 3);
        add("BM_LoadLibrary20k", BM_LoadLibrary20k, 3);
        add("BM_ReadTags1000Mp3", BM_ReadTags1000Mp3, 2);
        add("BM_Import500Mp3", BM_Import500Mp3, 2);
        add("BM_Import1000Mp3", BM_Import1000Mp3, 2);
        add("BM_Import2000Mp3", BM_Import2000Mp3, 2);
        add("BM_SearchRows100k", BM_SearchRows100k, 5);
        add("BM_Search100k", BM_Search100k, 5);
        add("BM_FillListWidget2000", BM_FillListWidget2000, 3);
        add("BM_FillGrid2000", BM_FillGrid2000, 3);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_summary.printRatio("load of the 20,000-track library / reading its rows from SQLite", "load", "rows");
    g_summary.printRatio("import of 1,000 tagged MP3s over 200 albums / reading their tags", "import", "tags");
    g_summary.printRatio("import of 1,000 songs / of 500 (2 is linear)", "import", "import500");
    g_summary.printRatio("import of 2,000 songs / of 1,000 (2 is linear)", "import2000", "import");
    g_summary.printRatio("search over 100,000 records / the same query in SQLite", "search", "searchRows");
    g_summary.printRatio("album grid of 2,000 albums / a list widget of the same items", "grid", "widget");
    std::error_code ec;
    // The error_code form reports a failed removal without throwing.
    fs::remove_all(folder(), ec);
    return 0;
}
