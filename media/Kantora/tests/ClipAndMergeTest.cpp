/*
 * Runs CMP3Toolbox::ClipAndMerge on generated streams of 417-byte frames and compares the output
 * byte for byte. Clips are given in milliseconds, but the output must consist of whole frames,
 * without the sources' ID3 tags. Indexing a source leaves a .tps file beside it, which some tests
 * delete, damage or pass in place of the song. An existing output is refused, so tests that write
 * the same name again remove it first.
 */
#include "media/Kantora/CMP3Toolbox.h"
#include "media/Kantora/tests/Mp3Fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kantora::test;

// Frames [from, to) of a stream made with frames().
Bytes frameRange(const Bytes& stream, std::size_t from, std::size_t to, std::size_t lead = 0)
{
    // The range is half-open: frames 0 to 39 are the first 39 * 417 = 16263 bytes after lead.
    return slice(stream, lead + from * kFrameLength, lead + to * kFrameLength);
}

struct ClipCase
{
    const char* name;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> clips; // ms
    // Half-open, and worked out from the frame times: for 500 to 1500 ms, frame 20 is the first to
    // begin after the start (522 ms), and frame 57 spans 1489 to 1515 ms, so the range is 20 to
    // 58.
    std::pair<std::size_t, std::size_t> frames; // frames copied
};

TEST(ClipAndMergeTest, ClipsAtFrameBorders)
{
    const auto folder = workFolder();
    const auto source = folder / "fixture.mp3";
    const Bytes stream = frames(100);
    writeFile(source, stream);
    // A frame lasts 26122 us: second 1 begins with frame 39, second 2 with frame 77;
    // a clip ends after the frame that reaches its end.
    const ClipCase cases[] = {
        {"first second", {{0, 1000}}, {0, 39}},
        {"second second", {{1000, 2000}}, {39, 77}},
        {"between seconds", {{500, 1500}}, {20, 58}},
        {"0 to 0 is the whole source", {{0, 0}}, {0, 100}},
        {"an end past the source stops at its end", {{2000, 9000}}, {77, 100}},
        {"two clips joined", {{0, 1000}, {1000, 2000}}, {0, 77}},
    };
    // Clips that meet at the same time must meet at the same frame: one ends before frame 39 and
    // the next begins with it, so the joined row gives frames 0 to 77 with none doubled or lost.
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto output = folder / "clip.mp3";
        // The output of the row before would make this call fail.
        std::filesystem::remove(output);
        std::vector<SClipMaterial> clips;
        for (const auto& [start, end] : c.clips)
            clips.emplace_back(source.c_str(), start, end);
        CMP3Toolbox toolbox;
        ASSERT_TRUE(toolbox.ClipAndMerge(clips, output.c_str()));
        const Bytes written = readFile(output);
        EXPECT_EQ(written.size(), (c.frames.second - c.frames.first) * kFrameLength);
        EXPECT_EQ(written, frameRange(stream, c.frames.first, c.frames.second));

        // The result measures as a stream of its own (its last frame uncounted).
        toolbox.SetMP3SourceFile(output.c_str());
        CMP3Toolbox::Attrib info;
        ASSERT_TRUE(toolbox.GetAudioInfo(&info));
        // For the first row 39 frames are written and 38 are counted.
        EXPECT_EQ(info.frames, c.frames.second - c.frames.first - 1);
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "fixture.tps"));
}

