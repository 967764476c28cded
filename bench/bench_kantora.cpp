// The MP3 toolbox beside its floors, each pair measured back to back in every
// repetition (VERDIGO_BENCH_REPETITIONS, default 5): measuring a 200 MB MP3
// (VERDIGO_BENCH_MIB) against reading the file once, with the peak memory
// the measuring adds; indexing a one-hour MP3 against reading it once, and
// 1,000 random seeks through the index; converting a 10-minute MP3 to PCM
// against libmpg123 decoding it alone. The streams are made at start in a
// fresh folder (VERDIGO_ROOT when set), removed at the end.
#include "media/Kantora/CMP3Toolbox.h"
#include "media/Kantora/Mp3IndexFile.h"
#include "media/Kantora/Mp3ToPcm.h"

#include "bench/RatioSummary.h"

#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Makes three MP3 streams, times seven cases over them and prints ratios, seek times and peak
// memory. main fills the path globals before any case runs, and the cases hand their results back
// through g_summary and g_peakKiB. Every case reports its own clock reading as manual time, which
// leaves preparation such as deleting old output out of the figures. Within a repetition the order
// matters: BM_SeekHour opens the index that BM_IndexHour has just built.
bench::RatioSummary g_summary;
fs::path g_folder;
fs::path g_large; // many identical 128 kbit/s frames
fs::path g_hour; // one hour of them
fs::path g_tenMinutes; // a real tone, repeated
// Highest growth seen in any run of BM_MeasureLarge; starting at 0, it never goes negative.
long g_peakKiB = 0;

constexpr unsigned char kHeader[4] = {0xFF, 0xFB, 0x90, 0x40}; // MPEG-1 Layer III, 128 kbit/s, 44100 Hz
// Frame length in bytes for that header, without padding: 144 * 128000 / 44100 = 417.96, rounded
// down.
constexpr std::size_t kFrame = 417;

// Writes count frames from a prebuilt block of 2,048, so that large files need few writes. The
// last block is cut to what remains: 5,000 frames go out as 2,048, 2,048 and 904.
void writeFrames(const fs::path& path, std::uint64_t count)
{
    // Everything after the four header bytes stays zero.
    std::vector<char> frame(kFrame, 0);
    std::copy(std::begin(kHeader), std::end(kHeader), frame.begin());
    std::vector<char> piece;
    for (int i = 0; i < 2048; ++i)
        piece.insert(piece.end(), frame.begin(), frame.end());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::uint64_t done = 0; done < count; done += 2048) {
        const std::uint64_t n = std::min<std::uint64_t>(2048, count - done);
        out.write(piece.data(), static_cast<std::streamsize>(n * kFrame));
    }
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Reads in pieces of 1 MiB, so the floor's memory does not grow with the file. A file that does
// not open counts as 0 bytes.
std::uint64_t readOnce(const fs::path& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::vector<char> buffer(1 << 20);
    std::uint64_t total = 0;
    std::size_t n;
    while (file && (n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
        total += n;
    if (file)
        std::fclose(file);
    return total;
}

// Returns the number after the field's name, or 0 when the field is absent. The colon in the key
// prevents a match on a longer name, and strtol skips the blanks and stops at the unit: "VmHWM:
// 5120 kB" gives 5120.
long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    }
    return 0;
}

// The resident size now, with the peak set back to it (Linux's clear_refs
// "5"), so that the next peak is what follows.
long residentKiBWithPeakReset()
{
    // The temporary stream is flushed and closed at the semicolon, so the peak is reset before
    // VmRSS is read on the next line.
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusKiB("VmRSS");
}

void BM_ReadLarge(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(readOnce(g_large));
        const double s = seconds(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(s);
        g_summary.add("read-large", s);
    }
}

