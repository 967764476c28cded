// Small helpers of the image library's tests: pictures with known pixels and
// paths inside the test's own root folder.
#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// Where an image of a GIF lies: its descriptor's ',', the start of its
// data sub-blocks (after the LZW code size) and the byte after them.
struct GifImagePlace
{
    std::size_t separator = 0;
    std::size_t data = 0;
    std::size_t end = 0;
};

// The images of a well-formed GIF, in order.
inline std::vector<GifImagePlace> GifImagePlaces(const std::vector<std::uint8_t>& gif)
{
    std::vector<GifImagePlace> places;
    if (gif.size() < 13)
        return places;
    const auto tableSize = [](std::uint8_t flags) { return (flags & 0x80) != 0 ? 3u << ((flags & 7) + 1) : 0u; };
    std::size_t at = 13 + tableSize(gif[10]);
    const auto skipBlocks = [&] {
        while (at < gif.size() && gif[at] != 0)
            at += gif[at] + 1u;
        ++at;
    };
    while (at < gif.size()) {
        if (gif[at] == 0x21) {
            at += 2;
            skipBlocks();
        } else if (gif[at] == 0x2C && at + 10 < gif.size()) {
            GifImagePlace place;
            place.separator = at;
            at += 10 + tableSize(gif[at + 9]) + 1;
            place.data = at;
            skipBlocks();
            place.end = at;
            if (at > gif.size())
                break;
            places.push_back(place);
        } else {
            break;
        }
    }
    return places;
}

// The GIF with image n's data ending at once (a clear code, then the end
// code) in well-formed blocks: only decoding that image finds the damage.
inline std::vector<std::uint8_t> WithImageEndedEarly(const std::vector<std::uint8_t>& gif, std::size_t n)
{
    const GifImagePlace place = GifImagePlaces(gif).at(n);
    const int minimum = gif[place.data - 1];
    const int width = minimum + 1;
    const std::uint32_t clear = 1u << minimum;
    const std::uint32_t codes = clear | ((clear + 1) << width);
    const std::size_t length = static_cast<std::size_t>(2 * width + 7) / 8;
    std::vector<std::uint8_t> out(gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(place.data));
    out.push_back(static_cast<std::uint8_t>(length));
    for (std::size_t i = 0; i < length; ++i)
        out.push_back(static_cast<std::uint8_t>(codes >> (8 * i)));
    out.push_back(0);
    out.insert(out.end(), gif.begin() + static_cast<std::ptrdiff_t>(place.end), gif.end());
    return out;
}

} // namespace pixmilltest
