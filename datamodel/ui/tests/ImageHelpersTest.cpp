/*
 * Runs the image helpers on small pictures made in memory and on files written below VERDIGO_ROOT.
 * Most tests encode or hand-build a file, load it with _CreateImageData and compare size, depth,
 * colours and the reported format name. The helpers look formats up in a global table, which the
 * ImageHelpers fixture saves, fills afresh and puts back around each test. Coordinates need care:
 * QImage counts rows from the top, CPixmill::GetPixelColor from the bottom.
 */
#include "datamodel/ui/ImageHelpers.h"

#include "compat/pixmill/CxGifReader.h"
#include "compat/pixmill/CxGifWriter.h"
#include "datamodel/ImageFormats.h"
#include "sdk/tests/support/EditorFileBytes.h"

#include <QBuffer>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using verdigo::test::Bytes;
namespace vt = verdigo::test;

namespace {

fs::path root()
{
    return fs::path(std::getenv("VERDIGO_ROOT"));
}

CxString fileText(const fs::path& path)
{
    return CxString(path.u16string().c_str());
}

std::u16string str(const CxString& s)
{
    return std::u16string(static_cast<const char16_t*>(s));
}

void writeFile(const fs::path& path, const Bytes& bytes)
{
    // Replaces a file that exists already; the temporary stream is closed at the end of the
    // statement, so the file can be loaded at once.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives empty bytes, the same as an empty file.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A picture with many colours (so JPEG sizes depend on quality).
QImage noisy(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed seed makes the same picture in every run, so encoded sizes can be compared between
    // calls. The unsigned arithmetic may wrap, which is well defined.
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            image.setPixel(x, y, qRgb((x * 7) & 0xFF, (y * 5) & 0xFF, static_cast<int>(seed >> 24)));
        }
    return image;
}

QImage flat(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Encodes with Qt rather than with the helpers, so the loading tests do not depend on the encoder
// that other tests check.
Bytes pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(bytes.begin(), bytes.end());
}

// Wraps the encoder and copies its buffer, which is freed on return; empty bytes stand for a
// failure. The meaning of param depends on the format: a colour depth for most of them, the
// address of an ExtraJpegLimit for a limited JPEG.
Bytes encode(const QImage& image, int format, std::intptr_t param = 0)
{
    DWORD length = 0;
    std::unique_ptr<BYTE[]> data = CreateFileDataFromCBitmap(&image, length, format, param);
    if (!data)
        return {};
    return Bytes(data.get(), data.get() + length);
}

// The format table is per process: the tests here change it, so the tests
// after them get back the table they would have had.
class ImageHelpers : public testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before InitialImageFormatArray, which overwrites the rows, the count and the
        // GIF/TIFF switch being saved here.
        std::copy(std::begin(g_ImgFormatArray), std::end(g_ImgFormatArray), m_savedRows.begin());
        m_savedCount = g_nImgFmtCount;
        m_savedGifTif = g_gif_tiff_enable;
        InitialImageFormatArray(true);
    }
    void TearDown() override
    {
        std::copy(m_savedRows.begin(), m_savedRows.end(), std::begin(g_ImgFormatArray));
        g_nImgFmtCount = m_savedCount;
        g_gif_tiff_enable = m_savedGifTif;
    }

private:
    // Needs as many elements as the global table, because SetUp copies that table whole, including
    // rows beyond the current count.
    std::array<IMG_FORMAT_TABLE, kImgFormatRows> m_savedRows;
    int m_savedCount = 0;
    bool m_savedGifTif = false;
};

