// The music module, each case beside its floor in the same run: importing a
// 30,000-track library file of the other player (read, tracks kept, cache
// written) against parsing the same file with expat alone; the first paint
// of a 10-minute song's waveform against finding the same peaks in the
// visible stretch's bytes with a plain loop; the start of playback of a
// 200 MB song from the player bar against a bare QMediaPlayer starting the
// same file.
#include "modules/Tunewick/MusicItemKinds.h"
#include "modules/Tunewick/cutter/WaveformModel.h"
#include "modules/Tunewick/import/LibraryImport.h"
#include "modules/Tunewick/player/CMusicPlayerBar.h"

#include "bench/RatioSummary.h"
#include "compat/ui/MessagePump.h"

#include <QApplication>
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

#include <benchmark/benchmark.h>
#include <expat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tunewick;

namespace {

// Collects the mean seconds of each case by name until main prints the ratios. BM_BigSongStart
// adds two names, since it times its own floor.
bench::RatioSummary g_summary;
// Used by the writer of the library file and by the checks in both cases that read it, so they
// change together.
constexpr int kTracks = 30000;

// Serves both the timing and the deadline in runUntil, so a change of the system time can neither
// distort a figure nor stretch the wait.
double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One folder for the whole run, made at first use. The generated files and the import cache all go
// in it, and main removes it last.
const fs::path& folder()
{
    static const fs::path path = [] {
        char name[] = "/tmp/bench_tunewick_playing.XXXXXX";
        return fs::path(::mkdtemp(name));
    }();
    return path;
}

// A library as the other player writes it: about 25 keys a track, every
// tenth track in one of 20 playlists.
const fs::path& libraryFile()
{
    // The whole text is built in memory and written once; later calls only return the path.
    static const fs::path path = [] {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD "
                          "PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">"
                          "\n<dict>\n\t<key>Major Version</key><integer>1</integer>\n\t<key>Tracks</key>\n\t<dict>\n";
        for (int i = 0; i < kTracks; ++i) {
            // Track 0 gets 1000 and track 7 gets 1014. The playlists below work their ids out with
            // the same formula, so a change here must be made there too or their entries point at
            // no track.
            const std::string id = std::to_string(1000 + i * 2);
            const std::string n = std::to_string(i);
            // The names repeat at different rates: 700 artists, 500 album artists and 2,000
            // albums, so an album name is shared by 15 tracks. Track 2001, for example, is Artist
            // 601, Band 1 and Album 1.
            xml += "\t\t<key>" + id + "</key>\n\t\t<dict>\n\t\t\t<key>Track ID</key><integer>" + id
                + "</integer>\n\t\t\t<key>Name</key><string>Song number " + n
                + "</string>\n\t\t\t<key>Artist</key><string>Artist " + std::to_string(i % 700)
                + "</string>\n\t\t\t<key>Album Artist</key><string>Band " + std::to_string(i % 500)
                + "</string>\n\t\t\t<key>Album</key><string>Album " + std::to_string(i % 2000)
                + "</string>\n\t\t\t<key>Genre</key><string>Rock</string>\n\t\t\t<key>Kind</key><string>MPEG audio "
                  "file</string>\n\t\t\t<key>Size</key><integer>"
                + std::to_string(3000000 + i) + "</integer>\n\t\t\t<key>Total Time</key><integer>"
                + std::to_string(180000 + i)
                + "</integer>\n\t\t\t<key>Disc Number</key><integer>1</integer>"
                  "\n\t\t\t<key>Disc Count</key><integer>1</integer>\n\t\t\t<key>Track Number</key><integer>"
                + std::to_string(i % 12 + 1)
                + "</integer>\n\t\t\t<key>Track Count</key><integer>12</integer>"
                  "\n\t\t\t<key>Year</key><integer>1999</integer>\n\t\t\t<key>Date Modified</key><date>2020-01-02T03:"
                  "04:05Z</date>\n\t\t\t<key>Date Added</key><date>2020-01-02T03:04:05Z</date>\n\t\t\t<key>Bit Rate"
                  "</key><integer>192</integer>\n\t\t\t<key>Sample Rate</key><integer>44100</integer>\n\t\t\t<key>"
                  "Play Count</key><integer>3</integer>\n\t\t\t<key>Persistent ID</key><string>0123456789ABCDEF"
                  "</string>\n\t\t\t<key>Track Type</key><string>File</string>\n\t\t\t<key>Location</key><string>"
                  "file://localhost/home/u/Music/Artist%20"
                + std::to_string(i % 700) + "/Album%20" + std::to_string(i % 2000) + "/Song%20" + n
                + ".mp3</string>\n\t\t\t<key>File Folder Count</key><integer>4</integer>\n\t\t</dict>\n";
        }
        xml += "\t</dict>\n\t<key>Playlists</key>\n\t<array>\n";
        for (int p = 0; p < 20; ++p) {
            xml += "\t\t<dict>\n\t\t\t<key>Name</key><string>List " + std::to_string(p)
                + "</string>\n\t\t\t<key>Playlist ID</key><integer>" + std::to_string(50000 + p)
                + "</integer>\n\t\t\t<key>Playlist Items</key>\n\t\t\t<array>\n";
            // List p takes tracks p, p + 200, p + 400 and so on, 150 of them. The 20 lists hold
            // 3,000 tracks together, and none is in two lists because p stays below 200.
            for (int i = p; i < kTracks; i += 200)
                xml += "\t\t\t\t<dict><key>Track ID</key><integer>" + std::to_string(1000 + i * 2)
                    + "</integer></dict>\n";
            xml += "\t\t\t</array>\n\t\t</dict>\n";
        }
        xml += "\t</array>\n</dict>\n</plist>\n";
        const fs::path file = folder() / "iTunes Music Library.xml";
        // The unnamed stream is closed at the end of the statement, so the file is complete before
        // its path is handed out.
        std::ofstream(file, std::ios::binary) << xml;
        return file;
    }();
    return path;
}

// Imports into a new CiTunesDB each time, made before the clock starts. A failed import returns
// before anything is added to g_summary, so it cannot pull the mean down.
void BM_Import30k(benchmark::State& state)
{
    // The same cache path for every iteration, so any after the first finds the file of the one
    // before in place.
    const fs::path cache = folder() / "iTunes.bin";
    double spent = 0;
    for (auto _ : state) {
        CiTunesDB db;
        const double start = now();
        if (!ImportITunesLibrary(libraryFile(), db, cache, {})) {
            state.SkipWithError("the import failed");
            return;
        }
        spent += now() - start;
        if (db.GetTrackCount() != kTracks)
            state.SkipWithError("tracks were lost");
    }
    g_summary.add("import", spent / static_cast<double>(state.iterations()));
}

// The floor: the same file read and parsed by expat, counting elements.
void BM_ExpatAlone(benchmark::State& state)
{
    double spent = 0;
    for (auto _ : state) {
        const double start = now();
        std::ifstream in(libraryFile(), std::ios::binary);
        // The extra parentheses keep this from being read as a function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        XML_Parser parser = XML_ParserCreate("UTF-8");
        long elements = 0;
        XML_SetUserData(parser, &elements);
        // A lambda without captures converts to the plain function pointer expat takes; the
        // counter reaches it through the user data set above.
        XML_SetStartElementHandler(
            parser, [](void* user, const XML_Char*, const XML_Char**) { ++*static_cast<long*>(user); });
        // The whole file goes in as one final piece. The length is an int, so a much larger
        // kTracks would have to keep the file under 2 GB.
        const bool ok = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
        XML_ParserFree(parser);
        spent += now() - start;
        // A loose check, as each track has many elements; it catches a parse that saw almost
        // nothing. The parser is already freed, so the early return leaks nothing.
        if (!ok || elements < kTracks) {
            state.SkipWithError("expat failed");
            return;
        }
    }
    g_summary.add("expat", spent / static_cast<double>(state.iterations()));
}

// Ten minutes of 44.1 kHz 16-bit stereo, a rising tone.
const fs::path& tenMinuteWave()
{
    static const fs::path path = [] {
        const fs::path file = folder() / "ten-minutes.wav";
        // 26,460,000 frames of 4 bytes make 105,840,000 bytes of sound, which fits the header's
        // 32-bit sizes.
        constexpr std::uint32_t kFrames = 44100 * 600;
        std::ofstream out(file, std::ios::binary);
        // Writes the number in the machine's own byte order, which matches the WAV format on a
        // little-endian machine.
        const auto put32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        const auto put16 = [&out](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out.write("RIFF", 4);
        // The RIFF size leaves out its own first 8 bytes: 36 more of header and then the samples.
        put32(36 + kFrames * 4);
        out.write("WAVEfmt ", 8);
        // The format chunk is 16 bytes: PCM, two channels, 44,100 frames a second, 176,400 bytes a
        // second, 4 bytes a frame and 16 bits a sample. With the data chunk's head the header
        // comes to 44 bytes, which BM_VisiblePeaksAlone skips by number.
        put32(16);
        put16(1);
        put16(2);
        put32(44100);
        put32(44100 * 4);
        put16(4);
        put16(16);
        out.write("data", 4);
        put32(kFrames * 4);
        // One second of both channels, filled anew and written 600 times, so the song is never in
        // memory whole.
        std::vector<std::int16_t> block(2 * 44100);
        for (std::uint32_t second = 0; second < 600; ++second) {
            // Both channels get the same value, climbing by 37 a frame and wrapping below 30,000:
            // in second 0, frame 810 is 29,970 and frame 811 is 7. Adding the second keeps the
            // blocks from being identical.
            for (std::size_t i = 0; i < 44100; ++i)
                block[2 * i] = block[2 * i + 1] = static_cast<std::int16_t>((i * 37 + second) % 30000);
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 2));
        }
        return file;
    }();
    return path;
}

