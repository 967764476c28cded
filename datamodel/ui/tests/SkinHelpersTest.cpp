/*
 * Checks how GIF files and skin resources become button animations, and how pieces of a title
 * bitmap are copied. The helpers write small GIFs under VERDIGO_ROOT, some damaged at a chosen
 * byte, and the tests hand them to a button and to two readers. gifButtonFrames decodes everything
 * at once and serves as the reference for GifButtonFrameReader and the button, which decode a
 * frame when it is first needed. Tests that play an animation must enable it and then pump events
 * until enough frame changes have been seen.
 */
#include "datamodel/ui/SkinHelpers.h"
#include "datamodel/ui/GifButtonFrames.h"

#include "compat/mfc/ResourceSet.h"
#include "compat/pixmill/CxGifWriter.h"
#include "compat/trellis/AnimationFrames.h"
#include "compat/win/Modules.h"
#include "compat/win/TextCodec.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// A GIF of solid frames, one colour and one delay (hundredths) each.
fs::path writeGif(const std::string& name, const std::vector<std::pair<QRgb, int>>& frames)
{
    // VERDIGO_ROOT must be set in the environment. A second file of the same name replaces the
    // first.
    const fs::path file = fs::path(std::getenv("VERDIGO_ROOT")) / name;
    CxGifWriter writer;
    writer.Open(compat::utf8ToUtf16(file.string()).c_str());
    for (const auto& [colour, delay] : frames) {
        QImage image(46, 29, QImage::Format_RGB32);
        image.fill(colour);
        writer.Append(image, delay);
    }
    // Callers read the file back at once, so it is closed before its path is returned.
    writer.Close();
    return file;
}

CxString text(const fs::path& file)
{
    return CxString(compat::utf8ToUtf16(file.string()).c_str());
}

std::vector<std::uint8_t> bytesOf(const fs::path& file)
{
    // Stream buffer iterators copy the raw bytes, where formatted reading would skip those that
    // look like white space. A file that cannot be opened gives an empty vector.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path writeBytes(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    const fs::path file = fs::path(std::getenv("VERDIGO_ROOT")) / name;
    // The stream is a temporary, so the file is flushed and closed by the end of this statement.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return file;
}

// Where image n of a well-formed GIF lies: its ',' and the byte after its
// data blocks; the data (after the LZW code size) starts at dataAt.
struct ImagePlace
{
    std::size_t separator = 0;
    std::size_t dataAt = 0;
    std::size_t end = 0;
};

// Walks the GIF block by block and counts images from 0. n must be below the number of images: at
// the trailer the separator check fails, and reading on past the end makes at() throw.
ImagePlace imagePlace(const std::vector<std::uint8_t>& gif, int n)
{
    // Bit 7 says that a colour table follows, and the low three bits give its size: 0x87 means 3
    // << 8 = 768 bytes, which is 256 colours of three bytes. Without the bit the table takes no
    // room.
    const auto table = [](std::uint8_t flags) { return (flags & 0x80) != 0 ? 3u << ((flags & 7) + 1) : 0u; };
    // The signature takes 6 bytes and the screen descriptor 7, with the global table's flags in
    // byte 10.
    std::size_t at = 13 + table(gif.at(10));
    // Each block is a length byte and that many data bytes; a length of 0 ends the chain and is
    // stepped over too.
    const auto skipBlocks = [&] {
        while (gif.at(at) != 0)
            at += gif[at] + 1u;
        ++at;
    };
    for (int image = 0;;) {
        if (gif.at(at) == 0x21) {
            // An extension has its introducer and a label before its blocks. Extensions do not
            // count as images.
            at += 2;
            skipBlocks();
            continue;
        }
        EXPECT_EQ(gif.at(at), 0x2C);
        ImagePlace place;
        place.separator = at;
        // The image descriptor is 10 bytes with its flags in the last one, then come the local
        // colour table and the byte with the LZW code size. This leaves the position on the first
        // block's length byte.
        at += 10 + table(gif.at(at + 9)) + 1;
        place.dataAt = at;
        skipBlocks();
        place.end = at;
        if (image++ == n)
            return place;
    }
}

