/*
 * Checks which byte streams are accepted as MP3 audio and how their frames and duration are
 * measured. The table of fixtures goes through both CMP3Toolbox::GetAudioInfo(), which reads a
 * file, and kantora::readMp3AudioInfo(), which reads memory, and the two must agree. Header rules
 * are tested in memory alone. The last test puts a named pipe in the place of an indexed song and
 * requires several entry points to refuse it without blocking.
 */
#include "media/Kantora/CMP3Toolbox.h"
#include "media/Kantora/Mp3IndexFile.h"
#include "media/Kantora/tests/Mp3Fixture.h"

#include "compat/testing/ProcessTools.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <sys/stat.h>

namespace {

using namespace kantora::test;

struct MeasureCase
{
    const char* name;
    Bytes file;
    bool ok;
    std::uint32_t frames;
    // Milliseconds, rounded down. Like frames, it is compared only when ok is true.
    std::uint32_t duration;
};

// The last frame of a stream has no successor and is never counted.
TEST(FrameReaderTest, MeasuresFixtures)
{
    Bytes garbage(100, 0x20);
    // A valid header followed by 50 zero bytes, so no second header stands where the first frame
    // should end.
    Bytes headerWithoutSuccessor = concat({Bytes(kHeader, kHeader + 4), Bytes(50, 0)});
    Bytes brokenChain = concat({frames(10), Bytes(7, 0x11), frames(10, 10)});
    Bytes strayByte = concat({frames(10), Bytes(1, 0x11), frames(10, 10)});
    // Durations follow from the counted frames at 1152 samples each: 99 * 1152 / 44100 s is 2586
    // ms, and 19 frames give 496. Seven foreign bytes stop the count at 9 of the first 10 frames,
    // while a single one costs nothing: 19 of 20 are counted.
    const MeasureCase cases[] = {
        {"100 frames", frames(100), true, 99, 2586},
        {"2 frames", frames(2), true, 1, 26},
        {"100 frames and an ID3v1 tag", concat({frames(100), id3v1Tag()}), true, 99, 2586},
        {"junk before the first frame", concat({garbage, frames(100)}), true, 99, 2586},
        {"a stray byte between frames is passed over", strayByte, true, 19, 496},
        {"a break in the chain ends the count", brokenChain, true, 9, 235},
        {"a Xing frame shortens the data to its byte count", concat({xingFrame(100, 20 * kFrameLength), frames(99)}),
            true, 19, 496},
        {"one frame has no successor", frames(1), false, 0, 0},
        {"a header-like pattern without successor first", concat({headerWithoutSuccessor, frames(100)}), false, 0, 0},
        {"the first frame beyond 16 KiB", concat({Bytes(20000, 0x20), frames(100)}), false, 0, 0},
        {"no frame at all", Bytes(5000, 0), false, 0, 0},
        {"an empty file", Bytes(), false, 0, 0},
        {"a truncated header", Bytes(kHeader, kHeader + 3), false, 0, 0},
    };
    const auto folder = workFolder();
    for (const MeasureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / "song.mp3";
        writeFile(path, c.file);
        CMP3Toolbox toolbox(path.c_str());
        CMP3Toolbox::Attrib info;
        // Stops the test on a mismatch, since the fields below mean nothing after a wrong answer.
        ASSERT_EQ(toolbox.GetAudioInfo(&info), c.ok);
        kantora::Mp3AudioInfo fromMemory;
        EXPECT_EQ(kantora::readMp3AudioInfo(c.file.data(), c.file.size(), fromMemory), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(info.channels, 2u);
        EXPECT_EQ(info.bitRate, 128000u);
        EXPECT_EQ(info.sampleRate, 44100u);
        EXPECT_EQ(info.frames, c.frames);
        EXPECT_EQ(info.duration, c.duration);
        EXPECT_EQ(fromMemory.frames, c.frames);
    }
}

struct HeaderCase
{
    const char* name;
    std::uint8_t header[4];
};

// Headers that must never be taken for a frame, even in a clean chain.
TEST(FrameReaderTest, RefusesReservedHeaders)
{
    // The rows are variants of FF FB 90 40 with one field changed. In the third byte the high four
    // bits are the bit-rate index and the next two the sample-rate index, so 9C gives index 3; EB
    // and F9 change the version and layer bits of the second byte.
    const HeaderCase cases[] = {
        {"free format", {0xFF, 0xFB, 0x00, 0x40}},
        {"bit-rate index 15", {0xFF, 0xFB, 0xF0, 0x40}},
        {"sample-rate index 3", {0xFF, 0xFB, 0x9C, 0x40}},
        {"emphasis 2", {0xFF, 0xFB, 0x90, 0x42}},
        {"reserved version", {0xFF, 0xEB, 0x90, 0x40}},
        {"reserved layer", {0xFF, 0xF9, 0x90, 0x40}},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = frames(20);
        // Headers are replaced in place, so the spacing of the frames stays regular and only the
        // header's values can cause the refusal.
        for (std::size_t at = 0; at < file.size(); at += kFrameLength)
            std::copy(c.header, c.header + 4, file.begin() + static_cast<std::ptrdiff_t>(at));
        kantora::Mp3AudioInfo info;
        EXPECT_FALSE(kantora::readMp3AudioInfo(file.data(), file.size(), info));
    }
}

TEST(FrameReaderTest, MonoAndMpeg2)
{
    // MPEG-2 Layer III, 64 kbit/s, 22050 Hz, single channel: 72 * 64000 / 22050 = 208 bytes, 576 samples.
    Bytes frame(208, 0x01);
    frame[0] = 0xFF;
    // F3 holds the version bits for MPEG-2 and the layer bits for Layer III; C0 in the fourth byte
    // is the single-channel mode.
    frame[1] = 0xF3;
    frame[2] = 0x80;
    frame[3] = 0xC0;
    Bytes file;
    for (int i = 0; i < 25; ++i)
        file.insert(file.end(), frame.begin(), frame.end());
    kantora::Mp3AudioInfo info;
    ASSERT_TRUE(kantora::readMp3AudioInfo(file.data(), file.size(), info));
    EXPECT_EQ(info.channels, 1u);
    EXPECT_EQ(info.bitRate, 64000u);
    EXPECT_EQ(info.sampleRate, 22050u);
    EXPECT_EQ(info.frames, 24u);
    EXPECT_EQ(info.duration, 626u); // 24 * 576 / 22050 s
}

TEST(FrameReaderTest, NoSourceNoInfo)
{
    CMP3Toolbox toolbox((workFolder() / "missing.mp3").c_str());
    // A path to a missing file is not kept as the source.
    EXPECT_STREQ(toolbox.GetMP3SourceFile(), "");
    CMP3Toolbox::Attrib info;
    EXPECT_FALSE(toolbox.GetAudioInfo(&info));
}

// A pipe named like a song, where a song stood (its index still beside it),
// is no song: measuring, decoding, clipping and the index refuse it at once,
// where an open of it would wait for a writer that never comes.
TEST(FrameReaderTest, APipeNamedLikeASongIsRefusedWithoutWaiting)
{
    const auto folder = workFolder();
    const auto pipe = folder / "pipe.mp3";
    const auto output = folder / "out.wav";
    const auto clip = folder / "clip.mp3";
    const std::string song = pipe.string();
    const struct
    {
        const char* name;
        // Answers true if the pipe was taken for a song, so every case must give false.
        std::function<bool()> accepted;
    } cases[] = {
        {"measured",
            [&] {
                CMP3Toolbox::Attrib info;
                return CMP3Toolbox(song.c_str()).GetAudioInfo(&info);
            }},
        {"decoded", [&] { return CMP3Toolbox(song.c_str()).ConvertToPCM(output.c_str(), 0, 0, 0, true); }},
        {"clipped", [&] { return CMP3Toolbox().ClipAndMerge({SClipMaterial(song.c_str(), 0, 1000)}, clip.c_str()); }},
        {"clip times checked",
            [&] {
                // Negated because a true result of validateTimes() is a refusal here.
                return !kantora::validateTimes(song, "0.0-1.0", {0, 0}, {1, 0});
            }},
        {"its index opened", [&] { return bool(kantora::openIndex(song)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the pipe of the round before as well; writing the song to that path would
        // otherwise open the pipe.
        for (const auto& file : {pipe, folder / "pipe.tps", output, clip})
            std::filesystem::remove(file);
        writeFile(pipe, frames(100));
        auto builder = kantora::Mp3IndexBuilder::open(song);
        ASSERT_TRUE(builder);
        // Steps until the index is complete, so a finished index lies beside the path before the
        // song is replaced.
        while (!builder->step()) { }
        builder.reset();
        std::filesystem::remove(pipe);
        ASSERT_TRUE(verdigo::test::makeFifo(pipe));
        // Runs on a thread of its own, so a call that blocks shows up as a missed time limit
        // instead of stopping the test right here.
        auto answer = std::async(std::launch::async, c.accepted);
        EXPECT_TRUE(verdigo::test::answersInTime(answer, pipe, std::chrono::seconds(5))) << "waited on the pipe";
        EXPECT_FALSE(answer.get());
        // A refused call must not leave a started output behind either.
        EXPECT_FALSE(std::filesystem::exists(output));
        EXPECT_FALSE(std::filesystem::exists(clip));
    }
}

} // namespace
