/*
 * Tests CPixmill through its public calls: saving and loading by format code and by content, size
 * limits, pixel access, turning, colour depth and drawing. Most pictures come from Gradient, and
 * PathIn supplies the file paths. QtBytes and TargaBytes build encoded input without CPixmill, so
 * its decoders are also checked against bytes it did not write itself.
 */
#include "compat/pixmill/CPixmill.h"
#include "compat/pixmill/tests/PixmillTestUtil.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <filesystem>
#include <fstream>

using pixmilltest::Gradient;
using pixmilltest::PathIn;

namespace {

// Encodes with Qt alone; a failed write is reported with the format name, and the test goes on.
std::vector<std::uint8_t> QtBytes(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format;
    return {bytes.begin(), bytes.end()};
}

// An uncompressed 24-bit Targa 2.0 (with its footer), bottom-up rows.
std::vector<std::uint8_t> TargaBytes(const QImage& image)
{
    std::vector<std::uint8_t> out(18, 0);
    out[2] = 2;
    // Width and height are stored low byte first: 24 becomes 24, 0.
    out[12] = static_cast<std::uint8_t>(image.width());
    out[13] = static_cast<std::uint8_t>(image.width() >> 8);
    out[14] = static_cast<std::uint8_t>(image.height());
    out[15] = static_cast<std::uint8_t>(image.height() >> 8);
    out[16] = 24;
    for (int y = image.height() - 1; y >= 0; --y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            out.push_back(static_cast<std::uint8_t>(qBlue(p)));
            out.push_back(static_cast<std::uint8_t>(qGreen(p)));
            out.push_back(static_cast<std::uint8_t>(qRed(p)));
        }
    out.insert(out.end(), 8, 0);
    // The std::string leaves out the literal's terminating zero, so it is appended after the loop.
    for (char c : std::string("TRUEVISION-XFILE."))
        out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0);
    return out;
}

int MaxChannelDiff(QRgb a, QRgb b)
{
    // Alpha is left out, so pictures that differ only there count as equal.
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

} // namespace

// Every code of the format table: what Save and Load do with it, by the code
// and by content.
TEST(CPixmillFormats, EveryCodeOfTheTable)
{
    struct Case
    {
        std::int32_t code;
        bool writes;
        bool reads;
        int tolerance; // largest channel difference after a round trip
    };
    // A tolerance of 255 accepts any colour, since no channel can differ by more. For JPG and WBMP
    // the table therefore checks only validity, type and size. GIF gets some room for its limited
    // palette.
    const Case cases[] = {
        {CXIMAGE_FORMAT_BMP, true, true, 0},
        {CXIMAGE_FORMAT_GIF, true, true, 24},
        {CXIMAGE_FORMAT_JPG, true, true, 255},
        {CXIMAGE_FORMAT_PNG, true, true, 0},
        {CXIMAGE_FORMAT_ICO, true, true, 0},
        {CXIMAGE_FORMAT_TIF, true, true, 0},
        {CXIMAGE_FORMAT_TGA, true, true, 0},
        {CXIMAGE_FORMAT_PCX, true, true, 0},
        {CXIMAGE_FORMAT_WBMP, true, true, 255},
        {CXIMAGE_FORMAT_MDF, false, false, 0},
        {CXIMAGE_FORMAT_ANF, false, false, 0},
        {CXIMAGE_FORMAT_XPE, false, false, 0},
        {CXIMAGE_FORMAT_XAN, false, false, 0},
    };
    const QImage source = Gradient(24, 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CPixmill image;
        ASSERT_TRUE(image.CreateFmBmpHandle(source));
        // The name has no extension, only the code's number, so the format cannot be told from it.
        const std::u16string path = PathIn(("picture" + std::to_string(c.code)).c_str());
        EXPECT_EQ(image.Save(path.c_str(), c.code), c.writes);
        if (!c.writes) {
            // A refused format must leave an error text and no file behind.
            EXPECT_STRNE(image.GetLastError(), "");
            EXPECT_FALSE(std::filesystem::exists(path));
            continue;
        }
        // Each file is loaded twice, once with its own code and once by content; both must report
        // the code it was saved with.
        for (std::int32_t asked : {c.code, std::int32_t{CXIMAGE_FORMAT_UNKNOWN}}) {
            SCOPED_TRACE(asked);
            CPixmill loaded(path.c_str(), asked);
            ASSERT_TRUE(loaded.IsValid()) << loaded.GetLastError();
            EXPECT_EQ(loaded.GetType(), c.code);
            EXPECT_EQ(loaded.GetWidth(), 24);
            EXPECT_EQ(loaded.GetHeight(), 16);
            int worst = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 24; ++x)
                    worst = std::max(worst, MaxChannelDiff(loaded.Image().pixel(x, y), source.pixel(x, y)));
            EXPECT_LE(worst, c.tolerance);
        }
    }

    // Bytes made here stand in for a paint program's Targa file.
    const std::vector<std::uint8_t> tga = TargaBytes(source);
    // The same bytes are loaded from memory, again by code and by content.
    for (std::int32_t asked : {std::int32_t{CXIMAGE_FORMAT_TGA}, std::int32_t{CXIMAGE_FORMAT_UNKNOWN}}) {
        SCOPED_TRACE(asked);
        CPixmill loaded(tga.data(), tga.size(), asked);
        ASSERT_TRUE(loaded.IsValid()) << loaded.GetLastError();
        EXPECT_EQ(loaded.GetType(), CXIMAGE_FORMAT_TGA);
        // With 16 rows, a decoder that missed the bottom-up order would return row 13 here in
        // place of row 2.
        EXPECT_EQ(loaded.Image().pixel(3, 2), source.pixel(3, 2));
    }
}

