// Measuring a file reads it piece by piece; measuring the same bytes held
// whole in memory is the reference. Both must agree on every stream, and on
// the named streams both must give the values measured when the file was
// still read whole.
#include "media/Kantora/CMP3Toolbox.h"
#include "media/Kantora/Mp3FrameReader.h"
#include "media/Kantora/MpegTables.h"
#include "media/Kantora/tests/Mp3Fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>

namespace {

using namespace kantora::test;

// One frame's header fields, as they stand in the header.
struct Format
{
    std::uint32_t version = 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    std::uint32_t layerBits = 1; // 3 Layer I, 2 Layer II, 1 Layer III
    std::uint32_t bitRateIndex = 9;
    std::uint32_t sampleRateIndex = 0;
    std::uint32_t channelMode = 1;
};

std::uint32_t headerValue(const Format& f, bool padding)
{
    return 0xFFE00000u | f.version << 19 | f.layerBits << 17 | 1u << 16 | f.bitRateIndex << 12 | f.sampleRateIndex << 10
        | (padding ? 1u : 0u) << 9 | f.channelMode << 6;
}

std::uint32_t frameLength(const Format& f, bool padding)
{
    const bool lsf = f.version != 3;
    const std::uint32_t layer = 3 - f.layerBits;
    const std::uint32_t coefficient = layer == 0 ? 48 : (layer == 2 && lsf ? 72 : 144);
    const std::uint32_t bitRate = kantora::kMpegBitRates[lsf ? 1 : 0][layer][f.bitRateIndex] * 1000u;
    const std::uint32_t sampleRate = kantora::kMpegSampleRates[f.version][f.sampleRateIndex];
    // Free format has no length of its own: give it one.
    if (bitRate == 0)
        return 300;
    return coefficient * bitRate / sampleRate + (padding ? (layer == 0 ? 4 : 1) : 0);
}

void putBig(Bytes& bytes, std::size_t at, std::uint32_t value, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * (n - 1 - i)));
}

void appendFrame(Bytes& out, const Format& f, bool padding, std::uint8_t fill)
{
    const std::size_t at = out.size();
    out.resize(at + frameLength(f, padding), fill);
    putBig(out, at, headerValue(f, padding), 4);
}

// Frames of changing bit rates and padding, none of whose payload bytes
// looks like a sync.
Bytes variableFrames(std::mt19937& random, Format f, std::uint32_t count)
{
    Bytes out;
    for (std::uint32_t i = 0; i < count; ++i) {
        f.bitRateIndex = 1 + random() % 14;
        appendFrame(out, f, random() % 2 == 0, static_cast<std::uint8_t>(i % 0x7F));
    }
    return out;
}

Bytes xingStream(std::mt19937& random, const char* tag, std::uint32_t flags, std::uint32_t dataBytes)
{
    Format f;
    f.bitRateIndex = 9;
    Bytes out;
    appendFrame(out, f, false, 0);
    std::copy(tag, tag + 4, out.begin() + 36);
    putBig(out, 40, flags, 4);
    std::size_t at = 44;
    if (flags & 1)
        putBig(out, std::exchange(at, at + 4), 300, 4);
    if (flags & 2)
        putBig(out, std::exchange(at, at + 4), dataBytes, 4);
    if (flags & 4) {
        for (int i = 0; i < 100; ++i)
            out[at++] = static_cast<std::uint8_t>(i * 2);
    }
    if (flags & 8)
        putBig(out, at, 57, 4);
    return concat({out, variableFrames(random, f, 300)});
}

// A VBRI frame whose table of entries of entrySize bytes runs over the
// frames after it, as a long table does.
Bytes vbriStream(std::mt19937& random, std::uint32_t entries, std::uint32_t entrySize)
{
    Format f;
    f.bitRateIndex = 14;
    Bytes out;
    appendFrame(out, f, false, 0);
    Bytes rest = variableFrames(random, f, 1500);
    out.insert(out.end(), rest.begin(), rest.end());
    const char tag[] = "VBRI";
    std::copy(tag, tag + 4, out.begin() + 36);
    putBig(out, 40, 1, 2);
    putBig(out, 42, 1000, 2);
    putBig(out, 44, 80, 2);
    putBig(out, 46, static_cast<std::uint32_t>(out.size()), 4);
    putBig(out, 50, 1500, 4);
    putBig(out, 54, entries, 2);
    putBig(out, 56, 1, 2);
    putBig(out, 58, entrySize, 2);
    putBig(out, 60, 1, 2);
    return out;
}

