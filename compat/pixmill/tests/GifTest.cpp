/*
 * Encodes small GIF pictures with CxGifWriter and decodes them again with CxGifReader and
 * CPixmill, comparing delays, transparency, palettes and composed pixels. The animation from
 * ThreeFrames is the shared input: its frames are laid out so that a few probe pixels tell which
 * frame, or which disposal, decided them. The damage tests cut or patch those bytes and check how
 * many frames stay readable. Open, which decodes at once, is the reference that OpenOnDemand has
 * to match frame by frame.
 */
#include "compat/pixmill/CPixmill.h"
#include "compat/pixmill/CxGifEnhancer.h"
#include "compat/pixmill/CxGifReader.h"
#include "compat/pixmill/CxGifWriter.h"
#include "compat/pixmill/tests/PixmillTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>

using pixmilltest::Colours256;
using pixmilltest::GifImagePlace;
using pixmilltest::GifImagePlaces;
using pixmilltest::PathIn;
using pixmilltest::WithImageEndedEarly;

namespace {

// ARGB32 keeps an alpha per pixel, so a picture filled with kClear stays see-through until single
// pixels are set.
QImage Filled(int w, int h, QRgb colour)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kClear = 0x00000000;

// Three frames: red, a green square with a see-through border, blue.
std::vector<std::uint8_t> ThreeFrames(int disposalOfSecond)
{
    // Green covers x 2 to 5 and y 2 to 3. The tests probe (3,2) inside it and (0,0) and (7,5)
    // outside, so moving the square means moving those probes.
    QImage second = Filled(8, 6, kClear);
    for (int y = 2; y < 4; ++y)
        for (int x = 2; x < 6; ++x)
            second.setPixel(x, y, kGreen);
    // A single opaque pixel: everywhere else the third frame shows what the disposal of the second
    // one left behind.
    QImage third = Filled(8, 6, kClear);
    third.setPixel(0, 0, kBlue);
    // The order matters: OpenMemory before the first Append, and Close before Bytes are taken. The
    // checks are EXPECT, as gtest's ASSERT macros need a function that returns void.
    CxGifWriter writer;
    writer.OpenMemory();
    EXPECT_TRUE(writer.Append(Filled(8, 6, kRed), 10, 1));
    EXPECT_TRUE(writer.Append(second, 25, disposalOfSecond));
    EXPECT_TRUE(writer.Append(third, 0, 1));
    EXPECT_TRUE(writer.Close()) << writer.GetLastError();
    return writer.Bytes();
}

} // namespace

TEST(Gif, AnimationRoundTripKeepsDelaysTransparencyAndLoop)
{
    const std::vector<std::uint8_t> bytes = ThreeFrames(1);
    EXPECT_EQ(bytes, ThreeFrames(1)) << "the writer is deterministic";
    CxGifReader reader;
    ASSERT_TRUE(reader.Open(bytes.data(), bytes.size(), 0xFFFFFF)) << reader.GetLastError();
    ASSERT_EQ(reader.GetFrameCount(), 3);
    EXPECT_EQ(reader.GetWidth(), 8);
    EXPECT_EQ(reader.GetHeight(), 6);
    EXPECT_EQ(reader.GetLoopCount(), 0);
    // The first frame is fully opaque, yet it reports the same see-through index as the second.
    EXPECT_EQ(reader.GetTransIndex(0), reader.GetTransIndex(1));
    EXPECT_GE(reader.GetTransIndex(1), 0);

    const int delays[] = {10, 25, 0};
    QImage frame;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The third frame's real delay is 0, so a start value of 0 would hide a ReadFrame that
        // never sets it.
        int delay = -1;
        ASSERT_TRUE(reader.ReadFrame(i, frame, &delay));
        EXPECT_EQ(delay, delays[i]);
        EXPECT_EQ(reader.GetDelay(i), delays[i]);
    }
    // Frame 3 is drawn over frames 1 and 2 (nothing disposed): red shows
    // through the border, green stays, one blue pixel.
    EXPECT_EQ(frame.pixel(7, 5), kRed);
    EXPECT_EQ(frame.pixel(3, 2), kGreen);
    EXPECT_EQ(frame.pixel(0, 0), kBlue);
    // Reading backwards composes again from the start.
    ASSERT_TRUE(reader.ReadFrame(0, frame));
    // Red again where frame 2 put green: anything left over from the later frames would show here.
    EXPECT_EQ(frame.pixel(3, 2), kRed);
}