TEST_F(ImageHelpers, WritableFormatsReadBackWithTheirSizeAndDepth)
{
    // depth is what the encoder is asked for, bpp what the file reports when it is read back. A
    // depth of 0 leaves the choice to the format: BMP then gives 24 bits and GIF 8.
    struct Case
    {
        const char* file;
        int format;
        std::intptr_t depth;
        int bpp;
        const char16_t* name;
    };
    const Case cases[] = {
        {"a.bmp", CXIMAGE_FORMAT_BMP, 0, 24, u"BMP"},
        {"b1.bmp", CXIMAGE_FORMAT_BMP, 1, 1, u"BMP"},
        {"b4.bmp", CXIMAGE_FORMAT_BMP, 4, 4, u"BMP"},
        {"b8.bmp", CXIMAGE_FORMAT_BMP, 8, 8, u"BMP"},
        {"a.png", CXIMAGE_FORMAT_PNG, 0, 24, u"PNG"},
        {"p8.png", CXIMAGE_FORMAT_PNG, 8, 8, u"PNG"},
        {"a.jpg", CXIMAGE_FORMAT_JPG, 0, 24, u"JPG"},
        {"a.gif", CXIMAGE_FORMAT_GIF, 0, 8, u"GIF"},
        {"a.tif", CXIMAGE_FORMAT_TIF, 0, 24, u"TIF"},
        // Icons are written with their alpha plane.
        {"a.ico", CXIMAGE_FORMAT_ICO, 32, 32, u"ICO"},
        {"a.wbmp", CXIMAGE_FORMAT_WBMP, 1, 1, u"WBMP"},
    };
    // Neither side is a multiple of 4 or 8, so formats that pad their rows or pack several pixels
    // into a byte must still report the true size.
    const QImage source = noisy(37, 23);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes bytes = encode(source, c.format, c.depth);
        ASSERT_FALSE(bytes.empty());
        writeFile(root() / c.file, bytes);
        CxString format;
        // Folder and file name are passed separately here; other tests pass a full path and leave
        // the name empty.
        std::unique_ptr<CPixmill> image = _CreateImageData(fileText(root()), fileText(c.file), format);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetWidth(), 37);
        EXPECT_EQ(image->GetHeight(), 23);
        EXPECT_EQ(image->GetBpp(), c.bpp);
        EXPECT_EQ(str(format), c.name);
    }
}

TEST_F(ImageHelpers, FormatsWithoutAnEncoderGiveNothing)
{
    const QImage source = noisy(8, 8);
    for (int format : {int(CXIMAGE_FORMAT_XPE), 20, 9, -1}) {
        SCOPED_TRACE(format);
        // Starts at 7 so that the 0 checked below must have been written by the function.
        DWORD length = 7;
        EXPECT_FALSE(CreateFileDataFromCBitmap(&source, length, format, 0));
        EXPECT_EQ(length, 0u);
    }
    DWORD length = 7;
    // Without a bitmap there is no data either, even for a format that can be written.
    EXPECT_FALSE(CreateFileDataFromCBitmap(nullptr, length, CXIMAGE_FORMAT_PNG, 0));
    // The public table has no editor formats; PNG is there.
    InitialPublicImageFormatArray();
    EXPECT_FALSE(encode(source, CXIMAGE_FORMAT_PNG).empty());
}

TEST_F(ImageHelpers, TargaIsReadFromAHandMadeFile)
{
    // Uncompressed true-colour Targa, 2 x 2, rows from the bottom, BGR, with
    // the version 2 footer (the image class reads no Targa without it).
    Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
    // Blue comes first in each pixel, so the bottom row is red, green and the top row blue, white.
    tga.insert(tga.end(), {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255});
    // The footer opens with two 4-byte offsets; zero says that the file has neither of the
    // optional areas they point to.
    tga.insert(tga.end(), 8, 0);
    for (char c : std::string("TRUEVISION-XFILE."))
        tga.push_back(static_cast<std::uint8_t>(c));
    // The closing zero completes the footer's 26 bytes: 8 for the offsets, 17 characters and this
    // one.
    tga.push_back(0);
    writeFile(root() / "small.tga", tga);
    CxString format;
    std::unique_ptr<CPixmill> image = _CreateImageData(fileText(root() / "small.tga"), CxString(), format);
    ASSERT_TRUE(image);
    EXPECT_EQ(str(format), u"TGA");
    EXPECT_EQ(image->GetWidth(), 2);
    // The image class reads Targa with an alpha plane.
    EXPECT_EQ(image->GetBpp(), 32);
    // Bottom-left is red (rows count from the bottom here too).
    EXPECT_EQ(CPixmill::RGBQUADtoRGB(image->GetPixelColor(0, 0)), RGB(255, 0, 0));
}

