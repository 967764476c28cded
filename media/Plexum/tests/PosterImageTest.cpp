/*
 * Loads frames of the test clips through PosterImage and checks what comes out: the bytes of the
 * saved BMP, the bitmap held in memory, the log lines of failed loads and the calls made on a
 * canvas. Files go under VERDIGO_ROOT, or /tmp when it is unset. The debug sink and the canvas
 * lookup outlive a single poster and hold lambdas that refer to a test's locals, so the test that
 * sets one clears it again before it returns.
 */
#include "media/Plexum/PosterImage.h"
#include "media/Plexum/FrameGrabber.h"
#include "media/Plexum/RuntimeInternal.h"
#include "media/Plexum/tests/TestClips.h"

#include "compat/win/Messages.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace Plexum {
namespace {

using plexum::test::Clip;
using plexum::test::clipPath;

// A file that cannot be opened gives an empty vector, not an error, so callers check the size or
// the whole content before they index into it.
std::vector<unsigned char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads byte by byte, so host byte order and alignment do not matter: 36 00 00 00 gives 54. The
// top byte is widened first, because as an int a value from 0x80 up would be shifted into the sign
// bit. The caller must make sure that at + 3 lies inside the vector.
std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

std::string workPath(const char* name)
{
    const char* root = std::getenv("VERDIGO_ROOT");
    return std::string(root ? root : "/tmp") + "/" + name;
}

// Writes each paint call down as text, so a test can compare kind, size and order in one go. For a
// stretch just the width of the source frame is noted, as in "stretch 160 to 320x240".
struct RecordingCanvas : PosterCanvas
{
    long w = 0, h = 0;
    std::vector<std::string> calls;
    long width() const override { return w; }
    long height() const override { return h; }
    void fill(long width, long height, COLORREF colour) override
    {
        calls.push_back("fill " + std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(colour));
    }
    void stretch(const PosterBitmap& frame, long width, long height) override
    {
        calls.push_back("stretch " + std::to_string(frame.header.biWidth) + " to " + std::to_string(width) + "x"
            + std::to_string(height));
    }
};

TEST(PlexumPosterImage, FramesSavedAsBmpWithRowsAtByte54)
{
    const std::string clip = clipPath(Clip::VideoAudioMp4).string();
    const struct
    {
        // Zero or a negative number asks for the source's own size in that direction alone: -1 by
        // 50 gives 176 by 50.
        long width, height; // asked for
        long wantWidth, wantHeight;
    } cases[] = {{0, 0, 176, 144}, {88, 72, 88, 72}, {-1, 50, 176, 50}, {33, 17, 33, 17}};
    for (const auto& c : cases) {
        PosterImage poster;
        ASSERT_TRUE(poster.LoadFromFile(clip.c_str(), 1.0, c.width, c.height));
        EXPECT_TRUE(poster.IsLoaded());
        EXPECT_EQ(poster.GetSourceWidth(), 176);
        EXPECT_EQ(poster.GetSourceHeight(), 144);
        EXPECT_EQ(poster.GetWidth(), c.wantWidth);
        EXPECT_EQ(poster.GetHeight(), c.wantHeight);
        const std::string bmp = workPath("frame.bmp");
        ASSERT_TRUE(poster.SaveToFile(bmp.c_str()));
        const std::vector<unsigned char> bytes = readFile(bmp);
        // BMP rows are padded to whole groups of four bytes. A width of 33 needs 99 bytes and
        // takes (792 + 31) / 32 * 4 = 100, so 17 rows make a file of 54 + 1700 = 1754 bytes; the
        // other widths need no padding.
        const std::size_t stride = ((c.wantWidth * 24 + 31) / 32) * 4;
        ASSERT_EQ(bytes.size(), 54 + stride * c.wantHeight);
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        EXPECT_EQ(le32(bytes, 2), bytes.size());
        EXPECT_EQ(le32(bytes, 6), 0u);
        EXPECT_EQ(le32(bytes, 10), 54u); // the pixel rows
        EXPECT_EQ(le32(bytes, 14), 40u);
        EXPECT_EQ(le32(bytes, 18), std::uint32_t(c.wantWidth));
        // A positive height in a BMP header means the rows are stored from the bottom up.
        EXPECT_EQ(le32(bytes, 22), std::uint32_t(c.wantHeight));
        EXPECT_EQ(bytes[26] | (bytes[27] << 8), 1);
        EXPECT_EQ(bytes[28] | (bytes[29] << 8), 24);
        EXPECT_EQ(le32(bytes, 30), 0u);
        EXPECT_EQ(le32(bytes, 34), stride * c.wantHeight);
    }
}

TEST(PlexumPosterImage, FramesAtOtherTimesDifferAndTheStaticFormTakesTheSourceSize)
{
    const std::string clip = clipPath(Clip::VideoAudioMp4).string();
    PosterImage poster;
    ASSERT_TRUE(poster.LoadFromFile(clip.c_str(), 0, 0, 0));
    // Copied out of the poster, so the comparisons below do not depend on what the next load does
    // with its bitmap.
    const std::vector<std::uint8_t> first = poster.GetBitmapHandle()->bits;
    ASSERT_TRUE(poster.LoadImageA(2.5, 0, 0));
    const std::vector<std::uint8_t> later = poster.GetBitmapHandle()->bits;
    EXPECT_NE(later, first);
    // Each time is its own frame, whatever was grabbed before it.
    ASSERT_TRUE(poster.LoadImageA(0, 0, 0));
    EXPECT_TRUE(poster.GetBitmapHandle()->bits == first);
    ASSERT_TRUE(poster.LoadImageA(2.5, 0, 0));
    EXPECT_TRUE(poster.GetBitmapHandle()->bits == later);

    const std::string bmp = workPath("static.bmp");
    ASSERT_TRUE(PosterImage::SaveToFile(clip.c_str(), bmp.c_str(), 0.5, 0, 0));
    const std::vector<unsigned char> bytes = readFile(bmp);
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(le32(bytes, 18), 176u);
    EXPECT_EQ(le32(bytes, 22), 144u);
    EXPECT_FALSE(PosterImage::SaveToFile(clipPath(Clip::AudioWav).string().c_str(), bmp.c_str(), 0, 0, 0));
    EXPECT_FALSE(PosterImage::SaveToFile(clip.c_str(), "/no/such/folder/x.bmp", 0, 0, 0));
}

// A picture the disk cannot take whole (here a file size limit stands for a
// full disk) fails and keeps the file that was there.
TEST(PlexumPosterImage, ASaveCutShortKeepsTheFileThatWasThere)
{
    PosterImage poster;
    ASSERT_TRUE(poster.LoadFromFile(clipPath(Clip::VideoAudioMp4).string().c_str(), 1.0, 0, 0));
    const std::string bmp = workPath("kept.bmp");
    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // limit is set.
    std::ofstream(bmp) << "an earlier poster";
    struct rlimit before;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the write past the limit fail with an
    // error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // The whole picture takes 54 + 528 * 144 = 76086 bytes, so it cannot fit into 4096. Only the
    // soft limit is lowered, which may be raised again without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Kept in a variable and checked after the limit is lifted, because the limit would also hold
    // for a log file the test's output goes to.
    const bool saved = poster.SaveToFile(bmp.c_str());
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    const std::vector<unsigned char> bytes = readFile(bmp);
    // On a mismatch the byte count is printed, not the binary content of a picture.
    EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == "an earlier poster") << bytes.size() << " bytes there";
}

