// Thumbnails for the image dialogs' file list: a folder of 200 JPEGs of
// 12 megapixels, each read scaled down inside the decoder into the 28 x 28
// room of a list icon (LoadPixmillThumbnail), against decoding the same files
// at full size (CPixmill), back to back in each repetition.
#include "PhotoFiles.h"
#include "RatioSummary.h"

#include "compat/pixmill/CPixmill.h"
#include "compat/pixmill/PixmillThumbnail.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 200;
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

bench::RatioSummary g_summary;

std::u16string u16(const fs::path& path)
{
    const QString text = QString::fromStdString(path.string());
    // QString hands out its UTF-16 units as another 16-bit type, hence the cast. They are copied
    // into the result before text goes out of scope.
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

std::vector<fs::path> photoFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    // The name is fixed and the folder isn't removed at the end, so a later run comes back to the
    // same place.
    const fs::path folder = fs::path(tmp ? tmp : "/tmp") / "verdigo-bench-thumbnails-12mp";
    fs::create_directories(folder);
    std::vector<fs::path> files;
    for (int i = 0; i < kFiles; ++i)
        files.push_back(folder / ("photo" + std::to_string(1000 + i) + ".jpg"));
    bench::writePhotos(files, kWidth, kHeight);
    return files;
}

const std::vector<fs::path>& photos()
{
    // Made on the first call and kept, so all repetitions work on the same files.
    static const std::vector<fs::path> files = photoFolder();
    return files;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ThumbnailsAgainstFullDecode(benchmark::State& state)
{
    const auto& files = photos();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        int made = 0;
        for (const auto& file : files) {
            // Each thumbnail is freed before the next is made, and that is counted, as it is for
            // the full pictures below.
            PixmillThumbnail thumbnail;
            made += LoadPixmillThumbnail(u16(file).c_str(), CXIMAGE_FORMAT_JPG, QSize(28, 28), thumbnail) ? 1 : 0;
            benchmark::DoNotOptimize(thumbnail.image.constBits());
        }
        const double thumbnails = secondsSince(start);

        start = std::chrono::steady_clock::now();
        int decoded = 0;
        for (const auto& file : files) {
            // One picture of 4000 x 3000, 12 million pixels, is held at a time, so memory doesn't
            // grow with the number of files.
            CPixmill picture(u16(file).c_str(), CXIMAGE_FORMAT_JPG);
            decoded += picture.IsValid() ? 1 : 0;
            benchmark::DoNotOptimize(picture.Image().constBits());
        }
        const double full = secondsSince(start);
        // A file that fails early costs little time, so a single failure on either side would
        // distort the ratio.
        if (made != kFiles || decoded != kFiles)
            state.SkipWithError("a photo did not decode");
        // The time reported is the sum of both passes; the counters split it. With 2 s for
        // thumbnails and 10 s for full decodes it shows 12 s and a ratio of 0.2.
        state.SetIterationTime(thumbnails + full);
        state.counters["thumbnails_s"] = thumbnails;
        state.counters["full_s"] = full;
        state.counters["ratio"] = thumbnails / full;
        g_summary.add("thumbnails", thumbnails);
        g_summary.add("full", full);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication::setAttribute(Qt::AA_Use96Dpi);
    // Keeps a platform that is already set, and must precede the application object, which reads
    // it when constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Called for its effect alone: the photos are written here, before the benchmark runs, and not
    // inside its first repetition.
    photos();
    benchmark::RegisterBenchmark("BM_ThumbnailsAgainstFullDecode", BM_ThumbnailsAgainstFullDecode)
        ->Iterations(1)
        ->Repetitions(bench::repetitions())
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    g_summary.printValues("200 thumbnails", "thumbnails", "s");
    g_summary.printValues("200 full decodes", "full", "s");
    g_summary.printRatio("thumbnails / full decode", "thumbnails", "full");
    benchmark::Shutdown();
    return 0;
}
