// The frame grabber on clips made here: which frame a wanted second gives
// (key frames at known places, frames numbered in their pixels), files that
// are no video, and the flat call's two-call protocol with its room check.
#include "media/Framelens/tests/ClipMaker.h"

#include "media/Framelens/CVideoPreview.h"
#include "media/Framelens/Framelens.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FRAMELENS_TEST_ASAN 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define FRAMELENS_TEST_ASAN 1
#endif
#ifdef FRAMELENS_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace framelens;
using framelens::test::ClipShape;
using framelens::test::frameNumber;
using framelens::test::makeClip;
using framelens::test::workFolder;

namespace {

struct SecondCase
{
    const char* what;
    ClipShape shape;
    int second;
    int frame; // the frame number the grab must give
    bool sought; // whether it seeks first
};

TEST(FrameGrab, EachWantedSecondGivesItsFrame)
{
    const SecondCase cases[] = {
        {"second 0 takes the first frame without a seek", {}, 0, 0, false},
        {"a key frame on the second", {}, 3, 30, true},
        {"from the key frame before, the first frame within a second of the target",
            {.fps = 4, .frames = 40, .keyEvery = 16}, 3, 8, true},
        {"with only one key frame, the eleventh frame decoded", {.frames = 60, .keyEvery = 1000}, 4, 10, true},
        {"past the end, the last frame", {}, 60, 49, true},
        {"an AVI file", {.container = "avi"}, 2, 20, true},
        {"a Matroska file", {.container = "matroska"}, 2, 20, true},
        {"an H.264 stream", {.codec = "libx264"}, 3, 30, true},
        // Seconds count from the first frame, wherever the container's clock starts.
        {"a Matroska file whose times start an hour in", {.container = "matroska", .startSecond = 3600}, 3, 30, true},
        {"second 0 of such a file, its first frame", {.container = "matroska", .startSecond = 3600}, 0, 0, false},
        {"a WebM file whose times start late, past its end",
            {.container = "webm", .codec = "libvpx", .startSecond = 90}, 60, 49, true},
        {"a NUT file whose times start at the far end of its clock, past its end",
            {.container = "nut",
                .frames = 10,
                .codec = "mjpeg",
                .startSecond = 4'611'686'017,
                .timescale = 2'000'000'000},
            2, 9, true},
        // Transport and program streams seek by searching their timestamps and
        // land past the last key frame for a target beyond the end.
        {"a one-second MPEG transport stream, past its end", {.container = "mpegts", .frames = 10}, 2, 9, true},
        {"a one-second H.264 transport stream, past its end",
            {.container = "mpegts", .frames = 10, .keyEvery = 5, .codec = "libx264"}, 2, 9, true},
    };
    int n = 0;
    for (const SecondCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = workFolder() / ("clip" + std::to_string(n++) + ".vid");
        makeClip(path, c.shape);
        Frame frame;
        GrabTrace trace;
        ASSERT_EQ(grabFrame(path.string(), c.second, frame, &trace), kOk);
        EXPECT_EQ(frameNumber(frame), c.frame) << trace.framesDecoded << " decoded, time " << trace.frameTime;
        EXPECT_EQ(trace.sought, c.sought);
        EXPECT_EQ(frame.width, c.shape.width);
        EXPECT_EQ(frame.height, c.shape.height);
        EXPECT_EQ(frame.pixels.size(), static_cast<std::size_t>(c.shape.width * c.shape.height * 4));
        // Never more than the eleven frames after the key frame.
        EXPECT_LE(trace.framesDecoded, 11);
    }
}

// The scaler writes whole blocks of pixels per row, past the end of a picture
// only a few pixels wide. The overrun lands on the heap's next block, which
// shows when that block's owner frees it: with the sanitizer's quarantine
// emptied before each grab, freed blocks come back at once and the next block
// is one the reader frees as it closes.
TEST(FrameGrab, NarrowPicturesComeOutWholeWithoutWritingPastThem)
{
    struct Narrow
    {
        const char* container;
        int width;
        int height;
    };
    const Narrow cases[] = {
        {"matroska", 1, 16},
        {"mp4", 1, 16},
        {"avi", 1, 16},
        {"matroska", 2, 2},
        {"mp4", 2, 2},
        {"avi", 2, 2},
        {"matroska", 6, 6},
        {"mp4", 10, 4},
        {"avi", 12, 8},
    };
    constexpr int kGrabs = 20;
    for (const Narrow& c : cases) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(size + " " + c.container);
        const auto path = workFolder() / ("narrow-" + size + "." + c.container);
        makeClip(path, {.container = c.container, .frames = 5, .width = c.width, .height = c.height});
        for (int grab = 0; grab < kGrabs; ++grab) {
#ifdef FRAMELENS_TEST_ASAN
            __sanitizer_purge_allocator();
#endif
            Frame frame;
            ASSERT_EQ(grabFrame(path.string(), 0, frame), kOk);
            ASSERT_EQ(frame.width, c.width);
            ASSERT_EQ(frame.height, c.height);
            ASSERT_EQ(frame.pixels.size(), static_cast<std::size_t>(c.width * c.height * 4));
            // Frame 0 is black all over: nothing from the rows' padding comes along.
            for (std::size_t at = 0; at < frame.pixels.size(); at += 4)
                ASSERT_LT(std::max({frame.pixels[at], frame.pixels[at + 1], frame.pixels[at + 2]}), 50) << at / 4;
        }
    }
}

// Phones record upright videos as wide pictures and say in the container
// how to turn them; some videos have pixels wider or taller than square.
// The grab gives the picture as a player shows it.
TEST(FrameGrab, PicturesComeOutUprightWithSquarePixels)
{
    const auto upright = workFolder() / "upright.mp4";
    makeClip(upright, {});
    Frame plain;
    ASSERT_EQ(grabFrame(upright.string(), 2, plain), kOk);
    ASSERT_EQ(frameNumber(plain), 20);
    const int w = plain.width, h = plain.height;
    auto pixelAt = [](const Frame& frame, int x, int y) {
        const std::uint8_t* at = &frame.pixels[(static_cast<std::size_t>(y) * frame.width + x) * 4];
        return std::vector<std::uint8_t>(at, at + 3);
    };

    struct Turned
    {
        const char* what;
        int turn;
        int width, height;
        // Where a pixel of the turned picture comes from in the upright one.
        std::function<std::pair<int, int>(int x, int y)> from;
    };
    const Turned turns[] = {
        {"a quarter turn clockwise", 90, h, w,
            [&](int x, int y) {
                return std::pair{y, h - 1 - x};
            }},
        {"a half turn", 180, w, h,
            [&](int x, int y) {
                return std::pair{w - 1 - x, h - 1 - y};
            }},
        {"a quarter turn counterclockwise", -90, h, w,
            [&](int x, int y) {
                return std::pair{w - 1 - y, x};
            }},
    };
    for (const Turned& t : turns) {
        SCOPED_TRACE(t.what);
        const auto path = workFolder() / ("turned" + std::to_string(t.turn) + ".mp4");
        makeClip(path, {.turn = t.turn});
        Frame frame;
        ASSERT_EQ(grabFrame(path.string(), 2, frame), kOk);
        ASSERT_EQ(frame.width, t.width);
        ASSERT_EQ(frame.height, t.height);
        ASSERT_EQ(frame.pixels.size(), static_cast<std::size_t>(t.width * t.height * 4));
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                const auto [fromX, fromY] = t.from(x, y);
                ASSERT_EQ(pixelAt(frame, x, y), pixelAt(plain, fromX, fromY)) << x << "," << y;
            }
    }