TEST(PlexumPosterImage, FilesWithoutFramesAndBadTimes)
{
    std::vector<std::string> lines;
    detail::setDebugOutputSink([&](const char* text) { lines.emplace_back(text); });
    PosterImage poster;
    EXPECT_FALSE(poster.LoadFromFile(clipPath(Clip::AudioWav).string().c_str(), 0, 0, 0));
    EXPECT_FALSE(poster.LoadFromFile(clipPath(Clip::Damaged).string().c_str(), 0, 0, 0));
    EXPECT_FALSE(poster.Open(nullptr));
    detail::setDebugOutputSink({});
    EXPECT_FALSE(poster.IsLoaded());
    // One line for each of the three calls above: the sound file, the damaged file and the null
    // path.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[PosterImage] InitMediaDet error: 0x00000000\n"), 3);

    ASSERT_TRUE(poster.Open(clipPath(Clip::VideoAvi).string().c_str()));
    // The clip is open here, so it is the negative time that is refused. No bitmap comes of it,
    // and therefore the save and the Release below return false too.
    EXPECT_FALSE(poster.LoadImageA(-1.0, 0, 0));
    EXPECT_EQ(poster.GetBitmapHandle(), nullptr);
    EXPECT_FALSE(poster.SaveToFile(workPath("none.bmp").c_str()));
    EXPECT_FALSE(poster.Release());
}