// Shared by the painted view and its floor, so both cover the same width of the waveform.
constexpr int kPaintWidth = 800;

void BM_WaveformFirstPaint(benchmark::State& state)
{
    double spent = 0;
    for (auto _ : state) {
        CMp3DecodeManager manager;
        // Takes the manager, which is declared first and so outlives the job.
        SCutterJob job(manager);
        const double start = now();
        job.wave = std::make_shared<CCutterWave>(tenMinuteWave());
        if (!job.wave->Load()) {
            state.SkipWithError("the wave did not load");
            return;
        }
        // The length is known only after Load(), and the range set below needs it.
        job.duration = static_cast<std::int32_t>(job.wave->wave().GetPlayTime());
        job.SetRange(0, job.duration);
        WaveformModel view;
        view.SetClientWidth(kPaintWidth);
        view.SetJob(&job);
        const QImage image = view.Render(kPaintWidth, 150);
        spent += now() - start;
        benchmark::DoNotOptimize(image.constBits());
    }
    g_summary.add("paint", spent / static_cast<double>(state.iterations()));
}

// The floor: the visible stretch's bytes read and their peaks found.
void BM_VisiblePeaksAlone(benchmark::State& state)
{
    double spent = 0;
    for (auto _ : state) {
        const double start = now();
        // A model with no job, used only to turn the paint width into a time, so the floor follows
        // the model's starting scale if that changes.
        WaveformModel scale;
        // Milliseconds to bytes. The division comes before the factor 4, so the result is whole
        // frames: 1 ms gives 44 frames and 176 bytes, and 8,000 ms would give 1,411,200 bytes.
        const std::size_t bytes = static_cast<std::size_t>(scale.TimeOf(kPaintWidth)) * 44100 / 1000 * 4;
        std::ifstream in(tenMinuteWave(), std::ios::binary);
        in.seekg(44);
        std::vector<std::int16_t> samples(bytes / 2);
        in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(bytes));
        std::int16_t high = 0;
        std::int16_t low = 0;
        // One pass over both channels together. Both peaks start at 0, and since the generated
        // samples are never negative, low stays there.
        for (std::int16_t sample : samples) {
            high = std::max(high, sample);
            low = std::min(low, sample);
        }
        spent += now() - start;
        benchmark::DoNotOptimize(high + low);
    }
    g_summary.add("peaks", spent / static_cast<double>(state.iterations()));
}

