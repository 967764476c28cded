#include "datamodel/ui/SkinHelpers.h"
#include "datamodel/ui/GifButtonFrames.h"

#include "compat/pixmill/CxGifWriter.h"
#include "compat/trellis/AnimationFrames.h"
#include "compat/win/Modules.h"
#include "compat/win/TextCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A GIF of solid frames, one colour and one delay (hundredths) each.
fs::path writeGif(const std::string& name, const std::vector<std::pair<QRgb, int>>& frames)
{
    const fs::path file = fs::path(std::getenv("VERDIGO_ROOT")) / name;
    CxGifWriter writer;
    writer.Open(compat::utf8ToUtf16(file.string()).c_str());
    for (const auto& [colour, delay] : frames) {
        QImage image(46, 29, QImage::Format_RGB32);
        image.fill(colour);
        writer.Append(image, delay);
    }
    writer.Close();
    return file;
}

CxString text(const fs::path& file)
{
    return CxString(compat::utf8ToUtf16(file.string()).c_str());
}

} // namespace

TEST(SkinHelpers, GifDelaysPlayAsTheGifPlayerTimesThem)
{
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

TEST(SkinHelpers, GifsThatDoNotDecodeLeaveTheButtonAlone)
{
    const fs::path root(std::getenv("VERDIGO_ROOT"));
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
    constexpr QRgb kGround = 0xFF123456;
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
        SCOPED_TRACE(std::u16string(c.layout).size());
        QImage ground(300, 80, QImage::Format_RGB32);
        ground.fill(kGround);
        HBITMAP target = CreateBitmapFromImage(ground);
        EXPECT_EQ(UpdateTitleSkin(skin, target, CxString(u"IDB_TITLEBAR_ENG"), CxString(c.layout), c.mirror), c.ok);
        const QImage result = BitmapImage(target);
        if (c.ok) {
            const QImage from = c.mirror ? source.mirrored(true, false) : source;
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
            EXPECT_EQ(result.pixel(10, 20), kGround);
        }
        DeleteObject(target);
    }
    HBITMAP target = CreateBitmapFromImage(QImage(10, 10, QImage::Format_RGB32));
    EXPECT_FALSE(UpdateTitleSkin(nullptr, target, CxString(u"IDB_TITLEBAR_ENG"), CxString(u"0,0,5,5"), false));
    EXPECT_FALSE(UpdateTitleSkin(skin, nullptr, CxString(u"IDB_TITLEBAR_ENG"), CxString(u"0,0,5,5"), false));
    EXPECT_FALSE(UpdateTitleSkin(skin, target, CxString(u"NO_SUCH_BMP"), CxString(u"0,0,5,5"), false));
    DeleteObject(target);
}