TEST(ClipAndMergeTest, TagsAndSourcesAreJoinedRight)
{
    const auto folder = workFolder();
    const Bytes a = frames(100);
    const Bytes b = frames(100, 50);
    // Puts 300 bytes in front of the audio, so frame 0 of this source starts at byte 300.
    writeFile(folder / "a.mp3", concat({Bytes{'I', 'D', '3'}, Bytes(297, 0x20), a}));
    writeFile(folder / "b.mp3", concat({b, id3v1Tag()}));

    const auto output = folder / "joined.mp3";
    CMP3Toolbox toolbox;
    // The first clip gives 39 frames and the second, whose end lies past the audio, the last 23.
    ASSERT_TRUE(toolbox.ClipAndMerge(
        {SClipMaterial((folder / "a.mp3").c_str(), 0, 1000), SClipMaterial((folder / "b.mp3").c_str(), 2000, 9000)},
        output.c_str()));
    // Neither the leading tag of a nor the trailing tag of b is copied.
    EXPECT_EQ(readFile(output), concat({frameRange(a, 0, 39), frameRange(b, 77, 100)}));

    // A path naming the index file stands for its MP3 file.
    std::filesystem::remove(output);
    ASSERT_TRUE(toolbox.ClipAndMerge({SClipMaterial((folder / "b.tps").c_str(), 0, 0)}, output.c_str()));
    // Times 0 to 0 take the whole source, yet the ID3v1 tag at the end of b.mp3 is still left out.
    EXPECT_EQ(readFile(output), b);
}