    struct Aspect
    {
        const char* what;
        int pixelWidth, pixelHeight;
        int width, height;
    };
    const Aspect aspects[] = {
        {"pixels twice as wide as tall: widened", 2, 1, 2 * w, h},
        {"pixels twice as tall as wide: heightened", 1, 2, w, 2 * h},
        {"an absurd ratio in a damaged header: the stored size", 1'000'000, 1, w, h},
    };
    for (const Aspect& a : aspects) {
        SCOPED_TRACE(a.what);
        const auto path
            = workFolder() / ("aspect" + std::to_string(a.pixelWidth) + "-" + std::to_string(a.pixelHeight) + ".mp4");
        makeClip(path, {.pixelWidth = a.pixelWidth, .pixelHeight = a.pixelHeight});
        Frame frame;
        ASSERT_EQ(grabFrame(path.string(), 2, frame), kOk);
        EXPECT_EQ(frame.width, a.width);
        EXPECT_EQ(frame.height, a.height);
        ASSERT_EQ(frame.pixels.size(), static_cast<std::size_t>(frame.width * frame.height * 4));
        EXPECT_EQ(frameNumber(frame), 20);
        // The two-call protocol reports and fills the size shown.
        const std::u16string name = path.u16string();
        int size = 0, width = 0, height = 0;
        ASSERT_EQ(CVideoPreviewGetThumbnail(name.c_str(), nullptr, 2, &size, &width, &height), kOk);
        EXPECT_EQ(width, a.width);
        EXPECT_EQ(height, a.height);
        std::vector<unsigned char> room(size);
        unsigned char* at = room.data();
        ASSERT_EQ(CVideoPreviewGetThumbnail(name.c_str(), &at, 2, &size, &width, &height), kOk);
        EXPECT_EQ(frameNumber(room.data(), width, height), 20);
    }
}