TEST_F(ImageHelpers, ContentDecidesWhenTheExtensionLies)
{
    // The same valid PNG is stored under several wrong extensions, and PNG is expected as the
    // format name each time. The other rows hold bytes that no decoder can finish, such as a PNG
    // cut after 30 bytes, inside its first chunk.
    const Bytes png = pngOf(flat(5, 4, qRgb(10, 20, 30)));
    struct Case
    {
        const char* file;
        Bytes bytes;
        bool loads;
        const char16_t* format;
    };
    const Case cases[] = {
        {"png.jpg", png, true, u"PNG"},
        {"png.raw", png, true, u"PNG"},
        {"png.xyz", png, true, u"PNG"},
        {"text.png", Bytes(64, 'x'), false, u"PNG"},
        {"empty.bmp", Bytes{}, false, u"BMP"},
        {"cut.png", Bytes(png.begin(), png.begin() + 30), false, u"PNG"},
        {"gif-head.gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0}, false, u"GIF"},
        {"png.pcx", png, true, u"PNG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(root() / c.file, c.bytes);
        CxString format;
        std::unique_ptr<CPixmill> image = _CreateImageData(fileText(root()), fileText(c.file), format);
        EXPECT_EQ(bool(image), c.loads);
        // The format name is compared for loaded pictures alone; for the failing rows the test
        // leaves it open.
        if (c.loads) {
            EXPECT_EQ(str(format), c.format);
        }
    }
    CxString format;
    EXPECT_FALSE(_CreateImageData(fileText(root() / "missing.png"), CxString(), format));
    // A folder without a file name is not a picture, and the call fails like the one for a missing
    // file.
    EXPECT_FALSE(_CreateImageData(fileText(root()), CxString(), format));
}

TEST_F(ImageHelpers, EditorFilesLoadTheirPicture)
{
    // Lives to the end of the test, so all the editor files below are built and read while it
    // exists.
    vt::CodecGates gates;
    ASSERT_TRUE(gates.valid());
    const Bytes png = pngOf(flat(6, 3, qRgb(200, 100, 50)));
    // Little more than a signature and an empty screen. The expected width of 6 can come from the
    // PNG alone, which shows that the still picture is loaded and not the animation.
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0, 0, ';', 0, 0, 0};
    // A packed 2 x 1 bitmap of 24 bits: blue, then green (rows padded to 4 bytes).
    Bytes dib;
    // The bitmap header is 40 bytes long: its own size, width 2 and height 1, then one plane of 24
    // bits, then six zero fields, which makes 12 + 4 + 24.
    for (std::uint32_t v : {40u, 2u, 1u})
        vt::putU32(dib, v);
    dib.insert(dib.end(), {1, 0, 24, 0});
    for (int i = 0; i < 6; ++i)
        vt::putU32(dib, 0);
    // Two pixels of three bytes in blue, green, red order, plus two bytes that pad the row from 6
    // to 8.
    dib.insert(dib.end(), {255, 0, 0, 0, 255, 0, 0, 0});
    struct Case
    {
        const char* file;
        Bytes bytes;
        int width;
        const char16_t* format;
    };
    // The two .mdf rows differ in the number passed to mdfFile and in the kind of picture inside,
    // a PNG in one and the packed bitmap in the other.
    const Case cases[] = {
        {"a.mdf", vt::mdfFile(0x00080000, png), 6, u"MDF"},
        {"b.mdf", vt::mdfFile(0x00070000, dib), 2, u"MDF"},
        {"a.anf", vt::anfFile(png, gif), 6, u"ANF"},
        {"a.xpe", vt::xpeFile(png), 6, u"XPE"},
        {"a.xan", vt::xanFile(png, gif), 6, u"XAN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(root() / c.file, c.bytes);
        CxString format;
        std::unique_ptr<CPixmill> image = _CreateImageData(fileText(root() / c.file), CxString(), format);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetWidth(), c.width);
        EXPECT_EQ(str(format), c.format);
    }
    CxString format;
    std::unique_ptr<CPixmill> mdf7 = _CreateImageData(fileText(root() / "b.mdf"), CxString(), format);
    ASSERT_TRUE(mdf7);
    // Reading the colours back shows that blue and red were not swapped and that the second pixel
    // starts at byte 3 of the row.
    EXPECT_EQ(CPixmill::RGBQUADtoRGB(mdf7->GetPixelColor(0, 0)), RGB(0, 0, 255));
    EXPECT_EQ(CPixmill::RGBQUADtoRGB(mdf7->GetPixelColor(1, 0)), RGB(0, 255, 0));

    // A damaged picture inside a sound editor file gives nothing.
    writeFile(root() / "bad.xpe", vt::xpeFile(Bytes(png.begin(), png.begin() + 20)));
    EXPECT_FALSE(_CreateImageData(fileText(root() / "bad.xpe"), CxString(), format));
}

TEST_F(ImageHelpers, TransparentGifShowsWhite)
{
    QImage picture = flat(4, 4, qRgb(255, 0, 0));
    picture.setPixel(1, 1, qRgb(0, 255, 0));
    CxGifWriter writer;
    ASSERT_TRUE(writer.Open((root() / "t.gif").u16string().c_str()));
    // Names the green of the single pixel as transparent, so exactly that pixel should change when
    // the file is loaded.
    writer.SetTransparentColor(RGB(0, 255, 0));
    ASSERT_TRUE(writer.Append(picture, 10, 1));
    ASSERT_TRUE(writer.Close());
    CxString format;
    std::unique_ptr<CPixmill> image = _CreateImageData(fileText(root() / "t.gif"), CxString(), format);
    ASSERT_TRUE(image);
    // -1 means that no transparent index is left: the loaded picture has white in its place and is
    // opaque.
    EXPECT_EQ(image->GetTransIndex(), -1);
    // The pixel set at (1, 1) from the top is row 4 - 1 - 1 = 2 counted from the bottom.
    EXPECT_EQ(CPixmill::RGBQUADtoRGB(image->GetPixelColor(1, 2)), RGB(255, 255, 255));
    EXPECT_EQ(CPixmill::RGBQUADtoRGB(image->GetPixelColor(0, 0)), RGB(255, 0, 0));
}

TEST_F(ImageHelpers, PictureFromBytes)
{
    const Bytes png = pngOf(flat(3, 2, qRgb(1, 2, 3)));
    // The first 11 bytes of a good PNG are too few to be taken for a picture.
    EXPECT_FALSE(CreateCxImageFromData(png.data(), 11));
    EXPECT_FALSE(CreateCxImageFromData(nullptr, 100));
    // Long enough, but the bytes match no known format. The temporary lives until the end of the
    // full expression, so the pointer is valid during the call.
    EXPECT_FALSE(CreateCxImageFromData(Bytes(40, 0xAB).data(), 40));
    std::unique_ptr<CPixmill> image = CreateCxImageFromData(png.data(), static_cast<int>(png.size()));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetWidth(), 3);
    // The type comes from the bytes themselves, since no file name is given.
    EXPECT_EQ(image->GetType(), CXIMAGE_FORMAT_PNG);
}