// 200 MB of MPEG audio: one short tone's frames over and over.
const fs::path& bigSong()
{
    static const fs::path path = [] {
        std::ifstream in(fs::path(TUNEWICK_BENCH_DATA) / "tone-440-660-1s.mp3", std::ios::binary);
        const std::string frames((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const fs::path file = folder() / "big-song.mp3";
        std::ofstream out(file, std::ios::binary);
        // Whole copies are written until the total reaches 200,000,000 bytes, so the file may run
        // over by less than one copy. An empty source would never raise the total, hence the test
        // that stops the loop at once.
        for (std::size_t written = 0; !frames.empty() && written < 200u * 1000 * 1000; written += frames.size())
            out.write(frames.data(), static_cast<std::streamsize>(frames.size()));
        return file;
    }();
    return path;
}

// Lets the event loop and the window messages run until done() or 10 s.
bool runUntil(const std::function<bool()>& done)
{
    auto& pump = compat::ui::MessagePump::joinCurrentThread();
    const double deadline = now() + 10;
    while (!done() && now() < deadline) {
        // Qt's events and the window messages take turns, with Qt held to about 1 ms, so neither
        // starves the other and done() is asked often enough for a fine timing.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        pump.pump();
    }
    // Asked once more, so a condition met in the very last round still counts although the
    // deadline has passed.
    return done();
}

// The view as the bar sees it: one song shown.
class OneSongOwner : public CWndT<QWidget>, public PlayerBarOwner
{
public:
    OneSongOwner()
    {
        song.pId = song.pName = bigSong().u16string();
        song.pTitle = u"Big song";
    }
    PlayerListRef PlayerShownList() override { return {MIT_LIBRARY, -1, {}}; }
    // Hands out the address of the member song, so this object must outlive any queue filled from
    // it.
    int PlayerFillQueue(std::vector<CMusicTrack*>& queue) override
    {
        queue = {&song};
        return 0;
    }
    int PlayerShownSongCount() override { return 1; }
    bool PlayerIsImportedAlbum(std::int32_t, const std::u16string&) override { return false; }

    CMusicTrack song;
};

// From the press of play (queue built, file checked, handed to the player)
// until the player's position moves, against the floor: a bare QMediaPlayer,
// kept like the bar keeps its player, given the same file anew and started.
// Both run back to back in each iteration. Without a sound server GStreamer
// now and then never moves the position: such an iteration counts for
// neither.
void BM_BigSongStart(benchmark::State& state)
{
    // Declared before the bar and so destroyed after it; the bar's queue points at this object's
    // song.
    OneSongOwner owner;
    CMusicPlayerBar bar;
    if (!bar.Create(QRect(0, 0, 211, 150), &owner, &owner)) {
        state.SkipWithError("the player bar did not open its player");
        return;
    }
    QAudioOutput output;
    QMediaPlayer player;
    player.setAudioOutput(&output);
    const QUrl song = QUrl::fromLocalFile(QString::fromStdString(bigSong().string()));
    double barSpent = 0;
    double bareSpent = 0;
    int counted = 0;
    for (auto _ : state) {
        double start = now();
        // Clearing the source first makes the next call a real change. Otherwise the second
        // iteration would hand the player the URL it already has.
        player.setSource(QUrl());
        player.setSource(song);
        player.play();
        const bool bareStarted = runUntil([&] { return player.position() > 0; });
        const double bare = now() - start;
        // Stopped before the bar's turn, so the two do not play at once.
        player.stop();

        start = now();
        bar.OnPlayPause();
        const bool barStarted = runUntil([&] { return bar.Player().GetTimePosition() > 0; });
        const double pressed = now() - start;
        // Leaves the bar stopped, so the next iteration's press starts the song anew and does not
        // meet one still playing.
        bar.Queue().Stop();
        // An iteration counts for both sums or for neither, so the two means cover the same
        // iterations. If one of five fails, both sums are divided by 4.
        if (bareStarted && barStarted) {
            bareSpent += bare;
            barSpent += pressed;
            ++counted;
        }
    }
    // Also keeps the divisions below from dividing by zero.
    if (counted == 0) {
        state.SkipWithError("playback never started");
        return;
    }
    // Puts the number of iterations that counted into the printed report.
    state.counters["counted"] = counted;
    g_summary.add("start", barSpent / counted);
    g_summary.add("bare start", bareSpent / counted);
}

} // namespace

int main(int argc, char** argv)
{
    const int count = bench::repetitions(5);
    // The last argument 0 keeps a platform already set in the environment, so the run can be moved
    // to a real display. It has to come before QApplication, which reads it.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    compat::ui::MessagePump::joinCurrentThread();
    // These three calls make the files now; otherwise the first case to ask for one would time its
    // writing as well.
    libraryFile();
    tenMinuteWave();
    bigSong();
    // Each round registers every case once, floors ahead of their cases, so the two sides of a
    // ratio run near each other.
    for (int r = 0; r < count; ++r) {
        const std::string suffix = "/rep:" + std::to_string(r);
        benchmark::RegisterBenchmark(("BM_ExpatAlone" + suffix).c_str(), BM_ExpatAlone)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark(("BM_Import30k" + suffix).c_str(), BM_Import30k)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark(("BM_VisiblePeaksAlone" + suffix).c_str(), BM_VisiblePeaksAlone)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("BM_WaveformFirstPaint" + suffix).c_str(), BM_WaveformFirstPaint)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        // More iterations than the other cases here, as some may be left out of the count.
        benchmark::RegisterBenchmark(("BM_BigSongStart" + suffix).c_str(), BM_BigSongStart)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The measured case is named first and its floor second, and both must match the names given
    // to g_summary.add.
    g_summary.printRatio("import of a 30,000-track library against expat alone", "import", "expat");
    g_summary.printRatio("first paint of a 10-minute waveform against its visible peaks alone", "paint", "peaks");
    g_summary.printRatio(
        "start of playback of a 200 MB song from the player bar against a bare QMediaPlayer", "start", "bare start");
    std::error_code code;
    fs::remove_all(folder(), code);
    return 0;
}
