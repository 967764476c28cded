// Video thumbnails beside their floors, measured back to back in every
// repetition (VERDIGO_BENCH_REPETITIONS, default 3): the thumbnails of 200
// short videos through the video module's routine (Framelens bound by name,
// its two-call protocol) against FFmpeg's libraries decoding the first frame
// of each alone; and importing 10 undecodable files of 100 MB
// (VERDIGO_BENCH_MIB) into the thumbnail cache, whose growth is printed, against
// reading the files once. The files are made at start in a fresh folder
// (VERDIGO_ROOT when set), removed at the end.
#include "media/Framelens/FrameGrab.h"
#include "media/Framelens/tests/ClipWriter.h"
#include "modules/Reelhouse/store/VideoThumbnail.h"

#include "bench/RatioSummary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kVideos = 200;
constexpr int kUndecodable = 10;

bench::RatioSummary g_summary;
fs::path g_folder;
// Filled by main before the benchmarks run, and only read by them.
std::vector<fs::path> g_videos;
std::vector<fs::path> g_undecodable;
// This and g_cacheGrowth are overwritten in each repetition, so main prints the values of the last
// one.
double g_decodesPerThumbnail = 0;
std::uintmax_t g_cacheGrowth = 0;
std::uintmax_t g_undecodableBytes = 0;

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The floor: open, find the picture stream, decode its first frame.
bool decodeFirstFrame(const fs::path& path)
{
    AVFormatContext* format = nullptr;
    // On failure avformat_open_input frees the context itself, so there is nothing to close here.
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return false;
    bool decoded = false;
    const AVCodec* codec = nullptr;
    // A negative result means no video stream or no decoder for it. The decoder then stays null
    // and control falls through to the cleanup with decoded still false.
    int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* decoder = stream >= 0 ? avcodec_alloc_context3(codec) : nullptr;
    // The stream's parameters must be in the context before avcodec_open2, as decoders take their
    // setup data from there.
    if (decoder && avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar) >= 0
        && avcodec_open2(decoder, codec, nullptr) >= 0) {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        // One packet need not yield a frame: avcodec_receive_frame then asks for more input and
        // the loop reads on, until the first frame or the end of the file.
        while (!decoded && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0)
                decoded = avcodec_receive_frame(decoder, frame) == 0;
            // Each successful read hands over a packet reference, also for packets of other
            // streams, so it is released on every pass.
            av_packet_unref(packet);
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    // Reached on all paths after a successful open; avcodec_free_context accepts a null decoder.
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return decoded;
}

// Adds up file sizes, not the disk blocks used. With the error code given, a folder that cannot be
// opened yields an empty walk and 0.
std::uintmax_t folderBytes(const fs::path& folder)
{
    std::uintmax_t total = 0;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file())
            total += entry.file_size();
    return total;
}

void BM_Thumbnails(benchmark::State& state)
{
    for (auto _ : state) {
        // The counter keeps running, so the difference over the pass is taken: 200 more decodes
        // for 200 videos make 1.00 per thumbnail.
        const std::uint64_t before = framelens::grabsDecoded();
        auto start = std::chrono::steady_clock::now();
        int made = 0;
        // Calls the routine directly, without the cache file that BM_ImportUndecodable goes
        // through. A null image counts as not made.
        for (const fs::path& video : g_videos)
            made += reelhouse::GetVideoThumbnail(video.u16string()).isNull() ? 0 : 1;
        const double spent = seconds(std::chrono::steady_clock::now() - start);
        g_decodesPerThumbnail = static_cast<double>(framelens::grabsDecoded() - before) / kVideos;
        if (made != kVideos)
            state.SkipWithError("a thumbnail was not made");

        start = std::chrono::steady_clock::now();
        int floor = 0;
        for (const fs::path& video : g_videos)
            floor += decodeFirstFrame(video) ? 1 : 0;
        const double floorSpent = seconds(std::chrono::steady_clock::now() - start);
        if (floor != kVideos)
            state.SkipWithError("a first frame was not decoded");
        // Only the thumbnail time becomes the reported time; the floor goes to the summary alone.
        // UseManualTime below relies on this call.
        state.SetIterationTime(spent);
        g_summary.add("thumbnails", spent);
        g_summary.add("first frames", floorSpent);
    }
}