TEST_F(ImageHelpers, RgbValuesTopRowFirst)
{
    QImage bitmap(2, 2, QImage::Format_RGB32);
    bitmap.setPixel(0, 0, qRgb(1, 2, 3));
    bitmap.setPixel(1, 0, qRgb(4, 5, 6));
    bitmap.setPixel(0, 1, qRgb(7, 8, 9));
    bitmap.setPixel(1, 1, qRgb(10, 11, 12));
    int width = -1;
    int height = -1;
    std::unique_ptr<std::uint32_t[]> rgb = CreateRGBDataFromCBitmap(&bitmap, width, height);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
    // Red lands in the lowest byte, so (1, 2, 3) becomes 0x030201, the reverse of QRgb's order.
    // The first two values are the top row, the next two the row below.
    EXPECT_EQ(rgb[0], 0x030201u);
    EXPECT_EQ(rgb[1], 0x060504u);
    EXPECT_EQ(rgb[2], 0x090807u);
    EXPECT_EQ(rgb[3], 0x0C0B0Au);
    EXPECT_FALSE(CreateRGBDataFromCBitmap(nullptr, width, height));
    // A null bitmap also resets the width, so the 2 of the successful call does not remain.
    EXPECT_EQ(width, 0);
}

TEST_F(ImageHelpers, JpegStaysUnderItsLimit)
{
    const QImage source = noisy(160, 120);
    // The size at the quality used without a limit; the limits below are fractions and a multiple
    // of it, so they hold for whichever encoder build is in use.
    const std::size_t best = encode(source, CXIMAGE_FORMAT_JPG).size();
    CPixmill atLowest;
    ASSERT_TRUE(atLowest.CreateFmBmpHandle(source));
    struct Case
    {
        std::int32_t limit;
        std::uint32_t flags;
        std::uint8_t lowest;
    };
    // Flag 1 switches the size limit on, and 3 makes nLowestQuality count as well. The last row
    // allows twice the unlimited size and so checks a limit that does not restrict anything.
    const Case cases[] = {
        {static_cast<std::int32_t>(best), 1, 0},
        {static_cast<std::int32_t>(best / 2), 1, 0},
        {static_cast<std::int32_t>(best / 4), 1, 0},
        {static_cast<std::int32_t>(best / 8), 3, 10},
        {static_cast<std::int32_t>(best * 2), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        ExtraJpegLimit limit;
        limit.dwFlags = c.flags;
        limit.nMaxSize = c.limit;
        limit.nLowestQuality = c.lowest;
        // The structure is passed by address inside param, so it has to stay alive until encode
        // returns.
        const Bytes bytes = encode(source, CXIMAGE_FORMAT_JPG, reinterpret_cast<std::intptr_t>(&limit));
        ASSERT_FALSE(bytes.empty());
        EXPECT_LE(bytes.size(), static_cast<std::size_t>(c.limit));
    }
    // Under a limit it cannot meet, the last (lowest) quality is kept.
    for (std::uint8_t lowest : {std::uint8_t{0}, std::uint8_t{37}}) {
        SCOPED_TRACE(int(lowest));
        ExtraJpegLimit limit;
        limit.dwFlags = lowest != 0 ? 3 : 1;
        // No JPEG fits into one byte, so the search for a quality runs down to its lower end.
        limit.nMaxSize = 1;
        limit.nLowestQuality = lowest;
        const Bytes bytes = encode(source, CXIMAGE_FORMAT_JPG, reinterpret_cast<std::intptr_t>(&limit));
        // The same picture encoded directly at the lowest quality serves as the reference, and the
        // comparison is byte for byte.
        atLowest.SetJpegQuality(lowest);
        std::vector<std::uint8_t> expected;
        ASSERT_TRUE(atLowest.Encode(expected, CXIMAGE_FORMAT_JPG));
        EXPECT_EQ(bytes, expected);
    }
    // A limit that is off leaves quality 100.
    ExtraJpegLimit off;
    off.nMaxSize = 1;
    // nMaxSize is set but dwFlags keeps its default, so the size must equal the one measured
    // without any limit.
    EXPECT_EQ(encode(source, CXIMAGE_FORMAT_JPG, reinterpret_cast<std::intptr_t>(&off)).size(), best);
}

TEST(NoDistortion, FittedSizeKeepsTheRatio)
{
    struct Case
    {
        int width;
        int height;
        int cx;
        int cy;
    };
    // The rows mix wide, tall and square pictures with boxes smaller and larger than they are. 640
    // x 480 in 96 x 96 gives 96 x 72, and 16 x 9 in 1920 x 1080 is enlarged to fill the box.
    const Case cases[] = {
        {640, 480, 96, 96},
        {480, 640, 96, 96},
        {100, 100, 30, 70},
        {4000, 3000, 128, 160},
        {3, 1000, 50, 50},
        {1000, 3, 50, 50},
        {16, 9, 1920, 1080},
        {10, 10, 100, 40},
        {30000, 20000, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " in " + std::to_string(c.cx) + "x"
            + std::to_string(c.cy));
        const QSize size = GetNoDistortionSize(c.width, c.height, c.cx, c.cy);
        // At least one side must touch the box, otherwise a larger size would still have fitted.
        EXPECT_TRUE(size.width() == c.cx || size.height() == c.cy);
        EXPECT_LE(size.width(), c.cx);
        EXPECT_LE(size.height(), c.cy);
        EXPECT_GE(size.width(), 1);
        EXPECT_GE(size.height(), 1);
        // Within rounding of one pixel on the shorter side.
        const double ratio = double(c.width) / c.height;
        const double got = double(size.width()) / size.height();
        // An error of one pixel in a side of n pixels shifts the ratio by about 1/n of itself, so
        // both sides add their share. For 96 x 72 the allowance is 1.333 * (1/72 + 1/96), about
        // 0.032.
        const double slack = ratio * (1.0 / size.height() + 1.0 / size.width()) + 1e-9;
        // A side raised to 1 no longer follows the ratio: 3 x 1000 in 50 x 50 becomes 1 x 50,
        // which is 0.02 instead of 0.003, so such results are left out.
        if (size.width() > 1 && size.height() > 1) {
            EXPECT_NEAR(got, ratio, slack);
        }
    }
    // A box side of 0 means no limit here and the size comes back unchanged; noDistortionSize in
    // ThumbnailIcon.cpp answers 0 x 0 to such a box.
    EXPECT_EQ(GetNoDistortionSize(40, 20, 0, 50), QSize(40, 20));
}

TEST_F(ImageHelpers, StretchKeepsRatioAndMaskColour)
{
    // The right half stays blue and the left half gets the mask colour, which puts a sharp edge at
    // x = 20.
    QImage source = flat(40, 20, qRgb(0, 0, 255));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            source.setPixel(x, y, qRgb(255, 0, 255));
    CPixmill image;
    ASSERT_TRUE(image.CreateFmBmpHandle(source));
    for (BOOL keep : {FALSE, TRUE}) {
        std::unique_ptr<CPixmill> small = NewStretchImage(&image, 15, 15, keep, RGB(255, 0, 255));
        ASSERT_TRUE(small);
        EXPECT_EQ(small->GetWidth(), 15);
        // 20 * 15 / 40 is 7.5, which is rounded up to 8.
        EXPECT_EQ(small->GetHeight(), 8);
        if (keep) {
            // Every pixel is either the mask colour exactly or the picture's blue side.
            const QImage out = small->MakeBitmap();
            for (int x = 0; x < 15; ++x) {
                // Drops the alpha byte so that the colour alone is compared.
                const QRgb pixel = out.pixel(x, 4) & 0xFFFFFF;
                // The edge falls at 20 * 15 / 40 = 7.5, so columns 0 to 6 lie wholly in the mask
                // half and must hold its exact colour. A blend with blue there would no longer be
                // recognised as mask.
                EXPECT_TRUE(pixel == 0xFF00FF || x >= 7) << x;
            }
            EXPECT_EQ(out.pixel(2, 4) & 0xFFFFFF, 0xFF00FFu);
        }
    }
    EXPECT_FALSE(NewStretchImage(nullptr, 10, 10, FALSE, 0));
    std::unique_ptr<QImage> copy;
    CloneBmp(copy, &source);
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, source);
}