TEST(Gif, DisposalMethodsCompose)
{
    struct Case
    {
        int disposal;
        QRgb atGreen; // where frame 2 drew green, as frame 3 shows it
    };
    // With 1 the green stays, with 2 its area goes to the white background passed to Open, and
    // with 3 the picture from before frame 2 returns, which is red at that place.
    const Case cases[] = {{1, kGreen}, {2, 0xFFFFFFFF}, {3, kRed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disposal);
        const std::vector<std::uint8_t> bytes = ThreeFrames(c.disposal);
        CxGifReader reader;
        ASSERT_TRUE(reader.Open(bytes.data(), bytes.size(), 0xFFFFFF));
        QImage frame;
        ASSERT_TRUE(reader.ReadFrame(2, frame));
        EXPECT_EQ(frame.pixel(3, 2), c.atGreen);
        EXPECT_EQ(frame.pixel(0, 0), kBlue);
    }
}

TEST(Gif, OptimalPaletteKeeps256ColoursExactly)
{
    const QImage source = Colours256();
    CPixmill image;
    ASSERT_TRUE(image.CreateFmBmpHandle(source));
    RGBQUAD palette[256];
    // All 256 source colours differ, as their red value is the pixel's number, so an exact palette
    // needs each of its 256 entries.
    EXPECT_EQ(CxGifEnhancer::FindOptPalette(image, palette), 256);

    const std::u16string path = PathIn("colours.gif");
    {
        CxGifWriter writer(path.c_str());
        writer.SetPalette(palette, 256);
        ASSERT_TRUE(writer.Append(image, 20, 1));
    } // the destructor closes and writes
    CPixmill loaded(path.c_str(), CXIMAGE_FORMAT_GIF);
    ASSERT_TRUE(loaded.IsValid()) << loaded.GetLastError();
    EXPECT_EQ(loaded.GetBpp(), 8);
    EXPECT_EQ(loaded.GetNumColors(), 256);
    // The picture has no see-through pixel and its colours fill the whole table; -1 stands for no
    // transparent index.
    EXPECT_EQ(loaded.GetTransIndex(), -1);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(loaded.Image().pixel(x, y), source.pixel(x, y)) << x << "," << y;

    // Saving a true-colour picture as GIF finds the same table by itself.
    ASSERT_TRUE(image.Save(path.c_str(), CXIMAGE_FORMAT_GIF));
    CPixmill again(path.c_str(), CXIMAGE_FORMAT_UNKNOWN);
    ASSERT_TRUE(again.IsValid());
    EXPECT_EQ(again.GetType(), CXIMAGE_FORMAT_GIF);
    // Pixel (9,11) is number 11 * 16 + 9 = 185, so its colour is red 185, green (185 * 37) & 0xFF
    // = 189 and blue 70.
    EXPECT_EQ(again.Image().pixel(9, 11), source.pixel(9, 11));
}

TEST(Gif, TransparentIndexSurvivesSaveAndLoad)
{
    const std::vector<std::uint8_t> bytes = ThreeFrames(1);
    CPixmill first(bytes.data(), bytes.size(), CXIMAGE_FORMAT_GIF);
    ASSERT_TRUE(first.IsValid());
    EXPECT_EQ(first.GetNumFrames(), 3);
    EXPECT_GE(first.GetTransIndex(), 0);

    // A frame with see-through pixels keeps them through a plain save.
    const std::u16string path = PathIn("clear.gif");
    CxGifReader reader;
    ASSERT_TRUE(reader.Open(bytes.data(), bytes.size()));
    CPixmill second;
    ASSERT_TRUE(reader.ReadFrame(1, second));
    // The composed frame comes out as 24 bits: the see-through border of frame 2 is already filled
    // by the red of frame 1.
    EXPECT_EQ(second.GetBpp(), 24);
    // CPixmill counts rows from the bottom, QImage from the top. In a picture 6 high, the green
    // row 2 is row 6 - 1 - 2 = 3 here.
    EXPECT_EQ(CPixmill::RGBQUADtoRGB(second.GetPixelColor(3, 6 - 1 - 2)), RGB(0, 255, 0));

    QImage holes = Filled(4, 4, kBlue);
    holes.setPixel(1, 1, kClear);
    CPixmill withAlpha;
    ASSERT_TRUE(withAlpha.CreateFmBmpHandle(holes));
    EXPECT_EQ(withAlpha.GetBpp(), 32);
    ASSERT_TRUE(withAlpha.Save(path.c_str(), CXIMAGE_FORMAT_GIF));
    CPixmill loaded(path.c_str(), CXIMAGE_FORMAT_GIF);
    ASSERT_TRUE(loaded.IsValid());
    ASSERT_GE(loaded.GetTransIndex(), 0);
    // The hole set at QImage row 1 is row 4 - 1 - 1 = 2 counted from the bottom; (0, 0) below is
    // the bottom left corner, which is blue.
    EXPECT_EQ(loaded.GetPixelIndex(1, 2), loaded.GetTransIndex());
    EXPECT_NE(loaded.GetPixelIndex(0, 0), loaded.GetTransIndex());
}

