#include "compat/pixmill/CPixmill.h"
#include "compat/pixmill/CxGifReader.h"
#include "compat/pixmill/tests/PixmillTestUtil.h"

#include <gtest/gtest.h>

#include <QImageReader>

#include <filesystem>
#include <fstream>
#include <string>

using pixmilltest::Gradient;
using pixmilltest::PathIn;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A PCX header for a picture of the given layout; the 16-colour palette is
// entry i = (i * 16, 255 - i * 16, i).
Bytes PcxHeader(int bits, int planes, int width, int height, int bytesPerLine, int encoding = 1)
{
    Bytes h(128, 0);
    h[0] = 0x0A;
    h[1] = 5;
    h[2] = static_cast<std::uint8_t>(encoding);
    h[3] = static_cast<std::uint8_t>(bits);
    h[8] = static_cast<std::uint8_t>(width - 1);
    h[9] = static_cast<std::uint8_t>((width - 1) >> 8);
    h[10] = static_cast<std::uint8_t>(height - 1);
    h[11] = static_cast<std::uint8_t>((height - 1) >> 8);
    for (int i = 0; i < 16; ++i) {
        h[16 + i * 3] = static_cast<std::uint8_t>(i * 16);
        h[17 + i * 3] = static_cast<std::uint8_t>(255 - i * 16);
        h[18 + i * 3] = static_cast<std::uint8_t>(i);
    }
    h[65] = static_cast<std::uint8_t>(planes);
    h[66] = static_cast<std::uint8_t>(bytesPerLine);
    h[67] = static_cast<std::uint8_t>(bytesPerLine >> 8);
    return h;
}

Bytes Join(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 256-colour palette tail: entry i = (i, 0, 255 - i).
Bytes PaletteTail()
{
    Bytes p{0x0C};
    for (int i = 0; i < 256; ++i) {
        p.push_back(static_cast<std::uint8_t>(i));
        p.push_back(0);
        p.push_back(static_cast<std::uint8_t>(255 - i));
    }
    return p;
}

QRgb Header16(int i)
{
    return qRgb(i * 16, 255 - i * 16, i);
}

Bytes ReadAll(const std::u16string& path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Hand-coded PCX files of each layout the reader takes, with the pixels
// they hold (rows top first, as the picture shows them).
struct PcxCase
{
    const char* name;
    Bytes bytes;
    int width;
    int height;
    std::vector<QRgb> pixels;
};

std::vector<PcxCase> PcxCases()
{
    std::vector<PcxCase> cases;
    // 8 bits: a run of three 5s, a literal 0xC7 escaped as a run of one, a
    // pad byte; the second line's run of four crosses nothing.
    cases.push_back(
        {"8-bit palette", Join(Join(PcxHeader(8, 1, 4, 2, 4), {0xC3, 5, 0xC1, 0xC7, 0xC4, 9}), PaletteTail()), 4, 2,
            {qRgb(5, 0, 250), qRgb(5, 0, 250), qRgb(5, 0, 250), qRgb(0xC7, 0, 255 - 0xC7), qRgb(9, 0, 246),
                qRgb(9, 0, 246), qRgb(9, 0, 246), qRgb(9, 0, 246)}});
    // 8 bits without a palette tail: grey levels.
    cases.push_back({"8-bit grey", Join(PcxHeader(8, 1, 2, 1, 2), {0x10, 0x80}), 2, 1,
        {qRgb(0x10, 0x10, 0x10), qRgb(0x80, 0x80, 0x80)}});
    // 24 bits: each line is its red, green and blue planes; a run carries
    // over from the first line's blue plane into the second line's red.
    cases.push_back({"24-bit planes", Join(PcxHeader(8, 3, 2, 2, 2), {1, 2, 3, 4, 5, 0xC3, 6, 7, 8, 9, 10}), 2, 2,
        {qRgb(1, 3, 5), qRgb(2, 4, 6), qRgb(6, 7, 9), qRgb(6, 8, 10)}});
    // 1 bit: 0b10100000 with a pad byte.
    cases.push_back({"1-bit mono", Join(PcxHeader(1, 1, 3, 1, 2), {0xA0, 0}), 3, 1,
        {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 255, 255)}});
    // 1 bit in 4 planes: pixel 0 has planes 0 and 2 set (index 5), pixel 1
    // planes 1 and 3 (index 10).
    cases.push_back({"16 colours in planes", Join(PcxHeader(1, 4, 2, 1, 2), {0x80, 0, 0x40, 0, 0x80, 0, 0x40, 0}), 2, 1,
        {Header16(5), Header16(10)}});
    // 4 bits packed: indices 3 and 12, uncompressed encoding.
    cases.push_back(
        {"4-bit packed raw", Join(PcxHeader(4, 1, 2, 1, 2, 0), {0x3C, 0}), 2, 1, {Header16(3), Header16(12)}});
    return cases;
}

} // namespace