TEST_F(ImageHelpers, ColourReduction)
{
    // Mostly white with a black bar: an optimal table lists white first.
    QImage source = flat(32, 16, qRgb(255, 255, 255));
    for (int x = 0; x < 32; ++x)
        source.setPixel(x, 3, qRgb(0, 0, 0));
    // The second field is the one set here; the cases below vary all three fields and show which
    // combinations with a bit depth are accepted.
    ExtraTICParameter standard{0, 1, 0};
    const fs::path mono = root() / "mono.bmp";
    ASSERT_TRUE(SaveTranslateImageColor(mono.u16string().c_str(), CXIMAGE_FORMAT_BMP, &source, 1, &standard));
    CxString format;
    std::unique_ptr<CPixmill> back = _CreateImageData(fileText(mono), CxString(), format);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetBpp(), 1);
    // Pixels stored with indexes from one table and saved with a table in another order would come
    // back with black and white exchanged.
    EXPECT_EQ(CPixmill::RGBQUADtoRGB(back->GetPixelColor(0, 0)), RGB(255, 255, 255));
    // The bar is drawn in row 3 from the top, which is row 16 - 1 - 3 = 12 from the bottom.
    EXPECT_EQ(CPixmill::RGBQUADtoRGB(back->GetPixelColor(5, 12)), RGB(0, 0, 0));

    const QImage colours = noisy(32, 32);
    struct Case
    {
        int bits;
        ExtraTICParameter param;
        bool done;
        int bpp;
    };
    // Some accepted depths are stored at a larger one: 2 bits in a 4-bit file and 16 bits in a
    // 24-bit file. The same depth can succeed or fail depending on the fields, as the two rows for
    // 2 and the two for 16 show.
    const Case cases[] = {
        {4, {0, 0, 0}, true, 4},
        {8, {1, 0, 0}, true, 8},
        {4, {0, 1, 0}, true, 4},
        {2, {0, 1, 1}, true, 4},
        {24, {0, 1, 0}, true, 24},
        {16, {0, 1, 0}, true, 24},
        {2, {0, 1, 0}, false, 0},
        {16, {0, 0, 0}, false, 0},
        {3, {0, 1, 0}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const fs::path file = root() / ("r" + std::to_string(c.bits) + ".bmp");
        // File names depend on the bit count alone and some counts occur twice. Without this, the
        // file of the 2-bit row that succeeds would still be there when the failing one checks
        // that nothing was written.
        fs::remove(file);
        EXPECT_EQ(SaveTranslateImageColor(file.u16string().c_str(), CXIMAGE_FORMAT_BMP, &colours, c.bits, &c.param),
            c.done ? TRUE : FALSE);
        if (!c.done) {
            EXPECT_FALSE(fs::exists(file));
            continue;
        }
        std::unique_ptr<CPixmill> reduced = _CreateImageData(fileText(file), CxString(), format);
        ASSERT_TRUE(reduced);
        EXPECT_EQ(reduced->GetBpp(), c.bpp);
    }
    // Without a parameter block the call fails; there are no default settings.
    EXPECT_FALSE(SaveTranslateImageColor(u"/x.bmp", CXIMAGE_FORMAT_BMP, &colours, 4, nullptr));

    QImage canvas = flat(40, 40, qRgb(1, 2, 3));
    {
        // The inner block ends the painter before the canvas is read and compared.
        QPainter painter(&canvas);
        ExtraTICParameter grey{0, 0, 1};
        EXPECT_TRUE(TranslateImageColor(painter, &colours, 1, &grey));
    }
    const QRgb drawn = canvas.pixel(3, 3);
    EXPECT_TRUE(qRed(drawn) == qGreen(drawn) && qGreen(drawn) == qBlue(drawn));
    // The drawn picture is 32 x 32, so this pixel lies outside it and must keep the canvas colour.
    EXPECT_EQ(canvas.pixel(35, 35), qRgb(1, 2, 3));
}