TEST(Gif, DamagedFilesKeepWhatDecodedAndNeverCrash)
{
    const std::vector<std::uint8_t> good = ThreeFrames(1);
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool opens;
        int frames;
    };
    std::vector<std::uint8_t> wrongMagic = good;
    wrongMagic[0] = 'J';
    std::vector<std::uint8_t> hugeScreen = good;
    hugeScreen[6] = 0xFF; // logical screen width 0xFFFF ...
    hugeScreen[7] = 0xFF;
    // 13 bytes are the signature and the logical screen descriptor, with no image after them.
    // Dropping 8 bytes from the end reaches into the third frame and leaves two; dropping 1 takes
    // just the trailer, which costs no frame.
    const Case cases[] = {
        {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 13), false, 0},
        {"cut in the last frame", std::vector<std::uint8_t>(good.begin(), good.end() - 8), true, 2},
        {"no trailer", std::vector<std::uint8_t>(good.begin(), good.end() - 1), true, 3},
        {"wrong magic", wrongMagic, false, 0},
        {"screen wider than allowed", hugeScreen, false, 0},
        {"empty", {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CxGifReader reader;
        EXPECT_EQ(reader.Open(c.bytes.data(), c.bytes.size()), c.opens);
        EXPECT_EQ(reader.GetFrameCount(), c.frames);
        if (!c.opens) {
            EXPECT_STRNE(reader.GetLastError(), "");
        }
        QImage frame;
        // The index one past the last frame has to be refused; after a failed open that is index
        // 0.
        EXPECT_EQ(reader.ReadFrame(c.frames, frame), false);
    }
}

// On demand: the first frame is decoded by the open, each other one when
// first read, and every frame composes as when all are decoded at once.
TEST(Gif, OnDemandFramesMatchThoseDecodedAtOnce)
{
    for (int disposal : {1, 2, 3}) {
        SCOPED_TRACE(disposal);
        const std::vector<std::uint8_t> bytes = ThreeFrames(disposal);
        CxGifReader atOnce;
        // Magenta is used by none of the frames, so an area cleared to the background cannot pass
        // for a drawn one when the two readers are compared.
        ASSERT_TRUE(atOnce.Open(bytes.data(), bytes.size(), 0xFF00FF));
        EXPECT_EQ(atOnce.GetDecodedFrameCount(), 3);
        CxGifReader onDemand;
        ASSERT_TRUE(onDemand.OpenOnDemand(bytes, 0xFF00FF)) << onDemand.GetLastError();
        EXPECT_EQ(onDemand.GetDecodedFrameCount(), 1);
        ASSERT_EQ(onDemand.GetFrameCount(), 3);
        EXPECT_EQ(onDemand.GetWidth(), atOnce.GetWidth());
        EXPECT_EQ(onDemand.GetHeight(), atOnce.GetHeight());
        EXPECT_EQ(onDemand.GetLoopCount(), atOnce.GetLoopCount());
        // In order, then back to the start and forward again.
        for (int i : {0, 1, 2, 0, 2}) {
            SCOPED_TRACE(i);
            EXPECT_EQ(onDemand.GetDelay(i), atOnce.GetDelay(i));
            EXPECT_EQ(onDemand.GetTransIndex(i), atOnce.GetTransIndex(i));
            QImage expected;
            QImage frame;
            int delay = -1;
            ASSERT_TRUE(atOnce.ReadFrame(i, expected));
            ASSERT_TRUE(onDemand.ReadFrame(i, frame, &delay));
            EXPECT_EQ(frame, expected);
            EXPECT_EQ(delay, atOnce.GetDelay(i));
        }
        // Five reads, two of them repeats, still count three decoded frames.
        EXPECT_EQ(onDemand.GetDecodedFrameCount(), 3);
        CPixmill first;
        ASSERT_TRUE(onDemand.ReadIndexed(first));
    }
    CxGifReader later;
    // The vector is a temporary that is gone after this statement, so the later ReadFrame depends
    // on bytes the reader holds itself.
    ASSERT_TRUE(later.OpenOnDemand(ThreeFrames(1)));
    QImage frame;
    ASSERT_TRUE(later.ReadFrame(1, frame));
    EXPECT_EQ(later.GetDecodedFrameCount(), 2) << "frame 2 waits until it is read";
}

