/*
 * Turns painted pictures into the bytes of GIF, icon, cursor, PNG or bitmap files. encode picks
 * the format from the row's type. GIF, PNG and bitmap frames pass through flatten first, which
 * settles transparency against the backdrop, while icons and cursors keep their alpha. Large
 * opaque bitmaps are written by hand here and the rest go through Qt's writer. Failure shows as an
 * empty result with the error text filled in by encode.
 */
#include "resources/art/vxart/ArtFiles.h"

#include "compat/pixmill/CxGifWriter.h"

#include <QBuffer>
#include <QImageWriter>

namespace vxart {

namespace {

// Low byte first, whatever the host's byte order: 0x1234 goes out as 34 12. Bits above the
// sixteenth are dropped.
void put16(std::vector<std::uint8_t>& out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// A failed write gives an empty vector, which encode reports as "cannot encode".
std::vector<std::uint8_t> qtBytes(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        return {};
    return {bytes.begin(), bytes.end()};
}

} // namespace

std::vector<std::uint8_t> encodeReadyBitmap(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const auto w = static_cast<std::uint32_t>(image.width());
    const auto h = static_cast<std::uint32_t>(image.height());
    const std::uint32_t pixels = w * h * 4;
    std::vector<std::uint8_t> out;
    out.reserve(kBitmapHeaderBytes + pixels + kReadyBitmapSlack);
    out.push_back('B');
    out.push_back('M');
    // The file size counts the slack after the pixels, so it must change together with the padding
    // appended at the end.
    put32(out, kBitmapHeaderBytes + pixels + kReadyBitmapSlack);
    put32(out, 0);
    // Pixel data starts here, so the constant has to match the bytes pushed before the loop: 14 of
    // file header and 40 of info header.
    put32(out, kBitmapHeaderBytes);
    put32(out, 40);
    put32(out, w);
    // A negative height marks the first stored row as the top one, matching the loop below; 100
    // rows are stored as 0xFFFFFF9C.
    put32(out, static_cast<std::uint32_t>(-static_cast<std::int32_t>(h))); // rows top-down
    put16(out, 1);
    put16(out, 32);
    put32(out, 0); // no compression, no masks
    put32(out, pixels);
    put32(out, 2835); // 72 dpi, as Qt's writer puts it
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (std::uint32_t y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(y)));
        // Low byte first puts each pixel down as blue, green, red, then a fourth byte forced to
        // 0xFF.
        for (std::uint32_t x = 0; x < w; ++x)
            put32(out, line[x] | 0xFF000000u);
    }
    out.insert(out.end(), kReadyBitmapSlack, 0);
    return out;
}

// "alpha" keeps the alpha channel, and "none" blends every pixel into the backdrop. "magenta" keys
// on magenta, and any other value keys on black.
QImage flatten(const QImage& source, const std::string& transparency, const QColor& backdrop)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    if (transparency == "alpha")
        return image;
    QImage out(image.size(), QImage::Format_RGB32);
    const QRgb key = transparency == "magenta" ? qRgb(255, 0, 255) : qRgb(0, 0, 0);
    for (int y = 0; y < image.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(in[x]);
            // A colour key has no half tones, so coverage is cut in the middle: alpha 127 becomes
            // the key, 128 is blended and stays visible.
            if (transparency != "none" && a < 128) {
                line[x] = key;
                continue;
            }
            // Edges blend into the colour the picture is shown on, never into the key.
            const auto mix = [a](int c, int b) { return (c * a + b * (255 - a) + 127) / 255; };
            // Adding 127 rounds to the nearest value: 200 at alpha 128 over 255 gives 58112 / 255,
            // so 227.
            QRgb pixel = qRgb(mix(qRed(in[x]), backdrop.red()), mix(qGreen(in[x]), backdrop.green()),
                mix(qBlue(in[x]), backdrop.blue()));
            // A visible pixel that lands exactly on the key would vanish with the ground, so it
            // moves one step away from it.
            if ((pixel & 0xFFFFFF) == (key & 0xFFFFFF) && transparency != "none")
                pixel = transparency == "magenta" ? qRgb(254, 0, 254) : qRgb(1, 1, 1);
            line[x] = pixel;
        }
    }
    return out;
}