void writeAnimation(const fs::path& path, int width, int height, int frames)
{
    CxGifWriter writer;
    ASSERT_TRUE(writer.Open(path.u16string().c_str()));
    for (int i = 0; i < frames; ++i)
        ASSERT_TRUE(writer.Append(flat(width, height, qRgb(60 * i, 0, 255 - 60 * i)), 15 + i, 1));
    ASSERT_TRUE(writer.Close());
}

TEST_F(ImageHelpers, GifFittedIntoABox)
{
    writeAnimation(root() / "anim.gif", 40, 20, 3);
    writeFile(root() / "still.png", pngOf(flat(30, 60, qRgb(9, 9, 9))));

    ASSERT_TRUE(ResizeGIFFile(fileText(root() / "anim.gif"), fileText(root() / "small.gif"), 20, 20));
    CxGifReader reader;
    ASSERT_TRUE(reader.Open((root() / "small.gif").u16string().c_str()));
    // 40 x 20 in a box of 20 x 20 is limited by its width and becomes 20 x 10.
    EXPECT_EQ(reader.GetWidth(), 20);
    EXPECT_EQ(reader.GetHeight(), 10);
    ASSERT_EQ(reader.GetFrameCount(), 3);
    EXPECT_EQ(reader.GetDelay(0), 15);
    EXPECT_EQ(reader.GetDelay(2), 17);

    // A box of 0 keeps the size: the GIF is copied as it is.
    ASSERT_TRUE(ResizeGIFFile(fileText(root() / "anim.gif"), fileText(root() / "same.gif"), 0, 20));
    EXPECT_EQ(readFile(root() / "same.gif"), readFile(root() / "anim.gif"));

    // A still picture becomes a one-frame GIF; resizing in place works.
    ASSERT_TRUE(ResizeGIFFile(fileText(root() / "still.png"), fileText(root() / "still.gif"), 10, 10));
    ASSERT_TRUE(reader.Open((root() / "still.gif").u16string().c_str()));
    // 30 x 60 in 10 x 10 is limited by its height, which leaves a width of 5.
    EXPECT_EQ(reader.GetWidth(), 5);
    EXPECT_EQ(reader.GetHeight(), 10);
    // Source and target are the same file, so the frames have to be read before the target is
    // replaced. The three frames counted below show that none was lost.
    ASSERT_TRUE(ResizeGIFFile(fileText(root() / "small.gif"), fileText(root() / "small.gif"), 8, 8));
    ASSERT_TRUE(reader.Open((root() / "small.gif").u16string().c_str()));
    EXPECT_EQ(reader.GetWidth(), 8);
    EXPECT_EQ(reader.GetFrameCount(), 3);

    // The animation of an editor file.
    vt::CodecGates gates;
    const Bytes gif = readFile(root() / "anim.gif");
    // The preview is a still picture and the animation a separate block; the three frames found
    // afterwards can come from the animation alone.
    writeFile(root() / "a.xan", vt::xanFile(pngOf(flat(40, 20, 0)), gif));
    ASSERT_TRUE(ResizeGIFFile(fileText(root() / "a.xan"), fileText(root() / "xan.gif"), 10, 10));
    ASSERT_TRUE(reader.Open((root() / "xan.gif").u16string().c_str()));
    EXPECT_EQ(reader.GetWidth(), 10);
    EXPECT_EQ(reader.GetFrameCount(), 3);

    EXPECT_FALSE(ResizeGIFFile(fileText(root() / "missing.gif"), fileText(root() / "m.gif"), 10, 10));
    // The folder "no" was not created, so the target cannot be written.
    EXPECT_FALSE(ResizeGIFFile(fileText(root() / "anim.gif"), fileText(root() / "no" / "m.gif"), 10, 10));
    // Filling the table with false takes GIF out of it, and the call that worked above now fails
    // without creating a file. TearDown puts the table back.
    InitialImageFormatArray(false);
    EXPECT_FALSE(ResizeGIFFile(fileText(root() / "anim.gif"), fileText(root() / "off.gif"), 10, 10));
    EXPECT_FALSE(fs::exists(root() / "off.gif"));
}

