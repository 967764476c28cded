// The multimedia core library against its floors, back to back in every
// repetition (VERDIGO_BENCH_REPETITIONS, default 5):
// - a 60 s clip of 176x144 encoded to MP4 with H.263 and AMR-NB through the
//   graph render, its progress polled every 100 ms, against gst-launch-1.0
//   running the same decoding and encoding;
// - poster frames of 100 files saved as BMP, against the discoverer alone
//   reading the same 100 files.
#include "bench/RatioSummary.h"
#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "media/Plexum/PosterImage.h"
#include "media/Plexum/TimelineRender.h"

#include <benchmark/benchmark.h>
#include <gst/pbutils/pbutils.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Measures encoding a clip and saving poster frames, each against a floor that does comparable
// work without the library. main makes a temporary folder, points the suite root and g_folder at
// it, and then runs the four cases in turn for every repetition. The cases take their input from
// clip, which makes a test file on first use, and leave their elapsed seconds in g_summary, from
// which main prints two ratios before it deletes the folder.
bench::RatioSummary g_summary;
fs::path g_folder;

// True just for an exit code of 0. When wait gives no code the program is sent signal 9, so that a
// hung one does not go on running beside the next case.
bool run(const fs::path& program, const std::vector<std::string>& arguments)
{
    compat::StartOptions options;
    options.quiet = true;
    options.noInput = true;
    auto process = compat::Process::start(program, arguments, options);
    if (!process)
        return false;
    const std::optional<int> code = process->wait(600000);
    if (!code)
        process->signal(9);
    return code && *code == 0;
}

// The file is looked up by name alone, so one name must go with one length: long.mp4 with 60
// seconds (900 frames at 15 a second), short.mp4 with 3. The cases call this before their timing
// starts, so ffmpeg is not counted.
fs::path clip(int seconds, const char* name)
{
    const fs::path path = g_folder / name;
    if (!fs::exists(path))
        run("/usr/bin/ffmpeg",
            {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                "testsrc=size=176x144:rate=15:duration=" + std::to_string(seconds), "-f", "lavfi", "-i",
                "sine=frequency=440:sample_rate=8000:duration=" + std::to_string(seconds), "-c:v", "mpeg4", "-c:a",
                "aac", "-ac", "1", path.string()});
    return path;
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_EncodeGraphRender(benchmark::State& state)
{
    const fs::path source = clip(60, "long.mp4");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Plexum::Timeline timeline;
        timeline.SetVideoDimension(176, 144);
        auto* video = timeline.GetVideoGroup().GetTrack(timeline.GetVideoGroup().AddTrack(-1));
        auto* audio = timeline.GetAudioGroup().GetTrack(timeline.GetAudioGroup().AddTrack(-1));
        video->AddSource(source.c_str());
        audio->AddSource(source.c_str());
        Plexum::GraphRender render(&timeline);
        // The floor's avenc_h263 is given 64000 as well, and 15 is the clip's own frame rate;
        // changing one side alone would make the ratio compare different work.
        Plexum::VIDEO_CFG videoCfg(Plexum::CODEC_H263, Plexum::VIDEO_FORMAT_QCIF, 0, 0, 64000, 15.0);
        Plexum::AUDIO_CFG audioCfg(Plexum::CODEC_AMR_NB, Plexum::AMR_BPS_12200);
        // A named string, because muxCfg is handed a pointer into it; it lives until the end of
        // the pass.
        const std::string out = (g_folder / "out.mp4").string();
        Plexum::MUX_CFG muxCfg(Plexum::OUTPUT_DEVICE_FILE, Plexum::FILE_FORMAT_MP4, nullptr, out.c_str(), "", "");
        render.SetRenderParameters(videoCfg, audioCfg, muxCfg);
        if (!render.Render(nullptr) || !render.Play()) {
            state.SkipWithError("the render would not start");
            return;
        }
        // Each wait lasts up to 100 ms and gives 1 once the render is complete, so the waits add
        // up to at most 6,000 x 0.1 s, ten minutes.
        for (int tick = 0; tick < 6000; ++tick) {
            double fraction = 0;
            render.GetWorkPercentage(fraction, 0);
            benchmark::DoNotOptimize(fraction);
            if (render.WaitForCompletion(100, nullptr) == 1)
                break;
        }
        render.Stop();
        g_summary.add("encode", seconds(start));
    }
}