std::vector<std::uint8_t> encodeIcon(const std::vector<QImage>& images, bool cursor, QPoint hotspot)
{
    std::vector<std::uint8_t> out;
    put16(out, 0);
    put16(out, cursor ? 2 : 1);
    put16(out, static_cast<unsigned>(images.size()));
    std::vector<std::vector<std::uint8_t>> bodies;
    for (const QImage& source : images) {
        const QImage image = source.convertToFormat(QImage::Format_ARGB32);
        std::vector<std::uint8_t> body;
        const int w = image.width();
        const int h = image.height();
        put32(body, 40);
        put32(body, static_cast<std::uint32_t>(w));
        put32(body, static_cast<std::uint32_t>(h * 2)); // colour image and mask
        put16(body, 1);
        put16(body, 32);
        // Compression, image size, both resolutions and both palette counts stay zero, completing
        // the 40 header bytes.
        for (int i = 0; i < 6; ++i)
            put32(body, 0);
        // The height is positive here, so rows are stored from the bottom up, in the colour image
        // and the mask alike.
        for (int y = h - 1; y >= 0; --y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                body.push_back(static_cast<std::uint8_t>(qBlue(line[x])));
                body.push_back(static_cast<std::uint8_t>(qGreen(line[x])));
                body.push_back(static_cast<std::uint8_t>(qRed(line[x])));
                body.push_back(static_cast<std::uint8_t>(qAlpha(line[x])));
            }
        }
        // One bit per pixel, padded to whole 32-bit words: widths 16 and 32 take 4 bytes, 48 takes
        // 8.
        const int maskStride = ((w + 31) / 32) * 4;
        for (int y = h - 1; y >= 0; --y) {
            std::vector<std::uint8_t> row(static_cast<std::size_t>(maskStride), 0);
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            // A set bit means transparent, the leftmost pixel in the highest bit: x = 10 sets 0x20
            // in byte 1.
            for (int x = 0; x < w; ++x)
                if (qAlpha(line[x]) < 128)
                    row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            body.insert(body.end(), row.begin(), row.end());
        }
        bodies.push_back(std::move(body));
    }
    // Bodies follow the directory, so with two images the first starts at 6 + 32 = 38. They must
    // be appended in directory order.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        // The size fields are single bytes, where 0 stands for 256.
        out.push_back(static_cast<std::uint8_t>(images[i].width() >= 256 ? 0 : images[i].width()));
        out.push_back(static_cast<std::uint8_t>(images[i].height() >= 256 ? 0 : images[i].height()));
        out.push_back(0);
        out.push_back(0);
        // These two fields hold the hotspot in a cursor, but planes and bits per pixel in an icon.
        put16(out, cursor ? static_cast<unsigned>(hotspot.x()) : 1);
        put16(out, cursor ? static_cast<unsigned>(hotspot.y()) : 32);
        put32(out, static_cast<std::uint32_t>(bodies[i].size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(bodies[i].size());
    }
    for (const auto& body : bodies)
        out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<std::uint8_t> encode(
    const ArtRow& row, const ArtPicture& picture, const QColor& backdrop, std::string& error)
{
    if (picture.frames.empty()) {
        error = "nothing painted";
        return {};
    }
    std::vector<std::uint8_t> bytes;
    if (row.type == "GIF") {
        CxGifWriter writer;
        writer.OpenMemory();
        // GIF frames are made opaque whatever the row's transparency says. Each frame needs its
        // own entry in delays.
        for (std::size_t i = 0; i < picture.frames.size(); ++i)
            writer.Append(flatten(picture.frames[i], "none", backdrop), picture.delays[i], 1);
        if (!writer.Close()) {
            error = writer.GetLastError();
            return {};
        }
        bytes = writer.Bytes();
    } else if (row.type == "ICON" || row.type == "CURSOR") {
        std::vector<QImage> sizes{picture.frames.front()};
        // An icon 32 wide also carries a smoothly scaled 16 by 16 copy, listed first.
        if (row.type == "ICON" && row.width == 32)
            sizes.insert(
                sizes.begin(), picture.frames.front().scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        bytes = encodeIcon(sizes, row.type == "CURSOR", picture.hotspot);
    } else if (row.type == "PNG") {
        bytes = qtBytes(flatten(picture.frames.front(), row.transparency, backdrop), "png");
    } else {
        const QImage flat = flatten(picture.frames.front(), row.transparency, backdrop);
        // Multiplied in 64 bits so that large sizes cannot wrap before the comparison. Pictures
        // that kept their alpha go to Qt's writer at any size.
        const bool ready = !flat.hasAlphaChannel()
            && static_cast<std::uint64_t>(flat.width()) * static_cast<std::uint64_t>(flat.height()) * 4
                > kReadyBitmapBytes;
        bytes = ready ? encodeReadyBitmap(flat) : qtBytes(flat, "bmp");
    }
    if (bytes.empty())
        error = "cannot encode";
    return bytes;
}

} // namespace vxart