// An editor file whose animation block is empty has no GIF to give: the
// target keeps what it held, whether it is another file or the source.
TEST_F(ImageHelpers, EditorFileWithoutAnimationWritesNoGif)
{
    vt::CodecGates gates;
    const Bytes preview = pngOf(flat(40, 20, qRgb(1, 2, 3)));
    // Recognisable content that is no GIF, so any write to the target would show in the
    // comparison.
    const Bytes kept = {'k', 'e', 'p', 't'};
    struct Case
    {
        const char* name;
        Bytes file;
    };
    for (const Case& c : {Case{"empty.anf", vt::anfFile(preview, {})}, Case{"empty.xan", vt::xanFile(preview, {})}}) {
        SCOPED_TRACE(c.name);
        const fs::path source = root() / c.name;
        writeFile(source, c.file);
        writeFile(root() / "target.gif", kept);
        // A box of 0 takes the path that copies the animation as it is, 10 the one that resizes
        // it; both must refuse before they touch the target.
        for (int box : {0, 10}) {
            EXPECT_FALSE(ResizeGIFFile(fileText(source), fileText(root() / "target.gif"), box, box));
            EXPECT_EQ(readFile(root() / "target.gif"), kept);
        }
        // The riskiest arrangement: copying an empty animation over its own source would wipe out
        // the editor file, so its bytes are compared with the original ones.
        EXPECT_FALSE(ResizeGIFFile(fileText(source), fileText(source), 0, 0));
        EXPECT_EQ(readFile(source), c.file);
    }
}

} // namespace