Bytes id3v2(std::uint32_t bodySize, bool syncLikeBody)
{
    Bytes tag = {'I', 'D', '3', 3, 0, 0};
    for (int shift = 21; shift >= 0; shift -= 7)
        tag.push_back(static_cast<std::uint8_t>((bodySize >> shift) & 0x7F));
    for (std::uint32_t i = 0; i < bodySize; ++i) {
        // A picture in the tag: now and then bytes that read as a header.
        static constexpr std::uint8_t kPicture[] = {0xFF, 0xFB, 0x90, 0x40, 0x12, 0xFF, 0xF3, 0x33};
        tag.push_back(syncLikeBody ? kPicture[i % 8] : static_cast<std::uint8_t>('a' + i % 26));
    }
    return tag;
}

Bytes noise(std::mt19937& random, std::size_t size)
{
    Bytes out(size);
    for (std::uint8_t& b : out)
        b = static_cast<std::uint8_t>(random());
    return out;
}

// Formats one after the other with up to 3 bytes of junk between them (what
// the chain still bridges): long enough to be read in many pieces.
Bytes mixedLongStream(std::mt19937& random)
{
    const Format formats[] = {
        {3, 1, 9, 0, 1},
        {3, 2, 10, 1, 0},
        {3, 3, 4, 2, 2},
        {2, 1, 8, 0, 3},
        {0, 1, 3, 2, 3},
        {2, 2, 12, 1, 0},
    };
    Bytes out;
    for (int run = 0; run < 200; ++run) {
        Bytes part = variableFrames(random, formats[run % 6], 20 + random() % 60);
        out.insert(out.end(), part.begin(), part.end());
        const std::size_t junk = random() % 4;
        for (std::size_t i = 0; i < junk; ++i)
            out.push_back(static_cast<std::uint8_t>(0x20 + random() % 0x40));
    }
    return out;
}

struct Measured
{
    bool ok = false;
    kantora::Mp3AudioInfo info;
};

Measured wholeInMemory(const Bytes& bytes)
{
    Measured m;
    m.ok = kantora::readMp3AudioInfo(bytes.data(), bytes.size(), m.info);
    return m;
}

Measured fromFile(const std::filesystem::path& path)
{
    Measured m;
    m.ok = kantora::readMp3AudioInfo(path.c_str(), m.info);
    return m;
}

void expectSame(const Measured& got, const Measured& want)
{
    ASSERT_EQ(got.ok, want.ok);
    if (!want.ok)
        return;
    EXPECT_EQ(got.info.channels, want.info.channels);
    EXPECT_EQ(got.info.bitRate, want.info.bitRate);
    EXPECT_EQ(got.info.sampleRate, want.info.sampleRate);
    EXPECT_EQ(got.info.duration, want.info.duration);
    EXPECT_EQ(got.info.frames, want.info.frames);
}

struct PinnedCase
{
    const char* name;
    Bytes file;
    Measured expected; // as the whole-file reader measured it
};

Measured pinned(std::uint32_t channels, std::uint32_t bitRate, std::uint32_t sampleRate, std::uint32_t duration,
    std::uint32_t frames)
{
    return {true, {channels, bitRate, sampleRate, duration, frames}};
}

const Measured kNotMeasured;