TEST(ClipAndMergeTest, ACutLastFrameIsNotCopied)
{
    // A source that ends inside a frame (a download cut short), with and
    // without a trailing tag: the cut frame would swallow the start of
    // whatever follows it in the output.
    const auto folder = workFolder();
    const Bytes stream = frames(100);
    const Bytes b = frames(100, 50);
    writeFile(folder / "b.mp3", b);
    // The first 200 bytes of a 417-byte frame: a valid header that promises 217 bytes more than
    // the source has.
    const Bytes cut = slice(frames(1, 100), 0, 200);
    const struct
    {
        const char* name;
        Bytes source;
    } cases[] = {
        {"cut at the end", concat({stream, cut})},
        {"cut before a trailing tag", concat({stream, cut, id3v1Tag()})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(folder / "cut.mp3", c.source);
        const auto output = folder / "joined.mp3";
        std::filesystem::remove(output);
        CMP3Toolbox toolbox;
        // The end of 9000 ms is past the audio, so the clip runs up to the cut frame; a second
        // source follows to show what comes right behind it.
        ASSERT_TRUE(toolbox.ClipAndMerge({SClipMaterial((folder / "cut.mp3").c_str(), 2000, 9000),
                                             SClipMaterial((folder / "b.mp3").c_str(), 0, 1000)},
            output.c_str()));
        // 23 whole frames, then b's first frame with nothing in between.
        EXPECT_EQ(readFile(output), concat({frameRange(stream, 77, 100), frameRange(b, 0, 39)}));
    }
}

TEST(ClipAndMergeTest, XingFrameCountsCoverTheWholeOutput)
{
    const auto folder = workFolder();
    const Bytes stream = frames(100);
    // The byte count includes the Xing frame itself: 417 + 41700 = 42117.
    const Bytes xing = xingFrame(100, 417 + 41700);
    writeFile(folder / "vbr.mp3", concat({xing, stream}));
    const auto output = folder / "clip.mp3";
    const auto source = (folder / "vbr.mp3").string();
    CMP3Toolbox toolbox;
    ASSERT_TRUE(toolbox.ClipAndMerge(
        {SClipMaterial(source.c_str(), 0, 1000), SClipMaterial(source.c_str(), 1000, 2000)}, output.c_str()));
    // Both clips share one Xing frame at the front, rewritten for their sum: 39 + 38 = 77 frames
    // and 417 + 32109 = 32526 bytes. Clip times do not count the Xing frame, so the audio still
    // starts with frame 0.
    const Bytes expectedXing = xingFrame(77, 417 + 77 * 417);
    EXPECT_EQ(readFile(output), concat({expectedXing, frameRange(stream, 0, 77)}));
}

TEST(ClipAndMergeTest, Refusals)
{
    const auto folder = workFolder();
    const auto source = folder / "fixture.mp3";
    writeFile(source, frames(100));
    const auto output = folder / "clip.mp3";
    CMP3Toolbox toolbox;

    // A start beyond the end of the audio: nothing is left behind.
    EXPECT_FALSE(toolbox.ClipAndMerge({SClipMaterial(source.c_str(), 5000, 6000)}, output.c_str()));
    EXPECT_FALSE(std::filesystem::exists(output));

    // An end before the start: refused before any index is made.
    std::filesystem::remove(folder / "fixture.tps");
    // The start of 2000 ms is inside the audio, so only the order of the two times can cause the
    // refusal.
    EXPECT_FALSE(toolbox.ClipAndMerge({SClipMaterial(source.c_str(), 2000, 1000)}, output.c_str()));
    EXPECT_FALSE(std::filesystem::exists(folder / "fixture.tps"));
    EXPECT_FALSE(std::filesystem::exists(output));

    // An existing output is never overwritten.
    writeFile(output, Bytes{'k', 'e', 'e', 'p'});
    EXPECT_FALSE(toolbox.ClipAndMerge({SClipMaterial(source.c_str(), 0, 1000)}, output.c_str()));
    EXPECT_EQ(readFile(output), (Bytes{'k', 'e', 'e', 'p'}));
    // Otherwise the calls below could be refused for the existing output and not for the fault
    // each one tests.
    std::filesystem::remove(output);

    // No output path, an empty one, a missing folder, a missing source.
    EXPECT_FALSE(toolbox.ClipAndMerge({SClipMaterial(source.c_str(), 0, 1000)}, ""));
    EXPECT_FALSE(toolbox.ClipAndMerge({SClipMaterial(source.c_str(), 0, 1000)}, nullptr));
    EXPECT_FALSE(toolbox.ClipAndMerge({SClipMaterial(source.c_str(), 0, 1000)}, (folder / "no" / "clip.mp3").c_str()));
    EXPECT_FALSE(toolbox.ClipAndMerge({SClipMaterial((folder / "missing.mp3").c_str(), 0, 1000)}, output.c_str()));
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_FALSE(toolbox.ClipAndMerge({SClipMaterial("", 0, 1000)}, output.c_str()));
}

TEST(ClipAndMergeTest, DamagedIndexIsBuiltAgainAndProgressIsReported)
{
    const auto folder = workFolder();
    const auto source = folder / "fixture.mp3";
    writeFile(source, frames(100));
    // These bytes stand where the index belongs; the INDEXING notices expected below show that
    // they were not accepted as one.
    writeFile(folder / "fixture.tps", Bytes(200, 0x55));

    struct Seen
    {
        std::vector<std::pair<EMP3ProgType, std::uint32_t>> notices;
        SMP3FileStats stats;
    } seen;
    CMP3Toolbox toolbox;
    // The lambda captures nothing, so its results travel through the user pointer; seen must
    // outlive the calls on toolbox.
    toolbox.SetClippingNtfCallback(
        [](EMP3ProgType kind, const char*, const SMP3Report& report, void* user) {
            auto* s = static_cast<Seen*>(user);
            s->notices.emplace_back(kind, report.nPosition);
            if (kind == MP3PROG_INDEXED)
                s->stats = report.stats;
            return true;
        },
        &seen);
    const auto output = folder / "clip.mp3";
    ASSERT_TRUE(toolbox.ClipAndMerge({SClipMaterial(source.c_str(), 0, 1000)}, output.c_str()));
    // Positions are milliseconds at frame borders, rounded down: 39 frames of 26.122 ms end at
    // 1018, 77 at 2011 and all 100 at 2612. The end is reported twice, as the last step and as
    // completion.
    const std::vector<std::pair<EMP3ProgType, std::uint32_t>> expected
        = {{MP3PROG_INDEXING, 1018}, {MP3PROG_INDEXING, 2011}, {MP3PROG_INDEXING, 2612}, {MP3PROG_INDEXED, 2612}};
    EXPECT_EQ(seen.notices, expected);
    EXPECT_FALSE(seen.stats.bVbr);
    // Here the bit rate is in kbit/s, while GetAudioInfo() gives bit/s.
    EXPECT_EQ(seen.stats.nAvgBitRate, 128u);
    // The index counts the last frame too, unlike GetAudioInfo(), which would give 99.
    EXPECT_EQ(seen.stats.nFrames, 100u);
    EXPECT_EQ(seen.stats.nBytes, 41700u);
    EXPECT_EQ(seen.stats.nLayer, 3u);
    EXPECT_EQ(readFile(output).size(), 39u * kFrameLength);
}

} // namespace