TEST(CPixmillFormats, WrongCodeFallsBackToContentAndBadBytesFail)
{
    const std::vector<std::uint8_t> png = QtBytes(Gradient(8, 8), "png");
    // PNG bytes under the JPG code: the load succeeds and reports the format actually found.
    CPixmill asJpeg(png.data(), png.size(), CXIMAGE_FORMAT_JPG);
    ASSERT_TRUE(asJpeg.IsValid());
    EXPECT_EQ(asJpeg.GetType(), CXIMAGE_FORMAT_PNG);

    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::int32_t code;
    };
    // The first half keeps the PNG signature, so the bytes are recognised and the failure has to
    // come from decoding.
    std::vector<std::uint8_t> truncated(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    const Case cases[] = {
        {"empty", {}, CXIMAGE_FORMAT_UNKNOWN},
        {"truncated png", truncated, CXIMAGE_FORMAT_PNG},
        {"truncated png by content", truncated, CXIMAGE_FORMAT_UNKNOWN},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, CXIMAGE_FORMAT_UNKNOWN},
        {"pcx header", {0x0A, 5, 1, 8, 0, 0, 0, 0, 7, 0, 7, 0}, CXIMAGE_FORMAT_PCX},
        {"gif magic only", {'G', 'I', 'F', '8', '9', 'a'}, CXIMAGE_FORMAT_GIF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPixmill image(c.bytes.data(), c.bytes.size(), c.code);
        EXPECT_FALSE(image.IsValid());
        // Each failure has to explain itself, also for empty input.
        EXPECT_STRNE(image.GetLastError(), "");
    }
    CPixmill missing(PathIn("no-such-file.png").c_str(), CXIMAGE_FORMAT_UNKNOWN);
    EXPECT_FALSE(missing.IsValid());
}