// Damage the reading of the layout finds gives what Open gives; damage in a
// frame's data that only decoding finds ends the animation before that
// frame when it is reached, with the same frames Open keeps.
TEST(Gif, OnDemandDamagedFilesKeepWhatDecodes)
{
    const std::vector<std::uint8_t> good = ThreeFrames(1);
    const std::vector<GifImagePlace> places = GifImagePlaces(good);
    ASSERT_EQ(places.size(), 3u);
    const auto cut = [&](std::size_t end) {
        return std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(end));
    };
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool opens;
        int listed; // frames counted by the open on demand
        int frames; // frames that decode
    };
    // An offset of data + 3 lies inside the first sub-block, after its length byte and two data
    // bytes, so the layout itself is broken and the frame is not listed. An image that ends early
    // keeps its blocks intact: with frame 2 damaged, three frames are listed but one decodes.
    const Case cases[] = {
        {"header only", cut(13), false, 0, 0},
        {"cut after frame 2", cut(places[1].end), true, 2, 2},
        {"cut in frame 3's data", cut(places[2].data + 3), true, 2, 2},
        {"cut in frame 1's data", cut(places[0].data + 3), false, 0, 0},
        {"no trailer", cut(good.size() - 1), true, 3, 3},
        {"frame 1 ends early", WithImageEndedEarly(good, 0), false, 0, 0},
        {"frame 2 ends early", WithImageEndedEarly(good, 1), true, 3, 1},
        {"frame 3 ends early", WithImageEndedEarly(good, 2), true, 3, 2},
        {"empty", {}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CxGifReader atOnce;
        EXPECT_EQ(atOnce.Open(c.bytes.data(), c.bytes.size(), 0xFF00FF), c.opens);
        EXPECT_EQ(atOnce.GetFrameCount(), c.frames);
        CxGifReader onDemand;
        ASSERT_EQ(onDemand.OpenOnDemand(c.bytes, 0xFF00FF), c.opens);
        EXPECT_EQ(onDemand.GetFrameCount(), c.listed);
        if (!c.opens) {
            EXPECT_STRNE(onDemand.GetLastError(), "");
            continue;
        }
        QImage frame;
        QImage expected;
        for (int i = 0; i < c.listed; ++i) {
            SCOPED_TRACE(i);
            // Reading in order meets the damage at index c.frames; that read and those after it
            // must fail.
            EXPECT_EQ(onDemand.ReadFrame(i, frame), i < c.frames);
            if (i < c.frames) {
                ASSERT_TRUE(atOnce.ReadFrame(i, expected));
                EXPECT_EQ(frame, expected);
            }
        }
        // The failed read lowers the count from listed to decodable, for example from 3 to 1 when
        // frame 2 ends early.
        EXPECT_EQ(onDemand.GetFrameCount(), c.frames);
        EXPECT_FALSE(onDemand.ReadFrame(c.frames, frame));
        // The frames before the damage still read after it was found.
        ASSERT_TRUE(onDemand.ReadFrame(0, frame));
        ASSERT_TRUE(atOnce.ReadFrame(0, expected));
        EXPECT_EQ(frame, expected);
    }
}

TEST(Gif, WriterFailuresLeaveNoFile)
{
    const std::filesystem::path folder = std::filesystem::path(PathIn("missing-folder"));
    const std::u16string path = (folder / "x.gif").u16string();
    CxGifWriter writer;
    // Open and Append succeed although the folder does not exist; the failure is reported by
    // Close, so callers must check its result.
    ASSERT_TRUE(writer.Open(path.c_str()));
    ASSERT_TRUE(writer.Append(Filled(2, 2, kRed), 0));
    EXPECT_FALSE(writer.Close());
    EXPECT_FALSE(std::filesystem::exists(path));

    // Closing without a single frame is a failure too, and a null QImage is not accepted as a
    // frame.
    CxGifWriter empty;
    empty.OpenMemory();
    EXPECT_FALSE(empty.Close());
    EXPECT_FALSE(empty.Append(QImage(), 0));
}