void BM_MeasureLarge(benchmark::State& state)
{
    for (auto _ : state) {
        // Taken ahead of the clock, so reading /proc is not charged to the measuring.
        const long before = residentKiBWithPeakReset();
        const auto start = std::chrono::steady_clock::now();
        CMP3Toolbox toolbox(g_large.c_str());
        CMP3Toolbox::Attrib info;
        if (!toolbox.GetAudioInfo(&info))
            state.SkipWithError("the large stream did not measure");
        const double s = seconds(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(s);
        g_summary.add("measure-large", s);
        // VmHWM is a high-water mark, so it still holds the peak even if memory has been released
        // by now. Subtracting the earlier resident size leaves what this run added.
        g_peakKiB = std::max(g_peakKiB, statusKiB("VmHWM") - before);
    }
}

void BM_ReadHour(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(readOnce(g_hour));
        const double s = seconds(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(s);
        g_summary.add("read-hour", s);
    }
}

void BM_IndexHour(benchmark::State& state)
{
    for (auto _ : state) {
        // Clears the index of an earlier repetition, outside the timed span. The path is copied
        // because replace_extension changes its object, and g_hour must keep naming the MP3.
        fs::remove(fs::path(g_hour).replace_extension(".tps"));
        const auto start = std::chrono::steady_clock::now();
        auto builder = kantora::Mp3IndexBuilder::open(g_hour.string());
        // Indexing advances in steps until step() returns true; a null builder is never
        // dereferenced.
        while (builder && !builder->step()) { }
        const double s = seconds(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(s);
        g_summary.add("index-hour", s);
    }
}

void BM_SeekHour(benchmark::State& state)
{
    kantora::FilePtr source(std::fopen(g_hour.c_str(), "rb"));
    // Needs the index left by BM_IndexHour; if a filter runs this case alone in a fresh folder, it
    // ends with the error below.
    kantora::FilePtr index = kantora::openIndex(g_hour.string());
    if (!source || !index) {
        state.SkipWithError("no index to seek with");
        return;
    }
    // The fixed seed gives every repetition the same sequence of seeks, so their times are
    // comparable.
    std::mt19937 random(42);
    // The latest target is 3598.999999 s, inside the stream of about 3600.01 s.
    std::uniform_int_distribution<std::int32_t> second(0, 3598);
    std::uniform_int_distribution<std::int32_t> micros(0, 999999);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 1000; ++i) {
            if (!kantora::seekTime(source.get(), index.get(), {second(random), micros(random)}, 0))
                state.SkipWithError("a seek failed");
        }
        const double s = seconds(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(s);
        // Seconds to milliseconds for the whole batch of 1,000: 0.02 s is stored as 20, which is
        // also the microseconds per seek.
        g_summary.add("seeks", s * 1000);
    }
}

void BM_DecodeAlone(benchmark::State& state)
{
    std::ifstream in(g_tenMinutes, std::ios::binary);
    // The stream is loaded before the clock starts, so the floor holds decoding without file
    // reading.
    const std::vector<unsigned char> mp3((std::istreambuf_iterator<char>(in)), {});
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        mpg123_handle* handle = mpg123_new(nullptr, nullptr);
        mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        // Clears the accepted formats so that the next call leaves just one, the same rate,
        // channels and sample size that BM_ConvertToPcm requests. The order matters, since
        // clearing afterwards would drop that format too.
        mpg123_format_none(handle);
        mpg123_format(handle, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
        mpg123_open_feed(handle);
        // The whole stream is fed at once, so a later request for more input means that it has
        // been used up.
        mpg123_feed(handle, mp3.data(), mp3.size());
        unsigned char out[65536];
        std::size_t done = 0;
        std::uint64_t total = 0;
        for (;;) {
            const int result = mpg123_read(handle, out, sizeof out, &done);
            total += done;
            // MPG123_NEW_FORMAT announces the output format and is not an end, so reading goes on.
            // Any other result but MPG123_OK stops the loop, including the request for more data.
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
                break;
        }
        mpg123_delete(handle);
        benchmark::DoNotOptimize(total);
        const double s = seconds(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(s);
        g_summary.add("decode", s);
    }
}

void BM_ConvertToPcm(benchmark::State& state)
{
    const fs::path output = g_folder / "out.pcm";
    for (auto _ : state) {
        // Makes each conversion create its output anew; the removal is not timed.
        fs::remove(output);
        const auto start = std::chrono::steady_clock::now();
        kantora::PcmRequest request;
        request.source = g_tenMinutes.c_str();
        request.output = output.c_str();
        request.sampleRate = 44100;
        request.channels = 2;
        request.bitsPerSample = 16;
        if (!kantora::convertMp3ToPcm(request))
            state.SkipWithError("the conversion failed");
        const double s = seconds(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(s);
        g_summary.add("convert", s);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const char* root = std::getenv("VERDIGO_ROOT");
    char scratch[] = "/tmp/verdigo-bench-kantora.XXXXXX";
    // mkdtemp writes the final name into scratch, which is why that is an array and not a literal.
    // Under VERDIGO_ROOT a subfolder is used, so the removal at the end leaves the rest of that
    // root alone.
    g_folder = root ? fs::path(root) / "bench-kantora" : fs::path(mkdtemp(scratch));
    fs::create_directories(g_folder);
    const char* mib = std::getenv("VERDIGO_BENCH_MIB");
    const std::uint64_t largeBytes = (mib ? std::strtoull(mib, nullptr, 10) : 200ull) << 20;
    g_large = g_folder / "large.mp3";
    // Whole frames only: 200 MiB / 417 gives 502,914 frames, 62 bytes short of the requested size.
    writeFrames(g_large, largeBytes / kFrame);
    g_hour = g_folder / "hour.mp3";
    // A frame holds 1,152 samples, so an hour takes 137,812.5 frames; integer division drops the
    // half and the added one carries the stream past the hour.
    writeFrames(g_hour, 3600ull * 44100 / 1152 + 1);
    // The tone is one second of plain frames: 600 of them back to back.
    {
        std::ifstream in(fs::path(KANTORA_BENCH_DATA) / "tone-440-660-1s.mp3", std::ios::binary);
        const std::string tone((std::istreambuf_iterator<char>(in)), {});
        g_tenMinutes = g_folder / "ten-minutes.mp3";
        std::ofstream out(g_tenMinutes, std::ios::binary);
        for (int i = 0; i < 600; ++i)
            out << tone;
    }
    mpg123_init();

    const int count = bench::repetitions(5);
    for (int r = 0; r < count; ++r) {
        const std::string suffix = "/rep:" + std::to_string(r);
        using Case = std::pair<const char*, void (*)(benchmark::State&)>;
        // Cases run in the order registered, so each floor is next to its case, and indexing comes
        // before seeking.
        for (const auto& [name, function] :
            {Case{"BM_ReadLarge", BM_ReadLarge}, Case{"BM_MeasureLarge", BM_MeasureLarge},
                Case{"BM_ReadHour", BM_ReadHour}, Case{"BM_IndexHour", BM_IndexHour}, Case{"BM_SeekHour", BM_SeekHour},
                Case{"BM_DecodeAlone", BM_DecodeAlone}, Case{"BM_ConvertToPcm", BM_ConvertToPcm}}) {
            // One iteration per registration makes each repetition add one value per key to the
            // summary.
            benchmark::RegisterBenchmark((std::string(name) + suffix).c_str(), function)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_summary.printRatio("measuring the large MP3 / reading it once", "measure-large", "read-large");
    std::printf("peak memory added by measuring the large MP3: %ld KiB\n", g_peakKiB);
    g_summary.printRatio("indexing a one-hour MP3 / reading it once", "index-hour", "read-hour");
    g_summary.printValues("1,000 random seeks through the index", "seeks", "ms");
    g_summary.printRatio("MP3 to PCM of 10 minutes / libmpg123 decoding alone", "convert", "decode");
    std::error_code error;
    fs::remove_all(g_folder, error);
    return 0;
}