TEST(CPixmillFormats, LargerThanTheMaximumIsRefused)
{
    const std::vector<std::uint8_t> png = QtBytes(Gradient(200, 10), "png");
    // The limit is static and holds for every CPixmill, so it is raised again before the results
    // are checked. The outcome of Create is kept in a variable for that reason.
    CPixmill::SetMaxSize(100, 100);
    CPixmill refused(png.data(), png.size(), CXIMAGE_FORMAT_PNG);
    CPixmill created;
    // One pixel over the limit of 100 in width, while the height is well within it.
    const bool createdTooLarge = created.Create(101, 5, 24);
    CPixmill::SetMaxSize(0x3000, 0x3000);
    EXPECT_FALSE(refused.IsValid());
    EXPECT_FALSE(createdTooLarge);
    // The same bytes load once the limit is raised, which shows that the size was the reason for
    // the refusal.
    CPixmill accepted(png.data(), png.size(), CXIMAGE_FORMAT_PNG);
    EXPECT_TRUE(accepted.IsValid());
}

TEST(CPixmillFormats, JpegQualityChangesTheSizeAndEncodeHandsOverABuffer)
{
    CPixmill image;
    ASSERT_TRUE(image.CreateFmBmpHandle(Gradient(64, 64)));
    // Both encodings come from the same picture, so quality alone accounts for the difference in
    // size.
    image.SetJpegQuality(95);
    std::vector<std::uint8_t> high;
    ASSERT_TRUE(image.Encode(high, CXIMAGE_FORMAT_JPG));
    image.SetJpegQuality(20);
    std::uint8_t* low = nullptr;
    std::int32_t lowSize = 0;
    ASSERT_TRUE(image.Encode(low, lowSize, CXIMAGE_FORMAT_JPG));
    EXPECT_LT(static_cast<std::size_t>(lowSize), high.size());
    // 0xFF 0xD8 is the marker every JPEG stream starts with.
    EXPECT_EQ(low[0], 0xFF);
    EXPECT_EQ(low[1], 0xD8);
    // This form of Encode hands the buffer to the caller, who frees it with delete[].
    delete[] low;
}

TEST(CPixmillPixels, RowsCountFromTheBottom)
{
    CPixmill image;
    ASSERT_TRUE(image.Create(4, 3, 24));
    EXPECT_EQ(image.GetBpp(), 24);
    ASSERT_TRUE(image.SetPixelColor(1, 0, RGB(10, 20, 30)));
    const QImage bitmap = image.MakeBitmap();
    // Row 0 of CPixmill is the bottom one, so in a picture 3 rows high it is row 2 of the QImage.
    // The mask leaves alpha out of the comparison.
    EXPECT_EQ(bitmap.pixel(1, 2) & 0xFFFFFF, qRgb(10, 20, 30) & 0xFFFFFF);
    const RGBQUAD quad = image.GetPixelColor(1, 0);
    EXPECT_EQ(CPixmill::RGBQUADtoRGB(quad), RGB(10, 20, 30));
    // Reading outside the 4 x 3 picture gives a zero red channel, and writing outside it returns
    // false.
    EXPECT_EQ(image.GetPixelColor(9, 9).rgbRed, 0);
    EXPECT_FALSE(image.SetPixelColor(-1, 0, RGB(1, 1, 1)));
}

TEST(CPixmillPixels, MirrorAndRotateCounterClockwise)
{
    CPixmill image;
    ASSERT_TRUE(image.CreateFmBmpHandle(Gradient(6, 4)));
    const QRgb topLeft = image.Image().pixel(0, 0);
    const QRgb topRight = image.Image().pixel(5, 0);

    // Works on a copy, so the turns below still start from the unmirrored picture.
    CPixmill mirrored(image);
    ASSERT_TRUE(mirrored.Mirror());
    EXPECT_EQ(mirrored.Image().pixel(0, 0), topRight);

    CPixmill turned;
    // With a target given, the result goes there and the source keeps its width of 6, as checked
    // below.
    ASSERT_TRUE(image.Rotate(90, &turned));
    EXPECT_EQ(turned.GetWidth(), 4);
    EXPECT_EQ(turned.GetHeight(), 6);
    // A quarter turn to the left takes the top left corner to the bottom left.
    EXPECT_EQ(turned.Image().pixel(0, 5), topLeft);
    EXPECT_EQ(image.GetWidth(), 6);

    // Without a target the picture itself is replaced. At 45 degrees a 6 x 4 picture needs a box
    // about 7 wide, and the corners this opens up are white.
    ASSERT_TRUE(image.Rotate(45));
    EXPECT_GT(image.GetWidth(), 6);
    EXPECT_EQ(image.GetBpp(), 24);
    EXPECT_EQ(image.Image().pixel(0, 0) & 0xFFFFFF, 0xFFFFFFU);
}