// Frame n's data ends at once (a clear code and the end code) in blocks
// that are whole: only decoding the frame finds the damage.
std::vector<std::uint8_t> endedEarly(const std::vector<std::uint8_t>& gif, int n)
{
    const ImagePlace place = imagePlace(gif, n);
    // Codes start one bit wider than the LZW code size, which is the byte just before the data.
    const int width = gif[place.dataAt - 1] + 1;
    const std::uint32_t clear = 1u << (width - 1);
    // LZW codes are packed from the low bit up. For code size 8 the width is 9, clear is 256 and
    // the end code 257, so codes is 256 | 257 << 9 = 0x20300, written as the bytes 00 03 02. Two
    // codes of at most 9 bits fit in the three bytes.
    const std::uint32_t codes = clear | ((clear + 1) << width);
    std::vector<std::uint8_t> out(gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(place.dataAt));
    // One block of three bytes and the closing 0 replace the frame's data; the later frames follow
    // unchanged, so a walk over the blocks finds nothing wrong.
    out.push_back(3);
    for (int i = 0; i < 3; ++i)
        out.push_back(static_cast<std::uint8_t>(codes >> (8 * i)));
    out.push_back(0);
    out.insert(out.end(), gif.begin() + static_cast<std::ptrdiff_t>(place.end), gif.end());
    return out;
}

// Plays the button's animation until it has shown steps frame changes;
// the frames shown, the first one included.
std::vector<int> play(CxSkinButton& button, std::size_t steps)
{
    std::vector<int> shown{button.animationFrame()};
    // The condition also does the recording: each time it is evaluated it compares the current
    // frame with the last one noted. The check is not fatal, so after a timeout the caller still
    // gets the frames seen so far.
    EXPECT_TRUE(verdigo::test::pumpUntil([&] {
        if (button.animationFrame() != shown.back())
            shown.push_back(button.animationFrame());
        return shown.size() > steps;
    }));
    return shown;
}

// These have no alpha byte, so pixels are masked with 0xFFFFFF before they are compared with them.
constexpr QRgb kFrameColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF};

} // namespace

TEST(SkinHelpers, GifDelaysPlayAsTheGifPlayerTimesThem)
{
    // Delays up to 10 hundredths, zero and negative ones included, play as 100 ms; above that the
    // value is multiplied by 10. 65535 is the largest delay a GIF can store.
    const struct
    {
        int hundredths;
        int ms;
    } cases[] = {{0, 100}, {5, 100}, {10, 100}, {11, 110}, {15, 150}, {-3, 100}, {65535, 655350}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hundredths);
        EXPECT_EQ(sundrix::gifFrameDelayMs(c.hundredths), c.ms);
    }
}

TEST(SkinHelpers, AGifBecomesTheButtonsAnimationOnAFakeClock)
{
    const fs::path gif = writeGif("status.gif", {{0xFF0000, 0}, {0x00FF00, 15}, {0x0000FF, 0}});
    const auto frames = sundrix::gifButtonFrames(compat::utf8ToUtf16(gif.string()).c_str());
    ASSERT_EQ(frames.size(), 3u);
    std::vector<int> delays;
    for (const auto& frame : frames)
        delays.push_back(frame.delayMs);
    EXPECT_EQ(delays, (std::vector<int>{100, 150, 100}));
    EXPECT_EQ(frames[1].image.pixel(10, 10) & 0xFFFFFF, 0x00FF00u);

    // The button plays them in order and wraps to the first after the last.
    const compat::trellis::AnimationFrames timing(delays);
    const struct
    {
        std::int64_t elapsedMs;
        int frame;
    } clock[] = {{0, 0}, {99, 0}, {100, 1}, {249, 1}, {250, 2}, {349, 2}, {350, 0}, {700, 0}, {800, 1}};
    for (const auto& tick : clock) {
        SCOPED_TRACE(tick.elapsedMs);
        EXPECT_EQ(timing.frameAt(tick.elapsedMs), tick.frame);
    }
    EXPECT_EQ(timing.next(2), 0);
    EXPECT_EQ(timing.delayOf(4), 150); // an index past the end wraps

    CxSkinButton button;
    EXPECT_EQ(SetAnimateBtnFmGIFFile(button, text(gif), nullptr), 1);
    EXPECT_EQ(button.animationFrameCount(), 3);
}