TEST(PcxReader, EachLayoutGivesItsPixels)
{
    for (const PcxCase& c : PcxCases()) {
        SCOPED_TRACE(c.name);
        for (std::int32_t asked : {std::int32_t{CXIMAGE_FORMAT_PCX}, std::int32_t{CXIMAGE_FORMAT_UNKNOWN}}) {
            CPixmill image(c.bytes.data(), c.bytes.size(), asked);
            ASSERT_TRUE(image.IsValid()) << image.GetLastError();
            EXPECT_EQ(image.GetType(), CXIMAGE_FORMAT_PCX);
            ASSERT_EQ(image.GetWidth(), c.width);
            ASSERT_EQ(image.GetHeight(), c.height);
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    EXPECT_EQ(image.Image().pixel(x, y), c.pixels[static_cast<std::size_t>(y * c.width + x)])
                        << x << "," << y;
        }
    }
    // From a file with a wrong extension, by content.
    const PcxCase first = PcxCases().front();
    const std::u16string path = PathIn("phone-picture.jpg");
    std::ofstream(std::filesystem::path(path), std::ios::binary)
        .write(reinterpret_cast<const char*>(first.bytes.data()), static_cast<std::streamsize>(first.bytes.size()));
    CPixmill loaded(path.c_str(), CXIMAGE_FORMAT_JPG);
    ASSERT_TRUE(loaded.IsValid()) << loaded.GetLastError();
    EXPECT_EQ(loaded.GetType(), CXIMAGE_FORMAT_PCX);
}

TEST(PcxReader, DamagedFilesFailWithAReason)
{
    const Bytes good = PcxCases()[2].bytes;
    Bytes reversed = PcxHeader(8, 1, 4, 2, 4);
    reversed[4] = 9; // xMin past xMax
    Bytes huge = PcxHeader(8, 1, 4, 2, 4);
    huge[9] = 0xFF; // 65,281 columns
    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"header only", PcxHeader(8, 3, 2, 2, 2)},
        {"pixels cut short", Bytes(good.begin(), good.end() - 3)},
        {"run marker as the last byte", Join(PcxHeader(8, 1, 2, 1, 2), {0xC2})},
        {"short header", Bytes(good.begin(), good.begin() + 100)},
        {"line shorter than the width", Join(PcxHeader(8, 1, 4, 1, 2), {1, 2, 3, 4})},
        {"zero bytes per line", Join(PcxHeader(8, 1, 1, 1, 0), {1, 2})},
        {"two planes", Join(PcxHeader(8, 2, 1, 1, 2), {1, 2, 3, 4})},
        {"edges reversed", Join(reversed, {1, 2, 3, 4})},
        {"larger than the limit", Join(huge, {0xFF, 0})},
    };
    CPixmill::SetMaxSize(4096, 4096);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::int32_t asked : {std::int32_t{CXIMAGE_FORMAT_PCX}, std::int32_t{CXIMAGE_FORMAT_UNKNOWN}}) {
            CPixmill image(c.bytes.data(), c.bytes.size(), asked);
            EXPECT_FALSE(image.IsValid());
            EXPECT_STRNE(image.GetLastError(), "");
        }
    }
    CPixmill::SetMaxSize(0x3000, 0x3000);
}

