// Small helpers of the image library's tests: pictures with known pixels and
// paths inside the test's own root folder.
#pragma once

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace pixmilltest {

inline std::u16string PathIn(const char* name)
{
    const char* root = std::getenv("VERDIGO_ROOT");
    return (std::filesystem::path(root != nullptr ? root : ".") / name).u16string();
}

// Every pixel a different colour, so any misplaced pixel shows.
inline QImage Gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                qRgb((x * 255) / (width > 1 ? width - 1 : 1), (y * 255) / (height > 1 ? height - 1 : 1),
                    (x * 7 + y * 13) & 0xFF));
    return image;
}

// Exactly 256 distinct colours on a 16 x 16 picture.
inline QImage Colours256()
{
    QImage image(16, 16, QImage::Format_RGB32);
    for (int i = 0; i < 256; ++i)
        image.setPixel(i % 16, i / 16, qRgb(i, (i * 37) & 0xFF, 255 - i));
    return image;
}

} // namespace pixmilltest