void BM_ImportUndecodable(benchmark::State& state)
{
    for (auto _ : state) {
        const fs::path cache = g_folder / "cache";
        // Each repetition must start from an empty cache, otherwise entries of the previous one
        // could spare work and would count as growth. A missing folder is no error here.
        fs::remove_all(cache);
        fs::create_directories(cache);
        auto start = std::chrono::steady_clock::now();
        for (const fs::path& file : g_undecodable)
            reelhouse::LoadVideoThumbnail(file,
                reelhouse::ThumbnailCacheFile(cache, 96, 72, file.filename().u16string()),
                [](const fs::path& path) { return reelhouse::GetVideoThumbnail(path.u16string()); });
        const double spent = seconds(std::chrono::steady_clock::now() - start);
        // Taken after the clock has stopped, so walking the cache is not part of the import time.
        g_cacheGrowth = folderBytes(cache);

        start = std::chrono::steady_clock::now();
        std::vector<char> buffer(1 << 20);
        for (const fs::path& file : g_undecodable) {
            std::ifstream in(file, std::ios::binary);
            // The last block may be short: read() then fails, but gcount() still tells what came.
            // The loop ends once a read brings nothing, so for a file of 1.5 MiB at the third
            // call.
            while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) { }
        }
        const double floorSpent = seconds(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(spent);
        g_summary.add("import", spent);
        g_summary.add("read once", floorSpent);
    }
}

} // namespace

// One iteration per repetition gives the summary one sample each. The repetitions are read during
// static initialization, before main, so the environment variable must be set when the process
// starts.
BENCHMARK(BM_Thumbnails)
    ->Iterations(1)
    ->Repetitions(bench::repetitions())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportUndecodable)
    ->Iterations(1)
    ->Repetitions(bench::repetitions())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the second grabber needs it
    const char* root = std::getenv("VERDIGO_ROOT");
    // The process id keeps runs under the same root apart, and the removal at the end takes only
    // this run's folder.
    g_folder = (root ? fs::path(root) : fs::temp_directory_path()) / ("bench-reelhouse-" + std::to_string(getpid()));
    fs::create_directories(g_folder);
    for (int i = 0; i < kVideos; ++i) {
        g_videos.push_back(g_folder / ("video" + std::to_string(i) + ".mp4"));
        if (!framelens::test::writeClip(g_videos.back(), {.frames = 30, .width = 320, .height = 240})) {
            std::fprintf(stderr, "bench_reelhouse: could not write %s\n", g_videos.back().c_str());
            return 1;
        }
    }
    const char* mibText = std::getenv("VERDIGO_BENCH_MIB");
    // Unset means 100. The value counts blocks of 1 MiB, so the default makes files of 104,857,600
    // bytes.
    const std::size_t mib = mibText ? std::strtoul(mibText, nullptr, 10) : 100;
    std::vector<char> block(1 << 20);
    // The fixed seed gives the same bytes in every run. Each file repeats this one block, so
    // random data is made only once.
    std::mt19937 random(7);
    for (char& c : block)
        c = static_cast<char>(random());
    for (int i = 0; i < kUndecodable; ++i) {
        g_undecodable.push_back(g_folder / ("damaged" + std::to_string(i) + ".mp4"));
        std::ofstream out(g_undecodable.back(), std::ios::binary);
        for (std::size_t m = 0; m < mib; ++m)
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        g_undecodableBytes += mib << 20;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The labels must match those passed to g_summary.add in the benchmarks.
    g_summary.printRatio("thumbnails / first-frame decodes", "thumbnails", "first frames");
    g_summary.printRatio("import of undecodable files / reading them once", "import", "read once");
    std::printf(
        "decodes per thumbnail: %.2f; thumbnail cache after importing %d undecodable files of %zu MiB: %ju bytes\n",
        g_decodesPerThumbnail, kUndecodable, mib, g_cacheGrowth);
    fs::remove_all(g_folder);
    return 0;
}