// Every format the format table offers for writing, saved and read back by a
// reader other than the one that wrote it where the machine has one.
TEST(PixmillWriters, EveryWritableFormatReadsBackElsewhere)
{
    struct Case
    {
        std::int32_t code;
        const char* qtName; // second reader; empty where there is none
        int tolerance;
    };
    const Case cases[] = {
        {CXIMAGE_FORMAT_JPG, "jpeg", 255}, // lossy on a noisy blue channel
        {CXIMAGE_FORMAT_BMP, "bmp", 0},
        {CXIMAGE_FORMAT_GIF, "gif", 24},
        {CXIMAGE_FORMAT_PNG, "png", 0},
        {CXIMAGE_FORMAT_ICO, "ico", 0},
        {CXIMAGE_FORMAT_TIF, "tiff", 0},
        {CXIMAGE_FORMAT_TGA, "tga", 0},
        {CXIMAGE_FORMAT_PCX, "", 0},
        {CXIMAGE_FORMAT_WBMP, "wbmp", 255},
    };
    const QImage source = Gradient(33, 17); // odd width: PCX pads its lines
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CPixmill image;
        ASSERT_TRUE(image.CreateFmBmpHandle(source));
        const std::u16string path = PathIn(("written" + std::to_string(c.code)).c_str());
        ASSERT_TRUE(image.Save(path.c_str(), c.code)) << image.GetLastError();
        QImage other;
        if (*c.qtName != 0) {
            QImageReader reader(QString::fromStdU16String(path), c.qtName);
            ASSERT_TRUE(reader.read(&other)) << reader.errorString().toStdString();
        } else {
            CPixmill ours(path.c_str(), CXIMAGE_FORMAT_UNKNOWN);
            ASSERT_TRUE(ours.IsValid()) << ours.GetLastError();
            EXPECT_EQ(ours.GetType(), c.code);
            other = ours.Image();
        }
        ASSERT_EQ(other.size(), source.size());
        int worst = 0;
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                const QRgb a = other.pixel(x, y);
                const QRgb b = source.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                    std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, c.tolerance);
    }

    // The GIF also through giflib directly.
    CxGifReader gif;
    ASSERT_TRUE(gif.Open(PathIn(("written" + std::to_string(CXIMAGE_FORMAT_GIF)).c_str()).c_str()));
    EXPECT_EQ(gif.GetWidth(), 33);
    EXPECT_EQ(gif.GetFrameCount(), 1);
}

TEST(PixmillWriters, PcxKeepsThePaletteAndTargaTheAlpha)
{
    // A palette picture stays a palette picture, its colours exact.
    CPixmill palette;
    ASSERT_TRUE(palette.CreateFmBmpHandle(pixmilltest::Colours256()));
    ASSERT_TRUE(palette.DecreaseBpp(8, false));
    const std::u16string pcxPath = PathIn("palette.pcx");
    ASSERT_TRUE(palette.Save(pcxPath.c_str(), CXIMAGE_FORMAT_PCX)) << palette.GetLastError();
    const Bytes pcx = ReadAll(pcxPath);
    ASSERT_GT(pcx.size(), 128U + 769U);
    EXPECT_EQ(pcx[3], 8); // bits per plane
    EXPECT_EQ(pcx[65], 1); // one plane
    EXPECT_EQ(pcx[66], 16); // bytes per line
    EXPECT_EQ(pcx[pcx.size() - 769], 0x0C); // palette marker
    CPixmill back(pcxPath.c_str(), CXIMAGE_FORMAT_PCX);
    ASSERT_TRUE(back.IsValid()) << back.GetLastError();
    EXPECT_EQ(back.GetBpp(), 8);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(back.Image().pixel(x, y), palette.Image().pixel(x, y));

    // Alpha survives in Targa; PCX, which has none, shows it on white.
    QImage see(2, 1, QImage::Format_ARGB32);
    see.setPixel(0, 0, qRgba(10, 20, 30, 255));
    see.setPixel(1, 0, qRgba(0, 0, 0, 0));
    CPixmill alpha;
    ASSERT_TRUE(alpha.CreateFmBmpHandle(see));
    ASSERT_EQ(alpha.GetBpp(), 32);
    const std::u16string tgaPath = PathIn("alpha.tga");
    ASSERT_TRUE(alpha.Save(tgaPath.c_str(), CXIMAGE_FORMAT_TGA));
    QImage tga;
    ASSERT_TRUE(QImageReader(QString::fromStdU16String(tgaPath), "tga").read(&tga));
    EXPECT_EQ(tga.pixel(0, 0), qRgba(10, 20, 30, 255));
    EXPECT_EQ(qAlpha(tga.pixel(1, 0)), 0);
    std::vector<std::uint8_t> flat;
    ASSERT_TRUE(alpha.Encode(flat, CXIMAGE_FORMAT_PCX));
    CPixmill onWhite(flat.data(), flat.size(), CXIMAGE_FORMAT_PCX);
    ASSERT_TRUE(onWhite.IsValid());
    EXPECT_EQ(onWhite.Image().pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(onWhite.Image().pixel(1, 0), qRgb(255, 255, 255));
}