void BM_EncodeGstLaunch(benchmark::State& state)
{
    const fs::path source = clip(60, "long.mp4");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The same decoding and encoding; the encoders' output goes to a fake
        // sink (gst-libav's H.263 encoder of this release stamps its frames
        // so that mp4mux refuses them without the library's mending).
        const bool ok = run("/usr/bin/gst-launch-1.0",
            {"-q", "filesrc", "location=" + source.string(), "!", "decodebin", "name=d", "d.", "!", "queue", "!",
                "videoconvert", "!", "videoscale", "!", "video/x-raw,width=176,height=144", "!", "avenc_h263",
                "bitrate=64000", "!", "fakesink", "d.", "!", "queue", "!", "audioconvert", "!", "audioresample", "!",
                "audio/x-raw,rate=8000,channels=1", "!", "amrnbenc", "!", "fakesink"});
        if (!ok) {
            state.SkipWithError("gst-launch-1.0 failed");
            return;
        }
        g_summary.add("encode-floor", seconds(start));
    }
}

void BM_Posters100(benchmark::State& state)
{
    const fs::path source = clip(3, "short.mp4");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i) {
            // Four names taken in turn: 0, 4 and 8 go to poster0.bmp, so the folder never holds
            // more than four pictures.
            const std::string bmp = (g_folder / ("poster" + std::to_string(i % 4) + ".bmp")).string();
            // A hundred paths to one clip by hard links, which copy no data. The pass that comes
            // first makes them; later ones, here and in BM_Discover100, find them there.
            const fs::path file = g_folder / ("clip" + std::to_string(i) + ".mp4");
            if (!fs::exists(file))
                fs::create_hard_link(source, file);
            benchmark::DoNotOptimize(Plexum::PosterImage::SaveToFile(file.c_str(), bmp.c_str(), 1.0, 0, 0));
        }
        g_summary.add("posters", seconds(start));
    }
}

void BM_Discover100(benchmark::State& state)
{
    const fs::path source = clip(3, "short.mp4");
    // One discoverer serves the whole case and is made before timing; 10 seconds is its limit for
    // each file.
    GstDiscoverer* discoverer = gst_discoverer_new(10 * GST_SECOND, nullptr);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i) {
            const fs::path file = g_folder / ("clip" + std::to_string(i) + ".mp4");
            if (!fs::exists(file))
                fs::create_hard_link(source, file);
            gchar* uri = gst_filename_to_uri(file.c_str(), nullptr);
            // The caller owns the info as well as the uri, so both are given back for each file;
            // with a null info there is nothing to release.
            if (GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri, nullptr))
                gst_discoverer_info_unref(info);
            g_free(uri);
        }
        g_summary.add("discover", seconds(start));
    }
    g_object_unref(discoverer);
}

} // namespace

int main(int argc, char** argv)
{
    std::string root = (fs::temp_directory_path() / "verdigo-bench-XXXXXX").string();
    // mkdtemp writes the real name into the string's own buffer, so root is right for the lines
    // that follow.
    if (!::mkdtemp(root.data()))
        return 1;
    compat::setSuiteRoot(root.c_str());
    g_folder = root;
    // Sound goes to a sink that drops it, so no audio device is needed.
    Plexum::SetAudioSinkElement("fakesink");
    const int count = bench::repetitions(5);
    for (int r = 0; r < count; ++r) {
        const std::string suffix = "/rep:" + std::to_string(r);
        using Case = std::pair<std::string, void (*)(benchmark::State&)>;
        // Each case stands next to its floor. Real time is reported because the calling thread's
        // processor time would miss the work done in child processes.
        for (const Case& c :
            {Case{"BM_EncodeGraphRender", BM_EncodeGraphRender}, Case{"BM_EncodeGstLaunch", BM_EncodeGstLaunch},
                Case{"BM_Posters100", BM_Posters100}, Case{"BM_Discover100", BM_Discover100}})
            benchmark::RegisterBenchmark((c.first + suffix).c_str(), c.second)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_summary.printRatio("60 s clip to MP4 (H.263, AMR-NB) / gst-launch-1.0", "encode", "encode-floor", 2);
    g_summary.printRatio("posters of 100 files / the discoverer alone", "posters", "discover", 3);
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