TEST(StreamedMeasureTest, StreamsMeasureAsTheWholeFileReaderDid)
{
    std::mt19937 random(52);
    Bytes truncated = frames(50);
    truncated.resize(truncated.size() - 100);
    Bytes cutInHeader = frames(50);
    cutInHeader.resize(cutInHeader.size() - kFrameLength + 2);
    Format freeFormat;
    freeFormat.bitRateIndex = 0;
    Bytes allFree;
    for (int i = 0; i < 40; ++i)
        appendFrame(allFree, freeFormat, false, 1);
    Bytes freeThenFrames = allFree;
    freeThenFrames.resize(300);
    freeThenFrames = concat({freeThenFrames, frames(30)});
    Bytes junkBetween = concat({frames(10), Bytes(2, 0x20), frames(10, 10), Bytes(3, 0x21), frames(10, 20)});
    Bytes junkTooLong = concat({frames(10), Bytes(4, 0x20), frames(10, 10)});

    const PinnedCase cases[] = {
        {"VBR with a Xing header", xingStream(random, "Xing", 15, 200000), pinned(2, 128000, 44100, 7836, 300)},
        {"VBR with an Info header, counts only", xingStream(random, "Info", 3, 40000),
            pinned(2, 128000, 44100, 2612, 100)},
        {"a Xing header cut off in its table", slice(xingStream(random, "Xing", 7, 1000), 0, 80), kNotMeasured},
        {"VBRI with a short table", vbriStream(random, 100, 2), pinned(2, 320000, 44100, 39183, 1500)},
        {"VBRI whose table runs over many frames", vbriStream(random, 30000, 4), pinned(2, 320000, 44100, 39183, 1500)},
        {"ID3v2 at the start", concat({id3v2(2000, false), frames(80)}), pinned(2, 128000, 44100, 2063, 79)},
        {"ID3v2 with header-like bytes", concat({id3v2(3000, true), frames(80)}), pinned(2, 128000, 44100, 182, 7)},
        {"ID3v2 longer than the search", concat({id3v2(20000, false), frames(80)}), kNotMeasured},
        {"junk between frames", junkBetween, pinned(2, 128000, 44100, 757, 29)},
        {"junk too long between frames", junkTooLong, pinned(2, 128000, 44100, 235, 9)},
        {"truncated last frame", truncated, pinned(2, 128000, 44100, 1280, 49)},
        {"cut in the last header", cutInHeader, pinned(2, 128000, 44100, 1253, 48)},
        {"free format only", allFree, kNotMeasured},
        {"free format, then frames", freeThenFrames, pinned(2, 128000, 44100, 757, 29)},
        {"no frames", Bytes(70000, 0x41), kNotMeasured},
        {"noise", noise(random, 200000), kNotMeasured},
        {"formats and junk over many pieces", mixedLongStream(random), pinned(2, 32000, 44100, 235200, 9800)},
    };
    const auto folder = workFolder();
    for (const PinnedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / "streamed.mp3";
        writeFile(path, c.file);
        expectSame(wholeInMemory(c.file), c.expected);
        expectSame(fromFile(path), c.expected);
        CMP3Toolbox toolbox(path.c_str());
        CMP3Toolbox::Attrib info;
        ASSERT_EQ(toolbox.GetAudioInfo(&info), c.expected.ok);
        EXPECT_EQ(info.frames, c.expected.info.frames);
    }
}

// Every MP3 the sources carry: the test data and the fuzzer's seeds.
TEST(StreamedMeasureTest, FixturesMeasureAsWhole)
{
    int seen = 0;
    for (const char* folder : {KANTORA_TEST_DATA, KANTORA_MP3_CORPUS}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() != ".mp3")
                continue;
            SCOPED_TRACE(entry.path().string());
            ++seen;
            const Measured got = fromFile(entry.path());
            expectSame(got, wholeInMemory(readFile(entry.path())));
            EXPECT_TRUE(got.ok);
            CMP3Toolbox toolbox(entry.path().c_str());
            CMP3Toolbox::Attrib info;
            ASSERT_TRUE(toolbox.GetAudioInfo(&info));
            EXPECT_EQ(info.frames, got.info.frames);
            EXPECT_EQ(info.duration, got.info.duration);
        }
    }
    EXPECT_GT(seen, 1) << "no fixture found";
}

// Small frames shifted by every amount within one frame: wherever the file
// is cut into pieces, some header lies across each cut.
TEST(StreamedMeasureTest, FramesAcrossEveryCutMeasureAsWhole)
{
    // MPEG-2.5 Layer III, 8 kbit/s, 8000 Hz, one channel: 72 bytes, 73 padded.
    const Format small{0, 1, 1, 2, 3};
    Bytes stream;
    for (int i = 0; i < 5000; ++i)
        appendFrame(stream, small, i % 3 == 0, static_cast<std::uint8_t>(i % 0x7F));
    const auto path = workFolder() / "shifted.mp3";
    for (std::size_t shift = 0; shift < 74; ++shift) {
        SCOPED_TRACE(shift);
        const Bytes file = concat({Bytes(shift, 0x20), stream});
        writeFile(path, file);
        const Measured got = fromFile(path);
        expectSame(got, wholeInMemory(file));
        expectSame(got, pinned(1, 8000, 8000, 359928, 4999));
    }
}

// Damage at random places of a long mixed stream: false syncs, broken
// chains and cut headers wherever they fall in the pieces read.
TEST(StreamedMeasureTest, DamagedStreamsMeasureAsWhole)
{
    std::mt19937 random(4852);
    const Bytes clean = mixedLongStream(random);
    const auto path = workFolder() / "damaged.mp3";
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        Bytes file = clean;
        const int hits = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < hits; ++i)
            file[random() % file.size()] = static_cast<std::uint8_t>(random() % 3 == 0 ? 0xFF : random());
        file.resize(file.size() - random() % 2000);
        writeFile(path, file);
        expectSame(fromFile(path), wholeInMemory(file));
    }
}

} // namespace
