/*
 * Makes the pictures in memory and writes them through CPixmill, CxGifWriter or a plain stream.
 * The writing functions return the path they were given, whether or not the write succeeded, so a
 * call can stand where a path is wanted. Contents depend on the arguments alone, which makes
 * repeated runs produce the same pictures.
 */
#include "ImageDlgFixtures.h"

#include "compat/pixmill/CPixmill.h"
#include "compat/pixmill/CxGifWriter.h"
#include "compat/win/TextCodec.h"

#include <QBuffer>
#include <QColor>

#include <fstream>
#include <vector>

namespace sundrix::test {

QImage gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Red grows from left to right and green from top to bottom; a width of 3 gives red 0, 127
        // and 255. The max keeps a side of one pixel from dividing by zero.
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1), 96);
    }
    return image;
}

std::u16string u16(const std::filesystem::path& path)
{
    return compat::utf8ToUtf16(path.string());
}

std::filesystem::path writePicture(const std::filesystem::path& file, int width, int height)
{
    const std::string extension = file.extension().string();
    // PNG is also the choice for an extension not listed below. The comparison is case-sensitive,
    // so .JPG is written as PNG.
    std::int32_t format = CXIMAGE_FORMAT_PNG;
    if (extension == ".jpg" || extension == ".jpeg")
        format = CXIMAGE_FORMAT_JPG;
    else if (extension == ".bmp")
        format = CXIMAGE_FORMAT_BMP;
    else if (extension == ".gif")
        format = CXIMAGE_FORMAT_GIF;
    CPixmill picture;
    picture.CreateFmBmpHandle(gradient(width, height));
    // GIF stores at most 256 colours, so the picture is reduced to 8 bits before it is saved.
    if (format == CXIMAGE_FORMAT_GIF)
        picture.DecreaseBpp(8, false);
    picture.Save(u16(file).c_str(), format);
    return file;
}

QRgb animationColour(int frame)
{
    // Stays within 0 to 255 for frames 0 to 6.
    return qRgb(40 * frame, 255 - 40 * frame, 0);
}

std::filesystem::path writeAnimatedGif(const std::filesystem::path& file, int width, int height, int frames, int delay)
{
    CxGifWriter writer;
    if (!writer.Open(u16(file).c_str()))
        return file;
    for (int i = 0; i < frames; ++i) {
        QImage frame(width, height, QImage::Format_RGB32);
        frame.fill(animationColour(i));
        writer.Append(frame, delay, 1);
    }
    writer.Close();
    return file;
}

std::filesystem::path writeTruncatedJpeg(const std::filesystem::path& file)
{
    CPixmill picture;
    picture.CreateFmBmpHandle(gradient(200, 150));
    std::vector<std::uint8_t> bytes;
    picture.Encode(bytes, CXIMAGE_FORMAT_JPG);
    // Keeps the first third, so the file begins like a JPEG but its compressed data breaks off.
    bytes.resize(bytes.size() / 3);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return file;
}

std::filesystem::path writeGarbage(const std::filesystem::path& file, std::size_t bytes)
{
    std::ofstream out(file, std::ios::binary);
    // A fixed pattern instead of random bytes: it starts 7, 138, 13 in every run.
    for (std::size_t i = 0; i < bytes; ++i)
        out.put(static_cast<char>((i * 131 + 7) & 0xFF));
    return file;
}

} // namespace sundrix::test
