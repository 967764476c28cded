// Photo-like JPEG files for the picture benchmarks, written once into a
// folder kept between runs (writing them takes far longer than reading).
#pragma once

#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

namespace bench {

// Smooth colour fields with fine noise, so the encoder cannot take the
// shortcuts a flat picture would allow.
inline QImage makePhoto(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(static_cast<quint32>(seed));
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = static_cast<int>(random.bounded(24));
            line[x] = qRgb((x * 255 / width + seed * 7 + noise) & 0xFF, (y * 255 / height + noise) & 0xFF,
                ((x + y) * 127 / (width + height) + seed + noise) & 0xFF);
        }
    }
    return image;
}

// Writes each file that is not there yet (quality 90), on up to four threads.
inline void writePhotos(const std::vector<std::filesystem::path>& files, int width, int height)
{
    std::vector<std::thread> writers;
    const unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    for (unsigned t = 0; t < threads; ++t) {
        writers.emplace_back([&, t] {
            for (std::size_t i = t; i < files.size(); i += threads) {
                if (std::filesystem::exists(files[i]))
                    continue;
                const std::filesystem::path part = files[i].string() + ".part";
                QImageWriter writer(QString::fromStdString(part.string()), "jpeg");
                writer.setQuality(90);
                if (writer.write(makePhoto(width, height, static_cast<int>(i))))
                    std::filesystem::rename(part, files[i]);
            }
        });
    }
    for (auto& writer : writers)
        writer.join();
}

} // namespace bench