// A button given a GIF decodes its first frame at once and each other one
// when the animation first reaches it; every frame shows in order, with
// its delay, and the animation wraps.
TEST(SkinHelpers, AGifIsDecodedFrameByFrameAsTheButtonPlaysIt)
{
    const fs::path gif = writeGif("five.gif",
        {{kFrameColours[0], 0}, {kFrameColours[1], 15}, {kFrameColours[2], 0}, {kFrameColours[3], 20},
            {kFrameColours[4], 5}});
    CxSkinButton button;
    ASSERT_EQ(SetAnimateBtnFmGIFFile(button, text(gif), nullptr), 1);
    EXPECT_EQ(button.animationFrameCount(), 5);
    // Loading makes the first frame only, yet the count and all delays are known before the others
    // are decoded.
    EXPECT_EQ(button.animationFramesMade(), 1);
    std::vector<int> delays;
    for (int k = 0; k < button.animationFrameCount(); ++k)
        delays.push_back(button.animationFrameDelay(k));
    EXPECT_EQ(delays, (std::vector<int>{100, 150, 100, 200, 100}));
    EXPECT_EQ(button.GetBmpWidth(), 46);
    EXPECT_EQ(button.GetBtnHeight(), 29);

    button.EnableAnimation(TRUE);
    // Both lists grow together, so made[i] is the number of decoded frames at the moment shown[i]
    // appeared. It rises by one per new frame and stays at 5 after the wrap, which proves that the
    // second round decodes nothing again.
    std::vector<int> made{button.animationFramesMade()};
    std::vector<int> shown{button.animationFrame()};
    ASSERT_TRUE(verdigo::test::pumpUntil([&] {
        if (button.animationFrame() != shown.back()) {
            shown.push_back(button.animationFrame());
            made.push_back(button.animationFramesMade());
        }
        // Seven entries are the five frames and two more after the wrap.
        return shown.size() > 6;
    }));
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 0, 1}));
    EXPECT_EQ(made, (std::vector<int>{1, 2, 3, 4, 5, 5, 5}));

    // The frames the button made are those of the reader that decodes all
    // at once.
    sundrix::GifButtonFrameReader reader;
    ASSERT_TRUE(reader.open(compat::utf8ToUtf16(gif.string()).c_str()));
    // Opening has already decoded frame 0, so asking for it below leaves the count at 1.
    EXPECT_EQ(reader.decodedFrames(), 1);
    const auto all = sundrix::gifButtonFrames(compat::utf8ToUtf16(gif.string()).c_str());
    ASSERT_EQ(all.size(), 5u);
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const QImage frame = reader.frame(k);
        EXPECT_EQ(reader.decodedFrames(), k + 1);
        // QImage equality also compares the pixel format, hence the conversion before the
        // comparison.
        EXPECT_EQ(frame, all[static_cast<std::size_t>(k)].image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        EXPECT_EQ(frame.pixel(10, 10) & 0xFFFFFF, kFrameColours[k]);
    }
}

// A damaged GIF plays the frames before the damage, as many as the reader
// that decodes all at once keeps: damage in the blocks is seen at once,
// damage inside a frame's data when the animation reaches that frame.
TEST(SkinHelpers, ADamagedGifPlaysTheFramesBeforeTheDamage)
{
    const fs::path whole = writeGif("whole.gif",
        {{kFrameColours[0], 0}, {kFrameColours[1], 0}, {kFrameColours[2], 0}, {kFrameColours[3], 0},
            {kFrameColours[4], 0}});
    const std::vector<std::uint8_t> good = bytesOf(whole);
    // Keeps the first end bytes, as if the file had been cut off there.
    const auto cut = [&](std::size_t end) {
        return std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(end));
    };
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int listed; // frames the button has before playing
    };
    // The names count frames from 1 and imagePlace from 0. In the first two cases the walk over
    // the blocks already stops at three frames. In the last the blocks are whole, so five frames
    // are listed until decoding the fourth one fails.
    const Case cases[] = {
        {"cut after frame 3", cut(imagePlace(good, 2).end), 3},
        {"cut in frame 4's data", cut(imagePlace(good, 3).dataAt + 4), 3},
        {"frame 4's data ends early", endedEarly(good, 3), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = writeBytes("damaged.gif", c.bytes);
        const auto atOnce = sundrix::gifButtonFrames(compat::utf8ToUtf16(file.string()).c_str());
        EXPECT_EQ(atOnce.size(), 3u);
        CxSkinButton button;
        ASSERT_EQ(SetAnimateBtnFmGIFFile(button, text(file), nullptr), 1);
        EXPECT_EQ(button.animationFrameCount(), c.listed);
        button.EnableAnimation(TRUE);
        // Five changes give six entries, enough to see frame 2 followed by frame 0. In the last
        // case that wrap happens while the button gives up frames 4 and 5.
        EXPECT_EQ(play(button, 5), (std::vector<int>{0, 1, 2, 0, 1, 2}));
        // Playing has brought the count down to the frames that can be shown, whatever was listed
        // before.
        EXPECT_EQ(button.animationFrameCount(), 3);
        EXPECT_EQ(button.animationFramesMade(), 3);
    }
}