TEST(PlexumPosterImage, DrawingSetColorAndDetach)
{
    RecordingCanvas canvas;
    canvas.w = 320;
    canvas.h = 240;
    HWND window = compat::createWindow(
        u"", u"", [](HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); });
    // The lookup refers to the canvas and the window by reference; it is cleared further down
    // while both still exist.
    SetPosterCanvasLookup([&](HWND h) { return h == window ? &canvas : nullptr; });
    {
        // The constructor keeps the window but not its size; SetWindow reads it.
        PosterImage poster(window);
        EXPECT_EQ(poster.GetWindowWidth(), 0);
        EXPECT_EQ(poster.SetWindow(window), window);
        EXPECT_EQ(poster.GetWindowWidth(), 320);
        EXPECT_EQ(poster.GetWindowHeight(), 240);
        ASSERT_TRUE(poster.LoadFromFile(clipPath(Clip::VideoAvi).string().c_str(), 0, 0, 0));
        EXPECT_TRUE(poster.Draw());
        // Setting a colour drops the loaded frame, so from here on Draw fills where it stretched
        // before.
        EXPECT_TRUE(poster.SetColor(RGB(1, 2, 3)));
        EXPECT_EQ(poster.GetBitmapHandle(), nullptr);
        EXPECT_TRUE(poster.Draw());
        COLORREF colour = 0;
        EXPECT_TRUE(poster.GetColor(&colour));
        EXPECT_EQ(colour, RGB(1, 2, 3));
        EXPECT_FALSE(poster.GetColor(nullptr));
        EXPECT_FALSE(poster.Draw(static_cast<HWND>(nullptr)));
    }
    const std::string colour = std::to_string(RGB(1, 2, 3));
    // Draw, SetColor and the second Draw leave one entry each, so SetColor paints at once; the
    // refused Draw on a null window leaves none. RGB(1, 2, 3) is 1 + 2 * 256 + 3 * 65536 = 197121,
    // which makes the last two entries "fill 320x240 197121".
    const std::vector<std::string> want
        = {"stretch 160 to 320x240", "fill 320x240 " + colour, "fill 320x240 " + colour};
    EXPECT_EQ(canvas.calls, want);
    SetPosterCanvasLookup({});
    DestroyWindow(window);

    PosterImage poster;
    ASSERT_TRUE(poster.LoadFromFile(clipPath(Clip::VideoAvi).string().c_str(), 0, 0, 0));
    PosterImage copy(poster); // shares the frame
    HBITMAP bitmap = poster.Detach();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->header.biWidth, 160);
    EXPECT_EQ(poster.GetBitmapHandle(), nullptr);
    EXPECT_FALSE(poster.IsLoaded());
    DeletePosterBitmap(bitmap); // the caller's; neither poster frees it again
}

} // namespace
} // namespace Plexum
