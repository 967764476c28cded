/*
 * Checks the AVI writer from two sides. The first tests compare the results of its building
 * functions (block arithmetic, headers, chunks, index) with values worked out by hand; the later
 * ones run a whole AviWriter on disk and look at what it leaves there. A writer is opened, given
 * its formats, frames and audio blocks, and then finished, which puts the file at its path. The
 * disk tests share testFolder, so files one leaves there are visible to another with the same
 * root.
 */
#include "media/Plexum/AviWriter.h"
#include "media/Plexum/tests/TestClips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace Plexum::detail {
namespace {

// Expected bytes spelled field by field: text for ids, numbers with their width.
struct Field
{
    const char* id = nullptr;
    std::uint32_t value = 0;
    int width = 4;
};
Field id(const char* text)
{
    return {text, 0, 4};
}
Field u32(std::uint32_t value)
{
    return {nullptr, value, 4};
}
Field u16(std::uint32_t value)
{
    return {nullptr, value, 2};
}

// Lays the fields end to end, lowest byte first, as RIFF stores numbers: u16(0x0201) gives the
// bytes 01 02. An id needs at least four characters, because four are read whatever its length.
std::vector<std::uint8_t> bytesOf(std::initializer_list<Field> fields)
{
    std::vector<std::uint8_t> out;
    for (const Field& field : fields) {
        for (int i = 0; i < field.width; ++i)
            out.push_back(field.id ? static_cast<std::uint8_t>(field.id[i]) : (field.value >> (8 * i)) & 0xFF);
    }
    return out;
}

TEST(PlexumAviWriter, ImaSamplesPerBlock)
{
    struct Case
    {
        std::uint16_t blockAlign, channels, samples;
    };
    // A block opens with four bytes per channel that yield one sample, and each further byte holds
    // two: 1024 mono gives (1024 - 4) * 2 + 1 = 2041, and 1024 stereo (1024 - 8) * 2 / 2 + 1 =
    // 1017. A block with nothing after that header counts as 0, not 1.
    const Case cases[] = {
        {1024, 1, 2041}, {1024, 2, 1017}, {256, 1, 505}, {512, 2, 505}, {2048, 1, 4089}, {4, 1, 0}, {8, 2, 0},
        {1024, 0, 0}, {0, 1, 0}, // no room for samples, or no channels
    };
    for (const Case& c : cases)
        EXPECT_EQ(imaSamplesPerBlock(c.blockAlign, c.channels), c.samples) << c.blockAlign << "/" << c.channels;
}

TEST(PlexumAviWriter, HeadersByteForByte)
{
    const AviVideoFormat video{128, 96, 10, 1};
    const AviAudioFormat audio{1, 22050, 1024};
    AviTotals totals;
    totals.videoFrames = 15;
    totals.audioBlocks = 17;
    totals.largestVideoChunk = 3001;
    totals.largestAudioChunk = 1024;
    totals.moviBytes = 70000;
    totals.indexEntries = 32;
    const std::uint32_t avgBytes = 22050u * 1024 / 2041; // 11062
    // A list's size counts its four-byte type and its chunks with their eight-byte headers. The
    // RIFF size leaves out its own first 8 bytes and adds the movi data, the index header and 16
    // bytes for each of 32 entries, 15 frames plus 17 blocks. The sound's time unit is one block,
    // 2041 over 22050, so its length is 17.
    const std::vector<std::uint8_t> expected = bytesOf({
        id("RIFF"), u32(328 - 8 + 70000 + 8 + 16 * 32), id("AVI "), //
        id("LIST"), u32(4 + 64 + 12 + 64 + 48 + 12 + 64 + 28), id("hdrl"), //
        id("avih"), u32(56), u32(100000), u32(3001 * 10 + avgBytes), u32(0), u32(0x110), u32(15), u32(0), u32(2),
        u32(3001 + 8), u32(128), u32(96), u32(0), u32(0), u32(0), u32(0), //
        id("LIST"), u32(4 + 64 + 48), id("strl"), //
        id("strh"), u32(56), id("vids"), id("MJPG"), u32(0), u16(0), u16(0), u32(0), u32(1), u32(10), u32(0), u32(15),
        u32(3001), u32(0xFFFFFFFF), u32(0), u16(0), u16(0), u16(128), u16(96), //
        id("strf"), u32(40), u32(40), u32(128), u32(96), u16(1), u16(24), id("MJPG"), u32(128 * 96 * 3), u32(0), u32(0),
        u32(0), u32(0), //
        id("LIST"), u32(4 + 64 + 28), id("strl"), //
        id("strh"), u32(56), id("auds"), u32(0), u32(0), u16(0), u16(0), u32(0), u32(2041), u32(22050), u32(0), u32(17),
        u32(1024), u32(0xFFFFFFFF), u32(1024), u16(0), u16(0), u16(0), u16(0), //
        id("strf"), u32(20), u16(0x0011), u16(1), u32(22050), u32(avgBytes), u16(1024), u16(4), u16(2), u16(2041), //
        id("LIST"), u32(4 + 70000), id("movi"), //
    });
    ASSERT_EQ(expected.size(), kAviHeaderBytes);
    EXPECT_EQ(aviHeaders(video, audio, totals), expected);
}

TEST(PlexumAviWriter, ChunksAreEvenAndTheIndexCountsFromMovi)
{
    const std::uint8_t odd[] = {1, 2, 3};
    // The stored length stays 3 while a zero byte pads the data to four, so the next chunk starts
    // at an even offset.
    EXPECT_EQ(aviChunk("00dc", odd), bytesOf({id("00dc"), u32(3), u16(0x0201), u16(0x0003)}));
    const std::uint8_t even[] = {9, 8};
    EXPECT_EQ(aviChunk("01wb", even), bytesOf({id("01wb"), u32(2), u16(0x0809)}));
    EXPECT_EQ(aviChunk("00dc", {}), bytesOf({id("00dc"), u32(0)}));

    // Offsets count from the movi id, which puts the first chunk at 4. The second comes after 8
    // bytes of header and 3 of data padded to 4: 4 + 8 + 4 = 16. The entry keeps the unpadded
    // length.
    const AviIndexEntry entries[] = {{{'0', '0', 'd', 'c'}, kAviKeyFrame, 4, 3}, {{'0', '1', 'w', 'b'}, 0x10, 16, 2}};
    EXPECT_EQ(aviIndex(entries),
        bytesOf({id("idx1"), u32(32), id("00dc"), u32(0x10), u32(4), u32(3), id("01wb"), u32(0x10), u32(16), u32(2)}));
    EXPECT_EQ(aviIndex({}), bytesOf({id("idx1"), u32(0)}));
}

std::filesystem::path testFolder()
{
    const char* root = std::getenv("VERDIGO_ROOT");
    return std::filesystem::path(root ? root : "/tmp");
}

TEST(PlexumAviWriter, AFileThatAnotherReaderTakes)
{
    const auto path = testFolder() / "written.avi";
    AviWriter writer;
    ASSERT_TRUE(writer.open(path));
    writer.setVideoFormat({64, 48, 5, 1});
    writer.setAudioFormat({1, 8000, 256});
    const std::vector<std::uint8_t> frame(301, 0xAB); // the reader takes the headers' word for the codec
    const std::vector<std::uint8_t> blocks(2 * 256, 0);
    // 2 s: ten frames, and 8000 * 2 / 505 = 31.7 blocks, so 32 of them.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(writer.addVideoFrame(frame));
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(writer.addAudioBlocks(blocks));
    EXPECT_FALSE(std::filesystem::exists(path)); // nothing in place before the end
    ASSERT_TRUE(writer.finish());
    // Each audio call makes one chunk of two blocks, so the index has 10 + 16 = 26 entries; a
    // frame of 301 bytes takes 302 with its pad.
    EXPECT_EQ(std::filesystem::file_size(path), kAviHeaderBytes + 10 * (8 + 302) + 16 * (8 + 512) + 8 + 16 * 26);
    EXPECT_EQ(plexum::test::ffprobe(path, "stream=codec_name,width,height,sample_rate,channels,r_frame_rate"),
        "mjpeg,64,48,5/1;adpcm_ima_wav,8000,1,0/0");
    EXPECT_EQ(plexum::test::ffprobe(path, "stream=nb_read_packets -count_packets"), "10;32"); // a packet a block
    // The reader gives no length for ADPCM in AVI (as for FFmpeg's own); the file's is the video's.
    EXPECT_EQ(plexum::test::ffprobe(path, "format=duration"), "2.000000");
}

TEST(PlexumAviWriter, AnUnfinishedOrMalformedFileIsNeverPutInPlace)
{
    const auto path = testFolder() / "kept.avi";
    {
        std::ofstream(path) << "before";
    }
    const std::vector<std::uint8_t> frame(10, 1);
    // Reads the file afresh on each call; a missing file reads as empty text and so gives false
    // too.
    auto kept = [&] {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {}) == "before";
    };
    {
        AviWriter writer; // no audio format: nothing to describe the sound
        ASSERT_TRUE(writer.open(path));
        writer.setVideoFormat({64, 48, 5, 1});
        ASSERT_TRUE(writer.addVideoFrame(frame));
        EXPECT_FALSE(writer.finish());
    }
    EXPECT_TRUE(kept());
    {
        AviWriter writer; // a part of a block
        ASSERT_TRUE(writer.open(path));
        writer.setVideoFormat({64, 48, 5, 1});
        writer.setAudioFormat({1, 8000, 256});
        // 300 bytes are one block of 256 and 44 over.
        EXPECT_FALSE(writer.addAudioBlocks(std::vector<std::uint8_t>(300, 0)));
        EXPECT_FALSE(writer.addVideoFrame(frame)); // a failed writer stays failed
        EXPECT_FALSE(writer.finish());
    }
    EXPECT_TRUE(kept());
    {
        AviWriter writer; // dropped without finishing
        ASSERT_TRUE(writer.open(path));
        // A frame is accepted with no format set; a missing format shows only at finish, as in the
        // first case.
        ASSERT_TRUE(writer.addVideoFrame(frame));
    }
    EXPECT_TRUE(kept());
    {
        AviWriter writer; // complete, its placing left to a holder that never places it
        ASSERT_TRUE(writer.open(path));
        writer.setVideoFormat({64, 48, 5, 1});
        writer.setAudioFormat({1, 8000, 256});
        ASSERT_TRUE(writer.addVideoFrame(frame));
        ASSERT_TRUE(writer.addAudioBlocks(std::vector<std::uint8_t>(256, 0)));
        // The old content must still be there both while the completed writer lives and after it
        // is destroyed.
        ASSERT_TRUE(writer.complete());
        EXPECT_TRUE(kept());
    }
    EXPECT_TRUE(kept());
    // The one entry is kept.avi, so the folder must hold nothing else when the test starts.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(testFolder()), {}), 1) << "temporary files left";
    AviWriter writer;
    EXPECT_FALSE(writer.open(testFolder() / "no-such-folder" / "x.avi"));
}

} // namespace
} // namespace Plexum::detail