// The skin's sidebar logo: twelve frames, the first made for the first
// paint, each one as the reader that decodes all at once composes it.
TEST(SkinHelpers, TheSkinsLogoFramesAreMadeOneByOne)
{
    HINSTANCE skin = LoadLibraryW(u"Lacquer");
    ASSERT_NE(skin, nullptr);
    CxSkinButton logo;
    ASSERT_EQ(SetAnimateBtnFmGIFRes(logo, skin, 901, u"ANIMATE_GIF", nullptr), 1);
    EXPECT_EQ(logo.animationFrameCount(), 12);
    EXPECT_EQ(logo.animationFramesMade(), 1);

    // The resource's own file is read here, so that both readers work on the same bytes the button
    // was given by id.
    const compat::ImageEntry* entry = skin->resources->findImage(901);
    ASSERT_NE(entry, nullptr);
    QFile resource(QString::fromStdString(entry->path));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    const QByteArray bytes = resource.readAll();
    const std::vector<std::uint8_t> gif(bytes.begin(), bytes.end());
    const auto all = sundrix::gifButtonFrames(gif.data(), gif.size());
    // The sizes are asserted before the loop because it indexes both readers up to 11.
    ASSERT_EQ(all.size(), 12u);
    sundrix::GifButtonFrameReader reader;
    ASSERT_TRUE(reader.open(gif));
    ASSERT_EQ(reader.frameCount(), 12);
    std::vector<int> delays;
    for (const auto& frame : all)
        delays.push_back(frame.delayMs);
    EXPECT_EQ(reader.delaysMs(), delays);
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(logo.animationFrameDelay(k), delays[static_cast<std::size_t>(k)]);
        EXPECT_EQ(reader.frame(k),
            all[static_cast<std::size_t>(k)].image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

TEST(SkinHelpers, GifsThatDoNotDecodeLeaveTheButtonAlone)
{
    const fs::path root(std::getenv("VERDIGO_ROOT"));
    // The signature and a single byte: the file ends inside the screen descriptor, before any
    // image.
    std::ofstream(root / "broken.gif", std::ios::binary) << "GIF89a\x01";
    CxSkinButton button;
    EXPECT_EQ(SetAnimateBtnFmGIFFile(button, CxString(u""), nullptr), 0);
    EXPECT_EQ(SetAnimateBtnFmGIFFile(button, text(root / "missing.gif"), nullptr), 0);
    EXPECT_EQ(SetAnimateBtnFmGIFFile(button, text(root / "broken.gif"), nullptr), 0);
    EXPECT_EQ(button.animationFrameCount(), 0);
}

TEST(SkinHelpers, GifResourcesOfTheSkin)
{
    HINSTANCE skin = LoadLibraryW(u"Lacquer");
    ASSERT_NE(skin, nullptr);
    CxSkinButton button;
    EXPECT_EQ(SetAnimateBtnFmGIFRes(button, skin, 783, u"ANIMATE_GIF", nullptr), 1);
    EXPECT_GT(button.animationFrameCount(), 0);
    // Each call below changes one thing in the call that works: the id, the resource type or the
    // module. All must return 0 and leave this button without frames.
    CxSkinButton other;
    EXPECT_EQ(SetAnimateBtnFmGIFRes(other, skin, 750, u"ANIMATE_GIF", nullptr), 0); // a bitmap
    EXPECT_EQ(SetAnimateBtnFmGIFRes(other, skin, 783, u"BITMAP", nullptr), 0);
    EXPECT_EQ(SetAnimateBtnFmGIFRes(other, skin, 1, u"ANIMATE_GIF", nullptr), 0);
    EXPECT_EQ(SetAnimateBtnFmGIFRes(other, nullptr, 783, u"ANIMATE_GIF", nullptr), 0);
    EXPECT_EQ(other.animationFrameCount(), 0);
}

TEST(SkinHelpers, UpdateTitleSkinCopiesAPieceOnePixelShortOfTheGivenSize)
{
    HINSTANCE skin = LoadLibraryW(u"Lacquer");
    ASSERT_NE(skin, nullptr);
    HBITMAP title = LoadBitmap(skin, u"IDB_TITLEBAR_ENG");
    const QImage source = BitmapImage(title);
    DeleteObject(title);
    ASSERT_FALSE(source.isNull());
    // The alpha is full because pixel() on an RGB32 image returns opaque colours, and the
    // comparisons below do not mask it.
    constexpr QRgb kGround = 0xFF123456;
    // A layout is x, y, width and height, and with eight numbers the fifth and sixth are where the
    // piece goes. With fewer than eight it goes to its own x, y; with fewer than four nothing is
    // copied. A space after a comma is accepted.
    const struct
    {
        const char16_t* layout;
        bool mirror;
        bool ok;
        QPoint to;
    } cases[] = {
        {u"10,20,30,40", false, true, {10, 20}},
        {u"10,20,30,40,0,0,0,0", false, true, {0, 0}},
        {u"10, 2,30,20,5,6", false, true, {10, 2}}, // six numbers: no destination
        {u"10,2,30", false, false, {}},
        {u"", false, false, {}},
        {u"10,2,30,20", true, true, {10, 2}},
    };
    for (const auto& c : cases) {
        // The layouts all differ in length, so the length is enough to tell which case failed.
        SCOPED_TRACE(std::u16string(c.layout).size());
        QImage ground(300, 80, QImage::Format_RGB32);
        ground.fill(kGround);
        HBITMAP target = CreateBitmapFromImage(ground);
        EXPECT_EQ(UpdateTitleSkin(skin, target, CxString(u"IDB_TITLEBAR_ENG"), CxString(c.layout), c.mirror), c.ok);
        const QImage result = BitmapImage(target);
        if (c.ok) {
            // Mirroring turns the whole title bitmap left to right, and the piece is then taken at
            // the same coordinates as without it.
            const QImage from = c.mirror ? source.mirrored(true, false) : source;
            // The sizes are one less than the layout's: 30 x 40 gives 29 x 39, and 30 x 20 gives
            // 29 x 19.
            const QRect piece = c.to == QPoint(10, 20) ? QRect(10, 20, 29, 39)
                : c.to == QPoint(0, 0)                 ? QRect(0, 0, 29, 39)
                                                       : QRect(10, 2, 29, 19);
            const QPoint sourceAt = c.to == QPoint(0, 0) ? QPoint(10, 20) : piece.topLeft();
            // Inside the piece: the skin's pixels (the title bar is 28 high, so
            // rows past it stay as they were).
            EXPECT_EQ(result.pixel(piece.topLeft()), from.pixel(sourceAt));
            EXPECT_EQ(
                result.pixel(piece.left() + 28, piece.top() + 5), from.pixel(sourceAt.x() + 28, sourceAt.y() + 5));
            // One pixel less than the numbers given: the next column is untouched.
            EXPECT_EQ(result.pixel(piece.right() + 1, piece.top() + 1), kGround);
        } else {
            // A refused layout must leave the target's pixels as they were.
            EXPECT_EQ(result.pixel(10, 20), kGround);
        }
        DeleteObject(target);
    }
    HBITMAP target = CreateBitmapFromImage(QImage(10, 10, QImage::Format_RGB32));
    // A missing module, target or named bitmap each makes the call return false.
    EXPECT_FALSE(UpdateTitleSkin(nullptr, target, CxString(u"IDB_TITLEBAR_ENG"), CxString(u"0,0,5,5"), false));
    EXPECT_FALSE(UpdateTitleSkin(skin, nullptr, CxString(u"IDB_TITLEBAR_ENG"), CxString(u"0,0,5,5"), false));
    EXPECT_FALSE(UpdateTitleSkin(skin, target, CxString(u"NO_SUCH_BMP"), CxString(u"0,0,5,5"), false));
    DeleteObject(target);
}