TEST(FrameGrab, ASecondOf600SeeksTo6000000000Units)
{
    const auto path = workFolder() / "short.mp4";
    makeClip(path, {});
    Frame frame;
    GrabTrace trace;
    ASSERT_EQ(grabFrame(path.string(), 600, frame, &trace), kOk);
    EXPECT_EQ(trace.seekTarget, 6'000'000'000LL);
    EXPECT_EQ(frameNumber(frame), 49);
}

TEST(FrameGrab, FilesThatAreNoVideoFailClearly)
{
    const auto folder = workFolder();
    const auto clip = folder / "real.mp4";
    makeClip(clip, {});
    std::ifstream in(clip, std::ios::binary);
    std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // A PCM WAVE file: a container the libraries read, with no picture.
    std::string wave = "RIFF";
    auto le32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    std::string samples(8000, '\0');
    wave += le32(36 + static_cast<std::uint32_t>(samples.size())) + "WAVEfmt " + le32(16) + std::string{1, 0, 1, 0}
        + le32(8000) + le32(16000) + std::string{2, 0, 16, 0} + "data"
        + le32(static_cast<std::uint32_t>(samples.size())) + samples;

    struct Case
    {
        const char* what;
        std::string name;
        std::string bytes; // not written when empty name
        Result result; // 0: any failure
    };
    const Case cases[] = {
        {"no such file", "missing.mp4", "", kFileNotFound},
        {"an empty file", "empty.mp4", std::string(), kNotAVideo},
        {"text", "notes.mp4", "These are not the frames you are looking for.\n", kNotAVideo},
        {"sound only", "sound.wav", wave, kNoVideoStream},
        {"a clip cut after its first bytes", "cut.mp4", whole.substr(0, 300), 0},
        {"a clip with its middle zeroed", "holes.mp4",
            whole.substr(0, 200) + std::string(whole.size() - 400, '\0') + whole.substr(whole.size() - 200), 0},
        // Files that name other files are refused them: nothing but the file itself is read.
        {"a playlist naming a clip", "list.m3u8", "#EXTM3U\n#EXTINF:5,\n" + clip.string() + "\n", 0},
        {"a concat list naming a clip", "list.ffconcat", "ffconcat version 1.0\nfile '" + clip.string() + "'\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = folder / c.name;
        if (c.name != "missing.mp4")
            test::writeText(path, c.bytes);
        Frame frame;
        Result result = grabFrame(path.string(), 1, frame);
        if (c.result != 0)
            EXPECT_EQ(result, c.result);
        else
            EXPECT_NE(result, kOk);
        EXPECT_TRUE(frame.pixels.empty());
    }
}

// A pipe with no writer blocked the open for good, and a device never ends:
// only plain files are read.
TEST(FrameGrab, NamesThatAreNoPlainFileAreRefusedWithoutWaiting)
{
    const auto folder = workFolder() / "not-plain";
    std::filesystem::create_directories(folder / "folder.mp4");
    const auto pipe = folder / "pipe.mp4";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::filesystem::path cases[] = {pipe, folder / "folder.mp4", "/dev/zero"};
    for (const auto& path : cases) {
        SCOPED_TRACE(path.string());
        Frame frame;
        EXPECT_EQ(grabFrame(path.string(), 1, frame), kNotAVideo);
        EXPECT_TRUE(frame.pixels.empty());
        int size = 0, width = 0, height = 0;
        EXPECT_EQ(CVideoPreviewGetThumbnail(path.u16string().c_str(), nullptr, 2, &size, &width, &height), kNotAVideo);
        CVideoPreview preview;
        EXPECT_EQ(preview.AcceptFile(path.u16string().c_str()), kNotAVideo);
    }
    std::filesystem::remove_all(folder);
}

// A header may ask for a picture of gigabytes; the cap is set low here so a
// small clip stands in for a giant one.
TEST(FrameGrab, APictureLargerThanTheCapIsRefusedBeforeDecoding)
{
    const auto path = workFolder() / "capped.mp4";
    makeClip(path, {});
    struct Case
    {
        std::int64_t cap;
        Result result;
    };
    const Case cases[] = {{128 * 32 - 1, kFrameTooLarge}, {128 * 32, kOk}, {0, kOk}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        setMostFramePixels(c.cap);
        const std::uint64_t decodedBefore = grabsDecoded();
        Frame frame;
        EXPECT_EQ(grabFrame(path.string(), 1, frame), c.result);
        int size = 0, width = 0, height = 0;
        EXPECT_EQ(CVideoPreviewGetThumbnail(path.u16string().c_str(), nullptr, 1, &size, &width, &height), c.result);
        if (c.result != kOk) {
            EXPECT_TRUE(frame.pixels.empty());
            EXPECT_EQ(grabsDecoded(), decodedBefore) << "refused from the header";
        }
    }
    setMostFramePixels(0);
}

TEST(FrameGrab, TheTwoCallProtocolCopiesOnlyIntoRoomOfTheReportedSize)
{
    const auto path = workFolder() / "two-calls.mp4";
    makeClip(path, {});
    const std::u16string name = path.u16string();

    int size = 0, width = 0, height = 0;
    const std::uint64_t decodedBefore = grabsDecoded();
    ASSERT_EQ(CVideoPreviewGetThumbnail(name.c_str(), nullptr, 2, &size, &width, &height), kOk);
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 32);
    ASSERT_EQ(size, 128 * 32 * 4);

    // Room for exactly size bytes behind a header of the caller's own, with guards after.
    constexpr int kHeader = 40, kGuard = 64;
    std::vector<unsigned char> block(kHeader + size + kGuard, 0xA5);
    unsigned char* room = block.data() + kHeader;
    int size2 = size, width2 = 0, height2 = 0;
    ASSERT_EQ(CVideoPreviewGetThumbnail(name.c_str(), &room, 2, &size2, &width2, &height2), kOk);
    EXPECT_EQ(size2, size);
    EXPECT_EQ(width2, width);
    EXPECT_EQ(height2, height);
    EXPECT_EQ(frameNumber(room, width, height), 20);
    for (int i = 0; i < kGuard; ++i)
        ASSERT_EQ(block[kHeader + size + i], 0xA5) << "guard byte " << i;
    EXPECT_EQ(grabsDecoded() - decodedBefore, 1u) << "the second call copies the first call's frame";

    // The file changes between the calls: the second call decodes it again.
    ASSERT_EQ(CVideoPreviewGetThumbnail(name.c_str(), nullptr, 2, &size, &width, &height), kOk);
    makeClip(path, {.width = 64});
    int sizeAfter = size;
    EXPECT_EQ(CVideoPreviewGetThumbnail(name.c_str(), &room, 2, &sizeAfter, &width2, &height2), kFrameSizeChanged);
    // Another second is another frame.
    ASSERT_EQ(CVideoPreviewGetThumbnail(name.c_str(), nullptr, 2, &size, &width, &height), kOk);
    std::vector<unsigned char> other(size);
    unsigned char* otherRoom = other.data();
    ASSERT_EQ(CVideoPreviewGetThumbnail(name.c_str(), &otherRoom, 3, &size, &width, &height), kOk);
    EXPECT_EQ(frameNumber(other.data(), width, height), 30);

    // The room does not fit this frame (a changed file, a smaller first answer): nothing is written.
    std::vector<unsigned char> small(size, 0x5A);
    unsigned char* smallRoom = small.data();
    int smallSize = size - 4, w = -1, h = -1;
    EXPECT_EQ(CVideoPreviewGetThumbnail(name.c_str(), &smallRoom, 2, &smallSize, &w, &h), kFrameSizeChanged);
    EXPECT_EQ(smallSize, size - 4);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(small, std::vector<unsigned char>(size, 0x5A));

    struct Bad
    {
        const char* what;
        const char16_t* path;
        bool nullBufferTarget;
        int* sizeOut;
        int second;
        Result result;
    };
    unsigned char* nowhere = nullptr;
    const Bad bad[] = {
        {"no path", nullptr, false, &size, 0, kNullPointer},
        {"no size", name.c_str(), false, nullptr, 0, kNullPointer},
        {"a buffer address holding null", name.c_str(), true, &size, 0, kNullPointer},
        {"a negative second", name.c_str(), false, &size, -1, kInvalidArgument},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        int ww = 0, hh = 0;
        EXPECT_EQ(
            CVideoPreviewGetThumbnail(b.path, b.nullBufferTarget ? &nowhere : nullptr, b.second, b.sizeOut, &ww, &hh),
            b.result);
    }
}

// Each grab fills the buffer the last one left behind where it can: pictures
// of other sizes in turn, rows that are whole blocks and rows that are not,
// each come out whole with their own frame and nothing written past them.
TEST(FrameGrab, GrabsOfPicturesOfOtherSizesInTurnEachGiveTheirOwnFrame)
{
    struct Clip
    {
        int width;
        int height;
        int second;
    };
    const Clip clips[] = {{256, 64, 2}, {128, 32, 1}, {24, 8, 3}, {48, 16, 0}, {256, 64, 4}, {24, 8, 2}};
    for (int round = 0; round < 2; ++round) {
        for (const Clip& c : clips) {
            const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
            SCOPED_TRACE(size + " at second " + std::to_string(c.second));
            const auto path = workFolder() / ("sizes-" + size + ".mp4");
            if (round == 0)
                makeClip(path, {.width = c.width, .height = c.height});
            const std::u16string name = path.u16string();
            int bytes = 0, width = 0, height = 0;
            ASSERT_EQ(CVideoPreviewGetThumbnail(name.c_str(), nullptr, c.second, &bytes, &width, &height), kOk);
            ASSERT_EQ(width, c.width);
            ASSERT_EQ(height, c.height);
            ASSERT_EQ(bytes, c.width * c.height * 4);
            constexpr int kGuard = 64;
            std::vector<unsigned char> block(bytes + kGuard, 0xA5);
            unsigned char* room = block.data();
            ASSERT_EQ(CVideoPreviewGetThumbnail(name.c_str(), &room, c.second, &bytes, &width, &height), kOk);
            EXPECT_EQ(frameNumber(room, width, height), c.second * 10);
            for (int i = 0; i < kGuard; ++i)
                ASSERT_EQ(block[bytes + i], 0xA5) << "guard byte " << i;

            Frame frame;
            ASSERT_EQ(grabFrame(path.string(), c.second, frame), kOk);
            ASSERT_EQ(frame.pixels.size(), static_cast<std::size_t>(bytes));
            EXPECT_EQ(frameNumber(frame), c.second * 10);
        }
    }
}

TEST(FrameGrab, AnAcceptedFileGivesRepeatedGrabsFromOneReader)
{
    const auto path = workFolder() / "accepted.mp4";
    makeClip(path, {});
    const std::u16string name = path.u16string();
    CVideoPreview preview;
    int size = 0, width = 0, height = 0;
    EXPECT_EQ(preview.GetVideoThumbnail(1, nullptr, &size, &width, &height), kNotInitialized);

    ASSERT_EQ(preview.AcceptFile(name.c_str()), kOk);
    EXPECT_EQ(preview.GetFileName(), name);
    for (const auto& [second, number] : {std::pair{3, 30}, std::pair{0, 0}, std::pair{2, 20}, std::pair{2, 20}}) {
        SCOPED_TRACE(second);
        ASSERT_EQ(preview.GetVideoThumbnail(second, nullptr, &size, &width, &height), kOk);
        std::vector<unsigned char> room(size);
        unsigned char* at = room.data();
        ASSERT_EQ(preview.GetVideoThumbnail(second, &at, &size, &width, &height), kOk);
        EXPECT_EQ(frameNumber(room.data(), width, height), number);
    }
    // A file that cannot open leaves the reader closed.
    const std::u16string missing = (workFolder() / "gone.mp4").u16string();
    EXPECT_EQ(preview.AcceptFile(missing.c_str()), kFileNotFound);
    EXPECT_EQ(preview.GetVideoThumbnail(1, nullptr, &size, &width, &height), kNotInitialized);
}

} // namespace