TEST(CPixmillColours, DepthChanges)
{
    CPixmill image;
    ASSERT_TRUE(image.CreateFmBmpHandle(Gradient(32, 32)));

    // Each depth change starts from a fresh copy, so no step sees colours reduced by an earlier
    // one.
    CPixmill mono(image);
    ASSERT_TRUE(mono.DecreaseBpp(1, false));
    EXPECT_EQ(mono.GetBpp(), 1);
    EXPECT_EQ(mono.GetNumColors(), 2);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Two colours alone would not be enough; each pixel has to be pure black or pure
            // white.
            const COLORREF c = CPixmill::RGBQUADtoRGB(mono.GetPixelColor(x, y));
            ASSERT_TRUE(c == 0 || c == 0xFFFFFF);
        }

    CPixmill dithered(image);
    ASSERT_TRUE(dithered.DecreaseBpp(4, true));
    EXPECT_EQ(dithered.GetBpp(), 4);
    ASSERT_TRUE(dithered.IncreaseBpp(24));
    EXPECT_EQ(dithered.GetBpp(), 24);
    // Error diffusion keeps the picture's mean brightness.
    const auto mean = [](const CPixmill& p) {
        long sum = 0;
        for (int y = 0; y < p.GetHeight(); ++y)
            for (int x = 0; x < p.GetWidth(); ++x)
                sum += qGray(p.Image().pixel(x, y));
        return sum / (p.GetWidth() * p.GetHeight());
    };
    // Single pixels may be far off after dithering to 16 colours, so only the averages are
    // compared, within 6 grey levels.
    EXPECT_NEAR(mean(dithered), mean(image), 6);

    // RGBQUAD lists blue first, so these entries are pure red and pure blue.
    const RGBQUAD palette[2] = {{0, 0, 255, 0}, {255, 0, 0, 0}};
    CPixmill two(image);
    ASSERT_TRUE(two.DecreaseBpp(8, false, palette, 2));
    // The count follows the palette passed in, not the 256 entries that 8 bits allow.
    EXPECT_EQ(two.GetNumColors(), 2);
    two.SetStdPalette();
    EXPECT_EQ(two.GetNumColors(), 256);

    CPixmill grey(image);
    ASSERT_TRUE(grey.GrayScale());
    EXPECT_EQ(grey.GetBpp(), 8);
    const QRgb p = grey.Image().pixel(7, 9);
    // Equal channels mean grey, whatever the brightness.
    EXPECT_EQ(qRed(p), qGreen(p));
    EXPECT_EQ(qGreen(p), qBlue(p));
}

TEST(CPixmillDrawing, StretchFillsTheTarget)
{
    CPixmill image;
    ASSERT_TRUE(image.CreateFmBmpHandle(Gradient(4, 4)));
    QImage target(16, 16, QImage::Format_RGB32);
    // Black beforehand, so that the last check can tell painted pixels from untouched ones.
    target.fill(Qt::black);
    QPainter painter(&target);
    // An empty source rectangle is accepted here, and a successful draw returns 1; the picture
    // without content below returns 0.
    EXPECT_EQ(image.Stretch(painter, QRect(0, 0, 16, 16), QRect()), 1);
    CPixmill empty;
    EXPECT_EQ(empty.Stretch(painter, QRect(0, 0, 16, 16), QRect()), 0);
    painter.end();
    // The far corner shows real stretching: drawn at its own size, the 4 x 4 picture would end at
    // pixel (3, 3).
    EXPECT_NE(target.pixel(15, 15), qRgb(0, 0, 0));
}
