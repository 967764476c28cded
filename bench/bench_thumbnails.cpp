// Thumbnails for the image dialogs' file list: a folder of 200 JPEGs of
// 12 megapixels, each read scaled down inside the decoder into the 28 x 28
// room of a list icon (LoadPixmillThumbnail), against decoding the same files
// at full size (CPixmill), back to back in each repetition.
#include "RatioSummary.h"

#include "compat/pixmill/CPixmill.h"
#include "compat/pixmill/PixmillThumbnail.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 200;
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

bench::RatioSummary g_summary;

// A photo-like picture: smooth colour fields with fine noise, so the
// encoder cannot take shortcuts a flat picture would allow.
QImage makePhoto(int seed)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QRandomGenerator random(static_cast<quint32>(seed));
    for (int y = 0; y < kHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const int noise = static_cast<int>(random.bounded(24));
            line[x] = qRgb((x * 255 / kWidth + seed * 7 + noise) & 0xFF, (y * 255 / kHeight + noise) & 0xFF,
                ((x + y) * 127 / (kWidth + kHeight) + seed + noise) & 0xFF);
        }
    }
    return image;
}

std::u16string u16(const fs::path& path)
{
    const QString text = QString::fromStdString(path.string());
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

// Made once and kept between runs: writing them takes far longer than reading.
std::vector<fs::path> photoFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    const fs::path folder = fs::path(tmp ? tmp : "/tmp") / "verdigo-bench-thumbnails-12mp";
    fs::create_directories(folder);
    std::vector<fs::path> files;
    for (int i = 0; i < kFiles; ++i)
        files.push_back(folder / ("photo" + std::to_string(1000 + i) + ".jpg"));
    std::vector<std::thread> writers;
    const unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    for (unsigned t = 0; t < threads; ++t) {
        writers.emplace_back([&, t] {
            for (std::size_t i = t; i < files.size(); i += threads) {
                if (fs::exists(files[i]))
                    continue;
                const fs::path part = files[i].string() + ".part";
                QImageWriter writer(QString::fromStdString(part.string()), "jpeg");
                writer.setQuality(90);
                if (writer.write(makePhoto(static_cast<int>(i))))
                    fs::rename(part, files[i]);
            }
        });
    }
    for (auto& writer : writers)
        writer.join();
    return files;
}

const std::vector<fs::path>& photos()
{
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
            PixmillThumbnail thumbnail;
            made += LoadPixmillThumbnail(u16(file).c_str(), CXIMAGE_FORMAT_JPG, QSize(28, 28), thumbnail) ? 1 : 0;
            benchmark::DoNotOptimize(thumbnail.image.constBits());
        }
        const double thumbnails = secondsSince(start);

        start = std::chrono::steady_clock::now();
        int decoded = 0;
        for (const auto& file : files) {
            CPixmill picture(u16(file).c_str(), CXIMAGE_FORMAT_JPG);
            decoded += picture.IsValid() ? 1 : 0;
            benchmark::DoNotOptimize(picture.Image().constBits());
        }
        const double full = secondsSince(start);
        if (made != kFiles || decoded != kFiles)
            state.SkipWithError("a photo did not decode");
        state.SetIterationTime(thumbnails + full);
        state.counters["thumbnails_s"] = thumbnails;
        state.counters["full_s"] = full;
        state.counters["ratio"] = thumbnails / full;
        g_summary.add("thumbnails", thumbnails);
        g_summary.add("full", full);
    }
}

int repetitions()
{
    const char* text = std::getenv("VERDIGO_BENCH_REPETITIONS");
    return text ? std::max(1, std::atoi(text)) : 3;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication::setAttribute(Qt::AA_Use96Dpi);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    photos();
    benchmark::RegisterBenchmark("BM_ThumbnailsAgainstFullDecode", BM_ThumbnailsAgainstFullDecode)
        ->Iterations(1)
        ->Repetitions(repetitions())
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    g_summary.printValues("200 thumbnails", "thumbnails", "s");
    g_summary.printValues("200 full decodes", "full", "s");
    g_summary.printRatio("thumbnails / full decode", "thumbnails", "full");
    benchmark::Shutdown();
    return 0;
}
